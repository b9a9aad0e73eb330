// The shipped sample: its deck, the report and screen output of its run; and the
// layout of an error message.
#pragma once

#include <string>

#include "tests/support/source_file.h"

namespace aki::testing {

inline const std::string kSampleDeck = sourceFile("examples/sample/AKI.DAT");
inline const std::string kSampleReport = sourceFile("examples/sample/AKI.OUT");
inline const std::string kNormalStdout = sourceFile("examples/sample/stdout.txt");

// The three lines of a run-time error message on standard error, the first empty.
inline std::string messageLines(const std::string& second, const std::string& third) {
    return "\r\n" + second + "\r\n" + third + "\r\n";
}

}  // namespace aki::testing
