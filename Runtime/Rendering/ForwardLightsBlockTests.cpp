// Forward per-object lights: the scored light lists of nodes, the shadow-caster range test, and
// the blocks the forward loop builds from the lists (main, pixel, vertex and SH lights, the budget fades), and the built-in
// constants, keywords and light textures that the base, additive and vertex-lit passes get.
#include "Runtime/Rendering/ForwardLightsBlock.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/VisibleLights.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
const bool s_ForwardLightClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

struct LightSpec
{
    int type;
    int renderMode;
    float score;
    Vector3f position;
};

class ForwardLightsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ForwardLightClassesAdded);
        EnsureObjectModelInitialized();
        std::memset(static_cast<void*>(&m_Node), 0, sizeof(m_Node));
        m_Node.rendererData.worldMatrix.SetIdentity();
        m_Node.rendererData.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        m_Node.rendererData.localAABB = m_Node.rendererData.worldAABB;
        m_Node.rendererData.lightmapIndex[0] = m_Node.rendererData.lightmapIndex[1] = 0xFFFF;
    }
    void TearDown() override { m_Lights.Clear(); }

    VisibleLight& AddLight(int type, int renderMode = kLightRenderModeAuto, const Vector3f& position = Vector3f(0, 2, 0),
                           float range = 10.0f, const ColorRGBAf& color = ColorRGBAf(1, 1, 1, 1))
    {
        auto* data = NIMBO_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
        data->type = type;
        data->range = range;
        data->color = color;
        data->renderMode = renderMode;
        data->localToWorld.SetTranslate(position);
        data->worldToLocal.SetTranslate(-position);
        data->Precalc(nullptr);
        VisibleLight& light = m_Lights.lights.emplace_back();
        light.light = data;
        light.type = type;
        light.renderMode = renderMode;
        light.cullingMask = 0xFFFFFFFFu;
        light.position = position;
        light.range = range;
        light.luminance = 1.0f;
        light.boundingSphere = Vector4f(position.x, position.y, position.z, range);
        light.bounds = AABB(position, Vector3f(range, range, range));
        if (type == kLightDirectional)
            ++m_Lights.directionalCount;
        else if (type == kLightSpot)
            ++m_Lights.onScreenSpotCount;
        else
            ++m_Lights.onScreenPointCount;
        return light;
    }

    // A block from a hand-made list: light k of the visible list with the given score.
    const ForwardLightsBlock& Build(const std::vector<float>& scores, uint32_t flags, int limit)
    {
        m_List.clear();
        for (size_t k = 0; k < scores.size(); ++k)
            m_List.push_back({int32_t(k), scores[k]});
        ForwardLightsObject object;
        object.flags = flags;
        object.pixelLightLimit = limit;
        object.environment = &m_Environment;
        m_Buffer.clear();
        const size_t at =
            SetupForwardLightsBlock(m_Buffer, m_List.data(), int(m_List.size()), m_Lights, m_Node, false, object);
        return *reinterpret_cast<const ForwardLightsBlock*>(m_Buffer.data() + at);
    }

    const VisibleLight* Light(int k) const { return &m_Lights.lights[size_t(k)]; }
    static bool SHIsZero(const ForwardLightsBlock& block)
    {
        for (float v : block.sh)
            if (v != 0.0f)
                return false;
        return true;
    }

    RenderNode m_Node;
    VisibleLightList m_Lights{kMemTempJobAlloc};
    LightingEnvironment m_Environment;
    std::vector<ForwardLightIndex> m_List;
    dynamic_array<uint8_t> m_Buffer{kMemTempJobAlloc};
};

TEST_F(ForwardLightsTest, AttenuationAndTheBlockSizeOfLightListJobs)
{
    EXPECT_FLOAT_EQ(LightAttenuation(0.0f, 4.0f), 1.0f);
    EXPECT_FLOAT_EQ(LightAttenuation(1.0f, 25.0f), 0.5f);
    EXPECT_FLOAT_EQ(LightAttenuation(4.0f, 4.0f), 1.0f / 26.0f);
    EXPECT_FLOAT_EQ(LightAttenuationCurve(0.5f), 1.0f / 13.5f);
    EXPECT_FLOAT_EQ(LightAttenuationCurve(0.82f), (1.0f / 21.5f) * 0.5f);
    EXPECT_EQ(LightAttenuationCurve(1.5f), 0.0f);
    EXPECT_EQ(GetLightRenderModeBonus(kLightRenderModeImportant), 1000.0f);
    EXPECT_EQ(GetLightRenderModeBonus(kLightRenderModeNotImportant), -1000.0f);

    struct Case
    {
        int nodes, lights, blockSize;
    } cases[] = {{1000, 8, 62}, {10000, 32, 15}, {10, 1, 10}, {3, 1000, 1}, {0, 4, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(PerObjectLightsBlockSize(c.nodes, c.lights), c.blockSize) << c.nodes << " x " << c.lights;
}

TEST_F(ForwardLightsTest, ListsKeepTheLayerAndMixedRulesAndSortByScore)
{
    m_Lights.lights.reserve(5);
    VisibleLight& sun = AddLight(kLightDirectional);
    sun.light->shadows.m_Type = kShadowHard; // shadowed directional lights score 16 times
    VisibleLight& mixed = AddLight(kLightPoint, kLightRenderModeAuto, Vector3f(0, 1, 0));
    mixed.lightmapKind = kVisibleLightMixed;
    VisibleLight& near = AddLight(kLightPoint, kLightRenderModeImportant, Vector3f(1, 0, 0));
    VisibleLight& far = AddLight(kLightPoint, kLightRenderModeAuto, Vector3f(30, 0, 0));
    VisibleLight& otherLayer = AddLight(kLightPoint, kLightRenderModeAuto, Vector3f(0, -1, 0));
    otherLayer.cullingMask = ~1u;
    (void)near;
    (void)far;

    dynamic_array<ForwardLightIndex> out(kMemTempJobAlloc);
    EXPECT_FALSE(CollectNodeLights(out, m_Lights, m_Node, 1u, true));
    ASSERT_EQ(out.size(), 3u); // the far light's sphere misses the node, the layer excludes one
    EXPECT_EQ(out[0].lightIndex, 2);
    EXPECT_NEAR(out[0].score, 1000.0f + LightAttenuation(1.0f, 100.0f), 1e-4f);
    EXPECT_EQ(out[1].lightIndex, 0);
    EXPECT_FLOAT_EQ(out[1].score, 16.0f);
    EXPECT_EQ(out[2].lightIndex, 1);

    out.clear();
    CollectNodeLights(out, m_Lights, m_Node, 1u, false);
    ASSERT_EQ(out.size(), 2u);
    for (const ForwardLightIndex& entry : out)
        EXPECT_NE(entry.lightIndex, 1) << "a mixed light in a lightmapped node's list";
}

// Point lists are tested and scored four lights at a time and ranked without a sort; they must
// equal, entry for entry and bit for bit, the lights whose spheres reach the node scored one by
// one and put in std::sort's order, with its order of ties and NaN kept.
TEST_F(ForwardLightsTest, PointListsEqualTheLightsScoredOneByOneInSortOrder)
{
    struct Case
    {
        const char* what;
        int onScreen, offScreen;
        bool rotated, includeMixed;
        int tieEvery;         // every n-th light repeats the one before it (0: none)
        bool zeroRangeAtNode; // range 0 at the node's centre scores 0/0
    } cases[] = {
        {"one short block", 3, 0, false, true, 0, false},
        {"blocks with a tail, both passes", 13, 6, false, true, 0, false},
        {"past the insertion-sort size", 40, 0, false, false, 0, false},
        {"past the ranked size", 80, 30, false, true, 0, false},
        {"ties", 20, 9, false, true, 3, false},
        {"a rotated node", 30, 10, true, true, 0, false},
        {"a NaN score", 10, 0, false, true, 0, true},
    };
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(-4.0f, 4.0f), reach(1.5f, 9.0f), brightness(0.5f, 4.0f);
    for (const Case& c : cases)
    {
        m_Lights.Clear();
        SetUp();
        if (c.rotated)
        {
            m_Node.rendererData.worldMatrix.SetTRS(
                Vector3f(0.5f, 0, 0), EulerToQuaternion(Vector3f(0.6f, 0.3f, 0.9f)), Vector3f(1, 3, 0.5f));
            TransformAABB(m_Node.rendererData.localAABB, m_Node.rendererData.worldMatrix,
                          m_Node.rendererData.worldAABB);
        }
        const int count = c.onScreen + c.offScreen;
        m_Lights.lights.reserve(size_t(count));
        for (int k = 0; k < count; ++k)
        {
            const bool repeat = c.tieEvery > 0 && k % c.tieEvery == c.tieEvery - 1;
            const Vector3f position = repeat ? m_Lights.lights[size_t(k - 1)].position
                                             : Vector3f(place(random), place(random), place(random));
            const float range = repeat ? m_Lights.lights[size_t(k - 1)].range : reach(random);
            VisibleLight& light = AddLight(kLightPoint, int(random() % 3), position, range);
            light.luminance = repeat ? m_Lights.lights[size_t(k - 1)].luminance : brightness(random);
            light.renderMode = repeat ? m_Lights.lights[size_t(k - 1)].renderMode : light.renderMode;
            light.cullingMask = random() % 5 == 0 && !repeat ? ~1u : 0xFFFFFFFFu;
            light.lightmapKind = random() % 4 == 0 && !repeat ? kVisibleLightMixed : kVisibleLightRealtime;
        }
        if (c.zeroRangeAtNode)
        {
            VisibleLight& light = m_Lights.lights[2];
            light.light->range = light.range = 0.0f;
            light.light->localToWorld.SetTranslate(Vector3f(0, 0, 0));
            light.boundingSphere = Vector4f(0, 0, 0, 0);
            light.cullingMask = 0xFFFFFFFFu;
            light.lightmapKind = kVisibleLightRealtime;
        }
        m_Lights.onScreenPointCount = c.onScreen;
        m_Lights.offScreenPointCount = c.offScreen;

        // The node's placed box, for the reference's sphere test.
        const Matrix4x4f& world = m_Node.rendererData.worldMatrix;
        const AABB& box = m_Node.rendererData.worldAABB;
        std::vector<ForwardLightIndex> expected;
        bool offscreenExpected = false;
        for (int k = 0; k < count; ++k)
        {
            const VisibleLight& light = m_Lights.lights[size_t(k)];
            if ((light.cullingMask & 1u) == 0 ||
                (!c.includeMixed && light.lightmapKind == kVisibleLightMixed))
                continue;
            const Vector3f centre(light.boundingSphere.x, light.boundingSphere.y, light.boundingSphere.z);
            // The world box's gap, then the gap from the box as the matrix places it.
            float gaps[2][3];
            for (int axis = 0; axis < 3; ++axis)
            {
                const float lo = box.m_Center[axis] - box.m_Extent[axis],
                            hi = box.m_Center[axis] + box.m_Extent[axis];
                gaps[0][axis] =
                    centre[axis] < lo ? lo - centre[axis] : (centre[axis] > hi ? centre[axis] - hi : 0.0f);
                const Vector3f column(world.Get(0, axis), world.Get(1, axis), world.Get(2, axis));
                const float scale = std::sqrt(SqrMagnitude(column));
                const Vector3f rel = centre - world.MultiplyPoint3(m_Node.rendererData.localAABB.m_Center);
                gaps[1][axis] = std::max(std::fabs(Dot(rel, column / scale)) -
                                             m_Node.rendererData.localAABB.m_Extent[axis] * scale,
                                         0.0f);
            }
            const float r2 = light.boundingSphere.w * light.boundingSphere.w;
            const auto reaches = [&](const float* g)
            { return g[0] * g[0] + g[1] * g[1] + g[2] * g[2] <= r2; };
            if (!reaches(gaps[0]) || (c.rotated && !reaches(gaps[1])))
                continue;
            expected.push_back({k, LightScoreAtPosition(light, box.m_Center, light.luminance) +
                                       GetLightRenderModeBonus(light.renderMode)});
            offscreenExpected = offscreenExpected || k >= c.onScreen;
        }
        std::sort(expected.begin(), expected.end(),
                  [](const ForwardLightIndex& a, const ForwardLightIndex& b) { return a.score > b.score; });

        dynamic_array<ForwardLightIndex> out(kMemTempJobAlloc);
        out.push_back({-1, 0.0f}); // lists are appended after what the job holds
        EXPECT_EQ(CollectNodeLights(out, m_Lights, m_Node, 1u, c.includeMixed), offscreenExpected) << c.what;
        ASSERT_EQ(out.size(), expected.size() + 1) << c.what;
        EXPECT_EQ(out[0].lightIndex, -1) << c.what;
        for (size_t e = 0; e < expected.size(); ++e)
        {
            EXPECT_EQ(out[e + 1].lightIndex, expected[e].lightIndex) << c.what << ", entry " << e;
            EXPECT_EQ(std::memcmp(&out[e + 1].score, &expected[e].score, sizeof(float)), 0)
                << c.what << ", entry " << e;
        }
    }
}

TEST_F(ForwardLightsTest, OnlyNodesLeftToTheForwardPassesGetListsInTheDeferredPaths)
{
    RenderNodeQueue queue;
    queue.Grow(2);
    // Node 0 has no materials (nothing forward to light); node 1's material has no shader, so
    // no deferred pass.
    auto* material = NIMBO_NEW(SharedMaterialData, kMemMaterial);
    RenderNodeMaterial slot{material, -1};
    queue.GetNode(1).materials = &slot;
    queue.GetNode(1).materialCount = 1;
    dynamic_array<uint8_t> bits(kMemTempJobAlloc);
    for (int path : {0, 1})
    {
        NeedsForwardLightsBits(path, bits, queue, 2);
        EXPECT_EQ(bits[0], 1) << path;
        EXPECT_EQ(bits[1], 1) << path;
    }
    for (int path : {2, 3})
    {
        NeedsForwardLightsBits(path, bits, queue, 2);
        EXPECT_EQ(bits[0], 0) << path;
        EXPECT_EQ(bits[1], 1) << path;
    }
    queue.GetNode(1).materials = nullptr;
    queue.GetNode(1).materialCount = 0;
    material->Release(kMemMaterial);
}

TEST_F(ForwardLightsTest, ShadowCastersNeedCastingOnTheirLayerAndTheRange)
{
    CullingParameters parameters;
    parameters.layerCullMode = kLayerCullPlanar;
    parameters.layerCullDistances[0] = 0.0f; // layer 0: no limit
    parameters.layerCullDistances[1] = 10.0f;
    ShadowCullData cull;
    cull.cullingParameters = &parameters;
    cull.viewDir = Vector3f(0, 0, 1); // camera at the origin looking down +z
    cull.viewPlaneOffset = 0.0f;
    ShadowCasterRangeRecord record;
    record.cullData = &cull;
    struct Case
    {
        bool casts;
        int layer;
        float z;
        bool lightmapped;
        bool excludeLightmapped;
        bool caster;
    } cases[] = {
        {false, 0, 5, false, false, false},  // casting off: never, whatever the layer
        {false, 1, 5, false, false, false},
        {true, 0, 500, false, false, true},  // distance 0 keeps every caster of the layer
        {true, 1, 5, false, false, true},
        {true, 1, 50, false, false, false},  // wholly past the layer's distance
        {true, 1, 10.4f, false, false, true}, // straddles the plane
        {true, 0, 5, true, true, false},     // lightmapped renderers left out
        {true, 0, 5, true, false, true},
    };
    for (const Case& c : cases)
    {
        m_Node.rendererData.rendererFlags = c.casts ? (1u << kRendererShadowCastingShift) : 0u;
        m_Node.layer = c.layer;
        m_Node.rendererData.lightmapIndex[0] = c.lightmapped ? 0 : 0xFFFF;
        record.excludeLightmapped = c.excludeLightmapped;
        const AABB bounds(Vector3f(0, 0, c.z), Vector3f(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(ShadowCasterRangeTest(m_Node, record, bounds), c.caster)
            << c.casts << " layer " << c.layer << " z " << c.z << " lightmapped " << c.lightmapped;
    }
    record.layerMask = ~2u;
    m_Node.rendererData.rendererFlags = 1u << kRendererShadowCastingShift;
    m_Node.layer = 1;
    EXPECT_FALSE(ShadowCasterRangeTest(m_Node, record, AABB(Vector3f(0, 0, 1), Vector3f(0.5f, 0.5f, 0.5f))));
    parameters.layerCullMode = kLayerCullSpherical;
    record.layerMask = ~0u;
    EXPECT_TRUE(ShadowCasterRangeTest(m_Node, record, AABB(Vector3f(6, 0, 6), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_FALSE(ShadowCasterRangeTest(m_Node, record, AABB(Vector3f(8, 0, 8), Vector3f(0.5f, 0.5f, 0.5f))));
}

TEST_F(ForwardLightsTest, ImportantLightsIgnoreTheLimitAndNotImportantOnesNeverArePixelLights)
{
    AddLight(kLightPoint, kLightRenderModeImportant);
    AddLight(kLightPoint, kLightRenderModeNotImportant);
    const ForwardLightsBlock& none = Build({1001.0f, -999.0f}, 0, 0);
    ASSERT_EQ(none.pixelLightCount, 1);
    EXPECT_EQ(none.PixelLights()[0], Light(0));
    ASSERT_EQ(none.vertexLightCount, 1);
    EXPECT_EQ(none.VertexLights()[0], Light(1));

    const ForwardLightsBlock& many = Build({1001.0f, -999.0f}, 0, 8);
    EXPECT_EQ(many.pixelLightCount, 1);
    EXPECT_EQ(many.lightFade, 1.0f);
}

TEST_F(ForwardLightsTest, TheLastPixelLightWithinTheBudgetFadesIntoTheVertexLights)
{
    for (int k = 0; k < 4; ++k)
        AddLight(kLightPoint, kLightRenderModeAuto, Vector3f(float(k), 1, 0));
    const ForwardLightsBlock& block = Build({900.0f, 500.0f, 480.0f, 100.0f}, 0, 2);
    const float fade = 20.0f / (420.0f + 0.001f);
    ASSERT_EQ(block.pixelLightCount, 2);
    EXPECT_NEAR(block.lightFade, fade, 1e-6f);
    EXPECT_NEAR(block.lightFade, 0.0476f, 1e-4f);
    ASSERT_EQ(block.vertexLightCount, 3);
    EXPECT_EQ(block.VertexLights()[0], Light(1));
    EXPECT_EQ(block.VertexLights()[1], Light(2));
    EXPECT_EQ(block.VertexLights()[2], Light(3));

    RecordingGfxDevice device;
    ShaderStateContext context;
    SetupForwardBaseLights(block, context, device, nullptr);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    EXPECT_NEAR(values.GetVectorParam(kShaderVecLightColor0).x, 1.0f - fade, 1e-5f);
    EXPECT_FLOAT_EQ(values.GetVectorParam(kShaderVecLightPosX0).x, 1.0f);
    EXPECT_FLOAT_EQ(values.GetVectorParam(kShaderVecLightPosX0).z, 3.0f);
    EXPECT_FLOAT_EQ(values.GetVectorParam(kShaderVecLightPosY0).y, 1.0f);
    EXPECT_FLOAT_EQ(values.GetVectorParam(kShaderVecLightAtten0Packed).x, 0.25f);
    // The fourth slot is empty: colour 0, position 0, attenuation 1.
    EXPECT_EQ(values.GetVectorParam(kShaderVecLightColor3).x, 0.0f);
    EXPECT_EQ(values.GetVectorParam(kShaderVecLightPosX0).w, 0.0f);
    EXPECT_EQ(values.GetVectorParam(kShaderVecLightAtten0Packed).w, 1.0f);
    EXPECT_TRUE(context.keywords.IsEnabled(19)) << "VERTEXLIGHT_ON";
    // No main light: the base pass's light is black.
    EXPECT_EQ(values.GetVectorParam(kShaderVecLightColor0Forward).x, 0.0f);

    // An Important light next to the budget position (gap of 1000 or more): no fade.
    const ForwardLightsBlock& gap = Build({1900.0f, 500.0f, 100.0f}, 0, 2);
    EXPECT_EQ(gap.pixelLightCount, 2);
    EXPECT_EQ(gap.lightFade, 1.0f);
}

// An Important light sorting after the budget position is the block's last pixel light: the light
// that fades into the vertex side is still the one at the budget position, for point lights (the
// first vertex light) and directional ones (added to the SH).
TEST_F(ForwardLightsTest, TheLightAtTheBudgetPositionFadesEvenWithAnImportantLightAfterIt)
{
    for (int type : {kLightPoint, kLightDirectional})
    {
        SCOPED_TRACE(type);
        m_Lights.Clear();
        AddLight(kLightPoint, kLightRenderModeAuto, Vector3f(0, 1, 0));
        AddLight(type, kLightRenderModeAuto, Vector3f(1, 1, 0));
        AddLight(kLightPoint, kLightRenderModeImportant, Vector3f(2, 1, 0));
        AddLight(kLightPoint, kLightRenderModeAuto, Vector3f(3, 1, 0));
        AddLight(kLightPoint, kLightRenderModeAuto, Vector3f(4, 1, 0));
        // A directional light in slot 1 would be the main light: a cookie keeps it a pixel light.
        if (type == kLightDirectional)
            m_Lights.lights[1].hasCookie = true;
        const ForwardLightsBlock& block = Build({900.0f, 500.0f, 495.0f, 480.0f, 100.0f}, 0, 2);
        ASSERT_EQ(block.pixelLightCount, 3);
        EXPECT_EQ(block.PixelLights()[1], Light(1));
        EXPECT_EQ(block.PixelLights()[2], Light(2)) << "the Important light ignores the limit";
        EXPECT_NEAR(block.lightFade, 5.0f / (405.0f + 0.001f), 1e-6f);
        if (type == kLightPoint)
        {
            ASSERT_EQ(block.vertexLightCount, 3);
            EXPECT_EQ(block.VertexLights()[0], Light(1));
            EXPECT_EQ(block.VertexLights()[1], Light(3));
            EXPECT_EQ(block.VertexLights()[2], Light(4));
        }
        else
        {
            ASSERT_EQ(block.vertexLightCount, 2);
            EXPECT_EQ(block.VertexLights()[0], Light(3));
            EXPECT_FALSE(SHIsZero(block)) << "the directional light's share went to the SH";
        }
    }
}

TEST_F(ForwardLightsTest, LightsPastTheVertexSlotsGoToSHExceptForLightmappedAndVertexLitObjects)
{
    for (int k = 0; k < 10; ++k)
        AddLight(kLightPoint, kLightRenderModeAuto, Vector3f(float(k) * 0.1f, 1, 0));
    const std::vector<float> scores = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    const ForwardLightsBlock& block = Build(scores, 0, 0);
    EXPECT_EQ(block.pixelLightCount, 0);
    EXPECT_EQ(block.vertexLightCount, 4);
    EXPECT_GT(block.sh[0], 0.0f) << "the fifth light goes to SH";

    const ForwardLightsBlock& lightmapped = Build(scores, kForwardObjectLightmapped, 0);
    EXPECT_EQ(lightmapped.vertexLightCount, 0);
    EXPECT_TRUE(SHIsZero(lightmapped));

    m_Environment.ambientProbe[0] = 0.5f;
    const ForwardLightsBlock& vertexLit = Build(scores, kForwardObjectVertexLit, 4);
    EXPECT_EQ(vertexLit.pixelLightCount, 0);
    ASSERT_EQ(vertexLit.vertexLightCount, 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(vertexLit.VertexLights()[k], Light(k));
    EXPECT_TRUE(SHIsZero(vertexLit));
}

TEST_F(ForwardLightsTest, MainLightKeywordsAndLightTextures)
{
    RecordingGfxDevice device;
    ScopedCurrentGfxDevice current(device);
    CreateBuiltinTextures();
    m_Lights.lights.reserve(2);
    VisibleLight& sun = AddLight(kLightDirectional);
    sun.light->localToWorld.SetIdentity(); // forward +z
    m_Lights.hasMainLight = true;
    VisibleLight& point = AddLight(kLightPoint, kLightRenderModeAuto, Vector3f(0, 3, 0));
    const ForwardLightsBlock& block = Build({1.0f, 0.5f}, 0, 4);
    ASSERT_EQ(block.mainLight, &sun);
    ASSERT_EQ(block.pixelLightCount, 1);

    ShaderStateContext context;
    FastPropertyName lightTexture;
    lightTexture.Init("_LightTexture0");
    SetupForwardBaseLights(block, context, device, nullptr);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    EXPECT_EQ(values.GetVectorParam(kShaderVecWorldSpaceLightPos0).z, -1.0f);
    EXPECT_EQ(values.GetVectorParam(kShaderVecWorldSpaceLightPos0).w, 0.0f);
    EXPECT_EQ(values.GetVectorParam(kShaderVecLightColor0Forward).x, 1.0f);
    EXPECT_TRUE(context.keywords.IsEnabled(1)) << "DIRECTIONAL";
    EXPECT_EQ(context.properties.FindTexture(lightTexture), -1) << "a directional light without a cookie binds nothing";

    SetupForwardAddLight(point, 0.5f, context, device, nullptr);
    EXPECT_FALSE(context.keywords.IsEnabled(1));
    EXPECT_TRUE(context.keywords.IsEnabled(3)) << "POINT";
    EXPECT_EQ(values.GetVectorParam(kShaderVecWorldSpaceLightPos0).y, 3.0f);
    EXPECT_EQ(values.GetVectorParam(kShaderVecWorldSpaceLightPos0).w, 1.0f);
    EXPECT_EQ(values.GetVectorParam(kShaderVecLightColor0Forward).x, 0.5f);
    ASSERT_NE(GetAttenuationTexture(), nullptr);
    EXPECT_EQ(context.properties.GetTextureId(lightTexture), uint32_t(GetAttenuationTexture()->GetTextureID().m_ID));

    // A cookie keeps a directional light from being the main light; it becomes a pixel light.
    sun.hasCookie = true;
    const ForwardLightsBlock& cookie = Build({1.0f, 0.5f}, 0, 4);
    EXPECT_EQ(cookie.mainLight, nullptr);
    ASSERT_EQ(cookie.pixelLightCount, 2);
    SetupForwardAddLight(*cookie.PixelLights()[0], 1.0f, context, device, nullptr);
    EXPECT_TRUE(context.keywords.IsEnabled(2)) << "DIRECTIONAL_COOKIE";
    DestroyBuiltinTextures();
}

TEST_F(ForwardLightsTest, VertexLitLightsAreWrittenInViewSpaceWithEmptySlotsBeyondTheCount)
{
    RecordingGfxDevice device;
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -5));
    device.GetBuiltinParamValues().SetMatrixParam(kShaderMatView, view);
    m_Lights.lights.reserve(2);
    VisibleLight& sun = AddLight(kLightDirectional);
    sun.light->localToWorld.SetIdentity();
    sun.light->Precalc(nullptr);
    AddLight(kLightPoint, kLightRenderModeAuto, Vector3f(1, 2, 3));
    const VisibleLight* lights[] = {Light(0), Light(1)};
    ShaderStateContext context;
    SetupVertexLitLights(2, lights, context, device, nullptr, true);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const Vector4f sunPos = values.GetVectorParam(kShaderVecLightPosition0);
    EXPECT_EQ(sunPos.z, -1.0f);
    EXPECT_EQ(sunPos.w, 0.0f);
    const Vector4f pointPos = values.GetVectorParam(BuiltinShaderVectorParam(kShaderVecLightPosition0 + 1));
    EXPECT_FLOAT_EQ(pointPos.x, 1.0f);
    EXPECT_FLOAT_EQ(pointPos.z, -2.0f);
    EXPECT_EQ(pointPos.w, 1.0f);
    for (int slot = 2; slot < 8; ++slot)
    {
        EXPECT_EQ(values.GetVectorParam(BuiltinShaderVectorParam(kShaderVecLightColor0 + slot)).x, 0.0f);
        const Vector4f empty = values.GetVectorParam(BuiltinShaderVectorParam(kShaderVecLightPosition0 + slot));
        EXPECT_EQ(empty.z, 1.0f);
        EXPECT_EQ(empty.w, 0.0f);
    }
    EXPECT_EQ(values.GetVectorParam(kShaderVecVertexLightParams).x, 2.0f);
    EXPECT_TRUE(context.keywords.IsEnabled(3)) << "POINT: a local light among them";
}
} // namespace

// A spot light at (0, 0, -5) shining down +z (range 10, 30 degrees): boxes of half size 0.5 in its
// cone are inside, boxes behind it, past its range or beside the cone are outside, also when the
// node's own matrix places its box there.
TEST_F(ForwardLightsTest, SpotLightFrustumAndShadowRangeVolumeTests)
{
    VisibleLight& spot = AddLight(kLightSpot, kLightRenderModeAuto, Vector3f(0, 0, -5), 10.0f);
    spot.light->spotAngle = 30.0f;
    const AABB unit(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    struct SpotCase
    {
        Vector3f centre;
        Vector3f nodeOffset;
        bool outside;
    } spotCases[] = {
        {{0, 0, 0}, {0, 0, 0}, false},   // on the axis, 5 units in
        {{0, 0, -8}, {0, 0, 0}, true},   // behind the light
        {{0, 0, 10}, {0, 0, 0}, true},   // past the range
        {{4, 0, 0}, {0, 0, 0}, true},    // beside the cone (its half width there is 1.34)
        {{1.5f, 0, 0}, {0, 0, 0}, false}, // its near edge inside the cone
        {{0, 0, 0}, {0, 4, 0}, true},    // the node's matrix moves the box out of the cone
    };
    for (const SpotCase& c : spotCases)
    {
        Matrix4x4f world;
        world.SetTranslate(c.nodeOffset);
        EXPECT_EQ(IsOutsideSpotLightFrustum(spot, AABB(c.centre, unit.m_Extent), world), c.outside)
            << c.centre.x << ", " << c.centre.y << ", " << c.centre.z << " moved by " << c.nodeOffset.y;
    }

    // The node's list: the light's bounds overlap the node's both times, its cone only the first.
    for (const auto& [x, listed] : {std::pair{0.0f, true}, std::pair{4.0f, false}})
    {
        m_Node.rendererData.worldMatrix.SetTranslate(Vector3f(x, 0, 0));
        m_Node.rendererData.worldAABB = AABB(Vector3f(x, 0, 0), unit.m_Extent);
        dynamic_array<ForwardLightIndex> lights(kMemTempAlloc);
        CollectNodeLights(lights, m_Lights, m_Node, 1u, true);
        EXPECT_EQ(lights.size(), listed ? 1u : 0u) << "node at x " << x;
    }

    ShadowCullData cull;
    cull.viewDir = Vector3f(0, 0, 1);
    cull.viewPlaneOffset = 0.0f;
    cull.shadowDistance = 20.0f;
    cull.sphereCenter = Vector3f(0, 0, 10);
    cull.sphereRadius = 5.0f;
    cull.sphereRadiusSq = 25.0f;
    struct RangeCase
    {
        bool sphere;
        float z;
        bool inRange;
    } rangeCases[] = {
        {true, 12, true}, {true, 16, false}, {true, 15.3f, true}, // the box reaches into the sphere
        {false, 10, true}, {false, 30, false}, {false, 20.3f, true}, // straddles the range plane
    };
    for (const RangeCase& c : rangeCases)
    {
        cull.useSphere = c.sphere;
        EXPECT_EQ(TestShadowRangeVolume(cull, AABB(Vector3f(0, 0, c.z), unit.m_Extent)), c.inRange)
            << (c.sphere ? "sphere" : "plane") << " z " << c.z;
    }
}

// A device that renders both eyes in one pass and keeps the stereo scissor it is given.
class SinglePassStereoScissorDevice : public RecordingGfxDevice
{
public:
    explicit SinglePassStereoScissorDevice(int stereoMode) { m_SinglePassStereo = stereoMode; }
    void SetStereoScissorRects(const RectInt rects[2]) override
    {
        eyes[0] = rects[0];
        eyes[1] = rects[1];
        ++stereoCalls;
    }
    RectInt eyes[2] = {};
    int stereoCalls = 0;
};

std::string ScissorText(const RectInt& r)
{
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
           std::to_string(r.height);
}

// The light's normalised rectangle in the camera's pixel rectangle (10, 20, 200, 100): the current
// eye's for a light with per-eye rectangles; in single-pass stereo each eye's in its half of the
// width, without the origin; restoring sets the saved rectangle back or turns scissoring off.
TEST_F(ForwardLightsTest, LightScissorRectanglesAndTheirRestore)
{
    VisibleLight& light = AddLight(kLightPoint);
    light.screenRects[0] = Rectf(0.25f, 0.5f, 0.5f, 0.25f);
    light.screenRects[1] = Rectf(0.0f, 0.0f, 0.5f, 0.5f);
    const Rectf pixels(10.0f, 20.0f, 200.0f, 100.0f);
    struct Case
    {
        bool stereoLight;
        int eye;
        const char* scissor;
    } cases[] = {
        {false, 1, "(60 70 100 25)"}, // one rectangle: the eye does not matter
        {true, 0, "(60 70 100 25)"},
        {true, 1, "(10 20 100 50)"},
    };
    for (const Case& c : cases)
    {
        SinglePassStereoScissorDevice device(0);
        device.SetStereoEyeIndex(c.eye);
        light.stereo = c.stereoLight;
        SetLightScissorRect(light, pixels, device);
        const std::vector<RecordingGfxDevice::Call> calls = device.CallsOf("SetScissorRect");
        ASSERT_EQ(calls.size(), 1u) << c.stereoLight << " eye " << c.eye;
        EXPECT_EQ(calls[0].arguments, c.scissor) << c.stereoLight << " eye " << c.eye;
        EXPECT_EQ(device.stereoCalls, 0);
    }

    SinglePassStereoScissorDevice stereo(1);
    SetLightScissorRect(light, pixels, stereo);
    EXPECT_EQ(stereo.CountOf("SetScissorRect"), 0u);
    ASSERT_EQ(stereo.stereoCalls, 1);
    EXPECT_EQ(ScissorText(stereo.eyes[0]), "25 50 50 25");
    EXPECT_EQ(ScissorText(stereo.eyes[1]), "100 0 50 50");

    RecordingGfxDevice device;
    RestoreScissor(device, true, RectInt{1, 2, 3, 4});
    RestoreScissor(device, false, RectInt{1, 2, 3, 4});
    ASSERT_EQ(device.Calls().size(), 2u);
    EXPECT_EQ(device.Calls()[0].name, "SetScissorRect");
    EXPECT_EQ(device.Calls()[0].arguments, "(1 2 3 4)");
    EXPECT_EQ(device.Calls()[1].name, "DisableScissor");
}

// A renderer that only holds its data, for the shadow-caster filters over scene nodes.
class ShadowFilterTestRenderer : public BaseRenderer
{
public:
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
};

// The filters keep, in order and in place, the casters that pass the range test and the light's
// own test. Casters at x = -20 (behind the spot light's planes), 0 (in both lights) and 20
// (outside the point light's sphere and in the spot light's planes but off its cone); one does
// not cast. The plane culls: the box and sphere ranges against the half space x >= 0.
TEST_F(ForwardLightsTest, ShadowCasterFiltersAndPlaneCulls)
{
    const Vector3f half(0.5f, 0.5f, 0.5f);
    const float xs[] = {-20.0f, 0.0f, 20.0f, 0.0f};
    ShadowFilterTestRenderer renderers[4];
    SceneNode nodes[4];
    AABB bounds[4];
    for (int i = 0; i < 4; ++i)
    {
        RendererData& data = renderers[i].GetRendererDataWritable();
        data.rendererFlags = i < 3 ? (1u << kRendererShadowCastingShift) : 0u;
        data.worldMatrix.SetTranslate(Vector3f(xs[i], 0, 0));
        data.localAABB = AABB(Vector3f(0, 0, 0), half);
        data.lightmapIndex[0] = 0xFFFF;
        nodes[i].renderer = &renderers[i];
        bounds[i] = AABB(Vector3f(xs[i], 0, 0), half);
    }
    RendererList list;
    list.bounds = bounds;
    list.nodes = nodes;
    list.count = 4;
    ShadowCullData cull; // no culling parameters: no per-layer distances
    ShadowCasterRangeRecord range;
    range.cullData = &cull;
    CullingParameters unused;

    int all[] = {0, 1, 2, 3};
    EXPECT_EQ(FilterShadowCastersByRange(unused, list, all, 4, &range), 3);
    EXPECT_EQ((std::vector<int>(all, all + 3)), (std::vector<int>{0, 1, 2}));

    // Both lights first: the visible list may move while it grows.
    AddLight(kLightPoint, kLightRenderModeAuto, Vector3f(0, 0, 0), 5.0f);
    AddLight(kLightSpot, kLightRenderModeAuto, Vector3f(0, 0, -5), 30.0f);
    ShadowCasterLightFilterRecord point;
    point.range = range;
    point.light = Light(0);
    int forPoint[] = {0, 1, 2, 3};
    ASSERT_EQ(FilterPointLightShadowCasters(unused, list, forPoint, 4, &point), 1);
    EXPECT_EQ(forPoint[0], 1);

    // A spot light at (0, 0, -5) down +z; its planes here only the half space x >= -10, so that
    // the caster at x = 20 passes them and is dropped by the cone alone.
    const VisibleLight& spot = *Light(1);
    spot.light->spotAngle = 30.0f;
    CullingParameters spotPlanes;
    const Plane halfSpace(Vector3f(1, 0, 0), 10.0f);
    SetCullingPlanes(spotPlanes, LODParameters(), ~0u, &halfSpace, 1);
    ShadowCasterLightFilterRecord spotRecord;
    spotRecord.range = range;
    spotRecord.light = &spot;
    spotRecord.lightPlanes = &spotPlanes;
    int forSpot[] = {0, 1, 2, 3};
    ASSERT_EQ(FilterSpotLightShadowCasters(unused, list, forSpot, 4, &spotRecord), 1);
    EXPECT_EQ(forSpot[0], 1);

    CullingParameters rightHalf;
    const Plane right(Vector3f(1, 0, 0), 0.0f);
    SetCullingPlanes(rightHalf, LODParameters(), ~0u, &right, 1);
    int culled[4] = {};
    ASSERT_EQ(CullAABBRangeAgainstPlanes(culled, rightHalf, bounds, 1, 4), 3) << "the range from 1 on";
    EXPECT_EQ((std::vector<int>(culled, culled + 3)), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(CullAABBRangeAgainstPlanes(culled, rightHalf, bounds, 0, 2), 1);
    EXPECT_EQ(culled[0], 1);

    const Sphere spheres[] = {Sphere(Vector3f(-3, 0, 0), 1.0f), Sphere(Vector3f(-0.5f, 0, 0), 1.0f),
                              Sphere(Vector3f(3, 0, 0), 1.0f)};
    for (bool clear : {false, true})
    {
        uint8_t flags[3] = {0x05, 0x05, 0x01};
        CullSpheresAgainstPlanes(rightHalf, spheres, 0, 3, flags, 2, clear);
        EXPECT_EQ(flags[0], clear ? 0x01 : 0x05) << "outside: cleared only when asked";
        EXPECT_EQ(flags[1], 0x05) << "reaches across the plane";
        EXPECT_EQ(flags[2], 0x05) << "inside: set";
    }
}
