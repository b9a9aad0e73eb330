#include "apps/tool_output/held_output.h"

#include <cstddef>
#include <cstring>

namespace aki::tool {

bool HeldOutputBuffer::drain() {
    const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (stopped_) return false;
    if (held != 0 && !deliver({buffer_.data(), held})) stopped_ = true;
    return !stopped_;
}

HeldOutputBuffer::int_type HeldOutputBuffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize HeldOutputBuffer::xsputn(const char* bytes, std::streamsize count) {
    const std::size_t wanted = static_cast<std::size_t>(count);
    if (wanted <= static_cast<std::size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), bytes, wanted);
        pbump(static_cast<int>(count));
        return count;
    }
    // A large piece goes straight on after what is held back.
    if (!drain()) return 0;
    if (!deliver({bytes, wanted})) stopped_ = true;
    return stopped_ ? 0 : count;
}

}  // namespace aki::tool
