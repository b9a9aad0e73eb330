#include "recio/storage.h"

#include "recio/messages.h"
#include "recio/standard_streams.h"

namespace aki {
namespace {

int writeFailureMessage(os::Failure failure) {
    return failure == os::Failure::AccessDenied ? msg::ReadOnlyFile : msg::NoSpace;
}

std::size_t readOrStop(os::Handle handle, void* buffer, std::size_t count, std::int64_t offset) {
    const os::TransferResult got = os::readAt(handle, buffer, count, offset);
    if (got.failure != os::Failure::None) ioErrorStop(msg::NotOpenForReading);
    return got.count;
}

class ConsoleStorage final : public Storage {
public:
    std::size_t readAt(void* buffer, std::size_t count, std::int64_t offset) override {
        return readOrStop(os::standardInput(), buffer, count, offset);
    }
    void cut(std::int64_t) override {}
    void append(const void* bytes, std::size_t count) override {
        const os::TransferResult done = writeStandardOutput(bytes, count);
        if (done.failure != os::Failure::None) ioErrorStop(writeFailureMessage(done.failure));
    }
};

constinit ConsoleStorage console;

}  // namespace

std::size_t FileStorage::readAt(void* buffer, std::size_t count, std::int64_t offset) {
    return readOrStop(handle_, buffer, count, offset);
}

void FileStorage::cut(std::int64_t length) {
    switch (os::truncateAt(handle_, length)) {
        case os::Failure::AccessDenied:
            ioErrorStop(msg::ReadOnlyFile);
        case os::Failure::NoSpace:
            ioErrorStop(msg::NoSpace);
        default:
            break;
    }
}

void FileStorage::append(const void* bytes, std::size_t count) {
    const os::TransferResult done = os::writeAll(handle_, bytes, count);
    if (done.failure != os::Failure::None) ioErrorStop(writeFailureMessage(done.failure));
}

void FileStorage::close() {
    os::close(handle_);
}

Storage& consoleStorage() {
    return console;
}

}  // namespace aki
