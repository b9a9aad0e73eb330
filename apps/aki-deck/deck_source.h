// Where aki-deck's in-process run reads a deck from: a file at an offset, standard
// input as a stream, or bytes in memory; never the whole deck held at once. The source
// keeps the bytes of the record being read (so that a record's text can be shown) and
// stops the run at kRecordLimit: a record that long is no deck's, and a device such as
// /dev/zero would otherwise be read forever.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "os/os.h"
#include "recio/storage.h"

namespace aki::deck {

// The longest record aki-deck reads: 64 KiB, its line end included. A deck's longest
// field ends in column 80.
inline constexpr std::int64_t kRecordLimit = 65536;

// Thrown out of a run whose current record, begun at offset, passes kRecordLimit.
struct RecordTooLong {
    std::int64_t begin;
};

// What a deck path names, as far as aki's reading of it goes.
enum class DeckKind : std::uint8_t {
    RegularFile,
    Bytes,    // standard input or bytes in memory: read as a file's bytes
    Device,   // read as a file, but it may never end (/dev/zero)
    Refused,  // a FIFO, a socket, a directory: aki's first read of it fails
};

class DeckSource : public Storage {
public:
    // Up to count bytes at offset for the run, clipped so that no record passes the
    // limit; past it, RecordTooLong.
    std::size_t readAt(void* buffer, std::size_t count, std::int64_t offset) final;
    void cut(std::int64_t) final {}
    void append(const void*, std::size_t) final {}

    // A new record begins: the bytes before it are let go and its limit counts from it.
    void recordBegins(std::int64_t offset);
    // The bytes from first to end of the current record, as far as they have been read.
    std::string_view recordBytes(std::int64_t first, std::int64_t end) const;
    // Before each run: nothing read yet.
    void rewind();

    // Bytes at offset outside any run, for what is scanned after it; 0 at the end or on a
    // failure.
    virtual std::size_t scanAt(void* buffer, std::size_t count, std::int64_t offset) = 0;
    virtual DeckKind kind() const = 0;

    virtual ~DeckSource() = default;

protected:
    // The run's read: a failure stops it with aki's own message.
    virtual std::size_t fetch(void* buffer, std::size_t count, std::int64_t offset) = 0;

private:
    std::int64_t recordBegin_ = 0;
    std::int64_t windowBegin_ = 0;  // the offset of window_[0]
    std::string window_;
};

// A deck in memory (tests, the fuzz target, the page).
class BytesSource final : public DeckSource {
public:
    explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t scanAt(void* buffer, std::size_t count, std::int64_t offset) override;
    DeckKind kind() const override { return DeckKind::Bytes; }

protected:
    std::size_t fetch(void* buffer, std::size_t count, std::int64_t offset) override;

private:
    std::string_view bytes_;
};

// A deck named by a path, read where it lies as aki reads it: a failed read is aki's
// F6500. A FIFO or a socket is never opened (opening one waits for a writer); its reads
// fail as aki's do.
class PathSource final : public DeckSource {
public:
    // Throws std::runtime_error with the reason when the path cannot be opened at all.
    explicit PathSource(const std::string& path);
    ~PathSource() override;
    PathSource(const PathSource&) = delete;
    PathSource& operator=(const PathSource&) = delete;
    std::size_t scanAt(void* buffer, std::size_t count, std::int64_t offset) override;
    DeckKind kind() const override { return kind_; }
    // "a FIFO", "a directory", "a character device", ... for what is not a regular file.
    const std::string& kindName() const { return kindName_; }

protected:
    std::size_t fetch(void* buffer, std::size_t count, std::int64_t offset) override;

private:
    os::Handle handle_;
    DeckKind kind_ = DeckKind::RegularFile;
    std::string kindName_;
};

// Standard input, read once as a stream. What has been read is kept in an unnamed
// temporary file, not in memory, for a second pass.
class StreamSource final : public DeckSource {
public:
    explicit StreamSource(std::istream& in);
    ~StreamSource() override;
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;
    std::size_t scanAt(void* buffer, std::size_t count, std::int64_t offset) override;
    DeckKind kind() const override { return DeckKind::Bytes; }

protected:
    std::size_t fetch(void* buffer, std::size_t count, std::int64_t offset) override;

private:
    // Reads the stream on until offset + count bytes are kept or it ends.
    void keepUpTo(std::int64_t end);

    std::istream& in_;
    std::FILE* kept_ = nullptr;
    std::int64_t keptSize_ = 0;
    bool ended_ = false;
};

}  // namespace aki::deck
