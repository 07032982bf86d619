/*
 * A moment's calendar fields, in UTC or in the local time zone, by each
 * system's thread-safe form of gmtime and localtime, which differ in name
 * and argument order. Platform-free header: BrokenDownTimeWin.cpp and
 * BrokenDownTimePosix.cpp.
 */
#ifndef ORVISTO_BROKENDOWNTIME_H
#define ORVISTO_BROKENDOWNTIME_H

#include <time.h>

/* Fills parts with moment's fields in UTC when utc is set, else in the
 * local time zone. A moment the system cannot convert leaves in parts what
 * the system leaves there. */
void BreakDownTime(time_t moment, bool utc, struct tm* parts);

#endif
