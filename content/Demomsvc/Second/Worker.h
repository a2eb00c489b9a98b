/*
 * Worker.h - the worker tasks of the Second example
 *
 * A worker takes JOB messages from a job mailbox, counts the prime
 * numbers in the job's range and answers with a RESULT message in a
 * result mailbox.  A job with number 0 tells the worker to end.
 */

#ifndef WORKER_H
#define WORKER_H

#include "Demo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One piece of work: count the primes in first .. last - 1. */
typedef struct JOB_s
{
    KX_U32  number;         /* 1, 2, 3 ...; 0 ends the worker            */
    KX_U32  first;
    KX_U32  last;
} JOB;

/* The answer to one job. */
typedef struct RESULT_s
{
    KX_U32  number;         /* number of the job answered                */
    KX_U32  primes;         /* primes found in the range                 */
    KX_U32  worker;         /* index of the worker that did the job      */
    KX_U32  ms;             /* time the job took                         */
} RESULT;

/* Figures that all workers update; lock guards the other fields. */
typedef struct SHARED_s
{
    KX_MUTEX lock;
    KX_U32   largestPrime;  /* largest prime any worker found so far     */
    KX_U32   jobsDone;      /* jobs finished by all workers together     */
} SHARED;

typedef struct WORKER_s
{
    int      index;         /* 1, 2, 3 ... as shown in the output        */
    KX_MBOX  jobs;          /* mailbox of JOB messages                   */
    KX_MBOX  results;       /* mailbox of RESULT messages                */
    SHARED  *shared;
    KX_TASK  task;          /* set by WorkerStart                        */
    KX_U32   jobsDone;      /* jobs this worker finished                 */
    KX_U32   busyMs;        /* time spent on them                        */
} WORKER;

/* Fills in the worker record and starts its task. */
KX_STATUS WorkerStart(WORKER *worker, int index, KX_MBOX jobs,
                      KX_MBOX results, SHARED *shared, int priority);

/* Counts the primes p with first <= p < last and stores the largest one
   in *largest (0 if there is none). */
KX_U32    CountPrimes(KX_U32 first, KX_U32 last, KX_U32 *largest);

#ifdef __cplusplus
}
#endif

#endif /* WORKER_H */
