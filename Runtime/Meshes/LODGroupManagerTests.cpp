// The LOD group manager over live groups registered with the global manager: switch distances,
// bias and the maximum level, forcing, cross-fades (by width, percentage and animated), the
// renderer fade, and the per-camera state's reuse, removal and lifetime.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/LODGroupTestSupport.h"

#include <bit>
#include <cmath>

namespace
{
// Puts live groups on game objects, runs culling passes at chosen distances and times, and checks
// the mask and fade the manager returns. The base's Select does a pass: it calls
// GetLODDataForCamera and reads the arrays at the group's index, where bit i of the mask stands
// for level i. Without a camera id it takes a new one, so the pass has no history; tests about
// state over time pass fixed ids.
class LODGroupManagerTest : public LODGroupTestBase
{
};

struct DistanceCase
{
    float bias;
    float distance;
    uint8_t mask;
};
} // namespace

// A switch distance is world size over screen height, 2 / 0.5 = 4. With the view's factor of about
// 1.1547, 3.46 counts as 3.995 and 3.47 as 4.007.
TEST_F(LODGroupManagerTest, OneHalfHeightLevelOfAWorldSizeTwoSwitchesAtFourAndShowsUpToAbout3464)
{
    LODGroup& group = MakeGroup();
    group.SetSize(2.0f);
    group.SetLODs(Levels({0.5f}));
    const LODGroupEntry& entry = GetLODGroupManager()->GetEntry(group.GetLODGroupIndex());
    EXPECT_FLOAT_EQ(entry.lodDistances[0], 4.0f);
    EXPECT_FLOAT_EQ(entry.maxDistance, 4.0f);
    EXPECT_EQ(Select(group, Perspective(3.46f)).first, 0x1);
    EXPECT_EQ(Select(group, Perspective(3.47f)).first, 0x0);
}

TEST_F(LODGroupManagerTest, ThreeLevelsSwitchAtTheirDistancesAndABiasOfTwoDoublesThem)
{
    LODGroup& group = MakeGroup();
    group.SetLODs(Levels({0.6f, 0.3f, 0.1f}));
    const LODGroupEntry& entry = GetLODGroupManager()->GetEntry(group.GetLODGroupIndex());
    EXPECT_NEAR(entry.lodDistances[0], 1.6667f, 1e-4f);
    EXPECT_NEAR(entry.lodDistances[1], 3.3333f, 1e-4f);
    EXPECT_NEAR(entry.lodDistances[2], 10.0f, 1e-4f);
    EXPECT_NEAR(entry.maxDistance, 10.0f, 1e-4f);
    EXPECT_EQ(entry.lodCount, 3u);

    // The camera's 60 degrees scale the distance by 2 tan(30 degrees), about 1.1547.
    const DistanceCase cases[] = {
        {1.0f, 1.0f, 0x1}, {1.0f, 1.44f, 0x1}, {1.0f, 1.45f, 0x2}, {1.0f, 2.5f, 0x2}, {1.0f, 8.0f, 0x4},
        {1.0f, 8.7f, 0x0}, {2.0f, 2.5f, 0x1},  {2.0f, 5.0f, 0x2},  {2.0f, 16.0f, 0x4}, {2.0f, 17.4f, 0x0},
    };
    for (const DistanceCase& c : cases)
    {
        // The bias applies at selection, without registering the group again. Select's new camera
        // for each row keeps masks of the former bias from being reused.
        GetLODGroupManager()->SetLODBias(c.bias);
        const auto [mask, fade] = Select(group, Perspective(c.distance));
        EXPECT_EQ(mask, c.mask) << "bias " << c.bias << " at " << c.distance;
        EXPECT_EQ(fade, 0.0f);
    }
}

// With the walk starting at level 1, a camera close enough for level 0 gets 0x2. A start of 3
// leaves no level to test, and 9 shows that values past the count end the same way.
TEST_F(LODGroupManagerTest, TheMaximumLevelStartsTheWalkAndAtTheLevelCountHidesTheGroup)
{
    LODGroup& group = MakeGroup();
    group.SetLODs(Levels({0.6f, 0.3f, 0.1f}));
    GetLODGroupManager()->SetMaximumLOD(1);
    EXPECT_EQ(Select(group, Perspective(0.5f)).first, 0x2);
    GetLODGroupManager()->SetMaximumLOD(3);
    EXPECT_EQ(Select(group, Perspective(0.5f)).first, 0x0);
    GetLODGroupManager()->SetMaximumLOD(9);
    EXPECT_EQ(Select(group, Perspective(0.5f)).first, 0x0);
}

TEST_F(LODGroupManagerTest, AForcedLevelShowsAtEveryDistanceUntilAutomaticSelectionReturns)
{
    LODGroup& group = MakeGroup();
    group.SetLODs(Levels({0.6f, 0.3f, 0.1f}));
    group.ForceLOD(1);
    // By distance these would give level 0, level 1 and a hidden group, so 0x2 for the three of
    // them shows that distance has no say.
    for (float distance : {0.1f, 2.5f, 50.0f})
    {
        const auto [mask, fade] = Select(group, Perspective(distance));
        EXPECT_EQ(mask, 0x2) << distance;
        EXPECT_EQ(fade, 0.0f);
    }
    group.ForceLOD(-1);
    EXPECT_EQ(Select(group, Perspective(0.1f)).first, 0x1);
    EXPECT_EQ(Select(group, Perspective(50.0f)).first, 0x0);

    LogCapture log;
    group.ForceLOD(3);
    EXPECT_EQ(log.CountContaining("SetLODs: Attempting to force a LOD outside the number available LODs"), 1u);
    EXPECT_EQ(GetLODGroupManager()->GetEntry(group.GetLODGroupIndex()).forcedLODMask, 0u);
}

TEST_F(LODGroupManagerTest, ACrossFadeOverHalfTheFirstRangeSetsBothLevelsAndFallsFromOneToZero)
{
    LODGroup& group = MakeGroup();
    std::vector<LOD> levels = Levels({0.6f, 0.3f});
    // The width is a fraction of the level's range in screen height. Level 0 runs from 1 down to
    // 0.6, so half of it begins the fade at 0.8, which is distance 1.25. From there to the switch
    // at 1.66667 is 0.41667.
    levels[0].fadeTransitionWidth = 0.5f;
    group.SetLODs(levels);
    group.SetFadeMode(kLODFadeCrossFade);
    const LODGroupEntry& entry = GetLODGroupManager()->GetEntry(group.GetLODGroupIndex());
    const float width = std::bit_cast<float>(entry.lodFadeParams[0]);
    EXPECT_NEAR(width, 0.41667f, 1e-4f);
    EXPECT_EQ(entry.lodFadeParams[1], 0u) << "no width on the last level";

    // The fade is the distance left to the switch over the width: 1.45 gives about 0.52. The rows
    // at 1.2 and 1.7 lie outside 1.25 to 1.66667, so they have one bit and no fade.
    struct
    {
        float r;
        uint8_t mask;
        float fade;
    } const cases[] = {{1.2f, 0x1, 0.0f},
                       {1.26f, 0x3, (1.66667f - 1.26f) / 0.41667f},
                       {1.45f, 0x3, (1.66667f - 1.45f) / 0.41667f},
                       {1.66f, 0x3, (1.66667f - 1.66f) / 0.41667f},
                       {1.7f, 0x2, 0.0f}};
    for (const auto& c : cases)
    {
        const auto [mask, fade] = Select(group, Orthographic(c.r));
        EXPECT_EQ(mask, c.mask) << c.r;
        EXPECT_NEAR(fade, c.fade, 1e-3f) << c.r;
    }
}

TEST_F(LODGroupManagerTest, AGroupOfAboutZeroWorldSizeGetsNoFadeParameters)
{
    LODGroup& group = MakeGroup();
    std::vector<LOD> levels = Levels({0.6f, 0.3f});
    levels[0].fadeTransitionWidth = 0.5f;
    group.SetLODs(levels);
    group.SetFadeMode(kLODFadeCrossFade);
    // Shrinking comes after the fade mode is set, so a width worked out for size 1 must be
    // replaced by 0, not left behind.
    group.SetSize(0.0000005f);
    const LODGroupEntry& entry = GetLODGroupManager()->GetEntry(group.GetLODGroupIndex());
    EXPECT_EQ(entry.lodFadeParams[0], 0u);
    EXPECT_EQ(entry.lodFadeParams[1], 0u);
    group.SetFadeMode(kLODFadeSpeedTree);
    EXPECT_EQ(entry.lodFadeParams[0], 0u);
}

TEST_F(LODGroupManagerTest, APercentageFadeMarksTheLevelsBeforeTheLastAndFadesAcrossEachRange)
{
    LODGroup& group = MakeGroup();
    group.SetLODs(Levels({0.5f, 0.25f, 0.1f}));
    group.SetFadeMode(kLODFadeSpeedTree);
    const LODGroupEntry& entry = GetLODGroupManager()->GetEntry(group.GetLODGroupIndex());
    EXPECT_EQ(entry.lodFadeParams[0], kLODFadePercentage);
    EXPECT_EQ(entry.lodFadeParams[1], kLODFadePercentage);
    EXPECT_EQ(entry.lodFadeParams[2], 0u);
    // Level 1 spans relative distances 2 to 4.
    const auto [mask, fade] = Select(group, Orthographic(3.0f));
    // 3 is midway between 2 and 4, hence 0.5. Unlike a cross-fade, a percentage fade sets one bit.
    EXPECT_EQ(mask, 0x2);
    EXPECT_FLOAT_EQ(fade, 0.5f);
    // A single level's percentage reaches the renderer as a non-positive fade.
    EXPECT_FLOAT_EQ(CalculateLODFade(0x2, mask, fade), -0.5f);
}

// In a pair of levels, a renderer in the finer one gets the fade and one in the coarser gets 1 -
// fade, both held within 0.0001 to 0.9999 so they stay positive and distinct from the non-positive
// percentage form. A renderer in both levels gets 0. So does a group mask of three bits or none,
// and a negative percentage.
TEST_F(LODGroupManagerTest, TheRendererFadeFollowsItsLevelsInTheGroupsCrossFade)
{
    struct
    {
        uint32_t renderer;
        uint8_t group;
        float fade;
        float expected;
    } const cases[] = {
        {0x1, 0x3, 0.25f, 0.25f},   {0x2, 0x3, 0.25f, 0.75f},   {0x3, 0x3, 0.25f, 0.0f},
        {0x1, 0x3, 0.5f, 0.4999f},  {0x2, 0x3, 0.5f, 0.4999f},  {0x1, 0x3, 0.0f, 0.0001f},
        {0x2, 0x3, 0.0f, 0.9999f},  {0x4, 0xC, 1.0f, 0.9999f},  {0x8, 0xC, 0.9f, 0.1f},
        {0x1, 0x1, 0.3f, -0.3f},    {0x1, 0x1, -0.2f, 0.0f},    {0x1, 0x7, 0.5f, 0.0f},
        {0x1, 0x0, 0.5f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CalculateLODFade(c.renderer, c.group, c.fade), c.expected)
            << std::hex << c.renderer << " in " << int(c.group) << " at " << c.fade;
}

TEST_F(LODGroupManagerTest, ACameraCulledAgainWithinAMillisecondReusesItsMasksAndAnimatedFadesWait)
{
    LODGroup& group = MakeGroup();
    group.SetLODs(Levels({0.6f, 0.3f}));
    group.SetFadeMode(kLODFadeCrossFade);
    group.SetAnimateCrossFading(true);
    const LODGroupEntry& entry = GetLODGroupManager()->GetEntry(group.GetLODGroupIndex());
    EXPECT_EQ(entry.lodFadeParams[0], kLODFadeAnimated);
    EXPECT_EQ(entry.lodFadeParams[1], kLODFadeAnimatedFromFiner);

    // A fixed id ties the passes to one state. The first pass has no earlier level to fade from,
    // so it shows level 0 alone.
    const InstanceID camera = 910001;
    EXPECT_EQ(Select(group, Orthographic(1.0f), 0.1f, 10.0, camera).first, 0x1);
    // Moving to the coarser level starts a fade from 1 ...
    auto [mask, fade] = Select(group, Orthographic(2.0f), 0.1f, 10.01, camera);
    EXPECT_EQ(mask, 0x3);
    EXPECT_FLOAT_EQ(fade, 1.0f);
    // ... which a pass within 1 ms does not advance, even at another distance.
    std::tie(mask, fade) = Select(group, Orthographic(1.0f), 0.1f, 10.0105, camera);
    EXPECT_EQ(mask, 0x3);
    EXPECT_FLOAT_EQ(fade, 1.0f);
    // Each later pass steps by deltaTime / duration (0.2) until the coarser level is alone.
    std::tie(mask, fade) = Select(group, Orthographic(2.0f), 0.1f, 10.02, camera);
    EXPECT_EQ(mask, 0x3);
    EXPECT_NEAR(fade, 0.8f, 1e-5f);
    // Four more steps of 0.2 take 0.8 down to 0; any pass after that must leave the settled level
    // as it is.
    for (double now = 10.03; now < 10.08; now += 0.01)
        std::tie(mask, fade) = Select(group, Orthographic(2.0f), 0.1f, now, camera);
    EXPECT_EQ(mask, 0x2);
    EXPECT_EQ(fade, 0.0f);
    // Beyond the last level the group fades out through the bit above it.
    std::tie(mask, fade) = Select(group, Orthographic(4.0f), 0.1f, 10.1, camera);
    // Distance 4 is past the last limit of 3.3333. 0x6 is bits 1 and 2, and with two levels bit 2
    // stands for the hidden state.
    EXPECT_EQ(mask, 0x6);
    EXPECT_FLOAT_EQ(fade, 1.0f);
}

TEST_F(LODGroupManagerTest, AnimatedCrossFadingIsRefusedForEightLevels)
{
    LODGroup& group = MakeGroup();
    group.SetLODs(Levels({0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}));
    group.SetFadeMode(kLODFadeCrossFade);
    LogCapture log;
    // Eight levels fill the eight bits of the mask, leaving none above the last level to fade out
    // through. After the refusal the words hold plain widths, which are 0 here.
    group.SetAnimateCrossFading(true);
    EXPECT_EQ(log.CountContaining("Animated Cross-fading is disabled for LODGroups with 8 LODs."), 1u);
    const LODGroupEntry& entry = GetLODGroupManager()->GetEntry(group.GetLODGroupIndex());
    for (int i = 0; i < kMaximumLODLevels; ++i)
        EXPECT_EQ(entry.lodFadeParams[i], 0u) << i;
}

TEST_F(LODGroupManagerTest, StaleCameraStatesAreDroppedButNeverThatOfTheCameraBeingCulled)
{
    LODGroup& group = MakeGroup();
    group.SetLODs(Levels({0.6f, 0.3f}));
    LODGroupManager& manager = *GetLODGroupManager();
    const int before = manager.GetCameraDataCount();
    Select(group, Orthographic(1.0f), 0.0f, 20.0, 920001);
    Select(group, Orthographic(1.0f), 0.0f, 20.4, 920002);
    // The fade duration of 0.5 s set in SetUp is the age limit: the first state is 0.6 s old, the
    // second 0.2 s.
    manager.RemoveStaleCameraData(920002, 20.6);
    EXPECT_EQ(manager.GetCameraDataCount(), before + 1) << "the first camera is older than 0.5 s";

    // A duration below the refresh interval: the state the pass just returned must stay.
    manager.SetCrossFadeAnimationDuration(0.0001f);
    const LODDataArray data = manager.GetLODDataForCamera(Orthographic(2.0f), 920002, 0.0f, 21.0);
    // The state is 0.0005 s old, past the limit of 0.0001 s but inside the 1 ms reuse window.
    // Naming its camera keeps it; the later call with 0 protects no camera here, so the state
    // goes.
    manager.RemoveStaleCameraData(920002, 21.0005);
    EXPECT_EQ(manager.GetCameraDataCount(), before + 1);
    EXPECT_EQ(data.masks[group.GetLODGroupIndex()], 0x2);
    manager.RemoveStaleCameraData(0, 21.0005);
    EXPECT_EQ(manager.GetCameraDataCount(), before);
}

TEST_F(LODGroupManagerTest, RemovingAnEntryMovesTheLastOneDownInTheManagerAndEveryCamera)
{
    LODGroup& first = MakeGroup();
    first.SetLODs(Levels({0.6f, 0.3f}));
    LODGroup& last = MakeGroup();
    MeshRenderer& renderer = MakeRenderer();
    last.SetLODs(Levels({0.6f, 0.3f}, {{}, {&renderer}}));
    // Forcing level 1 tells the two groups apart: at distance 1 the first would give 0x1 and this
    // one gives 0x2.
    last.ForceLOD(1);
    ProcessPendingRenderers(true);
    ASSERT_TRUE(renderer.IsInScene());
    const int firstIndex = first.GetLODGroupIndex();
    ASSERT_EQ(last.GetLODGroupIndex(), GetLODGroupManager()->GetLODGroupCount() - 1);
    EXPECT_EQ(Select(last, Orthographic(1.0f), 0.0f, 30.0, 930001).first, 0x2);

    first.SetEnabled(false);
    EXPECT_EQ(first.GetLODGroupIndex(), 0);
    EXPECT_EQ(last.GetLODGroupIndex(), firstIndex);
    EXPECT_EQ(GetRendererScene().GetRendererNode(renderer.GetSceneHandle()).lodGroupIndex, firstIndex);
    // The same camera and time as the pass above, so the stored masks are reused, not computed
    // anew, and a mask left at the old index would show.
    const LODDataArray data = GetLODGroupManager()->GetLODDataForCamera(Orthographic(1.0f), 930001, 0.0f, 30.0);
    EXPECT_EQ(data.count, GetLODGroupManager()->GetLODGroupCount());
    EXPECT_EQ(data.masks[firstIndex], 0x2) << "the camera's mask moved with the entry";
}
