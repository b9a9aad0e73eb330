// Output files that are whole or untouched. The new content goes to a temporary file
// beside the target, made for this run alone, and takes the target's place only when
// all of it is written and the file closed without error; on any failure the
// temporary file is removed and the old target keeps every byte.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "apps/tool_output/held_output.h"
#include "os/os.h"

namespace aki::tool {

// A path as the os layer takes it, UTF-8 on every system, and back.
std::string systemName(const std::filesystem::path& path);
std::filesystem::path pathOfSystemName(std::string_view name);

// What a failure means, for a message: "no space left on device".
std::string_view failureText(os::Failure failure);

// Whether output and input are one file: by identity, so through a link or any other
// spelling of the path. False when either does not exist.
bool sameFile(const std::filesystem::path& output, const std::filesystem::path& input);

// The message that refuses to write output over input, without the program's name:
//   the output 'AKI.DAT' is the input 'AKI.DAT' itself: nothing is written
std::string outputIsInputMessage(const std::filesystem::path& output, const std::filesystem::path& input);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // a file not committed is abandoned
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts the new content of target. A target that is a link is followed, so the
    // link stays and the file it names is replaced. A target that exists and is not a
    // regular file (a device such as /dev/null, a pipe) cannot be replaced and is
    // written in place. False, with error(), when nothing can be written.
    bool open(const std::filesystem::path& target);

    // Appends bytes; false, with error(), when they cannot be written, and then the
    // file is given up as by abandon().
    bool write(std::string_view bytes);

    // Closes the file and puts it in the target's place; false, with error(), when
    // anything failed, and then the target is as it was.
    bool commit();
    // The same, under another name in the target's folder.
    bool commitAs(const std::filesystem::path& target);

    // Removes the temporary file; the target stays as it was.
    void abandon();

    bool isOpen() const { return handle_.isOpen(); }
    // "cannot write 'p.svg': no space left on device"; empty while all is well.
    const std::string& error() const { return error_; }

private:
    bool fail(const std::filesystem::path& target, os::Failure failure);

    os::Handle handle_;
    std::filesystem::path target_;     // the name as given, for messages
    std::filesystem::path temporary_;  // empty when writing in place
    std::string error_;
};

// A stream buffer over an open OutputFile, for output written as it is made:
// std::ostream out(&buffer). Once a write fails the stream is bad, and the file's
// error() says why.
class OutputFileBuffer final : public HeldOutputBuffer {
public:
    explicit OutputFileBuffer(OutputFile& file) : file_(file) {}

protected:
    bool deliver(std::string_view bytes) override { return file_.write(bytes); }

private:
    OutputFile& file_;
};

}  // namespace aki::tool
