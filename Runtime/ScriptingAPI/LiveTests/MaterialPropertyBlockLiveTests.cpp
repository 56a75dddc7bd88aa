// MaterialPropertyBlock over the real runtime: unset reads, single values and textures by id,
// the array caps with their warnings, a shorter array over a longer one, Clear, and a disposed
// block (its texture argument tested first).
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(MaterialPropertyBlockLive, AScriptSetsReadsCapsClearsAndDisposesABlock)
{
    // The script's texture takes its id from the current device.
    GfxDevice* previous = GetCurrentGfxDevice();
    RecordingGfxDevice device;
    SetCurrentGfxDeviceForThread(&device);
    LogCapture log;
    ScriptingInvocation call("Assembly - Probe.dll", "", "MaterialPropertyBlockProbe", "Run");
    ScriptingObjectPtr result = call.Invoke();
    SetCurrentGfxDeviceForThread(previous);
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    EXPECT_EQ(text, "True 0 True True True True\n"
                    "False 250 100,200,300,400 25,50 300 True\n"
                    "1023 5000 6022\n"
                    "10 100 103 5 10\n"
                    "True 0\n"
                    "System.ArgumentException: texture is null\n"
                    "System.NullReferenceException: GetRef\n"
                    "System.NullReferenceException: GetRef\n"
                    "System.NullReferenceException: GetRef");
    EXPECT_EQ(log.CountContaining("Property (_Big) exceeds maximum allowed array size (1500). Cap to (1023)."), 1u);
    EXPECT_EQ(log.CountContaining("Property (_Big) exceeds previous array size (1100 vs 1023). Cap to previous size."),
              1u);
}
} // namespace
