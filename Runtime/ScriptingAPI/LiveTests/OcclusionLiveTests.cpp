// The occlusion components' script calls over the real runtime: an area's centre and size, a
// portal's flag and, once the renderer scene has bound it to baked data, the portal state the
// culling reads (the flag while the game object is active, open while it is not), and the
// null-reference exception of a component whose engine object is gone.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Occlusion/OcclusionDataWriter.h"
#include "Runtime/Rendering/OcclusionComponents.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"
#include "Runtime/Rendering/RendererScene.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string OcclusionProbeCall(const char* method, Object* argument, int flag = -1)
{
    ScriptingInvocation call("Assembly - Probe.dll", "", "OcclusionProbe", method);
    if (argument != nullptr)
        call.AddObject(ScriptingWrapperFor(argument));
    if (flag >= 0)
        call.AddBoolean(flag != 0);
    ScriptingObjectPtr result = call.Invoke();
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

bool PortalStateOpen()
{
    const uint8_t* states = GetRendererScene().GetPortalStates();
    return states != nullptr && (states[0] & 1u) != 0;
}
} // namespace

TEST(OcclusionLive, TheAreaStoresItsCentreAndSizeAsGivenAndAGoneAreaRaises)
{
    GameObject* object = CreateGameObject("area", true, 0, "Transform", "OcclusionArea", nullptr);
    auto* area = static_cast<OcclusionArea*>(object->QueryComponentByType(OcclusionArea::s_TypeRecord));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(OcclusionProbeCall("Area", area), "150,-200,300\n-400,0,525\nSystem.NullReferenceException|\n"
                                                "System.NullReferenceException|");
    EXPECT_EQ(area->m_Center, Vector3f(1.5f, -2.0f, 3.0f));
    EXPECT_EQ(area->m_Size, Vector3f(-4.0f, 0.0f, 5.25f));
    DestroyObjectChecked(object, true);
}

TEST(OcclusionLive, ABoundPortalsStateFollowsTheFlagWhileActiveAndStaysOpenWhileInactive)
{
    const bool madeInterface = GetOcclusionCullingInterface() == nullptr;
    if (madeInterface)
        CreateOcclusionInterface();
    const bool madeScenes = GetSceneManager() == nullptr;
    if (madeScenes)
        CreateSceneManager();
    SceneManager& scenes = *GetSceneManager();
    Scene* previousActive = scenes.GetActiveScene();
    Scene* scene = scenes.CreateScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scenes.SetActiveScene(scene));
    auto* settings = static_cast<OcclusionCullingSettings*>(scene->GetLevelManager(kManagerOcclusionCullingSettings));
    ASSERT_NE(settings, nullptr);

    // Baked data with one cell and one portal (user index 0), named by the scene's settings.
    OcclusionBakeDescription bake;
    bake.cells = {{{-5, -5, -5}, {5, 5, 5}}};
    bake.portals = {{0, {{-1, -1, -1}, {1, 1, 1}}}};
    bake.cellObjects = {{}};
    bake.cellCells = {{}};
    bake.portalObjects = {{{}}};
    bake.portalCells = {{{}}};
    const std::vector<uint8_t> bytes = WriteOcclusionData(bake);
    auto* data = static_cast<OcclusionCullingData*>(
        Object::Produce(TypeOf<OcclusionCullingData>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    data->SetData(bytes.data(), bytes.size());
    ASSERT_NE(data->GetBlob(), nullptr);
    OcclusionScene entry;
    entry.sizePortals = 1;
    entry.scene.data[0] = 0x0CC1u;
    data->m_Scenes.push_back(entry);
    GameObject* object = CreateGameObject("portal", true, 0, "Transform", "OcclusionPortal", nullptr);
    auto* portal = static_cast<OcclusionPortal*>(object->QueryComponentByType(OcclusionPortal::s_TypeRecord));
    ASSERT_NE(portal, nullptr);
    settings->m_OcclusionCullingData = data;
    settings->m_SceneGUID = entry.scene;
    settings->m_Portals.push_back(PPtr<OcclusionPortal>(portal));

    // Unbound, the call only stores the flag.
    EXPECT_EQ(OcclusionProbeCall("SetOpen", portal, 0), "closed");
    EXPECT_FALSE(portal->GetOpen());
    EXPECT_EQ(portal->portalIndex, -1);

    // The next camera render rebinds the scene's static part and with it the portal.
    RendererScene& rendererScene = GetRendererScene();
    rendererScene.InvalidateStaticNodes();
    rendererScene.BeginCameraRender();
    ASSERT_EQ(portal->portalIndex, 0);
    EXPECT_FALSE(PortalStateOpen());
    EXPECT_EQ(OcclusionProbeCall("SetOpen", portal, 1), "open");
    EXPECT_TRUE(PortalStateOpen());
    EXPECT_EQ(OcclusionProbeCall("SetOpen", portal, 0), "closed");
    EXPECT_FALSE(PortalStateOpen());
    object->SetActive(false);
    EXPECT_EQ(OcclusionProbeCall("SetOpen", portal, 0), "closed");
    EXPECT_TRUE(PortalStateOpen()) << "an inactive portal never blocks";
    EXPECT_EQ(OcclusionProbeCall("GonePortal", nullptr),
              "System.NullReferenceException|\nSystem.NullReferenceException|");

    // The renderer scene lets go of the data before it goes.
    settings->m_OcclusionCullingData = PPtr<OcclusionCullingData>();
    settings->m_Portals.clear();
    rendererScene.InvalidateStaticNodes();
    rendererScene.BeginCameraRender();
    DestroyObjectChecked(object, true);
    DestroyObjectChecked(data, true);
    if (previousActive != nullptr)
        scenes.SetActiveScene(previousActive);
    scenes.UnloadSceneInternal(scene);
    scenes.RemoveScene(scene);
    if (madeScenes)
        DestroySceneManager();
    if (madeInterface)
        DestroyOcclusionInterface();
}
