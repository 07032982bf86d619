/*
 * Loads the DLL at run time and checks the version its export returns.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include "Orvisto.h"
TEST(Smoke, LoadsTheDll)
{
    HMODULE dll = LoadLibraryA("Orvisto.dll");
    ASSERT_NE(nullptr, dll);
    auto getVersion = reinterpret_cast<OrvistoGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "OrvistoGetVersion")));
    // Fatal, because the next line calls through this pointer.
    ASSERT_NE(nullptr, getVersion);
    EXPECT_EQ(8, getVersion());
}
