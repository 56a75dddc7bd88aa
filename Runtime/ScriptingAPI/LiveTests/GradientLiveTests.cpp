// Gradient.Evaluate over the real runtime: a script's gradient with black-to-white keys set on
// its native record, evaluated from managed code, and one whose record was released.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Evaluates a managed gradient whose native record the test edits directly. NewGradient makes the
// object, RecordSlot finds the pointer to its record, and Evaluate returns the colour as text, one
// number in thousandths per channel. The test ends by freeing the record, after which evaluation
// must raise.
constexpr const char* kGradientProbe = "Assembly - Probe.dll";

std::string GradientText(ScriptingObjectPtr result)
{
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

// The record pointer must be the first field of the managed class, directly behind the object
// header; a field placed before it would break this.
void* RecordSlot(ScriptingObjectPtr object)
{
    return reinterpret_cast<char*>(object) + GetScriptingObjectLayout().headerSize;
}

// An empty text means the call returned null, as it does when it raised; GradientTakeRaised tells
// why.
std::string Evaluate(ScriptingObjectPtr gradient, float time)
{
    ScriptingInvocation call(kGradientProbe, "", "Probe", "GradientEvaluate");
    call.AddObject(gradient);
    call.AddFloat(time);
    return GradientText(call.Invoke());
}

std::string GradientTakeRaised()
{
    ScriptingInvocation take(kGradientProbe, "", "Probe", "TakeRaised");
    return GradientText(take.Invoke());
}

TEST(GradientLive, EvaluateReturnsTheBlendAndAReleasedRecordRaises)
{
    ScriptingInvocation make(kGradientProbe, "", "Probe", "NewGradient");
    ScriptingObjectPtr managed = make.Invoke();
    ASSERT_NE(managed, nullptr);
    Gradient* record = nullptr;
    std::memcpy(&record, RecordSlot(managed), sizeof(record));
    ASSERT_NE(record, nullptr);
    const Gradient::ColorKey keys[] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    record->SetColorKeys(keys, 2);

    EXPECT_EQ(Evaluate(managed, 0.5f), "498 498 498 1000"); // 127 / 255
    EXPECT_EQ(Evaluate(managed, 7.0f), "996 996 996 1000"); // clamped to 1: 254 / 255
    EXPECT_EQ(GradientTakeRaised(), "");
    record->m_Mode = kGradientModeFixed;
    // Fixed mode takes the colour of the next key, here white at time 1, without blending, so it
    // is a full 1000 and not 996.
    EXPECT_EQ(Evaluate(managed, 0.25f), "1000 1000 1000 1000");

    // The record freed and the field cleared, as the finalizer leaves it.
    NIMBO_DELETE(record, kMemScriptingNativeRuntime);
    Gradient* none = nullptr;
    // Without this the managed object would still point at freed memory and the next call would
    // read it.
    std::memcpy(RecordSlot(managed), &none, sizeof(none));
    EXPECT_EQ(Evaluate(managed, 0.5f), "");
    EXPECT_EQ(GradientTakeRaised(), "System.NullReferenceException: GetRef");
}
} // namespace
