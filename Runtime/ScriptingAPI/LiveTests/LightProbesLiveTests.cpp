// The light probes' and probe groups' script calls over the real runtime: the managed copies of
// positions and coefficients, the counts, the refused coefficient array of another length, and a
// group's empty probe positions.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/LightProbeGroup.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightProbesTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr const char* kLightProbesProbe = "Assembly - Probe.dll";
constexpr Vector3f kLiveProbePositions[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0),
                                             Vector3f(0, 0, 2)};
// File-scope state because the registered callback is a plain function without a context argument;
// a test sets it to zero before it counts.
int s_LiveProbesChanged = 0;
void CountLiveProbesChanged()
{
    ++s_LiveProbesChanged;
}

// Adds the object first and the int second, and leaves out a null object or a negative value
// instead of passing it. The managed method must therefore take exactly what was added: 0 is a
// real argument, while the default -1 means no int at all.
ScriptingObjectPtr CallLightProbesProbe(const char* method, Object* object, int value = -1)
{
    ScriptingInvocation call(kLightProbesProbe, "", "LightProbesProbe", method);
    if (object != nullptr)
        call.AddObject(ScriptingWrapperFor(object));
    if (value >= 0)
        call.AddInt(value);
    return call.Invoke();
}

// A null result and an empty string both become "". The cast is unchecked, so this suits only
// probe methods that return a string.
std::string LightProbesText(ScriptingObjectPtr result)
{
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}
} // namespace

TEST(LightProbesLive, ScriptsReadCopiesAndAnotherCountIsRefused)
{
    auto* probes = static_cast<LightProbes*>(
        Object::Produce(TypeOf<LightProbes>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    probes->Reset();
    // Four positions need four coefficient sets; the occlusion array stays empty.
    probes->SetData(MakeOneTetrahedronProbeData(kLiveProbePositions), MakeConstantProbeCoefficients(4, 0.5f, 0, 0),
                    dynamic_array<LightProbeOcclusion>(kMemTempAlloc));

    ScriptingArrayPtr reads = reinterpret_cast<ScriptingArrayPtr>(CallLightProbesProbe("Reads", probes));
    ASSERT_NE(reads, nullptr);
    // Points into the managed array's own storage, so the floats are copied into a vector before
    // the next script call.
    const float* got = static_cast<const float*>(ScriptingArrayElementAddress(reads, 0, sizeof(float)));
    EXPECT_EQ(std::vector<float>(got, got + GetScriptingArrayLength(reads)),
              (std::vector<float>{4, 5, 4, 4, 0.5f, 2}));

    GetEngineEventCallbacks().lightProbesChanged.Register(&CountLiveProbesChanged);
    // Zeroed after SetData has run, so that only the script's writes are counted.
    s_LiveProbesChanged = 0;
    // The refused write must have no side effect: no change callback, and the first coefficient
    // still holds the 0.5 set above.
    EXPECT_EQ(LightProbesText(CallLightProbesProbe("SetBaked", probes, 1)),
              "System.ArgumentException: Coefficients array must have the same amount of elements as the probe "
              "count.");
    EXPECT_EQ(s_LiveProbesChanged, 0);
    EXPECT_EQ(probes->GetBakedCoefficients()[0].GetCoefficient(0, 0), 0.5f);
    // Here the empty text means that nothing was raised. The accepted write fires the callback
    // once and replaces 0.5 with 7.
    EXPECT_EQ(LightProbesText(CallLightProbesProbe("SetBaked", probes, 0)), "");
    EXPECT_EQ(s_LiveProbesChanged, 1);
    EXPECT_EQ(probes->GetBakedCoefficients()[0].GetCoefficient(0, 0), 7.0f);
    // The callback list is global, so a function left registered would go on counting changes made
    // by later tests.
    GetEngineEventCallbacks().lightProbesChanged.Unregister(&CountLiveProbesChanged);

    // A null array is treated as one of length 0, and 0 differs from the 4 probes, hence the same
    // message as for a wrong length.
    EXPECT_EQ(LightProbesText(CallLightProbesProbe("SetBakedNull", probes)),
              "System.ArgumentException: Coefficients array must have the same amount of elements as the probe "
              "count.");

    // Searching backwards from position 0 can match only at the start, so this compares the
    // exception's type and ignores the rest of the text.
    EXPECT_EQ(LightProbesText(CallLightProbesProbe("NullSelf", nullptr)).rfind("System.NullReferenceException", 0), 0u);
    DestroyObjectChecked(probes, true);
}

TEST(LightProbesLive, ANullCoefficientArrayIsTheEmptyOneOfAnAssetWithoutProbes)
{
    auto* probes = static_cast<LightProbes*>(
        Object::Produce(TypeOf<LightProbes>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    probes->Reset();
    // The precondition of the next call: with 0 probes, a null array of length 0 matches the count
    // and is accepted.
    ASSERT_EQ(probes->GetProbeCount(), 0);
    EXPECT_EQ(LightProbesText(CallLightProbesProbe("SetBakedNull", probes)), "");
    EXPECT_EQ(probes->GetBakedCoefficientCount(), 0);
    DestroyObjectChecked(probes, true);
}

TEST(LightProbesLive, AGroupOffersNoProbePositions)
{
    GameObject* object = CreateGameObject("Probes", true, 0, "Transform", "LightProbeGroup", nullptr);
    auto* group = static_cast<LightProbeGroup*>(object->QueryComponentByType(*TypeOf<LightProbeGroup>()));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->IsInEnabledList());
    // Built by hand because the answer is an int, while the helper above returns an object.
    ScriptingInvocation call(kLightProbesProbe, "", "LightProbesProbe", "GroupPositionCount");
    call.AddObject(ScriptingWrapperFor(group));
    EXPECT_EQ(call.InvokeReturningInt(), 0) << "setting positions keeps none";
    DestroyObjectChecked(object, true);
}
