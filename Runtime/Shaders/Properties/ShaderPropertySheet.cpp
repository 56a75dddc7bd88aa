/*
 * Stores typed shader values as three parallel pieces: ids and descriptor words sorted into one
 * range per type, and a byte array the descriptors point into. A setter finds or adds the entry,
 * then writes its bytes at the descriptor's offset, converting gamma-flagged colours on the way
 * in; getters undo that on the way out. Adding an entry shifts the indices of later types but no
 * offset, so indices should not be kept across adds. Deferred adds append bytes at once and merge
 * their ids and descriptors in one pass on commit. The hashes change only through ComputeHash, a
 * copy, a clear or a loaded flat form, so compute them before serializing.
 */
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include "Runtime/Core/Containers/HashFunctions.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/Word.h"

#include <cstring>

namespace
{
constexpr uint32_t kSheetHashSeed = 0x9747B28Cu;

bool IsLinearColorSpace()
{
    return GetActiveColorSpace() == 1;
}

Vector4f GammaToLinearColor(const Vector4f& v)
{
    return Vector4f(GammaToLinearSpace(v.x), GammaToLinearSpace(v.y), GammaToLinearSpace(v.z), v.w);
}

// Inverse of GammaToLinearColor; w passes through unchanged in both, so alpha is not converted.
Vector4f LinearToGammaColor(const Vector4f& v)
{
    return Vector4f(LinearToGammaSpace(v.x), LinearToGammaSpace(v.y), LinearToGammaSpace(v.z), v.w);
}

// Both the store and the read path ask this, so a value round-trips only if the active colour
// space is the same at both moments; stored bytes are not rewritten when it changes.
bool ConvertsColor(uint32_t descriptor)
{
    return (descriptor & kShaderPropertyGammaFlag) != 0 && IsLinearColorSpace();
}
} // namespace

ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label)
    : SharedObject(label), m_Names(label), m_Descs(label), m_Data(label)
{
}

// The arrays are built with the label given here rather than the one of the other sheet; only the
// contents are copied.
ShaderPropertySheet::ShaderPropertySheet(MemoryLabel label, const ShaderPropertySheet& other)
    : SharedObject(label), m_Names(label), m_Descs(label), m_Data(label)
{
    CopyFrom(other);
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    // Without this, the assigns below would read from the very arrays they are replacing.
    if (this == &other)
        return;
    memcpy(m_Bounds, other.m_Bounds, sizeof(m_Bounds));
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Descs.assign(other.m_Descs.begin(), other.m_Descs.end());
    m_Data.assign(other.m_Data.begin(), other.m_Data.end());
    // Pending entries must travel with the data: their value bytes are already in m_Data, and only
    // these descriptors say where.
    m_Pending.assign(other.m_Pending.begin(), other.m_Pending.end());
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
    m_Flag = other.m_Flag;
}

void ShaderPropertySheet::Clear(bool keepMemory)
{
    memset(m_Bounds, 0, sizeof(m_Bounds));
    if (keepMemory)
    {
        m_Names.clear();
        m_Descs.clear();
        m_Data.clear();
    }
    else
    {
        m_Names.clear_dealloc();
        m_Descs.clear_dealloc();
        m_Data.clear_dealloc();
    }
    // Pending descriptors hold offsets into the data just emptied, so they cannot outlive it.
    m_Pending.clear();
    m_Hash = 0;
    m_LayoutHash = 0;
}

// Makes room for ids and descriptors only; value bytes are reserved separately through
// ReserveData. A zero or negative count does nothing, which also keeps a negative one from turning
// into a huge size.
void ShaderPropertySheet::Reserve(int count)
{
    if (count <= 0)
        return;
    m_Names.reserve(count);
    m_Descs.reserve(count);
}

void ShaderPropertySheet::ReserveData(size_t byteCount)
{
    m_Data.reserve(byteCount);
}

uint32_t ShaderPropertySheet::ComputeHash()
{
    const int count = GetPropertyCount();
    if (count == 0)
    {
        // An empty sheet hashes to 0, the same values Clear leaves behind.
        m_Hash = m_LayoutHash = 0;
        return 0;
    }
    // Each hash seeds the next. The second covers ids and descriptors only, so it stays the same
    // when just values change and serves as the layout hash; the third adds the value bytes.
    const uint32_t h1 = MurmurHash2A(m_Names.data(), count * 4, kSheetHashSeed);
    const uint32_t h2 = MurmurHash2A(m_Descs.data(), count * 4, h1);
    const uint32_t h3 = MurmurHash2A(m_Data.data(), static_cast<int>(m_Data.size()), h2);
    m_LayoutHash = h2;
    m_Hash = h3;
    return h3;
}

// The fixed 32 bytes are six 4-byte boundaries and two 4-byte hashes. Three properties with 36
// bytes of data take 32 + 24 + 36 = 92 bytes.
size_t ShaderPropertySheet::GetSerializedSize() const
{
    return 32 + 8 * static_cast<size_t>(GetPropertyCount()) + m_Data.size();
}

// Writes exactly GetSerializedSize() bytes, which the destination must have room for. Ids and
// descriptors of pending properties are not written although their value bytes are, so commit them
// first.
void ShaderPropertySheet::SerializeTo(uint8_t* destination) const
{
    const size_t count = static_cast<size_t>(GetPropertyCount());
    uint8_t* p = destination;
    memcpy(p, m_Bounds, sizeof(m_Bounds));
    p += sizeof(m_Bounds);
    if (count != 0)
    {
        memcpy(p, m_Names.data(), 4 * count);
        memcpy(p + 4 * count, m_Descs.data(), 4 * count);
    }
    p += 8 * count;
    if (!m_Data.empty())
        memcpy(p, m_Data.data(), m_Data.size());
    p += m_Data.size();
    // The hashes are written as last stored, not recomputed here.
    memcpy(p, &m_Hash, 4);
    memcpy(p + 4, &m_LayoutHash, 4);
}

namespace
{
// Whether a readable flat form's counts, boundaries and offsets fit its size.
bool FlatFormFits(const uint8_t* buffer, size_t byteCount, const int32_t* bounds)
{
    // Every bound compared, without a branch each.
    bool rising = bounds[0] == 0;
    for (int i = 0; i < kShaderPropertyTypeCount; ++i)
        rising &= bounds[i] <= bounds[i + 1];
    const size_t count = static_cast<size_t>(bounds[kShaderPropertyTypeCount]);
    // Comparing by division keeps a huge count from overflowing a multiplication. The subtraction
    // needs byteCount to be at least 32, which the caller checks first.
    if (!rising || count > (byteCount - 32) / 8)
        return false;
    const size_t dataSize = byteCount - 32 - 8 * count;
    const uint8_t* descs = buffer + 24 + 4 * count;
    // Type by type, over the ranges the bounds (checked to rise from 0 to count) give, and the
    // furthest end compared once. Offsets and array sizes are bit fields, so no end overflows.
    size_t furthest = 0;
    for (int type = 0; type < kShaderPropertyTypeCount; ++type)
    {
        const size_t elementBytes = static_cast<size_t>(kShaderPropertyElementBytes[type]);
        for (size_t i = size_t(bounds[type]), last = size_t(bounds[type + 1]); i < last; ++i)
        {
            uint32_t desc;
            memcpy(&desc, descs + 4 * i, 4);
            const size_t arraySize = static_cast<size_t>(ShaderPropertySheet::GetArraySize(desc));
            // A single value has array size 0 but still takes one element. A vector array of size
            // 3 at offset 4 ends at 4 + 3 * 16 = 52, so the data must hold at least 52 bytes.
            const size_t elements = arraySize > 1 ? arraySize : 1;
            const size_t end =
                static_cast<size_t>(ShaderPropertySheet::GetOffset(desc)) + elements * elementBytes;
            furthest = end > furthest ? end : furthest;
        }
    }
    return furthest <= dataSize;
}
} // namespace

bool ShaderPropertySheet::InitFromSerialized(const uint8_t* buffer, size_t byteCount,
                                             ShaderPropertyLayoutMemo* memo)
{
    int32_t bounds[kShaderPropertyTypeCount + 1] = {};
    // Alignment matters because the ids and descriptors are later used in place as 32-bit arrays.
    const bool readable =
        buffer != nullptr && byteCount >= 32 && reinterpret_cast<uintptr_t>(buffer) % 4 == 0;
    if (readable)
        memcpy(bounds, buffer, sizeof(bounds));
    // The memo's bounds were checked with its size, so its count of descriptors lies inside any
    // buffer of that size.
    const bool known = readable && memo != nullptr && memo->m_ByteCount == byteCount &&
                       memcmp(bounds, memo->m_Bounds, sizeof(bounds)) == 0 &&
                       memcmp(buffer + 24 + 4 * size_t(bounds[kShaderPropertyTypeCount]), memo->m_Descs,
                              4 * size_t(bounds[kShaderPropertyTypeCount])) == 0;
    // A match with the memo skips the walk over the descriptors; otherwise the form must be
    // readable and pass the full check.
    if (!known && !(readable && FlatFormFits(buffer, byteCount, bounds)))
    {
        // Whatever the sheet held before is dropped, so a refused buffer leaves it empty instead
        // of showing old values.
        Clear(false);
        ErrorString("Serialized shader property sheet does not fit its buffer; it is ignored.");
        return false;
    }
    const size_t count = static_cast<size_t>(bounds[kShaderPropertyTypeCount]);
    const size_t dataSize = byteCount - 32 - 8 * count;
    if (!known && memo != nullptr)
    {
        const bool keeps = count <= size_t(ShaderPropertyLayoutMemo::kMaxProperties);
        // A layout with more than 32 properties does not fit the memo. Size 0 then marks it empty,
        // and since a readable buffer has at least 32 bytes, it can match nothing.
        memo->m_ByteCount = keeps ? byteCount : 0;
        if (keeps)
        {
            memcpy(memo->m_Bounds, bounds, sizeof(bounds));
            memcpy(memo->m_Descs, buffer + 24 + 4 * count, 4 * count);
        }
    }

    // The arrays take mutable pointers, yet they will point straight into the caller's buffer.
    // Treat the sheet as read-only from here on, since a setter that finds its property would
    // write into that buffer.
    uint8_t* base = const_cast<uint8_t*>(buffer);
    memcpy(m_Bounds, bounds, sizeof(m_Bounds));
    int32_t* names = reinterpret_cast<int32_t*>(base + 24);
    uint32_t* descriptors = reinterpret_cast<uint32_t*>(base + 24 + 4 * count);
    uint8_t* data = base + 24 + 8 * count;
    m_Names.assign_external(names, names + count);
    m_Descs.assign_external(descriptors, descriptors + count);
    m_Data.assign_external(data, data + dataSize);
    // What Clear would reset and the lines above do not overwrite.
    m_Pending.clear();
    // The hashes come from the end of the buffer as they were saved, without hashing the contents
    // again.
    memcpy(&m_Hash, data + dataSize, 4);
    memcpy(&m_LayoutHash, data + dataSize + 4, 4);
    return true;
}

// Looks through the ranges of all types, unlike Find. The same name may exist once per type, so a
// hit here does not tell which typed getter applies.
bool ShaderPropertySheet::HasProperty(FastPropertyName name) const
{
    const int count = GetPropertyCount();
    for (int i = 0; i < count; ++i)
        if (m_Names[i] == name.index)
            return true;
    return false;
}

// Scans only the range of the given type, which must be a valid ShaderPropertyType because it
// indexes the boundaries. If an id occurs twice in a range, the earlier entry wins.
int ShaderPropertySheet::Find(int type, FastPropertyName name) const
{
    for (int i = m_Bounds[type], end = m_Bounds[type + 1]; i < end; ++i)
        if (m_Names[i] == name.index)
            return i;
    return -1;
}

int ShaderPropertySheet::FindOffset(int type, FastPropertyName name) const
{
    const int index = Find(type, name);
    return index < 0 ? -1 : GetOffset(m_Descs[index]);
}

float ShaderPropertySheet::GetStoredFloat(int index) const
{
    // The value sits in a byte array, so it is copied out rather than read through a float
    // pointer.
    float value;
    memcpy(&value, GetValueData(index), sizeof(value));
    return value;
}

Vector4f ShaderPropertySheet::GetStoredVector(int index) const
{
    Vector4f value;
    memcpy(&value, GetValueData(index), sizeof(value));
    return value;
}

float ShaderPropertySheet::GetFloat(int index) const
{
    const float value = GetStoredFloat(index);
    return ConvertsColor(m_Descs[index]) ? LinearToGammaSpace(value) : value;
}

Vector4f ShaderPropertySheet::GetVector(int index) const
{
    const Vector4f value = GetStoredVector(index);
    return ConvertsColor(m_Descs[index]) ? LinearToGammaColor(value) : value;
}

Matrix4x4f ShaderPropertySheet::GetMatrix(int index) const
{
    Matrix4x4f value;
    memcpy(&value, GetValueData(index), sizeof(value));
    return value;
}

uint32_t ShaderPropertySheet::GetComputeBuffer(int index) const
{
    uint32_t value;
    memcpy(&value, GetValueData(index), sizeof(value));
    return value;
}

// An array of one element reports size 1, while a single value reports 0 and no data. The pointer
// leads into m_Data, so an add that makes the data grow can invalidate it.
ShaderPropertySheet::ArrayInfo ShaderPropertySheet::GetArrayInfo(int index) const
{
    const int size = GetArraySize(m_Descs[index]);
    if (size == 0)
        return ArrayInfo{nullptr, 0};
    return ArrayInfo{GetValueData(index), size};
}

ShaderPropertySheet::AddedProperty ShaderPropertySheet::AddNewProperty(FastPropertyName name, int type,
                                                                       size_t byteSize, int arraySize,
                                                                       uint32_t descriptorFlags)
{
    const size_t offset = m_Data.size();
    // Written as a subtraction so that a very large byteSize cannot wrap the sum around and pass.
    if (byteSize > kShaderPropertyMaxDataSize - offset)
    {
        // The descriptor could not address the value: refuse rather than alias earlier data.
        ErrorString(Format("Property (%s) does not fit the property sheet: its values would pass %zu bytes.",
                           name.GetName(), kShaderPropertyMaxDataSize));
        return AddedProperty{-1, -1};
    }
    // The new entry goes to the end of its type's range and every later boundary moves up by one.
    // With boundaries 0,2,3,3,3,3 a new float gets index 2 and they become 0,3,4,4,4,4; the vector
    // that was at index 2 is now at 3.
    const int index = m_Bounds[type + 1];
    for (int b = type + 1; b <= kShaderPropertyTypeCount; ++b)
        ++m_Bounds[b];
    m_Names.insert(m_Names.begin() + index, name.index);
    // Packs offset, array size and flags into one word. An array of 4 at offset 16 without flags
    // gives 0x00400010.
    const uint32_t desc =
        static_cast<uint32_t>(offset) |
        (static_cast<uint32_t>(arraySize) << kShaderPropertyArraySizeShift & kShaderPropertyArraySizeMask) |
        descriptorFlags;
    m_Descs.insert(m_Descs.begin() + index, desc);
    const size_t newSize = offset + byteSize;
    // Capacity at least doubles, so many small adds do not reallocate each time: from 64, needing
    // 68 reserves 128, while needing 200 reserves 200.
    if (newSize > m_Data.capacity())
        m_Data.reserve(newSize > 2 * m_Data.capacity() ? newSize : 2 * m_Data.capacity());
    m_Data.resize_uninitialized(newSize);
    return AddedProperty{index, static_cast<int>(offset)};
}

// The caller must write the value afterwards, as a new entry's bytes are unwritten. With the
// no-search flag an existing property would get a second entry, which Find never reaches because
// it stops at the first.
int ShaderPropertySheet::FindOrAdd(int type, FastPropertyName name, int flags)
{
    const bool gamma = (flags & kShaderPropertyFlagGamma) != 0 &&
                       (type == kShaderPropertyFloat || type == kShaderPropertyVector);
    if ((flags & kShaderPropertyFlagAddNoSearch) == 0)
    {
        const int index = Find(type, name);
        if (index >= 0)
        {
            // The gamma flag is only ever added here, never removed. A later set without it still
            // converts the value.
            if (gamma)
                m_Descs[index] |= kShaderPropertyGammaFlag;
            return index;
        }
    }
    return AddNewProperty(name, type, kShaderPropertyElementBytes[type], 0,
                          gamma ? kShaderPropertyGammaFlag : 0)
        .index;
}

void ShaderPropertySheet::StoreFloat(int index, float value)
{
    // The descriptor decides on conversion, not the flags of the current call, so FindOrAdd has to
    // update it first.
    if (ConvertsColor(m_Descs[index]))
        value = GammaToLinearSpace(value);
    memcpy(GetWritableValueData(index), &value, sizeof(value));
}

void ShaderPropertySheet::StoreVector(int index, const Vector4f& value)
{
    const Vector4f stored = ConvertsColor(m_Descs[index]) ? GammaToLinearColor(value) : value;
    memcpy(GetWritableValueData(index), &stored, sizeof(stored));
}

void ShaderPropertySheet::SetFloat(FastPropertyName name, float value, int flags)
{
    const int index = FindOrAdd(kShaderPropertyFloat, name, flags);
    if (index >= 0)
        StoreFloat(index, value);
}

void ShaderPropertySheet::SetVector(FastPropertyName name, const Vector4f& value, int flags)
{
    const int index = FindOrAdd(kShaderPropertyVector, name, flags);
    if (index >= 0)
        StoreVector(index, value);
}

void ShaderPropertySheet::SetVectorComponent(FastPropertyName name, int component, float value,
                                             const Vector4f& defaultValue, int flags)
{
    int index = (flags & kShaderPropertyFlagAddNoSearch) ? -1 : Find(kShaderPropertyVector, name);
    if (index >= 0)
    {
        if (flags & kShaderPropertyFlagGamma)
            m_Descs[index] |= kShaderPropertyGammaFlag;
    }
    else
    {
        // The search above already came up empty or was waived, so it is not repeated.
        index = FindOrAdd(kShaderPropertyVector, name, flags | kShaderPropertyFlagAddNoSearch);
        if (index < 0)
            return;
        // The new bytes are unwritten, so all four components get the default before the single
        // one is replaced.
        StoreVector(index, defaultValue);
    }
    if (ConvertsColor(m_Descs[index]))
        value = GammaToLinearSpace(value);
    // The component is taken modulo 4, which keeps the write inside the 16 bytes: 5 writes y.
    memcpy(GetWritableValueData(index) + 4 * (component & 3), &value, sizeof(value));
}

int ShaderPropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f& value, int flags)
{
    const int index = FindOrAdd(kShaderPropertyMatrix, name, flags & kShaderPropertyFlagAddNoSearch);
    if (index < 0)
        return -1;
    memcpy(GetWritableValueData(index), &value, sizeof(value));
    return GetOffset(m_Descs[index]);
}

int ShaderPropertySheet::SetComputeBuffer(FastPropertyName name, uint32_t handle, int flags)
{
    const int index = FindOrAdd(kShaderPropertyBuffer, name, flags & kShaderPropertyFlagAddNoSearch);
    if (index < 0)
        return -1;
    memcpy(GetWritableValueData(index), &handle, sizeof(handle));
    return GetOffset(m_Descs[index]);
}

// An array's size is fixed when it is first added; later calls can fill it but not enlarge it.
// Elements are stored as given, without colour conversion, and elementBytes should match the size
// of one element of the type, because readers of the flat form measure arrays by that size.
int ShaderPropertySheet::SetArrayProperty(FastPropertyName name, int type, const void* values,
                                          size_t elementBytes, size_t count)
{
    if (count == 0)
        return -1;
    int index = Find(type, name);
    if (index < 0)
    {
        // The array size field has 10 bits, so a request for 2000 elements is cut to 1023 before
        // the space is reserved.
        if (count > static_cast<size_t>(kShaderPropertyMaxArraySize))
        {
            WarningString(Format("Property (%s) exceeds maximum allowed array size (%zu). Cap to (%d).",
                                 name.GetName(), count, kShaderPropertyMaxArraySize));
            count = kShaderPropertyMaxArraySize;
        }
        index = AddNewProperty(name, type, count * elementBytes, static_cast<int>(count), 0).index;
        if (index < 0)
            return -1;
    }
    else
    {
        // With 8 elements stored, 10 are cut to 8, while 3 overwrite the first three and leave the
        // other five. A property stored as a single value has size 0, so nothing is written,
        // though its index is still returned.
        const size_t stored = static_cast<size_t>(GetArraySize(m_Descs[index]));
        if (count > stored)
        {
            WarningString(
                Format("Property (%s) exceeds previous array size (%zu vs %zu). Cap to previous size.",
                       name.GetName(), count, stored));
            count = stored;
        }
    }
    if (count != 0)
    {
        if (values != nullptr)
            memcpy(GetWritableValueData(index), values, count * elementBytes);
        else
            memset(GetWritableValueData(index), 0, count * elementBytes);
    }
    return index;
}

void ShaderPropertySheet::AddArrayProperty(FastPropertyName name, int type, size_t count)
{
    // An existing property is left untouched. The type test must come before Find, which uses the
    // type to index the boundaries.
    if (count == 0 || type < kShaderPropertyFloat || type > kShaderPropertyMatrix || Find(type, name) >= 0)
        return;
    if (count > static_cast<size_t>(kShaderPropertyMaxArraySize))
    {
        WarningString(Format("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).",
                             name.GetName(), static_cast<int>(count), kShaderPropertyMaxArraySize));
        count = kShaderPropertyMaxArraySize;
    }
    AddNewProperty(name, type, count * kShaderPropertyElementBytes[type], static_cast<int>(count), 0);
}

// Copies one vector under the same name; sourceIndex must lie in the vector range of the source.
int ShaderPropertySheet::CopyVectorFrom(const ShaderPropertySheet& source, int sourceIndex)
{
    FastPropertyName name;
    name.index = source.m_Names[sourceIndex];
    const int index = FindOrAdd(kShaderPropertyVector, name, 0);
    if (index < 0)
        return -1;
    // Stored bytes move as they are: both sides already hold the working colour space.
    memcpy(GetWritableValueData(index), source.GetValueData(sourceIndex), sizeof(Vector4f));
    // Flags are merged in, so a flag the target already carries stays set even if the source lacks
    // it.
    m_Descs[index] |=
        source.m_Descs[sourceIndex] & (kShaderPropertyGammaFlag | kShaderPropertyTextureAuxFlag);
    return index;
}

// Blends the floats and vectors of from towards to and sets the results in this sheet. Names found
// only in to are ignored, other types are not touched, and t is not clamped.
void ShaderPropertySheet::LerpProperties(const ShaderPropertySheet& from, const ShaderPropertySheet& to,
                                         float t)
{
    const bool linear = IsLinearColorSpace();
    for (int i = from.GetRangeBegin(kShaderPropertyFloat); i < from.GetRangeEnd(kShaderPropertyFloat); ++i)
    {
        FastPropertyName name;
        name.index = from.m_Names[i];
        const int other = to.FindFloat(name);
        // A name missing in to counts as zero: 2 blended at t = 0.25 gives 2 * 0.75 + 0 = 1.5.
        const float b = other >= 0 ? to.GetStoredFloat(other) : 0.0f;
        float v = from.GetStoredFloat(i) * (1.0f - t) + b * t;
        const bool gamma = (from.m_Descs[i] & kShaderPropertyGammaFlag) != 0;
        // The blend runs on stored, linear values. SetFloat converts flagged input to linear, so
        // the result goes back to gamma first; otherwise it would be converted twice.
        if (gamma && linear)
            v = LinearToGammaSpace(v);
        SetFloat(name, v, gamma ? kShaderPropertyFlagGamma : 0);
    }
    for (int i = from.GetRangeBegin(kShaderPropertyVector); i < from.GetRangeEnd(kShaderPropertyVector); ++i)
    {
        FastPropertyName name;
        name.index = from.m_Names[i];
        const int other = to.FindVector(name);
        const Vector4f b = other >= 0 ? to.GetStoredVector(other) : Vector4f(0, 0, 0, 0);
        const Vector4f a = from.GetStoredVector(i);
        Vector4f v(a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t, a.z * (1.0f - t) + b.z * t,
                   a.w * (1.0f - t) + b.w * t);
        const bool gamma = (from.m_Descs[i] & kShaderPropertyGammaFlag) != 0;
        if (gamma && linear)
            v = LinearToGammaColor(v);
        SetVector(name, v, gamma ? kShaderPropertyFlagGamma : 0);
    }
}

int ShaderPropertySheet::AddPendingProperty(FastPropertyName name, int type, size_t byteSize, int arraySize)
{
    // The commit counts entries in arrays of three indexed by type, so textures and buffers must
    // not get in.
    if (type < kShaderPropertyFloat || type > kShaderPropertyMatrix)
        return -1;
    const size_t offset = m_Data.size();
    if (byteSize > kShaderPropertyMaxDataSize - offset)
    {
        ErrorString(Format("Property (%s) does not fit the property sheet: its values would pass %zu bytes.",
                           name.GetName(), kShaderPropertyMaxDataSize));
        return -1;
    }
    const uint32_t desc =
        static_cast<uint32_t>(offset) |
        (static_cast<uint32_t>(arraySize) << kShaderPropertyArraySizeShift & kShaderPropertyArraySizeMask);
    // There is no search for an existing property of that name, so the caller must know it is
    // absent.
    m_Pending.push_back(PendingProperty{type, name.index, desc});
    // Unlike AddNewProperty, the new bytes are zeroed. Growing may move the array, so callers
    // should keep the offset, not a pointer.
    m_Data.resize_initialized(offset + byteSize, 0);
    return static_cast<int>(offset);
}

// Merges all pending entries in one pass instead of shifting the arrays for each. Take boundaries
// 0,2,3,3,4,4 (two floats, a vector, a texture) with one float and two vectors pending: the shifts
// are 0,1,3,3,3, so the texture moves from 3 to 6 and the vector from 2 to 3. The new float lands
// at 2, the new vectors at 4 and 5, and the boundaries end as 0,3,6,6,7,7.
void ShaderPropertySheet::CommitPendingProperties()
{
    if (m_Pending.empty())
        return;
    int pending[3] = {0, 0, 0};
    for (const PendingProperty& entry : m_Pending)
        ++pending[entry.type];
    const int oldTotal = GetPropertyCount();
    const int added = pending[0] + pending[1] + pending[2];
    // The new slots can stay uninitialized because the moves and the pending entries together fill
    // them all.
    m_Names.resize_uninitialized(size_t(oldTotal + added));
    m_Descs.resize_uninitialized(size_t(oldTotal + added));

    // Each range moves up by the pending entries of the ranges before it, and the first three
    // leave a gap after their old entries; moving from the last range down, each from its end
    // backwards, never overwrites an entry not yet moved.
    int shift[kShaderPropertyTypeCount];
    int before = 0;
    for (int type = 0; type < kShaderPropertyTypeCount; ++type)
    {
        shift[type] = before;
        if (type <= kShaderPropertyMatrix)
            before += pending[type];
    }
    for (int type = kShaderPropertyTypeCount - 1; type >= 0; --type)
    {
        if (shift[type] == 0)
            continue;
        for (int i = m_Bounds[type + 1] - 1; i >= m_Bounds[type]; --i)
        {
            m_Names[i + shift[type]] = m_Names[i];
            m_Descs[i + shift[type]] = m_Descs[i];
        }
    }
    // The first free slot after each type's moved entries. This needs the old boundaries, so it
    // must run before they are updated below.
    int gap[3];
    for (int type = 0; type <= kShaderPropertyMatrix; ++type)
        gap[type] = m_Bounds[type + 1] + shift[type];
    for (int type = 0; type < kShaderPropertyTypeCount; ++type)
        m_Bounds[type + 1] += shift[type] + (type <= kShaderPropertyMatrix ? pending[type] : 0);
    for (const PendingProperty& entry : m_Pending)
    {
        // Entries of one type keep the order in which they were added.
        const int index = gap[entry.type]++;
        m_Names[index] = entry.nameId;
        m_Descs[index] = entry.descriptor;
    }
    // Emptying the list keeps a second commit from adding the same entries again.
    m_Pending.clear();
}
