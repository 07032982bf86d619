/* The float control on the floating-point environment: the whole of it is
 * saved and put back, so the exception flags a script raised go too. */
#include "Common/JSInterpreter/FloatControl.h"

#include <fenv.h>
#include <string.h>

static_assert(sizeof(fenv_t) <= FLOAT_CONTROL_ROOM, "the environment fits the saved record");

void MaskFloatExceptions(SavedFloatControl* saved)
{
    fenv_t environment;
    fegetenv(&environment);
    memcpy(saved->settings, &environment, sizeof environment);
    /* Only glibc has a call that turns traps on; elsewhere they stay off. */
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

void RestoreFloatControl(const SavedFloatControl* saved)
{
    fenv_t environment;
    memcpy(&environment, saved->settings, sizeof environment);
    fesetenv(&environment);
}
