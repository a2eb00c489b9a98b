/*
 * Ring.h - a blocking byte queue for one producer and one consumer
 *
 * The Serial example passes received bytes from its receiver task to its
 * command task through a RING.  Two counting semaphores track the filled
 * and the free slots, so the consumer sleeps while the ring is empty and
 * the producer, if it wants to, while the ring is full.
 *
 * The head index is written only by RingPut and the tail index only by
 * RingGet; with just one task on each side no further locking is needed.
 */

#ifndef RING_H
#define RING_H

#include "Demo.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RING_s
{
    KX_U8  *data;           /* size bytes from the heap                  */
    KX_U32  size;
    KX_U32  head;           /* next slot to fill                         */
    KX_U32  tail;           /* next slot to empty                        */
    KX_SEM  filled;         /* one unit per byte waiting in the ring     */
    KX_SEM  space;          /* one unit per free slot                    */
    KX_U32  dropped;        /* bytes RingPut gave up on                  */
} RING;

/* Allocates the buffer and the semaphores of an empty ring. */
KX_STATUS RingInit(RING *ring, KX_U32 size);

/* Releases everything RingInit allocated.  No task may still use the
   ring. */
void      RingDone(RING *ring);

/* Appends one byte, waiting up to timeout ms for a free slot.  A byte
   that finds no slot is counted in ring->dropped. */
KX_STATUS RingPut(RING *ring, KX_U8 byte, KX_U32 timeout);

/* Removes the oldest byte, waiting up to timeout ms for one. */
KX_STATUS RingGet(RING *ring, KX_U8 *byte, KX_U32 timeout);

/* Bytes waiting in the ring at this moment. */
KX_U32    RingCount(RING *ring);

#ifdef __cplusplus
}
#endif

#endif /* RING_H */
