/*
 * Checks the class registration, the serialized form and the id list of the preload object.
 * MakePreloadData supplies registered objects that delete themselves. One test writes such an
 * object and streams it back, and another feeds a safe read with a hand-made older layout that
 * lacks the bundle names.
 */
#include "Runtime/Loading/LoadingTestSupport.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct ObjectDeleterPreloadData
{
    // Objects made here are registered, so they go through the object model's own deletion instead
    // of a plain delete.
    void operator()(Object* object) const { DeleteObjectLocked(object); }
};
using PreloadDataPtr = std::unique_ptr<PreloadData, ObjectDeleterPreloadData>;

PreloadDataPtr MakePreloadData()
{
    EnsureLoadingInitialized();
    return PreloadDataPtr(static_cast<PreloadData*>(
        Object::Produce(TypeOf<PreloadData>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked)));
}

// The stored layout of a build that knew no bundle dependencies.
struct PreloadDataWithoutDependencies
{
    core::string m_Name;
    dynamic_array<PPtr<Object>> m_Assets{kMemDynamicArray};

    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Name, "m_Name", kMetaFlagHideInEditor | kMetaFlagAlignBytes);
        transfer.Transfer(m_Assets, "m_Assets");
    }
    // Reporting the real class name lets the type tree built from this struct stand for stored
    // data of that class.
    static const char* GetTypeString() { return "PreloadData"; }
};

TEST(PreloadData, IsAnInstantiableNamedObjectOfClass150KnownToTheStartUpLoader)
{
    EnsureLoadingInitialized();
    const TypeRecord* type = TypeOf<PreloadData>();
    EXPECT_EQ(type->persistentTypeID, 150);
    EXPECT_STREQ(type->className, "PreloadData");
    EXPECT_EQ(type->baseType, TypeOf<NamedObject>());
    EXPECT_EQ(type->size, static_cast<int32_t>(sizeof(PreloadData)));
    EXPECT_EQ(GetPreloadDataAccess().type, type);

    PreloadDataPtr data = MakePreloadData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetTypeRecord(), type);
    dynamic_array<InstanceID> ids(kMemDynamicArray);
    // The stale id shows that the output is resized to the asset count rather than appended to:
    // with no assets the result must be empty, not {99}.
    ids.push_back(99);
    data->GetAssetInstanceIDs(ids);
    EXPECT_TRUE(ids.empty());
}

TEST(PreloadData, StreamRoundTripKeepsTheAssetOrderAndTheBundleNames)
{
    PreloadDataPtr written = MakePreloadData();
    written->SetName("shared");
    // The ids are neither ascending nor descending, so sorting or reversing them on the way would
    // show up below.
    for (InstanceID id : {8, 2, 6})
        written->m_Assets.push_back(PPtr<Object>::FromInstanceID(id));
    written->m_Dependencies = {"bundle-a", "bundle-b"};
    const dynamic_array<uint8_t> memory = WriteObject(*written);

    PreloadDataPtr read = MakePreloadData();
    // The byte count must equal the whole buffer, which proves that the reader took in every field
    // the writer put out.
    EXPECT_EQ(ReadObject<StreamReadTransfer>(memory, *read), memory.size());
    EXPECT_STREQ(read->GetName(), "shared");
    dynamic_array<InstanceID> ids(kMemDynamicArray);
    read->GetAssetInstanceIDs(ids);
    EXPECT_EQ(std::vector<InstanceID>(ids.begin(), ids.end()), (std::vector<InstanceID>{8, 2, 6}));
    ASSERT_EQ(read->m_Dependencies.size(), 2u);
    EXPECT_EQ(read->m_Dependencies[1], "bundle-b");

    std::vector<InstanceID> viaAccess;
    // Goes through the registered function instead of the class, the way a caller that knows no
    // more than the access record would, and expects the same order.
    GetPreloadDataAccess().getAssets(*read, viaAccess);
    EXPECT_EQ(viaAccess, (std::vector<InstanceID>{8, 2, 6}));
}

TEST(PreloadData, ASafeReadOfDataWithoutDependenciesLeavesThemEmpty)
{
    PreloadDataWithoutDependencies old;
    old.m_Name = "old";
    old.m_Assets.push_back(PPtr<Object>::FromInstanceID(4));
    StoredForm stored;
    MakeStoredForm(old, stored);

    PreloadDataPtr read = MakePreloadData();
    MemoryCacheReader source(stored.bytes);
    SafeReadTransfer transfer;
    transfer.Init(stored.tree.Root(), 0, stored.bytes.size(), 0, kMemSerialization)
        .InitRead(source, 0, stored.bytes.size());
    // The fields are matched against the stored type tree, so a field missing there is left as the
    // new object had it, here an empty vector.
    read->VirtualTransfer(transfer);
    transfer.GetCachedReader().End();

    EXPECT_STREQ(read->GetName(), "old");
    EXPECT_EQ(read->m_Assets.size(), 1u);
    EXPECT_TRUE(read->m_Dependencies.empty());
}
} // namespace
