#include "Runtime/Loading/PreloadData.h"

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransfer.h"

PreloadData::PreloadData(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assets(kMemDynamicArray)
{
}

void PreloadData::GetAssetInstanceIDs(dynamic_array<InstanceID>& out) const
{
    out.resize(m_Assets.size());
    for (size_t i = 0; i < m_Assets.size(); ++i)
        out[i] = m_Assets[i].GetInstanceID();
}

namespace
{
// Engine arrays hold only trivially copyable elements, so the list of bundle names visits the
// array protocol of each transfer itself.
struct StringVector
{
    std::vector<core::string>& items;

    static const char* GetTypeString() { return "vector"; }

    void Transfer(TypeTreeTransfer& transfer)
    {
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        core::string element;
        transfer.Transfer(element, "data", kMetaFlagAlignBytes);
        transfer.EndArrayTransfer();
    }
    void Transfer(StreamWriteTransfer& transfer)
    {
        int32_t count = static_cast<int32_t>(items.size());
        transfer.Transfer(count, "size");
        for (core::string& item : items)
            transfer.Transfer(item, "data", kMetaFlagAlignBytes);
    }
    void Transfer(SafeReadTransfer& transfer)
    {
        int32_t count = 0;
        if (!transfer.BeginArrayTransfer("Array", "Array", count))
            return;
        ReadItems(transfer, count < 0 ? 0u : static_cast<uint32_t>(count));
        transfer.EndArrayTransfer();
    }
    template <typename StreamTransfer>
    void Transfer(StreamTransfer& transfer)
    {
        // A stored string takes at least its 4-byte length, which bounds a count read from disk.
        constexpr bool kSwapped = std::is_same_v<StreamTransfer, SwappedStreamReadTransfer>;
        ReadItems(transfer, ReadCheckedCount(transfer.GetCachedReader(), kSwapped, 4));
    }
    template <typename ReadTransfer>
    void ReadItems(ReadTransfer& transfer, uint32_t count)
    {
        items.clear();
        items.resize(count);
        for (core::string& item : items)
            transfer.Transfer(item, "data", kMetaFlagAlignBytes);
    }
};
} // namespace

template <typename TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    // Bundle names hold no references.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        StringVector dependencies{m_Dependencies};
        transfer.Transfer(dependencies, "m_Dependencies");
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(PreloadData, "PreloadData")

namespace
{
void GetPreloadedAssets(Object& preloadData, std::vector<InstanceID>& out)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    static_cast<PreloadData&>(preloadData).GetAssetInstanceIDs(ids);
    out.assign(ids.begin(), ids.end());
}
} // namespace

void PreloadData::InitializeClass()
{
    GetPreloadDataAccess() = {&s_TypeRecord, &GetPreloadedAssets};
}
