// Shared helpers of aki-profile's tests: fixtures, bit patterns, report editing.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace aki::testing {

// Binary mode keeps each "\r\n" as stored on platforms that translate line ends. A file that can't
// be opened gives an empty string, not an error.
inline std::string readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

inline std::string fixturePath(std::string_view name) {
    return std::string(AKI_PROFILE_DATA_DIR) + "/" + std::string(name);
}

inline std::string fixture(std::string_view name) {
    return readBytes(fixturePath(name));
}

// Comparing bit patterns tells 0.0 from -0.0, which == does not.
inline std::uint64_t bits(double value) {
    std::uint64_t out = 0;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

// The records of a report without their "\r\n", and back.
inline std::vector<std::string> splitRecords(const std::string& bytes) {
    std::vector<std::string> records;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        // Without a further line end the count is huge, and substr stops at the end of the bytes.
        records.push_back(bytes.substr(start, end - start));
        // Going on would wrap npos + 2 to 1 and loop forever.
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return records;
}

// The last record gets a line end too, so splitting and joining restores bytes that end in "\r\n".
inline std::string joinRecords(const std::vector<std::string>& records, std::string_view lineEnd = "\r\n") {
    std::string out;
    for (const std::string& record : records) {
        out += record;
        out += lineEnd;
    }
    return out;
}

}  // namespace aki::testing
