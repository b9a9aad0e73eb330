// The files of the source tree that tests compare against, such as the sample deck and
// its report.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace aki::testing {

inline std::string sourceFile(const std::string& relative) {
    return readWholeFile(std::filesystem::path(AKI_SOURCE_DIR) / relative);
}

}  // namespace aki::testing
