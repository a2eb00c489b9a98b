/*
 * kxtimer.h - system clock and software timers
 *
 * The system clock is driven by timer 0 of the programmable interval
 * timer.  Its rate (1000 ticks per second unless Target.cfg selects
 * another) is reported by KxTickRate().
 *
 * Software timers call a function after a delay and, optionally, again
 * and again with a fixed period.  The callbacks run one after the other
 * in the kernel's timer task at priority KX_PRIO_HIGHEST, so they must be
 * short and must not block: they may signal semaphores, send to mailboxes
 * with KX_NO_WAIT and start or stop timers.
 */

#ifndef KXTIMER_H
#define KXTIMER_H

#include "kxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Ticks since the system started. */
KX_TICKS  KXAPI KxTickCount(void);

/* Clock ticks per second. */
KX_U32    KXAPI KxTickRate(void);

/* Milliseconds since the system started; wraps after about 49 days. */
KX_U32    KXAPI KxUptimeMs(void);

/* Busy-waits for us microseconds without giving up the processor.  Meant
   for device timing below one tick; use KxTaskSleep for longer waits. */
void      KXAPI KxDelayUs(KX_U32 us);

/* The function a timer calls when it expires. */
typedef void (KXAPI *KX_TIMER_PROC)(KX_TIMER timer, void *arg);

/* Creates a stopped timer. */
KX_STATUS KXAPI KxTimerCreate(KX_TIMER *timer, KX_TIMER_PROC proc,
                              void *arg);

/* Stops the timer if needed and releases it.  A callback that is running
   at that moment is allowed to finish. */
KX_STATUS KXAPI KxTimerDelete(KX_TIMER timer);

/*
 * Starts (or restarts) the timer: the first call comes delayMs after
 * now, then one every periodMs.  A periodMs of 0 makes a one-shot timer.
 * Periods are kept on the tick grid, so a periodic timer does not drift
 * even when a callback starts late.
 */
KX_STATUS KXAPI KxTimerStart(KX_TIMER timer, KX_U32 delayMs,
                             KX_U32 periodMs);

KX_STATUS KXAPI KxTimerStop(KX_TIMER timer);

/* KX_TRUE while the timer is started and has not yet expired for the
   last time. */
KX_BOOL   KXAPI KxTimerActive(KX_TIMER timer);

/* Converts between milliseconds and ticks, rounding up so that a wait of
   at least the given length results. */
#define KX_MS_TO_TICKS(ms) \
    ((KX_TICKS)((((KX_U32)(ms)) * KxTickRate() + 999UL) / 1000UL))
#define KX_TICKS_TO_MS(t) \
    ((KX_U32)(((KX_U32)(t)) * 1000UL / KxTickRate()))

#ifdef __cplusplus
}
#endif

#endif /* KXTIMER_H */
