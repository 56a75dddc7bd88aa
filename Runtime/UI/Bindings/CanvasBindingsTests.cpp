// The rectangle helpers behind RectTransformUtility's internal calls on real canvases: pixel
// snapping of points and rectangles, its cases that leave the value alone, and the screen-point
// test with and without a camera.
#include "Runtime/UI/Bindings/CanvasBindings.h"
#include "Runtime/UI/CanvasTestSupport.h"

#include "Runtime/Objects/Transform/RectTransform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class CanvasRectangleHelpersTest : public CanvasTest
{
protected:
    // A pixel-perfect overlay canvas scaled by 2 on the 1920 x 1080 screen: its rectangle is
    // 960 x 540 around its pivot, so it starts at (-480, -270).
    Canvas* PixelPerfectOverlay()
    {
        CanvasStoredFields fields = Mode(kCanvasScreenSpaceOverlay);
        fields.pixelPerfect = true;
        Canvas* canvas = MakeCanvas("Overlay", fields);
        canvas->SetScaleFactor(2.0f);
        return canvas;
    }
};
} // namespace

TEST_F(CanvasRectangleHelpersTest, APointSnapsToTheCanvasPixelGridOnlyWhenTheCanvasIsPixelPerfect)
{
    Canvas* canvas = PixelPerfectOverlay();
    RectTransform* root = RectOf(canvas->GetGameObject());
    ASSERT_EQ(root->GetRect().x, -480.0f);
    ASSERT_EQ(root->GetRect().y, -270.0f);
    // floor((10.3 + 480) * 2 + 0.5) / 2 - 480 = 10.5; the root as element: identity transforms.
    const Vector2f snapped = PixelAdjustPoint(Vector2f(10.3f, 10.1f), root, canvas);
    EXPECT_FLOAT_EQ(snapped.x, 10.5f);
    EXPECT_FLOAT_EQ(snapped.y, 10.0f);

    struct Case
    {
        const char* name;
        void (*change)(Canvas&, RectTransform&);
    };
    const Case unchanged[] = {
        {"not pixel perfect", [](Canvas& c, RectTransform&) { c.SetPixelPerfect(false); }},
        {"world space", [](Canvas& c, RectTransform&) { c.SetRenderMode(kCanvasWorldSpace); }},
        // M cannot be inverted: the point is handed back as it was.
        {"zero-scale element", [](Canvas&, RectTransform& element) { element.SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f)); }},
    };
    for (const Case& c : unchanged)
    {
        Canvas* other = PixelPerfectOverlay();
        GameObject* child = Make("Element", &other->GetGameObject());
        c.change(*other, *RectOf(*child));
        const Vector2f point = PixelAdjustPoint(Vector2f(10.3f, 10.1f), RectOf(*child), other);
        EXPECT_EQ(point.x, 10.3f) << c.name;
        EXPECT_EQ(point.y, 10.1f) << c.name;
    }
    EXPECT_EQ(PixelAdjustPoint(Vector2f(10.3f, 1.0f), nullptr, canvas).x, 10.3f);
    EXPECT_EQ(PixelAdjustPoint(Vector2f(10.3f, 1.0f), root, nullptr).x, 10.3f);
}

TEST_F(CanvasRectangleHelpersTest, ARectangleSnapsItsFourMidEdgePoints)
{
    Canvas* canvas = PixelPerfectOverlay();
    GameObject* child = Make("Element", &canvas->GetGameObject());
    RectTransform* rect = RectOf(*child);
    rect->SetAnchorMin(Vector2f(0.5f, 0.5f));
    rect->SetAnchorMax(Vector2f(0.5f, 0.5f));
    rect->SetAnchoredPosition(Vector2f(0.0f, 0.0f));
    rect->SetSizeDelta(Vector2f(10.3f, 20.7f));
    const Rectf r = rect->GetRect();
    const Rectf snapped = PixelAdjustRect(rect, canvas);
    // Each edge lands on a half unit of the canvas's space (a whole pixel at scale 2).
    auto onGrid = [](float v) { return std::fabs(v * 2.0f - std::round(v * 2.0f)) < 1e-3f; };
    EXPECT_TRUE(onGrid(snapped.x)) << snapped.x;
    EXPECT_TRUE(onGrid(snapped.y)) << snapped.y;
    EXPECT_TRUE(onGrid(snapped.x + snapped.width));
    EXPECT_TRUE(onGrid(snapped.y + snapped.height));
    EXPECT_NEAR(snapped.x, r.x, 0.25f);
    EXPECT_NEAR(snapped.width, r.width, 0.5f);
    canvas->SetPixelPerfect(false);
    const Rectf same = PixelAdjustRect(rect, canvas);
    EXPECT_EQ(same.x, r.x);
    EXPECT_EQ(same.height, r.height);
    const Rectf none = PixelAdjustRect(nullptr, canvas);
    EXPECT_EQ(none.width, 0.0f);
    EXPECT_EQ(none.x, 0.0f);
}

TEST_F(CanvasRectangleHelpersTest, AScreenPointIsInsideOnTheEdgesAndOutsidePastThem)
{
    GameObject* object = Make("Button");
    RectTransform* rect = RectOf(*object);
    rect->SetSizeDelta(Vector2f(100.0f, 50.0f));
    rect->SetPosition(Vector3f(200.0f, 100.0f, 0.0f));
    struct Case
    {
        Vector2f point;
        bool inside;
    };
    const Case cases[] = {
        {{200.0f, 100.0f}, true},  {{150.0f, 75.0f}, true},   {{250.0f, 125.0f}, true}, {{250.0f, 100.0f}, true},
        {{250.5f, 100.0f}, false}, {{200.0f, 125.5f}, false}, {{149.0f, 74.0f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectangleContainsScreenPoint(rect, c.point, nullptr), c.inside) << c.point.x << " " << c.point.y;
    EXPECT_FALSE(RectangleContainsScreenPoint(nullptr, Vector2f(200.0f, 100.0f), nullptr));
}

TEST_F(CanvasRectangleHelpersTest, WithACameraTheScreenPointFollowsTheRayThroughTheRectangle)
{
    GameObject* eye = CreateGameObjectWithComponents("Eye", "Transform", "Camera", nullptr);
    m_Objects.push_back(eye);
    Get<Transform>(*eye)->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    Camera* camera = Get<Camera>(*eye);
    ASSERT_NE(camera, nullptr);
    GameObject* object = Make("Board");
    RectTransform* rect = RectOf(*object);
    rect->SetSizeDelta(Vector2f(4.0f, 2.0f));
    rect->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    // The screen's centre looks straight at the board; its corner far past it.
    EXPECT_TRUE(RectangleContainsScreenPoint(rect, Vector2f(960.0f, 540.0f), camera));
    EXPECT_FALSE(RectangleContainsScreenPoint(rect, Vector2f(1.0f, 1.0f), camera));
    // The same corner point without a camera is read as a screen position outside the board.
    EXPECT_FALSE(RectangleContainsScreenPoint(rect, Vector2f(960.0f, 540.0f), nullptr));
}
