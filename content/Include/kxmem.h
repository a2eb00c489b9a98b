/*
 * kxmem.h - heap and memory pools
 *
 * The heap holds all memory that the program image does not use.  Its
 * blocks are aligned on 8 bytes.  Allocation takes a time that depends on
 * the number of free blocks; where a task must not be delayed, allocate
 * from a pool instead, which takes constant time.
 */

#ifndef KXMEM_H
#define KXMEM_H

#include "kxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KX_HEAP_INFO_s
{
    KX_U32  totalBytes;     /* size of the heap                          */
    KX_U32  freeBytes;      /* sum of all free blocks                    */
    KX_U32  largestFree;    /* largest single block that can be given    */
    KX_U32  usedBlocks;     /* number of blocks handed out               */
} KX_HEAP_INFO;

/* Returns a block of at least size bytes, or null. */
void *    KXAPI KxMemAlloc(KX_U32 size);

/* Returns a block to the heap; null is ignored. */
void      KXAPI KxMemFree(void *block);

KX_STATUS KXAPI KxMemInfo(KX_HEAP_INFO *info);

/*
 * A pool hands out blocks of one size.  Its memory is taken from the heap
 * once, when the pool is created.  KxPoolAlloc waits up to timeout ms for
 * a block to be freed when all are in use (KX_NO_WAIT from interrupt
 * handlers); it returns null if none became free.
 */
KX_STATUS KXAPI KxPoolCreate(KX_POOL *pool, KX_U32 blockSize,
                             KX_U32 blockCount);
KX_STATUS KXAPI KxPoolDelete(KX_POOL pool);
void *    KXAPI KxPoolAlloc(KX_POOL pool, KX_U32 timeout);
KX_STATUS KXAPI KxPoolFree(KX_POOL pool, void *block);

#ifdef __cplusplus
}
#endif

#endif /* KXMEM_H */
