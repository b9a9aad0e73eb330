// The exception flags of extended-precision arithmetic and the door through which a
// stopping one ends the run. Both back ends record the same flags in the same bits.
#pragma once

namespace aki::extended {

inline constexpr unsigned InvalidFlag = 0x01;
inline constexpr unsigned DenormalFlag = 0x02;
inline constexpr unsigned DivideByZeroFlag = 0x04;
inline constexpr unsigned OverflowFlag = 0x08;
inline constexpr unsigned UnderflowFlag = 0x10;
inline constexpr unsigned InexactFlag = 0x20;
inline constexpr unsigned AllFlags = 0x3F;
// The flags that stop the run; underflow, inexact results and denormal operands are silent.
inline constexpr unsigned StoppingFlags = InvalidFlag | DivideByZeroFlag | OverflowFlag;

// What stopped the run, the first of the stopping flags in this order.
enum class StopKind : unsigned char { Invalid, DivideByZero, Overflow };

// Told of a checked operation that raised a stopping flag; it ends the run. The layer
// above installs it at start-up, so that this layer needs nothing of it.
using StopHandler = void (*)(StopKind kind);
void setStopHandler(StopHandler handler);

namespace detail {

// Ends the run through the stop handler with the first stopping kind among the flags.
[[noreturn]] void stopOnFlags(unsigned flags);

}  // namespace detail
}  // namespace aki::extended
