// An MPFR number of a given precision (64 bits, the extended significand, by default),
// cleared on scope exit.
#pragma once

#include <mpfr.h>

namespace aki::testing {

class Real {
public:
    explicit Real(mpfr_prec_t precision = 64) { mpfr_init2(value_, precision); }
    ~Real() { mpfr_clear(value_); }
    Real(const Real&) = delete;
    Real& operator=(const Real&) = delete;
    operator mpfr_ptr() { return value_; }
    operator mpfr_srcptr() const { return value_; }

private:
    mpfr_t value_;
};

}  // namespace aki::testing
