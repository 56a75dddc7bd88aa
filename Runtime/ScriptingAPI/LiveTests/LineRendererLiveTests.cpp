// Line and trail renderer script calls over the real runtime: the refused calls log or raise
// their fixed messages and leave the positions as they were, and the accepted ones reach the
// native renderers (the start width set under a zero multiplier reads back without touching the
// end width).
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr const char* kLineProbe = "Assembly - Probe.dll";
} // namespace

TEST(LineRendererLive, RefusedCallsReportTheirMessagesAndAcceptedOnesReachTheRenderers)
{
    GameObject* lineObject = CreateGameObject("Line", true, 0, "Transform", "LineRenderer", nullptr);
    GameObject* trailObject = CreateGameObject("Trail", true, 0, "Transform", "TrailRenderer", nullptr);
    ASSERT_NE(lineObject, nullptr);
    ASSERT_NE(trailObject, nullptr);
    // The query is made by the renderer's own type record, which is what makes the static_cast
    // valid; a missing component shows up as null in the assertions below.
    auto* line = static_cast<LineRenderer*>(lineObject->QueryComponentByType(LineRenderer::s_TypeRecord));
    auto* trail = static_cast<TrailRenderer*>(trailObject->QueryComponentByType(TrailRenderer::s_TypeRecord));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(trail, nullptr);

    // In place before the script runs, so that the messages its calls log are there to be counted
    // afterwards.
    LogCapture log;
    ScriptingInvocation call(kLineProbe, "", "LineRendererProbe", "Run");
    call.AddObject(ScriptingWrapperFor(line));
    call.AddObject(ScriptingWrapperFor(trail));
    ScriptingObjectPtr result = call.Invoke();
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    // Coordinates and widths are printed in hundredths, which keeps decimals out of the text:
    // 400,500,600 is the position (4, 5, 6). A read outside the range gives 0,0,0, and the null
    // arguments come back as caught exceptions, after which the script goes on.
    EXPECT_EQ(text, "count 0\n"
                    "at 1 400,500,600 at 4 0,0,0\n"
                    "outside 0,0,0\n"
                    "copied 3\n"
                    "System.ArgumentException: positions is null\n"
                    "System.NullReferenceException: Setting a NULL widthCurve is not valid\n"
                    "System.NullReferenceException: Setting a NULL colorGradient is not valid\n"
                    "System.NullReferenceException: Setting a NULL widthCurve is not valid\n"
                    "200 0 2 2 100 True\n"
                    "300 100\n"
                    "200 50 True 25");
    // A negative count, a bad index and a short array are logged and not raised, so they are
    // looked for here instead of in the answer. Each must be reported exactly once.
    EXPECT_EQ(
        log.CountContaining("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"), 1u);
    EXPECT_EQ(log.CountContaining("LineRenderer.SetPosition index out of bounds!"), 1u);
    EXPECT_EQ(log.CountContaining("LineRenderer.GetPosition index out of bounds!"), 1u);
    EXPECT_EQ(log.CountContaining("LineRenderer.GetPositions array is too small!"), 1u);
    // The refused count and the out of bounds write left the five positions alone. Fatal on a
    // mismatch, since position 0 is read next.
    ASSERT_EQ(line->GetPositionCount(), 5);
    EXPECT_EQ(line->GetPosition(0), Vector3f(1, 2, 3));
    EXPECT_EQ(line->GetParameters().widthMultiplier, 1.0f);
    // Read from the native trail, which shows that the second wrapper reached its own renderer.
    EXPECT_TRUE(trail->GetAutodestruct());
    DestroyObjectChecked(lineObject, false);
    DestroyObjectChecked(trailObject, false);
}

TEST(LineRendererLive, OneKeyUnderAMultiplierALongerArrayAndTheIntegerParametersWrittenToACopyWhenShared)
{
    GameObject* lineObject = CreateGameObject("Line", true, 0, "Transform", "LineRenderer", nullptr);
    GameObject* trailObject = CreateGameObject("Trail", true, 0, "Transform", "TrailRenderer", nullptr);
    ASSERT_TRUE(lineObject != nullptr && trailObject != nullptr);
    auto* line = static_cast<LineRenderer*>(lineObject->QueryComponentByType(LineRenderer::s_TypeRecord));
    auto* trail = static_cast<TrailRenderer*>(trailObject->QueryComponentByType(TrailRenderer::s_TypeRecord));
    ASSERT_TRUE(line != nullptr && trail != nullptr);

    // A second holder of the line's look, as a scheduled geometry job is: the script's writes must
    // go to a copy of it.
    auto* held = const_cast<LineParameters*>(&line->GetParameters());
    // The extra reference makes the parameters shared. Apart from the reference count, nothing is
    // written through this pointer, although its const was cast away.
    held->AddRef();
    // Copied by value before the script runs, to compare with the held block afterwards.
    const float heldMultiplier = held->widthMultiplier;

    ScriptingInvocation call(kLineProbe, "", "LineRendererProbe", "Shape");
    call.AddObject(ScriptingWrapperFor(line));
    call.AddObject(ScriptingWrapperFor(trail));
    ScriptingObjectPtr result = call.Invoke();
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    // endWidth 4 under multiplier 2 adds the key (1, 2).
    EXPECT_EQ(text, "200 200\n"
                    "400 2\n"
                    "4 300,0,0\n"
                    "3 2 1 5 6 1");
    // The 3 that starts the last line of the answer, seen from the native side.
    EXPECT_EQ(line->GetParameters().numCornerVertices, 3);
    EXPECT_EQ(trail->GetParameters().textureMode, 1);
    // The first write under a shared block moved the line to a block of its own. The held one
    // keeps its old multiplier and 0 corner vertices, while the line now has 3.
    EXPECT_NE(&line->GetParameters(), held);
    EXPECT_EQ(held->widthMultiplier, heldMultiplier);
    EXPECT_EQ(held->numCornerVertices, 0);
    // The renderer gave up its reference when it took the copy, so the test is the last holder.
    EXPECT_EQ(held->GetRefCount(), 1);
    // Drops the last reference, so it has to come after every check that reads the held block.
    held->Release();
    DestroyObjectChecked(lineObject, false);
    DestroyObjectChecked(trailObject, false);
}
