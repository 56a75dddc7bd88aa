/*
 * Stores, for each pair of type name and current field name, a heap-allocated list of former
 * names, and ties one shared instance to a start-up and a shutdown function. Registration looks
 * the pair up, makes its list on a miss and appends the former name unless it is already there.
 * Lookups go through the same map and then scan the list. No lock is taken here, so registering
 * must not overlap with other calls.
 */
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstring>

namespace
{
RenamedFieldRegistry* s_RenamedFieldRegistry = nullptr;

RuntimeStaticRegistrar s_RenamedFieldRegistryStatic =
    RegisterRuntimeStaticUnnamed(InitializeRenamedFieldRegistry, CleanupRenamedFieldRegistry, 0, nullptr);
} // namespace

size_t RenamedFieldRegistry::KeyHasher::operator()(const Key& key) const
{
    const TypeNameHasher hash;
    const size_t type = key.typeName != nullptr ? hash(key.typeName) : 0;
    const size_t name = key.currentName != nullptr ? hash(key.currentName) : 0;
    // The factor makes the order of the two hashes matter: 2 and 3 give 62 ^ 3 = 61, while 3 and 2
    // give 93 ^ 2 = 95.
    return type * 31u ^ name;
}

bool RenamedFieldRegistry::KeyEqual::operator()(const Key& a, const Key& b) const
{
    const TypeNameEqual equal;
    return equal(a.typeName, b.typeName) && equal(a.currentName, b.currentName);
}

RenamedFieldRegistry::RenamedFieldRegistry(MemoryLabel label, bool copyNames)
    : m_Label(label), m_CopyNames(copyNames), m_Fields(0, label), m_OwnedNames(label)
{
    // Must come before the first lookup or insert. Register refuses null names, so no stored key
    // can equal this marker.
    m_Fields.set_empty_key(Key{nullptr, nullptr});
}

RenamedFieldRegistry::~RenamedFieldRegistry()
{
    // The map holds plain pointers, so the lists are deleted by hand; m_OwnedNames stays empty
    // unless names are copied.
    for (auto& field : m_Fields)
        NIMBO_DELETE(field.second, m_Label);
    for (char* name : m_OwnedNames)
        NIMBO_FREE(m_Label, name);
}

const char* RenamedFieldRegistry::Keep(const char* name)
{
    if (!m_CopyNames)
        return name;
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(NIMBO_MALLOC(m_Label, length));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, name, length);
    m_OwnedNames.push_back(copy);
    return copy;
}

bool RenamedFieldRegistry::Register(const char* typeName, const char* formerName, const char* currentName)
{
    if (typeName == nullptr || formerName == nullptr || currentName == nullptr)
        return false;
    FormerNames* names = nullptr;
    auto found = m_Fields.find(Key{typeName, currentName});
    if (found != m_Fields.end())
        names = found->second;
    else
    {
        // Names are kept on a miss alone; the lookup above ran on the caller's pointers, so a
        // second former name for the same field adds no further copies of the key.
        const Key key{Keep(typeName), Keep(currentName)};
        if (key.typeName == nullptr || key.currentName == nullptr)
            return false;
        names = NIMBO_NEW(FormerNames, m_Label, m_Label);
        if (names == nullptr)
            return false;
        m_Fields.resize_delta(1);
        if (!m_Fields.insert({key, names}).second)
        {
            NIMBO_DELETE(names, m_Label);
            return false;
        }
    }
    for (const char* existing : *names)
        if (std::strcmp(existing, formerName) == 0)
            return true;
    const char* kept = Keep(formerName);
    if (kept == nullptr)
        return false;
    names->push_back(kept);
    return true;
}

const dynamic_array<const char*>* RenamedFieldRegistry::FindFormerNames(const char* typeName,
                                                                        const char* currentName) const
{
    if (typeName == nullptr || currentName == nullptr)
        return nullptr;
    // The map holds a pointer to the list, so the list keeps its address when the map grows; it
    // lives until the registry is destroyed.
    auto found = m_Fields.find(Key{typeName, currentName});
    return found != m_Fields.end() ? found->second : nullptr;
}

bool RenamedFieldRegistry::IsFormerName(const char* typeName, const char* currentName,
                                        const char* candidate) const
{
    const FormerNames* names = FindFormerNames(typeName, currentName);
    if (names == nullptr || candidate == nullptr)
        return false;
    for (const char* name : *names)
        if (std::strcmp(name, candidate) == 0)
            return true;
    return false;
}

RenamedFieldRegistry* GetRenamedFieldRegistry()
{
    return s_RenamedFieldRegistry;
}

void InitializeRenamedFieldRegistry(void*)
{
    if (s_RenamedFieldRegistry != nullptr)
        return;
    // The object itself comes from kMemManager and its contents from kMemSerialization, so the
    // deletion has to name kMemManager.
    s_RenamedFieldRegistry = NIMBO_NEW(RenamedFieldRegistry, kMemManager, kMemSerialization, false);
}

void CleanupRenamedFieldRegistry(void*)
{
    NIMBO_DELETE(s_RenamedFieldRegistry, kMemManager);
    s_RenamedFieldRegistry = nullptr;
}

bool RegisterRenamedField(const char* typeName, const char* formerName, const char* currentName)
{
    if (s_RenamedFieldRegistry == nullptr)
    {
        ErrorString("Renamed fields can only be registered once the renamed-field registry exists.");
        return false;
    }
    return s_RenamedFieldRegistry->Register(typeName, formerName, currentName);
}

bool RegisterRenamedFieldForDescendants(const char* className, const char* formerName,
                                        const char* currentName)
{
    // Lookups match the exact type name and do not climb to base classes, so each derived class
    // needs an entry of its own. This first call also proves that the registry exists, which the
    // direct use in the loop relies on.
    if (!RegisterRenamedField(className, formerName, currentName))
        return false;
    const TypeRecord* type = FindTypeByName(className);
    if (type == nullptr)
        return true;
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    FindAllDerivedClasses(*type, derived, false);
    bool ok = true;
    // One failure does not stop the loop: the remaining classes are still registered, and the
    // answer becomes false.
    for (const TypeRecord* record : derived)
        if (record != type && record->className != nullptr)
            ok &= s_RenamedFieldRegistry->Register(record->className, formerName, currentName);
    return ok;
}
