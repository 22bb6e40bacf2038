// SPDX-License-Identifier: MIT
// The library's version at run time, for a host that was built against another release's header.
#include "bmpdec.h"

uint32_t BMP_version(void) { return BMPDEC_VERSION_NUMBER; }
