#pragma once
// Shader property names: a `FastPropertyName` handle holds a signed 32-bit id (-1 = not bound),
// and `FastPropertyName::Init` binds it. The engine's built-in handles are bound in static
// initializers; the registry's binding, creation and teardown are compiled once, in this
// library, rather than in every unit that names a property. Before the
// property-name registry exists (the whole static-initialization phase) the registry's Bind only queues the
// handle in a fixed queue of 500 and leaves it at -1; the registry's runtime static (order 0) creates the
// registry and replays the queue first to last, so queued names get their ids in the order the initializers
// ran. Only handles with static storage may be queued: `FastPropertyName::Init`, which every other caller
// uses (stack handles among them), never queues; it makes the registry first when it does not exist yet.
// Once the registry exists any thread may bind: lookups take a spinning reader lock, insertions the
// writer lock. "<noninit>" binds to -1. Names in the graphics layer's three built-in parameter
// tables get their index ORed with 0x40000000 (vector), 0x80000000 (matrix) or 0xC0000000
// (texture); every other new name takes the next value of a counter starting at 0. The
// graphics layer's registry of those tables is built first. Binding never fails. A 501st
// queued name is refused with an error and its handle stays -1. Reverse lookup (`GetName`) is a
// mask test for built-in ids and a read-locked array index for dynamic ones; unknown ids read
// "<noninit>". Dynamic ids depend on binding order, so files carry names, never ids.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Threads/ReadWriteSpinLock.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

struct FastPropertyName
{
    int32_t index = -1;

    void Init(const char* name);
    const char* GetName() const;
    bool IsValid() const { return index != -1; }

    // Files carry the name, never the id: reading binds the read name. Instantiated only by the
    // serialization library's transfer classes.
    static constexpr const char* GetTypeString() { return "FastPropertyName"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        core::string name;
        if constexpr (!TransferFunction::IsReading())
            name = GetName();
        transfer.Transfer(name, "name");
        if constexpr (TransferFunction::IsReading())
        {
            index = -1;
            Init(name.c_str());
        }
    }
};

// The graphics layer's built-in parameter tables, name to index (-1 for a name a table does
// not know) and index to the table's own name ("" out of range). Until that layer installs them
// the lookups are null: no name is built in and built-in ids read "<noninit>".
struct BuiltinShaderParamNameLookup
{
    int (*vectorIndex)(const char* name);
    int (*matrixIndex)(const char* name);
    int (*textureIndex)(const char* name);
    const char* (*vectorName)(int index);
    const char* (*matrixName)(int index);
    const char* (*textureName)(int index);
};

inline BuiltinShaderParamNameLookup& GetBuiltinShaderParamNameLookup()
{
    static constinit BuiltinShaderParamNameLookup lookup{};
    return lookup;
}

// The graphics layer's registry of those tables: built before the first name is bound from a
// string and freed after the last one. Null until that layer installs it.
struct BuiltinShaderParamNameRegistryHooks
{
    void (*initialize)();
    void (*cleanup)();
};

inline BuiltinShaderParamNameRegistryHooks& GetBuiltinShaderParamNameRegistryHooks()
{
    static constinit BuiltinShaderParamNameRegistryHooks hooks{};
    return hooks;
}

inline constexpr const char* kNonInitPropertyName = "<noninit>";
inline constexpr int32_t kBuiltinVectorPropertyBit = 0x40000000;
inline constexpr int32_t kBuiltinMatrixPropertyBit = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t kBuiltinTexturePropertyBit = static_cast<int32_t>(0xC0000000u);
inline constexpr uint32_t kPropertyKindMask = 0xC0000000u;
inline constexpr uint32_t kPropertyNameHashMask = 0x0FFFFFFFu;

// CRC-32 of the name's bytes, masked to 28 bits.
inline uint32_t ComputePropertyNameHash(const char* name)
{
    return ComputeCRC32OfString(name) & kPropertyNameHashMask;
}

namespace FastPropertyNameDetail
{
// Allocations of the registry's map and list carry label Shader.
template <typename T>
struct ShaderAllocator
{
    using value_type = T;
    ShaderAllocator() = default;
    template <typename U>
    ShaderAllocator(const ShaderAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        return static_cast<T*>(AllocateWithLabel(n * sizeof(T), kMemShader, alignof(T) > 16 ? alignof(T) : 16,
                                                 __FILE__, __LINE__));
    }
    void deallocate(T* p, size_t) { FreeWithLabel(p, kMemShader); }
    template <typename U>
    bool operator==(const ShaderAllocator<U>&) const
    {
        return true;
    }
};

struct ByteWiseLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
} // namespace FastPropertyNameDetail

// The registry and its pending queue. One process-wide instance serves FastPropertyName::Init;
// tests make their own.
class FastPropertyNameRegistry
{
public:
    static constexpr int kMaxPendingNames = 500;

    using NameMap = std::map<const char*, int32_t, FastPropertyNameDetail::ByteWiseLess,
                             FastPropertyNameDetail::ShaderAllocator<std::pair<const char* const, int32_t>>>;
    using NameList = dynamic_array<const char*>;

    constexpr FastPropertyNameRegistry() = default;

    bool Exists() const { return m_NameToId.load(std::memory_order_acquire) != nullptr; }
    int GetPendingCount() const { return m_PendingCount; }
    FastPropertyName* GetPendingHandle(int i) const { return m_Pending[i].handle; }
    const char* GetPendingName(int i) const { return m_Pending[i].name; }

    // Number of names bound (built-in ones included) and of dynamic ids handed out.
    size_t GetNameCount()
    {
        ReadWriteSpinLockReadScope lock(m_Lock);
        const NameMap* map = m_NameToId.load(std::memory_order_acquire);
        return map ? map->size() : 0;
    }
    size_t GetDynamicNameCount()
    {
        ReadWriteSpinLockReadScope lock(m_Lock);
        return m_IdToName ? m_IdToName->size() : 0;
    }

    // A name bound before is found inline, under the reader lock (scripts and materials bind by
    // name every frame); the queue and a new name's insertion are out of line.
    void Bind(FastPropertyName& handle, const char* name)
    {
        NameMap* map = m_NameToId.load(std::memory_order_acquire);
        if (map == nullptr)
        {
            Queue(handle, name);
            return;
        }
        if (strcmp(name, kNonInitPropertyName) == 0)
        {
            handle.index = -1;
            return;
        }
        {
            ReadWriteSpinLockReadScope lock(m_Lock);
            NameMap::const_iterator found = map->find(name);
            if (found != map->end())
            {
                handle.index = found->second;
                return;
            }
        }
        BindNew(handle, name, *map);
    }

    // The name of an id: the built-in tables' own name for a built-in id, the bound text for a
    // dynamic id, "<noninit>" for -1 and for a dynamic id never handed out.
    const char* GetName(int32_t id)
    {
        if (id == -1)
            return kNonInitPropertyName;
        const BuiltinShaderParamNameLookup& lookup = GetBuiltinShaderParamNameLookup();
        const int index = static_cast<int>(static_cast<uint32_t>(id) & ~kPropertyKindMask);
        const char* (*builtinName)(int) = nullptr;
        switch (static_cast<uint32_t>(id) & kPropertyKindMask)
        {
        case 0x80000000u:
            builtinName = lookup.matrixName;
            break;
        case 0xC0000000u:
            builtinName = lookup.textureName;
            break;
        case 0x40000000u:
            builtinName = lookup.vectorName;
            break;
        default:
        {
            ReadWriteSpinLockReadScope lock(m_Lock);
            if (m_IdToName != nullptr && static_cast<size_t>(id) < m_IdToName->size())
                return (*m_IdToName)[id];
            return kNonInitPropertyName;
        }
        }
        return builtinName != nullptr ? builtinName(index) : kNonInitPropertyName;
    }

    // The id of the last bound name, in byte-wise order, whose ComputePropertyNameHash is the
    // hash; -1 when none. The whole map is walked so a collision resolves the same way always.
    int32_t FindIdByHash(uint32_t hash);

    void Create();

    void Destroy();

private:
    struct PendingName
    {
        FastPropertyName* handle;
        const char* name;
    };

    void Queue(FastPropertyName& handle, const char* name);
    void BindNew(FastPropertyName& handle, const char* name, NameMap& map);

    static int32_t FindBuiltinId(const char* name);

    std::atomic<NameMap*> m_NameToId{nullptr};
    NameList* m_IdToName = nullptr;
    int32_t m_NextDynamicId = 0;
    ReadWriteSpinLock m_Lock;
    PendingName m_Pending[kMaxPendingNames]{};
    int m_PendingCount = 0;
};

inline constinit FastPropertyNameRegistry g_FastPropertyNameRegistry;

namespace FastPropertyNameDetail
{
void CreateRegistry(void*);
// Serialises an early creation against another thread's.
inline constinit ReadWriteSpinLock s_CreationLock;
} // namespace FastPropertyNameDetail

// Binds at once: a handle bound at run time may live on the stack, and the queue would write
// into it after it is gone. When the registry does not exist yet it is made first (as its
// runtime static would, queued names first); only the static initializers of the engine's own
// handle table queue, through the registry's Bind.
inline void FastPropertyName::Init(const char* name)
{
    if (!g_FastPropertyNameRegistry.Exists())
    {
        ReadWriteSpinLockWriteScope lock(FastPropertyNameDetail::s_CreationLock);
        if (!g_FastPropertyNameRegistry.Exists())
            FastPropertyNameDetail::CreateRegistry(nullptr);
    }
    g_FastPropertyNameRegistry.Bind(*this, name);
}

inline const char* FastPropertyName::GetName() const
{
    return g_FastPropertyNameRegistry.GetName(index);
}

// The id of a name, binding it when it is new; engine code that needs no handle and scripts
// (through the managed Shader.PropertyToID) use it.
inline int32_t PropertyToID(const char* name)
{
    FastPropertyName handle;
    handle.Init(name);
    return handle.index;
}

inline int32_t FindPropertyIdByHash(uint32_t hash)
{
    return g_FastPropertyNameRegistry.FindIdByHash(hash);
}

namespace FastPropertyNameDetail
{
void DestroyRegistry(void*);
inline RuntimeStaticRegistrar s_RegistryStatic =
    RegisterRuntimeStaticUnnamed(&CreateRegistry, &DestroyRegistry, 0, nullptr);
} // namespace FastPropertyNameDetail
