#pragma once
// The type registry: one record per engine class (and per pseudo type), registered on the main
// thread at start-up, then numbered once so that a class and all its descendants occupy one
// contiguous range of runtime type indices. After `TypeRegistry::InitializeAllTypes` the
// registry is read-only and any thread may query it; only the cache of records for
// unregistered class ids still changes, under its own reader/writer lock. Registering after
// the numbering is not supported: such a class has no runtime type index.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ReadWriteLock.h"

#include <cstdint>
#include <cstring>

class Object;
enum class ObjectCreationMode : int32_t;
using ObjectFactory = Object* (*)(MemoryLabel label, ObjectCreationMode mode);
using ClassHook = void (*)();

inline constexpr uint32_t kUndefinedRuntimeTypeIndex = 0x80000000u;
// The flags word of an object keeps 11 bits of type index; all ones means "not cached yet".
inline constexpr uint32_t kMaxRuntimeTypeIndex = 2046;
inline constexpr int kRuntimeTypeTableCapacity = 1025;
inline constexpr int32_t kTypeRangeByPersistentIDCount = 365; // ids 0..364
inline constexpr int32_t kFirstPseudoTypeID = 100000;
inline constexpr int32_t kPseudoTypeCount = 12;

// A type's slice of runtime type indices; empty ({kUndefinedRuntimeTypeIndex, 0}) when unknown.
struct TypeRange
{
    uint32_t runtimeTypeIndex;
    uint32_t descendantCount;

    bool Contains(uint32_t index) const { return index - runtimeTypeIndex < descendantCount; }
};

struct TypeRecord
{
    TypeRecord* baseType;
    ObjectFactory factory;
    const char* className;
    const char* classNamespace;
    int32_t persistentTypeID;
    int32_t size;
    uint32_t runtimeTypeIndex;
    uint32_t descendantCount;
    uint8_t isAbstract;
    uint8_t classFlag;
    uint8_t runtimeFlag;
    uint8_t excludeFromLookup;

    TypeRange GetRange() const { return TypeRange{runtimeTypeIndex, descendantCount}; }
    bool IsDerivedFrom(const TypeRecord& other) const
    {
        return runtimeTypeIndex - other.runtimeTypeIndex < other.descendantCount;
    }
};

struct TypeRegistrationDesc
{
    TypeRecord init; // copied into the storage; its index fields are overwritten by the numbering
    TypeRecord* typeRecordStorage;
    ClassHook classInitHook;
    ClassHook classPostInitHook;
    ClassHook classCleanupHook;
};

// Entry 0 of the table proper is the count; types[i] is the record of runtime type index i.
struct RuntimeTypeArray
{
    uint32_t count;
    const TypeRecord* types[kRuntimeTypeTableCapacity];
};

// 32-bit FNV-1a.
inline constexpr uint32_t kFNV1aOffsetBasis = 0x811c9dc5u;
inline constexpr uint32_t kFNV1aPrime = 16777619u;

struct TypeNameHasher
{
    size_t operator()(const char* name) const
    {
        uint32_t h = kFNV1aOffsetBasis;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
            h = (h ^ *p) * kFNV1aPrime;
        return h;
    }
};
struct TypeNameEqual
{
    bool operator()(const char* a, const char* b) const
    {
        return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
    }
};
// The id's four bytes, most significant first.
struct PersistentTypeIDHasher
{
    size_t operator()(int32_t id) const
    {
        const uint32_t u = static_cast<uint32_t>(id);
        uint32_t h = kFNV1aOffsetBasis;
        for (int shift = 24; shift >= 0; shift -= 8)
            h = (h ^ ((u >> shift) & 0xffu)) * kFNV1aPrime;
        return h;
    }
};

class TypeRegistry
{
public:
    // The table filled by InitializeAllTypes; the process-wide registry uses the global one.
    explicit TypeRegistry(RuntimeTypeArray* runtimeTypes);
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    void RegisterType(const TypeRegistrationDesc& desc);
    void RegisterPseudoType(int32_t persistentTypeID, TypeRecord* storage, const char* name,
                            const char* classNamespace);

    // Numbers every registered record; answers how many indices were handed out.
    uint32_t AssignTypeIndices();
    void InitializeAllTypes();

    void CallClassInitHooks();
    void CallClassPostInitHooks();
    void CallClassCleanupHooks();

    const TypeRecord* FindTypeByPersistentID(int32_t id) const;
    const TypeRecord* FindTypeByName(const char* name, bool caseInsensitive) const;
    // The shared "[UNREGISTERED]" record for an id; any thread.
    const TypeRecord* GetUnregisteredTypeRecord(int32_t id);
    const char* PersistentIDToClassName(int32_t id) const;
    int32_t ClassNameToPersistentID(const char* name) const;
    void FindAllDerivedClasses(const TypeRecord& type, dynamic_array<const TypeRecord*>& out,
                               bool onlyNonAbstract) const;
    void FindAllDerivedClassIDs(int32_t id, dynamic_array<int32_t>& out, bool onlyNonAbstract) const;
    // The id must be registered; an unknown id changes nothing.
    void SetRuntimeFlag(int32_t id);

    TypeRange GetTypeRangeByPersistentID(int32_t id) const;
    TypeRange GetTypeRangeByPseudoID(int32_t id) const;

    int32_t GetHighestPersistentID() const { return m_HighestPersistentID; }
    const RuntimeTypeArray& GetRuntimeTypes() const { return *m_RuntimeTypes; }

private:
    struct Hooks
    {
        ClassHook init;
        ClassHook postInit;
        ClassHook cleanup;
    };
    struct Node
    {
        TypeRecord* record;
        int32_t firstChild;
        int32_t nextSibling;
    };
    using ByNameMap = HashMap<const char*, TypeRecord*, TypeNameHasher, TypeNameEqual>;
    using ByIDMap = HashMap<int32_t, TypeRecord*, PersistentTypeIDHasher>;

    // Persistent ids come from files too: no id may be a reserved key of the by-id maps.
    static constexpr int32_t kEmptyIDKey = INT32_MIN;

    int32_t AddNode(dynamic_array<Node>& nodes, TypeRecord* record);
    uint32_t NumberSubtree(dynamic_array<Node>& nodes, int32_t node, uint32_t nextIndex);
    static TypeRecord* NewUnregisteredRecord(int32_t id);

    int32_t m_HighestPersistentID = 0;
    dynamic_array<TypeRange> m_TypeRangeByPersistentID{kMemBaseObject};
    dynamic_array<TypeRange> m_TypeRangeByPseudoID{kMemBaseObject};
    RuntimeTypeArray* m_RuntimeTypes;
    dynamic_array<Hooks> m_Hooks{kMemPermanent};
    ByNameMap m_ByName{0, kMemPermanent};
    ByIDMap m_ByID{0, kMemPermanent};
    ByIDMap m_Unregistered{0, kMemPermanent};
    TypeRecord* m_UnregisteredAtEmptyKey = nullptr;
    ReadWriteLock m_UnregisteredLock;
};

// The process-wide registry and its table; null before the runtime statics ran.
TypeRegistry* GetTypeRegistry();
RuntimeTypeArray& GetRuntimeTypeTable();

// Forwarders to the process-wide registry; they answer null, "" or -1 while it does not exist.
const TypeRecord* FindTypeByPersistentID(int32_t id);
const TypeRecord* GetUnregisteredTypeRecord(int32_t id);
const TypeRecord* FindTypeByName(const char* name, bool caseInsensitive = false);
const char* PersistentIDToClassName(int32_t id);
int32_t ClassNameToPersistentID(const char* name);
void FindAllDerivedClasses(const TypeRecord& type, dynamic_array<const TypeRecord*>& out,
                           bool onlyNonAbstract);
void FindAllDerivedClassIDs(int32_t id, dynamic_array<int32_t>& out, bool onlyNonAbstract);
TypeRange TypeRangeByPersistentID(int32_t id);
TypeRange TypeRangeByPseudoID(int32_t id);

// Made and released by the runtime static that also owns the instance-id map, so that the
// registry exists before any class registers.
void CreateGlobalTypeRegistry();
void DestroyGlobalTypeRegistry();
