#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The writer's bytes of a blob read back with each reader equal the original's.
template <typename T>
void ExpectEveryReaderRoundTrips(T& original)
{
    // Bytes are compared instead of fields: pointers differ between arenas, but writing both blobs
    // again gives equal bytes if their contents agree.
    const dynamic_array<uint8_t> expected = WriteBlob(original);
    TypeTree tree;
    GenerateBlobTypeTree<T>(tree);
    const dynamic_array<uint8_t> swapped = SwapByTypeTree(expected, tree);
    // Readers 0 and 1 are the stream reads in native and swapped order; 2 and 3 are the tolerant
    // read of the same two byte arrays, with kSwapEndianess set for the swapped one.
    for (int reader = 0; reader < 4; ++reader)
    {
        BlobAllocator arena;
        T* read = nullptr;
        // A stream read returns the number of bytes it used. Equality with the full size shows
        // that no field was left out or read twice, which matters because nothing in the bytes
        // marks where a field begins.
        if (reader == 0)
            EXPECT_EQ(StreamReadBlob<StreamReadTransfer>(expected, arena, read), expected.size());
        else if (reader == 1)
            EXPECT_EQ(StreamReadBlob<SwappedStreamReadTransfer>(swapped, arena, read), expected.size());
        else
            SafeReadBlob(reader == 2 ? expected : swapped, tree, arena, read, reader == 2 ? 0u : uint32_t(kSwapEndianess));
        EXPECT_EQ(arena.GetFailure(), nullptr) << reader;
        const dynamic_array<uint8_t> actual = WriteBlob(*read);
        ASSERT_EQ(actual.size(), expected.size()) << reader;
        EXPECT_EQ(std::memcmp(actual.data(), expected.data(), expected.size()), 0) << reader;
    }
}

// Fixes two things that stored data depends on: the byte size of a skeleton and the values an axes
// record has when nothing was stored for it.
TEST(Skeleton, EmptySkeletonIsThreeZeroCountsAndDefaultAxesAreTheInvertedRange)
{
    BlobAllocator arena;
    Skeleton* empty = NewInArena<Skeleton>(arena);
    const dynamic_array<uint8_t> bytes = WriteBlob(*empty);
    // Three 4-byte counts, for nodes, identifiers and axes. The node count is stored twice, since
    // the identifiers carry their own.
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(12, 0));
    Skeleton* read = nullptr;
    StreamReadBlob<StreamReadTransfer>(bytes, arena, read);
    EXPECT_EQ(read->m_Count, 0u);
    // A count of zero leaves the pointers null, so code must look at the counts before it follows
    // them.
    EXPECT_TRUE(read->m_Node.IsNull() && read->m_ID.IsNull() && read->m_AxesArray.IsNull());

    // The minimum of 1 lies above the maximum of -1, so a default limit can be told from any real
    // range.
    const Axes axes;
    EXPECT_EQ(axes.m_Limit.m_Min, float3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(axes.m_Limit.m_Max, float3(-1.0f, -1.0f, -1.0f));
    EXPECT_EQ(axes.m_Length, 1.0f);
    EXPECT_EQ(axes.m_Type, 3u);
    EXPECT_EQ(axes.m_PreQ, float4(0.0f, 0.0f, 0.0f, 1.0f));

    // A node is two words, an axes record nineteen.
    Skeleton* skeleton = BuildTestSkeleton(arena, 3, 7);
    // Each array has a count word before it. Three nodes get (3 + 1) / 2 = 2 axes records, so the
    // sum is 4 + 24 + 4 + 12 + 4 + 152 = 200 bytes.
    EXPECT_EQ(WriteBlob(*skeleton).size(), 4 + 3 * 8 + 4 + 3 * 4 + 4 + 2 * 19 * 4u);
}

// Five nodes bring 3 axes records, with nodes 1 and 3 at axes index -1, so both kinds of node pass
// through the readers.
TEST(Skeleton, EveryReaderGivesTheSameSkeletonAndPose)
{
    BlobAllocator arena;
    Skeleton* skeleton = BuildTestSkeleton(arena, 5, 40);
    ExpectEveryReaderRoundTrips(*skeleton);
    ExpectEveryReaderRoundTrips(*BuildTestPose(arena, *skeleton, 0.25f));
}

// "Skeleton" data stored by a writer whose axes lack "m_Limit", and with its own node and
// identifier counts.
struct LooseAxes
{
    // Differs from the default length 1.0 of Axes, so a 2.0 after reading must have come from the
    // stored bytes.
    float m_Length = 2.0f;
    static const char* GetTypeString() { return "Axes"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        TransferBlob(transfer, m_Length, "m_Length");
    }
};
// Reports the type name "Skeleton" and the same field names, so its bytes and tree pass for those
// of a Skeleton. Its arrays keep separate counts, which lets a test store node and identifier
// tables of different lengths.
struct LooseSkeleton
{
    BlobArray<Node> m_Node;
    BlobArray<uint32_t> m_ID;
    BlobArray<LooseAxes> m_AxesArray;
    static const char* GetTypeString() { return "Skeleton"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        TransferBlob(transfer, m_Node, "m_Node");
        TransferBlob(transfer, m_ID, "m_ID");
        TransferBlob(transfer, m_AxesArray, "m_AxesArray");
    }
};

// A field missing from the stored tree keeps its default, but a table whose length contradicts
// another one is a failure of the whole read.
TEST(Skeleton, TolerantReadKeepsDefaultsAndDifferingNodeCountsAreRefused)
{
    BlobAllocator arena;
    LooseSkeleton* loose = NewInArena<LooseSkeleton>(arena);
    FillBlobArray(arena, loose->m_Node, {Node{-1, 0}, Node{0, -1}, Node{1, -1}});
    FillBlobArray(arena, loose->m_ID, {1u, 2u, 3u});
    loose->m_AxesArray.Resize(arena, 1);
    const dynamic_array<uint8_t> bytes = WriteBlob(*loose);
    TypeTree tree;
    GenerateBlobTypeTree<LooseSkeleton>(tree);
    Skeleton* read = nullptr;
    SafeReadBlob(bytes, tree, arena, read);
    ASSERT_EQ(read->m_AxesCount, 1u);
    // The tree has no "m_Limit", so the inverted default range stays, while m_Length is taken from
    // the data.
    EXPECT_EQ(read->m_AxesArray[0].m_Limit, Axes().m_Limit);
    EXPECT_EQ(read->m_AxesArray[0].m_Length, 2.0f);
    EXPECT_EQ(read->m_Node[1], (Node{0, -1}));

    // Three nodes but two identifiers: m_Count would outrun the node table either way round.
    FillBlobArray(arena, loose->m_ID, {1u, 2u});
    const dynamic_array<uint8_t> uneven = WriteBlob(*loose);
    // The tree made above still fits the uneven bytes, since it describes types and not counts.
    // Each reader gets a fresh arena because the failure is recorded in the arena.
    for (int reader = 0; reader < 2; ++reader)
    {
        BlobAllocator fresh;
        if (reader == 0)
            StreamReadBlob<StreamReadTransfer>(uneven, fresh, read);
        else
            SafeReadBlob(uneven, tree, fresh, read);
        ASSERT_NE(fresh.GetFailure(), nullptr) << reader;
        EXPECT_STREQ(fresh.GetFailure(), "the node and identifier counts differ");
        // The node count comes first and sets the expectation, so the failure is put on the
        // identifiers.
        EXPECT_STREQ(fresh.GetFailedField(), "m_ID");
    }
}

// Pins the stored layout. The stream readers go by order alone and the tolerant reader by name, so
// moving or renaming a field affects existing data and calls for a new version or a registered
// former name.
TEST(AvatarConstant, TypeTreeNamesVersionAndAlignment)
{
    TypeTree tree;
    GenerateBlobTypeTree<AvatarConstant>(tree);
    EXPECT_EQ(tree.GetNode(0).m_Version, 3);
    std::vector<std::string> fields;
    // Overwritten for each child, so after the loop it holds the flags of the last field,
    // m_RootMotionSkeletonIndexArray.
    uint32_t lastFlags = 0;
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
    {
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
        lastFlags = child.GetNode().m_MetaFlags;
    }
    EXPECT_EQ(fields, (std::vector<std::string>{
                          "m_AvatarSkeleton:OffsetPtr", "m_AvatarSkeletonPose:OffsetPtr", "m_DefaultPose:OffsetPtr",
                          "m_SkeletonNameIDArray:vector", "m_Human:OffsetPtr", "m_HumanSkeletonIndexArray:vector",
                          "m_HumanSkeletonReverseIndexArray:vector", "m_RootMotionBoneIndex:int",
                          "m_RootMotionBoneX:xform", "m_RootMotionSkeleton:OffsetPtr",
                          "m_RootMotionSkeletonPose:OffsetPtr", "m_RootMotionSkeletonIndexArray:vector"}));
    // The alignment flag on the last field makes the constant end on an aligned position, so
    // whatever is stored after it starts aligned.
    EXPECT_NE(lastFlags & kMetaFlagAlignBytes, 0u);
}

TEST(AvatarConstant, HumanoidAndGenericConstantsRoundTripThroughEveryReader)
{
    BlobAllocator arena;
    AvatarConstant* humanoid = BuildTestHumanoidConstant(arena);
    // The maps by identifier: human nodes 0, 1, 2 onto avatar nodes 4, none, 1.
    EXPECT_EQ(std::vector<int32_t>(humanoid->m_HumanSkeletonIndexArray.begin(), humanoid->m_HumanSkeletonIndexArray.end()),
              (std::vector<int32_t>{4, -1, 1}));
    // The inverse of the map above, with one entry for each of the 6 avatar nodes: node 1 leads
    // back to human node 2 and node 4 to human node 0. The others have no human node and hold -1.
    EXPECT_EQ(std::vector<int32_t>(humanoid->m_HumanSkeletonReverseIndexArray.begin(),
                                   humanoid->m_HumanSkeletonReverseIndexArray.end()),
              (std::vector<int32_t>{-1, 2, -1, -1, 0, -1}));
    EXPECT_TRUE(humanoid->m_RootMotionSkeletonIndexArray.empty());
    ExpectEveryReaderRoundTrips(*humanoid);
    AvatarConstant* generic = BuildTestGenericConstant(arena);
    // The root-motion skeleton has identifiers 200 and 201, which are avatar nodes 0 and 1.
    EXPECT_EQ(std::vector<int32_t>(generic->m_RootMotionSkeletonIndexArray.begin(),
                                   generic->m_RootMotionSkeletonIndexArray.end()),
              (std::vector<int32_t>{0, 1}));
    ExpectEveryReaderRoundTrips(*generic);
    core::string reason;
    EXPECT_TRUE(ValidateAvatarConstant(*humanoid, reason)) << reason.c_str();
    EXPECT_TRUE(ValidateAvatarConstant(*generic, reason)) << reason.c_str();
}

// The stored form has no null pointer: a missing Human is written as a default one and comes back
// as an object. Code must therefore ask IsHumanoid and not test m_Human for null.
TEST(AvatarConstant, AGenericConstantReadsBackWithADefaultHuman)
{
    BlobAllocator arena;
    AvatarConstant* generic = BuildTestGenericConstant(arena);
    ASSERT_TRUE(generic->m_Human.IsNull());
    // The arena is passed so that the writer has somewhere to put the default targets. This
    // changes the constant being written, as the check below shows.
    const dynamic_array<uint8_t> bytes = WriteBlob(*generic, &arena);
    EXPECT_FALSE(generic->m_Human.IsNull()); // the writer gave it a default target
    AvatarConstant* read = nullptr;
    StreamReadBlob<StreamReadTransfer>(bytes, arena, read);
    const Human* human = read->m_Human.Get();
    ASSERT_NE(human, nullptr);
    ASSERT_NE(human->m_Skeleton.Get(), nullptr);
    EXPECT_EQ(human->m_Skeleton->m_Count, 0u);
    // The Human exists but its skeleton has no nodes, which makes the constant generic.
    EXPECT_FALSE(IsHumanoid(*read));
    EXPECT_EQ(human->m_Scale, 1.0f);
    for (int i = 0; i < kHumanBoneCount; ++i)
    {
        // -1 means that no node or collider is assigned. A default of 0 would be a valid index and
        // point at the first entry.
        EXPECT_EQ(human->m_HumanBoneIndex[i], -1);
        EXPECT_EQ(human->m_ColliderIndex[i], -1);
        EXPECT_EQ(human->m_HumanBoneMass[i], kHumanBoneDefaultMass[i] / 82.5f);
    }
    ASSERT_NE(human->m_LeftHand.Get(), nullptr);
    EXPECT_EQ(human->m_LeftHand->m_HandBoneIndex[14], -1);
    core::string reason;
    EXPECT_TRUE(ValidateAvatarConstant(*read, reason)) << reason.c_str();
}

// A tolerant read of data stored as version storedVersion.
AvatarConstant* SafeReadAsVersion(AvatarConstant& original, int16_t storedVersion, RuntimeAllocator& arena)
{
    // The result lives in the arena passed in, which is also given to the writer for default
    // targets.
    const dynamic_array<uint8_t> bytes = WriteBlob(original, &arena);
    TypeTree tree;
    GenerateBlobTypeTree<AvatarConstant>(tree);
    // Only the version on the root node changes. The tree still lists the present fields and the
    // bytes still hold them, so a caller must first empty what a writer of that version did not
    // store.
    tree.GetNode(0).m_Version = storedVersion;
    AvatarConstant* read = nullptr;
    SafeReadBlob(bytes, tree, arena, read);
    return read;
}

// The upgrade steps depend on the stored version alone. Each one is also tried with a newer
// version on the same data, where the empty field has to stay empty.
TEST(AvatarConstant, OlderVersionsGainTheRootMotionSkeletonAndTheReverseMap)
{
    BlobAllocator arena;
    // Version 1: a generic avatar of 5 nodes with root-motion bone 0, stored without the
    // root-motion skeleton.
    Skeleton* skeleton = BuildTestSkeleton(arena, 5, 300);
    // Has a root-motion bone but a null root-motion skeleton, the state from which the version 1
    // step has to build one.
    AvatarConstant* old = CreateAvatarConstant(skeleton, BuildTestPose(arena, *skeleton, 0.0f), nullptr, nullptr,
                                               nullptr, 0, xform(), arena);
    AvatarConstant* read = SafeReadAsVersion(*old, 1, arena);
    ASSERT_NE(read->m_RootMotionSkeleton.Get(), nullptr);
    const Skeleton& rootMotion = *read->m_RootMotionSkeleton;
    // The made skeleton is a copy of the whole avatar skeleton, not just of the chain down to the
    // bone, so its index map is the identity 0 to 4.
    ASSERT_EQ(rootMotion.m_Count, 5u);
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(rootMotion.m_Node[i], skeleton->m_Node[i]);
        EXPECT_EQ(rootMotion.m_ID[i], skeleton->m_ID[i]);
        EXPECT_EQ(read->m_RootMotionSkeletonPose->m_X[i], read->m_AvatarSkeletonPose->m_X[i]);
    }
    EXPECT_EQ(rootMotion.m_AxesArray[2], skeleton->m_AxesArray[2]);
    EXPECT_EQ(std::vector<int32_t>(read->m_RootMotionSkeletonIndexArray.begin(), read->m_RootMotionSkeletonIndexArray.end()),
              (std::vector<int32_t>{0, 1, 2, 3, 4}));
    core::string reason;
    EXPECT_TRUE(ValidateAvatarConstant(*read, reason)) << reason.c_str();
    // Without a root-motion bone nothing is made; version 2 and later data is taken as it is.
    old->m_RootMotionBoneIndex = -1;
    // The pointer is followed without a check because a missing skeleton is stored as an empty one
    // and reads back with count 0.
    EXPECT_EQ(SafeReadAsVersion(*old, 1, arena)->m_RootMotionSkeleton->m_Count, 0u);
    // The bone is put back so that the next read differs from the first one in its version only.
    old->m_RootMotionBoneIndex = 0;
    EXPECT_EQ(SafeReadAsVersion(*old, 2, arena)->m_RootMotionSkeleton->m_Count, 0u);

    // Version 2: human nodes mapped to 4, -1, 1 over 6 avatar nodes, stored without the reverse map.
    AvatarConstant* humanoid = BuildTestHumanoidConstant(arena);
    // CreateAvatarConstant has already filled the reverse map. It is emptied so that the entries
    // found after the read can only come from the upgrade.
    humanoid->m_HumanSkeletonReverseIndexArray.Resize(arena, 0);
    read = SafeReadAsVersion(*humanoid, 2, arena);
    EXPECT_EQ(std::vector<int32_t>(read->m_HumanSkeletonReverseIndexArray.begin(),
                                   read->m_HumanSkeletonReverseIndexArray.end()),
              (std::vector<int32_t>{-1, 2, -1, -1, 0, -1}));
    // Version 3 data is expected to bring its own reverse map, so an empty one is kept and not
    // rebuilt.
    EXPECT_TRUE(SafeReadAsVersion(*humanoid, 3, arena)->m_HumanSkeletonReverseIndexArray.empty());
}

// "AvatarConstant" data of a writer that named the avatar skeleton and its pose otherwise.
struct FormerAvatarConstant
{
    // The types are the same as in the present fields; just the names differ, so the values can be
    // taken over without conversion.
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    static const char* GetTypeString() { return "AvatarConstant"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        TransferBlob(transfer, m_Skeleton, "m_Skeleton");
        TransferBlob(transfer, m_SkeletonPose, "m_SkeletonPose");
    }
};

TEST(AvatarConstant, FormerFieldNamesFillTheAvatarSkeletonAndPose)
{
    // The animation classes' registration registers the former names.
    EnsureAnimationTestClasses();
    // Only the tolerant read can do this, because it matches fields by the names in the tree. A
    // stream read sees no names.
    BlobAllocator arena;
    FormerAvatarConstant* former = NewInArena<FormerAvatarConstant>(arena);
    Skeleton* skeleton = BuildTestSkeleton(arena, 4, 50);
    former->m_Skeleton.Set(skeleton);
    former->m_SkeletonPose.Set(BuildTestPose(arena, *skeleton, 1.0f));
    TypeTree tree;
    GenerateBlobTypeTree<FormerAvatarConstant>(tree);
    AvatarConstant* read = nullptr;
    SafeReadBlob(WriteBlob(*former), tree, arena, read);
    ASSERT_NE(read->m_AvatarSkeleton.Get(), nullptr);
    EXPECT_EQ(read->m_AvatarSkeleton->m_Count, 4u);
    // Identifiers start at 50, so node 3 has 53.
    EXPECT_EQ(read->m_AvatarSkeleton->m_ID[3], 53u);
    ASSERT_NE(read->m_AvatarSkeletonPose.Get(), nullptr);
    // With offset 1.0 the translation of node 2 is (3, 1.5, -3), which a default pose could not
    // match by chance.
    EXPECT_EQ(read->m_AvatarSkeletonPose->m_X[2], former->m_SkeletonPose->m_X[2]);
}

// The stored bytes of a default Human with m_HumanBoneIndex stored as count entries 0, 1, 2, ...
dynamic_array<uint8_t> HumanWithBoneTable(uint32_t count)
{
    // WriteBlob would store the table with its own fixed length, so the function writes a default
    // Human and splices a table of another length into the bytes.
    BlobAllocator arena;
    Human* human = NewInArena<Human>(arena);
    // A value other than the default 1.0, stored after the table, shows whether a reader resumed
    // at the right byte.
    human->m_Scale = 2.5f;
    human->m_HasTDoF = true;
    const dynamic_array<uint8_t> bytes = WriteBlob(*human, &arena);
    // The table follows the root xform, an empty skeleton and pose, two hands and two empty arrays.
    const size_t at = 40 + 12 + 4 + 64 + 64 + 4 + 4;
    std::vector<uint8_t> patched(bytes.begin(), bytes.begin() + at);
    // Appends the four bytes in the machine's own order, the order WriteBlob uses for the rest.
    auto word = [&](uint32_t value)
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&value);
        patched.insert(patched.end(), b, b + 4);
    };
    word(count);
    for (uint32_t i = 0; i < count; ++i)
        word(i);
    // Skips the original table, a count word and 24 entries or 100 bytes, and goes on with what
    // follows it from offset 292.
    patched.insert(patched.end(), bytes.begin() + at + 4 + 24 * 4, bytes.end());
    dynamic_array<uint8_t> result(kMemSerialization);
    result.assign(patched.data(), patched.data() + patched.size());
    return result;
}

// A stored count may differ from the fixed capacity. Surplus entries have to be read past, not
// merely ignored, or the fields behind the table would be taken from the wrong bytes.
TEST(AvatarConstant, AStaticVectorCountAboveTheCapacityFillsItAndLaterFieldsReadRight)
{
    TypeTree tree;
    GenerateBlobTypeTree<Human>(tree);
    // 30 exceeds the 24 entries of the table and 20 falls short of them.
    for (uint32_t count : {30u, 20u})
    {
        const dynamic_array<uint8_t> bytes = HumanWithBoneTable(count);
        for (int reader = 0; reader < 2; ++reader)
        {
            BlobAllocator arena;
            Human* read = nullptr;
            if (reader == 0)
                EXPECT_EQ(StreamReadBlob<StreamReadTransfer>(bytes, arena, read), bytes.size()) << count;
            else
                SafeReadBlob(bytes, tree, arena, read);
            EXPECT_EQ(arena.GetFailure(), nullptr);
            // With 30 stored entries all 24 places are filled. With 20, places 0 to 19 are filled
            // and 20 to 23 keep the default -1.
            for (int i = 0; i < kHumanBoneCount; ++i)
                EXPECT_EQ(read->m_HumanBoneIndex[i], uint32_t(i) < count ? i : -1) << count << " " << i;
            EXPECT_EQ(read->m_HumanBoneMass[8], 24.0f / 82.5f) << count << reader;
            EXPECT_EQ(read->m_Scale, 2.5f) << count << reader;
            EXPECT_TRUE(read->m_HasTDoF) << count << reader;
        }
    }
    // A count the bytes cannot hold is refused.
    dynamic_array<uint8_t> truncated = HumanWithBoneTable(30);
    // Cuts the data to 246 bytes: 50 remain after the count word, while the 30 entries it promises
    // need 120.
    truncated.resize(40 + 12 + 4 + 64 + 64 + 4 + 4 + 4 + 50);
    BlobAllocator arena;
    Human* read = nullptr;
    StreamReadBlob<StreamReadTransfer>(truncated, arena, read);
    EXPECT_NE(arena.GetFailure(), nullptr);
}

TEST(AvatarConstant, ValidationRefusesEveryIndexOutOfItsTable)
{
    // The damage is a plain function pointer, so its lambda captures nothing. It is given the
    // arena because some cases replace an array or add a skeleton.
    struct Case
    {
        const char* reason;
        void (*damage)(AvatarConstant&, RuntimeAllocator&);
    };
    // The limits follow from the built constant: 6 avatar nodes with 3 axes records, 3 human nodes
    // and 2 colliders. A parent must have a lower index than its node, so parent 3 of node 2 is
    // refused although node 3 exists. -1 stands for none, and -2 is refused like an index that is
    // too high.
    const Case cases[] = {
        {"m_ParentId 3 of node 2 of the avatar skeleton is out of range",
         [](AvatarConstant& c, RuntimeAllocator&) { c.m_AvatarSkeleton->m_Node[2].m_ParentId = 3; }},
        {"m_ParentId 0 of node 0 of the human skeleton is out of range",
         [](AvatarConstant& c, RuntimeAllocator&) { c.m_Human->m_Skeleton->m_Node[0].m_ParentId = 0; }},
        {"m_AxesId 3 of node 4 of the avatar skeleton is out of range",
         [](AvatarConstant& c, RuntimeAllocator&) { c.m_AvatarSkeleton->m_Node[4].m_AxesId = 3; }},
        {"the pose of the default pose has 5 transforms for 6 nodes",
         [](AvatarConstant& c, RuntimeAllocator&) { c.m_DefaultPose->m_Count = 5; }},
        {"the pose of the human skeleton has 2 transforms for 3 nodes",
         [](AvatarConstant& c, RuntimeAllocator&) { c.m_Human->m_SkeletonPose->m_Count = 2; }},
        {"entry 7 (3) of m_HumanBoneIndex is out of range",
         [](AvatarConstant& c, RuntimeAllocator&) { c.m_Human->m_HumanBoneIndex[7] = 3; }},
        {"entry 1 (2) of m_ColliderIndex is out of range",
         [](AvatarConstant& c, RuntimeAllocator&) { c.m_Human->m_ColliderIndex[1] = 2; }},
        {"entry 14 (-2) of m_HandBoneIndex is out of range",
         [](AvatarConstant& c, RuntimeAllocator&) { c.m_Human->m_RightHand->m_HandBoneIndex[14] = -2; }},
        {"m_ParentHumanIndex 54 of a handle is out of range",
         [](AvatarConstant& c, RuntimeAllocator&) { c.m_Human->m_Handles[0].m_ParentHumanIndex = 54; }},
        {"entry 2 (6) of m_HumanSkeletonIndexArray is out of range",
         [](AvatarConstant& c, RuntimeAllocator&) { c.m_HumanSkeletonIndexArray[2] = 6; }},
        {"entry 0 (3) of m_HumanSkeletonReverseIndexArray is out of range",
         [](AvatarConstant& c, RuntimeAllocator&) { c.m_HumanSkeletonReverseIndexArray[0] = 3; }},
        {"m_HumanSkeletonReverseIndexArray has 2 entries for 6 nodes",
         [](AvatarConstant& c, RuntimeAllocator& a) { FillBlobArray(a, c.m_HumanSkeletonReverseIndexArray, {-1, -1}); }},
        {"m_SkeletonNameIDArray has 1 entries for 6 nodes",
         [](AvatarConstant& c, RuntimeAllocator& a) { FillBlobArray(a, c.m_SkeletonNameIDArray, {7u}); }},
        {"m_RootMotionBoneIndex 6 is out of range",
         [](AvatarConstant& c, RuntimeAllocator&) { c.m_RootMotionBoneIndex = 6; }},
        {"entry 0 (9) of m_RootMotionSkeletonIndexArray is out of range",
         [](AvatarConstant& c, RuntimeAllocator& a)
         {
             // A skeleton of one node makes the array's single entry the right count, so the check
             // of the entry itself is reached: 9 is beyond the 6 avatar nodes.
             c.m_RootMotionSkeleton.Set(BuildTestSkeleton(a, 1, 100));
             FillBlobArray(a, c.m_RootMotionSkeletonIndexArray, {9});
         }},
        {"m_RootMotionSkeletonIndexArray has 1 entries for 0 nodes",
         [](AvatarConstant& c, RuntimeAllocator& a) { FillBlobArray(a, c.m_RootMotionSkeletonIndexArray, {0}); }},
    };
    for (const Case& c : cases)
    {
        // A new constant for each case keeps an earlier damage from being reported in place of the
        // one under test.
        BlobAllocator arena;
        AvatarConstant* constant = BuildTestHumanoidConstant(arena);
        c.damage(*constant, arena);
        core::string reason;
        EXPECT_FALSE(ValidateAvatarConstant(*constant, reason)) << c.reason;
        // The full text is compared, so a case cannot pass because some other check refused the
        // constant.
        EXPECT_STREQ(reason.c_str(), c.reason);
    }
}

// The holder reads a constant into its own arena and validates it afterwards, so a refusal has to
// undo a read that succeeded.
TEST(AvatarConstant, TheOwnerRefusesDamagedOrInvalidConstants)
{
    AvatarConstantHolder source;
    source.constant = BuildTestHumanoidConstant(source.arena);
    // The size is stored with the constant and has to be set before writing. The damage done later
    // changes a value and no count, so it stays right for the second write.
    source.recordedSize = MeasuredBlobSize(*source.constant);
    const dynamic_array<uint8_t> good = WriteBlob(source);
    {
        AvatarConstantHolder* read = nullptr;
        BlobAllocator scratch;
        StreamReadBlob<StreamReadTransfer>(good, scratch, read);
        ASSERT_NE(read->constant, nullptr);
        // This is the arena inside the holder that was read. The scratch arena holds the holder
        // itself and does not count here.
        EXPECT_EQ(read->arena.GetChunkCount(), 1u);
        EXPECT_EQ(read->arena.GetUsedBytes(), source.recordedSize);
        // The holder was made in scratch memory, so its destructor is called by hand to release
        // the arena it owns.
        read->~AvatarConstantHolder();
    }
    // Node 5 exists, but it comes after node 1 and so cannot be its parent.
    source.constant->m_AvatarSkeleton->m_Node[1].m_ParentId = 5;
    const dynamic_array<uint8_t> bad = WriteBlob(source);
    LogCapture capture;
    AvatarConstantHolder* read = nullptr;
    BlobAllocator scratch;
    StreamReadBlob<StreamReadTransfer>(bad, scratch, read);
    EXPECT_EQ(read->constant, nullptr);
    // The constant had been read before it was refused, so no chunk left means that its memory was
    // given back and not just the pointer cleared.
    EXPECT_EQ(read->arena.GetChunkCount(), 0u);
    EXPECT_EQ(capture.CountContaining("The avatar constant of 'Holder' is damaged (m_ParentId 5 of node 1 of the "
                                      "avatar skeleton is out of range) and was not loaded."),
              1u);
    read->~AvatarConstantHolder();
}
} // namespace
