#pragma once
// The one container of shader property values: materials, shader defaults, the global shader
// state, property blocks, command buffers and the device layer's command stream all hold one.
// Properties are keyed by FastPropertyName ids and typed (float, vector, matrix, texture,
// buffer). Ids and descriptors are grouped by type so every find is a short scan of one run of
// 32-bit ids; values are appended to one data array and never move, so a byte offset handed out
// stays valid while the sheet lives. Gamma-flagged colours are stored in the working colour
// space (linear when the project renders linear) and converted back on read.
//
// A sheet has no lock: one thread writes it at a time, and sheets shared by reference count
// are read-only while shared. References may be taken and dropped from any thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"

#include <cstddef>
#include <cstdint>

enum ShaderPropertyType
{
    kShaderPropertyFloat = 0,
    kShaderPropertyVector = 1,
    kShaderPropertyMatrix = 2,
    kShaderPropertyTexture = 3,
    kShaderPropertyBuffer = 4,
    kShaderPropertyTypeCount
};

// Bytes one element of each type takes.
inline constexpr int kShaderPropertyElementBytes[kShaderPropertyTypeCount] = {4, 16, 64, 32, 4};

// Descriptor word of a property.
inline constexpr uint32_t kShaderPropertyOffsetMask = 0x000FFFFFu;
inline constexpr int kShaderPropertyArraySizeShift = 20;
inline constexpr uint32_t kShaderPropertyArraySizeMask = 0x3FF00000u;
inline constexpr uint32_t kShaderPropertyGammaFlag = 1u << 30;
inline constexpr uint32_t kShaderPropertyTextureAuxFlag = 1u << 31;
inline constexpr int kShaderPropertyMaxArraySize = 1023;
// The offset field is 20 bits wide: the data of one sheet stays within this many bytes.
inline constexpr size_t kShaderPropertyMaxDataSize = size_t(1) << 20;

// Flags of the setters.
enum ShaderPropertyFlags
{
    kShaderPropertyFlagGamma = 1 << 0,       // the value is a gamma-space colour
    kShaderPropertyFlagAddNoSearch = 1 << 1, // the caller knows the property is absent
};

// The 32 value bytes of a texture property. The companion indices are relative to the start of
// the vector range, which floats added later shift as a whole.
struct TexturePropertyEntry
{
    uint32_t textureId = 0;
    int32_t textureDimension = 0;
    int32_t propertyDimension = 1; // 1: any
    uint32_t extraFormat = 0;
    int32_t defaultTextureName = -1;
    int32_t scaleOffsetIndex = -1;
    int32_t texelSizeIndex = -1;
    int32_t decodeIndex = -1;

    // Stores the texture; a dimension the property does not take is reported, not refused.
    void Set(uint32_t id, int32_t dimension, uint32_t extra, FastPropertyName name);
};
static_assert(sizeof(TexturePropertyEntry) == 32, "texture property values are 32 bytes");

// What a caller computed of a texture for SetTextureFromInfo.
struct TexturePropertyInfo
{
    uint32_t textureId = 0;
    int32_t dimension = 0;
    uint32_t extraFormat = 0;
    Vector4f texelSize;
    Vector4f decodeValues;
};

// The declaration of a shader's texture property.
struct TexturePropertyDeclaration
{
    int32_t dimension = 1;
    const char* defaultTextureName = nullptr; // null or "": none
};

// "NONE", "any", "2D", ...; "?" out of range.
const char* GetTextureDimensionName(int dimension);

// The layout (boundaries and descriptors) and size of the last flat form a view accepted with it:
// a reader that rebuilds a view per draw from bytes of the same layout walks its checks once.
// Names and values do not decide whether a flat form fits its buffer, so they are not kept.
class ShaderPropertyLayoutMemo
{
public:
    static constexpr int kMaxProperties = 32;

private:
    friend class ShaderPropertySheet;
    size_t m_ByteCount = 0; // 0 while nothing is kept: no flat form is that short
    int32_t m_Bounds[kShaderPropertyTypeCount + 1] = {};
    uint32_t m_Descs[kMaxProperties] = {};
};

class ShaderPropertySheet : public SharedObject
{
public:
    struct AddedProperty
    {
        int index;  // -1 when the add was refused
        int offset; // byte offset of the value in the data array; -1 likewise
    };
    struct ArrayInfo
    {
        const void* data; // null for a single value
        int size;         // element count; 0 for a single value
    };

    explicit ShaderPropertySheet(MemoryLabel label);
    ShaderPropertySheet(MemoryLabel label, const ShaderPropertySheet& other);
    ~ShaderPropertySheet() override = default;

    void CopyFrom(const ShaderPropertySheet& other);
    void Clear(bool keepMemory);
    void Reserve(int count);
    void ReserveData(size_t byteCount);

    // Hash of ids, descriptors and data (MurmurHash2A chained); stores it and the layout hash.
    uint32_t ComputeHash();
    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

    // Flat form: boundaries, ids, descriptors, data, hash, layout hash (32 + 8n + d bytes).
    size_t GetSerializedSize() const;
    void SerializeTo(uint8_t* destination) const;
    // Makes this sheet a read-only view of a flat form; the buffer must be 4-byte aligned and
    // outlive the view. A buffer whose counts, boundaries or offsets do not fit its size is
    // refused with an error and leaves the sheet empty. With a memo, a buffer of the memo's size
    // and layout is known to fit; any other is checked and, when accepted, kept in the memo.
    bool InitFromSerialized(const uint8_t* buffer, size_t byteCount,
                            ShaderPropertyLayoutMemo* memo = nullptr);

    int GetPropertyCount() const { return m_Bounds[kShaderPropertyTypeCount]; }
    bool IsEmpty() const { return GetPropertyCount() == 0; }
    // Properties of a type occupy indices [GetRangeBegin, GetRangeEnd).
    int GetRangeBegin(int type) const { return m_Bounds[type]; }
    int GetRangeEnd(int type) const { return m_Bounds[type + 1]; }
    const int32_t* GetBoundaries() const { return m_Bounds; }
    int32_t GetNameId(int index) const { return m_Names[index]; }
    uint32_t GetDescriptor(int index) const { return m_Descs[index]; }
    static int GetOffset(uint32_t descriptor)
    {
        return static_cast<int>(descriptor & kShaderPropertyOffsetMask);
    }
    static int GetArraySize(uint32_t descriptor)
    {
        return static_cast<int>((descriptor & kShaderPropertyArraySizeMask) >> kShaderPropertyArraySizeShift);
    }
    const uint8_t* GetValueData(int index) const { return m_Data.data() + GetOffset(m_Descs[index]); }
    uint8_t* GetWritableValueData(int index) { return m_Data.data() + GetOffset(m_Descs[index]); }
    size_t GetDataSize() const { return m_Data.size(); }
    // The value bytes that descriptor offsets count from.
    const uint8_t* GetValueBytes() const { return m_Data.data(); }
    MemoryLabel GetLabel() const { return m_Names.get_memory_label(); }
    // True while the arrays own their storage (false for a view of a flat form).
    bool OwnsData() const { return m_Names.owns_data() && m_Descs.owns_data() && m_Data.owns_data(); }

    bool HasProperty(FastPropertyName name) const;
    int Find(int type, FastPropertyName name) const;
    int FindOffset(int type, FastPropertyName name) const;
    int FindFloat(FastPropertyName name) const { return Find(kShaderPropertyFloat, name); }
    int FindVector(FastPropertyName name) const { return Find(kShaderPropertyVector, name); }
    int FindMatrix(FastPropertyName name) const { return Find(kShaderPropertyMatrix, name); }
    int FindTexture(FastPropertyName name) const { return Find(kShaderPropertyTexture, name); }
    int FindBuffer(FastPropertyName name) const { return Find(kShaderPropertyBuffer, name); }
    int FindFloatOffset(FastPropertyName name) const { return FindOffset(kShaderPropertyFloat, name); }
    int FindVectorOffset(FastPropertyName name) const { return FindOffset(kShaderPropertyVector, name); }
    int FindMatrixOffset(FastPropertyName name) const { return FindOffset(kShaderPropertyMatrix, name); }
    int FindTextureOffset(FastPropertyName name) const { return FindOffset(kShaderPropertyTexture, name); }
    int FindBufferOffset(FastPropertyName name) const { return FindOffset(kShaderPropertyBuffer, name); }

    // Values as callers see them: gamma-flagged colours come back in gamma space.
    float GetFloat(int index) const;
    Vector4f GetVector(int index) const;
    Matrix4x4f GetMatrix(int index) const;
    uint32_t GetComputeBuffer(int index) const;
    // The stored bytes, without conversion.
    float GetStoredFloat(int index) const;
    Vector4f GetStoredVector(int index) const;
    ArrayInfo GetArrayInfo(int index) const;

    void SetFloat(FastPropertyName name, float value, int flags = 0);
    void SetVector(FastPropertyName name, const Vector4f& value, int flags = 0);
    void SetVectorComponent(FastPropertyName name, int component, float value, const Vector4f& defaultValue,
                            int flags = 0);
    // Both return the value's byte offset, -1 when the property could not be added.
    int SetMatrix(FastPropertyName name, const Matrix4x4f& value, int flags = 0);
    int SetComputeBuffer(FastPropertyName name, uint32_t handle, int flags = 0);
    // Writes count elements (zeros when values is null); returns the property index, -1 for a
    // count of 0 or a refused add.
    int SetArrayProperty(FastPropertyName name, int type, const void* values, size_t elementBytes,
                         size_t count);
    void AddArrayProperty(FastPropertyName name, int type, size_t count);
    // The primitive every add goes through; the value bytes stay unwritten. An add that would
    // take the data past kShaderPropertyMaxDataSize is refused with an error.
    AddedProperty AddNewProperty(FastPropertyName name, int type, size_t byteSize, int arraySize,
                                 uint32_t descriptorFlags);
    int CopyVectorFrom(const ShaderPropertySheet& source, int sourceIndex);

    // Texture properties and their "_ST", "_TexelSize" and "_HDR" companions. Offsets are byte
    // offsets of a texture entry in the data array (-1 when an add was refused). The setters
    // that take texture objects live with the texture-aware shader code above this library.
    int AddTextureProperty(FastPropertyName name, const TexturePropertyDeclaration* declaration = nullptr);
    int GetOrAddTextureProperty(FastPropertyName name);
    TexturePropertyEntry* GetTextureEntry(int offset);
    const TexturePropertyEntry* GetTextureEntry(int offset) const;
    void SetTextureFromInfo(int offset, FastPropertyName name, const TexturePropertyInfo* info);
    void SetTextureWithInfo(FastPropertyName name, const TexturePropertyInfo* info);
    void SetTextureId(FastPropertyName name, uint32_t textureId, int dimension, uint32_t extraFormat);
    void SetTextureById(FastPropertyName name, uint32_t textureId, int width, int height, float texelWidth,
                        float texelHeight);
    void SetTextureEntryRaw(FastPropertyName name, const TexturePropertyEntry& entry);
    void SetTextureScaleOffset(FastPropertyName name, float scaleX, float scaleY, float offsetX, float offsetY);
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);
    void CopyTexturePropertyFrom(FastPropertyName name, const ShaderPropertySheet& source);
    uint32_t GetTextureId(FastPropertyName name) const;
    // The offset of the texture property, found or appended without companions.
    int FindOrAddBareTextureProperty(FastPropertyName name);
    // Writers of the companions, creating a missing one first.
    void SetTextureTexelSize(int offset, FastPropertyName name, const Vector4f& value);
    void SetTextureDecodeValues(int offset, FastPropertyName name, const Vector4f& value);
    void SetTextureScaleOffsetVector(int offset, FastPropertyName name, const Vector4f& value);
    // The index (absolute) of a companion, or -1 while it is not created.
    int GetTextureCompanionIndex(int relativeIndex) const
    {
        return relativeIndex < 0 ? -1 : m_Bounds[kShaderPropertyVector] + relativeIndex;
    }

    // Deferred additions of floats, vectors and matrices: the value bytes are appended at once
    // (the returned offset, -1 when refused), the name and descriptor wait in a list until
    // CommitPendingProperties places them at the end of their type's range. Until then Find
    // does not see them.
    int AddPendingProperty(FastPropertyName name, int type, size_t byteSize, int arraySize);
    int GetPendingCount() const { return static_cast<int>(m_Pending.size()); }
    void CommitPendingProperties();
    void LerpProperties(const ShaderPropertySheet& from, const ShaderPropertySheet& to, float t);

private:
    int AddTextureAuxVector(FastPropertyName textureName, const char* suffix);
    // Index of the property of that type, found or added; -1 when an add was refused.
    int FindOrAdd(int type, FastPropertyName name, int flags);
    void StoreFloat(int index, float value);
    void StoreVector(int index, const Vector4f& value);

    int32_t m_Bounds[kShaderPropertyTypeCount + 1] = {};
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descs;
    dynamic_array<uint8_t> m_Data;
    struct PendingProperty
    {
        int32_t type;
        int32_t nameId;
        uint32_t descriptor;
    };
    dynamic_array<PendingProperty> m_Pending;
    uint32_t m_Hash = 0;
    uint32_t m_LayoutHash = 0;
    uint8_t m_Flag = 1;
};
