// Compressed rotation curves: the packed rotation, key times and slopes, and a curve compressed
// into the clip's entry, written and read through the stream transfers and decompressed.
#include "Runtime/Animation/CompressedAnimationCurve.h"

#include "Runtime/Meshes/StoredMeshTestSupport.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Leaves the packed bits in the caller's vector, so a test can check the stored form as well as
// the decoded rotation.
Quaternionf PackAndUnpack(const Quaternionf& q, PackedBitVector& packed)
{
    packed.PackQuaternions(&q, 1);
    // No component of a unit rotation is 9, so one that the unpack failed to write shows up in the
    // comparison.
    Quaternionf back(9, 9, 9, 9);
    packed.UnpackQuaternions(&back);
    return back;
}

// Key i turns 0.6 * i radians about y. In and out slopes are equal, which keeps the compressed
// form to one slope block until a test changes a key. At key 3, y (0.78) passes w (0.62), so a
// curve of four keys also covers a change of the dropped component.
QuaternionCurve CurveWithTimes(const std::vector<float>& times)
{
    QuaternionCurve curve;
    curve.path = "Hips/Spine";
    for (size_t i = 0; i < times.size(); ++i)
    {
        AnimationCurveQuat::Keyframe key(times[i], Quaternionf(0, std::sin(0.3f * float(i)), 0, std::cos(0.3f * float(i))));
        key.inSlope = Quaternionf(0.1f * float(i), -0.2f, 0.3f, 0);
        key.outSlope = key.inSlope;
        curve.curve.AddKey(key);
    }
    return curve;
}

std::vector<uint32_t> Ints(const PackedBitVector& vector)
{
    std::vector<uint32_t> out(vector.m_NumItems);
    vector.UnpackInts(out.data());
    return out;
}
} // namespace

// A rotation takes 32 bits: two for the index of the dropped component, one for its sign and 29
// for the other three. The dropped one is rebuilt from unit length, so only its sign has to be
// kept. On a tie the lowest index is dropped.
TEST(CompressedRotationCurve, RotationsDropTheirLargestComponent)
{
    struct Case
    {
        const char* name;
        Quaternionf value;
        uint32_t index;
        bool negative;
    };
    const Case cases[] = {
        {"identity", Quaternionf(0, 0, 0, 1), 3, false},
        {"equal magnitudes keep x", Quaternionf(0.5f, -0.5f, 0.5f, -0.5f), 0, false},
        {"negative w", Quaternionf(0, 0, 0, -1), 3, true},
        {"largest y, negative", Quaternionf(0.1f, -0.9f, 0.3f, 0.3f), 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PackedBitVector packed;
        const Quaternionf back = PackAndUnpack(c.value, packed);
        ASSERT_EQ(packed.m_Data.size(), 4u);
        // Bits 0 and 1 are the index and bit 2 the sign, so the negative w case reads 3 + 4 = 7.
        const uint32_t flags = packed.ReadBits(0, 3);
        EXPECT_EQ(flags & 3, c.index);
        EXPECT_EQ((flags & 4) != 0, c.negative);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(back[i], c.value[i], 0.01f) << i;
    }

    // The identity: x at 255 of 511, y and z at 511 of 1023, w just below 1.
    PackedBitVector identity;
    // Zero falls between two codes: x decodes to 255 / 511 * 2 - 1, about -0.002, and y and z to
    // 511 / 1023 * 2 - 1, about -0.001. The rebuilt w is the root of one minus their squares,
    // hence just below 1.
    const Quaternionf back = PackAndUnpack(Quaternionf(0, 0, 0, 1), identity);
    EXPECT_EQ(identity.ReadBits(3, 9), 255u);
    EXPECT_EQ(identity.ReadBits(12, 10), 511u);
    EXPECT_EQ(identity.ReadBits(22, 10), 511u);
    EXPECT_LT(back.x, 0.0f);
    EXPECT_GT(back.x, -0.005f);
    EXPECT_LT(back.w, 1.0f);
    EXPECT_GT(back.w, 0.9999f);
    // The vector still holds the previous rotation, so this also needs packing to replace the
    // contents and not append to them.
    EXPECT_NEAR(PackAndUnpack(Quaternionf(0, 0, 0, -1), identity).w, -1.0f, 1e-4f);
}

TEST(CompressedRotationCurve, AStoredRotationLongerThanOneDecodesItsDroppedComponentAsZero)
{
    // Index 3 (w), x, y and z all at their largest: 1 each, so 1 - 3 is below zero.
    PackedBitVector packed;
    packed.m_NumItems = 1;
    // Set by hand because no unit rotation packs to these bits. The root of 1 - 3 would be NaN if
    // the rebuild did not clamp it at zero.
    packed.m_Data.resize_initialized(4, 0xFF);
    // 0xFB is 11111011: the low three bits hold the flags and the five above them already belong
    // to x.
    packed.m_Data[0] = 0xFB; // flags 011: w, positive
    Quaternionf back;
    packed.UnpackQuaternions(&back);
    EXPECT_FALSE(std::isnan(back.w));
    EXPECT_EQ(back.w, 0.0f);
    EXPECT_FLOAT_EQ(back.x, 1.0f);
}

// Each stored integer is the distance from the previous key in hundredths, so 1.25 after 0.5 is
// stored as 75. Fractions of a hundredth are cut off, so the distinct times 0.014 and 0.016 both
// come back as 0.01 and decoded keys can share a time.
TEST(CompressedRotationCurve, KeyTimesAreHundredthsDeltaCoded)
{
    struct Case
    {
        const char* name;
        std::vector<float> times;
        std::vector<uint32_t> stored;
        std::vector<float> decoded;
    };
    const Case cases[] = {
        {"exact", {0.0f, 0.5f, 1.25f}, {0, 50, 75}, {0.0f, 0.5f, 1.25f}},
        {"truncated", {0.014f, 0.016f}, {1, 0}, {0.01f, 0.01f}},
        // The base is not stored: negative times come back shifted to start at 0.
        {"negative", {-0.5f, 0.0f, 0.5f}, {0, 50, 50}, {0.0f, 0.5f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QuaternionCurve curve = CurveWithTimes(c.times);
        PackedBitVector times;
        times.PackKeyTimes(curve.curve);
        EXPECT_EQ(Ints(times), c.stored);
        AnimationCurveQuat back;
        times.UnpackKeyTimes(back, times.m_NumItems);
        ASSERT_EQ(back.GetKeyCount(), int(c.decoded.size()));
        for (int i = 0; i < back.GetKeyCount(); ++i)
            EXPECT_EQ(back.GetKey(i).time, c.decoded[size_t(i)]) << i;
    }
}

// The slope count is what tells the two layouts apart: 3 keys * 4 components is 12 with one block
// and 24 with two.
TEST(CompressedRotationCurve, OutSlopesAreStoredOnlyWhenAKeyDiffers)
{
    QuaternionCurve curve = CurveWithTimes({0, 1, 2});
    CompressedAnimationCurve same;
    same.CompressQuatCurve(curve);
    EXPECT_EQ(same.m_Slopes.m_NumItems, 12u);
    EXPECT_EQ(same.m_Slopes.m_BitSize, 6);

    // The key had 0.3 on both sides; changing one component is enough to store out slopes for all
    // three keys.
    curve.curve.GetKey(1).outSlope.z = 2.0f;
    CompressedAnimationCurve split;
    split.CompressQuatCurve(curve);
    EXPECT_EQ(split.m_Slopes.m_NumItems, 24u);
    QuaternionCurve back;
    split.DecompressQuatCurve(back);
    ASSERT_EQ(back.curve.GetKeyCount(), 3);
    // Six bits give 63 steps. Slopes here run from -0.2 to 2.0, so a step is about 0.035, far less
    // than the 1.7 between the two z slopes: mixed up blocks would fail.
    const float step = split.m_Slopes.m_Range / 63.0f;
    EXPECT_NEAR(back.curve.GetKey(1).outSlope.z, 2.0f, step);
    EXPECT_NEAR(back.curve.GetKey(1).inSlope.z, 0.3f, step);
}

TEST(CompressedRotationCurve, AnEntryWrittenAndReadThroughTheStreamTransfersDecompressesToTheKeys)
{
    QuaternionCurve curve = CurveWithTimes({0, 0.25f, 0.5f, 2.0f});
    curve.curve.SetPreInfinity(kWrapModeLoop);
    curve.curve.SetPostInfinity(kWrapModePingPong);
    CompressedAnimationCurve entry;
    entry.CompressQuatCurve(curve);

    TypeTree tree;
    {
        // The tree is built from the entry's own Transfer and serves twice: to check the stored
        // field names and types, and later to steer the byte swap.
        TypeTreeTransfer transfer(tree, 0);
        transfer.Transfer(entry, "data");
    }
    const TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "CompressedAnimationCurve");
    std::vector<std::string> fields;
    for (TypeTreeIterator child = root.Children(); child; child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    EXPECT_EQ(fields, std::vector<std::string>({"m_Path:string", "m_Times:PackedBitVector", "m_Values:PackedBitVector",
                                                "m_Slopes:PackedBitVector", "m_PreInfinity:int",
                                                "m_PostInfinity:int"}));
    // Each kind of vector stores only the fields it needs: rotations have a fixed width and so no
    // bit size, times are integers and so have no range, while slopes are scaled and need one.
    EXPECT_TRUE(root.FindChildByPath("m_Values.m_BitSize").IsNull());
    EXPECT_FALSE(root.FindChildByPath("m_Slopes.m_Range").IsNull());
    EXPECT_TRUE(root.FindChildByPath("m_Times.m_Range").IsNull());

    const dynamic_array<uint8_t> bytes = WriteField(entry);
    CompressedAnimationCurve read;
    // A count equal to the size shows that the reader stops exactly where the writer did.
    EXPECT_EQ(ReadField<StreamReadTransfer>(bytes, read), bytes.size());
    // The other byte order swaps the counts and floats, never the bit streams.
    std::vector<uint8_t> swapped(bytes.begin(), bytes.end());
    SwapStoredRecordBytes(root, swapped, 0);
    CompressedAnimationCurve swappedRead;
    EXPECT_EQ(ReadField<SwappedStreamReadTransfer>(ToArray(swapped), swappedRead), bytes.size());
    // Writing the swapped entry again has to reproduce the first bytes, which compares all its
    // stored fields at once.
    const dynamic_array<uint8_t> rewritten = WriteField(swappedRead);
    EXPECT_EQ(std::vector<uint8_t>(rewritten.begin(), rewritten.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    QuaternionCurve back;
    read.DecompressQuatCurve(back);
    EXPECT_EQ(back.path, "Hips/Spine");
    EXPECT_EQ(back.curve.GetPreInfinity(), kWrapModeLoop);
    EXPECT_EQ(back.curve.GetPostInfinity(), kWrapModePingPong);
    ASSERT_EQ(back.curve.GetKeyCount(), 4);
    // Slopes run from -0.2 to 0.3 here, so a step is 0.5 / 63, about 0.008. Values are rounded to
    // the nearest step, which allows half of that as error.
    const float slopeStep = entry.m_Slopes.m_Range / 63.0f;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const AnimationCurveQuat::Keyframe& want = curve.curve.GetKey(i);
        const AnimationCurveQuat::Keyframe& got = back.curve.GetKey(i);
        // The times are whole hundredths, so they survive packing exactly, unlike values and
        // slopes.
        EXPECT_EQ(got.time, want.time);
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(got.value[c], want.value[c], 0.005f);
            EXPECT_NEAR(got.inSlope[c], want.inSlope[c], slopeStep / 2 + 1e-6f);
            // Only one block was stored and both slopes are read from it, so they match exactly
            // even though each is rounded.
            EXPECT_EQ(got.outSlope[c], got.inSlope[c]);
        }
    }
}

// Each case changes a copy of the same valid entry of three keys, so one vector at a time
// disagrees with the rest.
TEST(CompressedRotationCurve, EntriesWhoseCountsDisagreeMakeNoKeyTheirRotationsCannotHold)
{
    CompressedAnimationCurve entry;
    entry.CompressQuatCurve(CurveWithTimes({0, 1, 2}));
    struct Case
    {
        const char* name;
        void (*spoil)(CompressedAnimationCurve&);
        int keys;
    };
    // Items of zero bits need no bytes, so the huge times count passes as backed and the 3
    // rotations bound the keys. 0x40000000 rotations need 2^32 bytes, a product that is 0 in 32
    // bits, so the size check must be wider. Slopes at 32 bits need 48 bytes where 6 bits took 9;
    // bad slopes cost no keys.
    const Case cases[] = {
        {"times without bytes", [](CompressedAnimationCurve& e) { e.m_Times.m_BitSize = 0, e.m_Times.m_NumItems = 0xFFFFFFFF; }, 3},
        {"rotations past their bytes", [](CompressedAnimationCurve& e) { e.m_Values.m_NumItems = 0x40000000; }, 0},
        {"fewer rotations", [](CompressedAnimationCurve& e) { e.m_Values.m_NumItems = 2; }, 2},
        {"slopes of another count", [](CompressedAnimationCurve& e) { e.m_Slopes.m_NumItems = 5; }, 3},
        {"slopes past their bytes", [](CompressedAnimationCurve& e) { e.m_Slopes.m_BitSize = 32; }, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CompressedAnimationCurve spoiled = entry;
        c.spoil(spoiled);
        QuaternionCurve back;
        spoiled.DecompressQuatCurve(back);
        EXPECT_EQ(back.curve.GetKeyCount(), c.keys);
    }
}
