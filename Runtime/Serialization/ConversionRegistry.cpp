#include "Runtime/Serialization/ConversionRegistry.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>
#include <iterator>

namespace
{
ConversionRegistry* s_ConversionRegistry = nullptr;

void CreateConversionRegistry(void*)
{
    if (s_ConversionRegistry == nullptr)
        s_ConversionRegistry = NIMBO_NEW(ConversionRegistry, kMemManager);
}

void DestroyConversionRegistry(void*)
{
    NIMBO_DELETE(s_ConversionRegistry, kMemManager);
    s_ConversionRegistry = nullptr;
}

RuntimeStaticRegistrar s_ConversionRegistryStatic =
    RegisterRuntimeStaticUnnamed(CreateConversionRegistry, DestroyConversionRegistry, 0, nullptr);

// C++ conversion of the stored value: truncation keeps the low bits, extension follows the
// signedness of the stored type, anything to bool is value != 0.
template <typename Stored, typename Requested>
bool ConvertValue(void* data, SafeReadTransfer& transfer)
{
    Stored value{};
    transfer.ReadStoredScalar(value);
    if constexpr (std::is_same_v<Requested, bool>)
        *static_cast<bool*>(data) = value != 0;
    else
        *static_cast<Requested*>(data) = static_cast<Requested>(value);
    return true;
}

// A stored persistent type id: -1 (all ones at the stored width) is none; an id no class has
// gets the registry's placeholder record.
template <typename Stored>
bool ConvertTypeID(void* data, SafeReadTransfer& transfer)
{
    Stored value{};
    transfer.ReadStoredScalar(value);
    const TypeRecord* type = nullptr;
    if (value != static_cast<Stored>(-1))
    {
        const int32_t id = static_cast<int32_t>(value);
        type = FindTypeByPersistentID(id);
        if (type == nullptr)
            type = GetUnregisteredTypeRecord(id);
    }
    *static_cast<const TypeRecord**>(data) = type;
    return true;
}

struct AllowedConversion
{
    const char* storedType;
    const char* requestedType;
    ConversionFunction function;
};

// One row per (stored, requested) pair.
#define CONVERT(StoredT, stored, RequestedT, requested)                                                      \
    {                                                                                                        \
        stored, requested, &ConvertValue<StoredT, RequestedT>                                                \
    }
#define CONVERT_TO_TYPE(StoredT, stored)                                                                     \
    {                                                                                                        \
        stored, "Type*", &ConvertTypeID<StoredT>                                                             \
    }
#define TO_64(StoredT, stored)                                                                               \
    CONVERT(StoredT, stored, uint64_t, "UInt64"), CONVERT(StoredT, stored, int64_t, "SInt64")
#define TO_32(StoredT, stored)                                                                               \
    CONVERT(StoredT, stored, int32_t, "int"), CONVERT(StoredT, stored, uint32_t, "unsigned int")
#define TO_16(StoredT, stored)                                                                               \
    CONVERT(StoredT, stored, uint16_t, "UInt16"), CONVERT(StoredT, stored, int16_t, "SInt16")
#define TO_8(StoredT, stored)                                                                                \
    CONVERT(StoredT, stored, uint8_t, "UInt8"), CONVERT(StoredT, stored, int8_t, "SInt8")
#define TO_BOOL(StoredT, stored) CONVERT(StoredT, stored, bool, "bool")

// Stored bools are bytes: read as UInt8.
const AllowedConversion kAllowedConversions[] = {
    CONVERT(float, "float", double, "double"),
    CONVERT(double, "double", float, "float"),
    CONVERT(int32_t, "int", float, "float"),

    TO_64(uint64_t, "UInt64"),
    TO_32(uint64_t, "UInt64"),
    TO_16(uint64_t, "UInt64"),
    TO_8(uint64_t, "UInt64"),
    TO_BOOL(uint64_t, "UInt64"),

    TO_64(int32_t, "int"),
    TO_64(uint32_t, "unsigned int"),
    TO_32(int32_t, "int"),
    TO_32(uint32_t, "unsigned int"),
    TO_16(int32_t, "int"),
    TO_16(uint32_t, "unsigned int"),
    TO_8(int32_t, "int"),
    TO_8(uint32_t, "unsigned int"),
    TO_BOOL(int32_t, "int"),
    TO_BOOL(uint32_t, "unsigned int"),

    TO_64(uint16_t, "UInt16"),
    TO_32(uint16_t, "UInt16"),
    TO_64(int16_t, "SInt16"),
    TO_32(int16_t, "SInt16"),
    TO_16(uint16_t, "UInt16"),
    TO_16(int16_t, "SInt16"),
    TO_8(uint16_t, "UInt16"),
    TO_8(int16_t, "SInt16"),
    TO_BOOL(uint16_t, "UInt16"),
    TO_BOOL(int16_t, "SInt16"),

    TO_64(uint8_t, "UInt8"),
    TO_32(uint8_t, "UInt8"),
    TO_16(uint8_t, "UInt8"),
    TO_64(uint8_t, "bool"),
    TO_32(uint8_t, "bool"),
    TO_16(uint8_t, "bool"),
    TO_64(int8_t, "SInt8"),
    TO_32(int8_t, "SInt8"),
    TO_16(int8_t, "SInt8"),
    TO_8(uint8_t, "UInt8"),
    TO_8(int8_t, "SInt8"),
    TO_8(uint8_t, "bool"),
    TO_BOOL(uint8_t, "bool"),
    TO_BOOL(uint8_t, "UInt8"),
    TO_BOOL(int8_t, "SInt8"),

    CONVERT_TO_TYPE(int16_t, "SInt16"),
    CONVERT_TO_TYPE(uint16_t, "UInt16"),
    CONVERT_TO_TYPE(int32_t, "int"),
    CONVERT_TO_TYPE(uint32_t, "unsigned int"),
};
static_assert(std::size(kAllowedConversions) == 79, "one row per pair of the conversion table");

#undef CONVERT
#undef CONVERT_TO_TYPE
#undef TO_64
#undef TO_32
#undef TO_16
#undef TO_8
#undef TO_BOOL
} // namespace

size_t ConversionRegistry::KeyHasher::operator()(const Key& key) const
{
    const TypeNameHasher hash;
    const size_t stored = key.storedType != nullptr ? hash(key.storedType) : 0;
    const size_t requested = key.requestedType != nullptr ? hash(key.requestedType) : 0;
    return stored * 31u ^ requested;
}

bool ConversionRegistry::KeyEqual::operator()(const Key& a, const Key& b) const
{
    const TypeNameEqual equal;
    return equal(a.storedType, b.storedType) && equal(a.requestedType, b.requestedType);
}

ConversionRegistry::ConversionRegistry() : m_Conversions(0, kMemSerialization)
{
    m_Conversions.set_empty_key(Key{nullptr, nullptr});
}

bool ConversionRegistry::Register(const char* storedType, const char* requestedType,
                                  ConversionFunction function)
{
    if (storedType == nullptr || requestedType == nullptr || function == nullptr)
        return false;
    m_Conversions.resize_delta(1);
    return m_Conversions.insert({Key{storedType, requestedType}, function}).first != m_Conversions.end();
}

ConversionFunction ConversionRegistry::Find(const char* storedType, const char* requestedType) const
{
    if (storedType == nullptr || requestedType == nullptr)
        return nullptr;
    auto found = m_Conversions.find(Key{storedType, requestedType});
    return found != m_Conversions.end() ? found->second : nullptr;
}

void ConversionRegistry::Clear()
{
    HashMap<Key, ConversionFunction, KeyHasher, KeyEqual> empty(0, kMemSerialization);
    empty.set_empty_key(Key{nullptr, nullptr});
    m_Conversions.swap(empty);
}

ConversionRegistry* GetConversionRegistry()
{
    return s_ConversionRegistry;
}

void RegisterAllowedConversions()
{
    if (s_ConversionRegistry == nullptr)
        return;
    for (const AllowedConversion& conversion : kAllowedConversions)
        s_ConversionRegistry->Register(conversion.storedType, conversion.requestedType, conversion.function);
}

void CleanupAllowedConversions()
{
    if (s_ConversionRegistry != nullptr)
        s_ConversionRegistry->Clear();
}
