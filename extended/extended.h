// The one seam for extended-precision arithmetic: the value type `Extended`, the
// checked and unchecked operations (`Operations<Checked>`), the flag protocol of the
// chains (`forgetStoppingFlags`, `chainFailed`), classification and comparison, and
// the steps of power and log10. The build picks the back end (the CMake option
// AKI_EXTENDED): the x87 unit of x86-64, or the same format in software on every
// processor; both give the same results and flags bit for bit.
#pragma once

#include "extended/bits.h"
#include "extended/flags.h"

#if defined(AKI_EXTENDED_SOFT)
#include "extended/soft.h"
namespace aki::extended {
using namespace soft;
}  // namespace aki::extended
#else
#include "extended/x87.h"
namespace aki::extended {
using namespace x87;
}  // namespace aki::extended
#endif

namespace aki {

using extended::Extended;

}  // namespace aki
