// LODGroup's script calls over the real runtime: SetLODs clamps its level count and heights and
// refuses heights that do not fall, GetLODs gives the levels back with their renderers, the
// bounds follow the renderers, a renderer another group claimed stays with it, ForceLOD refuses a
// level past the count, and the cross-fade duration refuses a value that is not positive.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Meshes/LODGroup.h"
#include "Runtime/Meshes/LODGroupManager.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
template <typename T>
T& ComponentOf(GameObject& go)
{
    return *static_cast<T*>(go.QueryComponentByType(T::s_TypeRecord));
}

TEST(LODGroupLive, SetLODsClampsAndRefusesAsScriptsSeeAndTheDurationMustBePositive)
{
    ASSERT_NE(GetLODGroupManager(), nullptr);
    const float duration = GetLODGroupManager()->GetCrossFadeAnimationDuration();
    Mesh* quad = MakeBuilderMesh("Quad");
    GameObject* group = CreateGameObject("Group", true, 0, "Transform", "LODGroup", nullptr);
    GameObject* other = CreateGameObject("Other", true, 0, "Transform", "LODGroup", nullptr);
    GameObject* a = CreateGameObject("A", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    GameObject* b = CreateGameObject("B", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    ASSERT_TRUE(group != nullptr && other != nullptr && a != nullptr && b != nullptr);
    static_cast<Transform*>(a->FindTransform())->SetPosition(Vector3f(-1, 0, 0));
    static_cast<Transform*>(b->FindTransform())->SetPosition(Vector3f(1, 0, 0));
    for (GameObject* go : {a, b})
        ComponentOf<MeshFilter>(*go).SetSharedMesh(quad->GetInstanceID());

    LogCapture log;
    ScriptingInvocation call("Assembly - Probe.dll", "", "LODGroupProbe", "Run");
    call.AddObject(ScriptingWrapperFor(&ComponentOf<LODGroup>(*group)));
    call.AddObject(ScriptingWrapperFor(&ComponentOf<LODGroup>(*other)));
    call.AddObject(ScriptingWrapperFor(&ComponentOf<MeshRenderer>(*a)));
    call.AddObject(ScriptingWrapperFor(&ComponentOf<MeshRenderer>(*b)));
    ScriptingObjectPtr result = call.Invoke();
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    // The builder's quad is a unit square: the two span 3 x 1 around the origin. Values in
    // thousandths.
    EXPECT_EQ(text, "clamped 8\n"
                    "equal 8\n"
                    "above one 8\n"
                    "2 600 1000 A 300 2 B True\n"
                    "bounds 3000 0 0 0\n"
                    "set 2500 2000\n"
                    "CrossFade True False\n"
                    "System.ArgumentException: Duration must be positive.\n"
                    "duration 250\n"
                    "clamped heights 1000 500 0\n"
                    "null 0 0\n"
                    "System.NullReferenceException");
    EXPECT_EQ(log.CountContaining("SetLODs: Attempting to set more then the maximum number of LODS (8) clamping"), 1u);
    EXPECT_EQ(log.CountContaining("SetLODs: Attempting to set LOD where the screen relative size is greater then or "
                                  "equal to a higher detail LOD level."),
              2u);
    // Once per registration of the second group: SetLODs, then the reference point and the size
    // that its bounds store.
    EXPECT_EQ(log.CountContaining("Renderer 'A' is registered with more than one LODGroup ('Other' and 'Group')."), 3u);
    EXPECT_EQ(log.CountContaining("SetLODs: Attempting to force a LOD outside the number available LODs"), 1u);
    EXPECT_EQ(ComponentOf<MeshRenderer>(*a).GetLODGroup(), &ComponentOf<LODGroup>(*group));
    EXPECT_EQ(GetLODGroupManager()->GetCrossFadeAnimationDuration(), 0.25f);

    GetLODGroupManager()->SetCrossFadeAnimationDuration(duration);
    for (GameObject* go : {group, other, a, b})
        DestroyObjectChecked(go, false);
    DestroyObjectChecked(quad, false);
}
} // namespace
