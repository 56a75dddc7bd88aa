#pragma once
// Former names of serialized fields, so that data written before a field was renamed is still
// found: (type name, current field name) -> the set of names the field had before, all compared
// byte-wise. The process-wide registry is made by a runtime static at start-up and filled while
// classes initialize, before any loading thread runs; afterwards it is only read, by any thread.
// The scripting host keeps registries of its own (former names of script fields) and hands one
// to the SafeReadTransfer that reads a script's data.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>

class RenamedFieldRegistry
{
public:
    // Names are kept by pointer (they must outlive the registry) unless copyNames is set; copies
    // are freed with the registry.
    explicit RenamedFieldRegistry(MemoryLabel label = kMemSerialization, bool copyNames = false);
    ~RenamedFieldRegistry();
    RenamedFieldRegistry(const RenamedFieldRegistry&) = delete;
    RenamedFieldRegistry& operator=(const RenamedFieldRegistry&) = delete;

    // False (nothing stored) for a null name.
    bool Register(const char* typeName, const char* formerName, const char* currentName);
    // Whether candidate is a former name of the type's field currentName.
    bool IsFormerName(const char* typeName, const char* currentName, const char* candidate) const;
    // The former names of a field, or null when it has none.
    const dynamic_array<const char*>* FindFormerNames(const char* typeName, const char* currentName) const;
    size_t GetFieldCount() const { return m_Fields.size(); }

private:
    struct Key
    {
        const char* typeName;
        const char* currentName;
    };
    struct KeyHasher
    {
        size_t operator()(const Key& key) const;
    };
    struct KeyEqual
    {
        bool operator()(const Key& a, const Key& b) const;
    };
    using FormerNames = dynamic_array<const char*>;

    const char* Keep(const char* name);

    MemoryLabel m_Label;
    bool m_CopyNames;
    HashMap<Key, FormerNames*, KeyHasher, KeyEqual> m_Fields;
    dynamic_array<char*> m_OwnedNames;
};

// The process-wide registry; null before the runtime statics ran and after shutdown.
RenamedFieldRegistry* GetRenamedFieldRegistry();
void InitializeRenamedFieldRegistry(void* userData = nullptr);
void CleanupRenamedFieldRegistry(void* userData = nullptr);

// Adds one former name of a field of typeName to the process-wide registry.
bool RegisterRenamedField(const char* typeName, const char* formerName, const char* currentName);
// The same for the class and every class registered as derived from it.
bool RegisterRenamedFieldForDescendants(const char* className, const char* formerName,
                                        const char* currentName);
