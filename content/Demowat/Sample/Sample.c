/*
 * Sample.c - first steps with Norvale Kestrix
 *
 * A second task, "blinker", runs a light back and forth along the LEDs.
 * A periodic timer signals a semaphore once a second, and main() waits on
 * the semaphore and prints the uptime each time.  After RUN_SECONDS, or
 * when button 1 is held down, main() stops the timer and the blinker,
 * prints the statistics of both tasks and ends.
 */

#include "Demo.h"

#define RUN_SECONDS     20      /* how long the program runs             */
#define BLINK_MS        125     /* time the light stays on one LED       */

static KX_SEM           secondSem;      /* signalled by the timer        */
static volatile KX_BOOL stopBlinker;    /* set by main() to end blinker  */
static volatile KX_U32  blinkSteps;     /* moves made by the light       */
static volatile KX_U32  lateSignals;    /* timer signals main() missed   */

/* The blinker task; its argument is the step time in milliseconds.
   Between the steps KxTaskSleep leaves the processor to other tasks. */
static void KXAPI Blinker(void *arg)
{
    KX_U32 stepMs = (KX_U32)arg;
    KX_U8 pattern = 0x01;
    int direction = 1;

    while (!stopBlinker)
    {
        DemoLeds(pattern);
        KxTaskSleep(stepMs);

        /* Turn round at either end of the row of LEDs. */
        if (direction > 0 && pattern == 0x80)
            direction = -1;
        else if (direction < 0 && pattern == 0x01)
            direction = 1;

        pattern = (KX_U8)(direction > 0 ? pattern << 1 : pattern >> 1);
        blinkSteps++;
    }

    DemoLeds(0x00);
    /* Returning from the task procedure ends the task. */
}

/* The timer callback.  It runs in the kernel's timer task and must not
   block, so it only signals the semaphore; a signal that finds the last
   one still untaken is counted as late. */
static void KXAPI OnSecond(KX_TIMER timer, void *arg)
{
    (void)timer;
    (void)arg;

    if (KxSemSignal(secondSem) == KX_E_LIMIT)
        lateSignals++;
}

int main(void)
{
    KX_TASK blinker;
    KX_TIMER timer;
    KX_STATUS status;
    KX_U32 startMs;
    int seconds;

    DemoBanner("Sample: tasks, timers and semaphores");

    /* A binary semaphore that starts empty. */
    DemoCheck(KxSemCreate(&secondSem, 0, 1), "KxSemCreate");

    /* The blinker runs below main(), so main() always answers the timer
       at once; the default stack is ample for it. */
    DemoCheck(KxTaskCreate(&blinker, "blinker", Blinker, (void *)BLINK_MS,
                           0, KX_PRIO_LOW), "KxTaskCreate");

    DemoCheck(KxTimerCreate(&timer, OnSecond, 0), "KxTimerCreate");
    DemoCheck(KxTimerStart(timer, 1000, 1000), "KxTimerStart");

    KxPrintf("Running for %d seconds; hold button 1 to stop earlier.\n\n",
             RUN_SECONDS);
    startMs = KxUptimeMs();

    for (seconds = 1; seconds <= RUN_SECONDS; seconds++)
    {
        /* Two seconds is far longer than the timer period; a timeout
           would mean that the timer task does not get to run. */
        status = KxSemWait(secondSem, 2000);
        if (status == KX_E_TIMEOUT)
        {
            KxPrintf("No signal from the timer for two seconds.\n");
            break;
        }
        DemoCheck(status, "KxSemWait");

        KxPrintf("%3d s   elapsed %6lu ms   ticks %8lu   blinker steps %4lu\n",
                 seconds, DemoElapsedMs(startMs), KxTickCount(),
                 blinkSteps);

        if (DemoButtons() & DEMO_BUTTON_1)
        {
            KxPrintf("Button 1 pressed.\n");
            break;
        }
    }

    /* Stop the timer first, so that no callback touches the semaphore
       after it is deleted. */
    DemoCheck(KxTimerStop(timer), "KxTimerStop");

    /* Ask the blinker to finish and wait for it; it notices the flag
       after its current step at the latest. */
    stopBlinker = KX_TRUE;
    status = KxTaskJoin(blinker, 10 * BLINK_MS);
    if (status != KX_OK)
        KxPrintf("The blinker did not end in time: %s\n",
                 KxStatusText(status));

    KxPrintf("\n");
    DemoTaskReport(KX_NULL_HANDLE);
    DemoTaskReport(KxTaskSelf());
    DemoTaskReport(blinker);
    KxPrintf("\nLate timer signals: %lu\n", lateSignals);

    DemoCheck(KxTaskDelete(blinker), "KxTaskDelete");
    DemoCheck(KxTimerDelete(timer), "KxTimerDelete");
    DemoCheck(KxSemDelete(secondSem), "KxSemDelete");

    KxPrintf("Sample finished.\n");
    return 0;
}
