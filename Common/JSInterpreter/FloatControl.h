/* Saving, masking and restoring the floating-point exception settings of
 * the calling thread around a script's run. */
#ifndef ORVISTO_FLOATCONTROL_H
#define ORVISTO_FLOATCONTROL_H

#if defined(_WIN32)
typedef unsigned int SavedFloatControl;
#else
#include <fenv.h>
typedef fenv_t SavedFloatControl;
#endif

/* Saves the thread's settings into saved, then masks every floating-point
 * exception, so that a script's 1/0 gives Infinity instead of a trap even in
 * a host that unmasked them. */
void MaskFloatExceptions(SavedFloatControl* saved);

/* Puts back what MaskFloatExceptions saved. */
void RestoreFloatControl(const SavedFloatControl* saved);

#endif
