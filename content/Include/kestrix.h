/*
 * kestrix.h - Norvale Kestrix application programming interface
 *
 * Include this header to use the kernel services.  Programs are linked
 * with kestrix.lib from the Lib sub-directory of the installation that
 * matches the compiler (Lib\Msvc, Lib\Borland or Lib\Watcom).
 */

#ifndef KESTRIX_H
#define KESTRIX_H

#define KX_VERSION_MAJOR    3
#define KX_VERSION_MINOR    0
#define KX_VERSION          ((KX_VERSION_MAJOR << 8) | KX_VERSION_MINOR)

#include "kxtypes.h"
#include "kxtask.h"
#include "kxsync.h"
#include "kxtimer.h"
#include "kxmem.h"
#include "kxserial.h"
#include "kxboard.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Processor families reported in KX_SYSTEM_INFO.cpuFamily. */
#define KX_CPU_386          3
#define KX_CPU_486          4
#define KX_CPU_PENTIUM      5
#define KX_CPU_P6           6

typedef struct KX_SYSTEM_INFO_s
{
    KX_U32  version;        /* kernel version, same layout as KX_VERSION */
    KX_U32  cpuFamily;      /* KX_CPU_xxx                                */
    KX_U32  cpuMhz;         /* measured clock, 0 if it could not be      */
    KX_U32  memoryKb;       /* installed memory                          */
    KX_U32  tickRate;       /* system clock ticks per second             */
    KX_U32  taskCount;      /* tasks alive, including kernel tasks       */
    char    board[32];      /* board name from Target.cfg                */
} KX_SYSTEM_INFO;

/* Version of the running kernel.  A program built with these headers
   runs on any kernel with the same major version. */
KX_U32       KXAPI KxVersion(void);

KX_STATUS    KXAPI KxSystemInfo(KX_SYSTEM_INFO *info);

/* A short English description of a status, such as "timeout". */
const char * KXAPI KxStatusText(KX_STATUS status);

#ifdef __cplusplus
}
#endif

#endif /* KESTRIX_H */
