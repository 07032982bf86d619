/* The float control on the thread's control word, of which only the
 * exception mask is changed. */
#include "Common/JSInterpreter/FloatControl.h"

#include <float.h>
#include <string.h>

static_assert(sizeof(unsigned int) <= FLOAT_CONTROL_ROOM, "the control word fits the saved record");

void MaskFloatExceptions(SavedFloatControl* saved)
{
    const unsigned int control = _controlfp(0, 0);
    memcpy(saved->settings, &control, sizeof control);
    _controlfp(_MCW_EM, _MCW_EM);
}

void RestoreFloatControl(const SavedFloatControl* saved)
{
    unsigned int control;
    memcpy(&control, saved->settings, sizeof control);
    /* Only the mask bits were changed; the other fields are left alone, as
     * some of them (precision) cannot be set on x86-64. */
    _controlfp(control & _MCW_EM, _MCW_EM);
}
