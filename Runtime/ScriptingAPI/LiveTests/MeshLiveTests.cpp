// Scripts editing meshes over the real runtime: a mesh built from arrays and split into
// sub-meshes, bounds, skin data and texture coordinates through lists, the refusal of a negative sub-mesh count, and a non-readable mesh loaded from a
// folder our builder wrote refusing RecalculateBounds.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ScriptingAPI/LiveTests/MeshLiveTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Each test makes a mesh natively or loads one, lets a managed probe method work on it, and
// compares what the probe reports with expected values. Most probes flatten their answers into one
// float array, which is copied into a vector; the blend shape refusals come back as text instead.
// Several tests then read the native mesh as well, so that a value the script merely kept on its
// own side would not pass. Meshes made directly in a test are destroyed at its end, while loaded
// ones are left to the fixture's TearDown.
constexpr const char* kMeshProbe = "Assembly - Probe.dll";

// Uses the fixture's default recording device and gives the tests below their own suite name.
class MeshLive : public MeshLiveTest<>
{
};
} // namespace

TEST_F(MeshLive, AScriptBuildsAMeshReadsItBackAndSplitsItIntoSubMeshes)
{
    ScriptingInvocation call(kMeshProbe, "", "MeshProbe", "BuildQuad");
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    ASSERT_NE(array, nullptr);
    const float* got = static_cast<const float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)));
    // The pointer leads into the managed array, so the values are copied out at once. The array
    // length counts elements, which makes got + length the end of the range.
    const std::vector<float> answers(got, got + GetScriptingArrayLength(array));
    // The array holds 1 + 12 + 8 + 6 + 1 + 6 = 34 floats. Comparing whole vectors checks the
    // length too, so a missing or extra answer fails as well.
    const std::vector<float> expected = {4,                                  // vertex count
                                         0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, // vertices
                                         0, 0, 1, 0, 1, 1, 0, 1,             // uv
                                         0, 1, 2, 0, 2, 3,                   // triangles
                                         2,                                  // sub-meshes
                                         0, 1, 2, 0, 2, 3};                  // per sub-mesh
    EXPECT_EQ(answers, expected);
}

TEST_F(MeshLive, NegativeSubMeshCountsAndNonReadableRecalculationsAreRefusedWithTheirMessages)
{
    Mesh* quad = MakeBuilderMesh("script quad");
    // The capture has to exist before the probe runs, and it stays open for both halves of the
    // test. The two messages differ, so their counts don't mix.
    LogCapture log;
    ScriptingInvocation negative(kMeshProbe, "", "MeshProbe", "SetSubMeshCount");
    negative.AddObject(ScriptingWrapperFor(quad));
    negative.AddInt(-1);
    negative.Invoke();
    EXPECT_EQ(log.CountContaining("subMeshCount can't be set to negative value"), 1u);
    // The refused call leaves the count the builder gave the mesh.
    EXPECT_EQ(quad->GetSubMeshCount(), 1);
    DestroyObjectChecked(quad, true);

    Mesh* loaded = LoadHiddenGrid();
    ASSERT_NE(loaded, nullptr);
    // The bounds are taken after loading and before the call, so the comparison at the end shows
    // whether the refused call changed the extent.
    const AABB before = loaded->GetLocalAABB();
    ScriptingInvocation recalculate(kMeshProbe, "", "MeshProbe", "RecalculateBounds");
    recalculate.AddObject(ScriptingWrapperFor(loaded));
    recalculate.Invoke();
    EXPECT_EQ(log.CountContaining("Not allowed to call RecalculateBounds() on mesh 'hidden grid'"), 1u);
    EXPECT_EQ(loaded->GetLocalAABB().m_Extent, before.m_Extent);
}

TEST_F(MeshLive, AScriptSetsBoundsSkinDataAndUVListsAndReadsThemBack)
{
    Mesh* mesh = MakeBuilderMesh("script skin");
    LogCapture log;
    ScriptingInvocation call(kMeshProbe, "", "MeshProbe", "SkinBoundsAndUVLists");
    call.AddObject(ScriptingWrapperFor(mesh));
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    ASSERT_NE(array, nullptr);
    const float* got = static_cast<const float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)));
    const std::vector<float> answers(got, got + GetScriptingArrayLength(array));
    // Three vertices explain the sizes here: three bone weights, and a uv list of 3 entries
    // followed by 3 * 3 = 9 components.
    const std::vector<float> expected = {1, 2, 3, 4, 5, 6,         // bounds
                                         2, 7,                     // bind poses
                                         3, 0.75f, 12,             // bone weights
                                         3,                        // kept after a wrong count
                                         3, 1, 2, 3, 4, 5, 6, 7, 8, 9, // uv set 1 through lists
                                         0};                       // a set with no data
    EXPECT_EQ(answers, expected);
    // The array of the wrong size is logged once and dropped, which is why the probe still reports
    // 3 weights afterwards.
    EXPECT_EQ(log.CountContaining("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size "
                                  "as the Mesh.vertices array."),
              1u);
    // The script's values reached the native mesh.
    EXPECT_EQ(mesh->GetLocalAABB().m_Center, Vector3f(1, 2, 3));
    // This size check is an ASSERT because the next line indexes the array; the bone weights below
    // follow the same pattern.
    ASSERT_EQ(mesh->GetBindposes().size(), 2u);
    EXPECT_EQ(mesh->GetBindposes()[0].Get(0, 3), 7.f);
    ASSERT_EQ(mesh->GetSharedMeshData()->m_BoneWeights.size(), 3u);
    EXPECT_EQ(mesh->GetSharedMeshData()->m_BoneWeights[1].boneIndex[3], 11);
    // Three components per vertex show that the list's vectors were stored whole, not cut down to
    // two.
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension, 3);
    DestroyObjectChecked(mesh, true);
}

// A list is never sized past its backing array (a short one is grown, keeping its elements; a
// null list raises), and a channel is never read into an array shorter than the mesh's vertices:
// either would reach past managed memory.
TEST_F(MeshLive, TheListAndChannelNativesStayInsideTheManagedArrays)
{
    Mesh* quad = MakeBuilderMesh("script bounds");
    // With a single vertex the only array shorter than the mesh would be an empty one, so the
    // probe needs a mesh with more.
    ASSERT_GT(quad->GetVertexCount(), 1u);
    ScriptingInvocation call(kMeshProbe, "", "MeshProbe", "ListAndArrayBounds");
    call.AddObject(ScriptingWrapperFor(quad));
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    ASSERT_NE(array, nullptr);
    const float* got = static_cast<const float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)));
    EXPECT_EQ(std::vector<float>(got, got + GetScriptingArrayLength(array)), (std::vector<float>{1000, 1000, 5, 0, 1, -1}));
    DestroyObjectChecked(quad, true);
}

TEST_F(MeshLive, AScriptReadsTheBlendShapesOfASkinnedMeshLoadedFromABuilderFolder)
{
    BuilderMeshOptions options;
    options.boneCount = 2;
    // The two shapes differ in their number of frames, so an answer taken from the wrong shape
    // would show.
    options.blendShapes = {{"Smile", {50, 100}}, {"Blink", {100}}};
    Mesh* loaded = WriteAndLoad(MakeBuilderMesh("skinned quad", options));
    ASSERT_NE(loaded, nullptr);
    ScriptingInvocation call(kMeshProbe, "", "MeshProbe", "ReadBlendShapes");
    call.AddObject(ScriptingWrapperFor(loaded));
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    ASSERT_NE(array, nullptr);
    const float* got = static_cast<const float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)));
    const std::vector<float> answers(got, got + GetScriptingArrayLength(array));
    // These values fit the shapes declared above: two shapes, then Blink with index 1, one frame
    // and a weight of 100.
    std::vector<float> expected = {2, 1, 1, 100};
    const uint32_t n = loaded->GetVertexCount();
    // Deltas are laid out vertex by vertex with x, y and z together. They are taken for shape 1,
    // frame 0, which is Blink's only frame.
    for (uint32_t i = 0; i < n; ++i)
        for (int axis = 0; axis < 3; ++axis)
            expected.push_back(BuilderBlendShapeDelta(1, 0, i)[axis]);
    // The second block has the same layout with each delta scaled by 0.1, so n vertices give 4 +
    // 6n answers in total, or 28 for four. The vectors are compared exactly, without a tolerance,
    // so the factor must stay a float.
    for (uint32_t i = 0; i < n; ++i)
        for (int axis = 0; axis < 3; ++axis)
            expected.push_back(BuilderBlendShapeDelta(1, 0, i)[axis] * 0.1f);
    EXPECT_EQ(answers, expected);
}

TEST_F(MeshLive, BadBlendShapeCallsRaiseArgumentExceptionsAndChangeNothing)
{
    Mesh* quad = MakeBuilderMesh("script shapes");
    ScriptingInvocation call(kMeshProbe, "", "MeshProbe", "BlendShapeRefusals");
    call.AddObject(ScriptingWrapperFor(quad));
    const std::string answers = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(call.Invoke())).c_str();
    const std::string argument = "System.ArgumentException: ";
    // Seven refusals come first, one line each, and three plain values close the text. The whole
    // string is compared, so both the order of the probe's calls and the exact wording of the
    // messages matter.
    EXPECT_EQ(answers, argument + "Blend shape name already exists\n" + argument +
                           "Blend shape frame weight must be greather than previous frame weight\n" + argument +
                           "AddBlendShape() input arrays size must match mesh vertex count\n" + argument +
                           "AddBlendShape() input arrays size must match mesh vertex count\n" + argument +
                           "Blend shape index out of range.\n" + argument + "Blend shape frame index out of range.\n" +
                           argument + "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count\n" +
                           "2\n-1\n0");
    // The duplicate name can only be refused while a shape exists, so a count of 0 here also means
    // that the shapes were cleared before the probe returned.
    EXPECT_EQ(quad->GetBlendShapeChannelCount(), 0);
    DestroyObjectChecked(quad, true);
}
