/* What the fuzz targets share: a check that stops the run with the reason. */
#ifndef ORVISTO_FUZZCHECK_H
#define ORVISTO_FUZZCHECK_H

#include <stdio.h>
#include <stdlib.h>

#include <sanitizer/common_interface_defs.h>

/* The reason goes where the sanitizers write their reports, which stays open
 * when a target runs with -close_fd_mask to quieten what scripts print. */
inline void FuzzFail(const char* file, int line, const char* what)
{
    char reason[512];
    snprintf(reason, sizeof reason, "%s:%d: check failed: %s", file, line, what);
    __sanitizer_report_error_summary(reason);
    abort(); /* libFuzzer saves the input that reached abort() as a crash */
}

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            FuzzFail(__FILE__, __LINE__, #condition);                                              \
    } while (0)

#endif
