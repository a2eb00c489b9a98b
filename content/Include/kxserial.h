/*
 * kxserial.h - serial ports
 *
 * The kernel drives 16550-compatible UARTs at the standard PC addresses
 * (COM1 at 0x3F8, IRQ 4; COM2 at 0x2F8, IRQ 3; COM3 at 0x3E8 and COM4 at
 * 0x2E8 share the IRQs of COM1 and COM2).  Reception and transmission are
 * interrupt driven and buffered; a port can be opened by one program at a
 * time, and the port used by the debug link (see Bin\Target.cfg) cannot
 * be opened at all.
 */

#ifndef KXSERIAL_H
#define KXSERIAL_H

#include "kxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KX_COM1             1
#define KX_COM2             2
#define KX_COM3             3
#define KX_COM4             4

#define KX_PARITY_NONE      0
#define KX_PARITY_ODD       1
#define KX_PARITY_EVEN      2
#define KX_PARITY_MARK      3
#define KX_PARITY_SPACE     4

#define KX_STOP_1           1
#define KX_STOP_2           2

#define KX_FLOW_NONE        0
#define KX_FLOW_RTSCTS      1   /* hardware handshake                    */
#define KX_FLOW_XONXOFF     2   /* software handshake with DC1/DC3       */

typedef struct KX_PORT_CONFIG_s
{
    KX_U32  baudRate;       /* 50 to 115200                              */
    KX_U8   dataBits;       /* 5 to 8                                    */
    KX_U8   parity;         /* KX_PARITY_xxx                             */
    KX_U8   stopBits;       /* KX_STOP_xxx                               */
    KX_U8   flowControl;    /* KX_FLOW_xxx                               */
    KX_U16  rxBufferSize;   /* receive buffer in bytes, 16 to 32768      */
    KX_U16  txBufferSize;   /* transmit buffer in bytes, 16 to 32768     */
} KX_PORT_CONFIG;

/* Counters kept by the driver since the port was opened. */
typedef struct KX_PORT_STATS_s
{
    KX_U32  rxBytes;        /* bytes placed in the receive buffer        */
    KX_U32  txBytes;        /* bytes handed to the UART                  */
    KX_U32  overruns;       /* bytes lost in the UART or because the
                               receive buffer was full                   */
    KX_U32  parityErrors;
    KX_U32  framingErrors;
    KX_U32  breaks;         /* break conditions seen on the line         */
} KX_PORT_STATS;

/* Fills config with 9600 baud, 8 data bits, no parity, one stop bit, no
   flow control and 1024-byte buffers. */
void      KXAPI KxPortDefaults(KX_PORT_CONFIG *config);

/* Opens a port; config may be null for the defaults. */
KX_STATUS KXAPI KxPortOpen(KX_PORT *port, int number,
                           const KX_PORT_CONFIG *config);

/* Discards untransmitted output and closes the port. */
KX_STATUS KXAPI KxPortClose(KX_PORT port);

/*
 * Reads up to size bytes.  Returns as soon as at least one byte is there;
 * *received tells how many were copied.  If nothing arrives within the
 * timeout, *received is 0 and the result is KX_E_TIMEOUT.
 */
KX_STATUS KXAPI KxPortRead(KX_PORT port, void *buffer, KX_U32 size,
                           KX_U32 *received, KX_U32 timeout);

/*
 * Queues size bytes for transmission, waiting for room in the transmit
 * buffer as needed.  On a timeout *sent tells how many were queued.
 */
KX_STATUS KXAPI KxPortWrite(KX_PORT port, const void *data, KX_U32 size,
                            KX_U32 *sent, KX_U32 timeout);

/* Waits until every queued byte has left the UART. */
KX_STATUS KXAPI KxPortFlush(KX_PORT port, KX_U32 timeout);

/* Throws away everything in the receive buffer. */
KX_STATUS KXAPI KxPortPurge(KX_PORT port);

KX_STATUS KXAPI KxPortGetStats(KX_PORT port, KX_PORT_STATS *stats);

#ifdef __cplusplus
}
#endif

#endif /* KXSERIAL_H */
