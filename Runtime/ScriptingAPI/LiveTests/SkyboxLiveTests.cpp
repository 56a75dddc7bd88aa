// The sky component's and the graphics settings' script calls over the real runtime: the sky's
// material, a destroyed sky's refusal, and the built-in shader slots' modes and custom shaders.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Calls a named method of the sky probe with one or two native objects and returns its text, where
// a null result reads as an empty string. A null second object is left out of the call altogether,
// so the script method is looked up with one argument. Both tests compare that text and then read
// the native object for the state the script left behind.
std::string SkyProbeCall(const char* method, Object* argument, Object* second = nullptr)
{
    ScriptingInvocation call("Assembly - Probe.dll", "", "SkyboxProbe", method);
    call.AddObject(ScriptingWrapperFor(argument));
    if (second != nullptr)
        call.AddObject(ScriptingWrapperFor(second));
    ScriptingObjectPtr result = call.Invoke();
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}
} // namespace

TEST(SkyboxLive, TheMaterialIsStoredAndADestroyedSkyRaises)
{
    GameObject* object = CreateGameObject("sky", true, 0, "Transform", "Skybox", nullptr);
    auto* sky = static_cast<Skybox*>(object->QueryComponentByType(Skybox::s_TypeRecord));
    ASSERT_NE(sky, nullptr);
    Material* material = Material::CreateMaterial(nullptr, 0);
    EXPECT_EQ(SkyProbeCall("Material", sky, material), "same\nnull\nSystem.NullReferenceException");
    // The script's last assignment to this sky was null, so the native side must hold no material
    // either. That also lets the material be destroyed before the sky.
    EXPECT_EQ(sky->GetMaterial(), nullptr);
    DestroyObjectChecked(material, true);
    DestroyObjectChecked(object, true);
}

TEST(SkyboxLive, ScriptsSetTheModesAndCustomShadersOfTheSlots)
{
    auto* settings = static_cast<GraphicsSettings*>(
        Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    Object* previous = GetManagerFromContext(kManagerGraphicsSettings);
    // Only the shader is passed to the script, so the slot calls reach these settings through the
    // manager context. They must be installed before the probe runs.
    GetManagerContext().SetManager(kManagerGraphicsSettings, settings);
    auto* shader = static_cast<Shader*>(
        Object::Produce(TypeOf<Shader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    EXPECT_EQ(SkyProbeCall("Slots", shader), "0\nsame\n1\nnull");
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Mode, 0);
    // An instance ID of 0 means that the slot refers to no shader.
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader.GetInstanceID(), 0);
    // The earlier manager goes back first, otherwise the context would keep a pointer to the
    // destroyed settings.
    GetManagerContext().SetManager(kManagerGraphicsSettings, previous);
    DestroyObjectChecked(shader, true);
    DestroyObjectChecked(settings, true);
}
