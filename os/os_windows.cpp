// The layer over Win32. A Handle holds a Win32 HANDLE; names are the program's bytes
// read as UTF-8, so the same bytes name the same file as on Linux. Every failure maps
// to the Failure the POSIX layer gives for the same situation, so each file state ends
// in the same message on both systems.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "os/os.h"

namespace aki::os {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

Failure failureOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return Failure::NotFound;
        case ERROR_TOO_MANY_OPEN_FILES:
            return Failure::TooManyOpen;
        case ERROR_ACCESS_DENIED:  // also the read-only attribute
        case ERROR_INVALID_HANDLE:
        case ERROR_WRITE_PROTECT:  // a read-only medium
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return Failure::AccessDenied;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return Failure::Exists;
        case ERROR_INVALID_FUNCTION:
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
        case ERROR_NEGATIVE_SEEK:
        case ERROR_SEEK_ON_DEVICE:
            return Failure::Invalid;
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL:
        case kDiskQuotaExceeded:
        case ERROR_FILE_TOO_LARGE:
            return Failure::NoSpace;
        case ERROR_BROKEN_PIPE:  // a pipe whose reader has gone, like EPIPE on Linux
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
        default:
            return Failure::Other;
    }
}

HANDLE nativeOf(Handle handle) {
    return reinterpret_cast<HANDLE>(handle.value());
}
Handle handleOf(HANDLE native) {
    return Handle(reinterpret_cast<std::intptr_t>(native));
}

// A file name in UTF-16. Names here are short (the program's are 7 bytes); one that is
// not UTF-8 or does not fit can name no file, like a name Windows rejects.
class WideName {
public:
    explicit WideName(const char* name) {
        const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, text_, kCapacity);
        valid_ = length > 0;
    }
    bool valid() const { return valid_; }
    const wchar_t* text() const { return text_; }

private:
    static constexpr int kCapacity = 1024;
    wchar_t text_[kCapacity];
    bool valid_;
};

// Other programs may read, write, rename and delete the files while they are open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile take 32-bit counts.
constexpr std::size_t kMaxTransfer = 1u << 30;

DWORD accessOf(OpenMode mode) {
    switch (mode) {
        case OpenMode::ReadWrite:
            return GENERIC_READ | GENERIC_WRITE;
        case OpenMode::ReadOnly:
            return GENERIC_READ;
        case OpenMode::WriteOnly:
            return GENERIC_WRITE;
    }
    return GENERIC_READ;
}

bool isDirectory(const WideName& name) {
    const DWORD attributes = GetFileAttributesW(name.text());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A handle value that no longer names an open object could be given to the next file
// opened, which would then receive what the program writes to that stream.
bool isUsable(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

TerminateHook terminateHook = nullptr;
IntegerDivideHandler integerDivideHandler = nullptr;
PVOID trapRegistration = nullptr;

LONG CALLBACK onException(EXCEPTION_POINTERS* exception) {
    // Linux reports every divide error of the processor as an integer division by
    // zero, also the quotient that overflows (the most negative value by -1); Windows
    // tells the two apart.
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if ((code == EXCEPTION_INT_DIVIDE_BY_ZERO || code == EXCEPTION_INT_OVERFLOW) && integerDivideHandler != nullptr) {
        integerDivideHandler();
    }
    // Anything else is not ours to explain.
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

Handle standardInput() {
    return handleOf(GetStdHandle(STD_INPUT_HANDLE));
}
Handle standardOutput() {
    return handleOf(GetStdHandle(STD_OUTPUT_HANDLE));
}
Handle standardError() {
    return handleOf(GetStdHandle(STD_ERROR_HANDLE));
}

// The C run-time opens the standard streams in text mode, which would write every
// "\n" as "\r\n".
void useBinaryStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void ensureStandardHandles() {
    constexpr struct {
        DWORD stream;
        DWORD access;
    } kStreams[] = {
        {STD_INPUT_HANDLE, GENERIC_READ},
        {STD_OUTPUT_HANDLE, GENERIC_WRITE},
        {STD_ERROR_HANDLE, GENERIC_WRITE},
    };
    // All three are judged before any is replaced: the null device opened for one may
    // get the value another stale handle still holds.
    bool missing[3];
    for (int k = 0; k < 3; ++k) missing[k] = !isUsable(GetStdHandle(kStreams[k].stream));
    for (int k = 0; k < 3; ++k) {
        if (!missing[k]) continue;
        const HANDLE nullDevice =
            CreateFileW(L"NUL", kStreams[k].access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (nullDevice != INVALID_HANDLE_VALUE) SetStdHandle(kStreams[k].stream, nullDevice);
    }
}

OpenResult openExisting(const char* name, OpenMode mode) {
    const WideName wide(name);
    if (!wide.valid()) return {Handle(), Failure::Invalid};
    HANDLE opened =
        CreateFileW(wide.text(), accessOf(mode), kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened != INVALID_HANDLE_VALUE) return {handleOf(opened), Failure::None};
    const DWORD error = GetLastError();
    // Windows opens a directory only when asked for one, and refuses it otherwise as
    // access denied. It is opened for reading, where the reads then fail, and refused
    // for writing as unsuitable: the same messages as on Linux.
    if (error == ERROR_ACCESS_DENIED && isDirectory(wide)) {
        if (mode != OpenMode::ReadOnly) return {Handle(), Failure::Invalid};
        opened = CreateFileW(wide.text(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                             nullptr);
        if (opened != INVALID_HANDLE_VALUE) return {handleOf(opened), Failure::None};
        return {Handle(), failureOf(GetLastError())};
    }
    return {Handle(), failureOf(error)};
}

bool exists(const char* name) {
    const WideName wide(name);
    if (!wide.valid()) return false;
    if (GetFileAttributesW(wide.text()) != INVALID_FILE_ATTRIBUTES) return true;
    // A name whose attributes cannot be read (a file in use by the system, a device)
    // is still taken; only a name that leads nowhere is free.
    const DWORD error = GetLastError();
    return failureOf(error) != Failure::NotFound && error != ERROR_INVALID_NAME;
}

OpenResult createNew(const char* name) {
    const WideName wide(name);
    if (!wide.valid()) return {Handle(), Failure::Invalid};
    const HANDLE created = CreateFileW(wide.text(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) return {Handle(), failureOf(GetLastError())};
    return {handleOf(created), Failure::None};
}

TransferResult readAt(Handle handle, void* buffer, std::size_t count, std::int64_t offset) {
    const HANDLE native = nativeOf(handle);
    const DWORD wanted = static_cast<DWORD>(count < kMaxTransfer ? count : kMaxTransfer);
    DWORD got = 0;
    if (GetFileType(native) != FILE_TYPE_DISK) {
        // A pipe or a device has no offsets: it is read where it stands, and a pipe
        // whose writer has gone is at its end.
        if (ReadFile(native, buffer, wanted, &got, nullptr)) return {got, Failure::None};
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, Failure::None};
        return {0, failureOf(error)};
    }
    // A read at an offset also moves the file pointer, where the writes go: it is put
    // back as it was.
    LARGE_INTEGER position{};
    const bool positionKnown = SetFilePointerEx(native, LARGE_INTEGER{}, &position, FILE_CURRENT) != 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    const bool done = ReadFile(native, buffer, wanted, &got, &at) != 0;
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    if (positionKnown) SetFilePointerEx(native, position, nullptr, FILE_BEGIN);
    if (done) return {got, Failure::None};
    // A read at or past the end of the file fails with this error instead of reading 0.
    if (error == ERROR_HANDLE_EOF) return {0, Failure::None};
    return {0, failureOf(error)};
}

TransferResult writeAll(Handle handle, const void* bytes, std::size_t count) {
    const char* next = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t left = count - done;
        DWORD put = 0;
        if (!WriteFile(nativeOf(handle), next + done, static_cast<DWORD>(left < kMaxTransfer ? left : kMaxTransfer),
                       &put, nullptr)) {
            return {done, failureOf(GetLastError())};
        }
        if (put == 0) return {done, Failure::NoSpace};
        done += put;
    }
    return {done, Failure::None};
}

Failure truncateAt(Handle handle, std::int64_t length) {
    // Only a file on a disk has a length to cut; Linux refuses a pipe or a device as
    // invalid too, and Windows gives no one error for them.
    if (GetFileType(nativeOf(handle)) != FILE_TYPE_DISK) return Failure::Invalid;
    LARGE_INTEGER at{};
    at.QuadPart = length;
    if (!SetFilePointerEx(nativeOf(handle), at, nullptr, FILE_BEGIN)) return failureOf(GetLastError());
    if (!SetEndOfFile(nativeOf(handle))) return failureOf(GetLastError());
    return Failure::None;
}

void close(Handle handle) {
    CloseHandle(nativeOf(handle));
}

Failure closeChecked(Handle handle) {
    if (!CloseHandle(nativeOf(handle))) return failureOf(GetLastError());
    return Failure::None;
}

Failure replaceFile(const char* from, const char* to) {
    const WideName wideFrom(from);
    const WideName wideTo(to);
    if (!wideFrom.valid() || !wideTo.valid()) return Failure::Invalid;
    // MoveFileExW is the rename that replaces an existing file; write-through makes it
    // return only when the move is on the disk.
    if (!MoveFileExW(wideFrom.text(), wideTo.text(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return failureOf(GetLastError());
    }
    return Failure::None;
}

Failure removeFile(const char* name) {
    const WideName wide(name);
    if (!wide.valid()) return Failure::Invalid;
    if (!DeleteFileW(wide.text())) return failureOf(GetLastError());
    return Failure::None;
}

bool isTerminal(Handle handle) {
    // The null device is a character device too, but has no console mode.
    DWORD mode = 0;
    return GetFileType(nativeOf(handle)) == FILE_TYPE_CHAR && GetConsoleMode(nativeOf(handle), &mode) != 0;
}

void setTerminateHook(TerminateHook hook) {
    terminateHook = hook;
}

void terminate(int status) {
    if (terminateHook != nullptr) terminateHook(status);
    ExitProcess(static_cast<UINT>(status & 0xFF));
}

void installIntegerDivideTrap(IntegerDivideHandler handler) {
    integerDivideHandler = handler;
    if (trapRegistration == nullptr) trapRegistration = AddVectoredExceptionHandler(1, onException);
    // A batch run never stops to ask: no dialog for a drive without a medium or a file
    // that cannot be found.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void removeTraps() {
    if (trapRegistration != nullptr) RemoveVectoredExceptionHandler(trapRegistration);
    trapRegistration = nullptr;
    integerDivideHandler = nullptr;
}

// Other handlers of the process are registered by their owners and untouched by
// removeTraps; only the program's own registration is kept and put back.
struct SavedTraps::State {
    bool registered = false;
    IntegerDivideHandler integerDivide = nullptr;
};

SavedTraps::SavedTraps() : state_(std::make_unique<State>()) {
    state_->registered = trapRegistration != nullptr;
    state_->integerDivide = integerDivideHandler;
}

SavedTraps::~SavedTraps() {
    if (state_->registered && trapRegistration == nullptr) {
        trapRegistration = AddVectoredExceptionHandler(1, onException);
    } else if (!state_->registered && trapRegistration != nullptr) {
        RemoveVectoredExceptionHandler(trapRegistration);
        trapRegistration = nullptr;
    }
    integerDivideHandler = state_->integerDivide;
}

}  // namespace aki::os
