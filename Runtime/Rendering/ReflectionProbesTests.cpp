// Reflection probes: the choice of at most two probes per renderer with their blend factor, as a
// render node and the scripting query see it over enabled probe components, and the component's
// limits, stored form and error messages.
#include "Runtime/Rendering/ReflectionProbes.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/StoredFormTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The comma expression adds the class lists during static initialization, ahead of
// EnsureObjectModelInitialized in SetUp, and yields true so that SetUp has a value to assert.
const bool s_ProbeChoiceClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterRenderingClasses), true);

// A probe as an old file held it: version 1 with a negative importance.
struct VersionOneProbeLayout
{
    uint8_t enabled = 1;
    float intensity = 0.25f;
    int16_t importance = -5;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Version 1 is what makes the reader convert the intensity; the component's own form is
        // written as version 2.
        transfer.SetVersion(1);
        transfer.Transfer(enabled, "m_Enabled", kMetaFlagAlignBytes);
        transfer.Transfer(intensity, "m_IntensityMultiplier");
        transfer.Transfer(importance, "m_Importance", kMetaFlagAlignBytes);
    }
};

// The last three values are half sizes: Box(2.5, 0, 0, 2.5, 5, 5) spans 0 to 5 in x and -5 to 5 in
// y and z.
AABB Box(float cx, float cy, float cz, float ex, float ey, float ez)
{
    return AABB(Vector3f(cx, cy, cz), Vector3f(ex, ey, ez));
}

class ReflectionProbeChoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ProbeChoiceClassesAdded);
        EnsureObjectModelInitialized();
        InitializeReflectionProbes();
        ASSERT_NE(GetReflectionProbes(), nullptr);
        // The manager outlives a single test, so the default reflection is reset here. With a null
        // texture the default sample uses the black cube.
        GetReflectionProbes()->SetDefaultReflection(nullptr, 1.0f);
    }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        // A probe that stays enabled would enter the choice of the next test, so a leftover is
        // reported in the test that made it.
        EXPECT_TRUE(GetReflectionProbes()->GetEnabledProbes().empty());
    }

    // An enabled cube probe whose box is centre +- extents (the transform at the centre).
    ReflectionProbe& MakeProbe(const AABB& box, int importance = 1)
    {
        GameObject* object = CreateGameObject("Probe", true, 0, "Transform", "ReflectionProbe", nullptr);
        // Stored before the probe is set up, so TearDown destroys the object even if a later step
        // fails the test. Tests also find probes by their position in this list.
        m_Made.push_back(object);
        auto& probe = *static_cast<ReflectionProbe*>(object->QueryComponentByType(ReflectionProbe::s_TypeRecord));
        static_cast<Transform*>(object->QueryComponentByType(*TypeOf<Transform>()))->SetPosition(box.m_Center);
        // The component takes the full size while AABB holds half sizes, hence the factor 2: an
        // extent of 2.5 becomes a size of 5.
        probe.SetBoxSize(box.m_Extent * 2.0f);
        probe.SetImportance(importance);
        return probe;
    }
    const ReflectionProbesContext& Rebuilt()
    {
        // The choice reads boxes and data held in the context, not the components, so changes to a
        // probe count after this update. Choose goes through here on each call for that reason.
        GetReflectionProbes()->UpdateSampleData();
        return GetReflectionProbes()->GetContext();
    }
    ReflectionProbeSampleData Choose(const AABB& renderer, int usage)
    {
        ReflectionProbeSampleData out;
        // With -1 for both probe indexes the probes are picked by their boxes, which is what these
        // tests measure.
        Rebuilt().CalculateSampleData(renderer, -1, -1, usage, out);
        return out;
    }
    static int32_t TextureOf(const ReflectionProbeSample& sample) { return sample.textureID; }

    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(ReflectionProbeChoiceTest, ProbeChoiceAndBlendFactorPerUsage)
{
    // The renderer box is 2 x 2 x 2 around the origin; a probe covering x in [0, 5] covers half.
    const AABB renderer = Box(0, 0, 0, 1, 1, 1);
    // The overlap with the renderer is 1 x 2 x 2 = 4 of its volume 8, which gives the 0.5 expected
    // for usage 2.
    ReflectionProbe& half = MakeProbe(Box(2.5f, 0, 0, 2.5f, 5, 5));
    const ReflectionProbesContext& context = Rebuilt();
    ASSERT_EQ(context.cubeBoxes.size(), 1u);
    EXPECT_EQ(half.GetProbeIndex(), 0);
    // Taken from the default record and compared byte for byte below with the second sample of the
    // results.
    const ReflectionProbeSample defaultSample = context.defaultSampleData.probes[1];
    EXPECT_EQ(defaultSample.textureID, int32_t(GetBlackCubeTextureID().m_ID));
    EXPECT_TRUE(std::isinf(defaultSample.boxExtents.x));

    struct Case
    {
        const char* what;
        AABB renderer;
        int usage;
        float factor;
        bool secondIsDefault;
    };
    // With a single probe, usage 2 blends it against the default by the covered fraction, while
    // usages 1 and 3 give it the full weight. The flat renderer has volume 0, so no fraction can
    // be formed, and the expected factor is 1.
    const Case cases[] = {
        {"outside every probe", Box(50, 0, 0, 1, 1, 1), 1, 0.0f, true},
        {"half inside, blend probes", renderer, 1, 1.0f, true},
        {"half inside, blend probes and skybox", renderer, 2, 0.5f, true},
        {"half inside, simple", renderer, 3, 1.0f, true},
        {"flat renderer, blend probes and skybox", Box(2, 0, 0, 1, 0, 1), 2, 1.0f, true},
    };
    for (const Case& c : cases)
    {
        const ReflectionProbeSampleData out = Choose(c.renderer, c.usage);
        EXPECT_NEAR(out.blendFactor, c.factor, 1e-5f) << c.what;
        if (c.factor == 0.0f)
        {
            // With no probe touched the whole record has to equal the default one, not just its
            // factor; memcmp covers both samples at once.
            EXPECT_EQ(std::memcmp(&out, &context.defaultSampleData, sizeof(out)), 0) << c.what;
        }
        else
        {
            // The probe's centre serves as its identity here: 2.5 can only come from the probe
            // made above.
            EXPECT_EQ(out.probes[0].boxCenter.x, 2.5f) << c.what;
        }
        if (c.secondIsDefault)
        {
            EXPECT_EQ(std::memcmp(&out.probes[1], &defaultSample, sizeof(defaultSample)), 0) << c.what;
        }
    }
}

TEST_F(ReflectionProbeChoiceTest, ImportanceThenNestingDecideTheOrderAndTheFactor)
{
    // A wide probe of importance 1 covers the whole renderer, a small one of importance 2 an eighth.
    const AABB renderer = Box(0, 0, 0, 1, 1, 1);
    MakeProbe(Box(0, 0, 0, 10, 10, 10), 1);
    // This box spans 0 to 2 on each axis and shares the cube from 0 to 1 with the renderer, a
    // volume of 1 out of 8.
    MakeProbe(Box(1, 1, 1, 1, 1, 1), 2);
    ReflectionProbeSampleData out = Choose(renderer, 1);
    // Importance 2 puts the small probe first although the wide one overlaps eight times as much.
    EXPECT_EQ(out.probes[0].boxCenter.x, 1.0f);
    EXPECT_EQ(out.probes[1].boxCenter.x, 0.0f);
    // The factor is the weight of the first probe. The inner one gets 1/8 and the wide one the
    // remaining 7/8.
    EXPECT_NEAR(out.blendFactor, 1.0f / 8.0f, 1e-5f);

    // At equal importance the inner probe takes the fraction of the renderer inside it, whichever
    // of the two the weights put first.
    for (GameObject* object : {static_cast<GameObject*>(m_Made[0]), static_cast<GameObject*>(m_Made[1])})
        static_cast<ReflectionProbe*>(object->QueryComponentByType(ReflectionProbe::s_TypeRecord))->SetImportance(1);
    out = Choose(renderer, 1);
    // The factor belongs to whichever probe is first, so the inner probe's share is either the
    // factor or 1 minus it. With the wide probe first the factor is 7/8 and the inner share is
    // again 1/8.
    const int inner = out.probes[0].boxCenter.x == 1.0f ? 0 : 1;
    const float innerWeight = inner == 0 ? out.blendFactor : 1.0f - out.blendFactor;
    EXPECT_NEAR(innerWeight, 1.0f / 8.0f, 1e-5f);
    EXPECT_EQ(out.probes[0].boxCenter.x, 0.0f); // the larger overlap comes first
}

TEST_F(ReflectionProbeChoiceTest, BoxProjectionGrowsTheSampleBoxAroundTheRenderer)
{
    ReflectionProbe& probe = MakeProbe(Box(0, 0, 0, 1, 1, 1));
    probe.SetBoxProjection(true);
    // Spans 0.5 to 2.5 in x and -0.5 to 0.5 in y and z, so it leaves the probe's box on one side
    // only.
    const AABB renderer = Box(1.5f, 0, 0, 1, 0.5f, 0.5f); // sticks out on +x
    const ReflectionProbeSampleData out = Choose(renderer, 1);
    EXPECT_EQ(out.probes[0].boxProjection, 1.0f);
    // Growing on one side moves the centre as well as the extent: -1 to 2.5 in x is centre 0.75
    // with extent 1.75. The test therefore compares the faces.
    const AABB sampled(out.probes[0].boxCenter, out.probes[0].boxExtents);
    EXPECT_FLOAT_EQ(sampled.GetMin().x, -1.0f);
    EXPECT_FLOAT_EQ(sampled.GetMax().x, 2.5f);
    // The renderer stays inside the probe in y, so that side keeps its size.
    EXPECT_FLOAT_EQ(sampled.GetMax().y, 1.0f);
    // The default sample (no box projection) keeps its unbounded box.
    EXPECT_TRUE(std::isinf(out.probes[1].boxExtents.x));
}

TEST_F(ReflectionProbeChoiceTest, AnAnchorCarryingAProbeUsesItAloneInTheNodeAndTheQuery)
{
    // This probe has the higher importance and covers the origin, so it would win a choice made by
    // box. The anchor has to override that.
    MakeProbe(Box(0, 0, 0, 5, 5, 5), 3);
    ReflectionProbe& anchorProbe = MakeProbe(Box(100, 0, 0, 1, 1, 1), 1);
    // Brings the context and the probe indexes up to date before SetupLighting and the checks
    // below read them.
    Rebuilt();
    GameObject* rendererObject = CreateGameObject("Renderer", true, 0, "Transform", "MeshRenderer", nullptr);
    m_Made.push_back(rendererObject);
    auto& renderer = *static_cast<MeshRenderer*>(rendererObject->QueryComponentByType(*TypeOf<MeshRenderer>()));
    renderer.SetReflectionProbeUsage(2);
    renderer.m_ProbeAnchor = PPtr<Transform>(
        static_cast<Transform*>(anchorProbe.GetGameObjectPtr()->QueryComponentByType(*TypeOf<Transform>())));

    RenderNode node{};
    // The usage set on the renderer reaches the node in rendererFlags, so the data is copied
    // before the lighting setup and the probe lookup use the node.
    node.rendererData = renderer.GetRendererData();
    RenderNode::SetupLighting(renderer, node);
    EXPECT_EQ(node.reflectionProbeIndices[0], anchorProbe.GetProbeIndex());
    EXPECT_EQ(node.reflectionProbeIndices[1], 1);
    const ReflectionProbesContext& context = GetReflectionProbes()->GetContext();
    ReflectionProbeSampleData out;
    EXPECT_EQ(GetRenderNodeReflectionProbeData(context, node, context.defaultSampleData, out), 1);
    EXPECT_EQ(out.probes[0].boxCenter.x, 100.0f);
    // Usage 2 would blend by overlap, and the anchor's probe is far from the origin. The factor is
    // 1 all the same, because an anchored probe is not weighed by its box.
    EXPECT_EQ(out.blendFactor, 1.0f);

    // Usage 0 copies the default record.
    node.rendererData.rendererFlags &= ~uint32_t(kRendererReflectionProbeMask);
    EXPECT_EQ(GetRenderNodeReflectionProbeData(context, node, context.defaultSampleData, out), 0);
    EXPECT_EQ(std::memcmp(&out, &context.defaultSampleData, sizeof(out)), 0);

    // The query gets the same anchor with bounds at the origin, well inside the other probe, and
    // must still return a single entry for the anchor's probe.
    dynamic_array<ReflectionProbeBlendInfo> closest;
    GetReflectionProbes()->GetClosestReflectionProbes(Box(0, 0, 0, 1, 1, 1), static_cast<Transform*>(renderer.m_ProbeAnchor),
                                                      1, closest);
    ASSERT_EQ(closest.size(), 1u);
    EXPECT_EQ(closest[0].probe, &anchorProbe);
    EXPECT_EQ(closest[0].weight, 1.0f);
}

TEST_F(ReflectionProbeChoiceTest, ClosestProbesQueryWeighsTheFirstTwo)
{
    MakeProbe(Box(0, 0, 0, 10, 10, 10));
    MakeProbe(Box(1, 0, 0, 1, 1, 1));
    // Spans -2 to 0 in x and exceeds the bounds in y and z, so it shares 1 x 2 x 2 = 4 with them,
    // as much as the probe before it.
    MakeProbe(Box(-1, 0, 0, 1, 2, 2));
    const AABB bounds = Box(0, 0, 0, 1, 1, 1);
    dynamic_array<ReflectionProbeBlendInfo> closest;
    // Usage 0 gives an empty list even though three probes overlap the bounds.
    GetReflectionProbes()->GetClosestReflectionProbes(bounds, nullptr, 0, closest);
    EXPECT_TRUE(closest.empty());

    GetReflectionProbes()->GetClosestReflectionProbes(bounds, nullptr, 1, closest);
    ASSERT_EQ(closest.size(), 3u);
    // Overlaps 8, 4 and 4: the wide probe first, then either of the two equal ones.
    const ReflectionProbe& second = *static_cast<ReflectionProbe*>(closest[1].probe);
    const ReflectionProbe& first = *static_cast<ReflectionProbe*>(closest[0].probe);
    // The arguments are the second probe's importance and box, the first one's box, overlap 8 and
    // importance 1, then the second one's overlap 4 and the usage. The second box lies inside the
    // wide one, so by the nesting rule it takes 4 / 8 = 0.5 and leaves 0.5 to the first.
    const float factor = CalculateProbeBlendFactor(bounds, second.GetImportance(), second.GetBounds(), first.GetBounds(), 8.0f,
                                                   1, 4.0f, 1);
    EXPECT_FLOAT_EQ(closest[0].weight, factor);
    EXPECT_FLOAT_EQ(closest[1].weight, 1.0f - factor);
    // Probes after the second stay in the list with weight 0, so the list length is not the number
    // of probes that contribute.
    EXPECT_EQ(closest[2].weight, 0.0f);
    EXPECT_EQ(first.GetBounds().m_Extent.x, 10.0f);
    // Scripts reach the same answer through the renderers' probe query the manager installs.
    dynamic_array<ReflectionProbeBlendInfo> viaQuery;
    GetClosestReflectionProbes(bounds, nullptr, 1, viaQuery);
    ASSERT_EQ(viaQuery.size(), closest.size());
    // The order of the two equal probes is left open, but both ways of asking have to settle on
    // the same one.
    for (size_t i = 0; i < closest.size(); ++i)
    {
        EXPECT_EQ(viaQuery[i].probe, closest[i].probe);
        EXPECT_EQ(viaQuery[i].weight, closest[i].weight);
    }

    // The list still holds three entries from the query above. A size of 3 afterwards shows that
    // the call replaces its contents rather than adding to them.
    GetReflectionProbes()->GetClosestReflectionProbes(bounds, nullptr, 3, closest);
    ASSERT_EQ(closest.size(), 3u);
    // Usage 3 does not blend: the first probe takes the full weight.
    EXPECT_EQ(closest[0].weight, 1.0f);
    EXPECT_EQ(closest[1].weight + closest[2].weight, 0.0f);
}

TEST_F(ReflectionProbeChoiceTest, OverlapVolumesAndBlendFactors)
{
    struct Case
    {
        AABB a, b;
        float volume;
    };
    // Separate boxes give -1 and touching ones a tiny positive volume, so a test for > 0 keeps a
    // touching probe. Partial overlap is 1 x 2 x 2 = 4, and a box wholly inside another gives its
    // own volume, 8.
    const Case cases[] = {
        {Box(0, 0, 0, 1, 1, 1), Box(3, 0, 0, 1, 1, 1), -1.0f},   // apart
        {Box(0, 0, 0, 1, 1, 1), Box(2, 0, 0, 1, 1, 1), 0.00001f}, // touching
        {Box(0, 0, 0, 1, 1, 1), Box(1, 0, 0, 1, 1, 1), 4.0f},
        {Box(0, 0, 0, 1, 1, 1), Box(0, 0, 0, 5, 5, 5), 8.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(CalculateBoxOverlapVolume(c.a, c.b), c.volume);
        // The same pair with the boxes swapped, because the result must not depend on which is the
        // probe.
        EXPECT_FLOAT_EQ(CalculateBoxOverlapVolume(c.b, c.a), c.volume);
    }
    // Its volume of 8 is the divisor for usage 2. Weights 3 and 1 below give 3 / (3 + 1) = 0.75.
    const AABB renderer = Box(0, 0, 0, 1, 1, 1);
    // Passed with importance -1 and overlap 0 where there is no second probe.
    const AABB zero = Box(0, 0, 0, 0, 0, 0);
    // Partly overlapping equal boxes share by weight; one probe with usage 2 is clamped.
    EXPECT_FLOAT_EQ(CalculateProbeBlendFactor(renderer, 1, Box(-1, 0, 0, 1, 1, 1), Box(1, 0, 0, 1, 1, 1), 3, 1, 1, 1),
                    0.75f);
    // An overlap of 20 against the volume 8 would give 2.5, which is cut to 1.
    EXPECT_FLOAT_EQ(CalculateProbeBlendFactor(renderer, -1, zero, Box(0, 0, 0, 9, 9, 9), 20, 1, 0, 2), 1.0f);
    // Under usage 2 this overlap would give 2 / 8 = 0.25; usage 1 has nothing to blend with and
    // gives 1.
    EXPECT_FLOAT_EQ(CalculateProbeBlendFactor(renderer, -1, zero, Box(0, 0, 0, 9, 9, 9), 2, 1, 0, 1), 1.0f);
}

// The choice keeps exactly the probes the overlap volume keeps: touching on either side of each
// axis, one float step apart, a NaN centre (weighs the minimum) and unbounded extents. Extents
// differ per axis so a box read with its axes mixed up picks the wrong probes.
TEST(ReflectionProbeChoice, KeepsExactlyTheBoxesTheOverlapVolumeKeeps)
{
    // The sides are 2, 4 and 6, so the volume is 48, the divisor in the last check.
    const AABB renderer = Box(0, 0, 0, 1, 2, 3);
    const float probeExtent[3] = {0.5f, 1.5f, 2.5f}, rendererExtent[3] = {1, 2, 3};
    struct Case
    {
        Vector3f centre;
        Vector3f extent;
        bool kept;
    };
    std::vector<Case> cases;
    for (int axis = 0; axis < 3; ++axis)
        for (const float side : {-1.0f, 1.0f})
        {
            // Touching: the probe's near face on the renderer's face.
            Vector3f centre(0.0f, 0.0f, 0.0f);
            // For the x axis this is 1 + 0.5 = 1.5 on either side. These sums are exact in float,
            // so the faces really coincide.
            centre[axis] = side * (rendererExtent[axis] + probeExtent[axis]);
            cases.push_back({centre, Vector3f(0.5f, 1.5f, 2.5f), true});
            // The infinity carries the sign of the side, so the step goes away from the renderer
            // and opens the smallest gap a float can hold.
            centre[axis] = std::nextafter(centre[axis], side * INFINITY);
            cases.push_back({centre, Vector3f(0.5f, 1.5f, 2.5f), false});
        }
    cases.push_back({Vector3f(NAN, 0.0f, 0.0f), Vector3f(0.5f, 1.5f, 2.5f), true});
    cases.push_back({Vector3f(50.0f, -50.0f, 50.0f), Vector3f(INFINITY, INFINITY, INFINITY), true});
    // An ordinary partial overlap: 0 to 1, -1 to 2 and -2 to 3 give 1 x 3 x 5 = 15, a factor of 15
    // / 48 = 0.3125.
    cases.push_back({Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.5f, 1.5f, 2.5f), true});

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(i);
        const AABB box(cases[i].centre, cases[i].extent);
        const float volume = CalculateBoxOverlapVolume(box, renderer);
        // Checks the table against the overlap function first, so a later mismatch lies in the
        // choice itself.
        ASSERT_EQ(volume > 0.0f, cases[i].kept);
        ReflectionProbesContext context;
        // The context is filled by hand, without the manager. cubeBoxes and cubeData are parallel
        // arrays, so each box needs its data at the same index.
        context.cubeBoxes.push_back(box);
        context.cubeData.push_back(
            ReflectionProbeData{7, kNeutralReflectionDecodeValues, cases[i].centre, 0.0f, 1});
        // The ids 7 and 999 are arbitrary markers that tell the probe from the default.
        context.defaultSampleData = BuildDefaultReflectionProbeSampleData(999);
        ReflectionProbeSampleData out;
        context.CalculateSampleData(renderer, -1, -1, 2, out);
        EXPECT_EQ(out.probes[0].textureID, cases[i].kept ? 7 : 999);
        // With usage 2 and a single probe the factor is the covered fraction of the renderer,
        // computed here from the same volume the overlap function returned.
        EXPECT_EQ(out.blendFactor, cases[i].kept ? std::clamp(volume / 48.0f, 0.0f, 1.0f) : 0.0f);
    }
}

TEST_F(ReflectionProbeChoiceTest, ComponentLimitsAndMessages)
{
    ReflectionProbe& probe = MakeProbe(Box(0, 0, 0, 1, 1, 1));
    {
        LogCapture log;
        // The setter clamps and logs at once, unlike a stored negative value, which is corrected
        // silently further down.
        probe.SetImportance(-5);
        EXPECT_EQ(probe.GetImportance(), 0);
        EXPECT_EQ(log.CountContaining("Reflection Probe importance should be positive. The new value will be 0."), 1u);
    }
    // The far plane is put in front of the near one on purpose; the consistency check moves it to
    // 0.00001 beyond the near plane, 0.30001.
    probe.SetNearClip(0.3f);
    probe.SetFarClip(0.2f);
    probe.SetResolution(1);
    probe.SetShadowDistance(-1.0f);
    probe.CheckConsistency();
    EXPECT_FLOAT_EQ(probe.GetFarClip(), 0.30001f);
    EXPECT_EQ(probe.GetResolution(), 2);
    EXPECT_EQ(probe.GetShadowDistance(), 0.0f);
    probe.SetNearClip(0.0f);
    probe.CheckConsistency();
    EXPECT_FLOAT_EQ(probe.GetNearClip(), 0.01f);
    {
        LogCapture log;
        probe.SetMode(7);
        // An unknown mode yields no texture, and setting the mode and asking for the texture log
        // one message between them. A valid mode is set again before the probe is stored.
        EXPECT_EQ(probe.GetTexture(), 0);
        EXPECT_EQ(log.CountContaining("Unknown probe mode: 7"), 1u);
    }

    // Stored values: a version-1 intensity is taken to gamma space, a negative importance
    // becomes 0 without a message.
    VersionOneProbeLayout old;
    const RenderingStoredForm oldForm = WriteRenderingStoredForm(
        [&](auto& transfer) { TransferObjectRoot(transfer, old, "ReflectionProbe"); });
    ReflectionProbe& read = MakeProbe(Box(0, 0, 0, 1, 1, 1));
    // Capturing starts after the probe is made, so the count of 0 covers just the read and the
    // consistency check.
    LogCapture log;
    SafeReadRenderingStoredForm(oldForm, read);
    read.CheckConsistency();
    EXPECT_EQ(read.GetImportance(), 0);
    EXPECT_NEAR(read.GetIntensityMultiplier(), LinearToGammaSpace(0.25f), 1e-6f);
    EXPECT_EQ(log.Count(), 0u);

    // The own form reads back field for field.
    probe.SetMode(kReflectionProbeRealtime);
    probe.SetBoxOffset(Vector3f(1, 2, 3));
    probe.SetCullingMask(0x30u);
    probe.SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    probe.SetBoxProjection(true);
    const RenderingStoredForm form =
        WriteRenderingStoredForm([&](auto& transfer) { probe.VirtualTransfer(transfer); });
    // The version separates this form from the old layout, so its intensity is not converted a
    // second time.
    EXPECT_EQ(form.tree->Root().GetNode().m_Version, 2);
    // A fresh probe, so the values checked below have to come from the stored form.
    ReflectionProbe& copy = MakeProbe(Box(0, 0, 0, 1, 1, 1));
    SafeReadRenderingStoredForm(form, copy);
    EXPECT_EQ(copy.GetMode(), kReflectionProbeRealtime);
    EXPECT_EQ(copy.GetBoxOffset().z, 3.0f);
    EXPECT_EQ(copy.GetCullingMask(), 0x30u);
    EXPECT_FLOAT_EQ(copy.GetBackgroundColor().a, 0.4f);
    EXPECT_TRUE(copy.GetBoxProjection());
    // The far plane was corrected before the write, so the corrected value is what comes back.
    EXPECT_FLOAT_EQ(copy.GetFarClip(), 0.30001f);
}
