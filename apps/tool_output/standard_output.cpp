#include "apps/tool_output/standard_output.h"

#include <cstring>

#include "apps/tool_output/output_file.h"

namespace aki::tool {

StandardOutputBuffer::StandardOutputBuffer() {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool StandardOutputBuffer::drain() {
    const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (failure_ != os::Failure::None || finished_) return false;
    if (held == 0) return true;
    wroteAny_ = true;
    failure_ = os::writeAll(os::standardOutput(), buffer_.data(), held).failure;
    return failure_ == os::Failure::None;
}

StandardOutputBuffer::int_type StandardOutputBuffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize StandardOutputBuffer::xsputn(const char* bytes, std::streamsize count) {
    const std::size_t room = static_cast<std::size_t>(epptr() - pptr());
    const std::size_t wanted = static_cast<std::size_t>(count);
    if (wanted <= room) {
        std::memcpy(pptr(), bytes, wanted);
        pbump(static_cast<int>(count));
        return count;
    }
    // A large piece goes straight out after what is held back.
    if (!drain()) return 0;
    wroteAny_ = true;
    failure_ = os::writeAll(os::standardOutput(), bytes, wanted).failure;
    return failure_ == os::Failure::None ? count : 0;
}

int StandardOutputBuffer::sync() {
    return drain() ? 0 : -1;
}

std::string StandardOutputBuffer::finish() {
    if (finished_) return {};
    drain();
    finished_ = true;
    const os::Failure closed = os::closeChecked(os::standardOutput());
    if (failure_ == os::Failure::None && wroteAny_) failure_ = closed;
    if (failure_ == os::Failure::None) return {};
    return "cannot write standard output: " + std::string(failureText(failure_));
}

}  // namespace aki::tool
