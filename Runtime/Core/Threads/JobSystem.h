#pragma once
// The engine's global job queue "Nimbo Job System" and the calls that schedule on it. It lives
// from InitializeJobSystem (engine initialisation, main thread) to ShutdownJobSystem (the quit
// sequence); its workers are named "Worker Thread". Any thread may submit and wait.
//
// Every submitting call except SubmitMainThreadJob first waits out and clears a fence still
// held in its output variable. Flags: kJobFlagImmediate activates the group at once instead of
// queueing it; kJobFlagNoDefaultDependency drops the default dependency (the root group), which
// behaves the same; kJobFlagWakeWorkers (parallel jobs and batches) wakes a sleeping worker per
// job at once, for jobs that each run long. Without a global queue (before initialisation, after
// shutdown) submitted work runs at once on the calling thread and the fence stays empty.
#include "Runtime/Core/Threads/JobQueue.h"

void InitializeJobSystem();
// The same with an explicit worker count (0 to 128): tests that must not depend on the machine.
void InitializeJobSystem(int workerCount);
void ShutdownJobSystem();
JobQueue* GetJobQueue();
int GetWorkerThreadCount();

void ClearFence(JobGroupFence& fence);
// Waits (running jobs meanwhile, but no main-thread jobs) and clears the fence.
void WaitForFence(JobGroupFence& fence);
void WaitForFenceKeep(const JobGroupFence& fence);
bool IsFenceComplete(const JobGroupFence& fence);

void SubmitJob(JobGroupFence& fence, JobFunc function, void* data, uint32_t flags = 0);
// An empty dependency means the default one.
void SubmitJobAfter(JobGroupFence& fence, JobFunc function, void* data, const JobGroupFence& dependency,
                    uint32_t flags = 0);
// With count 0 it returns at once and leaves the fence variable untouched.
void SubmitJobBatch(JobGroupFence& fence, const JobBatchEntry* entries, int count,
                    const JobGroupFence& dependency, uint32_t flags = 0);
void SubmitJobBatchNoDependency(JobGroupFence& fence, const JobBatchEntry* entries, int count,
                                uint32_t flags = 0);
// function(data, i) for i = 0..count-1, then combine(data) once, on the thread that finished last.
void SubmitParallelJob(JobGroupFence& fence, JobForEachFunc function, void* data, int count, JobFunc combine,
                       uint32_t flags = 0);
void SubmitParallelJobAfter(JobGroupFence& fence, JobForEachFunc function, void* data, int count,
                            const JobGroupFence& dependency, JobFunc combine, uint32_t flags = 0);
// Overwrites the fence. Only RunOneMainThreadJob (and waits on the main thread) runs the job.
// A main-thread job must never be given as the dependency of another job.
void SubmitMainThreadJob(JobGroupFence& fence, JobFunc function, void* data, JobGroupNode* dependency,
                         uint64_t dependencyTag);
// Once per frame from the player loop's "ExecuteMainThreadJobs" slot: runs one queued
// main-thread job; false when none was queued.
bool RunOneMainThreadJob();
// Runs one ready job or takes one queued group of the global queue; false when there was
// nothing or there is no global queue.
bool ExecuteOneJob();

// Many fences waited for by one job. The variable holds the list being filled, then the fence
// of the job that waits for all of it.
struct alignas(16) JobFenceListBlock
{
    int capacity;
    int count;
    bool handedOver;
    JobGroupFence* Fences() { return reinterpret_cast<JobGroupFence*>(this + 1); }
};

struct JobFenceList
{
    JobFenceListBlock* block = nullptr;
    JobGroupFence fence;
};

// Waits out what the variable held, then allocates room for capacity fences (label "TempJobAlloc").
void CreateFenceList(JobFenceList& list, int capacity);
// Schedules a parallel job and appends its fence. A list that is full, missing or handed over
// refuses (logged); the job then runs to completion before the call returns.
void AddParallelJobToFenceList(JobFenceList& list, JobForEachFunc function, void* data, int count,
                               const JobGroupFence& dependency, JobFunc combine, uint32_t flags = 0);
// Schedules, after the list's first fence, a job that waits for every fence in order and frees
// the list; the variable then holds that job's fence.
void SubmitFenceListJob(JobFenceList& list, uint32_t flags = 0);
