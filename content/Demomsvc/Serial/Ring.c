/*
 * Ring.c - a blocking byte queue for one producer and one consumer
 */

#include "Ring.h"

KX_STATUS RingInit(RING *ring, KX_U32 size)
{
    KX_STATUS status;

    if (ring == 0 || size == 0)
        return KX_E_PARAM;

    ring->data = (KX_U8 *)KxMemAlloc(size);
    if (ring->data == 0)
        return KX_E_NOMEM;

    ring->size = size;
    ring->head = 0;
    ring->tail = 0;
    ring->dropped = 0;

    /* Empty: nothing filled, every slot free. */
    status = KxSemCreate(&ring->filled, 0, size);
    if (status == KX_OK)
    {
        status = KxSemCreate(&ring->space, size, size);
        if (status != KX_OK)
            KxSemDelete(ring->filled);
    }

    if (status != KX_OK)
    {
        KxMemFree(ring->data);
        ring->data = 0;
    }
    return status;
}

void RingDone(RING *ring)
{
    if (ring->data == 0)
        return;

    KxSemDelete(ring->space);
    KxSemDelete(ring->filled);
    KxMemFree(ring->data);
    ring->data = 0;
    ring->size = 0;
}

KX_STATUS RingPut(RING *ring, KX_U8 byte, KX_U32 timeout)
{
    /* Claim a free slot first; only then is the slot at head ours. */
    KX_STATUS status = KxSemWait(ring->space, timeout);

    if (status != KX_OK)
    {
        ring->dropped++;
        return status;
    }

    ring->data[ring->head] = byte;
    ring->head = (ring->head + 1) % ring->size;

    /* Publish the byte to the consumer. */
    return KxSemSignal(ring->filled);
}

KX_STATUS RingGet(RING *ring, KX_U8 *byte, KX_U32 timeout)
{
    KX_STATUS status = KxSemWait(ring->filled, timeout);

    if (status != KX_OK)
        return status;

    *byte = ring->data[ring->tail];
    ring->tail = (ring->tail + 1) % ring->size;

    /* Hand the slot back to the producer. */
    return KxSemSignal(ring->space);
}

KX_U32 RingCount(RING *ring)
{
    return KxSemCount(ring->filled);
}
