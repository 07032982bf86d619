#include "Common/BrokenDownTime.h"

void BreakDownTime(time_t moment, bool utc, struct tm* parts)
{
    if (utc)
        gmtime_r(&moment, parts);
    else
        localtime_r(&moment, parts);
}
