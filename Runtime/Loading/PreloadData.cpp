/*
 * Stores the ordered asset list and bundle names of a preload object and lets the start-up loader
 * reach that list. Transfer moves the fields in and out of serialized data, while InitializeClass
 * registers GetPreloadedAssets, which copies the ids out through GetAssetInstanceIDs.
 */
#include "Runtime/Loading/PreloadData.h"

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"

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

template <typename TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    // The calls run in stored order: base fields, then assets, then bundle names. A plain stream
    // read relies on that same order.
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    // Bundle names hold no references.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        TransferStdVector<4>(transfer, m_Dependencies, "m_Dependencies", "vector");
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
