// The one seam for extended-precision arithmetic: the value type `Extended`, the
// checked and unchecked operations (`Operations<Checked>`), the flag protocol of the
// chains (`forgetStoppingFlags`, `chainFailed`), classification and comparison, and
// the steps of power and log10. The build picks the back end; both give the same
// results and flags bit for bit.
#pragma once

#include "extended/bits.h"
#include "extended/flags.h"
#include "extended/x87.h"

namespace aki::extended {

using namespace x87;

}  // namespace aki::extended

namespace aki {

using extended::Extended;

}  // namespace aki
