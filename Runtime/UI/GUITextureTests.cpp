/*
 * Checks the immediate texture draws and the GUITexture element against a recording device, by
 * reading back the vertices, indices and draw count it captured. The fixture supplies the shader,
 * mapper, device and shader state that the drawing code looks up globally, and takes them down
 * again after each test. The cases cover geometry, extreme input, pass selection, texture scale,
 * sheet rebuilds and the stored field order.
 */
#include "Runtime/UI/DrawGUITexture.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/StoredFormTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderWarmupDeviceTestSupport.h"
#include "Runtime/Textures/TextureTestSupport.h"
#include "Runtime/UI/CanvasTestSupport.h"
#include "Runtime/UI/GUIElement.h"
#include "Runtime/UI/GUITextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A texture whose device size the test sets apart from its data size (a padded upload).
class PaddedTexture final : public TestTextureOf<Texture>
{
public:
    using TestTextureOf<Texture>::TestTextureOf;
    int GetGLWidth() const override { return glWidth; }
    int GetGLHeight() const override { return glHeight; }
    // Follows the device size rather than the data size: the default width of 4 gives a texel of
    // 0.25, which the border test relies on.
    Vector2f GetTexelSize() const override { return Vector2f(1.0f / float(glWidth), 1.0f / float(glHeight)); }
    bool HasMipMap() const override { return mips; }
    int glWidth = 4;
    int glHeight = 4;
    bool mips = false;
};

// Creates only the globals that are absent and remembers which ones it made, so TearDown removes
// just those and leaves existing ones in place.
class GUITextureTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        // The shared material is a static that outlives a test, so any left from earlier code is
        // dropped before this test's shader is registered.
        ForgetGUITextureMaterial();
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        m_Device = std::make_unique<WarmupTestDevice>(kGfxRendererOpenGLCore, caps);
        // From here on GetCurrentGfxDevice yields the recording device, which is how the draw
        // functions come to use it.
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        m_OwnState = GetGlobalShaderState() == nullptr;
        if (m_OwnState)
            CreateGlobalShaderState();
        m_Mapper = GetScriptMapperPtr();
        if (m_Mapper == nullptr)
        {
            m_OwnMapper = static_cast<ScriptMapper*>(
                Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            GetManagerContext().SetManager(kManagerScriptMapper, m_OwnMapper);
            m_Mapper = m_OwnMapper;
        }
        // Has to be in the mapper before the first draw, because GetGUITextureMaterial finds its
        // shader there by name.
        m_Shader = MakeGUITextureTestShader(*m_Mapper);
        void* memory = AllocateWithLabel(sizeof(PaddedTexture), kMemTexture, kDefaultMemoryAlignment, __FILE__,
                                         __LINE__);
        m_Texture = new (memory) PaddedTexture(kMemTexture, ObjectCreationMode::RegisterLocked);
        Object::AssignNewInstanceID(m_Texture);
    }
    void TearDown() override
    {
        // Clears the static before the shader behind its material is deleted, so later code cannot
        // pick the old material up.
        ForgetGUITextureMaterial();
        DeleteObjectImmediate(m_Texture);
        DeleteObjectImmediate(m_Shader);
        if (m_OwnMapper != nullptr)
        {
            // Unregistered before deletion, so the manager context is never left pointing at a
            // deleted mapper.
            GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
            DeleteObjectImmediate(m_OwnMapper);
        }
        // The scope was built on *m_Device and must end while that device still exists.
        m_Scope.reset();
        m_Device.reset();
        if (m_OwnState)
            DestroyGlobalShaderState();
        CanvasTest::TearDown();
    }
    WarmupTestGeometry& Geometry() { return *m_Device->Geometry(); }
    // Copies the raw bytes of the latest draw into typed vertices. It needs at least one recorded
    // draw, since back() on an empty list is undefined; the tests assert the draw count first.
    std::vector<GUITextureVertex> LastVertices()
    {
        const auto& draw = Geometry().draws.back();
        std::vector<GUITextureVertex> v(draw.vertices.size() / sizeof(GUITextureVertex));
        std::memcpy(v.data(), draw.vertices.data(), v.size() * sizeof(GUITextureVertex));
        return v;
    }
    // Reads from the start of the geometry's index storage, not from a draw record, so the caller
    // states how many indices to expect: 6 for a quad, 54 for the grid.
    std::vector<uint16_t> LastIndices(size_t count)
    {
        std::vector<uint16_t> i(count);
        std::memcpy(i.data(), Geometry().indices.data(), count * sizeof(uint16_t));
        return i;
    }

    std::unique_ptr<WarmupTestDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    ScriptMapper* m_Mapper = nullptr;
    ScriptMapper* m_OwnMapper = nullptr;
    bool m_OwnState = false;
    Shader* m_Shader = nullptr;
    PaddedTexture* m_Texture = nullptr;
};

TEST_F(GUITextureTest, DrawWithoutBordersIsOneRoundedQuadAndOneBorderMakesTheNineSliceGrid)
{
    const ColorRGBA32 white(255, 255, 255, 255);
    // 10.4 rounds to 10 and 10.4 + 20.2 = 30.6 rounds to 31, so the quad is 21 pixels wide.
    // Rounding the width by itself would have given 20.
    DrawGUITexture(Rectf(10.4f, 5.0f, 20.2f, 8.0f), m_Texture, white, nullptr, -1);
    ASSERT_EQ(Geometry().draws.size(), 1u);
    const auto quad = LastVertices();
    ASSERT_EQ(quad.size(), 4u);
    EXPECT_EQ(LastIndices(6), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(quad[0].x, 10.0f);
    EXPECT_EQ(quad[1].x, 31.0f) << "x + width rounds half up";
    EXPECT_EQ(quad[0].y, 13.0f) << "the first row is the bottom (y + height) edge";
    EXPECT_EQ(quad[2].y, 5.0f);
    EXPECT_EQ(quad[0].z, 0.0f);

    // Only the left border is set, which already switches from 4 to 16 vertices. Its inner column
    // lies at x = 0 + 1 and u = 1 * 0.25.
    DrawGUITexture(Rectf(0.0f, 0.0f, 16.0f, 16.0f), m_Texture, 1, 0, 0, 0, white, nullptr, -1);
    ASSERT_EQ(Geometry().draws.size(), 2u);
    const auto grid = LastVertices();
    ASSERT_EQ(grid.size(), 16u);
    EXPECT_EQ(LastIndices(54), std::vector<uint16_t>(std::begin(kNineSliceIndices), std::end(kNineSliceIndices)));
    EXPECT_EQ(grid[1].x, 1.0f) << "the left border keeps its pixel";
    EXPECT_FLOAT_EQ(grid[1].u, 0.25f) << "one texel of a 4-wide texture";
}

TEST_F(GUITextureTest, HostileBordersAndRectanglesGiveClampedGeometryOrNothing)
{
    const ColorRGBA32 white(255, 255, 255, 255);
    // The borders clamp to 0, 65536, 0 and 3. The third column then lies at 8 - 65536 = -65528,
    // far outside the rectangle but finite, and the second row at y = 8 - 3 = 5.
    DrawGUITexture(Rectf(0.0f, 0.0f, 8.0f, 8.0f), m_Texture, -5, INT32_MAX, INT32_MIN, 3, white, nullptr, -1);
    ASSERT_EQ(Geometry().draws.size(), 1u);
    for (const GUITextureVertex& v : LastVertices())
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v));
    // The finite check returns before any geometry is written, so the draw count stays at 1.
    DrawGUITexture(Rectf(std::nanf(""), 0.0f, 8.0f, 8.0f), m_Texture, white, nullptr, -1);
    EXPECT_EQ(Geometry().draws.size(), 1u) << "a NaN rectangle draws nothing";
}

TEST_F(GUITextureTest, PassErrorsAndNullTextureDrawNothing)
{
    const ColorRGBA32 white(255, 255, 255, 255);
    LogCapture log;
    DrawGUITexture(Rectf(0, 0, 4, 4), nullptr, white, nullptr, -1);
    EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null"));
    Material* shared = GetGUITextureMaterial();
    ASSERT_NE(shared, nullptr);
    // The name appears in the invalid pass message, and naming the shared material also shows that
    // a null material argument falls back to it.
    shared->SetName("GUIMat");
    // The test shader has one pass, so index 1 is the first one out of range.
    DrawGUITexture(Rectf(0, 0, 4, 4), m_Texture, white, nullptr, 1);
    EXPECT_TRUE(log.Contains("Invalid pass number (1) for Graphics.DrawTexture. Material=GUIMat, npasses=1"));
    EXPECT_TRUE(Geometry().draws.empty());
    // With a single pass, index 0 and -1 each record exactly one draw, hence two in total.
    DrawGUITexture(Rectf(0, 0, 4, 4), m_Texture, white, nullptr, 0);
    DrawGUITexture(Rectf(0, 0, 4, 4), m_Texture, white, nullptr, -1);
    EXPECT_EQ(Geometry().draws.size(), 2u);
    const SharedMaterialData* data = shared->PeekSharedData();
    ASSERT_NE(data, nullptr);
    DrawGUITexture(Rectf(0, 0, 4, 4), m_Texture, white, nullptr, -1);
    // An unchanged pointer means the draw wrote to the existing data in place; the count of 1
    // below confirms that no other holder remains.
    EXPECT_EQ(shared->PeekSharedData(), data) << "a draw keeps no reference that makes the next one copy the data";
    EXPECT_EQ(data->GetRefCount(), 1);
}

// Calls SetMainTexture directly and reads the scale back. The material is shared by all cases, so
// the second also proves that the unit scale overwrites the 0.75 and 0.625 left by the first.
TEST_F(GUITextureTest, MainTextureScaleFollowsDevicePadding)
{
    struct Case
    {
        const char* name;
        int w, h, glW, glH, usage;
        float sx, sy;
    } cases[] = {
        {"padded npot", 3, 5, 4, 8, 0, 0.75f, 0.625f},
        {"power of two", 4, 8, 4, 8, 0, 1.0f, 1.0f},
        {"usage mode 6", 3, 5, 4, 8, 6, 1.0f, 1.0f},
    };
    Material* shared = GetGUITextureMaterial();
    ASSERT_NE(shared, nullptr);
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    for (const Case& c : cases)
    {
        m_Texture->width = c.w, m_Texture->height = c.h;
        m_Texture->glWidth = c.glW, m_Texture->glHeight = c.glH;
        m_Texture->SetLightmapFormat(c.usage);
        SetMainTexture(*shared, m_Texture, c.w, c.h);
        const Vector4f so = shared->GetTextureScaleAndOffset(mainTex);
        EXPECT_FLOAT_EQ(so.x, c.sx) << c.name;
        EXPECT_FLOAT_EQ(so.y, c.sy) << c.name;
        EXPECT_EQ(shared->GetTexture(mainTex), m_Texture) << c.name;
    }
}

TEST_F(GUITextureTest, ElementCoversItsInsetAroundTheCentreWithSixteenVerticesAndRebuildsOnSizeChange)
{
    GameObject* object = Make("texture", nullptr, false);
    GUITexture* element = Add<GUITexture>(*object);
    ASSERT_NE(element, nullptr);
    // Half intensity is 127.5 of 255 and becomes 128 in the 32-bit colour.
    EXPECT_EQ(ColorRGBA32(element->GetColor()).GetUInt32(), ColorRGBA32(128, 128, 128, 128).GetUInt32());
    TransformOf(*object)->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    // Zero scale removes the camera-relative part of the size, leaving the 64 by 64 inset centred
    // on the position.
    TransformOf(*object)->SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
    element->SetPixelInset(Rectf(-32.0f, -32.0f, 64.0f, 64.0f));
    element->SetTexture(m_Texture);
    // Recorded as a baseline because earlier steps may build sheets too; later checks compare
    // against it instead of a fixed number.
    const int builds = element->GetSheetBuildCount();
    EXPECT_GE(builds, 1);

    const Rectf camera(0.0f, 0.0f, 200.0f, 100.0f);
    const Rectf r = element->GetScreenRect(camera);
    // 0.5 * 200 - 32 = 68 across and 0.5 * 100 - 32 = 18 up.
    EXPECT_EQ(r.x, 68.0f);
    EXPECT_EQ(r.y, 18.0f);
    EXPECT_EQ(r.width, 64.0f);
    EXPECT_EQ(r.height, 64.0f);
    element->RenderGUIElement(camera, *GetGlobalShaderState());
    ASSERT_EQ(Geometry().draws.size(), 1u);
    const auto v = LastVertices();
    ASSERT_EQ(v.size(), 16u);
    EXPECT_EQ(LastIndices(54), std::vector<uint16_t>(std::begin(kNineSliceIndices), std::end(kNineSliceIndices)));
    EXPECT_EQ(v[0].x, 68.0f);
    // Vertex 15 is row 3, column 3, the top right corner: 68 + 64 = 132 and 18 + 64 = 82.
    EXPECT_EQ(v[15].x, 132.0f);
    EXPECT_EQ(v[0].y, 18.0f) << "row 0 is the bottom edge (y upwards)";
    EXPECT_EQ(v[15].y, 82.0f);
    EXPECT_EQ(v[0].color, ColorRGBA32(128, 128, 128, 128).GetUInt32());
    EXPECT_EQ(element->GetSheetBuildCount(), builds) << "nothing changed since the last build";

    // Changes the texture without calling SetTexture, so only the comparison inside
    // RenderGUIElement can notice it.
    m_Texture->width = 8;
    element->RenderGUIElement(camera, *GetGlobalShaderState());
    EXPECT_EQ(element->GetSheetBuildCount(), builds + 1) << "the data size changed";
    // Mips are needed for the limit to matter; without them the element would compare 0 with 0 and
    // keep its sheet.
    m_Texture->mips = true;
    Texture::SetMasterTextureLimit(1, false);
    element->RenderGUIElement(camera, *GetGlobalShaderState());
    EXPECT_EQ(element->GetSheetBuildCount(), builds + 2) << "the master texture limit changed";
    // The limit is global to all textures, so it is put back for the tests that follow.
    Texture::SetMasterTextureLimit(0, false);

    element->SetTexture(nullptr);
    const size_t draws = Geometry().draws.size();
    element->RenderGUIElement(camera, *GetGlobalShaderState());
    EXPECT_EQ(Geometry().draws.size(), draws) << "no texture draws nothing";
}

TEST_F(GUITextureTest, TransferWritesBehaviourThenTheFieldsInOrder)
{
    GameObject* object = Make("texture", nullptr, false);
    GUITexture* element = Add<GUITexture>(*object);
    ASSERT_NE(element, nullptr);
    // Distinct values expose swapped fields. The -1 also shows that borders are stored as given
    // and clamped only when drawn.
    element->SetBorders(-1, 2, 3, 4);
    element->SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 0.25f));
    RenderingStoredForm form = WriteRenderingStoredForm([&](auto& transfer) { element->VirtualTransfer(transfer); });
    std::vector<std::string> fields;
    for (TypeTreeIterator child = form.tree->Root().Children(); child; child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    // The base class writes m_Enabled first, then the element's own fields follow in the order of
    // its Transfer calls.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Enabled:UInt8", "m_Texture:PPtr<Texture>", "m_Color:ColorRGBA",
                                                "m_PixelInset:Rectf", "m_LeftBorder:int", "m_RightBorder:int",
                                                "m_TopBorder:int", "m_BottomBorder:int"}));
    GameObject* other = Make("copy", nullptr, false);
    GUITexture* copy = Add<GUITexture>(*other);
    // Reads into a second element, so the values checked below can only have come from the stored
    // form.
    SafeReadRenderingStoredForm(form, *copy);
    EXPECT_EQ(copy->GetColor().r, 1.0f);
    EXPECT_EQ(copy->GetColor().a, 0.25f);
    EXPECT_EQ(copy->GetLeftBorder(), -1);
    EXPECT_EQ(copy->GetBottomBorder(), 4);
}
} // namespace
