/*
 * Serial.c - a command line on a serial port
 *
 * Connect a terminal, or a terminal program on the host, to COM2 of the
 * target: 115200 baud, 8 data bits, no parity, one stop bit, RTS/CTS
 * handshake.  (The default Bin\Target.cfg keeps COM1 for the debug link.)
 *
 * A receiver task reads from the port and puts every byte into a ring
 * buffer (Ring.c); main() takes the bytes out, echoes them, assembles a
 * line with simple editing (backspace, Ctrl-U) and runs the command.
 * Type "help" for the list of commands and "quit" to end the program.
 */

#include <stdio.h>
#include <stdlib.h>
#include <stdarg.h>
#include <string.h>
#include "Ring.h"

#define PORT_NUMBER     KX_COM2
#define BAUD_RATE       115200UL
#define RING_SIZE       256         /* bytes between receiver and main() */
#define LINE_LENGTH     80          /* longest command line              */
#define WRITE_TIMEOUT   2000        /* ms a write may wait for the host  */

#define CTRL_U          0x15
#define BACKSPACE       0x08
#define DELETE          0x7F
#define BELL            0x07

static KX_PORT          port;
static RING             ring;
static volatile KX_BOOL stopReceiver;
static KX_U32           startMs;

/* ---- Output to the terminal ---------------------------------------- */

static void PortWrite(const char *data, KX_U32 length)
{
    KX_U32 sent;

    /* Output that the terminal does not take within the timeout is
       dropped. */
    KxPortWrite(port, data, length, &sent, WRITE_TIMEOUT);
}

static void PortText(const char *text)
{
    PortWrite(text, (KX_U32)strlen(text));
}

/* printf to the terminal; no output below comes near 256 characters. */
static void PortPrintf(const char *format, ...)
{
    char buffer[256];
    va_list args;
    int length;

    va_start(args, format);
    length = vsprintf(buffer, format, args);
    va_end(args);

    if (length > 0)
        PortWrite(buffer, (KX_U32)length);
}

/* ---- The receiver task ----------------------------------------------- */

/*
 * Moves received bytes into the ring.  Each read waits at most 250 ms, so
 * that the task notices stopReceiver soon.  Bytes that find the ring full
 * are dropped (and counted by RingPut).
 */
static void KXAPI Receiver(void *arg)
{
    KX_U8 buffer[32];
    KX_U32 received;
    KX_U32 i;
    KX_STATUS status;

    (void)arg;

    while (!stopReceiver)
    {
        status = KxPortRead(port, buffer, sizeof(buffer), &received, 250);
        if (status == KX_E_TIMEOUT)
            continue;

        if (status != KX_OK && received == 0)
        {
            /* A line error without data; wait a little and go on. */
            KxTaskSleep(100);
            continue;
        }

        for (i = 0; i < received; i++)
            RingPut(&ring, buffer[i], KX_NO_WAIT);
    }
}

/* ---- Reading a command line ----------------------------------------- */

/*
 * Reads one line into line (at most max characters and a zero).  Accepts
 * CR, LF or CR LF as the end of the line.  Returns the length, or -1 if
 * the ring was deleted.
 */
static int ReadLine(char *line, int max)
{
    static KX_BOOL afterCr = KX_FALSE;
    int length = 0;
    KX_U8 c;

    for (;;)
    {
        if (RingGet(&ring, &c, KX_WAIT_FOREVER) != KX_OK)
            return -1;

        if (c == '\n' && afterCr)
        {
            /* Second half of a CR LF pair: already handled. */
            afterCr = KX_FALSE;
            continue;
        }
        afterCr = (KX_BOOL)(c == '\r');

        if (c == '\r' || c == '\n')
        {
            PortText("\r\n");
            line[length] = '\0';
            return length;
        }
        else if (c == BACKSPACE || c == DELETE)
        {
            if (length > 0)
            {
                length--;
                PortText("\b \b");
            }
        }
        else if (c == CTRL_U)
        {
            while (length > 0)
            {
                length--;
                PortText("\b \b");
            }
        }
        else if (c >= ' ' && c < DELETE && length < max)
        {
            line[length++] = (char)c;
            PortWrite((const char *)&c, 1);
        }
        else
        {
            /* Control character, or the line is full. */
            PortText("\a");
        }
    }
}

/* ---- Commands ------------------------------------------------------- */

typedef KX_BOOL (*COMMAND_PROC)(char *args);

typedef struct COMMAND_s
{
    const char   *name;
    const char   *help;
    COMMAND_PROC  run;      /* returns KX_FALSE to end the session       */
} COMMAND;

static KX_BOOL CmdHelp(char *args);

static KX_BOOL CmdUptime(char *args)
{
    KX_U32 ms = DemoElapsedMs(startMs);
    KX_U32 total = KxUptimeMs();

    (void)args;
    PortPrintf("System up %lu d %02lu:%02lu:%02lu, this program %lu.%03lu s,"
               " %lu ticks\r\n",
               total / 86400000UL, total / 3600000UL % 24,
               total / 60000UL % 60, total / 1000UL % 60,
               ms / 1000, ms % 1000, KxTickCount());
    return KX_TRUE;
}

static KX_BOOL CmdLed(char *args)
{
    char *end;
    unsigned long value;

    if (*args == '\0')
    {
        PortPrintf("LEDs: %02X\r\n", (unsigned)DemoLedState());
        return KX_TRUE;
    }

    value = strtoul(args, &end, 16);
    if (*end != '\0' || value > 0xFF)
    {
        PortText("Give the pattern as a hexadecimal byte, e.g. \"led 5A\".\r\n");
        return KX_TRUE;
    }

    DemoLeds((KX_U8)value);
    PortPrintf("LEDs: %02X\r\n", (unsigned)value);
    return KX_TRUE;
}

static KX_BOOL CmdStats(char *args)
{
    KX_PORT_STATS stats;
    KX_STATUS status = KxPortGetStats(port, &stats);

    (void)args;
    if (status != KX_OK)
    {
        PortPrintf("No statistics: %s\r\n", KxStatusText(status));
        return KX_TRUE;
    }

    PortPrintf("Received %lu, sent %lu bytes\r\n", stats.rxBytes,
               stats.txBytes);
    PortPrintf("Overruns %lu, parity %lu, framing %lu, breaks %lu\r\n",
               stats.overruns, stats.parityErrors, stats.framingErrors,
               stats.breaks);
    PortPrintf("Ring: %lu waiting, %lu dropped\r\n", RingCount(&ring),
               ring.dropped);
    return KX_TRUE;
}

static KX_BOOL CmdEcho(char *args)
{
    PortText(args);
    PortText("\r\n");
    return KX_TRUE;
}

static KX_BOOL CmdQuit(char *args)
{
    (void)args;
    return KX_FALSE;
}

static const COMMAND commands[] =
{
    { "help",    "list the commands",                   CmdHelp    },
    { "uptime",  "show how long the system has run",    CmdUptime  },
    { "led",     "show or set the LEDs: led [hex]",     CmdLed     },
    { "stats",   "show the port's counters",            CmdStats   },
    { "echo",    "send the rest of the line back",      CmdEcho    },
    { "quit",    "end the program",                     CmdQuit    }
};

#define COMMAND_COUNT   (sizeof(commands) / sizeof(commands[0]))

static KX_BOOL CmdHelp(char *args)
{
    unsigned i;

    (void)args;
    for (i = 0; i < COMMAND_COUNT; i++)
        PortPrintf("  %-8s %s\r\n", commands[i].name, commands[i].help);
    return KX_TRUE;
}

/* Compares a command word with a name, ignoring the letter case. */
static KX_BOOL SameWord(const char *word, const char *name)
{
    while (*word != '\0' && *name != '\0')
    {
        char a = *word++;
        char b = *name++;

        if (a >= 'A' && a <= 'Z')
            a = (char)(a - 'A' + 'a');
        if (a != b)
            return KX_FALSE;
    }
    return (KX_BOOL)(*word == '\0' && *name == '\0');
}

/* Splits the line into the command word and its arguments and runs the
   command.  Returns KX_FALSE when the session should end. */
static KX_BOOL RunCommand(char *line)
{
    char *word;
    char *args;
    char *end;
    unsigned i;

    /* Trim the blanks at both ends of the line. */
    while (*line == ' ')
        line++;
    end = line + strlen(line);
    while (end > line && end[-1] == ' ')
        *--end = '\0';
    if (*line == '\0')
        return KX_TRUE;

    word = line;
    args = line;
    while (*args != '\0' && *args != ' ')
        args++;
    if (*args == ' ')
    {
        *args++ = '\0';
        while (*args == ' ')
            args++;
    }

    for (i = 0; i < COMMAND_COUNT; i++)
    {
        if (SameWord(word, commands[i].name))
            return commands[i].run(args);
    }

    PortPrintf("Unknown command \"%s\"; type \"help\".\r\n", word);
    return KX_TRUE;
}

/* ---- Main program --------------------------------------------------- */

int main(void)
{
    KX_PORT_CONFIG config;
    KX_TASK receiver;
    KX_STATUS status;
    char line[LINE_LENGTH + 1];

    DemoBanner("Serial: a command line on a serial port");

    KxPortDefaults(&config);
    config.baudRate = BAUD_RATE;
    config.flowControl = KX_FLOW_RTSCTS;

    status = KxPortOpen(&port, PORT_NUMBER, &config);
    if (status == KX_E_BUSY)
        KxPrintf("COM%d is in use; is the debug link set to it in "
                 "Bin\\Target.cfg?\n", PORT_NUMBER);
    DemoCheck(status, "KxPortOpen");

    DemoCheck(RingInit(&ring, RING_SIZE), "RingInit");
    DemoCheck(KxTaskCreate(&receiver, "receiver", Receiver, 0, 0,
                           KX_PRIO_HIGH), "KxTaskCreate");

    KxPrintf("Waiting for commands on COM%d at %lu baud.\n", PORT_NUMBER,
             BAUD_RATE);
    startMs = KxUptimeMs();

    PortText("\r\nNorvale Kestrix serial demo.  "
             "Type \"help\" for the list of commands.\r\n");

    for (;;)
    {
        PortText("> ");
        if (ReadLine(line, LINE_LENGTH) < 0)
            break;
        if (!RunCommand(line))
            break;
    }

    PortText("Goodbye.\r\n");
    KxPortFlush(port, WRITE_TIMEOUT);

    stopReceiver = KX_TRUE;
    if (KxTaskJoin(receiver, 1000) != KX_OK)
        KxPrintf("The receiver did not end in time.\n");
    KxTaskDelete(receiver);

    RingDone(&ring);
    DemoCheck(KxPortClose(port), "KxPortClose");
    DemoLeds(0x00);

    KxPrintf("Serial finished.\n");
    return 0;
}
