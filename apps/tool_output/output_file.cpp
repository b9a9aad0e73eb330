#include "apps/tool_output/output_file.h"

#include <chrono>
#include <random>
#include <system_error>

#include "apps/tool_output/clean_text.h"

namespace aki::tool {
namespace {

namespace fs = std::filesystem;

// Links followed before a name is taken as a loop.
constexpr int kMostLinks = 40;
constexpr int kTemporaryNameAttempts = 100;

// The file a name leads to through any links, also when the last one leads nowhere
// yet (a new file is made where the link points).
fs::path followLinks(fs::path path) {
    std::error_code ec;
    for (int hop = 0; hop < kMostLinks && fs::is_symlink(fs::symlink_status(path, ec)); ++hop) {
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) break;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

std::string randomLetters() {
    static std::mt19937_64 names = [] {
        std::random_device device;
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return std::mt19937_64(device() ^ now);
    }();
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters;
    for (int k = 0; k < 10; ++k) letters += kLetters[names() % kLetters.size()];
    return letters;
}

}  // namespace

std::string systemName(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path pathOfSystemName(std::string_view name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

std::string_view failureText(os::Failure failure) {
    switch (failure) {
        case os::Failure::None:
            return "no error";
        case os::Failure::NotFound:
            return "no such file or folder";
        case os::Failure::TooManyOpen:
            return "too many open files";
        case os::Failure::AccessDenied:
            return "permission denied";
        case os::Failure::Exists:
            return "the file exists";
        case os::Failure::Invalid:
            return "not a file that can be written";
        case os::Failure::NoSpace:
            return "no space left on device";
        case os::Failure::Other:
            break;
    }
    return "input/output error";
}

bool sameFile(const fs::path& output, const fs::path& input) {
    std::error_code ec;
    return fs::equivalent(output, input, ec) && !ec;
}

std::string outputIsInputMessage(const fs::path& output, const fs::path& input) {
    return "the output " + quotedName(systemName(output)) + " is the input " + quotedName(systemName(input)) +
           " itself: nothing is written";
}

OutputFile::~OutputFile() {
    abandon();
}

bool OutputFile::open(const fs::path& target) {
    abandon();
    target_ = target;
    error_.clear();
    const fs::path resolved = followLinks(target);
    std::error_code ec;
    const fs::file_status status = fs::status(resolved, ec);
    if (status.type() == fs::file_type::directory) {
        error_ = "cannot write " + quotedName(systemName(target)) + ": it is a folder";
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        const os::OpenResult opened = os::openExisting(systemName(resolved).c_str(), os::OpenMode::WriteOnly);
        if (opened.failure != os::Failure::None) return fail(target, opened.failure);
        handle_ = opened.handle;
        return true;
    }
    const std::string prefix = "." + systemName(resolved.filename()) + ".";
    os::Failure failure = os::Failure::Exists;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && failure == os::Failure::Exists; ++attempt) {
        const fs::path candidate = resolved.parent_path() / fs::path(prefix + randomLetters() + ".tmp");
        const os::OpenResult created = os::createNew(systemName(candidate).c_str());
        failure = created.failure;
        if (failure == os::Failure::None) {
            handle_ = created.handle;
            temporary_ = candidate;
        }
    }
    if (failure != os::Failure::None) return fail(target, failure);
    return true;
}

bool OutputFile::write(std::string_view bytes) {
    if (!handle_.isOpen()) return false;
    const os::TransferResult put = os::writeAll(handle_, bytes.data(), bytes.size());
    // Nothing more can make the file whole: it is given up at once.
    if (put.failure != os::Failure::None) return fail(target_, put.failure);
    return true;
}

bool OutputFile::commit() {
    return commitAs(target_);
}

bool OutputFile::commitAs(const fs::path& target) {
    if (!handle_.isOpen()) return false;
    const os::Failure closed = os::closeChecked(handle_);
    handle_ = os::Handle();
    if (closed != os::Failure::None) return fail(target, closed);
    if (temporary_.empty()) return true;  // written in place
    const fs::path resolved = followLinks(target);
    std::error_code ec;
    // The new file keeps the modes of the one it replaces.
    const fs::file_status old = fs::status(resolved, ec);
    if (fs::is_regular_file(old)) fs::permissions(temporary_, old.permissions(), ec);
    const os::Failure replaced = os::replaceFile(systemName(temporary_).c_str(), systemName(resolved).c_str());
    if (replaced != os::Failure::None) return fail(target, replaced);
    temporary_.clear();
    return true;
}

void OutputFile::abandon() {
    if (handle_.isOpen()) os::close(handle_);
    handle_ = os::Handle();
    if (!temporary_.empty()) os::removeFile(systemName(temporary_).c_str());
    temporary_.clear();
}

bool OutputFile::fail(const fs::path& target, os::Failure failure) {
    abandon();
    error_ = "cannot write " + quotedName(systemName(target)) + ": " + std::string(failureText(failure));
    return false;
}

}  // namespace aki::tool
