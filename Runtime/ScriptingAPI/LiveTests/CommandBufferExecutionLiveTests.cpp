// A script runs a command buffer at once through Graphics.ExecuteCommandBuffer over the real
// runtime: its global value lands in the global sheet, a render-loop target no camera holds warns
// and is skipped, and a null or released buffer raises.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Steps(ScriptingObjectPtr result)
{
    std::vector<std::string> steps;
    if (result == nullptr)
        return steps;
    std::stringstream text(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str());
    for (std::string step; std::getline(text, step, '|');)
        steps.push_back(step);
    return steps;
}

TEST(CommandBufferExecutionLive, AScriptRunsABufferAtOnceWithTheGlobalState)
{
    InitBuiltinShaderParamNames();
    CorePlayerSettings settings;
    SetPlayerSettingsForTests(&settings);
    CreateGlobalShaderState();
    RecordingGfxDevice device;
    ScopedCurrentGfxDevice scope(device);
    ClearLoggedOnceMessages();
    FastPropertyName name;
    name.Init("live_ExecutedValue");

    LogCapture log;
    ScriptingInvocation call("Assembly - Probe.dll", "", "Probe", "CommandBufferExecution");
    call.AddInt(name.index);
    EXPECT_EQ(Steps(call.Invoke()), (std::vector<std::string>{"ran", "System.ArgumentNullException buffer",
                                                              "System.NullReferenceException GetRef"}));
    EXPECT_EQ(GetGlobalFloat(name.index), 5.0f);
    EXPECT_EQ(log.CountContaining("CommandBuffer: built-in render texture type 3 not found while executing Live "
                                  "execution (SetRenderTarget)"),
              1u);
    EXPECT_EQ(device.CountOf("SetRenderTargets"), 0u);

    DestroyGlobalShaderState();
    SetPlayerSettingsForTests(nullptr);
}
} // namespace
