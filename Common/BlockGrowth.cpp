/* How far a growing block moves: the one rule both systems' blocks follow. */
#include "Common/BlockMemory.h"

size_t NextGrowingRange(size_t reserved, size_t need, size_t most)
{
    size_t next = reserved > most / GROWING_RANGE_FACTOR ? most : reserved * GROWING_RANGE_FACTOR;
    if (next < need)
        next = need;
    return next < most ? next : most;
}
