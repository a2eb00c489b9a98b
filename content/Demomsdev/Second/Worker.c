/*
 * Worker.c - the worker tasks of the Second example
 */

#include "Worker.h"

/* Stack for a worker: the tasks use little more than their locals. */
#define WORKER_STACK    4096UL

KX_U32 CountPrimes(KX_U32 first, KX_U32 last, KX_U32 *largest)
{
    KX_U32 count = 0;
    KX_U32 n;
    KX_U32 d;

    *largest = 0;

    if (first <= 2 && last > 2)
    {
        count = 1;
        *largest = 2;
    }

    /* Only odd numbers from 3 up need testing. */
    n = first < 3 ? 3 : (first | 1);

    for (; n < last; n += 2)
    {
        /* Trial division by odd divisors up to the square root. */
        for (d = 3; d * d <= n; d += 2)
        {
            if (n % d == 0)
                break;
        }

        if (d * d > n)
        {
            count++;
            *largest = n;
        }
    }

    return count;
}

/*
 * The task procedure.  The worker blocks on the job mailbox while there
 * is nothing to do, and on the result mailbox while main() is behind
 * with collecting the answers.
 */
static void KXAPI WorkerTask(void *arg)
{
    WORKER *self = (WORKER *)arg;
    JOB job;
    RESULT result;
    KX_U32 largest;
    KX_U32 startMs;

    for (;;)
    {
        if (KxMboxReceive(self->jobs, &job, KX_WAIT_FOREVER) != KX_OK)
            break;                      /* mailbox deleted */
        if (job.number == 0)
            break;                      /* told to stop */

        startMs = KxUptimeMs();
        result.primes = CountPrimes(job.first, job.last, &largest);
        result.ms = DemoElapsedMs(startMs);
        result.number = job.number;
        result.worker = (KX_U32)self->index;

        self->jobsDone++;
        self->busyMs += result.ms;

        /* The shared figures are changed by several tasks; the mutex
           makes each update complete before the next one starts. */
        if (KxMutexLock(self->shared->lock, KX_WAIT_FOREVER) == KX_OK)
        {
            if (largest > self->shared->largestPrime)
                self->shared->largestPrime = largest;
            self->shared->jobsDone++;
            KxMutexUnlock(self->shared->lock);
        }

        /* The LED of this worker changes state with every job done. */
        DemoLedsToggle((KX_U8)(1 << (self->index - 1)));

        if (KxMboxSend(self->results, &result, KX_WAIT_FOREVER) != KX_OK)
            break;
    }
}

KX_STATUS WorkerStart(WORKER *worker, int index, KX_MBOX jobs,
                      KX_MBOX results, SHARED *shared, int priority)
{
    static const char *const names[] =
    {
        "worker 1", "worker 2", "worker 3", "worker 4",
        "worker 5", "worker 6", "worker 7", "worker 8"
    };

    if (index < 1 || index > 8)
        return KX_E_PARAM;

    worker->index = index;
    worker->jobs = jobs;
    worker->results = results;
    worker->shared = shared;
    worker->jobsDone = 0;
    worker->busyMs = 0;

    return KxTaskCreate(&worker->task, names[index - 1], WorkerTask,
                        worker, WORKER_STACK, priority);
}
