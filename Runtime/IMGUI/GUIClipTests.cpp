/*
 * Exercises the clip stack in three settings: bare stacks fed with mouse events, a stack driving a
 * recording device on a 640 x 480 screen, and the GUIClip functions on display 0's own state. The
 * tests push rectangles and matrices and then read back both the top entry and the event, because
 * pushes, pops and matrix changes rewrite the event's mouse position in place. One event is
 * therefore carried through a whole pass, from begin through the pops to the end. The device tests
 * also replace the global screen manager and restore it on teardown.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The delta defaults to zero, which makes the last position equal to the current one; only the
// test about deltas passes its own.
InputEvent EventAt(int32_t type, Vector2f mouse, Vector2f delta = Vector2f(0.0f, 0.0f))
{
    InputEvent event;
    event.type = type;
    event.mousePosition = mouse;
    event.mouseDelta = delta;
    return event;
}

// Keep z at 1 for a usable GUI matrix: a factor of 0 on an axis leaves no inverse, which the
// repaint test uses on purpose to have a matrix refused.
Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

const Vector2f kZero(0.0f, 0.0f);

// A group at (100, 100, 200, 200) under the root, as a scroll view's or group's push makes it.
class GUIClipStackTest : public ::testing::Test
{
protected:
    // Leaves two entries, the root and the group, so a balanced pass needs one Pop before
    // EndOnGUI.
    void Begin(InputEvent& event)
    {
        stack.BeginOnGUI(event, 1.0f);
        stack.Push(event, Rectf(100.0f, 100.0f, 200.0f, 200.0f), kZero, kZero, false, 1.0f);
    }

    GUIClipStack stack;
};
} // namespace

// The group's left edge is at 100, so the pushed rectangle starts at absolute x 100 - 30 = 70. The
// 30 units left of the group are cut, giving x 100 and width 100 - 30 = 70, and the same 30 come
// off the scroll, 5 - 30 = -25. Without that reduction the content would slide 30 to the right as
// its edge is clipped.
TEST_F(GUIClipStackTest, APushPartlyLeftOfItsParentIsCutThereAndItsScrollReducedSoContentKeepsItsPlace)
{
    InputEvent event = EventAt(InputEvent::kMouseDown, Vector2f(150.0f, 120.0f));
    Begin(event);
    stack.Push(event, Rectf(-30.0f, 10.0f, 100.0f, 50.0f), Vector2f(5.0f, 0.0f), kZero, false, 1.0f);
    const GUIClipRecord& top = stack.GetTop();
    EXPECT_EQ(top.screenRect.x, 100.0f);
    EXPECT_EQ(top.screenRect.y, 110.0f);
    EXPECT_EQ(top.screenRect.width, 70.0f);
    EXPECT_EQ(top.scrollOffset.x, -25.0f);
    // The group has no scroll of its own, so the accumulated value equals this entry's.
    EXPECT_EQ(top.accumulatedScroll.x, -25.0f);
    // GetTopRect answers the rectangle as pushed, in the group's coordinates, whereas
    // GetTopmostRect below answers the cut one.
    EXPECT_EQ(stack.GetTopRect().x, -30.0f);
    // Absolute x 150 lies 80 right of the rectangle's own left edge (70), minus its scroll of 5.
    EXPECT_EQ(event.mousePosition.x, 75.0f);
    EXPECT_EQ(event.mousePosition.y, 10.0f);
    EXPECT_TRUE(stack.GetEnabled());
    // The content's origin is at absolute 100 - 25 = 75, so the cut edge at 100 is 25 in content
    // coordinates.
    EXPECT_EQ(stack.GetVisibleRect().x, 25.0f);

    // Entirely right of the parent: width 0, and the mouse is never inside, even on its place.
    InputEvent over = EventAt(InputEvent::kMouseDown, Vector2f(410.0f, 110.0f));
    Begin(over);
    // The child spans absolute x 400 to 450 while the group ends at 300. The mouse at (410, 110)
    // would lie in the uncut rectangle, so it is the cut to zero width that makes the flag false.
    stack.Push(over, Rectf(300.0f, 0.0f, 50.0f, 50.0f), kZero, kZero, false, 1.0f);
    EXPECT_EQ(stack.GetTopmostRect().width, 0.0f);
    EXPECT_EQ(stack.GetTopmostRect().height, 50.0f);
    EXPECT_FALSE(stack.GetEnabled());
    // Entirely below: height 0.
    stack.Pop(over, 1.0f);
    // Absolute y starts at 100 + 250 = 350, past the group's bottom at 300. The previous push is
    // popped first, since otherwise its zero-width rectangle would be the parent.
    stack.Push(over, Rectf(0.0f, 250.0f, 50.0f, 50.0f), kZero, kZero, false, 1.0f);
    EXPECT_EQ(stack.GetTopmostRect().height, 0.0f);
    EXPECT_FALSE(stack.GetEnabled());
}

// A wheel delta is an amount to scroll, not a distance between two mouse positions, so it must
// pass through a matrix unscaled. The drag delta is the difference of the mapped positions: under
// scale 2 the current x 150 becomes 75 and the last x 146 becomes 73, which leaves 2.
TEST_F(GUIClipStackTest, ScrollWheelDeltasSurvivePushesAndPopsWhileOtherDeltasAreRecomputed)
{
    InputEvent wheel = EventAt(InputEvent::kScrollWheel, Vector2f(150.0f, 150.0f), Vector2f(0.0f, 3.0f));
    InputEvent drag = EventAt(InputEvent::kMouseDrag, Vector2f(150.0f, 150.0f), Vector2f(4.0f, 2.0f));
    for (InputEvent* event : {&wheel, &drag})
    {
        // Saved before the pass because the event's delta is overwritten in place.
        const Vector2f delta = event->mouseDelta;
        Begin(*event);
        stack.SetMatrix(*event, Scale(2.0f, 2.0f, 1.0f), 1.0f);
        stack.Push(*event, Rectf(10.0f, 10.0f, 50.0f, 50.0f), kZero, kZero, false, 1.0f);
        const Vector2f expected = event == &wheel ? delta : Vector2f(2.0f, 1.0f); // in the scaled coordinates
        EXPECT_EQ(event->mouseDelta, expected);
        // Two pops, for the inner rectangle and the group; the root stays for EndOnGUI, which
        // would otherwise log an imbalance.
        stack.Pop(*event, 1.0f);
        stack.Pop(*event, 1.0f);
        // The scale of 2 is still set here, so the restored values must come from the absolute
        // positions and not from the mapped ones.
        stack.EndOnGUI(*event);
        // The end gives back the absolute position and delta.
        EXPECT_EQ(event->mousePosition, Vector2f(150.0f, 150.0f));
        EXPECT_EQ(event->mouseDelta, delta);
    }
}

// The centre (50, 25) stays put while the size is divided by the scale: 100 x 50 becomes 50 x 25,
// so the left edge moves to 50 - 25 = 25 and the top to 25 - 12.5 = 12.5. The values pass through
// matrix arithmetic, hence the tolerance.
TEST_F(GUIClipStackTest, AResetOffsetPushUnderAScaleOfTwoHalvesTheRectangleAboutItsCentre)
{
    InputEvent event = EventAt(InputEvent::kMouseDown, kZero);
    stack.BeginOnGUI(event, 1.0f);
    stack.SetMatrix(event, Scale(2.0f, 2.0f, 1.0f), 1.0f);
    stack.Push(event, Rectf(0.0f, 0.0f, 100.0f, 50.0f), kZero, kZero, true, 1.0f);
    const Rectf r = stack.GetTopmostRect();
    EXPECT_NEAR(r.x, 25.0f, 1e-3f);
    EXPECT_NEAR(r.y, 12.5f, 1e-3f);
    EXPECT_NEAR(r.width, 50.0f, 1e-3f);
    EXPECT_NEAR(r.height, 25.0f, 1e-3f);
    // A zero render offset was pushed; the stored 25 equals the distance the left edge moved.
    EXPECT_NEAR(stack.GetTop().renderOffset.x, 25.0f, 1e-3f);
}

// The queries before BeginOnGUI run on a stack with no entries, so they must answer without
// reading a top entry. After it the root must add no offset at all: these comparisons have no
// tolerance.
TEST_F(GUIClipStackTest, AtTheRootWholePixelsUnclipUnchangedAndAnEmptyStackAnswersZeros)
{
    InputEvent event = EventAt(InputEvent::kMouseDown, kZero);
    EXPECT_EQ(stack.UnclipPoint(Vector2f(7.0f, 8.0f)), kZero);
    EXPECT_EQ(stack.ClipRect(Rectf(1.0f, 2.0f, 3.0f, 4.0f)).width, 0.0f);
    EXPECT_EQ(stack.GetTopRect().width, 0.0f);
    stack.BeginOnGUI(event, 1.0f);
    for (const Vector2f p : {Vector2f(7.0f, 8.0f), Vector2f(-640.0f, 480.0f), Vector2f(0.0f, 0.0f)})
    {
        EXPECT_EQ(stack.UnclipPoint(p), p);
        EXPECT_EQ(stack.ClipPoint(p), p);
        const Rectf r = stack.UnclipRect(Rectf(p.x, p.y, 5.0f, 6.0f));
        EXPECT_EQ(r.x, p.x);
        EXPECT_EQ(r.y, p.y);
        EXPECT_EQ(r.width, 5.0f);
    }
}

// Four mistakes add one error each, and the running total of the log shows that nothing else was
// reported in between.
TEST_F(GUIClipStackTest, UnbalancedPassesBadPopsAndPushesOnAnEmptyStackAreLoggedAndChangeNothing)
{
    const char* kPushing =
        "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)";
    const char* kPopping =
        "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)";
    LogCapture log;
    InputEvent event = EventAt(InputEvent::kMouseDown, Vector2f(5.0f, 5.0f));

    stack.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), kZero, kZero, false, 1.0f);
    EXPECT_EQ(stack.GetCount(), 0u);
    EXPECT_EQ(log.CountContaining("GUIClip pushing empty stack not allowed."), 1u);

    Begin(event);
    stack.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), kZero, kZero, false, 1.0f);
    stack.Pop(event, 1.0f);
    // The last push had its matching pop; the entry left over is the group from Begin, so the end
    // finds two entries where it expects the root alone.
    stack.EndOnGUI(event);
    EXPECT_EQ(log.CountContaining(kPushing), 1u);

    stack.BeginOnGUI(event, 1.0f);
    stack.Pop(event, 1.0f);
    EXPECT_EQ(stack.GetCount(), 1u);
    EXPECT_EQ(log.CountContaining("Invalid GUIClip stack popping"), 1u);
    stack.EndOnGUI(event);
    EXPECT_EQ(log.Count(), 3u) << "the root stays, so the pass ends without a further message";

    // The previous end emptied the stack, so this one finds not even the root and reports the
    // opposite imbalance.
    stack.EndOnGUI(event);
    EXPECT_EQ(log.CountContaining(kPopping), 1u);
    // Ignored and used events skip the check, balanced or not.
    for (int32_t type : {InputEvent::kIgnore, InputEvent::kUsed})
    {
        event.type = type;
        Begin(event);
        // This end sees the group still pushed, and the one after Clear sees an empty stack. With
        // a mouse press both would log, and the total below would pass 4.
        stack.EndOnGUI(event);
        stack.Clear();
        stack.EndOnGUI(event);
    }
    EXPECT_EQ(log.Count(), 4u);
    for (const LogCapture::Entry& entry : log.Entries())
        EXPECT_EQ(entry.type, LogType_Error) << entry.text;
}

// A recording device that also keeps the matrices it was given.
class MatrixKeepingDevice : public RecordingGfxDevice
{
public:
    // Both overrides forward to the base so that the call still enters the record; the repaint
    // test counts these calls as well as reading the matrices.
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        projection = matrix;
        RecordingGfxDevice::SetProjectionMatrix(matrix);
    }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        view = matrix;
        RecordingGfxDevice::SetViewMatrix(matrix);
    }
    Matrix4x4f projection{};
    Matrix4x4f view{};
};

// The device a repaint sets up: a recording device, a 640 x 480 screen, the texture classes.
class GUIClipDeviceTest : public TextureDeviceTest
{
protected:
    class Screen : public ScreenManager
    {
    public:
        int GetWidth() const override { return 640; }
        int GetHeight() const override { return 480; }
        bool SetResolutionImmediate(int, int, bool, int) override { return true; }
    };

    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        m_PreviousScreen = SetScreenManagerForTests(&m_Screen);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp. The previous manager goes back before m_Screen is
        // destroyed with the fixture, so the global pointer does not outlive its target.
        SetScreenManagerForTests(m_PreviousScreen);
        TextureDeviceTest::TearDown();
    }

    // Reads the parameters of whichever device is current at the call, which is m_Keeping only
    // once a test has made it current.
    const Matrix4x4f& ClipMatrix()
    {
        return GetCurrentGfxDevice()->GetBuiltinParamValues().GetMatrixParam(kShaderMatGUIClipTextureMatrix);
    }

    // Where the device's projection puts a point, in pixels from the top left of the screen.
    Vector2f Pixel(const Vector2f& point)
    {
        // The projection alone is enough because the repaint leaves the view matrix at identity
        // and the points have z 0. Clip space runs from -1 to 1 with y up: an x / w of -0.0625
        // gives pixel 0.9375 * 320 = 300, and a y / w of 0.375 gives 0.625 * 240 = 150.
        const Matrix4x4f& m = m_Keeping.projection;
        const float x = m.Get(0, 0) * point.x + m.Get(0, 1) * point.y + m.Get(0, 3);
        const float y = m.Get(1, 0) * point.x + m.Get(1, 1) * point.y + m.Get(1, 3);
        const float w = m.Get(3, 0) * point.x + m.Get(3, 1) * point.y + m.Get(3, 3);
        return Vector2f((x / w + 1.0f) * 320.0f, (1.0f - y / w) * 240.0f);
    }

    Screen m_Screen;
    ScreenManager* m_PreviousScreen = nullptr;
    MatrixKeepingDevice m_Keeping;
    GUIClipStack stack;
};

TEST_F(GUIClipDeviceTest, TheClipTextureIsA16By16AlphaFrameWithPointFilterAndClampPublishedGlobally)
{
    // A clip texture an earlier test's engine left alive was published into a shader state since
    // destroyed; start from none, as a player's start-up after the engine's clean-up does.
    GetEngineEventCallbacks().engineCleanup.Invoke();
    ASSERT_EQ(GetGUIClipTexture(), nullptr);
    // The shader state must exist before the texture is made, because making it also publishes it
    // as a global property.
    CreateGlobalShaderState();
    InitializeGUIClipTexture();
    Texture2D* texture = GetGUIClipTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "NimboGUIClip");
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetDataHeight(), 16);
    EXPECT_EQ(texture->GetFormat(), kTexFormatAlpha8);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);
    const uint8_t* texels = texture->GetTextureData()->GetData();
    // Alpha8 stores one byte per texel, so y * 16 + x addresses a texel directly. The inner 14 x
    // 14 texels are 255 and the 60 on the border are 0.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(texels[y * 16 + x], x > 0 && x < 15 && y > 0 && y < 15 ? 255 : 0) << x << "," << y;
    FastPropertyName name;
    name.Init("_GUIClipTexture");
    EXPECT_EQ(GetGlobalTexture(name.index), texture);
    InitializeGUIClipTexture();
    EXPECT_EQ(GetGUIClipTexture(), texture) << "made once";
    // The clean-up must also reset the pointer, or GetGUIClipTexture would hand out a destroyed
    // texture.
    GetEngineEventCallbacks().engineCleanup.Invoke();
    EXPECT_EQ(GetGUIClipTexture(), nullptr);
    DestroyGlobalShaderState();
}

// For the second rectangle the x scale is 0.875 / 7 = 0.125 and the offset 0.0625 + 20 * 0.125 =
// 2.5625. Its left edge -20 then maps to 0.0625 and its right edge -13 to 0.9375, which are 1/16
// and 15/16.
TEST_F(GUIClipDeviceTest, TheClipMatrixMapsTheVisibleRectangleOntoTheInnerTexels)
{
    for (const Rectf r : {Rectf(0.0f, 0.0f, 100.0f, 50.0f), Rectf(-20.0f, 30.0f, 7.0f, 3.0f)})
    {
        SetGUIClipMatrix(r);
        const Matrix4x4f& m = ClipMatrix();
        EXPECT_FLOAT_EQ(m.Get(0, 0), 0.875f / r.width);
        EXPECT_FLOAT_EQ(m.Get(1, 1), 0.875f / r.height);
        EXPECT_FLOAT_EQ(m.Get(0, 3), 0.0625f - r.x * (0.875f / r.width));
        EXPECT_FLOAT_EQ(m.Get(1, 3), 0.0625f - r.y * (0.875f / r.height));
        // With a z factor of 0 and an offset of 1, the third coordinate does not depend on the
        // point's z.
        EXPECT_EQ(m.Get(2, 3), 1.0f);
        EXPECT_EQ(m.Get(3, 3), 1.0f);
        EXPECT_EQ(m.Get(2, 2), 0.0f);
        // The rectangle's corners land on texel 1 and texel 15 of 16.
        EXPECT_FLOAT_EQ(m.Get(0, 0) * r.x + m.Get(0, 3), 1.0f / 16.0f);
        EXPECT_FLOAT_EQ(m.Get(0, 0) * (r.x + r.width) + m.Get(0, 3), 15.0f / 16.0f);
    }
    // Width 0 and height -1 both count as no size, so neither is divided by. The last rectangle is
    // still kept as given, -1 included.
    SetGUIClipMatrix(Rectf(0.0f, 0.0f, 0.0f, -1.0f));
    EXPECT_EQ(ClipMatrix().Get(0, 0), std::numeric_limits<float>::infinity());
    EXPECT_EQ(ClipMatrix().Get(1, 1), std::numeric_limits<float>::infinity());
    EXPECT_EQ(GetLastGUIClipRect().height, -1.0f);
}

TEST_F(GUIClipDeviceTest, ARepaintSetsTheViewportProjectionAndClipMatrixAndOtherEventsSetNone)
{
    ScopedCurrentGfxDevice current(m_Keeping);
    InputEvent press = EventAt(InputEvent::kMouseDown, kZero);
    m_Keeping.ClearCalls();
    // A marker with x 1, set after the call record is emptied: an apply that reached the device
    // during the press would show as a counted call or as a changed last rectangle.
    SetGUIClipMatrix(Rectf(1.0f, 1.0f, 1.0f, 1.0f));
    stack.BeginOnGUI(press, 1.0f);
    stack.Push(press, Rectf(100.0f, 50.0f, 200.0f, 100.0f), kZero, kZero, false, 1.0f);
    stack.SetMatrix(press, Scale(2.0f, 2.0f, 1.0f), 1.0f);
    EXPECT_EQ(m_Keeping.CountOf("SetViewport"), 0u);
    EXPECT_EQ(m_Keeping.CountOf("SetProjectionMatrix"), 0u);
    EXPECT_EQ(GetLastGUIClipRect().x, 1.0f);

    InputEvent repaint = EventAt(InputEvent::kRepaint, kZero);
    stack.BeginOnGUI(repaint, 1.0f);
    EXPECT_EQ(m_Keeping.CallsOf("SetViewport").back().arguments, "(0 0 640 480)");
    stack.Push(repaint, Rectf(100.0f, 50.0f, 200.0f, 100.0f), kZero, kZero, false, 1.0f);
    // One call from the begin and one from the push, since the press pass before added none.
    EXPECT_EQ(m_Keeping.CountOf("SetViewport"), 2u);
    EXPECT_EQ(m_Keeping.CountOf("SetViewMatrix"), 2u);
    EXPECT_TRUE(m_Keeping.view.IsIdentity(0.0f));
    // The rectangle's own origin and far corner land on its screen pixels.
    const Vector2f origin = Pixel(kZero), corner = Pixel(Vector2f(200.0f, 100.0f));
    EXPECT_NEAR(origin.x, 100.0f, 1e-3f);
    EXPECT_NEAR(origin.y, 50.0f, 1e-3f);
    EXPECT_NEAR(corner.x, 300.0f, 1e-3f);
    EXPECT_NEAR(corner.y, 150.0f, 1e-3f);
    // Nothing is cut here and there is no scroll, so the visible rectangle keeps the full width of
    // 200.
    EXPECT_EQ(GetLastGUIClipRect().width, 200.0f);
    EXPECT_FLOAT_EQ(ClipMatrix().Get(0, 0), 0.875f / 200.0f);

    // Under a GUI matrix of scale 2 a root point lands on twice its pixel.
    stack.Pop(repaint, 1.0f);
    // Back at the root, the matrix acts without the rectangle's offset, so (100, 60) goes to (200,
    // 120).
    stack.SetMatrix(repaint, Scale(2.0f, 2.0f, 1.0f), 1.0f);
    const Vector2f doubled = Pixel(Vector2f(100.0f, 60.0f));
    EXPECT_NEAR(doubled.x, 200.0f, 1e-2f);
    EXPECT_NEAR(doubled.y, 120.0f, 1e-2f);

    // A matrix with zero z scale is refused: drawing and mouse mapping stay as they were.
    LogCapture log;
    // The total is compared rather than one kind of call, so a refused matrix may not cause a
    // recorded device call of any kind.
    const size_t calls = m_Keeping.Calls().size();
    const Vector2f mouse = repaint.mousePosition;
    // The zero on z makes the determinant 0, so there is no inverse although x and y scale by 3.
    // The stored matrix must keep its earlier 2.
    stack.SetMatrix(repaint, Scale(3.0f, 3.0f, 0.0f), 1.0f);
    EXPECT_EQ(log.CountContaining("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be "
                                  "invertible. Did you scale by 0 on Z-axis?"),
              1u);
    EXPECT_EQ(m_Keeping.Calls().size(), calls);
    EXPECT_EQ(stack.GetMatrix().Get(0, 0), 2.0f);
    EXPECT_EQ(repaint.mousePosition, mouse);
}

// Through the current display's state, as the script calls reach the stack.
TEST(GUIClip, TheCurrentDisplaysStackAndEventAreTheOnesUsed)
{
    CreateGUIStates();
    DisplayGUIState* state = GetGUIState(0);
    // The event passed to the calls is the state's own current event, so its rewritten position
    // and state->clip can be checked together. Neither is used once DestroyGUIStates has run.
    InputEvent& event = *state->currentEvent;
    event.type = InputEvent::kMouseDown;
    event.mousePosition = Vector2f(20.0f, 30.0f);
    {
        LogCapture log;
        GUIClip::Push(event, Rectf(0.0f, 0.0f, 5.0f, 5.0f), kZero, kZero, false);
        EXPECT_EQ(log.CountContaining("GUIClip pushing empty stack not allowed."), 1u);
    }
    GUIClip::BeginOnGUI(event);
    GUIClip::Push(event, Rectf(10.0f, 10.0f, 50.0f, 50.0f), kZero, kZero, false);
    // The root and the pushed rectangle. With the origin at (10, 10) the mouse at (20, 30) becomes
    // (10, 20) and local (1, 1) unclips to (11, 11), while the absolute position stays as it was.
    EXPECT_EQ(state->clip.GetCount(), 2u);
    EXPECT_TRUE(GUIClip::GetEnabled());
    EXPECT_EQ(event.mousePosition, Vector2f(10.0f, 20.0f));
    EXPECT_EQ(GUIClip::UnclipPoint(Vector2f(1.0f, 1.0f)), Vector2f(11.0f, 11.0f));
    EXPECT_EQ(GUIClip::GetAbsoluteMousePosition(), Vector2f(20.0f, 30.0f));
    GUIClip::Pop(event);
    GUIClip::EndOnGUI(event);
    EXPECT_EQ(state->clip.GetCount(), 0u);
    DestroyGUIStates();
}
