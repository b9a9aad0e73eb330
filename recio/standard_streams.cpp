#include "recio/standard_streams.h"

namespace aki {
namespace {

StreamCapture* streamCapture = nullptr;

}  // namespace

void setStreamCapture(StreamCapture* capture) {
    streamCapture = capture;
}

os::TransferResult writeStandardOutput(const void* bytes, std::size_t count) {
    if (streamCapture != nullptr) [[unlikely]] {
        streamCapture->output(std::string_view(static_cast<const char*>(bytes), count));
        return {count, os::Failure::None};
    }
    return os::writeAll(os::standardOutput(), bytes, count);
}

void writeStandardError(std::string_view bytes) {
    if (streamCapture != nullptr) [[unlikely]] {
        streamCapture->error(bytes);
        return;
    }
    os::writeAll(os::standardError(), bytes.data(), bytes.size());
}

}  // namespace aki
