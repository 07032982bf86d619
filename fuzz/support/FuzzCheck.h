/* What the fuzz targets share: a check that stops the run with the reason. */
#ifndef ORVISTO_FUZZCHECK_H
#define ORVISTO_FUZZCHECK_H

#include <stdio.h>
#include <stdlib.h>

/* libFuzzer saves the input that reached abort() as a crash. */
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                   \
        }                                                                              \
    } while (0)

#endif
