/*
 * Implements the texture part of ShaderPropertySheet. A texture's value is a TexturePropertyEntry
 * in the sheet's byte data, and its scale and offset, texel size and decode values live in
 * separate vector properties named after the texture. The entry links to these companions by their
 * place within the vector range. Setters find or add the entry, then carry its byte offset rather
 * than a pointer, because adding a companion may move the data. A failed add yields -1, which
 * GetTextureEntry turns into null, and the setters then write nothing.
 */
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Textures/Formats/ImageUtilities.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float kScaleOffsetSnap = 1e-6f;

Vector4f DefaultDecodeValues()
{
    return GetTextureDecodeValues(0, false);
}

// Removes tiny rounding errors so that an untouched scale or offset compares exactly equal to 1 or
// 0. Each pair snaps only as a whole: a scale of (1.0000005, 1) becomes (1, 1), but (1.0000005, 2)
// stays as it is.
Vector4f SnapScaleOffset(Vector4f v)
{
    if (std::fabs(v.x - 1.0f) <= kScaleOffsetSnap && std::fabs(v.y - 1.0f) <= kScaleOffsetSnap)
    {
        v.x = 1.0f;
        v.y = 1.0f;
    }
    if (std::fabs(v.z) <= kScaleOffsetSnap && std::fabs(v.w) <= kScaleOffsetSnap)
    {
        v.z = 0.0f;
        v.w = 0.0f;
    }
    return v;
}

// Builds a companion's name from the texture's, so "_MainTex" with "_ST" gives "_MainTex_ST".
FastPropertyName NameWithSuffix(FastPropertyName name, const char* suffix)
{
    core::string text = name.GetName();
    text += suffix;
    FastPropertyName bound;
    bound.Init(text.c_str());
    return bound;
}
} // namespace

const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    // Covers values outside the table, such as the -1 that a declared property holds before a
    // texture is set.
    if (dimension < 0 || dimension >= static_cast<int>(sizeof(kNames) / sizeof(kNames[0])))
        return "?";
    return kNames[dimension];
}

void TexturePropertyEntry::Set(uint32_t id, int32_t dimension, uint32_t extra, FastPropertyName name)
{
    textureId = id;
    textureDimension = dimension;
    // A mismatch is only reported: the id and dimension above are already stored and stay.
    // Clearing with 0 and 0 is silent, and a property dimension of 1, "any", accepts every
    // texture. A cubemap (4) on a 2D property (2) logs the error.
    if ((id != 0 || dimension != 0) && propertyDimension != 1 && propertyDimension != dimension)
    {
        ErrorString(Format("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                           GetTextureDimensionName(dimension), GetTextureDimensionName(propertyDimension),
                           name.GetName()));
    }
    extraFormat = extra;
}

TexturePropertyEntry* ShaderPropertySheet::GetTextureEntry(int offset)
{
    // The negative check comes first because the cast would turn -1 into a huge number. The second
    // test makes sure the whole entry lies inside the data. The returned pointer holds only until
    // the data array grows.
    if (offset < 0 || static_cast<size_t>(offset) + sizeof(TexturePropertyEntry) > m_Data.size())
        return nullptr;
    return reinterpret_cast<TexturePropertyEntry*>(m_Data.data() + offset);
}

const TexturePropertyEntry* ShaderPropertySheet::GetTextureEntry(int offset) const
{
    return const_cast<ShaderPropertySheet*>(this)->GetTextureEntry(offset);
}

int ShaderPropertySheet::AddTextureAuxVector(FastPropertyName textureName, const char* suffix)
{
    const FastPropertyName name = NameWithSuffix(textureName, suffix);
    // A vector that already exists under this name, for example one set directly by a caller, is
    // adopted with its value and only gains the flag. A new one starts as zeros.
    int index = Find(kShaderPropertyVector, name);
    if (index < 0)
    {
        index = AddNewProperty(name, kShaderPropertyVector, kShaderPropertyElementBytes[kShaderPropertyVector], 0,
                               kShaderPropertyTextureAuxFlag)
                    .index;
        if (index < 0)
            return -1;
        const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
        memcpy(GetWritableValueData(index), &zero, sizeof(zero));
    }
    else
        m_Descs[index] |= kShaderPropertyTextureAuxFlag;
    // The place is counted from the start of the vector range, so it survives floats being added
    // in front. With the range starting at 3, index 4 is stored as 1; after another float the
    // range starts at 4 and 1 still leads to the same vector, now at 5.
    return index - m_Bounds[kShaderPropertyVector];
}

// Adds the entry without creating companions, for callers that set only the texture id. The
// companions are made later, by the first setter that writes them.
int ShaderPropertySheet::FindOrAddBareTextureProperty(FastPropertyName name)
{
    const int found = FindTextureOffset(name);
    if (found >= 0)
        return found;
    const AddedProperty added = AddNewProperty(name, kShaderPropertyTexture, sizeof(TexturePropertyEntry), 0, 0);
    if (added.offset < 0)
        return -1;
    const TexturePropertyEntry entry;
    memcpy(m_Data.data() + added.offset, &entry, sizeof(entry));
    return added.offset;
}

// Does no lookup of its own; GetOrAddTextureProperty searches first and comes here only when the
// name is missing. With a declaration, the entry takes the dimension it will accept, which
// TexturePropertyEntry::Set checks on each assignment.
int ShaderPropertySheet::AddTextureProperty(FastPropertyName name, const TexturePropertyDeclaration* declaration)
{
    const AddedProperty added = AddNewProperty(name, kShaderPropertyTexture, sizeof(TexturePropertyEntry), 0, 0);
    if (added.offset < 0)
        return -1;
    TexturePropertyEntry entry;
    if (declaration != nullptr)
    {
        entry.textureDimension = -1;
        entry.propertyDimension = declaration->dimension;
        entry.extraFormat = 0xFFFFFFFFu;
        if (declaration->defaultTextureName != nullptr && declaration->defaultTextureName[0] != '\0')
        {
            FastPropertyName defaultName;
            defaultName.Init(declaration->defaultTextureName);
            entry.defaultTextureName = defaultName.index;
        }
    }
    // The entry must be in the data before the companion setters run, since they read their index
    // from it and write the new one back. From here on the local copy is out of date.
    memcpy(m_Data.data() + added.offset, &entry, sizeof(entry));
    const int offset = added.offset;
    SetTextureScaleOffsetVector(offset, name, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    SetTextureTexelSize(offset, name, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    SetTextureDecodeValues(offset, name, DefaultDecodeValues());
    return offset;
}

// Returns a byte offset into the data, not a property index, or -1 if the property could not be
// added.
int ShaderPropertySheet::GetOrAddTextureProperty(FastPropertyName name)
{
    const int found = FindTextureOffset(name);
    return found >= 0 ? found : AddTextureProperty(name);
}

namespace
{
// Which index field of the entry a companion uses.
enum CompanionKind
{
    kCompanionScaleOffset,
    kCompanionTexelSize,
    kCompanionDecode
};
// Indexed by CompanionKind, so the order must match the enum.
const char* const kCompanionSuffixes[] = {"_ST", "_TexelSize", "_HDR"};

// Returns a reference so that the macro below can both read the link and store a new one.
int32_t& CompanionIndex(TexturePropertyEntry& entry, int kind)
{
    return kind == kCompanionScaleOffset ? entry.scaleOffsetIndex
           : kind == kCompanionTexelSize ? entry.texelSizeIndex
                                         : entry.decodeIndex;
}
} // namespace

// Body shared by the three companion setters, relying on their parameters offset, name and value.
// A negative link means the companion does not exist yet, so it is created or adopted by name and
// then linked. The stored place is turned back into an index by adding the current start of the
// vector range, and an index past that range's end is not written. It declares locals and returns
// early, so it has to be the whole body of a function.
#define NIMBO_WRITE_COMPANION(kind)                                                                          \
    TexturePropertyEntry* entry = GetTextureEntry(offset);                                                   \
    if (entry == nullptr)                                                                                    \
        return;                                                                                              \
    int relative = CompanionIndex(*entry, kind);                                                             \
    if (relative < 0)                                                                                        \
    {                                                                                                        \
        /* Adding may grow the data array: the entry is found again by offset. */                           \
        relative = AddTextureAuxVector(name, kCompanionSuffixes[kind]);                                      \
        entry = GetTextureEntry(offset);                                                                     \
        if (relative < 0 || entry == nullptr)                                                                \
            return;                                                                                          \
        CompanionIndex(*entry, kind) = relative;                                                             \
    }                                                                                                        \
    const int index = m_Bounds[kShaderPropertyVector] + relative;                                            \
    if (index >= m_Bounds[kShaderPropertyVector + 1])                                                        \
        return;                                                                                              \
    memcpy(GetWritableValueData(index), &value, sizeof(value));

void ShaderPropertySheet::SetTextureScaleOffsetVector(int offset, FastPropertyName name, const Vector4f& value)
{
    NIMBO_WRITE_COMPANION(kCompanionScaleOffset)
}

void ShaderPropertySheet::SetTextureTexelSize(int offset, FastPropertyName name, const Vector4f& value)
{
    NIMBO_WRITE_COMPANION(kCompanionTexelSize)
}

void ShaderPropertySheet::SetTextureDecodeValues(int offset, FastPropertyName name, const Vector4f& value)
{
    NIMBO_WRITE_COMPANION(kCompanionDecode)
}
#undef NIMBO_WRITE_COMPANION

// A null info or an id of 0 clears the texture and resets the texel size and decode values. Scale
// and offset are kept in both cases, as they belong to the property rather than to the texture.
void ShaderPropertySheet::SetTextureFromInfo(int offset, FastPropertyName name, const TexturePropertyInfo* info)
{
    TexturePropertyEntry* entry = GetTextureEntry(offset);
    if (entry == nullptr)
        return;
    if (info != nullptr && info->textureId != 0)
    {
        // The entry pointer is used before the companion setters run, because they may grow the
        // data and leave it stale.
        entry->Set(info->textureId, info->dimension, info->extraFormat, name);
        SetTextureTexelSize(offset, name, info->texelSize);
        SetTextureDecodeValues(offset, name, info->decodeValues);
        return;
    }
    entry->Set(0, 0, 0, name);
    SetTextureTexelSize(offset, name, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    SetTextureDecodeValues(offset, name, DefaultDecodeValues());
}

void ShaderPropertySheet::SetTextureWithInfo(FastPropertyName name, const TexturePropertyInfo* info)
{
    SetTextureFromInfo(GetOrAddTextureProperty(name), name, info);
}

void ShaderPropertySheet::SetTextureId(FastPropertyName name, uint32_t textureId, int dimension,
                                       uint32_t extraFormat)
{
    // Uses the bare form, so texel size, scale and decode values are neither created nor changed
    // here.
    TexturePropertyEntry* entry = GetTextureEntry(FindOrAddBareTextureProperty(name));
    if (entry != nullptr)
        entry->Set(textureId, dimension, extraFormat, name);
}

void ShaderPropertySheet::SetTextureById(FastPropertyName name, uint32_t textureId, int width, int height,
                                         float texelWidth, float texelHeight)
{
    const int offset = GetOrAddTextureProperty(name);
    TexturePropertyEntry* entry = GetTextureEntry(offset);
    if (entry == nullptr)
        return;
    if (textureId != 0)
    {
        // Dimension 2 is "2D", so a property declared with another specific dimension logs a
        // mismatch.
        entry->Set(textureId, 2, 0, name);
        SetTextureTexelSize(offset, name,
                            Vector4f(texelWidth, texelHeight, static_cast<float>(width), static_cast<float>(height)));
    }
    else
    {
        entry->Set(0, 0, 0, name);
        SetTextureTexelSize(offset, name, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    }
    SetTextureDecodeValues(offset, name, DefaultDecodeValues());
}

// Replaces the whole entry, links included, so the companion indices in the given entry must be
// places within this sheet's own vector range.
void ShaderPropertySheet::SetTextureEntryRaw(FastPropertyName name, const TexturePropertyEntry& entry)
{
    TexturePropertyEntry* target = GetTextureEntry(GetOrAddTextureProperty(name));
    if (target != nullptr)
        *target = entry;
}

void ShaderPropertySheet::SetTextureScaleOffset(FastPropertyName name, float scaleX, float scaleY, float offsetX,
                                                float offsetY)
{
    const int offset = GetOrAddTextureProperty(name);
    SetTextureScaleOffsetVector(offset, name, SnapScaleOffset(Vector4f(scaleX, scaleY, offsetX, offsetY)));
}

void ShaderPropertySheet::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    const int offset = GetOrAddTextureProperty(name);
    const TexturePropertyEntry* entry = GetTextureEntry(offset);
    if (entry == nullptr)
        return;
    // Used when the entry has no companion yet, as after SetTextureId. Setting component 0 to 2
    // then gives (2, 1, 0, 0).
    Vector4f current(1.0f, 1.0f, 0.0f, 0.0f);
    const int index = GetTextureCompanionIndex(entry->scaleOffsetIndex);
    if (index >= 0 && index < m_Bounds[kShaderPropertyVector + 1])
        memcpy(&current, GetValueData(index), sizeof(current));
    float* components = &current.x;
    // The mask keeps the write inside the vector by wrapping, so component 5 lands on 1.
    components[component & 3] = value;
    SetTextureScaleOffsetVector(offset, name, SnapScaleOffset(current));
}

void ShaderPropertySheet::CopyTexturePropertyFrom(FastPropertyName name, const ShaderPropertySheet& source)
{
    const TexturePropertyEntry* from = source.GetTextureEntry(source.FindTextureOffset(name));
    if (from == nullptr)
        return;
    const TexturePropertyEntry copied = *from;
    TexturePropertyEntry* to = GetTextureEntry(GetOrAddTextureProperty(name));
    if (to == nullptr)
        return;
    to->textureId = copied.textureId;
    to->textureDimension = copied.textureDimension;
    to->propertyDimension = copied.propertyDimension;
    to->extraFormat = copied.extraFormat;
    to->defaultTextureName = copied.defaultTextureName;
    // The copied links count within the source's vector range and mean nothing in this sheet, so
    // they are not carried over. The next companion write finds its vector by name and links it.
    to->scaleOffsetIndex = -1;
    to->texelSizeIndex = -1;
    to->decodeIndex = -1;
    const int32_t relatives[] = {copied.scaleOffsetIndex, copied.texelSizeIndex, copied.decodeIndex};
    for (int32_t relative : relatives)
    {
        const int index = source.GetTextureCompanionIndex(relative);
        // Skips companions the source never made. CopyVectorFrom moves the stored bytes with their
        // flags, so no color conversion is applied a second time.
        if (index >= 0 && index < source.GetRangeEnd(kShaderPropertyVector))
            CopyVectorFrom(source, index);
    }
}

uint32_t ShaderPropertySheet::GetTextureId(FastPropertyName name) const
{
    const TexturePropertyEntry* entry = GetTextureEntry(FindTextureOffset(name));
    // 0 stands both for a property that does not exist and for one with no texture assigned.
    return entry != nullptr ? entry->textureId : 0;
}
