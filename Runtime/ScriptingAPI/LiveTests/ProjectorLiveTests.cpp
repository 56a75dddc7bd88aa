// The projector, reflection probe and spherical-harmonics calls over the real runtime: the
// projector's clamps read back by a script, the probe's checked importance, its unknown mode and a
// disabled probe's render request with their log entries, and the coefficients a script's
// ambient and directional light give against the native arithmetic.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Rendering/ReflectionProbe.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each test builds an invocation of a ProjectorProbe method, adds its arguments in order, invokes
// it and decodes the result as text or as floats. Float results are read in place from the
// script's array and not copied, so the tests finish with them before they invoke the next method.
// Native getters or native arithmetic then confirm what the script saw.
ScriptingInvocation ProjectorProbeCall(const char* method)
{
    return ScriptingInvocation("Assembly - Probe.dll", "", "ProjectorProbe", method);
}

// The object is cast unchecked, so this is only for methods that return a string; null gives an
// empty text.
std::string ProjectorProbeString(ScriptingObjectPtr result)
{
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

// Returns null for a missing array or one of another length, so the caller's ASSERT_NE stops the
// test before it indexes past the end.
const float* ProjectorProbeFloats(ScriptingObjectPtr result, size_t expected)
{
    auto* array = reinterpret_cast<ScriptingArrayPtr>(result);
    if (array == nullptr || GetScriptingArrayLength(array) != expected)
        return nullptr;
    return static_cast<const float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)));
}
} // namespace

TEST(ProjectorLive, SettersClampTheClipPlanesAndMagnitudes)
{
    GameObject* object = CreateGameObject("projector", true, 0, "Transform", "Projector", nullptr);
    auto* projector = static_cast<Projector*>(object->QueryComponentByType(Projector::s_TypeRecord));
    ASSERT_NE(projector, nullptr);
    ScriptingInvocation call = ProjectorProbeCall("Clamps");
    call.AddObject(ScriptingWrapperFor(projector));
    const float* read = ProjectorProbeFloats(call.Invoke(), 6);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read[0], 0.01f);
    // The far plane is held 0.01 beyond the near one, so a near plane of 5 gives 5.01. The
    // comparison is exact, hence the float sums instead of rounded literals.
    EXPECT_EQ(read[1], 0.01f + 0.01f);
    EXPECT_EQ(read[2], 5.0f + 0.01f);
    EXPECT_EQ(read[3], 1e-8f);
    EXPECT_EQ(read[4], 1e-8f);
    // A negative value larger than the limit comes back unchanged: the clamp acts on the magnitude
    // and keeps the sign.
    EXPECT_EQ(read[5], -3.0f);
    // Every bit but bit 1 is set, which is -3 as a signed 32-bit integer.
    EXPECT_EQ(projector->GetIgnoreLayers(), 0xFFFFFFFDu);
    EXPECT_EQ(ProjectorProbeString(ProjectorProbeCall("Destroyed").Invoke()), "System.NullReferenceException");
    DestroyObjectChecked(object, true);
}

TEST(ProjectorLive, ReflectionProbeChecksAndLogsItsSettingsAndRequests)
{
    GameObject* object = CreateGameObject("probe", true, 0, "Transform", "ReflectionProbe", nullptr);
    auto* probe = static_cast<ReflectionProbe*>(object->QueryComponentByType(ReflectionProbe::s_TypeRecord));
    ASSERT_NE(probe, nullptr);
    LogCapture log;
    ScriptingInvocation call = ProjectorProbeCall("Probe");
    call.AddObject(ScriptingWrapperFor(probe));
    // The third line shows that mode 7 is stored although it is logged as unknown. A negative
    // importance reads back as 0, and the later 2 is what stays on the probe.
    EXPECT_EQ(ProjectorProbeString(call.Invoke()), "0\n2\n7\nnull\nfinished\nrefused");
    EXPECT_EQ(log.CountContaining("Reflection Probe importance should be positive. The new value will be 0."), 1u);
    EXPECT_EQ(log.CountContaining("Unknown probe mode: 7"), 1u);
    EXPECT_EQ(log.CountContaining("Attempting to update a disabled Reflection Probe. Action will be ignored."), 1u);
    EXPECT_EQ(probe->GetImportance(), 2);
    DestroyObjectChecked(object, true);
}

TEST(ProjectorLive, HarmonicsFromScriptsMatchTheNativeArithmetic)
{
    // Already of unit length: 0.2304 + 0.36 + 0.4096 = 1.
    Vector3f direction(0.48f, -0.6f, 0.64f);
    ColorRGBAf color(0.5f, 0.25f, 2.0f, 1.0f);
    ScriptingInvocation call = ProjectorProbeCall("Harmonics");
    call.AddStruct(&direction);
    call.AddStruct(&color);
    // Three snapshots of 27 coefficients, nine for each colour channel: after the ambient light
    // from 0, after the directional light from 27, after clearing from 54.
    const float* read = ProjectorProbeFloats(call.Invoke(), 81);
    ASSERT_NE(read, nullptr);

    SphericalHarmonicsL2 expected;
    expected.SetZero();
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(read[i], i == 0 ? 1.0f : i == 9 ? 2.0f : i == 18 ? 3.0f : 0.0f) << "ambient " << i;
    // Ambient light touches only the first coefficient of each channel, at 0, 9 and 18; the alpha
    // of 4 is ignored.
    expected.AddAmbient(ColorRGBAf(1, 2, 3, 4));
    expected.AddDirectionalLight(direction, color);
    int changed = 0;
    for (int i = 0; i < 27; ++i)
    {
        EXPECT_EQ(read[27 + i], expected.sh[i]) << "directional " << i;
        changed += read[27 + i] != read[i];
        EXPECT_EQ(read[54 + i], 0.0f) << "cleared " << i;
    }
    // Guards against both sides agreeing merely because the light added nothing.
    EXPECT_GT(changed, 20);
    EXPECT_EQ(ProjectorProbeString(ProjectorProbeCall("BadIndex").Invoke()), "System.IndexOutOfRangeException");
}
