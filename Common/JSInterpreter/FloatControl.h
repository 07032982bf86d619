/* Saving, masking and restoring the floating-point exception settings of
 * the calling thread around a script's run. Platform-free header: Windows
 * keeps the settings in its control word (FloatControlWin.cpp), other
 * systems in their floating-point environment (FloatControlPosix.cpp). */
#ifndef ORVISTO_FLOATCONTROL_H
#define ORVISTO_FLOATCONTROL_H

/* Room for the system's own record of the settings: the largest, glibc's
 * x86-64 environment, takes 32 bytes. Each half checks that its record
 * fits when it is compiled. */
enum { FLOAT_CONTROL_ROOM = 64 };

/* What MaskFloatExceptions saved, as the system's record of it copied to
 * bytes, so that no system's type is named here. */
struct SavedFloatControl {
    unsigned char settings[FLOAT_CONTROL_ROOM];
};

/* Saves the thread's settings into saved, then masks every floating-point
 * exception, so that a script's 1/0 gives Infinity instead of a trap even in
 * a host that unmasked them. */
void MaskFloatExceptions(SavedFloatControl* saved);

/* Puts back what MaskFloatExceptions saved. */
void RestoreFloatControl(const SavedFloatControl* saved);

#endif
