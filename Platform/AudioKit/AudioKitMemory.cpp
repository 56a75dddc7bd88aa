// The kit's memory, its list of live handles, the mixer-thread mark, the call trace and the
// error texts.
#include "Platform/AudioKit/AudioKitInternal.h"

#include <cstdint>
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

// Live handles: an open-addressing set of pointers per kind, in kit memory, whose storage goes back
// as soon as no set holds anything (so the memory callbacks may change once every system is gone).
// Every kit call asks one, from the caller's thread and the mixer's, so lookups take no lock: a
// writer (under the mutex) makes the version odd while it changes slots, a reader retries when the
// version moved under it, and a grown-out table stays readable until then. A set per kind keeps the
// one a loop of calls reads small (a frame's channel calls never read past the channels). An entry
// is the handle's address with its kind in the low bits (the kit's objects hold pointers, so their
// addresses are multiples of 8).
constexpr uintptr_t kKindBits = 7;
static_assert(static_cast<uintptr_t>(ObjectKind::Reverb) <= kKindBits);

struct LiveTable
{
    size_t capacity; // a power of two
    LiveTable* retired; // the tables this one replaced, kept for readers still inside them
    std::atomic<uintptr_t>* Slots() { return reinterpret_cast<std::atomic<uintptr_t>*>(this + 1); }
};
static_assert(sizeof(LiveTable) % alignof(std::atomic<uintptr_t>) == 0);

struct LiveSet
{
    std::atomic<uint64_t> version{0};
    std::atomic<LiveTable*> table{nullptr};
    size_t count = 0;
};
std::mutex g_LiveMutex; // every set's writers
LiveSet g_Live[kKindBits + 1]; // by kind; 0 unused

LiveSet& SetOf(ObjectKind kind)
{
    return g_Live[static_cast<uintptr_t>(kind) & kKindBits];
}

size_t SlotOf(uintptr_t key, size_t capacity)
{
    uintptr_t value = key;
    value ^= value >> 17;
    value *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(value >> 7) & (capacity - 1);
}

uintptr_t KeyOf(uintptr_t entry)
{
    return entry & ~kKindBits;
}

// The slot of key, or SIZE_MAX; probes at most capacity slots, so a table changing under a
// reader cannot keep it.
size_t FindIn(LiveTable* table, uintptr_t key)
{
    if (!table || !key)
        return SIZE_MAX;
    std::atomic<uintptr_t>* slots = table->Slots();
    const size_t mask = table->capacity - 1;
    size_t slot = SlotOf(key, table->capacity);
    for (size_t probes = 0; probes < table->capacity; ++probes)
    {
        const uintptr_t entry = slots[slot].load(std::memory_order_relaxed);
        if (!entry)
            return SIZE_MAX;
        if (KeyOf(entry) == key)
            return slot;
        slot = (slot + 1) & mask;
    }
    return SIZE_MAX;
}

void FreeTables(LiveTable* table)
{
    while (table)
    {
        LiveTable* next = table->retired;
        KitFree(table, FMOD_MEMORY_NORMAL);
        table = next;
    }
}

// Brackets a writer's change of the slots (under the mutex).
struct LiveWrite
{
    explicit LiveWrite(LiveSet& set) : set(set)
    {
        set.version.store(set.version.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
    ~LiveWrite() { set.version.store(set.version.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    LiveSet& set;
};

void PlaceIn(LiveTable* table, uintptr_t entry)
{
    std::atomic<uintptr_t>* slots = table->Slots();
    size_t slot = SlotOf(KeyOf(entry), table->capacity);
    while (slots[slot].load(std::memory_order_relaxed))
        slot = (slot + 1) & (table->capacity - 1);
    slots[slot].store(entry, std::memory_order_relaxed);
}

bool InsertLocked(LiveSet& set, const void* handle, ObjectKind kind)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(handle);
    if (!key || (key & kKindBits) != 0)
        return false;
    const uintptr_t entry = key | static_cast<uintptr_t>(kind);
    LiveTable* table = set.table.load(std::memory_order_relaxed);
    if (const size_t found = FindIn(table, key); found != SIZE_MAX)
    {
        LiveWrite write(set);
        table->Slots()[found].store(entry, std::memory_order_relaxed);
        return true;
    }
    const size_t capacity = table ? table->capacity : 0;
    if ((set.count + 1) * 2 > capacity)
    {
        // The new table is filled before it is published, so readers see it whole.
        const size_t grown = capacity ? capacity * 2 : 64;
        void* block = KitAllocate(sizeof(LiveTable) + grown * sizeof(std::atomic<uintptr_t>), FMOD_MEMORY_NORMAL);
        if (!block)
            return false;
        LiveTable* next = new (block) LiveTable{grown, table};
        for (size_t i = 0; i < grown; ++i)
            new (next->Slots() + i) std::atomic<uintptr_t>(0);
        for (size_t i = 0; i < capacity; ++i)
            if (const uintptr_t old = table->Slots()[i].load(std::memory_order_relaxed))
                PlaceIn(next, old);
        PlaceIn(next, entry);
        ++set.count;
        LiveWrite write(set);
        set.table.store(next, std::memory_order_release);
        return true;
    }
    LiveWrite write(set);
    PlaceIn(table, entry);
    ++set.count;
    return true;
}

void EraseLocked(LiveSet& set, const void* handle)
{
    LiveTable* table = set.table.load(std::memory_order_relaxed);
    const size_t slot = FindIn(table, reinterpret_cast<uintptr_t>(handle));
    if (slot == SIZE_MAX)
        return;
    std::atomic<uintptr_t>* slots = table->Slots();
    const size_t mask = table->capacity - 1;
    LiveWrite write(set);
    // Backward-shift deletion keeps every probe chain unbroken.
    size_t hole = slot;
    size_t next = (hole + 1) & mask;
    while (const uintptr_t entry = slots[next].load(std::memory_order_relaxed))
    {
        const size_t home = SlotOf(KeyOf(entry), table->capacity);
        const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
        if (movable)
        {
            slots[hole].store(entry, std::memory_order_relaxed);
            hole = next;
        }
        next = (next + 1) & mask;
    }
    slots[hole].store(0, std::memory_order_relaxed);
    --set.count;
}

// Once no object of any kind is live, every table goes back (a call racing the release of the
// kit's last object is the caller's race, as any call racing an object's release is). A set that
// empties while others are not keeps its tables, so its readers never meet freed memory.
void ReleaseWhenAllEmptyLocked()
{
    for (const LiveSet& set : g_Live)
        if (set.count > 0)
            return;
    for (LiveSet& set : g_Live)
        if (LiveTable* table = set.table.load(std::memory_order_relaxed))
        {
            LiveWrite write(set);
            set.table.store(nullptr, std::memory_order_release);
            FreeTables(table);
        }
}

// Calls visit(key, kind) for every live entry (under the mutex).
template <class F>
void ForEachLocked(const LiveSet& set, F&& visit)
{
    LiveTable* table = set.table.load(std::memory_order_relaxed);
    for (size_t i = 0; table && i < table->capacity; ++i)
        if (const uintptr_t entry = table->Slots()[i].load(std::memory_order_relaxed))
            visit(KeyOf(entry), static_cast<ObjectKind>(entry & kKindBits));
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
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    // An address is live as one kind only: a newer object there is that object.
    for (LiveSet& set : g_Live)
        if (&set != &SetOf(kind))
            EraseLocked(set, handle);
    const bool inserted = InsertLocked(SetOf(kind), handle, kind);
    ReleaseWhenAllEmptyLocked(); // a refused first object leaves nothing behind
    return inserted;
}

void UnregisterObject(const void* handle)
{
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    for (LiveSet& set : g_Live)
        EraseLocked(set, handle);
    ReleaseWhenAllEmptyLocked();
}

bool IsLiveObject(const void* handle, ObjectKind kind)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(handle);
    const uintptr_t wanted = key | static_cast<uintptr_t>(kind);
    LiveSet& set = SetOf(kind);
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const uint64_t before = set.version.load(std::memory_order_acquire);
        if (before & 1)
            break;
        LiveTable* table = set.table.load(std::memory_order_acquire);
        const size_t slot = FindIn(table, key);
        const bool live = slot != SIZE_MAX && table->Slots()[slot].load(std::memory_order_relaxed) == wanted;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (set.version.load(std::memory_order_relaxed) == before)
            return live;
    }
    // A writer is changing the set: wait for it.
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    LiveTable* table = set.table.load(std::memory_order_relaxed);
    const size_t slot = FindIn(table, key);
    return slot != SIZE_MAX && table->Slots()[slot].load(std::memory_order_relaxed) == wanted;
}

int CountLiveSystems()
{
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    return int(SetOf(ObjectKind::System).count);
}

void ForEachLiveSystem(void (*visit)(FMOD::System*, void*), void* context)
{
    std::lock_guard<std::mutex> lock(g_LiveMutex);
    ForEachLocked(SetOf(ObjectKind::System), [&](uintptr_t key, ObjectKind) {
        visit(reinterpret_cast<FMOD::System*>(key), context);
    });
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
        std::lock_guard<std::mutex> lock(g_LiveMutex);
        size_t live = 0;
        for (const LiveSet& set : g_Live)
            live += set.count;
        if (live > 0)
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
