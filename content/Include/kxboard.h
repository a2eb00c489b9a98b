/*
 * kxboard.h - port I/O, interrupts and the console
 *
 * Programs run in the processor's privileged mode, so they may address
 * I/O ports directly.  These functions give the same access with every
 * supported compiler.
 */

#ifndef KXBOARD_H
#define KXBOARD_H

#include "kxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- I/O ports -------------------------------------------------------- */

KX_U8     KXAPI KxInp(KX_U16 port);
KX_U16    KXAPI KxInpw(KX_U16 port);
KX_U32    KXAPI KxInpd(KX_U16 port);
void      KXAPI KxOutp(KX_U16 port, KX_U8 value);
void      KXAPI KxOutpw(KX_U16 port, KX_U16 value);
void      KXAPI KxOutpd(KX_U16 port, KX_U32 value);

/* ---- Hardware interrupts ---------------------------------------------- */

/* IRQ numbers 0 to 15 of the two interrupt controllers.  IRQ 0 (the
   system clock) and the IRQ of the debug link are kept by the kernel. */
#define KX_IRQ_MAX      15

/*
 * An interrupt handler runs with interrupts disabled, on the kernel's
 * interrupt stack.  It may only make non-blocking calls (see kxsync.h);
 * a task switch that it causes takes place after the handler returns.
 * The kernel acknowledges the interrupt controller itself.
 */
typedef void (KXAPI *KX_IRQ_PROC)(int irq, void *arg);

/* Installs a handler and unmasks the IRQ. */
KX_STATUS KXAPI KxIrqAttach(int irq, KX_IRQ_PROC proc, void *arg);

/* Masks the IRQ and removes its handler. */
KX_STATUS KXAPI KxIrqDetach(int irq);

void      KXAPI KxIrqEnable(int irq);
void      KXAPI KxIrqDisable(int irq);

/*
 * KxLock disables interrupts and returns the previous state, which must
 * be passed to KxUnlock.  Pairs may nest.  Keep locked sections short: no
 * task switch and no interrupt can take place inside them.
 */
KX_U32    KXAPI KxLock(void);
void      KXAPI KxUnlock(KX_U32 state);

/* ---- Console ---------------------------------------------------------- */

/*
 * The console is the target's screen, a serial port, or the debug link
 * to the host, as selected in Bin\Target.cfg.  Output from several tasks
 * is never mixed within one call.
 */
void      KXAPI KxConsoleWrite(const char *text, KX_U32 length);

/* Returns the next key or received character, or -1 after timeout ms. */
int       KXAPI KxConsoleGetChar(KX_U32 timeout);

/*
 * Formatted console output.  Understands %d %i %u %x %X %o %c %s %p and
 * %%, the l size prefix, a field width, '-' for left alignment and '0'
 * for zero padding; no floating-point conversions.  Returns the number of
 * characters written.
 */
int       KXCAPI KxPrintf(const char *format, ...);

/* Restarts the target through the keyboard controller. */
void      KXAPI KxReboot(void);

#ifdef __cplusplus
}
#endif

#endif /* KXBOARD_H */
