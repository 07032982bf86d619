#include "Common/BrokenDownTime.h"

void BreakDownTime(time_t moment, bool utc, struct tm* parts)
{
    if (utc)
        gmtime_s(parts, &moment);
    else
        localtime_s(parts, &moment);
}
