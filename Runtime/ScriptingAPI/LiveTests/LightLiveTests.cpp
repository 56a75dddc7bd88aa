// The light's script calls over the real runtime: the setters' clamps and refusals, two lights on
// one shared record, the baked flag, the manager's lights of a type on a layer, and the light's
// command buffers per light event.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Textures/TextureCapsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr const char* kLightProbe = "Assembly - Probe.dll";

// Each test gets its own null-renderer recording device as the thread's current one, and each
// light made through MakeLight is gone again before the next test starts.
class LightLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device that was current is kept so TearDown can put it back; m_Device dies with the
        // fixture and must not stay current after it.
        m_Previous = GetCurrentGfxDevice();
        SetCurrentGfxDeviceForThread(&m_Device);
    }
    void TearDown() override
    {
        // The objects go while m_Device is still current, so whatever their destruction asks of
        // the device reaches the one they were made under. Lights left behind would also turn up
        // in the lists of tests that query the manager.
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        SetCurrentGfxDeviceForThread(m_Previous);
    }

    // The reference stays valid until TearDown destroys the game object that holds the light; the
    // caller must not destroy it itself, since m_Objects still lists the object.
    Light& MakeLight(const char* name, int type = kLightPoint)
    {
        GameObject* object = CreateGameObject(name, true, 0, "Transform", "Light", nullptr);
        m_Objects.push_back(object);
        Light& light = *static_cast<Light*>(object->QueryComponentByType(*TypeOf<Light>()));
        light.SetType(type);
        return light;
    }

    // Passes each native object as its script wrapper, in list order, so the list must match the
    // parameters of the probe method. An empty list calls a method without parameters.
    static ScriptingObjectPtr Call(const char* method, std::initializer_list<Object*> arguments)
    {
        ScriptingInvocation call(kLightProbe, "", "LightProbe", method);
        for (Object* argument : arguments)
            call.AddObject(ScriptingWrapperFor(argument));
        return call.Invoke();
    }
    static std::vector<float> Floats(ScriptingObjectPtr result)
    {
        // The cast is unchecked: the probe method must return a float array. A null result becomes
        // an empty vector, which fails the caller's comparison instead of being read through. The
        // elements are copied out, so the vector does not depend on the managed array.
        ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(result);
        if (array == nullptr)
            return {};
        const float* got = static_cast<const float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)));
        return std::vector<float>(got, got + GetScriptingArrayLength(array));
    }
    static std::string Text(ScriptingObjectPtr result)
    {
        // A null result and an empty managed string both give "", so an expected text has to be
        // non-empty to prove that the call returned something.
        return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str()
                                 : "";
    }

    RecordingGfxDevice m_Device{kGfxRendererNull, FullTextureCaps()};
    GfxDevice* m_Previous = nullptr;
    std::vector<GameObject*> m_Objects;
};

TEST_F(LightLive, SettersClampAndTheShadowStrengthWarnsOnlyWhenItClamps)
{
    Light& light = MakeLight("clamped");
    LogCapture log;
    EXPECT_EQ(Floats(Call("Clamps", {&light})), (std::vector<float>{8, 0, 0, 0, 179, 1, 1, 0.5f}));
    // The first count allows one clamp warning for any value and the second ties it to 1.5. The
    // strength ends at 0.5, so storing that value in range logged nothing.
    EXPECT_EQ(log.CountContaining("was clamped to 0..1 range."), 1u);
    EXPECT_EQ(log.CountContaining("Shadow strength 1.500000 was clamped to 0..1 range."), 1u);
    EXPECT_EQ(light.GetShadowSettings().m_Strength, 0.5f);
}

TEST_F(LightLive, ValuesNoLightTakesRaiseArgumentExceptionsAndANonSquareSpotCookieIsDropped)
{
    Light& light = MakeLight("refusing");
    LogCapture log;
    const std::string argument = "System.ArgumentException: ";
    EXPECT_EQ(Text(Call("Refusals", {&light})),
              argument + "Invalid value for shadowResolution\n-1\n" + argument +
                  "Invalid value for renderMode\n" + argument + "Invalid value for shadows\n" + argument +
                  "Invalid value for shadows\n" + argument +
                  "Invalid value for shadows\nSystem.NullReferenceException: \ndropped");
    // The cookie is refused with a log message, not an exception, so it has to be counted here.
    EXPECT_EQ(log.CountContaining("Spotlight cookies must be square (width and height must be equal)"), 1u);
    // A setter could raise after storing its value; reading the native fields shows that none of
    // the refused values remained.
    EXPECT_EQ(light.GetShadows(), kShadowNone);
    EXPECT_EQ(light.GetRenderMode(), kLightRenderModeAuto);
    EXPECT_EQ(light.GetShadowSettings().m_Resolution, -1);
}

TEST_F(LightLive, ALightOnASharedRecordChangesOnlyItsOwnCopyAndTheBakedFlagReadsFalse)
{
    Light& first = MakeLight("first");
    Light& second = MakeLight("second");
    second.SetColor(ColorRGBAf(1, 0, 0, 1));
    first.ShareLightDataWith(second);
    // Without a common record at this point, the checks after the script call would prove nothing
    // about the copy made on writing.
    ASSERT_EQ(first.GetSharedLightData(), second.GetSharedLightData());
    // Before: the shared red; after: the second still red, the first green; baked index -1.
    EXPECT_EQ(Floats(Call("SharedDataAndBaking", {&first, &second})),
              (std::vector<float>{1, 1, 0, 1, -1, 0, 0}));
    EXPECT_NE(first.GetSharedLightData(), second.GetSharedLightData());
    // While shared, the record had two holders. A count of 1 shows that the first light released
    // its reference when it moved to its own copy; a missed release would leave 2.
    EXPECT_EQ(second.GetSharedLightData()->GetRefCount(), 1);
    EXPECT_EQ(second.GetBakedIndex(), -1);
}

TEST_F(LightLive, GetLightsKeepsTheActiveLightsOfTheTypeWhoseMaskHasTheLayerModulo32)
{
    // Layer 33 modulo 32 is 1, so the bit looked for is 1u << 1, or 2. The mask 1u << 2 is 4 and
    // lacks it; the spot light has the bit but the wrong type; the disabled light is a point light
    // that is not active. The last light keeps the mask it was created with.
    Light& onLayer1 = MakeLight("on layer 1");
    onLayer1.SetCullingMask(1u << 1);
    MakeLight("on layer 2").SetCullingMask(1u << 2);
    MakeLight("spot on layer 1", kLightSpot).SetCullingMask(1u << 1);
    Light& disabled = MakeLight("disabled");
    disabled.SetEnabled(false);
    MakeLight("every layer");
    EXPECT_EQ(Text(Call("PointLightsOnLayer33", {})), "on layer 1,every layer");
}

TEST_F(LightLive, CommandBuffersGoPerLightEventAndUnknownEventsAndMissingBuffersRaise)
{
    Light& light = MakeLight("with buffers");
    const std::string nullRef = "System.NullReferenceException: GetRef";
    const std::string argument = "System.ArgumentException: ";
    // The refused indices include both edges of [0,4): -1 just below and 4 just above. The whole
    // text is compared, so a NullReferenceException with the message GetRef stays distinct from
    // one with an empty message.
    EXPECT_EQ(Text(Call("CommandBuffers", {&light})),
              "3\n2 shadow tweaks shadow tweaks\n1\n" + nullRef + "\n" + nullRef +
                  "\nSystem.NullReferenceException: \n" + argument +
                  "Invalid light event 4, should be [0,4)\n" + argument +
                  "Invalid light event -1, should be [0,4)\n" + argument +
                  "Invalid light event 9, should be [0,4)\n1\n" + nullRef + "\n0");
    EXPECT_EQ(light.GetLightData().commandBuffers.GetTotalCount(), 0u);
}
} // namespace
