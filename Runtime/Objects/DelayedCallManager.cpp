/*
 * Queues timed calls in a multiset ordered by due time and runs the due ones from Update.
 * CallDelayed turns a delay into an absolute time and stamps the entry with the current pass.
 * Update walks from the earliest entry through the m_NextEntry cursor, which Remove, CancelWhere
 * and Clear also adjust, so the walk survives changes made by the functions it calls. Outside a
 * pass the cursor rests at the end.
 */
#include "Runtime/Objects/DelayedCallManager.h"

#include "Runtime/Objects/TimeManager.h"

namespace
{
double BaseTime(int32_t mode)
{
    const bool fixed = (mode & kDelayedCallFixedStep) != 0;
    const bool frame = (mode & kDelayedCallFrame) != 0;
    const double fixedTime = GetFixedClockTime();
    const double frameTime = GetDynamicClockTime();
    if (fixed && frame)
        return fixedTime < frameTime ? fixedTime : frameTime;
    if (fixed)
        return fixedTime;
    if (frame)
        return frameTime;
    return GetActiveTime();
}
} // namespace

DelayedCallManager::DelayedCallManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_NextEntry(m_Calls.end())
{
}

void DelayedCallManager::CleanupOnMainThread()
{
    // Clearing comes first, so the functions and cleanups it runs still find this manager in its
    // slot.
    Clear();
    GlobalGameManager::CleanupOnMainThread();
}

void DelayedCallManager::CallDelayed(DelayedCallFunction function, Object* object, float delay,
                                     void* userData, float repeatRate, DelayedCallCleanup cleanup,
                                     int32_t mode)
{
    DelayedCallEntry entry;
    entry.time = BaseTime(mode) + static_cast<double>(delay);
    // At frame count 100 this stores 101, and Update skips the entry while its frame is above the
    // current count. -1 never holds an entry back.
    entry.frame = (mode & kDelayedCallNotThisFrame) != 0 ? GetTimeFrameCount() + 1 : -1;
    entry.repeatRate = repeatRate;
    entry.repeat = repeatRate != 0.0f;
    entry.userData = userData;
    entry.function = function;
    entry.cleanup = cleanup;
    // The id is stored instead of the pointer, so a destroyed object is noticed when the call
    // comes due.
    entry.objectID = GetInstanceIDSafe(object);
    entry.mode = mode;
    entry.passStamp = m_PassCounter;
    Insert(entry);
}

DelayedCallManager::Container::iterator DelayedCallManager::Insert(const DelayedCallEntry& entry)
{
    // Most calls are due no earlier than the last queued one (a yield, a frame wait, a repeat):
    // their place is the end, after the equal times, found without descending the tree.
    if (m_Calls.empty() || !(entry.time < std::prev(m_Calls.end())->time))
        return m_Calls.insert(m_Calls.end(), entry);
    return m_Calls.insert(entry);
}

DelayedCallManager::Container::iterator DelayedCallManager::Remove(Container::iterator entry)
{
    // Compared before the erase, which invalidates the iterator.
    const bool wasNext = m_NextEntry == entry;
    Container::iterator next = m_Calls.erase(entry);
    if (wasNext)
        m_NextEntry = next;
    return next;
}

void DelayedCallManager::Update(int32_t mask)
{
    const double now = GetActiveTime();
    const int32_t frame = GetTimeFrameCount();
    ++m_PassCounter;

    for (Container::iterator it = m_Calls.begin(); it != m_Calls.end(); it = m_NextEntry)
    {
        // Entries are in time order, so everything after this one is also not yet due.
        if (it->time > now)
            break;
        // The cursor moves on before any function runs, because the current entry may be gone
        // afterwards. Skipped entries stay queued.
        m_NextEntry = std::next(it);
        if ((it->mode & mask) == 0 || it->passStamp == m_PassCounter || it->frame > frame)
            continue;

        // Copied because Remove destroys the node while its fields are still needed.
        DelayedCallEntry entry = *it;
        Object* object = Object::IDToPointer(entry.objectID);
        if (object == nullptr)
        {
            Remove(it);
            if (entry.cleanup != nullptr)
                entry.cleanup(entry.userData);
        }
        else if (entry.repeat)
        {
            // The schedule advances from its own time; the copy keeps its stamp, so landing
            // behind m_NextEntry while still due runs it again in this pass.
            DelayedCallEntry next = entry;
            // Example: this call is due at 10.0 with rate 0.5, another is due at 10.3, and now is
            // 11.2. The copy at 10.5 lands behind the other call and runs in this pass; the next
            // copy, at 11.0, lands before the end cursor and waits for another pass.
            next.time += next.repeatRate;
            if ((next.mode & kDelayedCallNotThisFrame) != 0)
                next.frame = frame + 1;
            // The next run is queued before the function is called, so the function can cancel its
            // own repetition.
            Insert(next);
            Remove(it);
            entry.function(object, entry.userData);
        }
        else
        {
            // Removed before it runs, so HasCall no longer sees it and the function may queue
            // itself again.
            Remove(it);
            const int32_t result = entry.function(object, entry.userData);
            if (entry.cleanup != nullptr && result == 1)
                entry.cleanup(entry.userData);
        }
    }
    // A break leaves the cursor on an entry that is not yet due, so it is reset here.
    m_NextEntry = m_Calls.end();
}

template <typename Predicate>
void DelayedCallManager::CancelWhere(Predicate matches)
{
    // Cleanups may queue or cancel calls: move the entries out first, then call.
    Container removed;
    for (Container::iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        if (!matches(*it))
        {
            ++it;
            continue;
        }
        Container::iterator next = std::next(it);
        // Keeps a running Update off an entry that is about to leave the queue.
        if (m_NextEntry == it)
            m_NextEntry = next;
        // Extracting moves the node without copying the entry. The walk is ascending, so the end
        // is the right place and cleanups later run in time order.
        removed.insert(removed.end(), m_Calls.extract(it));
        it = next;
    }
    for (const DelayedCallEntry& entry : removed)
        if (entry.cleanup != nullptr)
            entry.cleanup(entry.userData);
}

void DelayedCallManager::CancelCalls(InstanceID objectID, DelayedCallFunction function,
                                     DelayedCallMatch match, void* matchData)
{
    CancelWhere(
        [&](const DelayedCallEntry& entry)
        {
            return entry.objectID == objectID && entry.function == function &&
                   (match == nullptr || match(entry.userData, matchData));
        });
}

void DelayedCallManager::CancelCallsOfEither(InstanceID objectID, DelayedCallFunction firstFunction,
                                             DelayedCallFunction secondFunction)
{
    CancelWhere(
        [&](const DelayedCallEntry& entry)
        {
            return entry.objectID == objectID &&
                   (entry.function == firstFunction || entry.function == secondFunction);
        });
}

bool DelayedCallManager::HasCall(InstanceID objectID, DelayedCallFunction function, DelayedCallMatch match,
                                 void* matchData) const
{
    for (const DelayedCallEntry& entry : m_Calls)
        if (entry.objectID == objectID && entry.function == function &&
            (match == nullptr || match(entry.userData, matchData)))
            return true;
    return false;
}

void DelayedCallManager::Clear()
{
    // Functions and cleanups may queue calls: those go to the emptied queue and stay there.
    Container calls;
    calls.swap(m_Calls);
    // After the swap the old cursor would point into the local container. Setting it to the end
    // also makes an Update in progress stop once the current function returns.
    m_NextEntry = m_Calls.end();
    for (const DelayedCallEntry& entry : calls)
    {
        if ((entry.mode & kDelayedCallOnClear) != 0)
            if (Object* object = Object::IDToPointer(entry.objectID))
                entry.function(object, entry.userData);
        // The function's result is ignored here: unlike a one-shot call in Update, the cleanup
        // runs whatever it returned.
        if (entry.cleanup != nullptr)
            entry.cleanup(entry.userData);
    }
}
