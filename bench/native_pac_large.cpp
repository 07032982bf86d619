/* What a large generated PAC script costs, on Linux (see pac/PacLargeCost.h). */
#include "pac/PacLargeCost.h"

int main(int argc, char** argv)
{
    return paclarge::RunPacLarge(argc, argv);
}
