/*
 * Board.c - the demonstration board and other helpers of the examples
 *
 * The eight LEDs hang on the data lines of the parallel port at 0x378;
 * a one bit lights the LED.  Button 1 pulls the -ACK status line low and
 * button 2 the PAPER END line; open inputs read high, so a port without
 * buttons reads as "nothing pressed".
 */

#include <stdlib.h>
#include "Demo.h"

/* Status register bits wired to the buttons. */
#define LPT_ACK             0x40
#define LPT_PAPER_END       0x20

/* LED pattern last written.  The data register of most parallel ports
   cannot be read back, so the value is kept here. */
static KX_U8 ledShadow;

void DemoBanner(const char *title)
{
    KX_SYSTEM_INFO info;
    KX_U32 version = KxVersion();

    KxPrintf("\n%s\n", title);
    KxPrintf("Norvale Kestrix kernel %lu.%lu\n",
             (version >> 8) & 0xFF, version & 0xFF);

    if (KxSystemInfo(&info) == KX_OK)
    {
        KxPrintf("Board: %s, %lu KB memory, %lu ticks per second\n\n",
                 info.board, info.memoryKb, info.tickRate);
    }
    else
    {
        KxPrintf("(system information not available)\n\n");
    }

    if ((version >> 8) != KX_VERSION_MAJOR)
        KxPrintf("Warning: this program was built for kernel version %d.x\n\n",
                 KX_VERSION_MAJOR);
}

void DemoCheck(KX_STATUS status, const char *what)
{
    int flash;

    if (status == KX_OK)
        return;

    KxPrintf("\n%s failed: %s (status %d)\n", what, KxStatusText(status),
             (int)status);

    for (flash = 0; flash < 3; flash++)
    {
        DemoLeds(0xFF);
        KxTaskSleep(200);
        DemoLeds(0x00);
        KxTaskSleep(200);
    }

    /* exit() ends the whole program, just like a return from main(). */
    exit(EXIT_FAILURE);
}

void DemoLeds(KX_U8 pattern)
{
    KX_U32 state = KxLock();

    ledShadow = pattern;
    KxOutp(DEMO_LPT_DATA, pattern);
    KxUnlock(state);
}

void DemoLedsToggle(KX_U8 mask)
{
    /* Reading the shadow and writing the port form one locked step, so
       that two tasks toggling different LEDs cannot undo each other. */
    KX_U32 state = KxLock();

    ledShadow ^= mask;
    KxOutp(DEMO_LPT_DATA, ledShadow);
    KxUnlock(state);
}

KX_U8 DemoLedState(void)
{
    return ledShadow;
}

KX_U8 DemoButtons(void)
{
    KX_U8 status = KxInp(DEMO_LPT_STATUS);
    KX_U8 pressed = 0;

    if ((status & LPT_ACK) == 0)
        pressed |= DEMO_BUTTON_1;
    if ((status & LPT_PAPER_END) == 0)
        pressed |= DEMO_BUTTON_2;
    return pressed;
}

KX_U32 DemoElapsedMs(KX_U32 startMs)
{
    /* Unsigned subtraction gives the right answer across the wrap. */
    return KxUptimeMs() - startMs;
}

static const char *stateName(KX_U32 state)
{
    static const char *const names[] =
    {
        "ready", "running", "blocked", "sleeping", "suspended", "ended"
    };

    if (state < sizeof(names) / sizeof(names[0]))
        return names[state];
    return "?";
}

void DemoTaskReport(KX_TASK task)
{
    KX_TASK_INFO info;
    KX_STATUS status;

    if (task == KX_NULL_HANDLE)
    {
        KxPrintf("%-16s %4s %-10s %8s %8s %8s\n",
                 "task", "prio", "state", "stack", "used", "switches");
        return;
    }

    status = KxTaskGetInfo(task, &info);
    if (status != KX_OK)
    {
        KxPrintf("(no information: %s)\n", KxStatusText(status));
        return;
    }

    KxPrintf("%-16s %4d %-10s %8lu %8lu %8lu\n",
             info.name[0] != '\0' ? info.name : "(unnamed)",
             info.priority, stateName(info.state),
             info.stackSize, info.stackUsed, info.switches);
}
