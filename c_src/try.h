// SPDX-License-Identifier: MIT
// The one idiom for passing a failure up: call, and return its nonzero result.
#ifndef BMPDEC_TRY_H
#define BMPDEC_TRY_H

#include "bmpdec.h"

#include <stdint.h>

#define TRY(expr)                                                                                  \
    do {                                                                                           \
        const int32_t try_result_ = (expr);                                                        \
        if (try_result_ != BMP_OK) return try_result_;                                             \
    } while (0)

#endif
