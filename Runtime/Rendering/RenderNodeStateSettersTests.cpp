// The per-node setters on the recording device: what each writes into the device's built-in
// values, and that an unchanged value writes nothing (a sentinel put into the device value
// between two nodes survives).
#include "Runtime/Rendering/RenderNodeStateSetters.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace node_state_setter_tests
{
// These two are the keyword indices that the fixture's keyword set is queried with, so they must
// stay equal to the ones SetLODFadeKeywords switches.
constexpr int kPercentage = 22; // "LOD_FADE_PERCENTAGE"
constexpr int kCrossfade = 23;  // "LOD_FADE_CROSSFADE"
// No value expected anywhere in these tests equals this vector, so finding it intact in the device
// means that nothing was written since it was put there.
const Vector4f kSentinel(-7.0f, -7.0f, -7.0f, -7.0f);

// The comparison allows a few units of float rounding and treats -0 as 0. The checks are
// non-fatal, so one failure still reports the remaining components.
void ExpectVector(const Vector4f& actual, const Vector4f& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
}

class RenderNodeStateSetters : public ::testing::Test
{
protected:
    RenderNodeStateSetters() : m_Scope(m_Device), m_Batcher(m_Context, m_Queue, false, false) {}

    BuiltinShaderParamValues& Values() { return m_Device.GetBuiltinParamValues(); }
    const Vector4f& Vector(BuiltinShaderVectorParam param) { return Values().GetVectorParam(param); }
    void Poke(BuiltinShaderVectorParam param) { Values().SetVectorParam(param, kSentinel); }
    // Compares bits, without the rounding allowance of ExpectVector: the sentinel either survived
    // untouched or it did not.
    bool Poked(BuiltinShaderVectorParam param) { return std::memcmp(&Vector(param), &kSentinel, sizeof(Vector4f)) == 0; }

    // Builds a node with only the lightmap fields filled. The zeroing would leave both lightmap
    // indices at 0, which counts as a real lightmap, so every caller passes them explicitly. The
    // scale and offset are set even for unlit nodes, so a setter that wrongly used them would not
    // produce (1, 1, 0, 0).
    static RenderNode Node(uint16_t staticIndex, uint16_t dynamicIndex, uint16_t staticBatchCount = 0)
    {
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.lightmapIndex[0] = staticIndex;
        node.rendererData.lightmapIndex[1] = dynamicIndex;
        node.rendererData.lightmapST[0] = Vector4f(0.5f, 0.25f, 0.125f, 0.75f);
        node.rendererData.lightmapST[1] = Vector4f(2.0f, 3.0f, 4.0f, 5.0f);
        node.rendererData.staticBatchInfo.subMeshCount = staticBatchCount;
        return node;
    }

    // Members are constructed in this order and destroyed in reverse: m_Scope needs the device,
    // and m_Batcher takes the context and the queue, so those have to be declared before it.
    RecordingGfxDevice m_Device;
    ScopedCurrentGfxDevice m_Scope;
    ShaderStateContext m_Context;
    RenderNodeQueue m_Queue;
    BatchRenderer m_Batcher;
};

TEST(RenderNodeStateSettersValues, LODFadeDeviceValueIsMagnitudeAndSixteenthStep)
{
    struct Case
    {
        float fade;
        Vector4f expected;
    };
    // The second component is the fade rounded down to a sixteenth: 0.57 * 16 = 9.12 gives 9/16,
    // and -0.3 gives 4/16 from its magnitude 0.3. A fade of 1 would reach step 16 and is held at
    // 15.
    const Case cases[] = {
        {0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},      {0.5f, {0.5f, 0.5f, 0.0f, 0.0f}},
        {0.52f, {0.52f, 0.5f, 0.0f, 0.0f}},    {0.57f, {0.57f, 9.0f / 16.0f, 0.0f, 0.0f}},
        {-0.3f, {0.3f, 4.0f / 16.0f, 0.0f, 0.0f}}, {1.0f, {1.0f, 15.0f / 16.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
        ExpectVector(LODFadeDeviceValue(c.fade), c.expected, std::to_string(c.fade).c_str());
}

TEST(RenderNodeStateSettersValues, SHConstantsTakeTheChannelCoefficientsInShaderOrder)
{
    // Only the constant term: the SHA vectors carry it in w, the SHB vectors are zero.
    SphericalHarmonicsL2 constant;
    constant.SetZero();
    for (int channel = 0; channel < 3; ++channel)
        constant.GetCoefficient(channel, 0) = 0.25f * float(channel + 1);
    Vector4f out[kSHConstantCount];
    SHConstantsFromSH(constant, out);
    for (int channel = 0; channel < 3; ++channel)
    {
        ExpectVector(out[channel], Vector4f(0.0f, 0.0f, 0.0f, 0.25f * float(channel + 1)), "SHA");
        ExpectVector(out[3 + channel], Vector4f(0.0f, 0.0f, 0.0f, 0.0f), "SHB");
    }
    // The w of SHC is 1 regardless of the coefficients; here its x, y and z come from the zero
    // coefficients 8.
    ExpectVector(out[6], Vector4f(0.0f, 0.0f, 0.0f, 1.0f), "SHC");

    // Every coefficient distinct: red k = k + 1, green 10 + k, blue 20 + k.
    SphericalHarmonicsL2 full;
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < 9; ++k)
            full.GetCoefficient(channel, k) = float(channel * 10 + k + (channel == 0 ? 1 : 0));
    SHConstantsFromSH(full, out);
    // The SHA layout is coefficients 3, 1, 2 and then 0 minus 6, so red gives 4, 2, 3 and 1 - 7 =
    // -6.
    ExpectVector(out[0], Vector4f(4.0f, 2.0f, 3.0f, 1.0f - 7.0f), "SHAr");
    // The SHB layout is coefficients 4, 5, three times 6, and 7: red has 7 at index 6, hence 21,
    // and blue below has 26, hence 78.
    ExpectVector(out[3], Vector4f(5.0f, 6.0f, 21.0f, 8.0f), "SHBr");
    ExpectVector(out[1], Vector4f(13.0f, 11.0f, 12.0f, 10.0f - 16.0f), "SHAg");
    ExpectVector(out[5], Vector4f(24.0f, 25.0f, 78.0f, 27.0f), "SHBb");
    ExpectVector(out[6], Vector4f(9.0f, 18.0f, 28.0f, 1.0f), "SHC");
}

TEST_F(RenderNodeStateSetters, LODFadeWritesOnlyWhenTheSixteenthStepOrTheSignChanges)
{
    struct Case
    {
        float first, second;
        bool writes;
    };
    // Positive fades are compared by step: 0.50 and 0.52 both fall in step 8, while 0.57 falls in
    // step 9. Negative fades are compared more finely: -0.3 and -0.31 share step 4 and still cause
    // a write, and only a rounding-sized difference is ignored. Going from 0 to 0.01 stays in step
    // 0 but changes the sign class, so it writes.
    const Case cases[] = {
        {0.50f, 0.52f, false}, {0.50f, 0.57f, true}, {0.3f, -0.3f, true},  {-0.3f, -0.3000001f, false},
        {-0.3f, -0.31f, true}, {0.0f, 0.0f, false},  {0.5f, 0.0f, true},   {0.0f, 0.01f, true},
    };
    for (const Case& c : cases)
    {
        // The device is shared by all cases, so a sentinel that survived the previous case is
        // still there until Init writes zero over it.
        LODFadeSetter setter;
        setter.Init(m_Batcher, m_Device);
        ExpectVector(Vector(kShaderVecLODFade), Vector4f(0.0f, 0.0f, 0.0f, 0.0f), "init");
        setter.Set(c.first);
        // This changes the device behind the setter's back. The setter compares against its own
        // lastFade, not the device value, so an unchanged fade leaves the sentinel alone.
        Poke(kShaderVecLODFade);
        setter.Set(c.second);
        EXPECT_EQ(!Poked(kShaderVecLODFade), c.writes) << c.first << " then " << c.second;
        if (c.writes)
            ExpectVector(Vector(kShaderVecLODFade), LODFadeDeviceValue(c.second), "written");
    }
}

TEST_F(RenderNodeStateSetters, LODFadeKeywordsFollowTheSign)
{
    const auto keywords = [&] {
        return std::make_pair(m_Context.keywords.IsEnabled(kPercentage), m_Context.keywords.IsEnabled(kCrossfade));
    };
    // The three calls run on one context, so each also has to switch off the keyword that the call
    // before it enabled.
    SetLODFadeAndKeywords(m_Device, m_Context, 0.3f);
    EXPECT_EQ(keywords(), std::make_pair(false, true));
    SetLODFadeAndKeywords(m_Device, m_Context, -0.3f);
    EXPECT_EQ(keywords(), std::make_pair(true, false));
    ExpectVector(Vector(kShaderVecLODFade), LODFadeDeviceValue(-0.3f), "value");
    SetLODFadeAndKeywords(m_Device, m_Context, 0.0f);
    EXPECT_EQ(keywords(), std::make_pair(false, false)) << "a fade of exactly 0 gets neither keyword";
}

TEST_F(RenderNodeStateSetters, UnlitNodesWriteTheDefaultLightmapScaleAndOffsetOnce)
{
    LightmapSTSetter setter;
    // Poked before Init, so the next check proves that Init itself writes the defaults.
    Poke(kShaderVecLightmapST);
    setter.Init(m_Batcher, m_Device);
    ExpectVector(Vector(kShaderVecLightmapST), Vector4f(1.0f, 1.0f, 0.0f, 0.0f), "init");

    Poke(kShaderVecLightmapST);
    setter.Set(Node(0xFFFF, 0xFFFF));
    EXPECT_TRUE(Poked(kShaderVecLightmapST)) << "the defaults are already set";

    // A static index alone is enough to count as lit, and both constants are then written, the
    // realtime one too.
    setter.Set(Node(3, 0xFFFF));
    ExpectVector(Vector(kShaderVecLightmapST), Vector4f(0.5f, 0.25f, 0.125f, 0.75f), "lightmapped");
    ExpectVector(Vector(kShaderVecDynamicLightmapST), Vector4f(2.0f, 3.0f, 4.0f, 5.0f), "realtime");

    // The first unlit node after a lit one has to restore the defaults, or it would be drawn with
    // the lit node's scale and offset.
    setter.Set(Node(0xFFFE, 0xFFFF));
    ExpectVector(Vector(kShaderVecLightmapST), Vector4f(1.0f, 1.0f, 0.0f, 0.0f), "first unlit node");
    Poke(kShaderVecLightmapST);
    setter.Set(Node(0xFFFF, 0xFFFE));
    EXPECT_TRUE(Poked(kShaderVecLightmapST)) << "the second unlit node writes nothing";
    // A static batch carries its lightmap coordinates in its vertices.
    setter.Set(Node(2, 0xFFFF, 1));
    // The sentinel is still the one from before the previous node. Lightmap index 2 alone would
    // make this node lit, but its sub-mesh count of 1 marks it as batched, so it takes the default
    // path.
    EXPECT_TRUE(Poked(kShaderVecLightmapST));
}

TEST_F(RenderNodeStateSetters, VertexLitLightmapMatrixScalesAndOffsetsXAndY)
{
    SetVertexLitLightmapMatrix(Node(1, 0xFFFF), m_Device);
    // Read before the next call, which writes the same matrix parameter again.
    const Matrix4x4f& lit = Values().GetMatrixParam(kShaderMatLightmapMatrix);
    EXPECT_FLOAT_EQ(lit.Get(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(lit.Get(1, 1), 0.25f);
    EXPECT_FLOAT_EQ(lit.Get(0, 3), 0.125f);
    EXPECT_FLOAT_EQ(lit.Get(1, 3), 0.75f);
    EXPECT_FLOAT_EQ(lit.Get(2, 2), 1.0f);
    SetVertexLitLightmapMatrix(Node(1, 0xFFFF, 2), m_Device);
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(std::memcmp(&Values().GetMatrixParam(kShaderMatLightmapMatrix), &identity, sizeof(identity)), 0);
}

TEST_F(RenderNodeStateSetters, SHSetterStartsAtZeroAndAppliesAllSevenConstants)
{
    // Stepping from kShaderVecSHAr relies on the seven SH parameters being consecutive in the
    // enum, in the order of SHConstantsFromSH.
    for (int i = 0; i < kSHConstantCount; ++i)
        Poke(BuiltinShaderVectorParam(kShaderVecSHAr + i));
    SHSetter setter;
    setter.Init(m_Batcher, m_Device);
    for (int i = 0; i < kSHConstantCount; ++i)
        ExpectVector(Vector(BuiltinShaderVectorParam(kShaderVecSHAr + i)), Vector4f(0.0f, 0.0f, 0.0f, 0.0f), "init");
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    // Green's coefficient 8 feeds only the y of SHC, which gives (0, 2, 0, 1) below.
    sh.GetCoefficient(1, 8) = 2.0f;
    ApplySH(setter, sh);
    ExpectVector(Vector(kShaderVecSHC), Vector4f(0.0f, 2.0f, 0.0f, 1.0f), "SHC");
    EXPECT_TRUE(SHEquals(setter.last, sh));
    // The run's sheet is searched by a name built directly from the built-in parameter index with
    // the vector bit set; a result of 0 or more means the property was found.
    EXPECT_EQ(m_Batcher.GetRunProperties().FindVector([] {
        FastPropertyName name;
        name.index = int32_t(kBuiltinShaderParamVectorBit | kShaderVecSHC);
        return name;
    }()) >= 0, true) << "the run's properties carry the value for instanced draws";
}

TEST_F(RenderNodeStateSetters, ProbeVolumeSetterWritesTheRecordWhenTheIndexChanges)
{
    ProbeVolumeSetter setter;
    setter.Init(m_Batcher, m_Device);
    ExpectVector(Vector(kShaderVecProbeVolumeParams), Vector4f(0.0f, 1.0f, 1.0f, 0.0f), "default, disabled");
    ExpectVector(Vector(kShaderVecProbeVolumeSizeInv), Vector4f(1.0f, 1.0f, 1.0f, 0.0f), "default size");

    dynamic_array<LightProbeProxyVolumeRecord> records(kMemTempAlloc);
    LightProbeProxyVolumeRecord record;
    record.textureID = 42;
    record.texelWidth = 0.125f;
    // Centre and extent: the minimum is centre minus extent, (-1, -2, -5), and the size is twice
    // the extent, (4, 8, 16), whose inverse is (0.25, 0.125, 0.0625).
    record.bounds = AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(2.0f, 4.0f, 8.0f));
    record.worldToVolume.SetIdentity();
    records.push_back(record);
    // A zero size has no inverse, so the expected inverse size falls back to 1 on each axis.
    record.bounds.m_Extent = Vector3f(0.0f, 0.0f, 0.0f); // degenerate
    records.push_back(record);

    setter.SetNode(records, 0);
    ExpectVector(Vector(kShaderVecProbeVolumeParams), Vector4f(1.0f, 0.0f, 0.125f, 0.0f), "enabled");
    ExpectVector(Vector(kShaderVecProbeVolumeMin), Vector4f(-1.0f, -2.0f, -5.0f, 0.0f), "min");
    ExpectVector(Vector(kShaderVecProbeVolumeSizeInv), Vector4f(0.25f, 0.125f, 0.0625f, 0.0f), "size");
    EXPECT_EQ(Values().GetTextureParam(kShaderTexProbeVolumeSH).textureID, 42u);

    // Only the index is compared, so a record changed in place under the same index would not
    // reach the device either.
    Poke(kShaderVecProbeVolumeParams);
    setter.SetNode(records, 0);
    EXPECT_TRUE(Poked(kShaderVecProbeVolumeParams)) << "same volume: nothing written";
    setter.SetNode(records, 1);
    ExpectVector(Vector(kShaderVecProbeVolumeSizeInv), Vector4f(1.0f, 1.0f, 1.0f, 0.0f), "degenerate extent");
    setter.SetNode(records, -1);
    ExpectVector(Vector(kShaderVecProbeVolumeParams), Vector4f(0.0f, 1.0f, 1.0f, 0.0f), "back to the default");

    // A listed volume without a texture (an empty record) is bound, but disabled: nothing to sample.
    LightProbeProxyVolumeRecord empty;
    empty.worldToVolume.SetIdentity();
    records.push_back(empty);
    setter.SetNode(records, 2);
    // The x of 0 is the disabled flag. The y and z of 0 come from the empty record itself, which
    // tells it apart from the default record's 1 and 1.
    ExpectVector(Vector(kShaderVecProbeVolumeParams), Vector4f(0.0f, 0.0f, 0.0f, 0.0f), "empty record, disabled");
    ExpectVector(Vector(kShaderVecProbeVolumeSizeInv), Vector4f(1.0f, 1.0f, 1.0f, 0.0f), "disabled size");
    EXPECT_EQ(Values().GetTextureParam(kShaderTexProbeVolumeSH).textureID, 0u);
}
} // namespace node_state_setter_tests
