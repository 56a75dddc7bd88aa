// MeshFilter.mesh over the real runtime: the first read copies the shared mesh into the filter's
// own instance that the renderer then draws, later reads return it, another filter's instance is
// copied again, and a filter without a mesh gets an empty one named after its game object.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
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
// Runs one managed probe call over three filters, then checks on the native side what the call
// left behind. The lookup helper serves both halves; it dereferences the component it finds, so
// the game object passed in must have a MeshFilter. The probe's answers return as one string whose
// lines are compared together with a single expected text. The meshes are read out of the filters
// before the game objects are destroyed, since the filters go with them.
MeshFilter& FilterOf(GameObject& go)
{
    return *static_cast<MeshFilter*>(go.QueryComponentByType(MeshFilter::s_TypeRecord));
}

TEST(MeshFilterLive, TheFirstReadOfMeshCopiesItAndAnotherFiltersInstanceIsCopiedAgain)
{
    Mesh* quad = MakeBuilderMesh("Quad");
    GameObject* first = CreateGameObject("First", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    GameObject* second = CreateGameObject("Second", true, 0, "Transform", "MeshFilter", nullptr);
    GameObject* empty = CreateGameObject("Empty Holder", true, 0, "Transform", "MeshFilter", nullptr);
    ASSERT_TRUE(first != nullptr && second != nullptr && empty != nullptr);
    // Only the first filter starts with a mesh; the other two reach the probe without one.
    FilterOf(*first).SetSharedMesh(quad->GetInstanceID());

    ScriptingInvocation call("Assembly - Probe.dll", "", "MeshFilterProbe", "Run");
    call.AddObject(ScriptingWrapperFor(&FilterOf(*first)));
    call.AddObject(ScriptingWrapperFor(&FilterOf(*second)));
    call.AddObject(ScriptingWrapperFor(&FilterOf(*empty)));
    ScriptingObjectPtr result = call.Invoke();
    // A null result becomes an empty string, so a failed call shows up as a text mismatch instead
    // of a null dereference.
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    EXPECT_EQ(text, "Quad Instance True True True 4\n"
                    "True True Quad Instance Instance\n"
                    "Empty Holder 0 True\n"
                    "System.NullReferenceException");

    Mesh* instance = FilterOf(*first).GetSharedMesh();
    ASSERT_NE(instance, quad);
    EXPECT_EQ(instance->GetOwner(), FilterOf(*first).GetInstanceID());
    auto* renderer = static_cast<MeshRenderer*>(first->QueryComponentByType(MeshRenderer::s_TypeRecord));
    EXPECT_EQ(renderer->GetCachedMesh(), instance) << "the renderer draws the copy";

    // The original quad is listed separately because the first filter now holds the copy, not the
    // quad. A filter without a mesh would give null here, which the second loop skips.
    Mesh* meshes[] = {FilterOf(*second).GetSharedMesh(), FilterOf(*empty).GetSharedMesh(), instance, quad};
    for (GameObject* go : {first, second, empty})
        DestroyObjectChecked(go, false);
    for (Mesh* mesh : meshes)
        if (mesh != nullptr)
            DestroyObjectChecked(mesh, false);
}
} // namespace
