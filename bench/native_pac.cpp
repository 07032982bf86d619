/* One PAC evaluation, timed on Linux (see pac/PacTiming.h). */
#include "pac/PacTiming.h"

int main(int argc, char** argv)
{
    return pactiming::RunPacTiming(argc, argv, "orvisto (Duktape)");
}
