/*
 * Writes muscle clips through the shared test holder, reads them back with the stream,
 * byte-swapped and safe readers, and compares the results. Further tests look at the type tree, at
 * the version 1 loop rule, and at bytes patched to make sizes and counts wrong. Swapped, FindWords
 * and PutWord work on the raw stream, the first two stepping through it in words at multiples of
 * four.
 */
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/MuscleClipComparisonTestSupport.h"
#include "Runtime/Animation/MuscleClipTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The message of ReportRefusedMuscleClip up to its opening bracket; the cases add the reason and
// the rest, so the whole text is matched.
constexpr const char* kRefused = "The muscle clip of the animation clip 'Walk' is damaged (";

TEST(ClipMuscleConstant, DefaultsAndAWrittenClipWithoutOneCarriesAnEmptyDefault)
{
    const ClipMuscleConstant fresh;
    EXPECT_EQ(fresh.m_StopTime, 1.0f);
    EXPECT_EQ(fresh.m_StartTime, 0.0f);
    EXPECT_TRUE(fresh.m_StartAtOrigin);
    EXPECT_TRUE(fresh.m_KeepOriginalPositionY);
    EXPECT_FALSE(fresh.m_LoopTime);
    EXPECT_TRUE(fresh.m_Clip.IsNull());
    // The literal 155 pins the count, so changing kClipMuscleIndexCount, and with it the stored
    // layout, fails here.
    ASSERT_EQ(fresh.m_IndexArray.size(), 155);
    for (int i = 0; i < 155; ++i)
        EXPECT_EQ(fresh.m_IndexArray[i], -1) << i;
    EXPECT_EQ(fresh.m_StartX, xform());
    EXPECT_EQ(fresh.m_StartX.q, float4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(fresh.m_DeltaPose.m_RootX.s, float3(1.0f, 1.0f, 1.0f));

    // Writing a holder without a muscle clip gives it a default one, kept afterwards.
    MuscleClipHolder written;
    dynamic_array<uint8_t> bytes = WriteField(written);
    ASSERT_NE(written.clip, nullptr);
    // The size is written before the default clip is made and the write does not update it, so 0
    // is what the bytes carry.
    EXPECT_EQ(written.size, 0u);

    MuscleClipHolder read;
    ReadField<StreamReadTransfer>(bytes, read);
    ASSERT_NE(read.clip, nullptr);
    EXPECT_EQ(read.size, 0u); // present in memory, reported as none by the clip
    EXPECT_EQ(read.clip->m_StopTime, 1.0f);
    EXPECT_EQ(read.clip->m_IndexArray[154], -1);
    // A fresh record has a null m_Clip, but after the round trip it points at an empty Clip with a
    // binding of its own.
    ASSERT_FALSE(read.clip->m_Clip.IsNull());
    const Clip& clip = *read.clip->m_Clip;
    EXPECT_EQ(clip.GetCurveCount(), 0u);
    // A blob array of count 0 reads back with a null pointer.
    EXPECT_TRUE(clip.m_StreamedClip.data.data.IsNull());
    EXPECT_TRUE(clip.m_DenseClip.m_SampleArray.data.IsNull());
    EXPECT_TRUE(read.clip->m_ValueArrayDelta.data.IsNull());
    ASSERT_FALSE(clip.m_Binding.IsNull());
    EXPECT_EQ(clip.m_Binding->m_ValueArray.size(), 0u);
    EXPECT_TRUE(clip.m_Binding->m_ValueArray.data.IsNull());
}

// The stream bytes of a holder in the other byte order: every word reversed but the eleven
// trailing bools and their padding.
dynamic_array<uint8_t> Swapped(const dynamic_array<uint8_t>& bytes)
{
    dynamic_array<uint8_t> swapped(kMemSerialization);
    swapped.assign(bytes.begin(), bytes.end());
    // Stops before the last 12 bytes, the eleven bools and one byte of padding: with 100 bytes the
    // last word reversed starts at 84, and bytes 88 to 99 stay. The muscle clip must therefore
    // come last in the stream.
    for (size_t at = 0; at + 12 < swapped.size(); at += 4)
        std::reverse(swapped.begin() + at, swapped.begin() + at + 4);
    return swapped;
}

TEST(ClipMuscleConstant, AllThreeCurveKindsReadBackEqualThroughEveryReader)
{
    for (int parts : {1, 7})
    {
        MuscleClipHolder written;
        BuildMuscleClip(written, parts);
        ASSERT_EQ(written.clip->m_Clip->GetCurveCount(), parts == 7 ? 6u : 1u);
        StoredForm form;
        MakeStoredForm(written, form);

        MuscleClipHolder stream;
        // The value returned is compared with the stream length, so a reader that stops short or
        // runs on is caught even if the fields agree.
        EXPECT_EQ(ReadField<StreamReadTransfer>(form.bytes, stream), form.bytes.size());
        MuscleClipHolder swapped;
        EXPECT_EQ(ReadField<SwappedStreamReadTransfer>(Swapped(form.bytes), swapped, kSwapEndianess),
                  form.bytes.size());
        MuscleClipHolder safe;
        ASSERT_TRUE(SafeReadStoredForm(form, safe));

        for (MuscleClipHolder* read : {&stream, &swapped, &safe})
        {
            ASSERT_NE(read->clip, nullptr) << parts;
            EXPECT_EQ(read->size, written.size);
            ExpectSameMuscleClip(*read->clip, *written.clip);
            // One clip's records stay in the one block its stored size reserved.
            EXPECT_EQ(read->allocator.GetBlockCount(), 1u);
            EXPECT_EQ(read->allocator.GetBlockUsableSize(0), written.size);
        }
    }
}

TEST(ClipMuscleConstant, TypeTreeShowsOffsetPtrsVectorsAndStaticvectors)
{
    // An empty holder is enough, as the type tree describes the layout and not the values.
    MuscleClipHolder holder;
    StoredForm form;
    MakeStoredForm(holder, form);
    const TypeTreeIterator root = form.tree.Root();
    EXPECT_STREQ(root.FindChildByPath("m_MuscleClipSize").Type(), "unsigned int");
    const TypeTreeIterator muscle = root.FindChildByPath("m_MuscleClip");
    ASSERT_FALSE(muscle.IsNull());
    EXPECT_STREQ(muscle.Type(), "ClipMuscleConstant");
    EXPECT_EQ(muscle.GetNode().m_Version, 2);

    struct Case
    {
        const char* path;
        const char* type;
    };
    const Case cases[] = {
        {"m_Clip", "OffsetPtr"},
        {"m_Clip.data", "Clip"},
        {"m_Clip.data.m_Binding.data", "ValueArrayConstant"},
        {"m_Clip.data.m_StreamedClip.data", "vector"},
        {"m_Clip.data.m_StreamedClip.data.Array.data", "unsigned int"},
        {"m_IndexArray", "staticvector"},
        {"m_IndexArray.Array.size", "int"},
        {"m_IndexArray.Array.data", "int"},
        {"m_ValueArrayDelta.Array.data", "ValueDelta"},
        {"m_DeltaPose.m_GoalArray.Array.data", "HumanGoal"},
        {"m_DeltaPose.m_TDoFArray.Array.data", "float3"},
        {"m_AverageSpeed", "float3"},
        {"m_StartX.q", "float4"},
    };
    for (const Case& c : cases)
    {
        const TypeTreeIterator node = muscle.FindChildByPath(c.path);
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_STREQ(node.Type(), c.type) << c.path;
    }
    // An OffsetPtr has exactly one child; SIMD records carry their meta flag.
    const TypeTreeIterator offset = muscle.FindChildByPath("m_Clip");
    EXPECT_TRUE(offset.Children().Next().IsNull());
    EXPECT_NE(muscle.FindChildByPath("m_AverageSpeed").GetNode().m_MetaFlags & kMetaFlagSimdRecord, 0u);
    EXPECT_NE(muscle.FindChildByPath("m_StartX.q").GetNode().m_MetaFlags & kMetaFlagSimdRecord, 0u);
    EXPECT_EQ(muscle.FindChildByPath("m_AverageSpeed").Children().Next().Next().Next().IsNull(), true);
}

TEST(ClipMuscleConstant, VersionOneLoopBlendMakesTheClipLoop)
{
    for (int version : {1, 2})
    {
        MuscleClipHolder written;
        BuildMuscleClip(written);
        written.clip->m_LoopBlend = true;
        written.clip->m_LoopTime = false;
        StoredForm form;
        MakeStoredForm(written, form);
        const TypeTreeIterator muscle = form.tree.Root().FindChildByPath("m_MuscleClip");
        // Only the version in the tree changes; the stored bytes are laid out the same both times.
        // At 1 the safe reader copies m_LoopBlend over m_LoopTime, giving true; at 2 the stored
        // false stays.
        form.tree.GetNode(muscle.GetIndex()).m_Version = static_cast<int16_t>(version);

        MuscleClipHolder read;
        ASSERT_TRUE(SafeReadStoredForm(form, read));
        ASSERT_NE(read.clip, nullptr);
        EXPECT_TRUE(read.clip->m_LoopBlend);
        EXPECT_EQ(read.clip->m_LoopTime, version == 1) << version;
    }
}

// The byte position of the first word equal to value that is followed by next.
template <typename Bytes>
size_t FindWords(const Bytes& bytes, uint32_t value, uint32_t next)
{
    // Compares words at multiples of 4, through memcpy as the bytes need not be aligned for
    // uint32_t. Without a match the result is the size of bytes, which PutWord or the caller's
    // assert then rejects.
    for (size_t at = 0; at + 8 <= bytes.size(); at += 4)
    {
        uint32_t a, b;
        std::memcpy(&a, bytes.data() + at, 4);
        std::memcpy(&b, bytes.data() + at + 4, 4);
        if (a == value && b == next)
            return at;
    }
    return bytes.size();
}

void PutWord(dynamic_array<uint8_t>& bytes, size_t at, uint32_t value)
{
    // A fatal assert returns from this function only: the write is skipped, and the caller goes
    // on.
    ASSERT_LE(at + 4, bytes.size());
    std::memcpy(bytes.data() + at, &value, 4);
}

TEST(ClipMuscleConstant, DamagedSizesAndCountsRefuseTheMuscleClipNamingTheClip)
{
    MuscleClipHolder written;
    BuildMuscleClip(written);
    StoredForm form;
    MakeStoredForm(written, form);

    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        const char* reason;
    };
    // The constant clip's count of 3 followed by its first value, 7.25; the pair is searched for
    // because a 3 alone could turn up elsewhere.
    const size_t constantCount = FindWords(form.bytes, 3, Word(7.25f));
    // Position 0 is the stored size, the first word of the stream. At 64 not even the root fits,
    // as its index array alone takes 620 bytes; 0x7fffffff is refused before anything is reserved.
    // A count of 0x10000000 floats would need 1 GiB of stream, while 4 instead of 3 is backed by
    // the bytes that follow but is one float more than the block has room for.
    const Case cases[] = {
        {"size below the records", 0, 64, "the stored size is smaller than its records"},
        {"size one short", 0, written.size - 4, "the stored size is smaller than its records"},
        {"size past the bytes", 0, 0x7fffffffu, "the stored size is larger than the bytes present"},
        {"count past the bytes", constantCount, 0x10000000u, "a count is larger than the bytes left"},
        {"count past the block", constantCount, 4, "the stored size is smaller than its records"},
    };
    for (const Case& c : cases)
    {
        for (bool typeTree : {false, true})
        {
            // The safe reader checks counts itself (reading 0 for a count the bytes cannot
            // back): only the size cases refuse there.
            if (typeTree && c.at != 0)
                continue;
            uint32_t original = 0;
            std::memcpy(&original, form.bytes.data() + c.at, 4);
            PutWord(form.bytes, c.at, c.value);
            MuscleClipHolder read;
            LogCapture capture;
            if (typeTree)
                EXPECT_TRUE(SafeReadStoredForm(form, read));
            else
                ReadField<StreamReadTransfer>(form.bytes, read);
            // Put back at once, since the same bytes serve the following cases and both readers.
            PutWord(form.bytes, c.at, original);
            EXPECT_EQ(capture.CountContaining(std::string(kRefused) + c.reason + ") and was not loaded."), 1u)
                << c.what << (typeTree ? " (type tree)" : "");
            EXPECT_EQ(read.clip, nullptr) << c.what;
            EXPECT_EQ(read.size, 0u) << c.what;
            // The refusal released the chain, so even a block already reserved is gone.
            EXPECT_EQ(read.allocator.GetBlockCount(), 0u) << c.what;
        }
    }
}
} // namespace

namespace
{
TEST(ClipMuscleConstant, AStaticvectorCountAboveItsCapacityKeepsTheCapacityAndReadsPastTheRest)
{
    MuscleClipHolder written;
    BuildMuscleClip(written);
    const dynamic_array<uint8_t> plain = WriteField(written);
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    // m_IndexArray: its count 155, then entry 0 (0) and entry 1 (-1).
    const size_t at = FindWords(bytes, 155, 0);
    ASSERT_LT(at, bytes.size());
    const uint32_t stored = 157;
    std::memcpy(bytes.data() + at, &stored, 4);
    // Skips the count word and 155 entries, 4 + 620 bytes, so the two surplus entries land where
    // entries 155 and 156 belong and the stream matches its count of 157.
    const size_t afterEntries = at + 4 + 155 * 4;
    const uint32_t surplus[2] = {77, 78};
    bytes.insert(bytes.begin() + afterEntries, reinterpret_cast<const uint8_t*>(surplus),
                 reinterpret_cast<const uint8_t*>(surplus) + sizeof(surplus));

    MuscleClipHolder read;
    LogCapture capture;
    const dynamic_array<uint8_t> damaged = ToArray(bytes);
    // Reading to the end shows that the surplus 8 bytes were consumed. Had the reader stopped
    // after 155 entries, 77 would have been taken for the count of m_ValueArrayDelta.
    EXPECT_EQ(ReadField<StreamReadTransfer>(damaged, read), damaged.size());
    EXPECT_EQ(capture.Count(), 0u);
    ASSERT_NE(read.clip, nullptr);
    ExpectSameMuscleClip(*read.clip, *written.clip);
}
} // namespace
