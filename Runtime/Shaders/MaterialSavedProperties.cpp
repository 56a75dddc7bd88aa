/*
 * Holds a material's saved values and moves them between forms: a shader's declared defaults fill
 * the gaps, ApplyTo writes the values over a runtime sheet, and Transfer turns each map into a
 * list of named pairs. The maps are keyed by property id, which differs between runs, so names are
 * stored and bound to ids again on reading. Wherever entries are merged, the value already present
 * wins.
 */
#include "Runtime/Shaders/MaterialSavedProperties.h"

#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
// Wraps an id that is already bound; unlike Init it looks no name up.
FastPropertyName NameOfId(int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}

template <typename Map>
void ExportMap(const Map& map, NimboPropertySheet::SortedEntries<typename Map::mapped_type>& out)
{
    out.clear();
    out.reserve(map.size());
    for (const auto& [id, value] : map)
        out.emplace_back(NameOfId(id), value);
    // strcmp compares as unsigned characters, which keeps files independent of binding order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b)
                     { return std::strcmp(a.first.GetName(), b.first.GetName()) < 0; });
}

// A saved name as files hold it: a structure with one aligned string.
struct SavedPropertyName
{
    core::string name;

    static constexpr const char* GetTypeString() { return "FastPropertyName"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name", kMetaFlagAlignBytes);
    }
};

// Takes the place of the map's own pair in transfers, so that the key is stored as a name rather
// than as an id.
template <typename Value>
struct SavedPropertyPair
{
    SavedPropertyName first;
    Value second{};

    static constexpr const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// The smallest stored entries: an empty name, then the value (a pointer is 12 bytes).
constexpr size_t kMinTexEnvPairBytes = 4 + 12 + 8 + 8;
constexpr size_t kMinFloatPairBytes = 4 + 4;
constexpr size_t kMinColorPairBytes = 4 + 16;

// Goes through a list of pairs: writing fills it in name order, reading empties it into the map.
// kMinBytes is the least one stored entry can take, for example 4 + 4 = 8 for a float under an
// empty name.
template <size_t kMinBytes, typename TransferFunction, typename Map>
void TransferSavedMap(TransferFunction& transfer, Map& map, const char* name)
{
    using Value = typename Map::mapped_type;
    std::vector<SavedPropertyPair<Value>> pairs;
    if constexpr (TransferFunction::IsWriting())
    {
        NimboPropertySheet::SortedEntries<Value> sorted;
        ExportMap(map, sorted);
        pairs.resize(sorted.size());
        for (size_t i = 0; i < sorted.size(); ++i)
        {
            pairs[i].first.name = sorted[i].first.GetName();
            pairs[i].second = sorted[i].second;
        }
    }
    const bool stored = TransferStdVector<kMinBytes>(transfer, pairs, name, "map");
    if constexpr (TransferFunction::IsReading())
        if (stored)
        {
            // Reached when the list was present in the data; when it is absent the map keeps its
            // entries.
            map.clear();
            for (SavedPropertyPair<Value>& pair : pairs)
            {
                FastPropertyName property;
                // Binds the name in this run, so the id may differ from the one the writer used.
                property.Init(pair.first.name.c_str());
                map.emplace(property.index, pair.second); // a repeated name keeps its first value
            }
        }
}
} // namespace

Vector4f GetStoredTextureScaleOffset(const ShaderPropertySheet& sheet, int textureOffset)
{
    const TexturePropertyEntry* entry = sheet.GetTextureEntry(textureOffset);
    // A missing texture entry and a missing companion both lead to -1, and so to a scale of 1 and
    // an offset of 0.
    const int companion = entry != nullptr ? sheet.GetTextureCompanionIndex(entry->scaleOffsetIndex) : -1;
    return companion >= 0 ? sheet.GetStoredVector(companion) : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

bool NimboPropertySheet::AddMissingFrom(const ShaderPropertySheet& declared)
{
    bool added = false;
    // emplace leaves an existing entry alone and reports whether it inserted. The |= keeps no
    // short cut, so every property is tried even after one was added.
    for (int i = declared.GetRangeBegin(kShaderPropertyFloat); i < declared.GetRangeEnd(kShaderPropertyFloat); ++i)
        added |= m_Floats.emplace(declared.GetNameId(i), declared.GetFloat(i)).second;
    for (int i = declared.GetRangeBegin(kShaderPropertyVector); i < declared.GetRangeEnd(kShaderPropertyVector); ++i)
    {
        // A texture's companion vectors, such as its scale and offset, are not colours of their
        // own. Saved scale and offset belong to the texture entry built below.
        if ((declared.GetDescriptor(i) & kShaderPropertyTextureAuxFlag) != 0)
            continue;
        const Vector4f value = declared.GetVector(i);
        added |= m_Colors.emplace(declared.GetNameId(i), ColorRGBAf(value.x, value.y, value.z, value.w)).second;
    }
    for (int i = declared.GetRangeBegin(kShaderPropertyTexture); i < declared.GetRangeEnd(kShaderPropertyTexture);
         ++i)
    {
        if (m_TexEnvs.count(declared.GetNameId(i)) != 0)
            continue;
        const Vector4f st =
            GetStoredTextureScaleOffset(declared, ShaderPropertySheet::GetOffset(declared.GetDescriptor(i)));
        // The new entry records the declared scale and offset and leaves the texture reference
        // empty.
        NimboTexEnv texEnv;
        texEnv.m_Scale = Vector2f(st.x, st.y);
        texEnv.m_Offset = Vector2f(st.z, st.w);
        m_TexEnvs.emplace(declared.GetNameId(i), texEnv);
        added = true;
    }
    return added;
}

void NimboPropertySheet::AddMissingFrom(const NimboPropertySheet& other)
{
    // Inserting a range skips keys that exist, so this sheet's own values are kept.
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
}

void NimboPropertySheet::ApplyTo(ShaderPropertySheet& sheet) const
{
    // The look-up limits the write to properties the sheet has. Other saved values stay in the
    // map, ready for a shader that declares them.
    for (const auto& [id, value] : m_Floats)
        if (sheet.FindFloat(NameOfId(id)) >= 0)
            sheet.SetFloat(NameOfId(id), value, 0);
    for (const auto& [id, color] : m_Colors)
        if (sheet.FindVector(NameOfId(id)) >= 0)
            sheet.SetVector(NameOfId(id), Vector4f(color.r, color.g, color.b, color.a), 0);
    for (const auto& [id, texEnv] : m_TexEnvs)
    {
        if (sheet.FindTexture(NameOfId(id)) < 0)
            continue;
        const Texture* texture = texEnv.m_Texture; // loads it when it is not loaded yet
        SetTextureWithScaleOffset(sheet, NameOfId(id), texture, texEnv.m_Scale.x, texEnv.m_Scale.y,
                                  texEnv.m_Offset.x, texEnv.m_Offset.y);
    }
}

void NimboPropertySheet::ExportSorted(SortedEntries<NimboTexEnv>& texEnvs, SortedEntries<float>& floats,
                                      SortedEntries<ColorRGBAf>& colors) const
{
    ExportMap(m_TexEnvs, texEnvs);
    ExportMap(m_Floats, floats);
    ExportMap(m_Colors, colors);
}

template <typename TransferFunction>
void NimboPropertySheet::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        // A remap concerns object references, and the textures are the ones held here. They are
        // visited in place, so no list of names is built and the keys stay untouched.
        for (auto& entry : m_TexEnvs)
            transfer.Transfer(entry.second.m_Texture, "m_Texture");
    }
    else
    {
        transfer.SetVersion(2);
        TransferSavedMap<kMinTexEnvPairBytes>(transfer, m_TexEnvs, "m_TexEnvs");
        TransferSavedMap<kMinFloatPairBytes>(transfer, m_Floats, "m_Floats");
        TransferSavedMap<kMinColorPairBytes>(transfer, m_Colors, "m_Colors");
    }
}

// The template's body is in this file, so every transfer type that other files use must be
// instantiated here or the program does not link.
template void NimboPropertySheet::Transfer(SafeReadTransfer&);
template void NimboPropertySheet::Transfer(SwappedStreamReadTransfer&);
template void NimboPropertySheet::Transfer(TypeTreeTransfer&);
template void NimboPropertySheet::Transfer(RemapTransfer&);
template void NimboPropertySheet::Transfer(StreamReadTransfer&);
template void NimboPropertySheet::Transfer(StreamWriteTransfer&);
