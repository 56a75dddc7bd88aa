#pragma once
// Reads an object whose stored layout (the TypeTree kept with its data) differs from the one
// its class's Transfer produces now. Each field the code visits is looked up by name (or by a
// former name) among the stored children of the current field, the reader is placed at the
// stored bytes, and the value is read directly, through a registered type conversion, or not
// at all. A field that is not stored, or stored as a type that cannot be converted, keeps its
// value. Reads never fail a field: bytes outside the object read as zeros and are reported once
// by the cursor, and counts read from the data are checked against the bytes that remain.
//
// Fields visited in stored order are found at the cached next child without rescanning, and
// array elements of variable size are located from the last element found, so reading in order
// is linear. One SafeReadTransfer per object read, on one thread; its Transfer must leave both
// stacks empty.
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/SafeReadFixedSizeReads.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTypeNames.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>

class RenamedFieldRegistry;
class SafeReadTransfer;

// Shared routine of every string field: an "Array" of "char" below a "string" node.
void TransferString_SafeRead(core::string& data, const char* name, SafeReadTransfer& transfer);

class SafeReadTransfer final : public TransferBase
{
public:
    // Reads one value of the current field's stored type and stores it converted.
    using ConversionFunction = bool (*)(void* data, SafeReadTransfer& transfer);

    enum FieldResult
    {
        kFieldAbsent = 0,
        kFieldNeedsConversion = -1,
        kFieldMatchesType = 1,
        kFieldMatchesTypeFixedSize = 2,
    };

    SafeReadTransfer();
    ~SafeReadTransfer();
    SafeReadTransfer(const SafeReadTransfer&) = delete;
    SafeReadTransfer& operator=(const SafeReadTransfer&) = delete;

    // Starts one object read; the caller then binds the returned reader with
    // InitRead (source, basePosition, size).
    CachedStreamReader& Init(const TypeTreeIterator& storedRoot, size_t basePosition, size_t size,
                             uint32_t flags, MemoryLabel label);
    // Former names consulted before the process-wide ones (the scripting host's script fields).
    void SetScriptRenamedFieldRegistry(const RenamedFieldRegistry* registry)
    {
        m_ScriptRenamedFields = registry;
    }
    const RenamedFieldRegistry* GetScriptRenamedFieldRegistry() const { return m_ScriptRenamedFields; }

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }

    // A FieldResult; unless kFieldAbsent the field is pushed and EndTransfer must follow. The
    // conversion (may be null) receives the registered conversion for kFieldNeedsConversion.
    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion,
                      bool allowTypeMismatch);
    void EndTransfer();
    // False when the array is not stored; else the stored element count, 0 when it cannot be
    // backed by the bytes that remain. EndArrayTransfer must follow a true answer.
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& size);
    void EndArrayTransfer();

    void SetVersion(int version);
    bool IsCurrentVersion() const;
    bool IsFileVersion(int version) const;
    bool IsFileVersionAtMost(int version) const;

    // The byte count of a stored "TypelessData" array (0 when absent or corrupt); the reader is
    // left at its first byte, where ReadTypelessData reads (or skips, for a null buffer) them.
    void ReadTypelessDataHeader(const char* name, uint32_t& size);
    void ReadTypelessData(uint32_t size, void* buffer);

    // The type name the current field is known under for former-name lookups of its children.
    void SetTypeNameOfCurrent(const char* typeName);

    // Stored positions come from the tree, so there is nothing to pad; transfers that align
    // (a Gradient) call it all the same.
    void Align() {}

    template <typename T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferMetaFlags);
    // An array stored under another container type name than "vector" (a "set" of ints).
    template <typename T>
    void TransferArray(T& data, const char* name, const char* containerTypeName,
                       uint32_t = kNoTransferMetaFlags)
    {
        TransferField(data, name, containerTypeName);
    }

    // One value of sizeof(T) bytes at the current field's stored position (byte-reversed under
    // kSwapEndianess); what conversion functions read.
    template <typename T>
    void ReadStoredScalar(T& out);
    void ReadStoredBytes(void* out, size_t size);

    // The current field's 2, 4 or 8 bytes at its stored position, wherever the cursor stands, so
    // fields may be read in any order; reversed as a whole under kSwapEndianess. Inline: the
    // usual case is a bounds test and a copy from the loaded block.
    template <typename T>
    void ReadValue16(T& out)
    {
        static_assert(sizeof(T) == 2 && std::is_trivially_copyable_v<T>);
        ReadFixedSizeAtNode<2>(*this, &out);
    }
    template <typename T>
    void ReadUInt32AtNode(T& out)
    {
        static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>);
        ReadFixedSizeAtNode<4>(*this, &out);
    }
    template <typename T>
    void Read8BytesAtNode(T& out)
    {
        static_assert(sizeof(T) == 8 && std::is_trivially_copyable_v<T>);
        ReadFixedSizeAtNode<8>(*this, &out);
    }
    // One whole 4-byte field. Not stored: value untouched and nothing to end. Stored as another
    // type: converted when a conversion is registered, else untouched.
    template <typename T>
    void TransferNamed4Bytes(T& value, const char* name, const char* typeName,
                             uint32_t metaFlags = kNoTransferMetaFlags)
    {
        static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>);
        ::TransferNamed4Bytes(*this, &value, name, typeName, metaFlags);
    }
    void TransferUInt32(uint32_t& value, const char* name, uint32_t metaFlags = kNoTransferMetaFlags)
    {
        ::TransferUInt32(*this, value, name, metaFlags);
    }

    // Where node's stored data ends when it starts at position.
    size_t SkipNode(const TypeTreeIterator& node, size_t position);

    CachedStreamReader& GetCachedReader() { return m_Cache; }
    size_t GetCurrentFieldPosition() const
    {
        return m_CurrentStackInfo ? m_CurrentStackInfo->bytePosition : 0;
    }
    TypeTreeIterator GetCurrentStoredNode() const
    {
        return m_CurrentStackInfo ? m_CurrentStackInfo->type : TypeTreeIterator();
    }
    bool DidReadLastField() const { return m_DidReadLastField; }
    size_t GetFieldStackDepth() const { return m_StackInfo.size(); }
    size_t GetArrayStackDepth() const { return m_PositionInArray.size(); }

    // Moves the current field to another stored position of the same layout (the next element
    // of a fixed-size array read in turn); its children are searched from the first again.
    void MoveCurrentFieldTo(size_t position)
    {
        if (m_CurrentStackInfo == nullptr)
            return;
        m_CurrentStackInfo->bytePosition = position;
        m_CurrentStackInfo->cachedBytePosition = position;
        m_CurrentStackInfo->cachedIterator = m_CurrentStackInfo->type.Children();
    }

    // Restarts element numbering of the innermost array (after probing its first element).
    void ResetArrayPosition()
    {
        if (m_CurrentArrayPosition)
            *m_CurrentArrayPosition = 0;
    }

private:
    struct StackedInfo
    {
        TypeTreeIterator type;
        const char* currentTypeName;
        size_t bytePosition;
        int version;
        size_t cachedBytePosition;
        TypeTreeIterator cachedIterator;
    };
    struct ArrayPositionInfo
    {
        int32_t arrayPosition;
        int64_t cachedBytePosition;
        int32_t cachedArrayPosition;
    };

    static bool IsFixedSize(const TypeTreeNode& node)
    {
        return node.m_ByteSize >= 0 &&
               (node.m_MetaFlags & (kMetaFlagAlignBytes | kMetaFlagAnyChildAligns)) == 0;
    }
    void PushField(const TypeTreeIterator& node, const char* typeName, size_t position);
    void RefreshTops();
    bool MatchesName(const TypeTreeIterator& child, const char* name) const;
    bool MatchesFormerName(const TypeTreeIterator& child, const char* name, const char* typeName) const;
    uint32_t ReadCount(size_t position);
    // Whether the stored record is exactly count "float" members, so its bytes are the values.
    static bool StoresFloatMembers(const TypeTreeIterator& record, int count);
    size_t RemainingBytes(size_t position) const
    {
        return position < m_Cache.GetEndPosition() ? m_Cache.GetEndPosition() - position : 0;
    }

    template <typename T>
    void TransferScalar(T& data, const char* name, const char* typeName);
    template <typename T>
    void TransferRecord32(T& data, const char* name);
    template <typename E>
    void TransferArrayElements(dynamic_array<E>& data);
    template <typename T>
    void TransferField(T& data, const char* name, const char* typeName);
    template <typename E>
    static const char* ElementTypeString();

    CachedStreamReader m_Cache;
    size_t m_BasePosition = 0;
    size_t m_BaseSize = 0;
    TypeTreeIterator m_OldBaseType;
    StackedInfo* m_CurrentStackInfo = nullptr;
    int32_t* m_CurrentArrayPosition = nullptr;
    dynamic_array<StackedInfo> m_StackInfo;
    dynamic_array<ArrayPositionInfo> m_PositionInArray;
    bool m_DidReadLastField = false;
    const RenamedFieldRegistry* m_ScriptRenamedFields = nullptr;
};

template <typename T>
void SafeReadTransfer::ReadStoredScalar(T& out)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        uint8_t byte = 0;
        ReadStoredBytes(&byte, 1);
        out = byte != 0;
    }
    else if constexpr (sizeof(T) == 2)
        ReadValue16(out);
    else if constexpr (sizeof(T) == 4)
        ReadUInt32AtNode(out);
    else if constexpr (sizeof(T) == 8)
        Read8BytesAtNode(out);
    else
    {
        ReadStoredBytes(&out, sizeof(T));
        if (m_Flags & kSwapEndianess)
            SwapEndianBytes(out);
    }
}

template <typename T>
void SafeReadTransfer::TransferScalar(T& data, const char* name, const char* typeName)
{
    ConversionFunction conversion = nullptr;
    const int result = BeginTransfer(name, typeName, &conversion, false);
    if (result == kFieldAbsent)
        return;
    if (result > 0)
        ReadStoredScalar(data);
    else if (conversion != nullptr)
        conversion(&data, *this);
    EndTransfer();
}

template <typename T>
void SafeReadTransfer::TransferRecord32(T& data, const char* name)
{
    using Names = SerializeTraits::Record32Names<T>;
    constexpr int kCount = SerializeTraits::k32BitFieldCount<T>;
    ConversionFunction conversion = nullptr;
    const int result = BeginTransfer(name, Names::kType, &conversion, false);
    if (result == kFieldAbsent)
        return;
    float* values = reinterpret_cast<float*>(&data);
    if (result == kFieldMatchesTypeFixedSize && m_CurrentStackInfo->type.GetNode().m_ByteSize == kCount * 4 &&
        StoresFloatMembers(m_CurrentStackInfo->type, kCount))
    {
        ReadStoredBytes(values, kCount * 4);
        if (m_Flags & kSwapEndianess)
            for (int i = 0; i < kCount; ++i)
                SwapEndianBytes(values[i]);
    }
    else if (result > 0)
        for (int i = 0; i < kCount; ++i)
            TransferScalar(values[i], Names::kFields[i], "float");
    else if (conversion != nullptr)
        conversion(&data, *this);
    EndTransfer();
}

template <typename E>
const char* SafeReadTransfer::ElementTypeString()
{
    if constexpr (SerializeTraits::kIsScalar<E>)
        return SerializeTraits::ScalarTypeString<E>();
    else if constexpr (SerializeTraits::k32BitFieldCount<E> != 0)
        return SerializeTraits::Record32Names<E>::kType;
    else if constexpr (SerializeTraits::kIsString<E>)
        return SerializeTraits::kStringTypeName;
    else if constexpr (SerializeTraits::kIsArray<E>)
        return SerializeTraits::kArrayContainerTypeName;
    else
        return E::GetTypeString();
}

template <typename E>
void SafeReadTransfer::TransferArrayElements(dynamic_array<E>& data)
{
    int32_t count = 0;
    if (!BeginArrayTransfer("Array", "Array", count))
        return;
    if constexpr (SerializeTraits::kIsScalar<E>)
        data.resize(static_cast<size_t>(count));
    else
        data.resize_initialized(static_cast<size_t>(count), E());
    if (count != 0)
    {
        core::string pptrType;
        const char* elementType;
        if constexpr (SerializeTraits::kIsPPtr<E>)
        {
            pptrType = SerializeTraits::PPtrTypeString<E>();
            elementType = pptrType.c_str();
        }
        else
            elementType = ElementTypeString<E>();
        const int result = BeginTransfer("data", elementType, nullptr, false);
        if constexpr (SerializeTraits::kIsScalar<E>)
        {
            if (result == kFieldMatchesTypeFixedSize &&
                m_CurrentStackInfo->type.GetNode().m_ByteSize == static_cast<int32_t>(sizeof(E)))
            {
                // Elements of the same fixed size: one block read from element 0.
                ReadStoredBytes(data.data(), data.size() * sizeof(E));
                if constexpr (std::is_same_v<E, bool>)
                    for (E& element : data)
                        element = reinterpret_cast<const uint8_t&>(element) != 0;
                else if constexpr (sizeof(E) > 1)
                    if (m_Flags & kSwapEndianess)
                        for (E& element : data)
                            SwapEndianBytes(element);
                EndTransfer();
                EndArrayTransfer();
                return;
            }
        }
        if (result != kFieldAbsent)
        {
            EndTransfer();
            ResetArrayPosition();
            for (E& element : data)
                Transfer(element, "data");
        }
    }
    EndArrayTransfer();
}

// A struct that declares kAllowTypeMismatch is read from a stored node of any type name.
template <typename T>
constexpr bool AllowsStoredTypeMismatch()
{
    if constexpr (requires { T::kAllowTypeMismatch; })
        return T::kAllowTypeMismatch;
    else
        return false;
}

template <typename T>
void SafeReadTransfer::TransferField(T& data, const char* name, const char* typeName)
{
    ConversionFunction conversion = nullptr;
    const int result = BeginTransfer(name, typeName, &conversion, AllowsStoredTypeMismatch<T>());
    if (result == kFieldAbsent)
        return;
    if (result > 0)
    {
        if constexpr (SerializeTraits::kIsArray<T>)
            TransferArrayElements(data);
        else
            data.Transfer(*this);
    }
    else if (conversion != nullptr)
        conversion(&data, *this);
    EndTransfer();
}

template <typename T>
void SafeReadTransfer::Transfer(T& data, const char* name, uint32_t)
{
    // Positions come from the stored tree, so the align flag needs no action here.
    if constexpr (SerializeTraits::kIsScalar<T>)
        TransferScalar(data, name, SerializeTraits::ScalarTypeString<T>());
    else if constexpr (SerializeTraits::k32BitFieldCount<T> != 0)
        TransferRecord32(data, name);
    else if constexpr (SerializeTraits::kIsString<T>)
    {
        if constexpr (std::is_same_v<T, core::string>)
            TransferString_SafeRead(data, name, *this);
        else
        {
            core::string text(data.data(), data.size());
            TransferString_SafeRead(text, name, *this);
            data.assign(text.data(), text.size());
        }
    }
    else if constexpr (SerializeTraits::kIsArray<T>)
        TransferField(data, name, SerializeTraits::kArrayContainerTypeName);
    else if constexpr (SerializeTraits::kIsPPtr<T>)
    {
        const core::string type = SerializeTraits::PPtrTypeString<T>();
        TransferField(data, name, type.c_str());
    }
    else
        TransferField(data, name, T::GetTypeString());
}
