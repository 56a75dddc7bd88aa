// Shadow-map drawing rules: the render job count and split, caster order and bias by renderer
// type, the single-cascade scissor border on the recording device, the soft-filter normal bias,
// the receiver fade vector and the shadow keyword groups.
#include "Runtime/Rendering/ShadowMapRendering.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Rendering/ShadowMapSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Each row pins one path through the count choice, including the fallbacks for too few workers and
// for graphics jobs being off.
TEST(ShadowMapRendering, RenderJobCountFollowsCastersWorkersAndLightType)
{
    struct Case
    {
        int type;
        int casters;
        int workers;
        bool graphicsJobs;
        int expected;
    };
    // 200 directional casters give 200 / 128 + 1 = 2 jobs, and 5000 spot casters are capped by 3
    // workers. For point lights 256 is the last count that stays on one job, while 800 casters
    // with a single worker fall through both larger choices to 1.
    const Case cases[] = {
        {kLightDirectional, 200, 8, true, 2},  {kLightDirectional, 200, 8, false, 1},
        {kLightSpot, 0, 8, true, 1},           {kLightSpot, 5000, 3, true, 3},
        {kLightPoint, 800, 8, true, 6},        {kLightPoint, 300, 8, true, 2},
        {kLightPoint, 500, 8, true, 3},        {kLightPoint, 800, 1, true, 1},
        {kLightPoint, 256, 8, true, 1},        {kLightPoint, 800, 8, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseShadowRenderJobCount(c.type, c.casters, c.workers, c.graphicsJobs), c.expected)
            << c.type << " " << c.casters << " " << c.workers;
}

// Covers both ways of sharing: by face, where each job sees the full caster list, and by caster
// range.
TEST(ShadowMapRendering, PointJobsShareFacesOtherJobsShareCasters)
{
    // Six entries are enough for the largest count used here, one job per cube face.
    ShadowRenderJobShare shares[6];
    SplitShadowRenderJobs(kLightPoint, 800, 6, shares);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(shares[i].firstFace, i);
        EXPECT_EQ(shares[i].lastFace, i);
        EXPECT_EQ(shares[i].casterCount, 800);
    }
    // Two jobs get 6 / 2 = 3 faces each, and the inclusive ranges 0 to 2 and 3 to 5 meet without
    // overlap.
    SplitShadowRenderJobs(kLightPoint, 300, 2, shares);
    EXPECT_EQ(shares[0].firstFace, 0);
    EXPECT_EQ(shares[0].lastFace, 2);
    EXPECT_EQ(shares[1].firstFace, 3);
    EXPECT_EQ(shares[1].lastFace, 5);

    // 200 / 3 rounds down to 66, so the two casters left over must land in the last share.
    SplitShadowRenderJobs(kLightDirectional, 200, 3, shares);
    EXPECT_EQ(shares[0].firstCaster, 0);
    EXPECT_EQ(shares[0].casterCount, 66);
    EXPECT_EQ(shares[1].firstCaster, 66);
    EXPECT_EQ(shares[2].firstCaster, 132);
    EXPECT_EQ(shares[2].casterCount, 68); // the remainder
}

// Entries are built out of order, and the caster number in each payload shows where its key ended
// up.
TEST(ShadowMapRendering, TwoSidedCastersDrawLastAndNearerFirstWithinAMaterial)
{
    ShadowCasterSortInput twoSided;
    twoSided.twoSided = true;
    // The lowest material id of the four, so this entry can come last only because the two-sided
    // bit outranks the material.
    twoSided.materialSortId = 1;
    ShadowCasterSortInput farMesh;
    farMesh.materialSortId = 5;
    farMesh.depth = 0.9f;
    ShadowCasterSortInput nearMesh = farMesh;
    nearMesh.depth = 0.1f;
    ShadowCasterSortInput other;
    other.materialSortId = 7;
    other.depth = 2.0f; // clamped to 1
    std::vector<ShadowCasterSortEntry> entries = {{MakeShadowCasterSortKey(twoSided), 0, 0},
                                                  {MakeShadowCasterSortKey(farMesh), 1, 0},
                                                  {MakeShadowCasterSortKey(other), 2, 0},
                                                  {MakeShadowCasterSortKey(nearMesh), 3, 0}};
    SortShadowCasterEntries(entries.data(), entries.size());
    EXPECT_EQ(entries[0].caster, 3u);
    EXPECT_EQ(entries[1].caster, 1u);
    EXPECT_EQ(entries[2].caster, 2u);
    EXPECT_EQ(entries[3].caster, 0u);
    // Without the clamp, 2.0 * 16383 = 32766 would be stored, so this value shows that the depth
    // was limited to 1.
    EXPECT_EQ(MakeShadowCasterSortKey(other) & 0xFFFFu, 16383u);
    // The near and far parts share material 5 and differ only in depth bits, so no new pass is due
    // between them; the next pair differs in material and in two-sidedness.
    EXPECT_FALSE(ShadowCasterKeysChangeState(entries[0].key, entries[1].key));
    EXPECT_TRUE(ShadowCasterKeysChangeState(entries[2].key, entries[3].key));

    ShadowCasterSortInput batched = farMesh;
    batched.staticBatched = true;
    batched.subMeshIndex = 3;
    batched.staticBatchFirstSubMesh = 12;
    // The mask spans the sub-mesh byte and the low 16 bits. A leftover sub-mesh index of 3 would
    // add 3 << 16, and the copied depth of 0.9 would replace the 12.
    EXPECT_EQ(MakeShadowCasterSortKey(batched) & 0xFFFFFFu, 12u);
}

// Runs past both ends of the range 4 to 7, so a shifted boundary fails at the type printed with
// the z check.
TEST(ShadowMapRendering, LineTrailAndParticleCastersDropNormalBias)
{
    const Vector4f kept(-0.1f, 1.0f, 0.02f, 0.0f);
    for (int type = 0; type < 12; ++type)
    {
        const Vector4f bias = ShadowBiasForCaster(kept, type);
        const bool none = type >= 4 && type <= 7;
        EXPECT_EQ(bias.z, none ? 0.0f : 0.02f) << type;
        EXPECT_EQ(bias.x, kept.x);
    }
}

// Starts from an input that meets every condition for the multiplier, then breaks one condition at
// a time in a copy.
TEST(ShadowMapRendering, SoftFilteredDirectionalLightUsesTwoAndAHalfTimesNormalBias)
{
    DirectionalShadowBiasInput input;
    input.bias = 0.05f;
    input.normalBias = 0.4f;
    // Negative, so that x turns positive: -0.05 * -0.5 = 0.025.
    input.projection22 = -0.5f;
    input.texelSizeX = 0.1f;
    input.texelSizeY = 0.2f;
    input.shadowType = 2;
    input.softShadowsEnabled = true;
    const Vector4f soft = CalculateDirectionalShadowBias(input);
    EXPECT_FLOAT_EQ(soft.x, 0.025f);
    EXPECT_FLOAT_EQ(soft.y, 1.0f);
    // The larger texel side, 0.2, is the one used: 0.2 * 0.4 * 2.5 = 0.2.
    EXPECT_FLOAT_EQ(soft.z, 0.2f * 0.4f * 2.5f);
    DirectionalShadowBiasInput hard = input;
    hard.shadowType = 1;
    EXPECT_FLOAT_EQ(CalculateDirectionalShadowBias(hard).z, 0.2f * 0.4f);
    DirectionalShadowBiasInput lowLevel = input;
    // Below the level of 30 the multiplier needs, though the shadow type is still soft.
    lowLevel.shaderLevel = 20;
    EXPECT_FLOAT_EQ(CalculateDirectionalShadowBias(lowLevel).z, 0.2f * 0.4f);

    EXPECT_FLOAT_EQ(CalculatePointShadowBias(0.05f, true).x, 0.1f);
    EXPECT_FLOAT_EQ(CalculatePointShadowBias(0.05f, false).x, 0.05f);
    // Both factors apply here: 0.05 * 2 * -1 = -0.1.
    EXPECT_FLOAT_EQ(CalculateSpotShadowBias(0.05f, true, true).x, -0.1f);
}

TEST(ShadowMapRendering, LightShadowDataFadesOverTheLastFifthOfTheDistance)
{
    Vector4f data;
    // A fifth of the distance is 8, so z = 1 / 8 and w = -(40 - 8) / 8 = -4, while y = 1000 / 40 =
    // 25.
    CalculateLightShadowData(1000.0f, 1.0f, 40.0f, 40.0f, data);
    EXPECT_FLOAT_EQ(data.x, 0.0f);
    EXPECT_FLOAT_EQ(data.y, 25.0f);
    EXPECT_FLOAT_EQ(data.z, 0.125f);
    EXPECT_FLOAT_EQ(data.w, -4.0f);
    // Radius 0 takes the branch without a fade. The vector still holds the previous results, so
    // all four components have to be overwritten to pass.
    CalculateLightShadowData(1000.0f, 0.3f, 40.0f, 0.0f, data);
    EXPECT_FLOAT_EQ(data.x, 0.7f);
    EXPECT_EQ(data.y, std::numeric_limits<float>::infinity());
    EXPECT_EQ(data.z, 0.0f);
    EXPECT_EQ(data.w, 1.0f);
}

namespace
{
// Marks every cascade slot valid, even those beyond cascadeCount, and leaves it to the test to
// invalidate one. Identity projections keep the texel size finite: 2 / 512 for a 512 pixel cell.
void MakeCascadeJob(ShadowMapJob& job, int cascadeCount, int columns, int size)
{
    job.layout.cascadeCount = cascadeCount;
    job.layout.cascadeColumns = columns;
    job.layout.cascadeWidth = size;
    job.layout.cascadeHeight = size;
    for (ShadowCascade& cascade : job.cascades)
    {
        cascade.valid = true;
        cascade.projection.SetIdentity();
        cascade.worldToView.SetIdentity();
    }
}
} // namespace

// Checks that the scissor is set and removed for a lone cascade and never touched with four.
TEST(ShadowMapRendering, SingleCascadeDrawsWithAOnePixelScissorBorder)
{
    RecordingGfxDevice device;
    DirectionalShadowBiasInput bias;
    ShadowMapJob single;
    MakeCascadeJob(single, 1, 1, 512);
    ASSERT_TRUE(BeginDirectionalShadowCascade(device, single, 0, bias));
    EndDirectionalShadowCascade(device, single);
    ASSERT_EQ(device.CountOf("SetViewport"), 1u);
    EXPECT_EQ(device.CallsOf("SetViewport")[0].arguments, "(0 0 512 512)");
    ASSERT_EQ(device.CountOf("SetScissorRect"), 1u);
    EXPECT_EQ(device.CallsOf("SetScissorRect")[0].arguments, "(1 1 510 510)");
    EXPECT_EQ(device.CountOf("DisableScissor"), 1u);

    // Drops the first job's calls, so the counts below belong to the four-cascade job alone.
    device.ClearCalls();
    ShadowMapJob four;
    MakeCascadeJob(four, 4, 2, 256);
    // Cascade 2 owns the cell at (0, 256). Skipping it must leave that cell empty rather than move
    // cascade 3 into it, so the third viewport recorded is (256, 256).
    four.cascades[2].valid = false;
    for (int c = 0; c < 4; ++c)
        if (BeginDirectionalShadowCascade(device, four, c, bias))
            EndDirectionalShadowCascade(device, four);
    const auto viewports = device.CallsOf("SetViewport");
    ASSERT_EQ(viewports.size(), 3u);
    EXPECT_EQ(viewports[0].arguments, "(0 0 256 256)");
    EXPECT_EQ(viewports[1].arguments, "(256 0 256 256)");
    EXPECT_EQ(viewports[2].arguments, "(256 256 256 256)");
    EXPECT_EQ(device.CountOf("SetScissorRect"), 0u);
    EXPECT_EQ(device.CountOf("DisableScissor"), 0u);
}

// Soft and split spheres vary independently, while one of screen, cube and depth is expected in
// each row.
TEST(ShadowMapRendering, KeywordsNameExactlyOneSamplingKind)
{
    struct Case
    {
        int type, shadowType, projection;
        bool screen, soft;
        bool expectSoft, expectSplit, expectScreen, expectCube, expectDepth;
    };
    // The first row turns on everything a directional light can have. The second asks for soft
    // shadows that are not allowed, the third shows that projection mode 1 adds no split spheres
    // to a point light, and the fourth shows the same for a soft spot light.
    const Case cases[] = {
        {kLightDirectional, 2, 1, true, true, true, true, true, false, false},
        {kLightDirectional, 2, 0, false, false, false, false, false, false, true},
        {kLightPoint, 1, 1, false, true, false, false, false, true, false},
        {kLightSpot, 2, 1, false, true, true, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        ShaderKeywordSet keywords;
        keywords.Enable(kKeywordShadowsSingleCascade);
        SetShadowKeywords(keywords, c.type, c.shadowType, c.projection, c.screen, c.soft);
        EXPECT_EQ(keywords.IsEnabled(kKeywordShadowsSoft), c.expectSoft);
        EXPECT_EQ(keywords.IsEnabled(kKeywordShadowsSplitSpheres), c.expectSplit);
        EXPECT_EQ(keywords.IsEnabled(kKeywordShadowsScreen), c.expectScreen);
        EXPECT_EQ(keywords.IsEnabled(kKeywordShadowsCube), c.expectCube);
        EXPECT_EQ(keywords.IsEnabled(kKeywordShadowsDepth), c.expectDepth);
    }
}

TEST(ShadowMapRendering, CascadeParamsPublishSplitsRadiiAndScales)
{
    RecordingGfxDevice device;
    Matrix4x4f matrices[4];
    for (int i = 0; i < 4; ++i)
    {
        matrices[i].SetIdentity();
        // Scaling x by i + 1 gives the cascades scales of 1, 2, 3 and 4, so the ratio for cascade
        // 1 is 1 / 2.
        matrices[i].Get(0, 0) = float(i + 1);
    }
    const float splits[5] = {0.3f, 5.0f, 10.0f, 20.0f, 40.0f};
    const Vector4f spheres[4] = {{0, 0, 1, 2}, {0, 0, 2, 3}, {0, 0, 3, 4}, {0, 0, 4, 5}};
    ShaderKeywordSet keywords;
    SetCascadedShadowParams(device, matrices, 4, splits, spheres, keywords);
    const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    // Near and far read the same five splits one step apart: near.y is splits[1] and far.w is
    // splits[4].
    EXPECT_FLOAT_EQ(params.GetVectorParam(kShaderVecLightSplitsNear).y, 5.0f);
    EXPECT_FLOAT_EQ(params.GetVectorParam(kShaderVecLightSplitsFar).w, 40.0f);
    EXPECT_FLOAT_EQ(params.GetVectorParam(kShaderVecShadowSplitSqRadii).z, 16.0f);
    // A tolerance is used because the small addend in each scale moves the ratio slightly off 0.5.
    EXPECT_NEAR(params.GetVectorParam(kShaderVecShadowCascadeScales).y, 0.5f, 1e-5f);
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsSingleCascade));
    // Same arrays, lower count: only the keyword should change.
    SetCascadedShadowParams(device, matrices, 1, splits, spheres, keywords);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsSingleCascade));
}

// The support functions take no device, so each block constructs one to put its caps in force and
// ends its lifetime before the next.
TEST(ShadowMapRendering, ShadowSupportNeedsImageEffectsCubeTargetsAndDepthTextures)
{
    GraphicsCaps caps;
    caps.imageEffectsSupport = 1;
    caps.supportsRenderToCubemap = true;
    caps.supportsRenderTextureFormat[1] = true;
    caps.supportsRawShadowDepthSampling = true;
    {
        RecordingGfxDevice device(kGfxRendererNull, caps);
        EXPECT_TRUE(DeviceSupportsShadows());
        EXPECT_TRUE(DeviceSupportsRawShadowDepthSampling());
    }
    GraphicsCaps noCube = caps;
    noCube.supportsRenderToCubemap = false;
    {
        RecordingGfxDevice device(kGfxRendererNull, noCube);
        EXPECT_FALSE(DeviceSupportsShadows());
        // Raw sampling is still set in these caps, so the false result comes from the missing
        // shadow support.
        EXPECT_FALSE(DeviceSupportsRawShadowDepthSampling());
    }
    GraphicsCaps noRaw = caps;
    // The reverse case: shadows stay supported when only raw depth sampling is absent.
    noRaw.supportsRawShadowDepthSampling = false;
    {
        RecordingGfxDevice device(kGfxRendererNull, noRaw);
        EXPECT_TRUE(DeviceSupportsShadows());
        EXPECT_FALSE(DeviceSupportsRawShadowDepthSampling());
    }
}
