#pragma once
// The project's names for tags, the 32 layers and the sorting layers. Built-in names are
// registered at construction and on every reset or read; a read adds the stored custom tags,
// user layers and sorting layers. The first registration of a name or id wins; later ones are
// logged. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/GameManager.h"

#include <cstdint>
#include <map>
#include <vector>

struct SortingLayerEntry
{
    core::string name;
    uint32_t uniqueID = 0; // 0 marks the default layer

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class TagManager : public GlobalGameManager
{
public:
    static constexpr int32_t kLayerCount = 32;
    static constexpr int32_t kFirstUserLayer = 8;
    static constexpr int32_t kFirstCustomTag = 20000;
    static constexpr int32_t kLastCustomTag = 30000;

    TagManager(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override { ResetToDefaults(); }

    void ResetToDefaults();
    void RegisterTag(int32_t id, const core::string& name);
    void RegisterLayer(int32_t index, const core::string& name);

    // -1 when the name is not registered.
    int32_t TagFromName(const core::string& name) const;
    // Empty when the id is not registered.
    core::string NameFromTag(int32_t id) const;
    // Logs an error and answers empty for an index outside 0-31.
    core::string LayerToName(int32_t index) const;
    int32_t NameToLayer(const core::string& name) const;

    int32_t GetSortingLayerValueFromID(uint32_t uniqueID) const;
    int32_t GetSortingLayerValueFromName(const core::string& name) const;
    bool IsValidSortingLayerID(uint32_t uniqueID) const;
    core::string SortingLayerIDToName(uint32_t uniqueID) const;
    uint32_t SortingLayerNameToID(const core::string& name) const;
    int32_t GetSortingLayerCount() const { return static_cast<int32_t>(m_SortingLayers.size()); }
    // 0 for a position outside the list.
    uint32_t GetSortingLayerUniqueID(int32_t index) const
    {
        return index >= 0 && index < GetSortingLayerCount() ? m_SortingLayers[index].uniqueID : 0;
    }
    void EnsureDefaultSortingLayer();
    int32_t GetDefaultSortingIndex() const { return m_DefaultSortingIndex; }

    // Version 2: "tags", "layers", "m_SortingLayers".
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

private:
    void LogDuplicate(const core::string& message) const;
    void ReadOldLayers(SafeReadTransfer& transfer);
    void RegisterUserLayers(const std::vector<core::string>& layers);

    std::map<core::string, int32_t> m_NameToTag;
    std::map<int32_t, core::string> m_TagToName;
    std::map<core::string, int32_t> m_NameToLayer;
    core::string m_LayerNames[kLayerCount];
    std::vector<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingIndex = 0;
};

inline TagManager* GetTagManager()
{
    return static_cast<TagManager*>(GetManagerFromContext(kManagerTagManager));
}
