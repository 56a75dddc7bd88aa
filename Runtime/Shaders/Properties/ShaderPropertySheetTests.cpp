/*
 * Exercises ShaderPropertySheet through its public calls: typed setters and finders, the flat
 * serialized form, hashing, color conversion, interpolation, array caps and pending additions. The
 * tests share a fixture that supplies an empty sheet and installs player settings whose color
 * space a test can switch before it writes. Many checks rest on the split between a property's
 * index, which moves as other types gain entries, and its data offset, which stays put. The
 * serialization tests write a sheet into a word buffer and open a second sheet as a view over it.
 * Several log messages are matched word for word, so rewording them breaks tests.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class PropertySheet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before any test body creates a property name or touches the sheet, so that runtime
        // statics still waiting for initialization are ready by then.
        ExecutePendingRuntimeStaticInitializers();
        // The settings are installed by address, so they must stay alive until TearDown takes the
        // pointer away again. Since gtest destroys the fixture only after TearDown, no dangling
        // pointer is left for the next test.
        SetPlayerSettingsForTests(&m_Settings);
    }
    void TearDown() override { SetPlayerSettingsForTests(nullptr); }
    // Changes the installed settings in place, so it affects the writes that follow. Values
    // already stored in a sheet keep the form they were written in. Here 1 selects linear and 0
    // gamma.
    void SetColorSpace(int space) { m_Settings.m_ActiveColorSpace = space; }

    CorePlayerSettings m_Settings;
    ShaderPropertySheet m_Sheet{kMemShader};
};
} // namespace

TEST_F(PropertySheet, PropertiesGroupByTypeWhileDataOffsetsStayPut)
{
    const FastPropertyName a = PropertyName("_SheetA"), b = PropertyName("_SheetB"),
                           c = PropertyName("_SheetC"), d = PropertyName("_SheetD");
    // Offsets follow the order of the writes: a takes bytes 0 to 3, b 4 to 7, the vector c 8 to
    // 23, and d starts at 24. Indices follow the type instead, so d is placed before c although it
    // was added later.
    m_Sheet.SetFloat(a, 1.0f);
    m_Sheet.SetFloat(b, 2.0f);
    m_Sheet.SetVector(c, Vector4f(3, 4, 5, 6));
    m_Sheet.SetFloat(d, 7.0f);

    const int32_t expectedIds[] = {a.index, b.index, d.index, c.index};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_Sheet.GetNameId(i), expectedIds[i]) << i;
    // Entry i is where type i starts and entry i + 1 where it ends. Three floats give the range 0
    // to 3, one vector 3 to 4, and the remaining types are empty ranges at 4.
    const int32_t expectedBounds[] = {0, 3, 4, 4, 4, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m_Sheet.GetBoundaries()[i], expectedBounds[i]) << i;
    EXPECT_EQ(m_Sheet.FindFloatOffset(a), 0);
    EXPECT_EQ(m_Sheet.FindFloatOffset(b), 4);
    EXPECT_EQ(m_Sheet.FindVectorOffset(c), 8);
    EXPECT_EQ(m_Sheet.FindFloatOffset(d), 24);

    // A fourth float pushes the vector from index 3 to 4 while its bytes stay at offset 8. An
    // index kept across an add can therefore go stale, but an offset cannot.
    m_Sheet.SetFloat(PropertyName("_SheetE"), 8.0f);
    EXPECT_EQ(m_Sheet.FindVector(c), 4);
    EXPECT_EQ(m_Sheet.FindVectorOffset(c), 8);
    EXPECT_EQ(m_Sheet.GetVector(m_Sheet.FindVector(c)), Vector4f(3, 4, 5, 6));
    // Finders look within one type only, so a vector's name is not found among the matrices, while
    // HasProperty accepts it whatever its type.
    EXPECT_EQ(m_Sheet.FindMatrix(c), -1);
    EXPECT_TRUE(m_Sheet.HasProperty(c));

    // A property set as a single value is not an array of one: it reports no data pointer and a
    // size of 0.
    const ShaderPropertySheet::ArrayInfo single = m_Sheet.GetArrayInfo(m_Sheet.FindFloat(a));
    EXPECT_EQ(single.data, nullptr);
    EXPECT_EQ(single.size, 0);
}

TEST_F(PropertySheet, FlatFormReadsBackAsANotOwnedViewWithTheSameContents)
{
    m_Sheet.SetFloat(PropertyName("_FlatF"), 0.25f, kShaderPropertyFlagGamma);
    m_Sheet.SetVector(PropertyName("_FlatV"), Vector4f(1, 2, 3, 4));
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i);
    m_Sheet.SetMatrix(PropertyName("_FlatM"), m);
    m_Sheet.SetComputeBuffer(PropertyName("_FlatB"), 77u);
    const float values[3] = {5, 6, 7};
    m_Sheet.SetArrayProperty(PropertyName("_FlatArray"), kShaderPropertyFloat, values, 4, 3);
    // The hash is computed before serializing because the flat form carries the stored hash, which
    // the view must report without computing it again.
    const uint32_t hash = m_Sheet.ComputeHash();
    ASSERT_NE(hash, 0u);

    const size_t size = m_Sheet.GetSerializedSize();
    // The form has 32 fixed bytes, then 8 bytes for each of the five properties, then the value
    // bytes.
    EXPECT_EQ(size, 32 + 8 * 5 + m_Sheet.GetDataSize());
    // Words rather than bytes back the buffer to keep it aligned for 32-bit reads. The size is
    // rounded up, so a size of 41 bytes would take 11 words.
    std::vector<uint32_t> buffer((size + 3) / 4);
    m_Sheet.SerializeTo(reinterpret_cast<uint8_t*>(buffer.data()));

    ShaderPropertySheet view(kMemShader);
    ASSERT_TRUE(view.InitFromSerialized(reinterpret_cast<uint8_t*>(buffer.data()), size));
    EXPECT_FALSE(view.OwnsData());
    EXPECT_EQ(view.GetHash(), hash);
    EXPECT_EQ(view.GetLayoutHash(), m_Sheet.GetLayoutHash());
    ASSERT_EQ(view.GetPropertyCount(), m_Sheet.GetPropertyCount());
    for (int i = 0; i < view.GetPropertyCount(); ++i)
    {
        EXPECT_EQ(view.GetNameId(i), m_Sheet.GetNameId(i));
        EXPECT_EQ(view.GetDescriptor(i), m_Sheet.GetDescriptor(i));
    }
    EXPECT_EQ(view.GetDataSize(), m_Sheet.GetDataSize());
    // Subtracting the first property's own offset from its value pointer gives the start of the
    // data block, so the comparison covers the whole block even if the first property by index is
    // not the first by offset.
    EXPECT_EQ(memcmp(view.GetValueData(0) - view.GetOffset(view.GetDescriptor(0)),
                     m_Sheet.GetValueData(0) - m_Sheet.GetOffset(m_Sheet.GetDescriptor(0)),
                     m_Sheet.GetDataSize()),
              0);
    EXPECT_EQ(view.ComputeHash(), hash);

    // A copy of the view owns its arrays again.
    ShaderPropertySheet copy(kMemMaterial, view);
    EXPECT_TRUE(copy.OwnsData());
    EXPECT_EQ(copy.ComputeHash(), hash);
}

TEST_F(PropertySheet, FlatFormThatDoesNotFitItsBufferIsRefused)
{
    m_Sheet.SetVector(PropertyName("_BadV"), Vector4f(1, 2, 3, 4));
    const size_t size = m_Sheet.GetSerializedSize();
    std::vector<uint32_t> buffer(size / 4);
    m_Sheet.SerializeTo(reinterpret_cast<uint8_t*>(buffer.data()));
    struct Case
    {
        size_t word;
        uint32_t value;
        size_t size;
    };
    // A property count beyond the buffer, boundaries out of order, an offset past the data, an
    // array of two where the data holds one, and a buffer cut before its hashes.
    ShaderPropertySheet view(kMemShader);
    // One vector takes 32 + 8 + 16 = 56 bytes, or 14 words. Words 0 to 5 are the boundaries:
    // setting word 1 to 2 puts the end of the floats past the vectors' end of 1, and word 5 is the
    // total count. Word 7 is the descriptor, with the offset in its low 20 bits and the array size
    // above them, so 0x00200000 means two elements at offset 0.
    for (const bool withMemo : {false, true})
        for (const Case& c : {Case{5, 0x10000000u, size}, Case{1, 2u, size}, Case{7, 0x000FFFF0u, size},
                              Case{7, 0x00200000u, size}, Case{0, 0u, size - 4}, Case{0, 0u, 16}})
        {
            std::vector<uint32_t> bad = buffer;
            // Cases on word 0 leave the contents intact, so there the shortened size alone has to
            // cause the refusal.
            bad[c.word] = c.word == 0 ? bad[0] : c.value;
            // One view over buffer after buffer, as the device worker keeps it: a refusal leaves
            // nothing of the accepted one before, and a memo of the accepted layout lets no other
            // layout or size through.
            ShaderPropertyLayoutMemo memo;
            ShaderPropertyLayoutMemo* const kept = withMemo ? &memo : nullptr;
            // Loads the good buffer first, which fills the memo when there is one and gives the
            // view contents that the refusal must then drop.
            ASSERT_TRUE(view.InitFromSerialized(reinterpret_cast<uint8_t*>(buffer.data()), size, kept));
            // Capture starts after the accepted load, so the message it finds can only come from
            // the refused one.
            LogCapture capture;
            EXPECT_FALSE(view.InitFromSerialized(reinterpret_cast<uint8_t*>(bad.data()), c.size, kept))
                << c.word << " " << withMemo;
            EXPECT_TRUE(view.IsEmpty());
            EXPECT_EQ(view.GetDataSize(), 0u);
            EXPECT_TRUE(capture.Contains("Serialized shader property sheet does not fit its buffer"));
        }
}

TEST_F(PropertySheet, FlatFormOfAKeptLayoutReadsItsOwnValues)
{
    const FastPropertyName name = PropertyName("_MemoV");
    m_Sheet.SetVector(name, Vector4f(1, 2, 3, 4));
    const size_t size = m_Sheet.GetSerializedSize();
    std::vector<uint32_t> first(size / 4), second(size / 4);
    m_Sheet.SerializeTo(reinterpret_cast<uint8_t*>(first.data()));
    // Overwriting an existing vector adds nothing, so the layout and the size stay the same and
    // the second buffer can share the size taken above.
    m_Sheet.SetVector(name, Vector4f(5, 6, 7, 8));
    const uint32_t secondHash = m_Sheet.ComputeHash();
    m_Sheet.SerializeTo(reinterpret_cast<uint8_t*>(second.data()));

    ShaderPropertyLayoutMemo memo;
    ShaderPropertySheet view(kMemShader);
    ASSERT_TRUE(view.InitFromSerialized(reinterpret_cast<uint8_t*>(first.data()), size, &memo));
    EXPECT_EQ(view.GetVector(view.FindVector(name)), Vector4f(1, 2, 3, 4));
    // The memo already knows this layout from the first buffer. The values and the hash must still
    // come from the second buffer, not from what was read before.
    ASSERT_TRUE(view.InitFromSerialized(reinterpret_cast<uint8_t*>(second.data()), size, &memo));
    EXPECT_EQ(view.GetVector(view.FindVector(name)), Vector4f(5, 6, 7, 8));
    EXPECT_EQ(view.GetHash(), secondHash);
}

TEST_F(PropertySheet, EmptyAndClearedSheetsHashToZero)
{
    EXPECT_EQ(m_Sheet.ComputeHash(), 0u);
    m_Sheet.SetFloat(PropertyName("_HashF"), 1.0f);
    EXPECT_NE(m_Sheet.ComputeHash(), 0u);
    // Both ways of clearing must reset the stored hash at once, which is why GetHash is checked
    // before ComputeHash gets a chance to refresh it.
    for (bool keepMemory : {true, false})
    {
        m_Sheet.SetFloat(PropertyName("_HashF"), 1.0f);
        m_Sheet.ComputeHash();
        m_Sheet.Clear(keepMemory);
        EXPECT_EQ(m_Sheet.GetHash(), 0u);
        EXPECT_EQ(m_Sheet.ComputeHash(), 0u);
        EXPECT_EQ(m_Sheet.GetDataSize(), 0u);
    }

    // Same properties in the same order give the same hash; setters do not touch it.
    ShaderPropertySheet other(kMemShader);
    for (ShaderPropertySheet* s : {&m_Sheet, &other})
    {
        s->SetFloat(PropertyName("_HashA"), 1.0f);
        s->SetVector(PropertyName("_HashB"), Vector4f(1, 2, 3, 4));
    }
    EXPECT_EQ(m_Sheet.ComputeHash(), other.ComputeHash());
    other.SetFloat(PropertyName("_HashA"), 2.0f);
    // GetHash returns the last computed value, so the changed float shows up only after the next
    // ComputeHash.
    EXPECT_EQ(other.GetHash(), m_Sheet.GetHash());
    EXPECT_NE(other.ComputeHash(), m_Sheet.GetHash());
}

TEST_F(PropertySheet, GammaColorsAreStoredLinearInLinearSpaceAndReadBackInGamma)
{
    SetColorSpace(1);
    const FastPropertyName f = PropertyName("_GammaF"), v = PropertyName("_GammaV"),
                           plain = PropertyName("_PlainF");
    m_Sheet.SetFloat(f, 0.5f, kShaderPropertyFlagGamma);
    m_Sheet.SetFloat(plain, 0.5f);
    // The sRGB curve maps 0.5 to ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214. GetStoredFloat shows
    // that raw value, while GetFloat converts it back to what the caller wrote.
    EXPECT_NEAR(m_Sheet.GetStoredFloat(m_Sheet.FindFloat(f)), 0.21404114f, 1e-6f);
    EXPECT_NEAR(m_Sheet.GetFloat(m_Sheet.FindFloat(f)), 0.5f, 1e-6f);
    EXPECT_EQ(m_Sheet.GetStoredFloat(m_Sheet.FindFloat(plain)), 0.5f);

    m_Sheet.SetVector(v, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagGamma);
    const Vector4f stored = m_Sheet.GetStoredVector(m_Sheet.FindVector(v));
    EXPECT_NEAR(stored.x, 0.21404114f, 1e-6f);
    EXPECT_NEAR(stored.z, 0.21404114f, 1e-6f);
    // A whole-vector write converts x, y and z but leaves w alone, as it usually holds alpha.
    EXPECT_EQ(stored.w, 0.5f);

    // An existing property gains the flag; a component write converts whatever the component.
    m_Sheet.SetFloat(plain, 0.5f, kShaderPropertyFlagGamma);
    EXPECT_NEAR(m_Sheet.GetStoredFloat(m_Sheet.FindFloat(plain)), 0.21404114f, 1e-6f);
    m_Sheet.SetVectorComponent(v, 3, 0.5f, Vector4f(0, 0, 0, 0));
    EXPECT_NEAR(m_Sheet.GetStoredVector(m_Sheet.FindVector(v)).w, 0.21404114f, 1e-6f);
    const FastPropertyName fresh = PropertyName("_GammaComponent");
    // The property is new, so the given vector fills the other components. They convert as in a
    // whole write, with x becoming 0.214 and w staying 0.5. The written y of 1.0 is the same in
    // both spaces.
    m_Sheet.SetVectorComponent(fresh, 1, 1.0f, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagGamma);
    const Vector4f added = m_Sheet.GetStoredVector(m_Sheet.FindVector(fresh));
    EXPECT_NEAR(added.x, 0.21404114f, 1e-6f);
    EXPECT_EQ(added.y, 1.0f);
    EXPECT_EQ(added.w, 0.5f);

    SetColorSpace(0);
    ShaderPropertySheet gamma(kMemShader);
    gamma.SetFloat(f, 0.5f, kShaderPropertyFlagGamma);
    EXPECT_EQ(gamma.GetStoredFloat(0), 0.5f);
    // With no settings installed the sheet must still accept gamma values, and it stores them
    // unconverted as in gamma space.
    SetPlayerSettingsForTests(nullptr);
    gamma.SetFloat(f, 0.5f, kShaderPropertyFlagGamma);
    EXPECT_EQ(gamma.GetStoredFloat(0), 0.5f);
}

TEST_F(PropertySheet, LerpInterpolatesStoredValuesAndTreatsMissingOnesAsZero)
{
    SetColorSpace(1);
    ShaderPropertySheet from(kMemShader), to(kMemShader);
    const FastPropertyName f = PropertyName("_LerpF"), g = PropertyName("_LerpGamma"),
                           v = PropertyName("_LerpV"), only = PropertyName("_LerpOnly");
    from.SetFloat(f, 2.0f);
    from.SetFloat(g, 0.5f, kShaderPropertyFlagGamma);
    from.SetVector(v, Vector4f(1, 2, 3, 4));
    to.SetFloat(g, 1.0f, kShaderPropertyFlagGamma);
    to.SetVector(v, Vector4f(3, 4, 5, 6));
    to.SetFloat(only, 9.0f);

    // At 0 the result equals the first sheet. A property found only in the second sheet is not
    // added, so the first sheet decides which properties the result has.
    m_Sheet.LerpProperties(from, to, 0.0f);
    EXPECT_EQ(m_Sheet.GetStoredFloat(m_Sheet.FindFloat(f)), 2.0f);
    EXPECT_NEAR(m_Sheet.GetStoredFloat(m_Sheet.FindFloat(g)), from.GetStoredFloat(from.FindFloat(g)), 1e-6f);
    EXPECT_EQ(m_Sheet.GetVector(m_Sheet.FindVector(v)), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(m_Sheet.FindFloat(only), -1);

    m_Sheet.LerpProperties(from, to, 0.5f);
    // The second sheet lacks this float and counts as zero, so the midpoint of 2 and 0 is 1. The
    // gamma float blends its stored linear values: (0.214 + 1) / 2 is about 0.607, with no
    // conversion back before the blend.
    EXPECT_EQ(m_Sheet.GetStoredFloat(m_Sheet.FindFloat(f)), 1.0f);
    EXPECT_NEAR(m_Sheet.GetStoredFloat(m_Sheet.FindFloat(g)), (0.21404114f + 1.0f) / 2, 1e-5f);
    EXPECT_EQ(m_Sheet.GetVector(m_Sheet.FindVector(v)), Vector4f(2, 3, 4, 5));
}

TEST_F(PropertySheet, ArrayWritesAreCappedToTheLimitAndThenToTheFirstSize)
{
    const FastPropertyName values = PropertyName("_Values");
    std::vector<float> big(2000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<float>(i);
    {
        LogCapture capture;
        const int index = m_Sheet.SetArrayProperty(values, kShaderPropertyFloat, big.data(), 4, big.size());
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_EQ(capture.Entries()[0].type, LogType_Warning);
        EXPECT_EQ(capture.Entries()[0].text,
                  "Property (_Values) exceeds maximum allowed array size (2000). Cap to (1023).");
        const ShaderPropertySheet::ArrayInfo info = m_Sheet.GetArrayInfo(index);
        EXPECT_EQ(info.size, 1023);
        EXPECT_EQ(m_Sheet.GetDataSize(), 1023u * 4);
        EXPECT_EQ(static_cast<const float*>(info.data)[1022], 1022.0f);
    }
    {
        std::vector<float> more(1100, -1.0f);
        LogCapture capture;
        m_Sheet.SetArrayProperty(values, kShaderPropertyFloat, more.data(), 4, more.size());
        ASSERT_EQ(capture.Count(), 1u);
        // 1100 also exceeds the general limit of 1023, yet only one warning appears, and it names
        // the previous size. For an existing array its own size is the cap that gets reported.
        EXPECT_EQ(capture.Entries()[0].text,
                  "Property (_Values) exceeds previous array size (1100 vs 1023). Cap to previous size.");
        EXPECT_EQ(m_Sheet.GetDataSize(), 1023u * 4);
        EXPECT_EQ(static_cast<const float*>(m_Sheet.GetArrayInfo(0).data)[1022], -1.0f);
    }
    {
        std::vector<float> few(10, 3.0f);
        LogCapture capture;
        m_Sheet.SetArrayProperty(values, kShaderPropertyFloat, few.data(), 4, few.size());
        EXPECT_EQ(capture.Count(), 0u);
        // A shorter write replaces only the first ten elements. The array keeps its size of 1023
        // and the rest keeps the -1 of the write before.
        const float* data = static_cast<const float*>(m_Sheet.GetArrayInfo(0).data);
        EXPECT_EQ(data[9], 3.0f);
        EXPECT_EQ(data[10], -1.0f);
        EXPECT_EQ(data[1022], -1.0f);
    }

    // An array of zero elements is refused and leaves no property behind, so the count below is
    // still 1.
    EXPECT_EQ(m_Sheet.SetArrayProperty(PropertyName("_Nothing"), kShaderPropertyVector, big.data(), 16, 0),
              -1);
    EXPECT_EQ(m_Sheet.GetPropertyCount(), 1);

    // A single value takes no array writes at all.
    m_Sheet.SetFloat(PropertyName("_Single"), 4.0f);
    {
        LogCapture capture;
        m_Sheet.SetArrayProperty(PropertyName("_Single"), kShaderPropertyFloat, big.data(), 4, 2);
        EXPECT_EQ(capture.Count(), 1u);
        // The source array starts with 0, so reading 4 proves that nothing was written.
        EXPECT_EQ(m_Sheet.GetFloat(m_Sheet.FindFloat(PropertyName("_Single"))), 4.0f);
    }

    LogCapture capture;
    m_Sheet.AddArrayProperty(PropertyName("_Matrices"), kShaderPropertyMatrix, 2000);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].text,
              "Property (_Matrices) exceeds maximum allowed array size (2000). Cap to (1023).");
    EXPECT_EQ(m_Sheet.GetArrayInfo(m_Sheet.FindMatrix(PropertyName("_Matrices"))).size, 1023);
}

TEST_F(PropertySheet, AddsThatWouldPassTheOffsetLimitAreRefused)
{
    // Scripts can ask for 17 arrays of 1023 matrices: the seventeenth passes 1 MiB.
    std::vector<Matrix4x4f> matrices(1023);
    std::vector<FastPropertyName> names;
    for (int i = 0; i < 17; ++i)
        names.push_back(PropertyName(("_BigMatrices" + std::to_string(i)).c_str()));
    // Each array takes 1023 * 64 = 65472 bytes. Sixteen come to 1047552, which leaves 1024 bytes
    // below the limit of 1048576, too few for another array.
    for (int i = 0; i < 16; ++i)
        ASSERT_GE(m_Sheet.SetArrayProperty(names[i], kShaderPropertyMatrix, matrices.data(), 64, 1023), 0);
    const size_t before = m_Sheet.GetDataSize();

    LogCapture capture;
    EXPECT_EQ(m_Sheet.SetArrayProperty(names[16], kShaderPropertyMatrix, matrices.data(), 64, 1023), -1);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].type, LogType_Error);
    EXPECT_EQ(
        capture.Entries()[0].text,
        "Property (_BigMatrices16) does not fit the property sheet: its values would pass 1048576 bytes.");
    EXPECT_EQ(m_Sheet.FindMatrix(names[16]), -1);
    EXPECT_EQ(m_Sheet.GetDataSize(), before);

    // Small values still fit until the limit, then the setters write nothing.
    const FastPropertyName tail = PropertyName("_TailVector");
    // The 1024 bytes left hold 64 vectors of 16 bytes. Naming each one after the current property
    // count keeps the names distinct, so every pass adds data and the loop ends.
    while (m_Sheet.GetDataSize() + 16 <= kShaderPropertyMaxDataSize)
        m_Sheet.SetVector(PropertyName(("_Fill" + std::to_string(m_Sheet.GetPropertyCount())).c_str()),
                          Vector4f(1, 1, 1, 1));
    m_Sheet.SetVector(tail, Vector4f(1, 2, 3, 4));
    EXPECT_EQ(m_Sheet.FindVector(tail), -1);
    EXPECT_EQ(m_Sheet.SetMatrix(PropertyName("_TailMatrix"), matrices[0]), -1);
    EXPECT_LE(m_Sheet.GetDataSize(), kShaderPropertyMaxDataSize);
}

TEST_F(PropertySheet, CopyVectorFromMovesStoredBytesAndAddsTheSourceFlags)
{
    SetColorSpace(1);
    ShaderPropertySheet source(kMemShader);
    const FastPropertyName tint = PropertyName("_CopyTint");
    source.SetVector(tint, Vector4f(0.5f, 0.5f, 0.5f, 1.0f), kShaderPropertyFlagGamma);
    const int index = m_Sheet.CopyVectorFrom(source, source.FindVector(tint));
    ASSERT_GE(index, 0);
    // The source already holds linear bytes. Passing them through a gamma write would convert them
    // twice, turning 0.214 into about 0.038.
    EXPECT_EQ(m_Sheet.GetStoredVector(index), source.GetStoredVector(source.FindVector(tint)));
    // The flag has to travel with the bytes, or later reads would return the linear value as if it
    // were the original color.
    EXPECT_NE(m_Sheet.GetDescriptor(index) & kShaderPropertyGammaFlag, 0u);
}

TEST_F(PropertySheet, CommittedPendingAdditionsEndTheirRangesAndKeepEveryEntry)
{
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(PropertyName("pend_F0"), 1.0f);
    sheet.SetFloat(PropertyName("pend_F1"), 2.0f);
    sheet.SetVector(PropertyName("pend_V0"), Vector4f(1, 2, 3, 4));
    Matrix4x4f identity;
    identity.SetIdentity();
    sheet.SetMatrix(PropertyName("pend_M0"), identity);
    sheet.SetComputeBuffer(PropertyName("pend_B0"), 7);
    struct Entry
    {
        int32_t name;
        uint32_t descriptor;
    };
    std::vector<Entry> before;
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
        before.push_back({sheet.GetNameId(i), sheet.GetDescriptor(i)});

    // Each call reserves data and returns its offset at once, while the index tables stay
    // unchanged until the commit. The additions arrive as float, matrix, vector, so the commit has
    // to sort them into their type ranges.
    const int floatOffset = sheet.AddPendingProperty(PropertyName("pend_F2"), kShaderPropertyFloat, 4, 0);
    const int matrixOffset = sheet.AddPendingProperty(PropertyName("pend_M1"), kShaderPropertyMatrix, 64, 0);
    const int vectorOffset = sheet.AddPendingProperty(PropertyName("pend_V1"), kShaderPropertyVector, 16, 0);
    EXPECT_EQ(sheet.FindFloat(PropertyName("pend_F2")), -1) << "not visible before the commit";
    EXPECT_EQ(sheet.GetPendingCount(), 3);
    sheet.CommitPendingProperties();
    EXPECT_EQ(sheet.GetPendingCount(), 0);

    const int32_t* bounds = sheet.GetBoundaries();
    // The start counts of 2 floats, 1 vector, 1 matrix and 1 buffer become 3, 2, 2 and 1. Their
    // running totals are the ends 3, 5, 7, 7 and 8, with the empty texture range between matrices
    // and buffers.
    EXPECT_EQ(bounds[1], 3); // floats 2 + 1
    EXPECT_EQ(bounds[2], 5); // vectors end moves by floats and vectors
    EXPECT_EQ(bounds[3], 7);
    EXPECT_EQ(bounds[4], 7); // no textures
    EXPECT_EQ(bounds[5], 8);
    EXPECT_EQ(sheet.FindFloat(PropertyName("pend_F2")), 2);
    EXPECT_EQ(sheet.FindVector(PropertyName("pend_V1")), 4);
    EXPECT_EQ(sheet.FindMatrix(PropertyName("pend_M1")), 6);
    EXPECT_EQ(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(2)), floatOffset);
    EXPECT_EQ(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(4)), vectorOffset);
    EXPECT_EQ(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(6)), matrixOffset);
    // Old entries keep name and descriptor, in their order.
    const int oldPlaces[5] = {0, 1, 3, 5, 7};
    // New entries go at the end of their own range, at 2, 4 and 6, which leaves 0, 1, 3, 5 and 7
    // for the old ones.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(sheet.GetNameId(oldPlaces[i]), before[i].name) << i;
        EXPECT_EQ(sheet.GetDescriptor(oldPlaces[i]), before[i].descriptor) << i;
    }
    EXPECT_EQ(sheet.GetFloat(sheet.FindFloat(PropertyName("pend_F1"))), 2.0f);
    EXPECT_EQ(sheet.GetComputeBuffer(sheet.FindBuffer(PropertyName("pend_B0"))), 7u);
}
