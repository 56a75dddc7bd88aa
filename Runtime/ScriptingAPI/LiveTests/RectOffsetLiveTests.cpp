// RectOffset's script calls over the real runtime: the fields and their sums, a rectangle grown
// and shrunk by the offset, and an offset whose record was freed (twice) refusing every call.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/ScriptingAPI/NativeRecordBindings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string RectOffsetProbeText(ScriptingObjectPtr result)
{
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}
} // namespace

TEST(RectOffsetLive, FieldsSumsAndRectanglesGrownAndShrunk)
{
    ScriptingInvocation call("Assembly - Probe.dll", "", "RectOffsetProbe", "Run");
    EXPECT_EQ(RectOffsetProbeText(call.Invoke()), "9,7,103,57 11,13,97,43 3 7\n"
                                                  "1 -5 3 0 -4 3");
}

TEST(RectOffsetLive, CleanupTwiceIsHarmlessAndTheFreedOffsetRaisesGetRef)
{
    ScriptingInvocation make("Assembly - Probe.dll", "", "RectOffsetProbe", "Make");
    ScriptingObjectPtr offset = make.Invoke();
    ASSERT_NE(offset, nullptr);
    const uint32_t pin = ScriptingGCHandleNewPinned(offset);
    NativeRecordBindings::RectOffsetCleanup(offset);
    NativeRecordBindings::RectOffsetCleanup(offset);
    ScriptingInvocation read("Assembly - Probe.dll", "", "RectOffsetProbe", "Read");
    read.AddObject(offset);
    EXPECT_EQ(RectOffsetProbeText(read.Invoke()), "System.NullReferenceException: GetRef\n"
                                                  "System.NullReferenceException: GetRef");
    ScriptingGCHandleFree(pin);
}
