// The built-in time vectors read the time manager of slot 7: its time for a negative or NaN
// time, and its delta and smoothed delta, clamped to 0.005 .. 0.2.
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Shaders/ShaderPassApply.h"

#include <gtest/gtest.h>

#include <cmath>

// Drives one registered time manager and one recording device through two checks: deltas outside
// the clamp range, then times that count as absent. Each check sets up the manager first and calls
// SetBuiltinShaderTimeValues afterwards, because the values read back come from that call.
TEST(ShaderTimeValues, DeltasAreClampedAndAMissingTimeIsTheManagers)
{
    EnsurePlayerClassesInitialized();
    auto* time = static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    GetManagerContext().SetManager(kManagerTimeManager, time);
    RecordingGfxDevice device;
    ScopedCurrentGfxDevice current(device);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();

    struct Case
    {
        // At 1000 frames per second the step is 0.001, raised to 0.005 with inverse 200; at 1 it
        // is 1.0, lowered to 0.2 with inverse 5.
        int framerate; // captured frames give exact deltas
        float dt, inverse;
    } cases[] = {{1000, 0.005f, 200.0f}, {1, 0.2f, 5.0f}};
    for (const Case& c : cases)
    {
        time->SetCaptureFramerate(c.framerate);
        time->Update();
        time->Update();
        SetBuiltinShaderTimeValues(2.0f);
        const Vector4f& delta = values.GetVectorParam(kShaderVecDeltaTime);
        EXPECT_FLOAT_EQ(delta.x, c.dt) << c.framerate;
        EXPECT_FLOAT_EQ(delta.y, c.inverse) << c.framerate;
    }

    time->SetClocksForTests(7.5, 7.5, false, 3);
    for (float missing : {-1.0f, std::nanf("")})
    {
        SetBuiltinShaderTimeValues(missing);
        EXPECT_FLOAT_EQ(values.GetVectorParam(kShaderVecTime).y, 7.5f);
    }
    // Empty the slot before deleting, so the manager context never holds a pointer to a destroyed
    // object.
    GetManagerContext().SetManager(kManagerTimeManager, nullptr);
    DeleteObjectImmediate(time);
}
