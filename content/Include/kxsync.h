/*
 * kxsync.h - semaphores, mutexes and mailboxes
 *
 * Tasks waiting on the same object are served in priority order, and in
 * the order of their arrival within one priority.  Deleting an object
 * wakes all of its waiters with KX_E_DELETED.
 *
 * Calls that never block (KxSemSignal, KxMboxSend and KxMboxReceive
 * with KX_NO_WAIT, the Count and Pending queries) may be made from
 * interrupt handlers and timer callbacks; everything else returns
 * KX_E_CONTEXT there.
 */

#ifndef KXSYNC_H
#define KXSYNC_H

#include "kxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Counting semaphores --------------------------------------------- */

#define KX_SEM_MAX      0xFFFFFFFFUL

/* Creates a semaphore holding initial units; it never holds more than
   maximum (1 gives a binary semaphore). */
KX_STATUS KXAPI KxSemCreate(KX_SEM *sem, KX_U32 initial, KX_U32 maximum);
KX_STATUS KXAPI KxSemDelete(KX_SEM sem);

/* Takes one unit, waiting up to timeout ms for one to become available. */
KX_STATUS KXAPI KxSemWait(KX_SEM sem, KX_U32 timeout);

/* Adds one unit, or hands it straight to the first waiting task.
   Returns KX_E_LIMIT if the semaphore already holds its maximum. */
KX_STATUS KXAPI KxSemSignal(KX_SEM sem);

/* Number of units currently held. */
KX_U32    KXAPI KxSemCount(KX_SEM sem);

/* ---- Mutexes ---------------------------------------------------------- */

/*
 * A mutex may be locked again by the task that holds it; it is released
 * when every lock has been matched by an unlock.  While a task holds a
 * mutex that a higher-priority task waits for, it inherits that priority.
 */
KX_STATUS KXAPI KxMutexCreate(KX_MUTEX *mutex);
KX_STATUS KXAPI KxMutexDelete(KX_MUTEX mutex);
KX_STATUS KXAPI KxMutexLock(KX_MUTEX mutex, KX_U32 timeout);
KX_STATUS KXAPI KxMutexUnlock(KX_MUTEX mutex);

/* ---- Mailboxes -------------------------------------------------------- */

/*
 * A mailbox is a queue of slots messages of msgSize bytes each.  Messages
 * are copied in and out, so the sender's buffer may be reused as soon as
 * KxMboxSend returns.
 */
KX_STATUS KXAPI KxMboxCreate(KX_MBOX *mbox, KX_U32 slots, KX_U32 msgSize);
KX_STATUS KXAPI KxMboxDelete(KX_MBOX mbox);

/* Copies a message into the next free slot, waiting for one if all are
   taken. */
KX_STATUS KXAPI KxMboxSend(KX_MBOX mbox, const void *msg, KX_U32 timeout);

/* Copies the oldest message into msg, waiting for one if none is queued. */
KX_STATUS KXAPI KxMboxReceive(KX_MBOX mbox, void *msg, KX_U32 timeout);

/* Number of messages currently queued. */
KX_U32    KXAPI KxMboxPending(KX_MBOX mbox);

#ifdef __cplusplus
}
#endif

#endif /* KXSYNC_H */
