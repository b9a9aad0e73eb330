// Temporary directories and whole-file reads for the tests, on every system the tests
// run on (std::filesystem only: no POSIX or Win32 calls).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace aki::testing {

inline std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Modes are POSIX permission bits; on Windows a mode without write bits makes a file
// read-only.
inline void setMode(const std::filesystem::path& path, unsigned mode) {
    std::error_code ignored;
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode), ignored);
}

class TempDir {
public:
    // Readable and writable by the unprivileged user some tests run as, by default.
    explicit TempDir(unsigned mode = 0777) {
        // Directories are made by name, so tests running at once never share one.
        std::random_device seed;
        std::mt19937_64 names(seed());
        constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            std::string name = "aki-test-";
            for (int k = 0; k < 12; ++k) name += kLetters[names() % (sizeof kLetters - 1)];
            std::error_code failed;
            if (std::filesystem::create_directory(base / name, failed)) path_ = base / name;
        }
        if (path_.empty()) std::abort();
        setMode(path_, mode);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    void write(const std::string& name, const std::string& bytes, unsigned mode = 0644) const {
        const std::filesystem::path file = path_ / name;
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        std::ofstream(file, std::ios::binary) << bytes;
        setMode(file, mode);
    }
    bool exists(const std::string& name) const {
        std::error_code ignored;
        return std::filesystem::symlink_status(path_ / name, ignored).type() != std::filesystem::file_type::not_found;
    }
    std::optional<std::string> read(const std::string& name) const {
        if (!exists(name)) return std::nullopt;
        return readWholeFile(path_ / name);
    }

private:
    std::filesystem::path path_;
};

}  // namespace aki::testing
