// The stored forms of MinMaxCurve and MinMaxGradient through the real transfer classes: the
// generated type tree, stream write and read, the byte-swapped read, the tolerant read against
// our own generated trees (including the older gradient version and fields the data lacks).
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleLanesTestSupport.h"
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
std::vector<uint8_t> StoredBytes(const dynamic_array<uint8_t>& memory)
{
    return std::vector<uint8_t>(memory.begin(), memory.end());
}

// The same data in the other byte order: each field of the given width reversed, in sequence.
dynamic_array<uint8_t> OtherByteOrder(const dynamic_array<uint8_t>& memory, const std::vector<size_t>& widths)
{
    // A copy is reversed, so the caller's bytes stay usable for the reads in native order.
    std::vector<uint8_t> bytes = StoredBytes(memory);
    size_t at = 0;
    for (size_t width : widths)
    {
        // Widths {4, 2} reverse bytes 0 to 3, then bytes 4 to 5; a width of 1 leaves its byte
        // alone. The widths must not add up to more than the data, or the iterators run past its
        // end.
        std::reverse(bytes.begin() + at, bytes.begin() + at + width);
        at += width;
    }
    // Catches a width list that stops short of the data. EXPECT is used because a gtest ASSERT
    // cannot return from a function with a result.
    EXPECT_EQ(at, bytes.size());
    return ToArray(bytes);
}

// Lists direct children only, as "name:type" in stored order, so one vector comparison checks
// names, types and order together.
std::vector<std::string> ChildNames(const TypeTreeIterator& node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        names.push_back(std::string(child.Name()) + ":" + child.Type());
    return names;
}

TypeTreeIterator Child(const TypeTreeIterator& node, const char* name)
{
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        if (std::string(child.Name()) == name)
            return child;
    return TypeTreeIterator();
}

void ExpectSameCurve(const AnimationCurve& a, const AnimationCurve& b)
{
    // Guards the indexing below. A failure leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        // Exact float comparison is right here: the readers copy or byte-swap the stored words and
        // do no arithmetic on them.
        EXPECT_EQ(a.GetKey(i).time, b.GetKey(i).time);
        EXPECT_EQ(a.GetKey(i).value, b.GetKey(i).value);
        EXPECT_EQ(a.GetKey(i).inSlope, b.GetKey(i).inSlope);
        EXPECT_EQ(a.GetKey(i).outSlope, b.GetKey(i).outSlope);
    }
}

// The two curves differ in key count and values, so a reader that mixed them up would be noticed.
// At time 0.5 the max curve gives 0.5 × 3 = 1.5 and the min curve 0.25 × 3 = 0.75.
MinMaxCurve SampleCurve()
{
    MinMaxCurve curve;
    OptimizedPolynomialCurve unused;
    SetCurveToLinearRamp(curve.GetMaxCurve(), unused);
    const Keyframe key(0.0f, 0.25f);
    curve.GetMinCurve().Assign(&key, &key + 1);
    curve.SetMode(kMinMaxTwoCurves);
    curve.SetScalar(3.0f);
    return curve;
}

// A MinMaxCurve as older data may hold it: no curves.
struct CurveWithoutCurves
{
    // Scalar and mode both differ from SampleCurve's 3 and kMinMaxTwoCurves, so the test can tell
    // values taken from the data from values left in the target.
    float scalar = 7.0f;
    int16_t minMaxState = kMinMaxCurve;
    // Same type name as the real class, so the tree looks like an earlier layout of it and not
    // like another type.
    static constexpr const char* GetTypeString() { return "MinMaxCurve"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }
};

// One curve is written once, its tree and bytes are checked, and then four reads of it must agree.
// Two further cases cover data that lacks fields and data with an unusual mode.
TEST(MinMaxCurveTransfer, FieldsInOrderAndEveryReadRebuildsTheFastForm)
{
    MinMaxCurve curve = SampleCurve();
    StoredForm form;
    MakeStoredForm(curve, form);
    const TypeTreeIterator root = form.tree.Root();
    EXPECT_STREQ(root.Type(), "MinMaxCurve");
    // Names, types and order make up the stored format; a change to MinMaxCurve's transfer that
    // alters them fails here first.
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"scalar:float", "maxCurve:AnimationCurve",
                                                          "minCurve:AnimationCurve", "minMaxState:SInt16"}));
    EXPECT_NE(Child(root, "minMaxState").GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u) << "aligned after the mode";

    // scalar, two curves of 1 + 2 × 4 + 3 and 1 + 4 + 3 words, the mode and 2 bytes of padding.
    ASSERT_EQ(form.bytes.size(), 4u + 12 * 4 + 8 * 4 + 4);
    float scalar = 0.0f;
    std::memcpy(&scalar, form.bytes.data(), 4);
    EXPECT_EQ(scalar, 3.0f);
    // The mode fills bytes 84 and 85 of the 88, low byte first, and the padding bytes 86 and 87.
    // The check relies on little-endian data.
    EXPECT_EQ(form.bytes[form.bytes.size() - 4], kMinMaxTwoCurves);
    EXPECT_EQ(form.bytes[form.bytes.size() - 2], 0);

    // 21 four-byte words, then the mode and the padding as two 2-byte fields: 21 × 4 + 4 = 88. The
    // curves' key counts are words as well, so they need no separate width.
    std::vector<size_t> widths(1 + 12 + 8, 4);
    widths.insert(widths.end(), {2, 2});
    MinMaxCurve stream, swapped, tolerant;
    ReadField<StreamReadTransfer>(form.bytes, stream);
    ReadField<SwappedStreamReadTransfer>(OtherByteOrder(form.bytes, widths), swapped);
    ASSERT_TRUE(SafeReadStoredForm(form, tolerant));
    // The tolerant read of the other byte order (the 16-bit mode read swapped too).
    StoredForm swappedForm;
    // The tree is built as usual and only the bytes are replaced; kSwapEndianess tells the reader
    // that the data is in the other order.
    MakeStoredForm(curve, swappedForm);
    swappedForm.bytes = OtherByteOrder(form.bytes, widths);
    MinMaxCurve tolerantSwapped;
    ASSERT_TRUE(SafeReadStoredForm(swappedForm, tolerantSwapped, kSwapEndianess));
    for (MinMaxCurve* back : {&stream, &swapped, &tolerant, &tolerantSwapped})
    {
        // A new curve has no fast form, so a true flag on the next line can only come from the
        // read.
        ASSERT_FALSE(MinMaxCurve().IsOptimized());
        EXPECT_TRUE(back->IsOptimized()) << "rebuilt by the read";
        EXPECT_EQ(back->GetScalar(), 3.0f);
        EXPECT_EQ(back->GetMode(), kMinMaxTwoCurves);
        ExpectSameCurve(back->GetMaxCurve(), curve.GetMaxCurve());
        ExpectSameCurve(back->GetMinCurve(), curve.GetMinCurve());
        // Halfway between 0.75 and 1.5, which is 1.125; both curves, the scalar and the mode must
        // all be right to reach it.
        EXPECT_FLOAT_EQ(back->Evaluate(0.5f, 0.5f), (0.75f + 1.5f) * 0.5f);
    }

    // Data without the curves: the tolerant read keeps the curves it has, rebuilding for the
    // stored scalar and mode.
    CurveWithoutCurves older;
    StoredForm olderForm;
    MakeStoredForm(older, olderForm);
    // The target starts with real curves instead of new ones, otherwise keeping them could not be
    // told from resetting them.
    MinMaxCurve partial = SampleCurve();
    ASSERT_TRUE(SafeReadStoredForm(olderForm, partial));
    EXPECT_EQ(partial.GetScalar(), 7.0f);
    EXPECT_EQ(partial.GetMode(), kMinMaxCurve);
    ExpectSameCurve(partial.GetMaxCurve(), curve.GetMaxCurve());
    EXPECT_TRUE(partial.IsOptimized());
    // 0.5 × 7 = 3.5. The former scalar 3 would give 1.5, and the former two-curve mode would give
    // the min curve at r = 0, 0.25 × 7 = 1.75.
    EXPECT_FLOAT_EQ(partial.Evaluate(0.5f, 0.0f), 3.5f);

    // A mode outside 0..3 from data evaluates as "any other mode": the max curve alone.
    curve.SetMode(7);
    StoredForm oddForm;
    MakeStoredForm(curve, oddForm);
    MinMaxCurve odd;
    ASSERT_TRUE(SafeReadStoredForm(oddForm, odd));
    EXPECT_EQ(odd.GetRawMode(), 7);
    // 0.5 × 3 = 1.5. A lerp of both curves at r = 0.9 would give 1.425, so the result shows that r
    // is ignored.
    EXPECT_FLOAT_EQ(odd.Evaluate(0.5f, 0.9f), 1.5f);
    // The four-lane path has to treat the unknown mode as the scalar path does.
    EXPECT_FLOAT_EQ(FloatLanes(odd.EvaluateCurves4(_mm_set1_ps(0.5f), _mm_set1_ps(0.9f)))[0], 1.5f);
}

// The gradient's layout in older data (version 1): packed colours.
struct GradientVersion1
{
    Gradient maxGradient;
    Gradient minGradient;
    // All eight channel bytes of the two colours differ, so a swapped channel or a swapped colour
    // cannot go unnoticed.
    ColorRGBA32 minColor{0x12, 0x34, 0x56, 0x78};
    ColorRGBA32 maxColor{0xFE, 0x01, 0x80, 0x7F};
    int16_t minMaxState = kGradientTwoColors;
    static constexpr const char* GetTypeString() { return "MinMaxGradient"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version number sends MinMaxGradient's tolerant read down its packed-colour branch;
        // without it the colours would be read as four floats.
        transfer.SetVersion(1);
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }
};

// Version 2 with float colours outside [0, 1], and without its gradients.
struct GradientVersion2Floats
{
    // Two channels lie beyond the range, one on each side; 0.5 and 0.999 fall between two byte
    // values and show the rounding.
    ColorRGBAf minColor{1.5f, -0.2f, 0.5f, 1.0f};
    ColorRGBAf maxColor{0.0f, 1.0f, 0.2f, 0.999f};
    int16_t minMaxState = kGradientTwoColors;
    static constexpr const char* GetTypeString() { return "MinMaxGradient"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }
};

void ExpectSameGradient(const Gradient& a, const Gradient& b)
{
    // Goes through every key slot, not just those the counts cover, because the stored form holds
    // all eight.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        EXPECT_EQ(a.m_Keys[i], b.m_Keys[i]) << i;
        EXPECT_EQ(a.m_ColorTimes[i], b.m_ColorTimes[i]) << i;
        EXPECT_EQ(a.m_AlphaTimes[i], b.m_AlphaTimes[i]) << i;
    }
    EXPECT_EQ(a.m_NumColorKeys, b.m_NumColorKeys);
    EXPECT_EQ(a.m_NumAlphaKeys, b.m_NumAlphaKeys);
    EXPECT_EQ(a.m_Mode, b.m_Mode);
}

// The gradients differ in keys and in mode, and the mode is one that neither a new MinMaxGradient
// nor the older layouts below start with.
MinMaxGradient SampleGradient()
{
    MinMaxGradient g;
    const Gradient::ColorKey keys[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 0.6f}, {ColorRGBAf(0, 1, 0, 1), 1.0f}};
    g.maxGradient.SetColorKeys(keys, 3);
    g.minGradient.m_Mode = kGradientModeFixed;
    g.minColor = ColorRGBA32(1, 2, 3, 4);
    g.maxColor = ColorRGBA32(250, 128, 127, 0);
    g.minMaxState = kGradientTwoGradients;
    return g;
}

// Checks the tree and the byte layout, then three readers on the same data, and last every byte
// value through the float form.
TEST(MinMaxGradientTransfer, FloatColoursRoundTripThroughEveryReader)
{
    MinMaxGradient gradient = SampleGradient();
    StoredForm form;
    MakeStoredForm(gradient, form);
    const TypeTreeIterator root = form.tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 2);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"maxGradient:Gradient", "minGradient:Gradient",
                                                          "minColor:ColorRGBA", "maxColor:ColorRGBA", "minMaxState:SInt16"}));
    EXPECT_EQ(ChildNames(Child(root, "minColor")), (std::vector<std::string>{"r:float", "g:float", "b:float", "a:float"}));
    EXPECT_NE(Child(root, "minMaxState").GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);
    ASSERT_EQ(form.bytes.size(), 72u * 2 + 32 + 4);
    float channel = 0.0f;
    // Skips two gradients of 72 bytes, the 16 bytes of minColor and the red float of maxColor,
    // landing on its green channel, 128.
    std::memcpy(&channel, form.bytes.data() + 144 + 16 + 4, 4);
    EXPECT_EQ(channel, float(128 / 255.0)) << "byte / 255 in double precision, stored as float";

    std::vector<size_t> widths;
    for (int g = 0; g < 2; ++g)
    {
        // The eight key colours keep their bytes in either byte order.
        widths.insert(widths.end(), 32, 1);
        // With the 32 colour bytes before and the 8 bytes after, one gradient comes to 32 + 16 × 2
        // + 8 = 72 bytes, the size asserted above.
        widths.insert(widths.end(), 16, 2);
        widths.insert(widths.end(), {4, 1, 1, 2});
    }
    // Eight floats for the two colours, then the mode and its padding: 144 + 32 + 4 = 180 bytes.
    widths.insert(widths.end(), 8, 4);
    widths.insert(widths.end(), {2, 2});
    MinMaxGradient stream, swapped, tolerant;
    ReadField<StreamReadTransfer>(form.bytes, stream);
    ReadField<SwappedStreamReadTransfer>(OtherByteOrder(form.bytes, widths), swapped);
    ASSERT_TRUE(SafeReadStoredForm(form, tolerant));
    for (const MinMaxGradient* back : {&stream, &swapped, &tolerant})
    {
        ExpectSameGradient(back->maxGradient, gradient.maxGradient);
        ExpectSameGradient(back->minGradient, gradient.minGradient);
        EXPECT_EQ(back->minColor, gradient.minColor);
        EXPECT_EQ(back->maxColor, gradient.maxColor);
        EXPECT_EQ(back->minMaxState, kGradientTwoGradients);
    }

    // Every byte survives the float form.
    for (int b = 0; b < 256; ++b)
    {
        MinMaxGradient one;
        // Red, green and blue each run through all 256 values, green downwards, and alpha covers 0
        // to 127. At b = 1 the colour is (1, 254, 1, 0).
        one.maxColor = ColorRGBA32(uint8_t(b), uint8_t(255 - b), uint8_t(b), uint8_t(b / 2));
        MinMaxGradient back;
        ReadField<StreamReadTransfer>(WriteField(one), back);
        ASSERT_EQ(back.maxColor, one.maxColor) << b;
    }
}

TEST(MinMaxGradientTransfer, TolerantReadOfOlderAndOutOfRangeColours)
{
    // Version 1 keeps the packed colours bit for bit.
    GradientVersion1 older;
    older.maxGradient = SampleGradient().maxGradient;
    StoredForm olderForm;
    MakeStoredForm(older, olderForm);
    // Makes sure the data really is marked version 1; otherwise the checks below would not
    // exercise the packed branch.
    EXPECT_EQ(olderForm.tree.Root().GetNode().m_Version, 1);
    MinMaxGradient fromOlder;
    ASSERT_TRUE(SafeReadStoredForm(olderForm, fromOlder));
    // Compared as whole words: the packed colours must arrive without passing through floats.
    EXPECT_EQ(fromOlder.minColor.GetUInt32(), older.minColor.GetUInt32());
    EXPECT_EQ(fromOlder.maxColor.GetUInt32(), older.maxColor.GetUInt32());
    EXPECT_EQ(fromOlder.minMaxState, kGradientTwoColors);
    ExpectSameGradient(fromOlder.maxGradient, older.maxGradient);

    // Version 2 clamps each float channel into a byte; the gradients the data lacks stay.
    GradientVersion2Floats floats;
    StoredForm floatForm;
    MakeStoredForm(floats, floatForm);
    // Starting from the sample gives the target gradients that are not the defaults, so the later
    // check can tell kept from reset.
    MinMaxGradient fromFloats = SampleGradient();
    ASSERT_TRUE(SafeReadStoredForm(floatForm, fromFloats));
    EXPECT_EQ(fromFloats.minColor, ColorRGBA32(255, 0, 128, 255)) << "1.5 stores 255, -0.2 stores 0";
    // 0.2 × 255 = 51 exactly, while 0.999 × 255 = 254.7 rounds up to 255 where truncation would
    // store 254.
    EXPECT_EQ(fromFloats.maxColor, ColorRGBA32(0, 255, 51, 255));
    ExpectSameGradient(fromFloats.maxGradient, SampleGradient().maxGradient);
    // The sample began as kGradientTwoGradients, so this value must have come from the data.
    EXPECT_EQ(fromFloats.minMaxState, kGradientTwoColors);
}
} // namespace
