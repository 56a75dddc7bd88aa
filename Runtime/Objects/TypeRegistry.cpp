/*
 * Keeps the records of all registered types, finds them by id or name, and numbers them so that a
 * type and everything derived from it occupy one contiguous range of indices. Types are registered
 * first; InitializeAllTypes then builds the inheritance tree, numbers it and fills the runtime
 * type table and the range tables, which range queries and searches for derived types depend on.
 * Ids nobody registered can be given placeholder records, cached under a lock of their own. The
 * free functions at the end forward to one global registry and return an empty result while it
 * doesn't exist.
 */
#include "Runtime/Objects/TypeRegistry.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"

namespace
{
TypeRegistry* s_TypeRegistry = nullptr;
// Constant-initialized, so it is usable before any dynamic initializer runs.
constinit RuntimeTypeArray s_RuntimeTypeTable{};

// The answer for ids without a range; a count of 0 means it covers no type.
constexpr TypeRange kEmptyTypeRange{kUndefinedRuntimeTypeIndex, 0};
constexpr int32_t kNoNode = -1;
} // namespace

TypeRegistry::TypeRegistry(RuntimeTypeArray* runtimeTypes) : m_RuntimeTypes(runtimeTypes)
{
    // The hash maps reserve one key to mark free slots, and it must be set before use. That key
    // can never be stored, which is why null names and kEmptyIDKey get separate handling below.
    m_ByName.set_empty_key(nullptr);
    m_ByID.set_empty_key(kEmptyIDKey);
    m_Unregistered.set_empty_key(kEmptyIDKey);
}

// Only placeholder records are allocated here. Registered records live in storage supplied by
// whoever registered them and are not freed.
TypeRegistry::~TypeRegistry()
{
    for (auto& entry : m_Unregistered)
        NIMBO_FREE(kMemBaseObject, entry.second);
    NIMBO_FREE(kMemBaseObject, m_UnregisteredAtEmptyKey);
}

void TypeRegistry::RegisterType(const TypeRegistrationDesc& desc)
{
    TypeRecord* record = desc.typeRecordStorage;
    if (record == nullptr)
        return;
    const int32_t id = desc.init.persistentTypeID;
    auto existing = m_ByID.find(id);
    // A duplicate id is reported, but registration continues and the newer record takes over the
    // id. The message is formatted before the record is overwritten, since both may share the same
    // storage.
    if (existing != m_ByID.end())
    {
        const core::string message =
            Format("ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
                   id, desc.init.className, existing->second->className);
        ErrorString(message);
    }

    *record = desc.init;

    if (existing != m_ByID.end())
        existing->second = record;
    else if (id != kEmptyIDKey)
    {
        m_ByID.resize_delta(1);
        m_ByID.insert({id, record});
    }

    if (id > m_HighestPersistentID)
        m_HighestPersistentID = id;

    // Hooks sit in an array indexed by id, so a negative id can't have any. Registering id 5 first
    // grows the array to 6 entries, with null hooks in the gaps.
    if ((desc.classInitHook != nullptr || desc.classPostInitHook != nullptr ||
         desc.classCleanupHook != nullptr) &&
        id >= 0)
    {
        if (m_Hooks.size() < static_cast<size_t>(id) + 1)
            m_Hooks.resize_initialized(static_cast<size_t>(id) + 1, Hooks{nullptr, nullptr, nullptr});
        m_Hooks[id] = Hooks{desc.classInitHook, desc.classPostInitHook, desc.classCleanupHook};
    }

    // Types excluded from lookup are still found by id, just not by name. When two types share a
    // name, the one registered later wins.
    if (record->excludeFromLookup == 0 && record->className != nullptr)
    {
        auto named = m_ByName.find(record->className);
        if (named != m_ByName.end())
            named->second = record;
        else
        {
            m_ByName.resize_delta(1);
            m_ByName.insert({record->className, record});
        }
    }
}

void TypeRegistry::RegisterPseudoType(int32_t persistentTypeID, TypeRecord* storage, const char* name,
                                      const char* classNamespace)
{
    // Zeroing the descriptor leaves a pseudo type without a base or hooks, so it becomes a root of
    // its own in the numbering.
    TypeRegistrationDesc desc{};
    desc.init.className = name;
    desc.init.classNamespace = classNamespace;
    desc.init.persistentTypeID = persistentTypeID;
    desc.init.runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    desc.typeRecordStorage = storage;
    RegisterType(desc);
}

// Adds a record after its bases and returns its node index; a record already added is returned as
// is. Bases come in through baseType, so even one that never registered gets a node.
int32_t TypeRegistry::AddNode(dynamic_array<Node>& nodes, TypeRecord* record)
{
    // Until the numbering, runtimeTypeIndex holds the record's node index.
    const uint32_t stored = record->runtimeTypeIndex;
    // The stored number may be left over from an earlier numbering or be undefined, so it is
    // trusted only if the node at that position really holds this record.
    if (stored < nodes.size() && nodes[stored].record == record)
        return static_cast<int32_t>(stored);

    int32_t parent = kNoNode;
    if (record->baseType != nullptr)
        parent = AddNode(nodes, record->baseType);

    const int32_t index = static_cast<int32_t>(nodes.size());
    nodes.push_back(Node{record, kNoNode, kNoNode});
    record->runtimeTypeIndex = static_cast<uint32_t>(index);

    if (parent != kNoNode)
    {
        // Siblings stay sorted by name, compared as unsigned bytes.
        int32_t* link = &nodes[parent].firstChild;
        while (*link != kNoNode && std::strcmp(nodes[*link].record->className, record->className) < 0)
            link = &nodes[*link].nextSibling;
        nodes[index].nextSibling = *link;
        *link = index;
    }
    return index;
}

// Numbers a node before its children and returns the next free index. If a base has children A and
// B, and A has one child, the base gets 0, A 1, A's child 2 and B 3. The counts are then 4, 2, 1
// and 1, because descendantCount includes the type itself.
uint32_t TypeRegistry::NumberSubtree(dynamic_array<Node>& nodes, int32_t node, uint32_t nextIndex)
{
    TypeRecord* record = nodes[node].record;
    const uint32_t first = nextIndex++;
    record->runtimeTypeIndex = first;
    for (int32_t child = nodes[node].firstChild; child != kNoNode; child = nodes[child].nextSibling)
        nextIndex = NumberSubtree(nodes, child, nextIndex);
    record->descendantCount = nextIndex - first;
    return nextIndex;
}

uint32_t TypeRegistry::AssignTypeIndices()
{
    dynamic_array<Node> nodes(kMemTempAlloc);
    nodes.reserve(m_ByID.size() + 1);

    // The type with id 0 goes in first, even if excluded from lookup, so that its tree is numbered
    // from 0 whatever the hash order.
    auto root = m_ByID.find(0);
    if (root != m_ByID.end())
        AddNode(nodes, root->second);
    for (auto& entry : m_ByID)
        if (entry.second->excludeFromLookup == 0)
            AddNode(nodes, entry.second);

    // Every record that got a node is renumbered, bases that never registered included:
    // leaving one of those with its node index would keep its whole subtree unnumbered.
    for (auto& entry : m_ByID)
        entry.second->runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    for (Node& node : nodes)
        node.record->runtimeTypeIndex = kUndefinedRuntimeTypeIndex;

    uint32_t nextIndex = 0;
    // Bases always precede derived types in nodes, so a node still unnumbered here is a root; the
    // rest were reached through their parents. In another order, a derived type could be numbered
    // on its own and then again under its base.
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].record->runtimeTypeIndex == kUndefinedRuntimeTypeIndex)
            nextIndex = NumberSubtree(nodes, static_cast<int32_t>(i), nextIndex);
    return nextIndex;
}

void TypeRegistry::InitializeAllTypes()
{
    const uint32_t count = AssignTypeIndices();
    // Going over the limit is only logged, and the full count is stored below. Code that indexes
    // the table must therefore check the capacity as well as the count.
    if (count > kRuntimeTypeTableCapacity)
    {
        const core::string message =
            Format("Too many types registered: %u of at most %d runtime type indices.", count,
                   kRuntimeTypeTableCapacity);
        ErrorString(message);
    }
    m_RuntimeTypes->count = count;

    // Clearing first makes the resize reset every slot, so a repeated call keeps no ranges from
    // the previous numbering.
    m_TypeRangeByPersistentID.clear();
    m_TypeRangeByPersistentID.resize_initialized(kTypeRangeByPersistentIDCount, kEmptyTypeRange);
    m_TypeRangeByPseudoID.clear();
    m_TypeRangeByPseudoID.resize_initialized(kPseudoTypeCount, kEmptyTypeRange);

    for (auto& entry : m_ByID)
    {
        const TypeRecord* record = entry.second;
        if (record->excludeFromLookup != 0)
            continue;
        const int32_t id = record->persistentTypeID;
        // Ids outside both intervals get no range entry, but their records still go into the
        // runtime type table.
        if (id >= 0 && id < kTypeRangeByPersistentIDCount)
            m_TypeRangeByPersistentID[id] = record->GetRange();
        else if (id >= kFirstPseudoTypeID && id < kFirstPseudoTypeID + kPseudoTypeCount)
            m_TypeRangeByPseudoID[id - kFirstPseudoTypeID] = record->GetRange();
        if (record->runtimeTypeIndex < kRuntimeTypeTableCapacity)
            m_RuntimeTypes->types[record->runtimeTypeIndex] = record;
    }
}

// Runs in ascending id order, which need not put bases before derived types. The other two hook
// passes use the same order.
void TypeRegistry::CallClassInitHooks()
{
    for (const Hooks& hooks : m_Hooks)
        if (hooks.init != nullptr)
            hooks.init();
}

void TypeRegistry::CallClassPostInitHooks()
{
    for (const Hooks& hooks : m_Hooks)
        if (hooks.postInit != nullptr)
            hooks.postInit();
}

void TypeRegistry::CallClassCleanupHooks()
{
    for (const Hooks& hooks : m_Hooks)
        if (hooks.cleanup != nullptr)
            hooks.cleanup();
}

const TypeRecord* TypeRegistry::FindTypeByPersistentID(int32_t id) const
{
    auto it = m_ByID.find(id);
    return it != m_ByID.end() ? it->second : nullptr;
}

// An exact match is a hash lookup. Ignoring case scans every name, and if several differ only in
// case, the hash order decides which one is returned.
const TypeRecord* TypeRegistry::FindTypeByName(const char* name, bool caseInsensitive) const
{
    if (name == nullptr)
        return nullptr;
    if (!caseInsensitive)
    {
        auto it = m_ByName.find(name);
        return it != m_ByName.end() ? it->second : nullptr;
    }
    for (const auto& entry : m_ByName)
        if (StrICmp(entry.first, name) == 0)
            return entry.second;
    return nullptr;
}

// Builds a placeholder with size -1 and no runtime index. Its descendant count is 0, so it covers
// no types.
TypeRecord* TypeRegistry::NewUnregisteredRecord(int32_t id)
{
    TypeRecord* record = static_cast<TypeRecord*>(NIMBO_MALLOC(kMemBaseObject, sizeof(TypeRecord)));
    *record = TypeRecord{};
    record->className = "[UNREGISTERED]";
    record->classNamespace = "";
    record->persistentTypeID = id;
    record->size = -1;
    record->runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    return record;
}

// Returns the same record for an id on repeated calls, so callers can compare pointers. The common
// case needs only the read lock; a miss allocates with no lock held and then takes the write lock.
const TypeRecord* TypeRegistry::GetUnregisteredTypeRecord(int32_t id)
{
    {
        ReadWriteLock::AutoReadLock lock(m_UnregisteredLock);
        if (id == kEmptyIDKey)
        {
            if (m_UnregisteredAtEmptyKey != nullptr)
                return m_UnregisteredAtEmptyKey;
        }
        else
        {
            auto it = m_Unregistered.find(id);
            if (it != m_Unregistered.end())
                return it->second;
        }
    }

    TypeRecord* fresh = NewUnregisteredRecord(id);
    ReadWriteLock::AutoWriteLock lock(m_UnregisteredLock);
    // Another thread may have stored a record between the two locks. The state is checked again,
    // and the stored record wins over the fresh one.
    if (id == kEmptyIDKey)
    {
        if (m_UnregisteredAtEmptyKey == nullptr)
            m_UnregisteredAtEmptyKey = fresh;
        else
            NIMBO_FREE(kMemBaseObject, fresh);
        return m_UnregisteredAtEmptyKey;
    }
    m_Unregistered.resize_delta(1);
    auto inserted = m_Unregistered.insert({id, fresh});
    if (inserted.first == m_Unregistered.end())
    {
        // The cache could not grow: the record stays the caller's for the process lifetime.
        return fresh;
    }
    // The insert found an entry made in the meantime, so the fresh record is surplus and the
    // existing one is returned.
    if (!inserted.second)
        NIMBO_FREE(kMemBaseObject, fresh);
    return inserted.first->second;
}

// Gives an empty string, not null, for an unknown id or a record without a name.
const char* TypeRegistry::PersistentIDToClassName(int32_t id) const
{
    const TypeRecord* record = FindTypeByPersistentID(id);
    return record != nullptr && record->className != nullptr ? record->className : "";
}

int32_t TypeRegistry::ClassNameToPersistentID(const char* name) const
{
    const TypeRecord* record = FindTypeByName(name, false);
    return record != nullptr ? record->persistentTypeID : -1;
}

// Appends to out without clearing it, starting with the type itself unless that is filtered out. A
// type at index 4 with a count of 3 yields indices 4, 5 and 6.
void TypeRegistry::FindAllDerivedClasses(const TypeRecord& type, dynamic_array<const TypeRecord*>& out,
                                         bool onlyNonAbstract) const
{
    out.reserve(out.size() + type.descendantCount);
    const uint32_t end = type.runtimeTypeIndex + type.descendantCount;
    for (uint32_t index = type.runtimeTypeIndex; index < end && index < m_RuntimeTypes->count &&
                                                 index < static_cast<uint32_t>(kRuntimeTypeTableCapacity);
         ++index)
    {
        const TypeRecord* record = m_RuntimeTypes->types[index];
        // Slots can be empty: a base that was numbered but never registered takes an index without
        // being entered in the table.
        if (record == nullptr || (onlyNonAbstract && record->isAbstract != 0))
            continue;
        out.push_back(record);
    }
}

void TypeRegistry::FindAllDerivedClassIDs(int32_t id, dynamic_array<int32_t>& out, bool onlyNonAbstract) const
{
    const TypeRecord* type = FindTypeByPersistentID(id);
    if (type == nullptr)
        return;
    dynamic_array<const TypeRecord*> records(kMemTempAlloc);
    FindAllDerivedClasses(*type, records, onlyNonAbstract);
    out.reserve(out.size() + records.size());
    for (const TypeRecord* record : records)
        out.push_back(record->persistentTypeID);
}

void TypeRegistry::SetRuntimeFlag(int32_t id)
{
    auto it = m_ByID.find(id);
    if (it != m_ByID.end())
        it->second->runtimeFlag = 1;
}

TypeRange TypeRegistry::GetTypeRangeByPersistentID(int32_t id) const
{
    // The size check also covers calls made before InitializeAllTypes, when the table is still
    // empty.
    if (id < 0 || static_cast<size_t>(id) >= m_TypeRangeByPersistentID.size())
        return kEmptyTypeRange;
    return m_TypeRangeByPersistentID[id];
}

TypeRange TypeRegistry::GetTypeRangeByPseudoID(int32_t id) const
{
    // Widened to 64 bits so that subtracting from an extreme id can't overflow.
    const int64_t slot = static_cast<int64_t>(id) - kFirstPseudoTypeID;
    if (slot < 0 || static_cast<size_t>(slot) >= m_TypeRangeByPseudoID.size())
        return kEmptyTypeRange;
    return m_TypeRangeByPseudoID[static_cast<size_t>(slot)];
}

TypeRegistry* GetTypeRegistry()
{
    return s_TypeRegistry;
}

RuntimeTypeArray& GetRuntimeTypeTable()
{
    return s_RuntimeTypeTable;
}

// Repeated calls keep the existing registry. It is given the static table, so GetRuntimeTypeTable
// shows the numbering this registry produces.
void CreateGlobalTypeRegistry()
{
    if (s_TypeRegistry == nullptr)
        s_TypeRegistry = NIMBO_NEW(TypeRegistry, kMemBaseObject, &s_RuntimeTypeTable);
}

void DestroyGlobalTypeRegistry()
{
    NIMBO_DELETE(s_TypeRegistry, kMemBaseObject);
    // Resetting the pointer puts the free functions back on their empty results and lets the
    // registry be created again.
    s_TypeRegistry = nullptr;
}

const TypeRecord* FindTypeByPersistentID(int32_t id)
{
    return s_TypeRegistry != nullptr ? s_TypeRegistry->FindTypeByPersistentID(id) : nullptr;
}

const TypeRecord* GetUnregisteredTypeRecord(int32_t id)
{
    return s_TypeRegistry != nullptr ? s_TypeRegistry->GetUnregisteredTypeRecord(id) : nullptr;
}

const TypeRecord* FindTypeByName(const char* name, bool caseInsensitive)
{
    return s_TypeRegistry != nullptr ? s_TypeRegistry->FindTypeByName(name, caseInsensitive) : nullptr;
}

const char* PersistentIDToClassName(int32_t id)
{
    return s_TypeRegistry != nullptr ? s_TypeRegistry->PersistentIDToClassName(id) : "";
}

int32_t ClassNameToPersistentID(const char* name)
{
    return s_TypeRegistry != nullptr ? s_TypeRegistry->ClassNameToPersistentID(name) : -1;
}

// Without a registry, out is left untouched, so anything the caller already put there remains.
void FindAllDerivedClasses(const TypeRecord& type, dynamic_array<const TypeRecord*>& out,
                           bool onlyNonAbstract)
{
    if (s_TypeRegistry != nullptr)
        s_TypeRegistry->FindAllDerivedClasses(type, out, onlyNonAbstract);
}

void FindAllDerivedClassIDs(int32_t id, dynamic_array<int32_t>& out, bool onlyNonAbstract)
{
    if (s_TypeRegistry != nullptr)
        s_TypeRegistry->FindAllDerivedClassIDs(id, out, onlyNonAbstract);
}

TypeRange TypeRangeByPersistentID(int32_t id)
{
    return s_TypeRegistry != nullptr ? s_TypeRegistry->GetTypeRangeByPersistentID(id) : kEmptyTypeRange;
}

TypeRange TypeRangeByPseudoID(int32_t id)
{
    return s_TypeRegistry != nullptr ? s_TypeRegistry->GetTypeRangeByPseudoID(id) : kEmptyTypeRange;
}
