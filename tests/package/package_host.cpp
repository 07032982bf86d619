// A host linked with the installed import library: the DLL loads with the
// program, and a connector is made, used and released.
#include <stdio.h>

#include "Orvisto.h"

int main()
{
    if (OrvistoGetVersion() != ORVISTO_INTERFACE_VERSION) {
        printf("interface version %d, header %d\n", OrvistoGetVersion(), ORVISTO_INTERFACE_VERSION);
        return 1;
    }
    IOrvisto* orvisto = nullptr;
    if (!OrvistoGetInterface(&orvisto) || !orvisto) {
        printf("no connector\n");
        return 1;
    }
    const int accepted = orvisto->SetCodePage(65001);
    const int refused = orvisto->SetCodePage(1251);
    orvisto->Release();
    printf("package host: interface %d, SetCodePage %d %d\n", ORVISTO_INTERFACE_VERSION, accepted,
           refused);
    return accepted == 0 && refused == 1 ? 0 : 1;
}
