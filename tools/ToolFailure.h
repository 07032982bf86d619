/* The first line of a failure: what failed and where, in one English line
 * in the manner of curl's, made from the road the trace saw. The library's
 * own text follows it. */
#ifndef ORVISTO_TOOL_TOOLFAILURE_H
#define ORVISTO_TOOL_TOOLFAILURE_H

#include <string>
#include <vector>

#include "tools/ToolRoad.h"

struct FailureLine {
    std::string text;  /* without the leading "orvisto: " */
    std::string cause; /* the failure's short name, for scripts (CAUSE_ in ToolFailure.cpp) */
    int winsockError = 0;
};

/* The line for a call that failed, from the plan, the road and the
 * library's own text of the failure (UTF-8; "" when it wrote none). */
FailureLine DescribeFailure(const RoadPlan& plan, const std::vector<RoadStep>& road,
                            const std::string& libraryText);

#endif
