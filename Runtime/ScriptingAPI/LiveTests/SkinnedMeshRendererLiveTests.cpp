// SkinnedMeshRenderer over the real runtime: bones (null entries kept), root bone, quality, the
// flags, blend-shape weights (growing to the channel count, an index past it refused with its
// message), local bounds set by the script, baking into another mesh, and a null renderer.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each test builds a two-bone mesh and a target mesh, then hands the renderer, the two bone
// transforms and the target to one probe method. The script does its work in a single call and
// returns a transcript as one string, which is compared whole. The first test then reads the
// native renderer, so it sees the state left at the end of the script. The probe takes its
// arguments by position, so the AddObject calls must keep their order.
TEST(SkinnedMeshRendererLive, AScriptSetsBonesWeightsBoundsAndBakesTheSkinnedMesh)
{
    BuilderMeshOptions options;
    options.boneCount = 2;
    options.blendShapes = {{"Smile", {100}}, {"Blink", {100}}};
    Mesh* skinned = MakeBuilderMesh("Skinned Quad", options);
    Mesh* target = MakeBuilderMesh("Target");
    GameObject* go = CreateGameObject("Skinned", true, 0, "Transform", "SkinnedMeshRenderer", nullptr);
    GameObject* first = CreateGameObject("Bone0", true, 0, "Transform", nullptr);
    GameObject* second = CreateGameObject("Bone1", true, 0, "Transform", nullptr);
    ASSERT_TRUE(go != nullptr && first != nullptr && second != nullptr);
    auto* renderer = static_cast<SkinnedMeshRenderer*>(go->QueryComponentByType(SkinnedMeshRenderer::s_TypeRecord));
    ASSERT_NE(renderer, nullptr);
    renderer->SetSharedMesh(skinned);

    // The capture has to exist before Invoke, because the refused index is logged while the script
    // runs.
    LogCapture log;
    ScriptingInvocation call("Assembly - Probe.dll", "", "SkinnedMeshRendererProbe", "Run");
    call.AddObject(ScriptingWrapperFor(renderer));
    call.AddObject(ScriptingWrapperFor(first->FindTransform()));
    call.AddObject(ScriptingWrapperFor(second->FindTransform()));
    call.AddObject(ScriptingWrapperFor(target));
    ScriptingObjectPtr result = call.Invoke();
    // A null result becomes an empty string, so a failed call shows up as a text mismatch below
    // instead of a crash here.
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    EXPECT_EQ(text, "3 True True True\n"
                    "True Skinned Quad\n"
                    "Bone2 True False True\n"
                    "0 0\n"
                    "0 25\n"
                    "1 1\n"
                    "4 0\n"
                    "System.NullReferenceException");
    // The mesh has two blend shapes, so index 7 is out of range, and the message must appear
    // exactly once.
    EXPECT_EQ(log.CountContaining("Array index (7) is out of bounds (size=2)"), 1u);
    EXPECT_EQ(renderer->GetQuality(), 2);
    EXPECT_EQ(renderer->GetBones().size(), 2u);
    // Bounds assigned by the script have to stand, so the renderer must not be left marked for
    // recalculating them.
    EXPECT_FALSE(renderer->IsAABBDirty());

    // The renderer goes with its game object before the mesh it shares is destroyed.
    for (GameObject* object : {go, first, second})
        DestroyObjectChecked(object, false);
    DestroyObjectChecked(target, false);
    DestroyObjectChecked(skinned, false);
}

TEST(SkinnedMeshRendererLive, BakeMeshWritesTheSkinnedPoseAndRefusesANullTarget)
{
    BuilderMeshOptions options;
    // No blend shapes are asked for here, so only the bones can move the baked vertices.
    options.boneCount = 2;
    Mesh* skinned = MakeBuilderMesh("Baked Quad", options);
    Mesh* target = MakeBuilderMesh("Bake Target");
    GameObject* go = CreateGameObject("Baker", true, 0, "Transform", "SkinnedMeshRenderer", nullptr);
    GameObject* first = CreateGameObject("Bone0", true, 0, "Transform", nullptr);
    GameObject* second = CreateGameObject("Bone1", true, 0, "Transform", nullptr);
    ASSERT_TRUE(go != nullptr && first != nullptr && second != nullptr);
    auto* renderer = static_cast<SkinnedMeshRenderer*>(go->QueryComponentByType(SkinnedMeshRenderer::s_TypeRecord));
    ASSERT_NE(renderer, nullptr);
    renderer->SetSharedMesh(skinned);

    ScriptingInvocation call("Assembly - Probe.dll", "", "SkinnedMeshRendererProbe", "Bake");
    call.AddObject(ScriptingWrapperFor(renderer));
    call.AddObject(ScriptingWrapperFor(first->FindTransform()));
    call.AddObject(ScriptingWrapperFor(second->FindTransform()));
    call.AddObject(ScriptingWrapperFor(target));
    ScriptingObjectPtr result = call.Invoke();
    // The shift of 3 reads as 300 in the expected text, a hundred times the distance. The last
    // line ends right after the colon and space, so the exception for the null target must carry
    // no message text.
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    // Both bones sit 3 along x past their bind poses, so every vertex moves by (3, 0, 0).
    EXPECT_EQ(text, "True 300,0,0 300,0,0\n"
                    "System.NullReferenceException: ");

    for (GameObject* object : {go, first, second})
        DestroyObjectChecked(object, false);
    DestroyObjectChecked(target, false);
    DestroyObjectChecked(skinned, false);
}
} // namespace
