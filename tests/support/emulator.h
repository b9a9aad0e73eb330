// The emulator a cross build runs its programs under, given by the build.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace aki::testing {

// The emulator a cross build runs its programs under (qemu-user, say), as the words of
// its command line; none for a native build.
inline std::vector<std::string> emulatorWords() {
    std::vector<std::string> words;
    const std::string joined = AKI_EMULATOR;
    for (std::size_t start = 0; start < joined.size();) {
        const std::size_t end = std::min(joined.find('|', start), joined.size());
        words.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The same as one shell command prefix, each word quoted.
inline std::string emulatorPrefix() {
    std::string prefix;
    for (const std::string& word : emulatorWords()) prefix += "'" + word + "' ";
    return prefix;
}

}  // namespace aki::testing
