/*
 * Tests when GUI elements enter the shared element set, in what order a layer draws them and which
 * one a hit test returns. The elements are doubles whose rectangles the tests choose, each on its
 * own game object, while the fixture's camera carries the layer. Enable and disable requests wait
 * in the set's pending list until Render applies them, so a test has to render before it hit-tests
 * or reads the set. The device and the elements write to one log, so draws and sRGB changes can be
 * compared as a single ordered list.
 */
#include "Runtime/UI/GUIElement.h"

#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Rendering/GUILayerInterface.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/UI/CanvasTestSupport.h"
#include "Runtime/UI/GUIElementTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Runs during static initialization, so the registrar is in the list before a test body starts;
// SetUp asserts the flag.
const bool s_Registered = [] {
    AddClassListRegistrar(&RegisterGUIElementTestClasses);
    return true;
}();

constexpr InstanceID kSRGBOff = -1;
constexpr InstanceID kSRGBOn = -2;

// Keeps the sRGB-write state it is given and logs each change beside the elements' draws.
class SRGBDevice final : public RecordingGfxDevice
{
public:
    void SetSRGBWrite(bool enable) override
    {
        RecordingGfxDevice::SetSRGBWrite(enable);
        srgb = enable;
        log.push_back(enable ? kSRGBOn : kSRGBOff);
    }
    // Answers with the last value set, so code that saves and later restores the state gets a real
    // value back.
    bool GetSRGBWrite() override { return srgb; }

    bool srgb = false;
    std::vector<InstanceID> log;
};

class GUIElementTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_Registered);
        CanvasTest::SetUp();
        // The set outlives a single test, and entries left in it would be drawn and hit by the
        // next one.
        GetGUIElementSet().Clear();
        m_Camera = Make("camera", nullptr, false);
        Add<Camera>(*m_Camera);
        m_Layer = Add<GUILayer>(*m_Camera);
        ASSERT_NE(m_Layer, nullptr);
    }
    void TearDown() override
    {
        CanvasTest::TearDown();
        // Cleared after the base fixture's teardown, so requests made while objects are destroyed
        // do not reach the next test.
        GetGUIElementSet().Clear();
    }

    FixedRectGUIElement* Element(const Rectf& rect, float z, int layer = 0)
    {
        GameObject* object = Make("element", nullptr, false);
        object->SetLayer(layer);
        TransformOf(*object)->SetLocalPosition(Vector3f(0.0f, 0.0f, z));
        FixedRectGUIElement* element = Add<FixedRectGUIElement>(*object);
        element->screenRect = rect;
        // Points at the device's own log, which places each draw between the sRGB changes around
        // it.
        element->drawLog = &m_Device.log;
        return element;
    }
    void Render(uint32_t mask = ~0u)
    {
        ScopedCurrentGfxDevice current(m_Device);
        ShaderStateContext state;
        GUILayer::RenderGUILayer(Rectf(0.0f, 0.0f, 1920.0f, 1080.0f), mask, state);
    }
    GUIElement* HitAt(float x, float y) const { return m_Layer->HitTest(Vector3f(x, y, 0.0f)); }

    SRGBDevice m_Device;
    GameObject* m_Camera = nullptr;
    GUILayer* m_Layer = nullptr;
};
} // namespace

TEST_F(GUIElementTest, RequestsWaitForTheNextDrawAndOneEntryIsKeptPerElement)
{
    const Rectf rect(0.0f, 0.0f, 100.0f, 100.0f);
    FixedRectGUIElement* shown = Element(rect, 0.0f);
    FixedRectGUIElement* flicker = Element(rect, 1.0f);
    flicker->SetEnabled(false);
    // Not seen by hit tests until a layer draws.
    EXPECT_EQ(HitAt(10.0f, 10.0f), nullptr);
    // Two requests for two elements: the enable and the disable of flicker share one entry.
    EXPECT_EQ(GetGUIElementSet().GetPending().size(), 2u);
    Render();
    // flicker has the greater z and the same rectangle, so it would win here if it had entered the
    // set.
    EXPECT_EQ(HitAt(10.0f, 10.0f), shown);
    EXPECT_EQ(shown->drawCount, 1);
    // Enabled and disabled again before the draw: never drawn.
    EXPECT_EQ(flicker->drawCount, 0);

    // A script toggling an element every frame with no layer drawing keeps one request.
    for (int i = 0; i < 10000; ++i)
        flicker->SetEnabled(i % 2 == 0);
    EXPECT_EQ(GetGUIElementSet().GetPending().size(), 1u);
    // The last pass has i = 9999, which is odd, so the request that remains is a removal.
    EXPECT_EQ(GetGUIElementSet().GetPending()[0].add, 0);
    shown->SetEnabled(false);
    flicker->SetEnabled(true);
    Render();
    EXPECT_EQ(GetGUIElementSet().GetElements(), GUIElementSet::Elements({flicker->GetInstanceID()}));
    EXPECT_EQ(HitAt(10.0f, 10.0f), flicker);
}

TEST_F(GUIElementTest, DrawsByLocalZOnTheMaskedLayersWithSRGBWritesOff)
{
    const Rectf rect(0.0f, 0.0f, 10.0f, 10.0f);
    FixedRectGUIElement* middle = Element(rect, 2.0f);
    FixedRectGUIElement* back = Element(rect, 7.0f);
    FixedRectGUIElement* front = Element(rect, -3.0f);
    FixedRectGUIElement* culled = Element(rect, 0.0f, 5);
    FixedRectGUIElement* ignored = Element(rect, 1.0f, 2);
    // A parent's offset moves the world z, not the local z the order is taken from.
    GameObject* parent = Make("parent", nullptr, false);
    TransformOf(*parent)->SetLocalPosition(Vector3f(0.0f, 0.0f, -100.0f));
    // The parent puts this element's world z at 7 - 100 = -93, which would draw it first; by its
    // local z of 7 it is drawn last.
    Reparent(*back->GetGameObjectPtr(), *parent);
    ASSERT_FLOAT_EQ(TransformOf(*back->GetGameObjectPtr())->GetLocalPosition().z, 7.0f);
    // Starts with sRGB writes on, so the closing entry of the log shows the earlier state being
    // put back.
    m_Device.srgb = true;

    // Every layer bit but bit 5, which leaves out only the culled element.
    Render(~(1u << 5));

    // Ascending local z: -3, 1, 2, 7. The element on layer 2 is drawn like the others, although
    // hit tests pass over it.
    const std::vector<InstanceID> expected = {kSRGBOff, front->GetInstanceID(), ignored->GetInstanceID(),
                                              middle->GetInstanceID(), back->GetInstanceID(), kSRGBOn};
    EXPECT_EQ(m_Device.log, expected);
    EXPECT_EQ(culled->drawCount, 0);
    EXPECT_EQ(front->lastCameraRect.width, 1920.0f);

    // An id that no longer resolves is skipped; an empty set draws nothing and leaves sRGB alone.
    for (FixedRectGUIElement* element : {middle, back, front, ignored})
        DestroyObjectChecked(element, true);
    m_Device.log.clear();
    Render(~(1u << 5));
    // The masked element is still in the set, so the state is switched off and on again around no
    // draws at all.
    EXPECT_EQ(m_Device.log, (std::vector<InstanceID>{kSRGBOff, kSRGBOn}));
    // Deactivating the object takes the last element out, and even a full mask then leaves the log
    // empty.
    culled->GetGameObjectPtr()->SetActive(false);
    m_Device.log.clear();
    Render();
    EXPECT_TRUE(m_Device.log.empty());
}

TEST_F(GUIElementTest, HitTestTakesTheGreatestLocalZTheFirstInIdOrderAndSkipsLayerTwo)
{
    const Rectf rect(100.0f, 100.0f, 200.0f, 100.0f);
    FixedRectGUIElement* first = Element(rect, 5.0f);
    FixedRectGUIElement* second = Element(rect, 5.0f);
    // Equal z is settled by instance id, and ids need not follow creation order, so the names are
    // swapped to make first the lower one.
    if (second->GetInstanceID() < first->GetInstanceID())
        std::swap(first, second);
    Element(rect, 1.0f);
    Element(rect, 9.0f, 2);
    // Under a parent far in front its world z is the greatest; its local z is not.
    FixedRectGUIElement* child = Element(rect, 4.0f);
    GameObject* parent = Make("parent", nullptr, false);
    TransformOf(*parent)->SetLocalPosition(Vector3f(0.0f, 0.0f, 100.0f));
    Reparent(*child->GetGameObjectPtr(), *parent);
    Render();

    struct Case
    {
        float x, y;
        GUIElement* hit;
    };
    // The rectangle spans x 100 to 300 and y 100 to 200. Its low edges count as inside and its
    // high edges as outside, so 100 hits while x = 300 and y = 200 miss.
    const Case cases[] = {
        {150.0f, 150.0f, first}, {100.0f, 100.0f, first}, {299.0f, 199.0f, first},
        {300.0f, 150.0f, nullptr}, {150.0f, 200.0f, nullptr}, {99.0f, 150.0f, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitAt(c.x, c.y), c.hit) << c.x << "," << c.y;

    // With the viewport on the left half, a point right of it hits nothing.
    Get<Camera>(*m_Camera)->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(HitAt(1000.0f, 150.0f), nullptr);
    // 75 lies left of the rectangles' edge at 100 and still hits, which fits a point scaled from
    // the half-width viewport to the full width: 75 / 0.5 = 150.
    EXPECT_NE(HitAt(75.0f, 150.0f), nullptr);
}

TEST_F(GUIElementTest, TheCameraReachesTheLayerThroughItsInterfaceWhileTheLayerIsEnabled)
{
    GUILayerInterface* gui = GetGUILayerInterface();
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->HasEnabledGUILayer(*m_Camera));
    m_Layer->SetEnabled(false);
    EXPECT_FALSE(gui->HasEnabledGUILayer(*m_Camera));
    GameObject* bare = Make("bare", nullptr, false);
    EXPECT_FALSE(gui->HasEnabledGUILayer(*bare));

    FixedRectGUIElement* element = Element(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0.0f);
    ScopedCurrentGfxDevice current(m_Device);
    ShaderStateContext state;
    // The layer is still disabled at this point and the draw goes through, so the enabled check is
    // a separate question for the caller to ask.
    gui->RenderGUILayer(*m_Camera, Rectf(10.0f, 20.0f, 30.0f, 40.0f), ~0u, state);
    EXPECT_EQ(element->drawCount, 1);
    // The camera rectangle reaches the element unchanged.
    EXPECT_EQ(element->lastCameraRect.x, 10.0f);
    EXPECT_EQ(element->lastCameraRect.height, 40.0f);
}
