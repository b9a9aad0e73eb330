// Child processes on Windows: CreateProcessW with the child's own standard handles and
// no others inherited, each child in a process group of its own so that a Ctrl-C at the
// console reaches aki-batch alone, which then ends the children itself. Names are
// UTF-8, as in os_windows.cpp.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "os/os.h"

namespace aki::os {
namespace {

std::atomic<bool> interrupted{false};
HANDLE interruptEvent = nullptr;

BOOL WINAPI onConsoleControl(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            interrupted = true;
            if (interruptEvent != nullptr) SetEvent(interruptEvent);
            return TRUE;
        default:
            return FALSE;
    }
}

std::wstring wide(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), length);
    result.resize(static_cast<std::size_t>(length - 1));
    return result;
}

// One argument as the C run-time's parser (CommandLineToArgvW) reads it back.
void appendArgument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

Failure failureOfStart(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_NAME:
            return Failure::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return Failure::AccessDenied;
        case ERROR_TOO_MANY_OPEN_FILES:
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_NO_SYSTEM_RESOURCES:
            return Failure::TooManyOpen;
        default:
            return Failure::Other;
    }
}

// The exit code TerminateProcess gives a killed child; its end is known as a kill by
// the caller, who asked for it.
constexpr UINT kKilledCode = 1;

}  // namespace

void catchInterrupts() {
    if (interruptEvent == nullptr) interruptEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool waitForInterrupt(int milliseconds) {
    if (interrupted) return true;
    if (interruptEvent == nullptr) {
        Sleep(static_cast<DWORD>(milliseconds));
    } else {
        WaitForSingleObject(interruptEvent, static_cast<DWORD>(milliseconds));
    }
    return interrupted;
}

ChildStart startChild(const ChildLaunch& launch) {
    std::wstring commandLine;
    for (const char* const* argument = launch.arguments; *argument != nullptr; ++argument) {
        appendArgument(commandLine, wide(*argument));
    }
    const std::wstring program = wide(launch.program);
    const std::wstring folder = wide(launch.workingDirectory);
    HANDLE handles[3] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
    // This process's ends of the pipes: written to the child, read from it. Not
    // inheritable, so that no child holds them.
    HANDLE toChild = INVALID_HANDLE_VALUE;
    HANDLE fromChild = INVALID_HANDLE_VALUE;
    const auto closeAll = [&] {
        for (HANDLE handle : handles) {
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        }
    };
    const auto closeOurs = [&] {
        for (HANDLE handle : {toChild, fromChild}) {
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        }
    };
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE ends[4] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
    if (CreatePipe(&ends[0], &ends[1], &inherited, 0) && CreatePipe(&ends[2], &ends[3], &inherited, 0)) {
        handles[0] = ends[0];
        toChild = ends[1];
        fromChild = ends[2];
        handles[1] = ends[3];
        SetHandleInformation(toChild, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(fromChild, HANDLE_FLAG_INHERIT, 0);
    } else {
        const DWORD error = GetLastError();
        for (HANDLE end : ends) {
            if (end != INVALID_HANDLE_VALUE && end != nullptr) CloseHandle(end);
        }
        return {Child{}, failureOfStart(error), {}, {}};
    }
    handles[2] = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    for (HANDLE handle : handles) {
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            closeAll();
            closeOurs();
            return {Child{}, failureOfStart(error), {}, {}};
        }
    }
    // Only these three are inherited: other threads start children at the same time,
    // and a child must not hold their files open.
    SIZE_T attributesSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);
    std::string attributesBytes(attributesSize, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributesBytes.data());
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles[0];
    startup.StartupInfo.hStdOutput = handles[1];
    startup.StartupInfo.hStdError = handles[2];
    DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
    if (InitializeProcThreadAttributeList(attributes, 1, 0, &attributesSize) &&
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof(handles), nullptr,
                                  nullptr)) {
        startup.lpAttributeList = attributes;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                        folder.c_str(), &startup.StartupInfo, &process);
    const DWORD error = started ? ERROR_SUCCESS : GetLastError();
    if (startup.lpAttributeList != nullptr) DeleteProcThreadAttributeList(attributes);
    closeAll();
    if (!started) {
        closeOurs();
        return {Child{}, failureOfStart(error), {}, {}};
    }
    CloseHandle(process.hThread);
    const auto handleOf = [](HANDLE handle) {
        return handle == INVALID_HANDLE_VALUE ? Handle() : Handle(reinterpret_cast<std::intptr_t>(handle));
    };
    return {Child{static_cast<std::intptr_t>(process.dwProcessId), reinterpret_cast<std::intptr_t>(process.hProcess)},
            Failure::None, handleOf(toChild), handleOf(fromChild)};
}

bool waitForChild(Child child, int milliseconds, ChildEnd& end) {
    const HANDLE process = reinterpret_cast<HANDLE>(child.handle);
    if (WaitForSingleObject(process, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    // An exception's code has the top bit set (0xC0000005); aki's own statuses are 0 to 255.
    end = {(code & 0x80000000u) != 0, static_cast<int>(code)};
    return true;
}

void killChild(Child child) {
    if (child.handle == -1) return;
    TerminateProcess(reinterpret_cast<HANDLE>(child.handle), kKilledCode);
}

void releaseChild(Child child) {
    if (child.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(child.handle));
}

long readFromChild(Handle pipe, void* buffer, std::size_t count, int milliseconds) {
    // An anonymous pipe has no overlapped reads: it is looked at until bytes come, the
    // child's end closes, or the time is up.
    const HANDLE native = reinterpret_cast<HANDLE>(pipe.value());
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    for (int looks = 0;; ++looks) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(native, nullptr, 0, nullptr, &waiting, nullptr)) return 0;
        if (waiting > 0) {
            DWORD got = 0;
            const DWORD wanted = static_cast<DWORD>(count < waiting ? count : waiting);
            if (!ReadFile(native, buffer, wanted, &got, nullptr)) return 0;
            return static_cast<long>(got);
        }
        if (GetTickCount64() >= deadline) return -1;
        // The first looks give the processor up only, so that a quick answer is taken at once.
        if (looks < 64) {
            SwitchToThread();
        } else {
            Sleep(1);
        }
    }
}

TransferResult readSome(Handle handle, void* buffer, std::size_t count) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(count < 0x40000000u ? count : 0x40000000u);
    if (ReadFile(reinterpret_cast<HANDLE>(handle.value()), buffer, wanted, &got, nullptr)) return {got, Failure::None};
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, Failure::None};
    return {0, failureOfStart(error)};
}

std::string abnormalEndText(int code) {
    char text[32];
    std::snprintf(text, sizeof(text), "exception 0x%08lX", static_cast<unsigned long>(static_cast<unsigned>(code)));
    return text;
}

std::string executablePath() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string result(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, result.data(), bytes, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(bytes - 1));
    return result;
}

}  // namespace aki::os
