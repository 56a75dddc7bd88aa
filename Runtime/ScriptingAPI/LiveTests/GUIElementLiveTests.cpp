// The legacy GUI element calls over the real runtime: the stand-in element classes registered
// for the test, a camera with its GUI layer on a 640 x 480 screen, and test-double elements at
// set rectangles; a probe makes the calls as a game does and hands back what it got.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/GUIElementTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Checks hit tests, screen rectangles and texture fields of GUI elements by comparing a managed
// probe's answers with the native objects. The environment opens a data folder and installs a
// fixed screen; the fixture then gives a test its own camera with a GUI layer and destroys the
// listed objects afterwards. Element adds test doubles with chosen rectangles and depths, and
// HitAt sends a point through the probe to the layer and returns the wrapper of what was hit.
// Where no script call is needed, tests ask the native element directly.
constexpr const char* kGUIProbe = "Assembly - GUIProbe.dll";
// This path and the next are filled in when the folder is written; the root is needed again to
// close it.
std::string s_GUIRoot;
std::string s_GUIData;
FileSystem* s_GUIFileSystem = nullptr;
// At file scope because the screen manager is given its address, which must stay valid until
// TearDown withdraws it.
HeadlessScreen s_GUIScreen;

// A plain function because its address is handed to the folder helper; it reads s_GUIData when
// called, not when passed.
core::string GUIDataFolder()
{
    return s_GUIData.c_str();
}

class GUIElementEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Added before the classes are initialized so that the test classes take part in it; the
        // fixture later creates FixedRectGUIElement by name.
        AddClassListRegistrar(&RegisterGUIElementTestClasses);
        EnsurePlayerClassesInitialized();
        // A fatal failure inside a helper returns from the helper alone. The wrapper makes SetUp
        // stop too, so the managers are not loaded from a folder that failed to open.
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(TemporaryPath("nimbo-guielement-XXXXXX"),
                                                           GUI_PROBE_ASSEMBLY_PATH, {}, &GUIDataFolder,
                                                           s_GUIRoot, s_GUIData, s_GUIFileSystem));
        ASSERT_NO_FATAL_FAILURE(LoadLiveGlobalManagers());
        SetScreenManagerForTests(&s_GUIScreen);
    }

    void TearDown() override
    {
        SetScreenManagerForTests(nullptr);
        CloseLiveDataFolder(s_GUIRoot);
    }
};
// The constant exists for its initializer, which registers the environment during static
// initialization, before any test runs.
const ::testing::Environment* const s_GUIEnvironment =
    AddLiveFileEnvironment(__FILE__, new GUIElementEnvironment);

// A null result becomes an empty text, so a probe that returned nothing shows up as a failed
// comparison.
std::string GUIProbeText(ScriptingObjectPtr result)
{
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

// std::to_string writes six decimals, so 320 becomes "320.000000". Comparing texts shows all four
// numbers of both rectangles when a test fails.
std::string GUIRectText(const Rectf& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," + std::to_string(r.height);
}

// Formats expected numbers through the same path as the measured rectangle, so the two texts can
// match exactly.
std::string GUIRectText(float x, float y, float width, float height)
{
    return GUIRectText(Rectf(x, y, width, height));
}

// Yields null when the object has no such component. The cast is unchecked and relies on the
// lookup having used the type record of T.
template <typename T>
T* GUIComponent(GameObject* object)
{
    return static_cast<T*>(object->QueryComponentByType(T::s_TypeRecord));
}

// A camera whose GUI layer the probe hit-tests, and the elements made for one test.
class GUIElementLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Camera = CreateGameObject("camera", true, 0, "Transform", "Camera", "GUILayer", nullptr);
        ASSERT_NE(GUIComponent<GUILayer>(m_Camera), nullptr);
        m_Objects.push_back(m_Camera);
    }
    // Covers the game objects listed in m_Objects. Textures are not game objects, so a test that
    // produces one destroys it itself.
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
    }

    // The z position is the depth that decides which of several overlapping elements is in front,
    // the larger value winning. The returned component belongs to the object recorded in
    // m_Objects.
    FixedRectGUIElement* Element(const char* name, const Rectf& rect, float z, int layer = 0)
    {
        GameObject* object = CreateGameObject(name, true, 0, "Transform", "FixedRectGUIElement", nullptr);
        m_Objects.push_back(object);
        object->SetLayer(layer);
        GUIComponent<Transform>(object)->SetPosition(Vector3f(0.0f, 0.0f, z));
        auto* element = GUIComponent<FixedRectGUIElement>(object);
        element->screenRect = rect;
        return element;
    }

    // Takes screen pixels and returns null when nothing is hit. Tests compare the result by
    // identity with ScriptingWrapperFor, which therefore has to give one wrapper per live object.
    ScriptingObjectPtr HitAt(float x, float y)
    {
        // What a draw of the layer does first: the elements enabled since the last one enter the set.
        GetGUIElementSet().ApplyPending();
        ScriptingInvocation call(kGUIProbe, "", "GUIElementProbe", "HitAt");
        call.AddObject(ScriptingWrapperFor(GUIComponent<GUILayer>(m_Camera)));
        call.AddFloat(x);
        call.AddFloat(y);
        return call.Invoke();
    }

    GameObject* m_Camera = nullptr;
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(GUIElementLive, LayerHitTestReturnsTheFrontElementUnderThePoint)
{
    const Rectf rect(100.0f, 100.0f, 200.0f, 100.0f);
    Element("back", rect, 1.0f);
    FixedRectGUIElement* front = Element("front", rect, 5.0f);
    FixedRectGUIElement* twin = Element("twin", rect, 5.0f);
    // Of two at the same depth the first in id order is kept.
    if (twin->GetInstanceID() < front->GetInstanceID())
        std::swap(front, twin);
    // This element and the next lie nearer than the expected hit, at 9 against 5, so either would
    // win if its layer were not skipped.
    Element("ignored layer", rect, 9.0f, 2);
    Element("culled layer", rect, 9.0f, 3);
    // The nearest of all at 20, so it would be returned if disabled elements still took part.
    FixedRectGUIElement* disabled = Element("disabled", rect, 20.0f);
    disabled->SetEnabled(false);
    // Overlaps none of the others, which start at 100, so it can be hit despite having the lowest
    // depth.
    FixedRectGUIElement* corner = Element("corner", Rectf(0.0f, 0.0f, 10.0f, 10.0f), 0.0f);
    // Clears bit 3 alone. Layer 2 stays in the mask, so the element there must be passed over by
    // the hit test's own rule for that layer.
    GUIComponent<Camera>(m_Camera)->SetCullingMask(~(1u << 3));

    EXPECT_EQ(HitAt(150.0f, 150.0f), ScriptingWrapperFor(front));
    EXPECT_EQ(GUIRectText(front->lastCameraRect), GUIRectText(0.0f, 0.0f, 640.0f, 480.0f));
    // The near corner counts as inside. The rectangle covers x from 100 up to but not including
    // 300, and y from 100 up to but not including 200.
    EXPECT_EQ(HitAt(100.0f, 100.0f), ScriptingWrapperFor(front));
    // The far edges are outside, and so is a point off the camera's viewport.
    EXPECT_EQ(HitAt(300.0f, 150.0f), nullptr);
    EXPECT_EQ(HitAt(150.0f, 200.0f), nullptr);
    EXPECT_EQ(HitAt(5.0f, 5.0f), ScriptingWrapperFor(corner));
    EXPECT_EQ(HitAt(-1.0f, 5.0f), nullptr);
    // On a screen 640 wide the last column is 639, so this point is just outside the viewport.
    EXPECT_EQ(HitAt(640.0f, 5.0f), nullptr);
}

TEST_F(GUIElementLive, LayerHitTestScalesTheViewportPointToTheScreen)
{
    // With the camera on the right half of the screen its viewport point (0.5, 0.5) is the
    // screen point (320, 240) of the elements' rectangles, which the camera rectangle sizes.
    auto* camera = GUIComponent<Camera>(m_Camera);
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    FixedRectGUIElement* middle = Element("middle", Rectf(310.0f, 230.0f, 20.0f, 20.0f), 0.0f);
    // The viewport starts at 320 and is 320 wide, so (480 - 320) / 320 gives 0.5, and 240 / 480
    // gives 0.5 too. Scaled by 640 x 480 that is (320, 240), inside the element's 310 to 330 by
    // 230 to 250.
    EXPECT_EQ(HitAt(480.0f, 240.0f), ScriptingWrapperFor(middle));
    EXPECT_EQ(GUIRectText(middle->lastCameraRect), GUIRectText(320.0f, 0.0f, 320.0f, 480.0f));
    // Left of the viewport's edge at 320, so the layer finds nothing.
    EXPECT_EQ(HitAt(100.0f, 240.0f), nullptr);
}

TEST_F(GUIElementLive, ElementHitTestAndScreenRectTakeTheCameraOrTheScreen)
{
    auto* camera = GUIComponent<Camera>(m_Camera);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    FixedRectGUIElement* element = Element("element", Rectf(10.0f, 20.0f, 30.0f, 40.0f), 0.0f);
    // Returns the hit result and the screen rectangle in one text. A null camera wrapper asks for
    // the whole screen instead of a camera's rectangle.
    const auto calls = [element](ScriptingObjectPtr cameraWrapper, float x, float y) {
        ScriptingInvocation call(kGUIProbe, "", "GUIElementProbe", "ElementCalls");
        call.AddObject(ScriptingWrapperFor(element));
        call.AddObject(cameraWrapper);
        call.AddFloat(x);
        call.AddFloat(y);
        return GUIProbeText(call.Invoke());
    };
    // The element spans x 10 to 40 and y 20 to 60, so (39, 59) is just inside, while x = 40 below
    // is the excluded edge. Half of 640 x 480 in both directions gives the 320 x 240 camera
    // rectangle.
    EXPECT_EQ(calls(ScriptingWrapperFor(camera), 39.0f, 59.0f), "True 10,20,30,40");
    EXPECT_EQ(GUIRectText(element->lastCameraRect), GUIRectText(0.0f, 0.0f, 320.0f, 240.0f));
    EXPECT_EQ(calls(nullptr, 40.0f, 20.0f), "False 10,20,30,40");
    EXPECT_EQ(GUIRectText(element->lastCameraRect), GUIRectText(0.0f, 0.0f, 640.0f, 480.0f));
    EXPECT_EQ(calls(nullptr, 10.0f, 59.0f), "True 10,20,30,40");
}

TEST_F(GUIElementLive, TextureFieldsRoundTripAndTheBorderIsACopy)
{
    GameObject* object = CreateGameObject("texture", true, 0, "Transform", "GUITexture", nullptr);
    m_Objects.push_back(object);
    auto* element = GUIComponent<GUITexture>(object);
    element->Reset();
    auto* image = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    image->Reset();
    image->InitTexture(8, 4, kTexFormatRGBA32, 0, 1, 1, 0);
    const int limit = Texture::GetMasterTextureLimit();
    // The limit is global to textures, so the old value is saved first and put back as soon as the
    // probe returns.
    Texture::SetMasterTextureLimit(1, false);
    ScriptingInvocation call(kGUIProbe, "", "GUIElementProbe", "TextureCalls");
    call.AddObject(ScriptingWrapperFor(element));
    call.AddObject(ScriptingWrapperFor(image));
    const std::string text = GUIProbeText(call.Invoke());
    Texture::SetMasterTextureLimit(limit, false);
    EXPECT_EQ(text, "500,500,500,500 0,0,0,0 0,0,0,0 True\n"
                    "0,0,0,0 True\n"
                    "1000,250,0,2000 -32,-16,64,32 1,2,3,4 True\n"
                    "System.NullReferenceException: GetRef\n"
                    "True");
    // The texture's size was taken with it; the null texture after it kept the size and took
    // the limit, which a texture without mip maps does not use.
    EXPECT_EQ(element->GetTextureWidth(), 8);
    EXPECT_EQ(element->GetTextureHeight(), 4);
    // The image has no mip maps and would have left the limit at 0, as the next test shows, so the
    // 1 comes from the null assignment that followed it.
    EXPECT_EQ(element->GetTextureLimit(), 1);
    DestroyObjectChecked(image, true);
}

TEST_F(GUIElementLive, TextureSetterTakesTheLimitOnlyForAMipMappedTexture)
{
    GameObject* object = CreateGameObject("texture", true, 0, "Transform", "GUITexture", nullptr);
    m_Objects.push_back(object);
    auto* element = GUIComponent<GUITexture>(object);
    auto* plain = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    plain->Reset();
    plain->InitTexture(8, 4, kTexFormatRGBA32, 0, 1, 1, 0);
    auto* mipped = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    mipped->Reset();
    mipped->InitTexture(16, 16, kTexFormatRGBA32, kTextureCreateMipMaps, 1, -1, 0);
    const int limit = Texture::GetMasterTextureLimit();
    Texture::SetMasterTextureLimit(2, false);
    // The plain texture goes first: the element's limit stays 0 although the global one is 2. The
    // mip-mapped texture then brings the limit and its own size with it.
    element->SetTexture(plain);
    EXPECT_EQ(element->GetTextureLimit(), 0);
    element->SetTexture(mipped);
    EXPECT_EQ(element->GetTextureLimit(), 2);
    EXPECT_EQ(element->GetTextureWidth(), 16);
    Texture::SetMasterTextureLimit(limit, false);
    DestroyObjectChecked(plain, true);
    DestroyObjectChecked(mipped, true);
}

TEST_F(GUIElementLive, TextureScreenRectIsInViewportUnitsGrownByTheInset)
{
    GameObject* object = CreateGameObject("texture", true, 0, "Transform", "GUITexture", nullptr);
    m_Objects.push_back(object);
    auto* element = GUIComponent<GUITexture>(object);
    auto* transform = GUIComponent<Transform>(object);
    transform->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    transform->SetLocalScale(Vector3f(0.0f, 0.0f, 1.0f));
    element->SetPixelInset(Rectf(-32.0f, -32.0f, 64.0f, 64.0f));
    // The position 0.5, 0.5 is pixel (320, 240). With zero scale the size comes from the inset
    // alone: 320 - 32 = 288, 240 - 32 = 208, and 64 x 64.
    EXPECT_EQ(GUIRectText(element->GetScreenRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f))), GUIRectText(288.0f, 208.0f, 64.0f, 64.0f));
    transform->SetLocalScale(Vector3f(0.5f, 0.25f, 1.0f));
    element->SetPixelInset(Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    // Without an inset the scale gives the size, 0.5 * 640 = 320 by 0.25 * 480 = 120, centred on
    // (320, 240): 320 - 160 = 160 and 240 - 60 = 180.
    EXPECT_EQ(GUIRectText(element->GetScreenRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f))), GUIRectText(160.0f, 180.0f, 320.0f, 120.0f));
    EXPECT_EQ(HitAt(160.0f, 180.0f), ScriptingWrapperFor(element));
    // The far edge, 160 + 320 = 480, is excluded here as it is for the test doubles.
    EXPECT_EQ(HitAt(480.0f, 180.0f), nullptr);
}

TEST_F(GUIElementLive, NullSelfRaisesTheNullReferenceException)
{
    // Five calls give five lines, and a call that failed to throw would change the text. These
    // lines carry no "GetRef" message, unlike the exception in the texture field test.
    EXPECT_EQ(GUIProbeText(ScriptingInvocation(kGUIProbe, "", "GUIElementProbe", "NullSelf").Invoke()),
              "System.NullReferenceException\n"
              "System.NullReferenceException\n"
              "System.NullReferenceException\n"
              "System.NullReferenceException\n"
              "System.NullReferenceException");
}
