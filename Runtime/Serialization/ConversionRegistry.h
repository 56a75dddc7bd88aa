#pragma once
// The type conversions SafeReadTransfer applies when a field's stored type differs from the
// one its code asks for: (stored type name, requested type name) -> a function that reads one
// value of the stored type at the current field and stores it converted. The map is made by a
// runtime static at start-up, filled with the allowed conversions when the persistent manager
// is created and emptied when it is destroyed; while loading threads run it is only read.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Serialization/SafeReadTransfer.h"

#include <cstddef>

using ConversionFunction = SafeReadTransfer::ConversionFunction;

class ConversionRegistry
{
public:
    ConversionRegistry();

    // Names are kept by pointer. A pair registered again keeps its first function.
    bool Register(const char* storedType, const char* requestedType, ConversionFunction function);
    ConversionFunction Find(const char* storedType, const char* requestedType) const;
    void Clear();
    size_t GetCount() const { return m_Conversions.size(); }

private:
    struct Key
    {
        const char* storedType;
        const char* requestedType;
    };
    struct KeyHasher
    {
        size_t operator()(const Key& key) const;
    };
    struct KeyEqual
    {
        bool operator()(const Key& a, const Key& b) const;
    };

    HashMap<Key, ConversionFunction, KeyHasher, KeyEqual> m_Conversions;
};

// The process-wide registry; null before the runtime statics ran and after shutdown.
ConversionRegistry* GetConversionRegistry();

// Fills the process-wide registry with every allowed conversion; emptying takes them all out.
void RegisterAllowedConversions();
void CleanupAllowedConversions();
