// The shared line record: defaults, validation, copy on write, and its stored form through the
// real transfer classes, version-1 records included.
#include "Runtime/Meshes/LineParameters.h"

#include "Runtime/Meshes/LineParametersTestSupport.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// One reference held for the test's lifetime.
struct HeldParameters
{
    // The constructor takes the record's first reference, which is why the tests below can expect
    // a count of exactly 1 while nothing else shares it.
    HeldParameters() : record(NIMBO_NEW(LineParameters, kMemRenderer, kMemRenderer)) {}
    ~HeldParameters()
    {
        // Whatever record is held at the end gets released, which may be a copy:
        // MakeUniqueCopiesOnlyWhenShared replaces the pointer halfway through.
        if (record != nullptr)
            record->Release();
    }
    LineParameters* operator->() { return record; }
    LineParameters& operator*() { return *record; }
    LineParameters* record;
};

// Gives the fields values that differ from the default look, so a field that Reset, a copy or a
// reader leaves out shows up as a difference. The three curve keys also fix the length of the
// stored form, which the byte-swapping test counts on.
void FillDistinct(LineParameters& p)
{
    p.widthMultiplier = 2.5f;
    const Keyframe keys[] = {Keyframe(0.0f, 0.5f), Keyframe(0.25f, 2.0f), Keyframe(1.0f, 1.0f)};
    p.widthCurve.Assign(keys, keys + 3);
    // The second key deliberately stops short of the end. Times are kept in 16 bits, so 0.6 is
    // held as about 39321 of 65535.
    const Gradient::ColorKey colours[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 0.6f}};
    p.colorGradient.SetColorKeys(colours, 2);
    p.colorGradient.m_Mode = kGradientModeFixed;
    p.numCornerVertices = 3;
    p.numCapVertices = 5;
    p.alignment = 1;
    p.textureMode = 1;
}

// Compares floats exactly, without a tolerance, because copying and storing must keep the bits.
void ExpectSame(const LineParameters& a, const LineParameters& b)
{
    EXPECT_EQ(a.widthMultiplier, b.widthMultiplier);
    // The counts must agree before the loop reads keys from both curves. A failed ASSERT leaves
    // this helper but not the test that called it.
    ASSERT_EQ(a.widthCurve.GetKeyCount(), b.widthCurve.GetKeyCount());
    for (int i = 0; i < a.widthCurve.GetKeyCount(); ++i)
    {
        EXPECT_EQ(a.widthCurve.GetKey(i).time, b.widthCurve.GetKey(i).time);
        EXPECT_EQ(a.widthCurve.GetKey(i).value, b.widthCurve.GetKey(i).value);
    }
    // Runs over the full key arrays rather than the used keys, since the unused slots are copied
    // and stored as well.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        EXPECT_EQ(a.colorGradient.m_Keys[i], b.colorGradient.m_Keys[i]);
        EXPECT_EQ(a.colorGradient.m_ColorTimes[i], b.colorGradient.m_ColorTimes[i]);
    }
    EXPECT_EQ(a.colorGradient.m_Mode, b.colorGradient.m_Mode);
    EXPECT_EQ(a.numCornerVertices, b.numCornerVertices);
    EXPECT_EQ(a.numCapVertices, b.numCapVertices);
    EXPECT_EQ(a.alignment, b.alignment);
    EXPECT_EQ(a.textureMode, b.textureMode);
}
} // namespace

TEST(LineParameters, ResetGivesTheDefaultLook)
{
    HeldParameters p;
    // Starting from non-default values proves that Reset writes the fields itself and does not
    // lean on a fresh constructor.
    FillDistinct(*p);
    p->Reset();
    EXPECT_EQ(p->widthMultiplier, 1.0f);
    ASSERT_EQ(p->widthCurve.GetKeyCount(), 1);
    EXPECT_EQ(p->widthCurve.GetKey(0).time, 0.0f);
    EXPECT_EQ(p->widthCurve.GetKey(0).value, 1.0f);
    EXPECT_EQ(p->colorGradient.m_NumColorKeys, 2);
    EXPECT_EQ(p->colorGradient.m_Keys[0], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(p->colorGradient.m_Keys[1], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(p->colorGradient.m_ColorTimes[1], 65535);
    EXPECT_EQ(p->numCornerVertices + p->numCapVertices + p->alignment + p->textureMode, 0);
    // The reference count and the memory label belong to the record's lifetime, not to its look,
    // so Reset must leave them alone.
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(p->GetMemoryLabel(), kMemRenderer);
}

TEST(LineParameters, ValidateClampsWidthAndRoundness)
{
    struct Case
    {
        float width;
        int corners, caps;
        float expectedWidth;
        int expectedCorners, expectedCaps;
    };
    // NaN compares false with everything, so a clamp written as a plain "less than 0" test would
    // let it through; it has to end up as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows cover both sides of each limit: 90 stays and 91 becomes 90, -3 becomes 0, and
    // values already in range come back unchanged.
    for (const Case& c : {Case{-1.0f, 100, -3, 0.0f, 90, 0}, Case{nan, 90, 91, 0.0f, 90, 90},
                          Case{0.0f, 0, 0, 0.0f, 0, 0}, Case{3.5f, 4, 2, 3.5f, 4, 2}})
    {
        HeldParameters p;
        p->widthMultiplier = c.width;
        p->numCornerVertices = c.corners;
        p->numCapVertices = c.caps;
        p->Validate();
        EXPECT_EQ(p->widthMultiplier, c.expectedWidth) << c.width;
        EXPECT_EQ(p->numCornerVertices, c.expectedCorners);
        EXPECT_EQ(p->numCapVertices, c.expectedCaps);
    }
}

TEST(LineParameters, MakeUniqueCopiesOnlyWhenShared)
{
    HeldParameters p;
    // With a single reference there is nobody to protect, so the same pointer comes back and no
    // copy is made.
    EXPECT_EQ(MakeLineParametersUnique(p.record), p.record);

    FillDistinct(*p);
    p->AddRef(); // a scheduled job's reference
    LineParameters* shared = p.record;
    p.record = MakeLineParametersUnique(p.record);
    ASSERT_NE(p.record, shared);
    // The call gives up the caller's reference to the old record: its count goes from 2 to 1, and
    // the copy starts with its own count of 1.
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(p->GetMemoryLabel(), kMemRenderer);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.record) % 16, 0u);
    ExpectSame(*p, *shared);
    // The copy's curve has its own keys.
    p->widthCurve.GetKey(0).value = 9.0f;
    EXPECT_EQ(shared->widthCurve.GetKey(0).value, 0.5f);
    // Drops the reference added above. The holder now owns the copy and would not release this
    // record.
    shared->Release();
}

// Pins the stored layout: names, types, order and version. Data already written depends on it, so
// a change that breaks this test also needs a way to read the older form.
TEST(LineParametersTransfer, TreeHasTheSevenFieldsOfVersionTwo)
{
    HeldParameters p;
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, p.record, sizeof(LineParameters));
    generate.Transfer(*p, "m_Parameters");
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "LineParameters");
    EXPECT_EQ(root.GetNode().m_Version, 2);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Name()) + " " + child.Type());
    const std::vector<std::string> expected = {
        "widthMultiplier float",  "widthCurve AnimationCurve", "colorGradient Gradient", "numCornerVertices int",
        "numCapVertices int",     "alignment int",             "textureMode int"};
    EXPECT_EQ(fields, expected);
}

TEST(LineParametersTransfer, RoundTripsThroughEveryReader)
{
    HeldParameters written;
    FillDistinct(*written);
    StoredForm form;
    MakeStoredForm(*written, form);

    HeldParameters stream;
    // This reader takes the bytes in field order, so it only works when writer and reader agree on
    // the layout.
    ReadField<StreamReadTransfer>(form.bytes, *stream);
    ExpectSame(*stream, *written);

    HeldParameters tolerant;
    ASSERT_TRUE(SafeReadStoredForm(form, *tolerant));
    ExpectSame(*tolerant, *written);

    // The other byte order: every 32-bit field reversed, the gradient's times as 16-bit values;
    // the gradient's colour keys keep their red, green, blue, alpha bytes in every stream.
    std::vector<size_t> widths(1 + 1 + 3 * 4 + 3, 4); // multiplier, curve
    // Eight keys of four single bytes. Reversing one byte changes nothing, which keeps the colour
    // channels in order.
    widths.insert(widths.end(), 8 * 4, 1);           // gradient keys
    // Eight colour times and eight alpha times, two bytes each.
    widths.insert(widths.end(), 16, 2);
    widths.insert(widths.end(), {4, 1, 1, 2});
    // The four int fields that follow the gradient. Altogether the widths come to 68 + 32 + 32 + 8
    // + 16 = 156 bytes.
    widths.insert(widths.end(), 4, 4);
    dynamic_array<uint8_t> swapped(kMemSerialization);
    swapped.assign(form.bytes.begin(), form.bytes.end());
    size_t at = 0;
    for (size_t width : widths)
    {
        std::reverse(swapped.begin() + at, swapped.begin() + at + width);
        at += width;
    }
    // The widths must cover the stream exactly. A field added to the record without a width here
    // leaves bytes over and fails at this point.
    ASSERT_EQ(at, swapped.size());
    HeldParameters swappedBack;
    ReadField<SwappedStreamReadTransfer>(swapped, *swappedBack);
    ExpectSame(*swappedBack, *written);
}

TEST(LineParametersTransfer, VersionOneConvertsWidthsAndColours)
{
    struct Case
    {
        float start, end;
        uint32_t present;
        float multiplier, startKey, endKey;
    };
    // The expected multiplier is the larger width but at least 1, and each key is its width
    // divided by that. Widths 4 and 2 give multiplier 4 with keys 1 and 0.5; widths 0.5 and 0.25
    // keep multiplier 1 and are stored as they are.
    for (const Case& c : {Case{0.5f, 0.25f, StoredLineParametersV1::kAll, 1.0f, 0.5f, 0.25f},
                          Case{4.0f, 2.0f, StoredLineParametersV1::kAll, 4.0f, 1.0f, 0.5f},
                          Case{2.0f, 8.0f, StoredLineParametersV1::kAll, 8.0f, 0.25f, 1.0f},
                          Case{3.0f, 3.0f, StoredLineParametersV1::kAll, 3.0f, 1.0f, 1.0f},
                          // A missing end width keeps the default look's width of 1.
                          Case{0.5f, 7.0f, StoredLineParametersV1::kAll & ~StoredLineParametersV1::kEndWidth, 1.0f,
                               0.5f, 1.0f}})
    {
        SCOPED_TRACE(c.start);
        StoredLineParametersV1 old;
        old.startWidth = c.start;
        old.endWidth = c.end;
        old.startColor = ColorRGBA32(255, 0, 0, 128);
        old.endColor = ColorRGBA32(0, 51, 255, 0);
        // In the last row the 7 is set on the struct but never written, so a result that depends
        // on it would show that the missing field was not handled.
        old.present = c.present;
        StoredForm form;
        MakeStoredForm(old, form);
        HeldParameters p;
        ASSERT_TRUE(SafeReadStoredForm(form, *p));
        EXPECT_EQ(p->widthMultiplier, c.multiplier);
        ASSERT_EQ(p->widthCurve.GetKeyCount(), 2);
        EXPECT_EQ(p->widthCurve.GetKey(0).time, 0.0f);
        EXPECT_EQ(p->widthCurve.GetKey(0).value, c.startKey);
        EXPECT_EQ(p->widthCurve.GetKey(1).time, 1.0f);
        EXPECT_EQ(p->widthCurve.GetKey(1).value, c.endKey);
        // The curve arrives flat at the end key, whatever the difference between the two widths.
        EXPECT_EQ(p->widthCurve.GetKey(1).inSlope, 0.0f);
        EXPECT_EQ(p->colorGradient.m_Keys[0], ColorRGBA32(255, 0, 0, 128));
        EXPECT_EQ(p->colorGradient.m_Keys[1], ColorRGBA32(0, 51, 255, 0));
        // Alpha has its own key times, so its second key must also sit at the end for the fade to
        // span the whole line.
        EXPECT_EQ(p->colorGradient.m_AlphaTimes[1], 65535);
    }

    // Missing colours are white and opaque.
    StoredLineParametersV1 old;
    old.present = StoredLineParametersV1::kStartWidth | StoredLineParametersV1::kEndWidth;
    StoredForm form;
    MakeStoredForm(old, form);
    HeldParameters p;
    ASSERT_TRUE(SafeReadStoredForm(form, *p));
    EXPECT_EQ(p->colorGradient.m_Keys[0], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(p->colorGradient.m_Keys[1], ColorRGBA32(255, 255, 255, 255));
}
