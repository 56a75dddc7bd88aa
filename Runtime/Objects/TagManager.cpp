/*
 * Keeps the project's tags, layers and sorting layers, answers lookups between names and numbers,
 * and reads and writes them as one serialized object. Construction and each read start from the
 * built-in defaults, then stored entries are registered on top. Tags and layers are held in both
 * directions, and the first registration of a name or number wins. Sorting layers are an ordered
 * list whose values are counted from the default layer, so the default index must be refreshed
 * whenever that list changes.
 */
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/ObjectTransfer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <algorithm>
#include <type_traits>

namespace
{
// Files up to version 1 stored each layer as a separate field; later ones store a single "layers"
// array.
constexpr int kTagManagerVersion = 2;

struct DefaultName
{
    int32_t id;
    const char* name;
};
// Registered in this order; ids 4 and layers 3, 6 and 7 stay unnamed.
constexpr DefaultName kDefaultTags[] = {{0, "Untagged"},   {1, "Respawn"},    {2, "Finish"},
                                        {3, "EditorOnly"}, {5, "MainCamera"}, {7, "GameController"},
                                        {6, "Player"}};
constexpr DefaultName kDefaultLayers[] = {
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}};

template <typename T>
constexpr bool kIsStreamReader =
    std::is_same_v<T, StreamReadTransfer> || std::is_same_v<T, SwappedStreamReadTransfer>;

// A stored "vector" of E over a std::vector, through each transfer's array protocol. Remembers
// whether the tolerant reader found it.
template <typename E>
struct VectorField
{
    // A reference, not a copy: reading fills the caller's vector directly, so that vector must
    // outlive this wrapper.
    std::vector<E>& items;
    bool transferred = false;

    static const char* GetTypeString() { return "vector"; }

    // Strings vary in length, so each is aligned afterwards to put the next element on a boundary
    // again. Writer and stream readers share this helper, which keeps their layouts identical.
    static void TransferElement(auto& transfer, E& element)
    {
        if constexpr (std::is_same_v<E, core::string>)
            transfer.Transfer(element, "data", kMetaFlagAlignBytes);
        else
            transfer.Transfer(element, "data");
    }

    void Transfer(TypeTreeTransfer& transfer)
    {
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        // The type tree describes the layout, so one default element is enough and the real items
        // are not touched.
        E element{};
        TransferElement(transfer, element);
        transfer.EndArrayTransfer();
    }
    void Transfer(StreamWriteTransfer& transfer)
    {
        int32_t count = static_cast<int32_t>(items.size());
        transfer.Transfer(count, "size");
        for (E& item : items)
            TransferElement(transfer, item);
    }
    template <typename Reader>
    requires kIsStreamReader<Reader>
    void Transfer(Reader& transfer)
    {
        // Every element starts with a 4-byte length, so the count is checked against that.
        const uint32_t count = ReadCheckedCount(transfer.GetCachedReader(),
                                                std::is_same_v<Reader, SwappedStreamReadTransfer>, 4);
        items.assign(count, E{});
        for (E& item : items)
            TransferElement(transfer, item);
        transferred = true;
    }
    void Transfer(SafeReadTransfer& transfer)
    {
        int32_t count = 0;
        // When the array is not in the data, items keeps what it held and transferred stays false,
        // which lets the caller fall back to its defaults.
        if (!transfer.BeginArrayTransfer("Array", "Array", count))
            return;
        // A negative count is treated as an empty array instead of turning into a huge size_t.
        items.assign(static_cast<size_t>(std::max(count, 0)), E{});
        for (E& item : items)
            transfer.Transfer(item, "data");
        transfer.EndArrayTransfer();
        transferred = true;
    }
};
} // namespace

template <typename TransferFunction>
void SortingLayerEntry::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name", kMetaFlagAlignBytes);
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        transfer.TransferUInt32(uniqueID, "uniqueID");
    else
        transfer.Transfer(uniqueID, "uniqueID");
}

TagManager::TagManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    ResetToDefaults();
}

// Everything is emptied before the defaults are registered, because registering does not
// overwrite: leftovers would keep their place and log duplicates.
void TagManager::ResetToDefaults()
{
    m_NameToTag.clear();
    m_TagToName.clear();
    m_NameToLayer.clear();
    for (core::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.assign(1, SortingLayerEntry{"Default", 0});
    m_DefaultSortingIndex = 0;
    for (const DefaultName& tag : kDefaultTags)
        RegisterTag(tag.id, tag.name);
    for (const DefaultName& layer : kDefaultLayers)
        RegisterLayer(layer.id, layer.name);
}

void TagManager::LogDuplicate(const core::string& message) const
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID(), 0, 0);
}

// The two maps are filled independently and neither overwrites. If a custom tag is also called
// "Player", the name still finds tag 6, while the new id gets the name "Player" too; the repeat is
// logged. Repeated empty names are normal in stored lists and are not logged.
void TagManager::RegisterTag(int32_t id, const core::string& name)
{
    if (!m_NameToTag.emplace(name, id).second && !name.empty())
        LogDuplicate("Default GameObject Tag: " + name + " already registered");
    if (!m_TagToName.emplace(id, name).second)
        LogDuplicate("Default GameObject Tag for name: " + name + " already registered");
}

// An index outside the layer range is ignored. A slot that already has a name keeps it, and the
// attempt is logged.
void TagManager::RegisterLayer(int32_t index, const core::string& name)
{
    if (index < 0 || index >= kLayerCount)
        return;
    if (!m_NameToLayer.emplace(name, index).second && !name.empty())
        LogDuplicate("Default GameObject BitMask: " + name + " already registered");
    if (m_LayerNames[index].empty())
        m_LayerNames[index] = name;
    else
        LogDuplicate("Default GameObject BitMask for name: " + name + " already registered");
}

int32_t TagManager::TagFromName(const core::string& name) const
{
    auto it = m_NameToTag.find(name);
    // Tag ids start at 0, so -1 can mean "unknown"; ScriptingStringToTag relies on a negative
    // result to raise its exception.
    return it != m_NameToTag.end() ? it->second : -1;
}

core::string TagManager::NameFromTag(int32_t id) const
{
    auto it = m_TagToName.find(id);
    return it != m_TagToName.end() ? it->second : core::string();
}

core::string TagManager::LayerToName(int32_t index) const
{
    // The unsigned comparison rejects negative indices as well: -1 becomes 4294967295, which is
    // far above the layer count.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kLayerCount))
    {
        ReportLogMessage("Layer index out of bounds", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(),
                         0, 0);
        return core::string();
    }
    return m_LayerNames[index];
}

int32_t TagManager::NameToLayer(const core::string& name) const
{
    auto it = m_NameToLayer.find(name);
    return it != m_NameToLayer.end() ? it->second : -1;
}

// The value is the layer's position relative to the default layer. With the order Back, Default,
// Front the default index is 1, so Back gives -1 and Front gives 1. An unknown id gives 0, the
// same as the default layer.
int32_t TagManager::GetSortingLayerValueFromID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return static_cast<int32_t>(i) - m_DefaultSortingIndex;
    return 0;
}

int32_t TagManager::GetSortingLayerValueFromName(const core::string& name) const
{
    if (name.empty())
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].name == name)
            return static_cast<int32_t>(i) - m_DefaultSortingIndex;
    return 0;
}

bool TagManager::IsValidSortingLayerID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    return std::any_of(m_SortingLayers.begin(), m_SortingLayers.end(),
                       [&](const SortingLayerEntry& entry) { return entry.uniqueID == uniqueID; });
}

core::string TagManager::SortingLayerIDToName(uint32_t uniqueID) const
{
    // Id 0 is answered without a search, so it reads "Default" whatever name its stored entry
    // carries.
    if (uniqueID == 0)
        return "Default";
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == uniqueID)
            return entry.name;
    return "<unknown layer>";
}

uint32_t TagManager::SortingLayerNameToID(const core::string& name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.name == name)
            return entry.uniqueID;
    // An unknown name gives the default layer's id, so callers cannot tell the two apart from the
    // result.
    return 0;
}

void TagManager::EnsureDefaultSortingLayer()
{
    const bool hasDefault = std::any_of(m_SortingLayers.begin(), m_SortingLayers.end(),
                                        [](const SortingLayerEntry& entry) { return entry.uniqueID == 0; });
    if (hasDefault)
        return;
    // Inserted at the front, so the stored layers all sort above it: A, B becomes Default, A, B,
    // with values 0, 1 and 2.
    m_SortingLayers.insert(m_SortingLayers.begin(), SortingLayerEntry{"Default", 0});
    m_DefaultSortingIndex = 0;
}

void TagManager::RegisterUserLayers(const std::vector<core::string>& layers)
{
    // The built-in layers keep their names whatever the data says.
    const int32_t end = std::min(static_cast<int32_t>(layers.size()), kLayerCount);
    for (int32_t j = kFirstUserLayer; j < end; ++j)
        RegisterLayer(j, layers[j]);
}

// Reads the version 1 form, one named field per layer. Built-in names are read too, but their
// values are dropped.
void TagManager::ReadOldLayers(SafeReadTransfer& transfer)
{
    for (int32_t i = 0; i < kLayerCount; ++i)
    {
        const core::string field =
            i < kFirstUserLayer ? Format("Builtin Layer %d", i) : Format("User Layer %d", i);
        core::string name = m_LayerNames[i];
        transfer.Transfer(name, field.c_str());
        if (i >= kFirstUserLayer)
            RegisterLayer(i, name);
    }
}

// Stream data carries no field names, so tags, layers and sorting layers must be transferred in
// the same order when reading and writing.
template <typename TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kTagManagerVersion);
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return;
    else if constexpr (TransferFunction::IsReading())
    {
        // Reading into a manager that already holds data must not mix old and new entries, since
        // the earlier ones would win.
        ResetToDefaults();

        std::vector<core::string> tags;
        VectorField<core::string> tagField{tags};
        transfer.Transfer(tagField, "tags");
        // Ids are not stored; they follow from the position, so the third name in the list gets
        // kFirstCustomTag + 2.
        for (size_t i = 0; i < tags.size(); ++i)
            RegisterTag(kFirstCustomTag + static_cast<int32_t>(i), tags[i]);

        bool oldLayers = false;
        // The version is asked of the tolerant reader alone; the stream readers always take the
        // current layout.
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
            oldLayers = transfer.IsFileVersionAtMost(1);
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
            if (oldLayers)
                ReadOldLayers(transfer);
        if (!oldLayers)
        {
            std::vector<core::string> layers(m_LayerNames, m_LayerNames + kLayerCount);
            VectorField<core::string> layerField{layers};
            transfer.Transfer(layerField, "layers");
            if (layerField.transferred)
                RegisterUserLayers(layers);
        }

        VectorField<SortingLayerEntry> sortingField{m_SortingLayers};
        transfer.Transfer(sortingField, "m_SortingLayers");
        // Must run before the search below, which depends on an entry with id 0 being present.
        EnsureDefaultSortingLayer();
        m_DefaultSortingIndex = 0;
        for (size_t i = 0; i < m_SortingLayers.size(); ++i)
            if (m_SortingLayers[i].uniqueID == 0)
            {
                m_DefaultSortingIndex = static_cast<int32_t>(i);
                break;
            }
    }
    else
    {
        std::vector<core::string> tags;
        const bool skipEmpty = (transfer.GetFlags() & 1) != 0;
        // Walks the custom range in ascending id order, leaving out the built-in tags that every
        // reset registers again. Because positions become ids on reading, a skipped empty name
        // moves the tags after it down by one.
        for (auto it = m_TagToName.lower_bound(kFirstCustomTag);
             it != m_TagToName.end() && it->first <= kLastCustomTag; ++it)
            if (!skipEmpty || !it->second.empty())
                tags.push_back(it->second);
        VectorField<core::string> tagField{tags};
        transfer.Transfer(tagField, "tags");

        // Built-in names are written as well, so that an entry's position in the list is its layer
        // index.
        std::vector<core::string> layers(m_LayerNames, m_LayerNames + kLayerCount);
        VectorField<core::string> layerField{layers};
        transfer.Transfer(layerField, "layers");

        VectorField<SortingLayerEntry> sortingField{m_SortingLayers};
        transfer.Transfer(sortingField, "m_SortingLayers");
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(TagManager, "TagManager")
