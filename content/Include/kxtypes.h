/*
 * kxtypes.h - basic types, status codes and calling conventions
 *
 * Norvale Kestrix, an operating system for 32-bit x86 embedded systems.
 * Every other Kestrix header includes this one; applications normally
 * include <kestrix.h> instead of the individual headers.
 */

#ifndef KXTYPES_H
#define KXTYPES_H

/*
 * All kernel services use the __stdcall convention so that programs built
 * with any of the supported compilers can call the same kernel.  Functions
 * with a variable argument list (KxPrintf) use __cdecl.
 */
#if defined(_MSC_VER) || defined(__BORLANDC__) || defined(__WATCOMC__)
#define KXAPI   __stdcall
#define KXCAPI  __cdecl
#else
#error Norvale Kestrix: compile with Visual C++, Borland C++ or Watcom C++.
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Fixed-size integer types (all supported compilers use 32-bit longs). */
typedef unsigned char   KX_U8;
typedef unsigned short  KX_U16;
typedef unsigned long   KX_U32;
typedef signed char     KX_S8;
typedef short           KX_S16;
typedef long            KX_S32;
typedef int             KX_BOOL;

#define KX_FALSE        0
#define KX_TRUE         1

/* A count of system clock ticks; it wraps around after 2^32 ticks. */
typedef KX_U32          KX_TICKS;

/*
 * Timeouts are given in milliseconds.  KX_NO_WAIT makes a call return at
 * once when it would have to block; KX_WAIT_FOREVER blocks without limit.
 */
#define KX_NO_WAIT      0x00000000UL
#define KX_WAIT_FOREVER 0xFFFFFFFFUL

/*
 * Result of every kernel service that can fail.  KX_OK is zero, so a
 * status can be tested with "if (status != KX_OK)".  KxStatusText()
 * returns a short English description of each value.
 */
typedef enum KX_STATUS_tag
{
    KX_OK           = 0,    /* the call succeeded                         */
    KX_E_TIMEOUT    = 1,    /* the timeout ran out before the call could
                               complete                                   */
    KX_E_PARAM      = 2,    /* an argument is out of range or null        */
    KX_E_NOMEM      = 3,    /* not enough memory for the object or buffer */
    KX_E_HANDLE     = 4,    /* the handle does not name a live object     */
    KX_E_DELETED    = 5,    /* the object was deleted while the caller
                               was waiting for it                         */
    KX_E_STATE      = 6,    /* the object is in the wrong state for the
                               call (for example a task already ended)    */
    KX_E_LIMIT      = 7,    /* a counter or table would overflow          */
    KX_E_CONTEXT    = 8,    /* a blocking call was made from an interrupt
                               handler or a timer callback                */
    KX_E_NOTOWNER   = 9,    /* the caller does not own the mutex          */
    KX_E_IO         = 10,   /* a device reported a hardware error         */
    KX_E_NODEV      = 11,   /* the device does not exist on this board    */
    KX_E_BUSY       = 12    /* the device is already opened by a task     */
} KX_STATUS;

#define KX_STATUS_COUNT 13

/* Kernel objects are referred to by opaque handles. */
typedef struct KX_TASK_s  *KX_TASK;
typedef struct KX_SEM_s   *KX_SEM;
typedef struct KX_MUTEX_s *KX_MUTEX;
typedef struct KX_MBOX_s  *KX_MBOX;
typedef struct KX_TIMER_s *KX_TIMER;
typedef struct KX_PORT_s  *KX_PORT;
typedef struct KX_POOL_s  *KX_POOL;

#define KX_NULL_HANDLE  0

#ifdef __cplusplus
}
#endif

#endif /* KXTYPES_H */
