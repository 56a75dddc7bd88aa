/*
 * Holds the slower half of name binding: queueing before the registry exists, creation with replay
 * of that queue, insertion of names not seen before, and teardown. The inline lookup in the header
 * comes here only on a miss or when there is no map yet. The map owns the name copies, and the id
 * list points at the same copies, indexed by dynamic id.
 */
#include "Runtime/Shaders/Properties/FastPropertyName.h"

void FastPropertyNameRegistry::BindNew(FastPropertyName& handle, const char* name, NameMap& map)
{
    const int32_t builtinId = FindBuiltinId(name);
    const size_t size = strlen(name) + 1;
    // The map key is a pointer, and the caller's text may be a temporary, so the registry keeps
    // its own copy. It is made before the writer lock is taken, which keeps the locked section
    // short.
    char* copy = static_cast<char*>(AllocateWithLabel(size, kMemShader, 16, __FILE__, __LINE__));
    if (copy == nullptr)
        return;
    memcpy(copy, name, size);

    bool inserted = false;
    int32_t id;
    {
        ReadWriteSpinLockWriteScope lock(m_Lock);
        NameMap::iterator found = map.find(copy);
        if (found != map.end())
        {
            // Another thread bound it since the lookup: its entry wins, no id is drawn.
            id = found->second;
        }
        else
        {
            // Only a dynamic name draws from the counter and joins the list, so an id is also its
            // position there. Binding "_MainTex", "white", "_Color" in a new registry gives 0,
            // 0xC0000000 and 1, with "_Color" at position 1.
            id = builtinId != -1 ? builtinId : m_NextDynamicId++;
            map.emplace(copy, id);
            if (builtinId == -1)
                m_IdToName->push_back(copy);
            inserted = true;
        }
    }
    if (!inserted)
        FreeWithLabel(copy, kMemShader);
    handle.index = id;
}

// Expects a hash already masked to 28 bits: "_MainTex" is found by 0x0D6A83C9, not by its full CRC
// 0x6D6A83C9. The cost is one CRC per bound name.
int32_t FastPropertyNameRegistry::FindIdByHash(uint32_t hash)
{
    ReadWriteSpinLockReadScope lock(m_Lock);
    const NameMap* map = m_NameToId.load(std::memory_order_acquire);
    int32_t id = -1;
    if (map == nullptr)
        return id;
    for (const auto& entry : *map)
        if (ComputePropertyNameHash(entry.first) == hash)
            id = entry.second;
    return id;
}

void FastPropertyNameRegistry::Create()
{
    if (Exists())
        return;
    m_IdToName = NIMBO_NEW(NameList, kMemShader, kMemDynamicArray);
    // A non-null map is what makes the registry exist for others, so the list must be in place
    // before this store.
    m_NameToId.store(NIMBO_NEW(NameMap, kMemShader), std::memory_order_release);
    // With the map set, Bind now assigns ids instead of queueing again. The queue is not emptied,
    // so its count can still be read afterwards.
    for (int i = 0; i < m_PendingCount; ++i)
        Bind(*m_Pending[i].handle, m_Pending[i].name);
}

void FastPropertyNameRegistry::Destroy()
{
    NameMap* map = m_NameToId.exchange(nullptr, std::memory_order_acq_rel);
    if (map == nullptr)
        return;
    // The list shares these copies, so they are freed once, through the map's keys. Deleting the
    // map afterwards compares no keys.
    for (const auto& entry : *map)
        FreeWithLabel(const_cast<char*>(entry.first), kMemShader);
    NIMBO_DELETE(map, kMemShader);
    NIMBO_DELETE(m_IdToName, kMemShader);
    m_IdToName = nullptr;
}

void FastPropertyNameRegistry::Queue(FastPropertyName& handle, const char* name)
{
    if (m_PendingCount >= kMaxPendingNames)
    {
        char message[256];
        snprintf(message, sizeof(message),
                 "Too many shader property names bound before start-up (%d); \"%s\" stays unbound",
                 kMaxPendingNames, name);
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return;
    }
    // Stores both pointers as they are: handle and text must live until the replay.
    m_Pending[m_PendingCount++] = PendingName{&handle, name};
}

// The first table that knows the name wins, in the order vector, matrix, texture. "white" is
// texture 0 and yields 0xC0000000.
int32_t FastPropertyNameRegistry::FindBuiltinId(const char* name)
{
    const BuiltinShaderParamNameLookup& lookup = GetBuiltinShaderParamNameLookup();
    int index;
    if (lookup.vectorIndex && (index = lookup.vectorIndex(name)) >= 0)
        return kBuiltinVectorPropertyBit | index;
    if (lookup.matrixIndex && (index = lookup.matrixIndex(name)) >= 0)
        return kBuiltinMatrixPropertyBit | index;
    if (lookup.textureIndex && (index = lookup.textureIndex(name)) >= 0)
        return kBuiltinTexturePropertyBit | index;
    return -1;
}

namespace FastPropertyNameDetail
{
void CreateRegistry(void*)
{
    // The tables come first because creation replays the queue, and each new name is looked up in
    // them.
    if (GetBuiltinShaderParamNameRegistryHooks().initialize != nullptr)
        GetBuiltinShaderParamNameRegistryHooks().initialize();
    g_FastPropertyNameRegistry.Create();
}

void DestroyRegistry(void*)
{
    g_FastPropertyNameRegistry.Destroy();
    if (GetBuiltinShaderParamNameRegistryHooks().cleanup != nullptr)
        GetBuiltinShaderParamNameRegistryHooks().cleanup();
}
} // namespace FastPropertyNameDetail
