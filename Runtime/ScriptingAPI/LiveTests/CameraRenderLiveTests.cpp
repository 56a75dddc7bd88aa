// A camera's script renders over the real runtime: each render culls and renders the camera in a
// frame of its own, Render and RenderWithShader put the current camera back, RenderDontRestore
// leaves it current, a destroyed camera raises, and so do blits without a material or offsets.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Kept at namespace scope because the callback that raises it captures nothing and so can't reach
// a local of the test.
int s_LiveScriptRenders = 0;
} // namespace

TEST(CameraRenderLive, ScriptRendersRenderInTheirOwnFrameAndRestoreTheCurrentCameraUnlessTold)
{
    GfxDevice* previous = GetCurrentGfxDevice();
    RecordingGfxDevice device;
    SetCurrentGfxDeviceForThread(&device);
    GameObject* object = CreateGameObject("camera", true, 0, "Transform", "Camera", nullptr);
    Camera* camera = FindCameraOfGameObject(object);
    ASSERT_NE(camera, nullptr);
    // A disabled camera still renders when a script asks, and the frames counted below are then
    // the script's own.
    camera->SetEnabled(false);
    auto* shader = static_cast<Shader*>(
        Object::Produce(TypeOf<Shader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // The plus turns the lambda into a plain function pointer. Keeping it in a variable lets
    // Unregister be given the same pointer as Register.
    const auto countRender = +[](Camera*) { ++s_LiveScriptRenders; };
    GetEngineEventCallbacks().renderFromScript.Register(countRender);
    // Starts with no current camera, so "none" in the answer means the earlier state was put back,
    // while "camera" marks the render that leaves it current.
    GetRenderManager().SetCurrentCamera(nullptr);

    ScriptingInvocation call("Assembly - Probe.dll", "", "CameraRenderProbe", "Renders");
    call.AddObject(ScriptingWrapperFor(camera));
    call.AddObject(ScriptingWrapperFor(shader));
    ScriptingObjectPtr result = call.Invoke();
    const std::string answer =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    // Null cubemaps and colour buffer counts outside 1 to 8 are logged, not raised.
    EXPECT_EQ(answer, "none\nnone\ncamera\nSystem.NullReferenceException\n\n\n\n\n");
    // Three renders went through, each with one BeginFrame and one EndFrame; the call that raised
    // adds to none of the counts.
    EXPECT_EQ(s_LiveScriptRenders, 3);
    EXPECT_EQ(device.CountOf("BeginFrame"), 3u);
    EXPECT_EQ(device.CountOf("EndFrame"), 3u);

    GetEngineEventCallbacks().renderFromScript.Unregister(countRender);
    // The last successful render left the camera current, so it is cleared before the camera's
    // object is destroyed. The device is a local and is replaced last, once nothing here needs it.
    GetRenderManager().SetCurrentCamera(nullptr);
    DestroyObjectChecked(shader, true);
    DestroyObjectChecked(object, true);
    SetCurrentGfxDeviceForThread(previous);
}

// Each refusal is caught in the script and returned as a line of text, so the order of the lines
// tells which call raised.
TEST(CameraRenderLive, BlitsRefuseAMissingMaterialOrMissingOffsets)
{
    // Made without a shader: the refusals concern missing arguments, so the material only has to
    // exist.
    Material* material = Material::CreateMaterial(nullptr, 0);
    ScriptingInvocation call("Assembly - Probe.dll", "", "CameraRenderProbe", "BlitRefusals");
    call.AddObject(ScriptingWrapperFor(material));
    ScriptingObjectPtr result = call.Invoke();
    const std::string answer =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    EXPECT_EQ(answer, "System.ArgumentException: material is null\nSystem.ArgumentException: material is null\n"
                      "System.ArgumentException: offsets is null");
    DestroyObjectChecked(material, true);
}
