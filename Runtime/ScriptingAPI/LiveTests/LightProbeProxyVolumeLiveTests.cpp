// The light probe proxy volume's script calls over the real runtime: the setters store what the
// script gives without clamping and mark the volume dirty, the custom box reads back, and a
// destroyed volume raises System.NullReferenceException.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/LightProbeProxyVolume.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string s_ProxyVolumeRoot;
std::string s_ProxyVolumeData;
FileSystem* s_ProxyVolumeFileSystem = nullptr;

// Reads the path when called, so the function can be handed over in the same call that receives
// s_ProxyVolumeData to fill.
core::string ProxyVolumeDataFolder()
{
    return s_ProxyVolumeData.c_str();
}

class ProxyVolumeCallsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // A fatal failure inside a helper returns only from that helper. The macro makes SetUp
        // return too, so the global managers are not loaded from a folder that failed to open.
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(
            TemporaryPath("nimbo-proxyvolumecalls-XXXXXX"), PROXY_VOLUME_PROBE_ASSEMBLY_PATH, {},
            &ProxyVolumeDataFolder, s_ProxyVolumeRoot, s_ProxyVolumeData, s_ProxyVolumeFileSystem));
        ASSERT_NO_FATAL_FAILURE(LoadLiveGlobalManagers());
    }
    void TearDown() override { CloseLiveDataFolder(s_ProxyVolumeRoot); }
};
// The initializer registers the environment during static initialization, before the tests run.
const ::testing::Environment* const s_ProxyVolumeEnvironment =
    AddLiveFileEnvironment(__FILE__, new ProxyVolumeCallsEnvironment);

// A null volume means that the probe method is called without arguments, not that it is given a
// null one.
std::string ProxyVolumeProbeCall(const char* method, LightProbeProxyVolume* volume)
{
    ScriptingInvocation call("Assembly - ProxyVolumeProbe.dll", "", "LightProbeProxyVolumeProbe", method);
    if (volume != nullptr)
        call.AddObject(ScriptingWrapperFor(volume));
    ScriptingObjectPtr result = call.Invoke();
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}
} // namespace

TEST(LightProbeProxyVolumeLive, ScriptSettersStoreUnclampedAndTheCustomBoxReadsBack)
{
    ASSERT_NE(s_ProxyVolumeEnvironment, nullptr);
    GameObject* object = CreateGameObject("volume", true, 0, "Transform", "LightProbeProxyVolume", nullptr);
    auto* volume = static_cast<LightProbeProxyVolume*>(object->QueryComponentByType(LightProbeProxyVolume::s_TypeRecord));
    ASSERT_NE(volume, nullptr);
    // Clears the flag first, so that finding it set after the script call can only come from that
    // call.
    volume->SetDirty(false);
    // Support is asked of the engine at run time, so the last expected line follows the answer
    // instead of assuming one.
    const std::string supported = LightProbeProxyVolume::IsFeatureSupported() ? "1" : "0";
    EXPECT_EQ(ProxyVolumeProbeCall("Settings", volume), "64\n3\n2\n2\n6\n1\n0\n" + supported);
    // The native getters confirm that the values the script read back were really stored in the
    // volume.
    EXPECT_EQ(volume->GetResolutionX(), 64u);
    EXPECT_FLOAT_EQ(volume->GetProbeDensity(), 3.0f);
    EXPECT_EQ(volume->GetBoundingBoxSize(), Vector3f(2, 4, 6));
    EXPECT_TRUE(volume->IsDirty());
    // The world bounds are refreshed only after the dirty check, so the update cannot influence
    // that result. The centre (1, 0, 0) then shows that the script's custom box reached the
    // bounds.
    volume->UpdateBounds();
    EXPECT_EQ(volume->GetWorldBounds().m_Center, Vector3f(1, 0, 0));
    // This call is given no volume, so the one created above stays alive and is destroyed below.
    EXPECT_EQ(ProxyVolumeProbeCall("Destroyed", nullptr), "System.NullReferenceException");
    DestroyObjectChecked(object, true);
}
