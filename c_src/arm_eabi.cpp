// SPDX-License-Identifier: MIT
// The ARM EABI's division helpers. ARMv6 has no divide instruction, and libgcc's helpers are a
// kilobyte of unrolled code whose zero-divisor hook raises a signal through libc. The decoder
// divides only while it sets up an image, a run or a band, never per pixel, so one compact
// shift-and-subtract loop serves every division here.
#if defined(__ARM_EABI__)
#include <stdint.h>

namespace {

struct Division {
    uint32_t quotient, remainder;
};

// One step per quotient bit, from the divisor's leading bit aligned with the dividend's down.
// A zero divisor gives 0 remainder n (the decoder never divides by zero).
Division divide(uint32_t n, uint32_t d) {
    if (d == 0 || n < d) return {0, n};
    int shift = __builtin_clz(d) - __builtin_clz(n);
    d <<= shift;
    uint32_t q = 0;
    for (; shift >= 0; --shift, d >>= 1) {
        q <<= 1;
        if (n >= d) {
            n -= d;
            q |= 1;
        }
    }
    return {q, n};
}

uint32_t magnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

} // namespace

extern "C" {
// Weak, so that a static program which links libgcc's helpers anyway keeps those.
#define BMPDEC_EABI __attribute__((weak, visibility("hidden")))

BMPDEC_EABI uint32_t __aeabi_uidiv(uint32_t n, uint32_t d) { return divide(n, d).quotient; }

// The quotient comes back in r0 and the remainder in r1, the registers of a 64-bit result.
BMPDEC_EABI uint64_t __aeabi_uidivmod(uint32_t n, uint32_t d) {
    const Division r = divide(n, d);
    return r.quotient | static_cast<uint64_t>(r.remainder) << 32;
}

// No signed division is left in the decoder, but GCC can still name this helper while it weighs
// signed against unsigned code for a quotient of two non-negative values, and the name alone
// would link libgcc's. Truncates towards zero like C; the quotient wraps for INT32_MIN / -1.
BMPDEC_EABI int32_t __aeabi_idiv(int32_t n, int32_t d) {
    const uint32_t q = divide(magnitude(n), magnitude(d)).quotient;
    return static_cast<int32_t>((n < 0) != (d < 0) ? 0u - q : q);
}
}
#endif
