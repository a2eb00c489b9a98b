/*
 * Second.c - a pool of worker tasks fed through mailboxes
 *
 * The program counts the primes below LIMIT.  A feeder task cuts the
 * range into jobs and sends them to a job mailbox; WORKERS worker tasks
 * (Worker.c) take the jobs, count and send their results to a result
 * mailbox, from which main() collects them.
 *
 * The mailboxes are kept small on purpose: the feeder has to wait when
 * the workers are behind, and the workers have to wait when main() is.
 * All waiting is done by the kernel, so no task polls.  A mutex guards
 * the figures that every worker updates.
 */

#include "Worker.h"

#define LIMIT           200000UL    /* count the primes below this       */
#define JOB_SIZE        10000UL     /* numbers per job                   */
#define JOB_COUNT       (LIMIT / JOB_SIZE)
#define WORKERS         3
#define EXPECTED_PRIMES 17984UL     /* primes below 200000               */

static KX_MBOX jobMbox;
static KX_MBOX resultMbox;
static WORKER  workers[WORKERS];
static SHARED  shared;

/*
 * The feeder task sends every job and then one stop job for each worker.
 * It runs below the workers, so they get new work as soon as a slot in
 * the job mailbox falls free.
 */
static void KXAPI Feeder(void *arg)
{
    JOB job;
    KX_U32 n;
    int i;

    (void)arg;

    for (n = 0; n < JOB_COUNT; n++)
    {
        job.number = n + 1;
        job.first = n * JOB_SIZE;
        job.last = job.first + JOB_SIZE;
        if (KxMboxSend(jobMbox, &job, KX_WAIT_FOREVER) != KX_OK)
            return;
    }

    job.number = 0;
    job.first = 0;
    job.last = 0;
    for (i = 0; i < WORKERS; i++)
        KxMboxSend(jobMbox, &job, KX_WAIT_FOREVER);
}

int main(void)
{
    KX_TASK feeder;
    RESULT result;
    KX_U32 total = 0;
    KX_U32 received;
    KX_U32 startMs;
    KX_STATUS status;
    int i;

    DemoBanner("Second: worker tasks, mailboxes and a mutex");

    DemoCheck(KxMboxCreate(&jobMbox, 4, sizeof(JOB)), "KxMboxCreate");
    DemoCheck(KxMboxCreate(&resultMbox, 4, sizeof(RESULT)), "KxMboxCreate");
    DemoCheck(KxMutexCreate(&shared.lock), "KxMutexCreate");
    shared.largestPrime = 0;
    shared.jobsDone = 0;

    for (i = 0; i < WORKERS; i++)
        DemoCheck(WorkerStart(&workers[i], i + 1, jobMbox, resultMbox,
                              &shared, KX_PRIO_NORMAL - 2), "WorkerStart");

    DemoCheck(KxTaskCreate(&feeder, "feeder", Feeder, 0, 0,
                           KX_PRIO_NORMAL - 4), "KxTaskCreate");

    KxPrintf("Counting the primes below %lu in %lu jobs with %d workers.\n\n",
             LIMIT, JOB_COUNT, WORKERS);
    KxPrintf(" job        range          primes  worker      ms\n");

    startMs = KxUptimeMs();
    for (received = 0; received < JOB_COUNT; received++)
    {
        /* A job takes well under a second even on a slow 386. */
        status = KxMboxReceive(resultMbox, &result, 30000);
        DemoCheck(status, "KxMboxReceive");

        total += result.primes;
        KxPrintf("%4lu %7lu - %7lu  %8lu  %6lu  %6lu\n",
                 result.number, (result.number - 1) * JOB_SIZE,
                 result.number * JOB_SIZE - 1, result.primes,
                 result.worker, result.ms);
    }

    KxPrintf("\n%lu primes below %lu in %lu ms", total, LIMIT,
             DemoElapsedMs(startMs));
    if (total == EXPECTED_PRIMES)
        KxPrintf(" (correct)\n");
    else
        KxPrintf(" (WRONG, expected %lu)\n", EXPECTED_PRIMES);

    /* The figures are read under the mutex like they are written. */
    DemoCheck(KxMutexLock(shared.lock, KX_WAIT_FOREVER), "KxMutexLock");
    KxPrintf("Largest prime: %lu, jobs done: %lu\n\n",
             shared.largestPrime, shared.jobsDone);
    DemoCheck(KxMutexUnlock(shared.lock), "KxMutexUnlock");

    /* The stop jobs are already under way; wait for every task to end. */
    DemoCheck(KxTaskJoin(feeder, 5000), "KxTaskJoin");
    for (i = 0; i < WORKERS; i++)
        DemoCheck(KxTaskJoin(workers[i].task, 5000), "KxTaskJoin");

    DemoTaskReport(KX_NULL_HANDLE);
    for (i = 0; i < WORKERS; i++)
        DemoTaskReport(workers[i].task);
    DemoTaskReport(feeder);

    KxPrintf("\n");
    for (i = 0; i < WORKERS; i++)
        KxPrintf("Worker %d did %lu jobs in %lu ms.\n", workers[i].index,
                 workers[i].jobsDone, workers[i].busyMs);

    for (i = 0; i < WORKERS; i++)
        KxTaskDelete(workers[i].task);
    KxTaskDelete(feeder);
    KxMutexDelete(shared.lock);
    KxMboxDelete(resultMbox);
    KxMboxDelete(jobMbox);
    DemoLeds(0x00);

    KxPrintf("Second finished.\n");
    return 0;
}
