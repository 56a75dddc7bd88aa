// The kit's memory, its list of live handles, the mixer-thread mark, the call trace and the
// error texts.
#include "Platform/AudioKit/AudioKitInternal.h"

#include <cstdlib>

namespace audiokit
{
namespace
{
struct MemoryCallbacks
{
    FMOD_MEMORY_ALLOCCALLBACK alloc = nullptr;
    FMOD_MEMORY_REALLOCCALLBACK realloc = nullptr;
    FMOD_MEMORY_FREECALLBACK free = nullptr;
    FMOD_MEMORY_TYPE mask = FMOD_MEMORY_ALL;
};
MemoryCallbacks g_Memory;

bool TakenByCallbacks(FMOD_MEMORY_TYPE type)
{
    return g_Memory.alloc && (type == FMOD_MEMORY_NORMAL || (type & g_Memory.mask) != 0);
}

// Live handles: an open-addressing set of pointers with their kind, in kit memory, whose storage
// goes back as soon as it is empty (so the memory callbacks may change once every system is gone).
struct LiveEntry
{
    const void* key;
    ObjectKind kind;
};
struct LiveSet
{
    std::mutex mutex;
    LiveEntry* slots = nullptr;
    size_t capacity = 0; // a power of two
    size_t count = 0;
};
LiveSet g_Live;

size_t SlotOf(const void* key, size_t capacity)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    value ^= value >> 17;
    value *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(value >> 7) & (capacity - 1);
}

bool InsertLocked(LiveSet& set, const void* key, ObjectKind kind)
{
    if ((set.count + 1) * 2 > set.capacity)
    {
        size_t capacity = set.capacity ? set.capacity * 2 : 64;
        LiveEntry* slots = static_cast<LiveEntry*>(KitAllocate(capacity * sizeof(LiveEntry), FMOD_MEMORY_NORMAL));
        if (!slots)
            return false;
        std::memset(slots, 0, capacity * sizeof(LiveEntry));
        for (size_t i = 0; i < set.capacity; ++i)
        {
            if (!set.slots[i].key)
                continue;
            size_t slot = SlotOf(set.slots[i].key, capacity);
            while (slots[slot].key)
                slot = (slot + 1) & (capacity - 1);
            slots[slot] = set.slots[i];
        }
        KitFree(set.slots, FMOD_MEMORY_NORMAL);
        set.slots = slots;
        set.capacity = capacity;
    }
    size_t slot = SlotOf(key, set.capacity);
    while (set.slots[slot].key && set.slots[slot].key != key)
        slot = (slot + 1) & (set.capacity - 1);
    if (!set.slots[slot].key)
        ++set.count;
    set.slots[slot] = {key, kind};
    return true;
}

size_t FindLocked(const LiveSet& set, const void* key)
{
    if (!set.capacity || !key)
        return SIZE_MAX;
    size_t slot = SlotOf(key, set.capacity);
    while (set.slots[slot].key)
    {
        if (set.slots[slot].key == key)
            return slot;
        slot = (slot + 1) & (set.capacity - 1);
    }
    return SIZE_MAX;
}

void EraseLocked(LiveSet& set, const void* key)
{
    size_t slot = FindLocked(set, key);
    if (slot == SIZE_MAX)
        return;
    // Backward-shift deletion keeps every probe chain unbroken.
    size_t hole = slot;
    size_t next = (hole + 1) & (set.capacity - 1);
    while (set.slots[next].key)
    {
        size_t home = SlotOf(set.slots[next].key, set.capacity);
        bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
        if (movable)
        {
            set.slots[hole] = set.slots[next];
            hole = next;
        }
        next = (next + 1) & (set.capacity - 1);
    }
    set.slots[hole] = {nullptr, ObjectKind::System};
    if (--set.count == 0)
    {
        KitFree(set.slots, FMOD_MEMORY_NORMAL);
        set.slots = nullptr;
        set.capacity = 0;
    }
}

thread_local bool t_OnMixerThread = false;
std::mutex g_TraceMutex;
} // namespace

void* KitAllocate(size_t size, FMOD_MEMORY_TYPE type)
{
    if (size == 0)
        size = 1;
    if (TakenByCallbacks(type))
        return size > 0xFFFFFFFFull ? nullptr : g_Memory.alloc(static_cast<unsigned>(size), type, "AudioKit");
    return std::malloc(size);
}

void KitFree(void* block, FMOD_MEMORY_TYPE type)
{
    if (!block)
        return;
    if (TakenByCallbacks(type))
        g_Memory.free(block, type, "AudioKit");
    else
        std::free(block);
}

bool RegisterObject(const void* handle, ObjectKind kind)
{
    std::lock_guard<std::mutex> lock(g_Live.mutex);
    return InsertLocked(g_Live, handle, kind);
}

void UnregisterObject(const void* handle)
{
    std::lock_guard<std::mutex> lock(g_Live.mutex);
    EraseLocked(g_Live, handle);
}

bool IsLiveObject(const void* handle, ObjectKind kind)
{
    std::lock_guard<std::mutex> lock(g_Live.mutex);
    size_t slot = FindLocked(g_Live, handle);
    return slot != SIZE_MAX && g_Live.slots[slot].kind == kind;
}

int CountLiveSystems()
{
    std::lock_guard<std::mutex> lock(g_Live.mutex);
    int count = 0;
    for (size_t i = 0; i < g_Live.capacity; ++i)
        count += g_Live.slots[i].key && g_Live.slots[i].kind == ObjectKind::System;
    return count;
}

void ForEachLiveSystem(void (*visit)(FMOD::System*, void*), void* context)
{
    std::lock_guard<std::mutex> lock(g_Live.mutex);
    for (size_t i = 0; i < g_Live.capacity; ++i)
        if (g_Live.slots[i].key && g_Live.slots[i].kind == ObjectKind::System)
            visit(const_cast<FMOD::System*>(static_cast<const FMOD::System*>(g_Live.slots[i].key)), context);
}

bool IsMixerThread()
{
    return t_OnMixerThread;
}

MixerThreadScope::MixerThreadScope() : previous(t_OnMixerThread)
{
    t_OnMixerThread = true;
}

MixerThreadScope::~MixerThreadScope()
{
    t_OnMixerThread = previous;
}

std::atomic<AudioCallListener*> g_CallListener{nullptr};

void SetAudioCallListener(AudioCallListener* listener)
{
    std::lock_guard<std::mutex> lock(g_TraceMutex);
    g_CallListener.store(listener);
}

void EmitTrace(const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_TraceMutex);
    if (AudioCallListener* listener = g_CallListener.load())
        listener->OnCall(text.c_str(), t_OnMixerThread);
}

void TraceArgument(std::string& out, int value)
{
    out += std::to_string(value);
}
void TraceArgument(std::string& out, unsigned int value)
{
    out += std::to_string(value);
}
void TraceArgument(std::string& out, unsigned long long value)
{
    out += std::to_string(value);
}
void TraceArgument(std::string& out, float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    out += text;
}
void TraceArgument(std::string& out, bool value)
{
    out += value ? "true" : "false";
}
void TraceArgument(std::string& out, const char* value)
{
    if (!value)
    {
        out += "null";
        return;
    }
    out += '"';
    out += value;
    out += '"';
}
void TraceArgument(std::string& out, const void* value)
{
    out += value ? "ptr" : "null";
}

void TraceArgument(std::string& out, const FMOD_VECTOR* value)
{
    if (!value)
    {
        out += "null";
        return;
    }
    out += '(';
    TraceArgument(out, value->x);
    out += ' ';
    TraceArgument(out, value->y);
    out += ' ';
    TraceArgument(out, value->z);
    out += ')';
}
} // namespace audiokit

namespace FMOD
{
FMOD_RESULT Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                              FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                              FMOD_MEMORY_TYPE memtypeflags)
{
    using namespace audiokit;
    FMOD_RESULT result = FMOD_OK;
    if (CountLiveSystems() > 0)
        result = FMOD_ERR_INITIALIZED;
    else if (poolmem || poollen)
        result = FMOD_ERR_UNSUPPORTED;
    else if (!useralloc != !userfree)
        result = FMOD_ERR_INVALID_PARAM;
    else
    {
        std::lock_guard<std::mutex> lock(g_Live.mutex);
        if (g_Live.count > 0)
            result = FMOD_ERR_INITIALIZED;
        else
            g_Memory = {useralloc, userrealloc, userfree, memtypeflags};
    }
    return Traced("Memory_Initialize", result, poolmem, poollen, reinterpret_cast<void*>(useralloc),
                  reinterpret_cast<void*>(userrealloc), reinterpret_cast<void*>(userfree), memtypeflags);
}

FMOD_RESULT Debug_GetLevel(unsigned int* level)
{
    if (level)
        *level = 0;
    return audiokit::Traced("Debug_GetLevel", FMOD_ERR_UNSUPPORTED, level);
}

FMOD_RESULT Debug_SetLevel(unsigned int level)
{
    return audiokit::Traced("Debug_SetLevel", FMOD_ERR_UNSUPPORTED, level);
}
} // namespace FMOD

const char* FMOD_ErrorString(FMOD_RESULT errcode)
{
    switch (errcode)
    {
#define FMOD_RESULT_ENTRY(name, value, text) \
    case name:                               \
        return text;
#include "Platform/AudioKit/AudioKitResults.inc"
#undef FMOD_RESULT_ENTRY
    }
    return "Unknown error.";
}
