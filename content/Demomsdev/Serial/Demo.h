/*
 * Demo.h - helpers shared by the Norvale Kestrix example programs
 *
 * Board.c implements them for the demonstration board: eight LEDs on the
 * data lines of the first parallel port and two push buttons on its
 * status lines.  Without the board the LED output does no harm and both
 * buttons read as released.
 */

#ifndef DEMO_H
#define DEMO_H

#include <kestrix.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEMO_LPT_DATA       0x378   /* parallel port data register       */
#define DEMO_LPT_STATUS     0x379   /* parallel port status register     */

#define DEMO_BUTTON_1       0x01    /* bits returned by DemoButtons()    */
#define DEMO_BUTTON_2       0x02

/* Prints the program title and a summary of the target system. */
void    DemoBanner(const char *title);

/* Returns if status is KX_OK.  Otherwise prints what failed and why,
   flashes all LEDs three times and ends the program. */
void    DemoCheck(KX_STATUS status, const char *what);

/* Shows a pattern on the LEDs, or inverts the LEDs set in mask. */
void    DemoLeds(KX_U8 pattern);
void    DemoLedsToggle(KX_U8 mask);

/* The pattern shown on the LEDs now. */
KX_U8   DemoLedState(void);

/* The buttons held down now, as DEMO_BUTTON_xxx bits. */
KX_U8   DemoButtons(void);

/* Milliseconds since startMs, a value of KxUptimeMs(). */
KX_U32  DemoElapsedMs(KX_U32 startMs);

/* Prints a line with the name, priority, state and stack use of a task,
   or the heading for such lines when task is KX_NULL_HANDLE. */
void    DemoTaskReport(KX_TASK task);

#ifdef __cplusplus
}
#endif

#endif /* DEMO_H */
