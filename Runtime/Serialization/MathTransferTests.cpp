// The stored forms of the float animation curve, the packed colour and the gradient, through
// the stream transfers: exact bytes written by hand, round trips, and data of the other byte
// order through the swapped reader.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

// The math transfers keep their own constant for this flag; the build stops if the two values
// drift apart.
static_assert(kMathTransferHideInEditor == kMetaFlagHideInEditor);

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<uint8_t> BytesOf(const dynamic_array<uint8_t>& memory)
{
    return std::vector<uint8_t>(memory.begin(), memory.end());
}

// The same data in the other byte order: each field of the given width reversed, in sequence.
std::vector<uint8_t> ReverseFields(std::vector<uint8_t> bytes, const std::vector<size_t>& widths)
{
    // Widths {4, 1} turn 2 0 0 0 9 into 0 0 0 2 9: the bytes of a field are reversed, the order of
    // the fields is not.
    size_t at = 0;
    for (size_t width : widths)
    {
        std::reverse(bytes.begin() + at, bytes.begin() + at + width);
        at += width;
    }
    // The widths have to cover the data exactly, so a field left out of a test's list shows up
    // here.
    EXPECT_EQ(at, bytes.size());
    return bytes;
}

std::vector<size_t> Words(size_t count)
{
    return std::vector<size_t>(count, 4);
}

Keyframe Key(float time, float value, float inSlope, float outSlope)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

void ExpectSameCurve(const AnimationCurve& a, const AnimationCurve& b)
{
    // A failed ASSERT leaves this helper and not the calling test; it keeps the loop from indexing
    // keys that b does not have.
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        EXPECT_EQ(a.GetKey(i).time, b.GetKey(i).time) << i;
        EXPECT_EQ(a.GetKey(i).value, b.GetKey(i).value) << i;
        EXPECT_EQ(a.GetKey(i).inSlope, b.GetKey(i).inSlope) << i;
        EXPECT_EQ(a.GetKey(i).outSlope, b.GetKey(i).outSlope) << i;
    }
    EXPECT_EQ(a.GetPreInfinityInternal(), b.GetPreInfinityInternal());
    EXPECT_EQ(a.GetPostInfinityInternal(), b.GetPostInfinityInternal());
    EXPECT_EQ(a.GetRotationOrder(), b.GetRotationOrder());
}

TEST(AnimationCurveTransfer, StreamLayoutRoundTripAndOtherByteOrder)
{
    AnimationCurve stepped;
    // The infinite slope checks that a slope travels as its bits, 0x7F800000, and is not changed
    // on the way.
    stepped.AddKey(Key(0, 1, 0, kInf));
    stepped.AddKey(Key(2, -1, 0.5f, 0));
    stepped.SetPreInfinity(kWrapModeLoop);
    stepped.SetPostInfinity(kWrapModePingPong);
    stepped.SetRotationOrder(kOrderXYZ);

    struct Case
    {
        const char* name;
        AnimationCurve* curve;
        std::vector<uint8_t> bytes;
    };
    AnimationCurve empty;
    // Keys as time, value, inSlope, outSlope; then the internal wrap codes (Loop is 1, PingPong 0,
    // the default clamp 2) and the rotation order.
    const Case cases[] = {
        {"empty", &empty, {0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0}},
        {"two keys",
         &stepped,
         {2, 0, 0, 0,                                                       // key count
          0, 0, 0, 0,    0, 0, 0x80, 0x3F, 0, 0, 0, 0,    0, 0, 0x80, 0x7F, // 0, 1, 0, +inf
          0, 0, 0, 0x40, 0, 0, 0x80, 0xBF, 0, 0, 0, 0x3F, 0, 0, 0,    0,    // 2, -1, 0.5, 0
          1, 0, 0, 0,    0, 0, 0,    0,    0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const dynamic_array<uint8_t> memory = WriteField(*c.curve);
        EXPECT_EQ(BytesOf(memory), c.bytes);

        AnimationCurve back;
        // Reading has to replace the old keys: if this one survived, the key count would differ.
        back.AddKey(Key(7, 7, 7, 7));
        EXPECT_EQ(ReadField<StreamReadTransfer>(memory, back), c.bytes.size());
        ExpectSameCurve(back, *c.curve);

        // Every stored field is a 32-bit word.
        AnimationCurve swapped;
        // An empty curve is 4 words: the key count, two wrap codes and the rotation order. A key
        // adds 4 more, so two keys make 12 words, 48 bytes.
        const dynamic_array<uint8_t> other = ToArray(ReverseFields(c.bytes, Words(c.bytes.size() / 4)));
        EXPECT_EQ(ReadField<SwappedStreamReadTransfer>(other, swapped), c.bytes.size());
        ExpectSameCurve(swapped, *c.curve);
    }
}

TEST(AnimationCurveTransfer, ReadingEmptiesTheEvaluationCaches)
{
    AnimationCurve flat;
    flat.AddKey(Key(0, 10, 0, 0));
    flat.AddKey(Key(1, 10, 0, 0));
    const dynamic_array<uint8_t> memory = WriteField(flat);

    AnimationCurve curve;
    curve.AddKey(Key(0, 0, 1, 1));
    curve.AddKey(Key(1, 1, 1, 1));
    // Both evaluations run before the read to fill the caches for the segment from 0 to 1, where
    // the line gives 0.5. The curve read in is 10 throughout and has its keys at the same times,
    // so an old cache would still cover 0.5.
    ASSERT_FLOAT_EQ(curve.Evaluate(0.5f), 0.5f);
    ASSERT_FLOAT_EQ(curve.EvaluateClamp(0.5f), 0.5f);
    ReadField<StreamReadTransfer>(memory, curve);
    // Stale caches would still answer 0.5 inside the segment they hold.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 10.0f);
    EXPECT_FLOAT_EQ(curve.EvaluateClamp(0.5f), 10.0f);
}

TEST(ColorRGBA32Transfer, OneWordWithRedInTheLowByte)
{
    dynamic_array<ColorRGBA32> colors(kMemSerialization);
    colors.push_back(ColorRGBA32(1, 2, 3, 4));
    colors.push_back(ColorRGBA32(5, 6, 7, 8));
    const std::vector<uint8_t> bytes = {2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(BytesOf(WriteField(colors)), bytes);

    for (const bool otherOrder : {false, true})
    {
        dynamic_array<ColorRGBA32> back(kMemSerialization);
        // The other byte order reverses the count; a colour's four bytes stay red, green, blue,
        // alpha in every stream.
        std::vector<size_t> widths = {4};
        // One byte per width: reversing a single byte changes nothing, so the colours reach the
        // swapped reader as they were written.
        widths.insert(widths.end(), 8, 1);
        if (otherOrder)
            ReadField<SwappedStreamReadTransfer>(ToArray(ReverseFields(bytes, widths)), back);
        else
            ReadField<StreamReadTransfer>(ToArray(bytes), back);
        ASSERT_EQ(back.size(), 2u) << otherOrder;
        EXPECT_EQ(back[0], ColorRGBA32(1, 2, 3, 4)) << otherOrder;
        EXPECT_EQ(back[1], ColorRGBA32(5, 6, 7, 8)) << otherOrder;
    }
}

TEST(MatrixAndBoundsTransfer, MatrixIsStoredRowByRowAndBoundsCentreFirst)
{
    Matrix4x4f matrix;
    // Each element holds its own index, so the stored order shows the layout: memory goes column
    // by column, and the stream's 0, 4, 8, 12 is the first row.
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = static_cast<float>(i);
    const dynamic_array<uint8_t> memory = WriteField(matrix);
    ASSERT_EQ(memory.size(), 64u);
    std::vector<float> stored(16);
    std::memcpy(stored.data(), memory.data(), 64);
    EXPECT_EQ(stored, (std::vector<float>{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));
    Matrix4x4f back{};
    // Sixteen words are reversed one by one; the memcmp then shows that reading undoes both the
    // byte order and the row order.
    ReadField<SwappedStreamReadTransfer>(ToArray(ReverseFields(BytesOf(memory), Words(16))), back);
    EXPECT_EQ(std::memcmp(&back, &matrix, 64), 0);

    AABB box(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    const dynamic_array<uint8_t> boxBytes = WriteField(box);
    // Two vectors of three floats: 6 * 4 = 24.
    ASSERT_EQ(boxBytes.size(), 24u);
    AABB boxBack;
    ReadField<StreamReadTransfer>(boxBytes, boxBack);
    EXPECT_EQ(boxBack.m_Center, box.m_Center);
    EXPECT_EQ(boxBack.m_Extent, box.m_Extent);
}

class GradientTransfer : public ::testing::Test
{
protected:
    // Sets three colour keys and leaves the alpha side at its defaults. The expected bytes rely on
    // those: two alpha keys with times 0 and 65535, and zeros in the unused slots.
    GradientTransfer()
    {
        gradient.m_Keys[0] = ColorRGBA32(0x11, 0x22, 0x33, 0x44);
        gradient.m_Keys[1] = ColorRGBA32(0x55, 0x66, 0x77, 0x88);
        gradient.m_Keys[2] = ColorRGBA32(0x99, 0xAA, 0xBB, 0xCC);
        gradient.m_ColorTimes[1] = 0x1234;
        gradient.m_ColorTimes[2] = 0xFFFF;
        gradient.m_NumColorKeys = 3;
        gradient.m_Mode = kGradientModeFixed;
    }

    // Compares all eight slots, not just those the counts cover, because the stream stores the
    // unused ones too.
    static void ExpectSame(const Gradient& a, const Gradient& b)
    {
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
        {
            EXPECT_EQ(a.m_Keys[i], b.m_Keys[i]) << i;
            EXPECT_EQ(a.m_ColorTimes[i], b.m_ColorTimes[i]) << i;
            EXPECT_EQ(a.m_AlphaTimes[i], b.m_AlphaTimes[i]) << i;
        }
        EXPECT_EQ(a.m_Mode, b.m_Mode);
        EXPECT_EQ(a.m_NumColorKeys, b.m_NumColorKeys);
        EXPECT_EQ(a.m_NumAlphaKeys, b.m_NumAlphaKeys);
    }

    Gradient gradient;
    // Keys, colour times, alpha times, mode, the two counts, then padding to a multiple of 4.
    const std::vector<uint8_t> bytes = {
        0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0, 0, 0, 0, //
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, //
        0,    0,    0x34, 0x12, 0xFF, 0xFF, 0,    0,    0,    0,    0,    0,    0, 0, 0, 0, //
        0,    0,    0xFF, 0xFF, 0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, //
        1,    0,    0,    0,    3,    2,    0,    0};
    // Offset of the colour key count: 8 keys of 4 bytes, 8 colour times and 8 alpha times of 2,
    // and the 4-byte mode, 32 + 16 + 16 + 4 = 68. The alpha key count is the next byte.
    static constexpr size_t kCountsAt = 68;
};

TEST_F(GradientTransfer, StreamLayoutRoundTripAndOtherByteOrder)
{
    const dynamic_array<uint8_t> memory = WriteField(gradient);
    EXPECT_EQ(BytesOf(memory), bytes);

    Gradient back;
    EXPECT_EQ(ReadField<StreamReadTransfer>(memory, back), 72u);
    ExpectSame(back, gradient);

    // The keys' colour bytes are kept as they are in the other byte order too.
    std::vector<size_t> widths(32, 1);
    // Sixteen times of two bytes, then the mode, the two counts and two bytes of padding: 32 + 32
    // + 4 + 1 + 1 + 2 = 72.
    widths.insert(widths.end(), 16, 2);
    widths.insert(widths.end(), {4, 1, 1, 2});
    Gradient swapped;
    EXPECT_EQ(ReadField<SwappedStreamReadTransfer>(ToArray(ReverseFields(bytes, widths)), swapped), 72u);
    ExpectSame(swapped, gradient);
}

TEST_F(GradientTransfer, ReadRepairsKeyCountsOutsideTwoToEight)
{
    struct Case
    {
        uint8_t color, alpha, expectedColor, expectedAlpha;
    };
    // Counts are brought into the range from 2 to 8: 200 and 9 both become 8, 1 and 0 both become
    // 2, and the valid pair of 3 and 2 stays.
    for (const Case& c : {Case{3, 2, 3, 2}, Case{1, 0, 2, 2}, Case{200, 9, 8, 8}})
    {
        SCOPED_TRACE(int(c.color));
        std::vector<uint8_t> stored = bytes;
        stored[kCountsAt] = c.color;
        stored[kCountsAt + 1] = c.alpha;
        Gradient back;
        ReadField<StreamReadTransfer>(ToArray(stored), back);
        EXPECT_EQ(back.m_NumColorKeys, c.expectedColor);
        EXPECT_EQ(back.m_NumAlphaKeys, c.expectedAlpha);
        // Repairing a single key takes more than a new count: slot 1 gets the red, green and blue
        // of slot 0. In the case of 1 and 0 the alpha side is repaired too, so its alpha becomes
        // 0x44 as well.
        if (c.color < 2)
        {
            // The one colour key spans the whole range; slot 1 keeps its own alpha.
            EXPECT_EQ(back.m_Keys[1], ColorRGBA32(0x11, 0x22, 0x33, c.alpha < 2 ? 0x44 : 0x88));
            EXPECT_EQ(back.m_ColorTimes[0], 0);
            EXPECT_EQ(back.m_ColorTimes[1], 65535);
            EXPECT_EQ(back.m_AlphaTimes[0], 0);
            EXPECT_EQ(back.m_AlphaTimes[1], 65535);
        }
        else
            EXPECT_EQ(back.m_Keys[1], gradient.m_Keys[1]);
    }
}

TEST_F(GradientTransfer, TruncatedDataGivesAValidGradient)
{
    LogCapture log;
    // 40 bytes hold the eight keys, 32 bytes, and four of the colour times; the rest is cut off,
    // both counts included.
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 40);
    Gradient back;
    // The end stops short of the 72 bytes a gradient takes, which is how the caller tells.
    EXPECT_EQ(ReadField<StreamReadTransfer>(ToArray(head), back), 40u);
    EXPECT_GE(log.CountContaining("[Position out of bounds!]"), 1u);
    // The counts read as zeros past the end and are repaired.
    EXPECT_EQ(back.m_NumColorKeys, 2);
    EXPECT_EQ(back.m_NumAlphaKeys, 2);
    // The first key lay before the cut and keeps its value.
    EXPECT_EQ(back.m_Keys[0], ColorRGBA32(0x11, 0x22, 0x33, 0x44));
}
} // namespace

namespace
{
TEST_F(GradientTransfer, EveryFieldHasMetaFlagOneAndEveryReaderRepairsCounts)
{
    TypeTree tree;
    // Builds a type tree from the gradient's own Transfer, so the flags, names and versions its
    // fields declare can be examined without a stream.
    TypeTreeTransfer generate(tree, 0, &gradient, sizeof(gradient));
    generate.Transfer(gradient, "m_Gradient");
    int fields = 0;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next(), ++fields)
        EXPECT_EQ(child.GetNode().m_MetaFlags & kMathTransferHideInEditor, kMathTransferHideInEditor) << child.Name();
    // Eight keys, eight colour times, eight alpha times, and the mode with the two counts: 27
    // fields, with the padding not among them.
    EXPECT_EQ(fields, 8 + 8 + 8 + 3);
    // The first child is the first key, because the tree lists the fields in the order Transfer
    // visits them.
    const TypeTreeIterator key = tree.Root().Children();
    EXPECT_STREQ(key.Type(), "ColorRGBA");
    EXPECT_EQ(key.GetNode().m_Version, 2);
    EXPECT_STREQ(key.Children().Name(), "rgba");

    // Counts of 0 and 1 come back as 2 from the byte-swapping and the tolerant reader too.
    gradient.m_NumColorKeys = 1;
    gradient.m_NumAlphaKeys = 0;
    StoredForm form;
    MakeStoredForm(gradient, form);
    Gradient tolerant;
    ASSERT_TRUE(SafeReadStoredForm(form, tolerant));
    EXPECT_EQ(tolerant.m_NumColorKeys, 2);
    EXPECT_EQ(tolerant.m_NumAlphaKeys, 2);
    std::vector<uint8_t> stored = bytes;
    stored[kCountsAt] = 1;
    stored[kCountsAt + 1] = 0;
    // The keys' colour bytes are kept as they are in the other byte order too.
    std::vector<size_t> widths(32, 1);
    widths.insert(widths.end(), 16, 2);
    widths.insert(widths.end(), {4, 1, 1, 2});
    Gradient swapped;
    ReadField<SwappedStreamReadTransfer>(ToArray(ReverseFields(stored, widths)), swapped);
    EXPECT_EQ(swapped.m_NumColorKeys, 2);
    EXPECT_EQ(swapped.m_NumAlphaKeys, 2);
    // The time of slot 1 was 0x1234 in the stored bytes; the repair moves it to the end of the
    // range.
    EXPECT_EQ(swapped.m_ColorTimes[1], 65535);
}
} // namespace
