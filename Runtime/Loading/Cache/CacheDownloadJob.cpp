/*
 * Feeds downloaded bytes into a bundle operation and hands the result to the main thread. A job
 * starts in a circular list that owns one reference; OnReceiveData drives the conversion and
 * publishes its outcome through atomic flags, which the main-thread functions poll before they
 * unlink the job or take its bundle. The list's links and the reference counts change under one
 * shared mutex, while deletion happens after that mutex is released. Whoever uses a job after the
 * list has let go needs a reference of their own.
 */
#include "Runtime/Loading/Cache/CacheDownloadJob.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"
#include "Runtime/Loading/Cache/CachingManager.h"

#include <vector>

namespace
{
constexpr double kWaitForJobSleepSeconds = 0.001;
} // namespace

// The circular list with its head, and the one mutex of the list and every reference count.
struct CacheDownloadJobList
{
    static Mutex& Lock()
    {
        // Lives as long as the process: jobs may still be released during static destruction.
        static Mutex* s_Mutex = new Mutex;
        return *s_Mutex;
    }
    // The head links to itself when the list is empty, so linking and unlinking need no special
    // case for the first or last job.
    static CacheDownloadJob* Head()
    {
        // A job that is never one: only its links are used.
        static CacheDownloadJob* s_Head = []
        {
            CacheDownloadJob* head = new CacheDownloadJob;
            head->m_Previous = head->m_Next = head;
            return head;
        }();
        return s_Head;
    }
    // In a circular list a linked job has a non-null next, even when it is the only one, so null
    // can stand for "not in the list".
    static bool IsLinked(const CacheDownloadJob* job) { return job->m_Next != nullptr; }
    // Appends at the tail, just before the head. The old tail is reached through head->m_Previous,
    // so its link must be set before that field is overwritten: with A in the list, adding B sets
    // A's next to B, then the head's previous to B.
    static void Link(CacheDownloadJob* job)
    {
        CacheDownloadJob* head = Head();
        job->m_Next = head;
        job->m_Previous = head->m_Previous;
        head->m_Previous->m_Next = job;
        head->m_Previous = job;
    }
    // Clearing both links makes a repeated call harmless. That matters because callers unlink
    // first and then call DropReference, which unlinks again at 0.
    static void Unlink(CacheDownloadJob* job)
    {
        if (!IsLinked(job))
            return;
        job->m_Previous->m_Next = job->m_Next;
        job->m_Next->m_Previous = job->m_Previous;
        job->m_Next = job->m_Previous = nullptr;
    }
    // Called with the lock held; true when the count reached 0 and the job is unlinked.
    static bool DropReference(CacheDownloadJob* job)
    {
        if (--job->m_ReferenceCount > 0)
            return false;
        Unlink(job);
        return true;
    }
};

// The operation is set up completely before the job is linked, since from then on the functions
// that walk the list can reach it. The reference count of 1 is the list's; the returned pointer
// adds none.
CacheDownloadJob* CacheDownloadJob::Create(const core::string& url, const core::string& nameForMessages,
                                           const Hash128& hash, uint32_t expectedCRC, bool useCache)
{
    CacheDownloadJob* job = new CacheDownloadJob;
    job->m_Operation = new AssetBundleStreamCreateOperation(nameForMessages);
    if (useCache)
        job->m_Operation->SetCacheName(Cache::GenerateCacheName(url, hash));
    job->m_Operation->SetExpectedCRC(expectedCRC);
    job->m_Operation->SetThreadedConversion(true);
    Mutex::AutoLock lock(CacheDownloadJobList::Lock());
    CacheDownloadJobList::Link(job);
    return job;
}

// m_Operation is null here if GetAssetBundle took it, and in that case both of its references were
// already dealt with there. The held download reference goes last, after the operation is
// released.
CacheDownloadJob::~CacheDownloadJob()
{
    if (m_Operation != nullptr)
    {
        // Its own reference and the pending work's.
        m_Operation->Release();
        m_Operation->Release();
    }
    if (m_HeldReference != nullptr && m_ReleaseHeld != nullptr)
        m_ReleaseHeld(m_HeldReference);
}

void CacheDownloadJob::AddRef()
{
    Mutex::AutoLock lock(CacheDownloadJobList::Lock());
    ++m_ReferenceCount;
}

void CacheDownloadJob::Release()
{
    // Carries the decision out of the locked block, so that the count is tested under the lock and
    // the deletion runs without it.
    bool destroy;
    {
        Mutex::AutoLock lock(CacheDownloadJobList::Lock());
        destroy = CacheDownloadJobList::DropReference(this);
    }
    // Destroying joins the converter's worker: never under the list's lock.
    if (destroy)
        delete this;
}

int CacheDownloadJob::GetReferenceCount() const
{
    Mutex::AutoLock lock(CacheDownloadJobList::Lock());
    return m_ReferenceCount;
}

void CacheDownloadJob::SetPriority(int priority)
{
    if (m_Operation != nullptr)
        m_Operation->SetPriority(priority);
}

uint64_t CacheDownloadJob::GetArchiveSize() const
{
    return m_Operation != nullptr ? m_Operation->GetIncomingArchiveSize() : 0;
}

// The first non-empty message wins, so the cause of a failure is not replaced by errors that
// follow from it.
void CacheDownloadJob::SetError(const core::string& error)
{
    Mutex::AutoLock lock(m_ErrorMutex);
    if (m_Error.empty())
        m_Error = error;
}

core::string CacheDownloadJob::GetError() const
{
    Mutex::AutoLock lock(m_ErrorMutex);
    return m_Error;
}

// After a failure further chunks are still counted but no longer converted, and the last one still
// marks the job done so that a waiter wakes up.
void CacheDownloadJob::OnReceiveData(const uint8_t* data, uint32_t size, bool last)
{
    if (m_Operation == nullptr || m_Done.load())
        return;
    m_Received.fetch_add(size);
    if (!m_Failed.load() && !m_Operation->FeedData(data, size))
    {
        // The text is stored before the flag, so a thread that sees the failure also finds its
        // message.
        SetError(m_Operation->GetResultMessage());
        m_Failed = true;
    }
    if (!m_Failed.load() && last)
    {
        // A conversion without a cache name can succeed too, but it leaves m_Cached false.
        if (m_Operation->FinishConversion())
            m_Cached = !m_Operation->GetCacheName().empty();
        else
        {
            SetError(m_Operation->GetResultMessage());
            m_Failed = true;
        }
    }
    // Set after everything else: a thread that sees m_Done can rely on m_Cached, m_Failed and the
    // error being settled.
    if (last)
        m_Done = true;
}

// Ignored once the last chunk was handled, so a late end cannot spoil a finished job. m_Failed is
// set before m_DownloadEnded because WaitForJob wakes on the latter and would otherwise take the
// job for a finished one.
void CacheDownloadJob::OnDownloadEnded(const core::string& error)
{
    if (m_Done.load())
        return;
    SetError(error);
    m_Failed = true;
    m_DownloadEnded = true;
}

void CacheDownloadJob::HoldReference(void* reference, void (*release)(void*))
{
    m_HeldReference = reference;
    m_ReleaseHeld = release;
}

// A failed job returns early and stays linked, leaving its removal to FinishCacheDownloadJobs. The
// list's reference may be the last, so a caller who goes on using the job must hold one too.
void WaitForJob(CacheDownloadJob* job)
{
    if (job == nullptr)
        return;
    while (!job->IsFinishedOrEnded())
        Thread::Sleep(kWaitForJobSleepSeconds);
    if (job->m_Failed.load() || job->m_Operation == nullptr)
        return;
    bool destroy = false;
    {
        Mutex::AutoLock lock(CacheDownloadJobList::Lock());
        job->m_Integrated = true;
        // FinishCacheDownloadJobs may have integrated the job already. The list's reference must
        // be dropped once, and being linked is the sign that it is still there.
        if (CacheDownloadJobList::IsLinked(job))
        {
            CacheDownloadJobList::Unlink(job);
            destroy = CacheDownloadJobList::DropReference(job);
        }
    }
    if (destroy)
        delete job;
}

InstanceID GetAssetBundle(CacheDownloadJob* job)
{
    if (job == nullptr)
        return 0;
    // A bundle already made is returned again, so repeated calls do not finish the operation
    // twice; for a failed job without one this gives 0.
    if (job->m_Bundle != 0 || job->m_Failed.load())
        return job->m_Bundle;
    // Taking the bundle before the last byte would mount a container still being written.
    if (!job->m_Done.load() || job->m_Operation == nullptr)
        return 0;
    AssetBundleStreamCreateOperation* operation = job->m_Operation;
    // Ownership moves to the local pointer, which keeps the destructor from releasing the
    // operation a second time.
    job->m_Operation = nullptr;
    // The pending work's reference goes with the synchronous end, then the job's own.
    operation->FinishSync();
    job->m_Bundle = operation->GetCreatedBundle();
    operation->Release();
    return job->m_Bundle;
}

void FinishCacheDownloadJobs()
{
    std::vector<CacheDownloadJob*> destroyed;
    {
        Mutex::AutoLock lock(CacheDownloadJobList::Lock());
        CacheDownloadJob* head = CacheDownloadJobList::Head();
        for (CacheDownloadJob* job = head->m_Next; job != head;)
        {
            // Read before Unlink, which clears the job's links and would end the walk.
            CacheDownloadJob* next = job->m_Next;
            const bool finished = job->m_Done.load() && !job->m_Failed.load() && job->m_Operation != nullptr;
            // A failed job is never integrated; its download keeps its own reference for the
            // error, and the list lets go so that its folder does not outlive it.
            const bool failed = job->m_Failed.load() && job->IsFinishedOrEnded();
            if (finished || failed)
            {
                // Stays false for a failed job, although it leaves the list in the same way.
                job->m_Integrated = finished;
                CacheDownloadJobList::Unlink(job);
                if (CacheDownloadJobList::DropReference(job))
                    destroyed.push_back(job);
            }
            job = next;
        }
    }
    for (CacheDownloadJob* job : destroyed)
        delete job;
}

// Takes jobs off the front whether finished or not. A job that someone else still references
// survives unlinked and is deleted by its last Release.
void DestroyCacheDownloadJobs()
{
    std::vector<CacheDownloadJob*> destroyed;
    {
        Mutex::AutoLock lock(CacheDownloadJobList::Lock());
        CacheDownloadJob* head = CacheDownloadJobList::Head();
        while (head->m_Next != head)
        {
            CacheDownloadJob* job = head->m_Next;
            CacheDownloadJobList::Unlink(job);
            if (CacheDownloadJobList::DropReference(job))
                destroyed.push_back(job);
        }
    }
    for (CacheDownloadJob* job : destroyed)
        delete job;
}

size_t GetCacheDownloadJobCount()
{
    Mutex::AutoLock lock(CacheDownloadJobList::Lock());
    // The head is not a job and is left out: an empty list gives 0.
    size_t count = 0;
    CacheDownloadJob* head = CacheDownloadJobList::Head();
    for (CacheDownloadJob* job = head->m_Next; job != head; job = job->m_Next)
        ++count;
    return count;
}
