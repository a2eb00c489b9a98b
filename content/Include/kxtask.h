/*
 * kxtask.h - tasks
 *
 * A Kestrix program starts as a single task that runs main() at priority
 * KX_PRIO_NORMAL.  It may create further tasks; the scheduler always runs
 * the ready task of the highest priority, and tasks of equal priority take
 * turns every time slice (one clock tick by default).
 *
 * A task ends when its procedure returns or when it calls KxTaskExit().
 * An ended task keeps its handle until KxTaskDelete() releases it, so that
 * other tasks can still wait for it with KxTaskJoin().  When main() returns,
 * every task of the program is ended and the program's memory is released.
 */

#ifndef KXTASK_H
#define KXTASK_H

#include "kxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Priorities: larger numbers run first.  Priority 0 belongs to the idle
   task and cannot be given to a program's tasks. */
#define KX_PRIO_IDLE        0
#define KX_PRIO_LOWEST      1
#define KX_PRIO_LOW         8
#define KX_PRIO_NORMAL      16
#define KX_PRIO_HIGH        24
#define KX_PRIO_HIGHEST     31

/* Stack sizes in bytes.  Passing 0 to KxTaskCreate selects the default. */
#define KX_STACK_MIN        1024UL
#define KX_STACK_DEFAULT    8192UL

/* Longest task name, not counting the terminating zero. */
#define KX_NAME_MAX         15

/* Task states as reported by KxTaskGetInfo(). */
#define KX_TASK_READY       0   /* waiting for the processor      */
#define KX_TASK_RUNNING     1   /* the calling task               */
#define KX_TASK_BLOCKED     2   /* waiting on a kernel object     */
#define KX_TASK_SLEEPING    3   /* in KxTaskSleep()               */
#define KX_TASK_SUSPENDED   4   /* stopped by KxTaskSuspend()     */
#define KX_TASK_ENDED       5   /* returned or called KxTaskExit  */

/* The entry point of a task; arg is the value given to KxTaskCreate. */
typedef void (KXAPI *KX_TASK_PROC)(void *arg);

typedef struct KX_TASK_INFO_s
{
    char    name[KX_NAME_MAX + 1];
    int     priority;       /* current priority, raised while the task
                               holds a mutex that a higher task wants    */
    int     basePriority;   /* priority set by the program               */
    KX_U32  state;          /* one of KX_TASK_xxx                        */
    KX_U32  stackSize;      /* bytes reserved for the stack              */
    KX_U32  stackUsed;      /* deepest stack use seen so far             */
    KX_U32  switches;       /* number of times the task was scheduled    */
} KX_TASK_INFO;

/*
 * Creates a task and makes it ready.  The name is copied (at most
 * KX_NAME_MAX characters); it may be null.  If the new task has a higher
 * priority than the caller, it runs before KxTaskCreate returns.
 */
KX_STATUS KXAPI KxTaskCreate(KX_TASK *task, const char *name,
                             KX_TASK_PROC proc, void *arg,
                             KX_U32 stackSize, int priority);

/* Ends the task if it still runs and releases its handle.  Mutexes that
   the task holds are released; tasks waiting on them get KX_E_DELETED. */
KX_STATUS KXAPI KxTaskDelete(KX_TASK task);

/* Ends the calling task.  Does not return. */
void      KXAPI KxTaskExit(void);

/* Waits until the task has ended. */
KX_STATUS KXAPI KxTaskJoin(KX_TASK task, KX_U32 timeout);

/* Returns the handle of the calling task. */
KX_TASK   KXAPI KxTaskSelf(void);

/* Blocks the calling task for at least ms milliseconds; 0 acts like
   KxTaskYield(). */
void      KXAPI KxTaskSleep(KX_U32 ms);

/* Lets other ready tasks of the same priority run first. */
void      KXAPI KxTaskYield(void);

/* Sets the base priority.  KxTaskGetPriority returns the current
   priority, or -1 if the handle is not valid. */
KX_STATUS KXAPI KxTaskSetPriority(KX_TASK task, int priority);
int       KXAPI KxTaskGetPriority(KX_TASK task);

/* Suspension nests: a task suspended twice needs two resumes. */
KX_STATUS KXAPI KxTaskSuspend(KX_TASK task);
KX_STATUS KXAPI KxTaskResume(KX_TASK task);

KX_STATUS KXAPI KxTaskGetInfo(KX_TASK task, KX_TASK_INFO *info);

#ifdef __cplusplus
}
#endif

#endif /* KXTASK_H */
