#include "apps/aki-deck/deck_source.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <istream>
#include <stdexcept>

#include "recio/messages.h"

namespace aki::deck {

std::size_t DeckSource::readAt(void* buffer, std::size_t count, std::int64_t offset) {
    const std::int64_t limitEnd = recordBegin_ + kRecordLimit;
    if (offset >= limitEnd) throw RecordTooLong{recordBegin_};
    count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), limitEnd - offset));
    const std::size_t got = fetch(buffer, count, offset);
    // Only bytes new to the window are kept; the reads that look for the end of a
    // Ctrl-Z run read some bytes again.
    const std::int64_t windowEnd = windowBegin_ + static_cast<std::int64_t>(window_.size());
    const std::int64_t gotEnd = offset + static_cast<std::int64_t>(got);
    if (offset <= windowEnd && gotEnd > windowEnd) {
        window_.append(static_cast<const char*>(buffer) + (windowEnd - offset),
                       static_cast<std::size_t>(gotEnd - windowEnd));
    }
    return got;
}

void DeckSource::recordBegins(std::int64_t offset) {
    recordBegin_ = offset;
    const std::int64_t drop =
        std::clamp<std::int64_t>(offset - windowBegin_, 0, static_cast<std::int64_t>(window_.size()));
    window_.erase(0, static_cast<std::size_t>(drop));
    windowBegin_ += drop;
    if (window_.empty()) windowBegin_ = offset;
    if (window_.capacity() > 4 * static_cast<std::size_t>(kRecordLimit) && window_.size() < 4096)
        window_.shrink_to_fit();
}

std::string_view DeckSource::recordBytes(std::int64_t first, std::int64_t end) const {
    const std::int64_t windowEnd = windowBegin_ + static_cast<std::int64_t>(window_.size());
    first = std::clamp(first, windowBegin_, windowEnd);
    end = std::clamp(end, first, windowEnd);
    return std::string_view(window_).substr(static_cast<std::size_t>(first - windowBegin_),
                                            static_cast<std::size_t>(end - first));
}

void DeckSource::rewind() {
    recordBegin_ = 0;
    windowBegin_ = 0;
    window_.clear();
}

std::size_t BytesSource::fetch(void* buffer, std::size_t count, std::int64_t offset) {
    return scanAt(buffer, count, offset);
}

std::size_t BytesSource::scanAt(void* buffer, std::size_t count, std::int64_t offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= bytes_.size()) return 0;
    const std::size_t taken = std::min(count, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, taken);
    return taken;
}

PathSource::PathSource(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) throw std::runtime_error("cannot be read: No such file or directory");
    switch (status.type()) {
        case fs::file_type::regular:
            kind_ = DeckKind::RegularFile;
            break;
        case fs::file_type::character:
            kind_ = DeckKind::Device;
            kindName_ = "a character device";
            break;
        case fs::file_type::block:
            kind_ = DeckKind::Device;
            kindName_ = "a block device";
            break;
        case fs::file_type::fifo:
            kind_ = DeckKind::Refused;
            kindName_ = "a FIFO";
            return;
        case fs::file_type::socket:
            kind_ = DeckKind::Refused;
            kindName_ = "a socket";
            return;
        case fs::file_type::directory:
            kind_ = DeckKind::Refused;
            kindName_ = "a directory";
            return;
        default:
            kind_ = DeckKind::Refused;
            kindName_ = "not a regular file";
            return;
    }
    const os::OpenResult opened = os::openExisting(path.c_str(), os::OpenMode::ReadOnly);
    if (!opened.handle.isOpen()) {
        throw std::runtime_error(opened.failure == os::Failure::AccessDenied ? "cannot be read: Permission denied"
                                                                             : "cannot be read");
    }
    handle_ = opened.handle;
}

PathSource::~PathSource() {
    if (handle_.isOpen()) os::close(handle_);
}

std::size_t PathSource::fetch(void* buffer, std::size_t count, std::int64_t offset) {
    // aki reads a FIFO or a directory at an offset too, and that read fails.
    if (!handle_.isOpen()) ioErrorStop(msg::NotOpenForReading);
    const os::TransferResult got = os::readAt(handle_, buffer, count, offset);
    if (got.failure != os::Failure::None) ioErrorStop(msg::NotOpenForReading);
    return got.count;
}

std::size_t PathSource::scanAt(void* buffer, std::size_t count, std::int64_t offset) {
    if (!handle_.isOpen()) return 0;
    const os::TransferResult got = os::readAt(handle_, buffer, count, offset);
    return got.failure == os::Failure::None ? got.count : 0;
}

StreamSource::StreamSource(std::istream& in) : in_(in), kept_(std::tmpfile()) {
    if (kept_ == nullptr) throw std::runtime_error("no temporary file for standard input");
}

StreamSource::~StreamSource() {
    std::fclose(kept_);
}

void StreamSource::keepUpTo(std::int64_t end) {
    char chunk[65536];
    if (std::fseek(kept_, 0, SEEK_END) != 0) throw std::runtime_error("the temporary file of standard input fails");
    while (!ended_ && keptSize_ < end) {
        in_.read(chunk, sizeof chunk);
        const std::streamsize got = in_.gcount();
        if (got <= 0) {
            ended_ = true;
            break;
        }
        if (std::fwrite(chunk, 1, static_cast<std::size_t>(got), kept_) != static_cast<std::size_t>(got))
            throw std::runtime_error("the temporary file of standard input cannot be written");
        keptSize_ += got;
    }
}

std::size_t StreamSource::scanAt(void* buffer, std::size_t count, std::int64_t offset) {
    if (offset < 0) return 0;
    keepUpTo(offset + static_cast<std::int64_t>(count));
    if (offset >= keptSize_) return 0;
    count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), keptSize_ - offset));
    if (std::fseek(kept_, static_cast<long>(offset), SEEK_SET) != 0) return 0;
    return std::fread(buffer, 1, count, kept_);
}

std::size_t StreamSource::fetch(void* buffer, std::size_t count, std::int64_t offset) {
    return scanAt(buffer, count, offset);
}

}  // namespace aki::deck
