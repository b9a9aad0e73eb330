// A stream buffer that holds back what is written and hands it on in blocks to one
// destination, for the tools' outputs: std::ostream out(&buffer). Once the destination
// fails, the stream is bad and nothing further is handed on.
#pragma once

#include <array>
#include <streambuf>
#include <string_view>

namespace aki::tool {

class HeldOutputBuffer : public std::streambuf {
public:
    HeldOutputBuffer() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    HeldOutputBuffer(const HeldOutputBuffer&) = delete;
    HeldOutputBuffer& operator=(const HeldOutputBuffer&) = delete;

protected:
    ~HeldOutputBuffer() override = default;

    // Writes all of bytes to the destination; false when it fails.
    virtual bool deliver(std::string_view bytes) = 0;
    // Hands on what is held back; false once the destination has failed.
    bool drain();
    // No more is handed on: what is written from now on is dropped.
    void stop() { stopped_ = true; }

    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int sync() override { return drain() ? 0 : -1; }

private:
    std::array<char, 1 << 14> buffer_{};
    bool stopped_ = false;
};

}  // namespace aki::tool
