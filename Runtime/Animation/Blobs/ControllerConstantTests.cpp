/*
 * Checks that a controller constant survives being written and read by the plain, byte-swapping
 * and tolerant readers, that older stored layouts convert to the current one, and that validation
 * refuses broken indices. The round-trip and validation tests start from BuildTestController, and
 * whole blobs are compared by writing both to a stream again. Older layouts are small structs
 * under a current type name, which ReadOlderForm writes with their own type tree and reads back as
 * the current type. Blobs live in a BlobAllocator arena, which has to outlive the pointers into
 * it.
 */
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace
{
class ControllerConstantTest : public ::testing::Test
{
protected:
    // The class initialization registers the former field names.
    void SetUp() override { EnsureAnimationTestClasses(); }
};

// The size check has to come first, since memcmp reads expected.size() bytes from both buffers.
// Being an ASSERT in a helper, it leaves just this function on failure; the calling test goes on.
void ExpectSameBlob(ControllerConstant& read, ControllerConstant& original, const char* what)
{
    // Every field of the blob is in its stream form, so equal streams are equal blobs.
    const dynamic_array<uint8_t> expected = WriteBlob(original);
    const dynamic_array<uint8_t> actual = WriteBlob(read);
    ASSERT_EQ(actual.size(), expected.size()) << what;
    EXPECT_EQ(std::memcmp(actual.data(), expected.data(), expected.size()), 0) << what;
}

// Reads one controller four ways: native and swapped byte order, each through the streaming reader
// and through the tolerant one, which is also given the type tree of the data.
TEST_F(ControllerConstantTest, AControllerReadsBackEqualThroughThePlainSwappedAndTolerantReaders)
{
    BlobAllocator arena;
    ControllerConstant* original = BuildTestController(arena);
    const dynamic_array<uint8_t> bytes = WriteBlob(*original);
    TypeTree tree;
    GenerateBlobTypeTree<ControllerConstant>(tree);
    const dynamic_array<uint8_t> bigEndian = SwapByTypeTree(bytes, tree);
    // If swapping changed nothing, the two big-endian reads below would prove nothing.
    ASSERT_NE(std::memcmp(bytes.data(), bigEndian.data(), bytes.size()), 0);

    ControllerConstant* plain = nullptr;
    // The streaming read returns the bytes it consumed. Equality with the full size shows that
    // reader and writer agree on the length of the stream, which a comparison of the blobs alone
    // would not show.
    EXPECT_EQ(StreamReadBlob<StreamReadTransfer>(bytes, arena, plain), bytes.size());
    ExpectSameBlob(*plain, *original, "plain");
    ControllerConstant* swapped = nullptr;
    EXPECT_EQ(StreamReadBlob<SwappedStreamReadTransfer>(bigEndian, arena, swapped), bytes.size());
    ExpectSameBlob(*swapped, *original, "swapped");
    ControllerConstant* tolerant = nullptr;
    SafeReadBlob(bytes, tree, arena, tolerant);
    ExpectSameBlob(*tolerant, *original, "tolerant");
    ControllerConstant* tolerantSwapped = nullptr;
    SafeReadBlob(bigEndian, tree, arena, tolerantSwapped, kSwapEndianess);
    ExpectSameBlob(*tolerantSwapped, *original, "tolerant swapped");
    EXPECT_EQ(arena.GetFailure(), nullptr);

    // A few fields by hand, through the read blob's own offsets.
    for (ControllerConstant* read : {plain, swapped, tolerant, tolerantSwapped})
    {
        // These checks don't go through WriteBlob, so they can catch a mistake that writing and
        // reading share and that would cancel out in ExpectSameBlob.
        ASSERT_EQ(read->m_LayerArray.size(), 2u);
        const LayerConstant& layer = *read->m_LayerArray[1];
        EXPECT_EQ(layer.m_Binding, 0x0FF5E7u);
        EXPECT_FALSE(layer.m_IKPass);
        ASSERT_FALSE(layer.m_SkeletonMask.IsNull());
        EXPECT_EQ(layer.m_SkeletonMask->m_Data[1].m_Weight, 0.5f);
        const StateMachineConstant& machine = *read->m_StateMachineArray[0];
        ASSERT_EQ(machine.m_StateConstantArray.size(), 3u);
        const BlendTreeNodeConstant& move = *machine.m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[0];
        EXPECT_EQ(move.m_Blend2dData->m_ChildPositionArray[1].x, -1.0f);
        // Destinations from kSelectorStateBase up name selector states instead of states. With the
        // base at 30000, this stored 30001 means selector 1 and passes validation although the
        // machine has three states.
        EXPECT_EQ(machine.m_StateConstantArray[2]->m_TransitionConstantArray[0]->m_DestinationState,
                  kSelectorStateBase + 1);
        EXPECT_TRUE(read->m_DefaultValues->m_BoolValues[1]);
        core::string reason;
        EXPECT_TRUE(ValidateControllerConstant(*read, kTestControllerClipCount, reason)) << reason.c_str();
    }

    const TypeTreeIterator root = tree.Root();
    // In these paths the first "data" after "Array" is the array's element, an OffsetPtr, and the
    // second is the object it points to. An array of pointers therefore takes both steps.
    const TypeTreeIterator state = root.FindChildByPath("m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data");
    ASSERT_TRUE(state);
    EXPECT_STREQ(state.Type(), "StateConstant");
    // The versions are part of the stored format: the tolerant reader uses them to tell older data
    // apart, as the conversion test below does with state versions 1 and 2 and node version 1.
    EXPECT_EQ(state.GetNode().m_Version, 3);
    const TypeTreeIterator node = state.FindChildByPath("m_BlendTreeConstantArray.Array.data.data.m_NodeArray.Array.data.data");
    ASSERT_TRUE(node);
    EXPECT_STREQ(node.Type(), "BlendTreeNodeConstant");
    EXPECT_EQ(node.GetNode().m_Version, 2);
    // The cast text is literally part of the field's name in the tree, so tidying the name would
    // change the stored format.
    EXPECT_TRUE(root.FindChildByPath("m_LayerArray.Array.data.data.(int&)m_LayerBlendingMode"));
}

TEST_F(ControllerConstantTest, APlainReadGivesTheSameBlobWhereverTheReadersBlocksCutIt)
{
    // The plain reader takes runs of fields at once inside a block and one by one across a
    // block's end: every 4-byte start within a block puts each run across an end somewhere.
    // Stored bools of 2 must still read as true.
    BlobAllocator arena;
    ControllerConstant* original = BuildTestController(arena);
    TransitionConstant& toIdle =
        *original->m_StateMachineArray[0]->m_StateConstantArray[1]->m_TransitionConstantArray[0];
    dynamic_array<uint8_t> bytes = WriteBlob(*original);
    // Twelve bytes as the transition stores them: bools 1 and 1, two bytes of padding, a four-byte
    // 0, then bools 0 and 1 and two more bytes of padding. std::search returns the first match, so
    // a change to the test controller that puts the same pattern earlier would patch another
    // transition than toIdle.
    const uint8_t flags[] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    const uint8_t* exitTime = std::search(bytes.begin(), bytes.end(), std::begin(flags), std::end(flags));
    ASSERT_NE(exitTime, bytes.end()) << "toIdle's two bools, align, interruption source 0, two bools";
    // Just the stored copy is changed. The original still holds a plain true, so the comparison
    // below passes only if the reader turns the 2 into a 1.
    bytes[exitTime - bytes.begin()] = 2;
    // Steps of 4 keep the blob's aligned fields on four-byte boundaries, so its padding stays
    // right wherever it is placed.
    for (size_t start = 0; start < MemoryCacheReader::kCacheSize; start += 4)
    {
        dynamic_array<uint8_t> placed(kMemSerialization);
        placed.resize_initialized(start + bytes.size(), 0);
        std::memcpy(placed.data() + start, bytes.data(), bytes.size());
        // A new arena for each start ties the failure check below to this one read.
        BlobAllocator readArena;
        ControllerConstant* read = NewInArena<ControllerConstant>(readArena);
        MemoryCacheReader source(placed);
        StreamReadTransfer reader;
        reader.SetAllocator(&readArena);
        reader.SetupRead(source, start, bytes.size());
        TransferBlob(reader, *read, "Base");
        // EndRead gives the position in the whole buffer, not the length read: for start 8 it has
        // to be 8 plus the blob's size, which is placed.size().
        ASSERT_EQ(reader.EndRead(), placed.size()) << start;
        ASSERT_EQ(readArena.GetFailure(), nullptr) << start;
        ExpectSameBlob(*read, *original, "plain");
        const TransitionConstant& readToIdle =
            *read->m_StateMachineArray[0]->m_StateConstantArray[1]->m_TransitionConstantArray[0];
        EXPECT_TRUE(readToIdle.m_HasExitTime) << start;
        // Looks at the raw byte, because a bool that was copied with the value 2 could still pass
        // as true in the check above.
        EXPECT_EQ(reinterpret_cast<const uint8_t&>(readToIdle.m_HasExitTime), 1) << start;
        EXPECT_EQ(readToIdle.m_CanTransitionToSelf, toIdle.m_CanTransitionToSelf) << start;
    }
}

// Shows the two kinds of emptiness side by side: an array without elements keeps a null data
// pointer, while the single pointers to the value tables get real, empty targets.
TEST_F(ControllerConstantTest, APlainReadOfAControllerWithoutLayersMakesEmptyValueTables)
{
    BlobAllocator arena;
    ControllerConstant* empty = NewInArena<ControllerConstant>(arena);
    // The arena is passed along because writing this controller allocates: its null single
    // pointers are given targets, so the call changes the source blob too.
    const dynamic_array<uint8_t> bytes = WriteBlob(*empty, &arena);
    EXPECT_FALSE(empty->m_Values.IsNull()) << "the writer made the default targets";
    // Two counts, the value table's count and six value array counts.
    EXPECT_EQ(bytes.size(), 4u * 9u);
    ControllerConstant* read = nullptr;
    StreamReadBlob<StreamReadTransfer>(bytes, arena, read);
    EXPECT_EQ(read->m_LayerArray.size(), 0u);
    EXPECT_TRUE(read->m_LayerArray.data.IsNull());
    EXPECT_TRUE(read->m_StateMachineArray.data.IsNull());
    ASSERT_FALSE(read->m_Values.IsNull());
    ASSERT_FALSE(read->m_DefaultValues.IsNull());
    EXPECT_EQ(read->m_Values->m_ValueArray.size(), 0u);
    EXPECT_EQ(read->m_DefaultValues->m_FloatValues.size(), 0u);
    core::string reason;
    // With no blend trees there are no clip IDs to check, so a clip count of 0 is acceptable here.
    EXPECT_TRUE(ValidateControllerConstant(*read, 0, reason)) << reason.c_str();
}

// Layouts of older data, stored under the current type names.
struct TransitionWithoutExitTime
{
    // A transition as stored before it had an exit time. The initial values below are the test
    // data itself, as the test's make function leaves them untouched.
    BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 7;
    float m_TransitionDuration = 0.3f;
    static const char* GetTypeString() { return "TransitionConstant"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        TransferBlob(transfer, m_ConditionConstantArray, "m_ConditionConstantArray");
        TransferBlob(transfer, m_DestinationState, "m_DestinationState");
        TransferBlob(transfer, m_TransitionDuration, "m_TransitionDuration");
    }
};

// Here the thresholds are stored directly in the node; the current node keeps them in the separate
// m_Blend1dData, so reading this form has to create that object.
struct BlendNodeVersion1
{
    uint32_t m_BlendType = 0;
    BlobArray<uint32_t> m_ChildIndices;
    BlobArray<float> m_ChildThresholdArray;
    uint32_t m_ClipID = 0xFFFFFFFF;
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        // The version written here is what marks the data as old, since the type name is the same
        // as the current one.
        transfer.SetVersion(1);
        TransferBlob(transfer, m_BlendType, "m_BlendType");
        TransferBlob(transfer, m_ChildIndices, "m_ChildIndices");
        TransferBlob(transfer, m_ChildThresholdArray, "m_ChildThresholdArray");
        TransferBlob(transfer, m_ClipID, "m_ClipID");
    }
};

// One layout for two versions. As nothing but the version number differs, a difference between the
// two reads, such as the cycle offset, must come from the version.
template <int kVersion>
struct StateWithLeafInfo
{
    BlobArray<int32_t> m_BlendTreeConstantIndexArray;
    BlobArray<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_ID = 1234;
    float m_CycleOffset = 0.5f;
    bool m_IKOnFeet = false, m_WriteDefaultValues = false, m_Loop = true, m_Mirror = false;
    BlobArray<LeafInfoConstant> m_LeafInfoArray;
    static const char* GetTypeString() { return "StateConstant"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(kVersion);
        TransferBlob(transfer, m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
        TransferBlob(transfer, m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        TransferBlob(transfer, m_ID, "m_ID");
        TransferBlob(transfer, m_CycleOffset, "m_CycleOffset");
        TransferBlob(transfer, m_IKOnFeet, "m_IKOnFeet");
        TransferBlob(transfer, m_WriteDefaultValues, "m_WriteDefaultValues");
        TransferBlob(transfer, m_Loop, "m_Loop");
        TransferBlob(transfer, m_Mirror, "m_Mirror");
        // The four bools above take one byte each and so fill exactly four bytes. The call still
        // has to stay, because the alignment belongs to the layout that is written.
        transfer.Align();
        TransferBlob(transfer, m_LeafInfoArray, "m_LeafInfoArray");
    }
};

// Holds nothing but the layers under their former name. It reads into m_LayerArray because
// EnsureAnimationTestClasses, called in SetUp, has registered that name.
struct ControllerWithHumanLayers
{
    BlobArray<OffsetPtr<LayerConstant>> m_HumanLayerArray;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        TransferBlob(transfer, m_HumanLayerArray, "m_HumanLayerArray");
    }
};

// Writes old (made by make) with its own tree and reads it as New through the tolerant reader.
template <typename Old, typename New>
New* ReadOlderForm(BlobAllocator& arena, const std::function<void(Old&)>& make)
{
    // Both the old blob and the result use the caller's arena, so the result stays usable after
    // the local tree and the stream are gone.
    Old* old = NewInArena<Old>(arena);
    make(*old);
    TypeTree tree;
    // The tree must describe Old: it tells the reader which fields, names and version the bytes
    // have. A tree of New would misread them and bypass the conversions.
    GenerateBlobTypeTree<Old>(tree);
    New* read = nullptr;
    SafeReadBlob(WriteBlob(*old, &arena), tree, arena, read);
    return read;
}

// Goes through the rules for older data one by one: an absent field keeps its default, a renamed
// one is found by its former name, and moved or re-encoded data is converted by version or by the
// fields present.
TEST_F(ControllerConstantTest, TheTolerantReaderKeepsDefaultsAndConvertsOlderData)
{
    BlobAllocator arena;
    {
        TransitionConstant* read = ReadOlderForm<TransitionWithoutExitTime, TransitionConstant>(
            arena, [](TransitionWithoutExitTime&) {});
        // The old data has no m_ExitTime, so 0.9 comes from the current type's default, while 7
        // and 0.3 below come from the stream.
        EXPECT_EQ(read->m_ExitTime, 0.9f);
        EXPECT_EQ(read->m_DestinationState, 7u);
        EXPECT_EQ(read->m_TransitionDuration, 0.3f);
        EXPECT_TRUE(read->m_OrderedInterruption);
    }
    {
        BlendTreeNodeConstant* read = ReadOlderForm<BlendNodeVersion1, BlendTreeNodeConstant>(
            arena,
            [&](BlendNodeVersion1& old)
            {
                FillBlobArray(arena, old.m_ChildIndices, {1u, 2u, 3u});
                FillBlobArray(arena, old.m_ChildThresholdArray, {0.25f, 0.5f, 1.0f});
            });
        // The three thresholds must have moved into a newly made m_Blend1dData. The 2D data has no
        // source in the old node and stays null.
        ASSERT_FALSE(read->m_Blend1dData.IsNull());
        const BlobArray<float>& thresholds = read->m_Blend1dData->m_ChildThresholdArray;
        ASSERT_EQ(thresholds.size(), 3u);
        EXPECT_EQ(thresholds[0], 0.25f);
        EXPECT_EQ(thresholds[2], 1.0f);
        EXPECT_EQ(read->m_ChildIndices.size(), 3u);
        EXPECT_EQ(read->m_BlendEventID, 0xFFFFFFFFu) << "absent: the default";
        EXPECT_TRUE(read->m_Blend2dData.IsNull()) << "absent single OffsetPtr: null";
    }
    // Generic, so that both versions of StateWithLeafInfo get identical contents.
    auto makeState = [&](auto& old)
    {
        BlendTreeConstant* tree = FillPointerArray(arena, old.m_BlendTreeConstantArray, 1)[0];
        std::vector<BlendTreeNodeConstant*> nodes = FillPointerArray(arena, tree->m_NodeArray, 3);
        nodes[0]->m_ClipID = 77;
        nodes[1]->m_ClipID = 91;
        nodes[2]->m_ClipID = 55; // matches nothing: kept
        FillBlobArray(arena, old.m_BlendTreeConstantIndexArray, {0});
        LeafInfoConstant* info = old.m_LeafInfoArray.Resize(arena, 1);
        // The old nodes hold clip IDs that are looked up in this table; the new m_ClipID is the
        // position found plus m_IndexOffset. ID 91 is at position 0 and becomes 0 + 5 = 5, ID 77
        // is at position 1 and becomes 1 + 5 = 6.
        FillBlobArray(arena, info->m_IDArray, {91u, 77u});
        info->m_IndexOffset = 5;
    };
    {
        StateConstant* read = ReadOlderForm<StateWithLeafInfo<2>, StateConstant>(arena, makeState);
        ASSERT_EQ(read->m_BlendTreeConstantArray.size(), 1u);
        const BlendTreeConstant& tree = *read->m_BlendTreeConstantArray[0];
        ASSERT_EQ(tree.m_NodeArray.size(), 3u);
        EXPECT_EQ(tree.m_NodeArray[0]->m_ClipID, 6u);
        EXPECT_EQ(tree.m_NodeArray[1]->m_ClipID, 5u);
        EXPECT_EQ(tree.m_NodeArray[2]->m_ClipID, 55u);
        EXPECT_EQ(read->m_PathID, 1234u) << "\"m_ID\" is the former name";
        EXPECT_EQ(read->m_CycleOffset, 0.5f) << "kept from version 2 on";
        EXPECT_TRUE(read->m_Loop);
        EXPECT_EQ(read->m_Speed, 1.0f);
        EXPECT_EQ(read->m_TransitionConstantArray.size(), 0u) << "absent array: empty";
        EXPECT_TRUE(read->m_TransitionConstantArray.data.IsNull());
    }
    {
        // The stored 0.5 is the same as for version 2, yet it must read as 0. The clip IDs are
        // still converted, so that step covers both versions.
        StateConstant* read = ReadOlderForm<StateWithLeafInfo<1>, StateConstant>(arena, makeState);
        EXPECT_EQ(read->m_CycleOffset, 0.0f) << "version 1 offsets are dropped";
        EXPECT_EQ(read->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID, 6u);
    }
    {
        ControllerConstant* read = ReadOlderForm<ControllerWithHumanLayers, ControllerConstant>(
            arena, [&](ControllerWithHumanLayers& old)
            { FillPointerArray(arena, old.m_HumanLayerArray, 1)[0]->m_Binding = 0x77; });
        // A single layer with the binding 0x77 shows that the renamed array's contents arrived,
        // not just its count.
        ASSERT_EQ(read->m_LayerArray.size(), 1u);
        EXPECT_EQ(read->m_LayerArray[0]->m_Binding, 0x77u);
        EXPECT_TRUE(read->m_Values.IsNull()) << "absent single OffsetPtr: null";
    }
    EXPECT_EQ(arena.GetFailure(), nullptr);
}

// Breaks one thing at a time in a valid controller and expects a refusal that names it.
TEST_F(ControllerConstantTest, ValidationRefusesEveryIndexOutOfItsTable)
{
    struct Case
    {
        const char* what;
        // The allocator is for rows that replace a whole array, such as a shorter threshold list;
        // the other rows overwrite a value in place and ignore it.
        void (*breakIt)(ControllerConstant&, RuntimeAllocator&);
        const char* reasonPart;
    };
    // Static, so the rows reach them without capturing and stay plain functions.
    static constexpr auto machine = [](ControllerConstant& c) -> StateMachineConstant&
    { return *c.m_StateMachineArray[0]; };
    static constexpr auto state = [](ControllerConstant& c, uint32_t i) -> StateConstant&
    { return *machine(c).m_StateConstantArray[i]; };
    static constexpr auto node = [](ControllerConstant& c, uint32_t s, uint32_t n) -> BlendTreeNodeConstant&
    { return *state(c, s).m_BlendTreeConstantArray[0]->m_NodeArray[n]; };
    // Several rows use the first value out of range: with three states the default state 3 is
    // refused, with two selectors 30002 is, and with four clips m_ClipID 4 is. The selector
    // destination 29999 lies just below the selector range and so counts as a state, far beyond
    // the three there are. In the cycle row, node 0 becomes its own child, an index that is in
    // range by itself.
    const Case cases[] = {
        {"state machine index",
         [](ControllerConstant& c, RuntimeAllocator&) { c.m_LayerArray[1]->m_StateMachineIndex = 1; },
         "m_StateMachineIndex 1"},
        {"motion set index",
         [](ControllerConstant& c, RuntimeAllocator&)
         { c.m_LayerArray[1]->m_StateMachineMotionSetIndex = 2; },
         "m_StateMachineMotionSetIndex 2"},
        {"motion set of a state",
         [](ControllerConstant& c, RuntimeAllocator& a)
         { FillBlobArray(a, state(c, 2).m_BlendTreeConstantIndexArray, {0}); },
         "out of a state's motion sets"},
        {"motion sets beyond the layers",
         [](ControllerConstant& c, RuntimeAllocator&) { machine(c).m_MotionSetCount = 67108866; },
         "m_MotionSetCount 67108866 of state machine 0 is beyond the 2 layers"},
        {"default state", [](ControllerConstant& c, RuntimeAllocator&) { machine(c).m_DefaultState = 3; },
         "m_DefaultState 3"},
        {"destination state",
         [](ControllerConstant& c, RuntimeAllocator&)
         { state(c, 0).m_TransitionConstantArray[0]->m_DestinationState = 3; },
         "m_DestinationState 3"},
        {"destination selector",
         [](ControllerConstant& c, RuntimeAllocator&)
         { machine(c).m_AnyStateTransitionConstantArray[0]->m_DestinationState = kSelectorStateBase + 2; },
         "m_DestinationState 30002"},
        {"selector destination",
         [](ControllerConstant& c, RuntimeAllocator&)
         { machine(c).m_SelectorStateConstantArray[1]->m_TransitionConstantArray[0]->m_Destination = 29999; },
         "m_Destination 29999"},
        {"blend tree index",
         [](ControllerConstant& c, RuntimeAllocator&) { state(c, 1).m_BlendTreeConstantIndexArray[1] = 1; },
         "m_BlendTreeConstantIndexArray entry 1"},
        {"child index", [](ControllerConstant& c, RuntimeAllocator&) { node(c, 1, 0).m_ChildIndices[2] = 4; },
         "m_ChildIndices entry 4"},
        {"child cycle", [](ControllerConstant& c, RuntimeAllocator&) { node(c, 1, 0).m_ChildIndices[0] = 0; },
         "cycle"},
        {"clip id",
         [](ControllerConstant& c, RuntimeAllocator&) { node(c, 0, 2).m_ClipID = kTestControllerClipCount; },
         "m_ClipID 4"},
        {"per-child data",
         [](ControllerConstant& c, RuntimeAllocator& a)
         { FillBlobArray(a, node(c, 0, 0).m_Blend1dData->m_ChildThresholdArray, {0.0f}); },
         "2 children but data for 1"},
        {"blend type", [](ControllerConstant& c, RuntimeAllocator&) { node(c, 1, 0).m_BlendType = 5; },
         "m_BlendType 5"},
        {"value slot",
         [](ControllerConstant& c, RuntimeAllocator&) { c.m_Values->m_ValueArray[5].m_Index = 3; },
         "m_Index 3 of value 5"},
        {"missing state",
         [](ControllerConstant& c, RuntimeAllocator&) { machine(c).m_StateConstantArray[2].Set(nullptr); },
         "state 2 of state machine 0 is missing"},
        {"missing values", [](ControllerConstant& c, RuntimeAllocator&) { c.m_DefaultValues.Set(nullptr); },
         "missing"},
    };
    for (const Case& c : cases)
    {
        BlobAllocator arena;
        ControllerConstant* constant = BuildTestController(arena);
        core::string reason;
        // Proves that the controller was valid before the change, so the refusal below must come
        // from breakIt.
        ASSERT_TRUE(ValidateControllerConstant(*constant, kTestControllerClipCount, reason)) << reason.c_str();
        c.breakIt(*constant, arena);
        EXPECT_FALSE(ValidateControllerConstant(*constant, kTestControllerClipCount, reason)) << c.what;
        // Matching the reason keeps a row from passing when the controller is refused for some
        // other cause.
        EXPECT_NE(std::string(reason.c_str()).find(c.reasonPart), std::string::npos) << c.what << ": " << reason.c_str();
    }

    BlobAllocator arena;
    ControllerConstant* constant = BuildTestController(arena);
    core::string reason;
    // The accepted case ends exactly at the limit: 2 + 3 = 5. After it, 2 is refused as the first
    // index even with an empty range, as the controller has two layers; 3 + 3 = 6 runs past 5; and
    // a 6 beyond the limit is refused even when the other number is 0.
    EXPECT_TRUE(ValidateStateMachineBehaviourRange(*constant, 1, 2, 3, 5, reason));
    EXPECT_FALSE(ValidateStateMachineBehaviourRange(*constant, 2, 0, 0, 5, reason));
    EXPECT_FALSE(ValidateStateMachineBehaviourRange(*constant, 0, 3, 3, 5, reason));
    EXPECT_FALSE(ValidateStateMachineBehaviourRange(*constant, 0, 6, 0, 5, reason));
}
} // namespace
