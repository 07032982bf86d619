#include "Common/JSInterpreter/FloatControl.h"

#if defined(_WIN32)

#include <float.h>

void MaskFloatExceptions(SavedFloatControl* saved)
{
    *saved = _controlfp(0, 0);
    _controlfp(_MCW_EM, _MCW_EM);
}

void RestoreFloatControl(const SavedFloatControl* saved)
{
    /* Only the mask bits were changed; the other fields are left alone, as
     * some of them (precision) cannot be set on x86-64. */
    _controlfp(*saved & _MCW_EM, _MCW_EM);
}

#else

void MaskFloatExceptions(SavedFloatControl* saved)
{
    fegetenv(saved);
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

void RestoreFloatControl(const SavedFloatControl* saved)
{
    fesetenv(saved);
}

#endif
