/*
 * Keeps a process-wide map from the start address of a counted record to its reference count, and
 * frees the record when the count reaches zero. Retain and release take interior addresses too,
 * resolving them through one lookup under one lock. A managed style stores its record pointer as
 * raw bytes directly after the object header; init and cleanup empty that slot before releasing
 * what it held.
 */
#include "Runtime/Mono/GUIStyleLifetime.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/GUIStyle.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

namespace
{
struct CountedStyles
{
    std::mutex lock;
    // Record address to its references; ordered, so an interior address finds its record.
    std::map<uintptr_t, int> references;
};

CountedStyles& Styles()
{
    // Never deleted, so a release made during process exit still finds a live map and lock.
    static CountedStyles* s_Styles = new CountedStyles();
    return *s_Styles;
}

// The entry of the record containing the address, or end. Caller holds the lock.
std::map<uintptr_t, int>::iterator FindContaining(std::map<uintptr_t, int>& references, const void* address)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    // Gives the first start above the address, so the candidate is the entry before it. With
    // records at 1000 and 5000, address 1040 finds 5000, steps back to 1000, and matches if 40 is
    // below sizeof(GUIStyle).
    auto it = references.upper_bound(at);
    if (it == references.begin())
        return references.end();
    --it;
    return at - it->first < sizeof(GUIStyle) ? it : references.end();
}
} // namespace

GUIStyle* NewCountedGUIStyle(const GUIStyle* source)
{
    GUIStyle* record = source != nullptr ? NIMBO_NEW(GUIStyle, kMemScriptingNativeRuntime, *source)
                                         : NIMBO_NEW(GUIStyle, kMemScriptingNativeRuntime);
    CountedStyles& styles = Styles();
    std::lock_guard<std::mutex> guard(styles.lock);
    styles.references[reinterpret_cast<uintptr_t>(record)] = 1;
    return record;
}

bool RetainCountedGUIStyleAt(const void* address)
{
    if (address == nullptr)
        return false;
    CountedStyles& styles = Styles();
    std::lock_guard<std::mutex> guard(styles.lock);
    auto it = FindContaining(styles.references, address);
    if (it == styles.references.end())
        return false;
    ++it->second;
    return true;
}

void ReleaseCountedGUIStyleAt(const void* address)
{
    if (address == nullptr)
        return;
    GUIStyle* freed = nullptr;
    {
        CountedStyles& styles = Styles();
        std::lock_guard<std::mutex> guard(styles.lock);
        auto it = FindContaining(styles.references, address);
        if (it == styles.references.end())
            return;
        if (--it->second == 0)
        {
            freed = reinterpret_cast<GUIStyle*>(it->first);
            // Once erased under the lock, the record can no longer be found by another thread, so
            // the delete can wait until the lock is dropped.
            styles.references.erase(it);
        }
    }
    NIMBO_DELETE(freed, kMemScriptingNativeRuntime);
}

int CountedGUIStyleRecords()
{
    CountedStyles& styles = Styles();
    std::lock_guard<std::mutex> guard(styles.lock);
    return static_cast<int>(styles.references.size());
}

namespace
{
void* StyleSlot(ScriptingObjectPtr self)
{
    return reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize;
}

GUIStyle* TakeStyleRecord(ScriptingObjectPtr self)
{
    GUIStyle* record = nullptr;
    std::memcpy(&record, StyleSlot(self), sizeof(record));
    // With the slot cleared, a second cleanup takes null, which release ignores.
    GUIStyle* none = nullptr;
    std::memcpy(StyleSlot(self), &none, sizeof(none));
    return record;
}
} // namespace

void GUIStyleObjectInit(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    ReleaseCountedGUIStyleAt(TakeStyleRecord(self));
    GUIStyle* record = NewCountedGUIStyle();
    std::memcpy(StyleSlot(self), &record, sizeof(record));
}

void GUIStyleObjectCleanup(ScriptingObjectPtr self)
{
    if (self != nullptr)
        ReleaseCountedGUIStyleAt(TakeStyleRecord(self));
}
