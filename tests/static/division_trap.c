// SPDX-License-Identifier: MIT
/* Divides 7 by a zero the compiler cannot see, signed, unsigned or as a remainder (the first
 * argument says which): a program is expected to die of SIGFPE. Built twice, on its own and
 * linked with the static library (BMPDEC_LINKED), whose code must leave the program's division
 * as it was. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#ifdef BMPDEC_LINKED
#include "bmpdec.h"
#endif

int main(int argc, char **argv) {
    volatile int32_t zero = (int32_t)(argc - 2); /* 0 with one argument */
    volatile int32_t seven = 7;
    const char *op = argc > 1 ? argv[1] : "";

#ifdef BMPDEC_LINKED
    /* Pulls in the library's code, which divides itself. */
    printf("library: %s\n", BMP_result_text(BMP_query_dec_mem(NULL)));
#endif
    fflush(stdout);
    if (strcmp(op, "signed") == 0) printf("%ld\n", (long)(seven / zero));
    else if (strcmp(op, "unsigned") == 0)
        printf("%lu\n", (unsigned long)((uint32_t)seven / (uint32_t)zero));
    else if (strcmp(op, "remainder") == 0)
        printf("%lu\n", (unsigned long)((uint32_t)seven % (uint32_t)zero));
    else {
        fprintf(stderr, "usage: division_trap signed|unsigned|remainder\n");
        return 2;
    }
    return 0;
}
