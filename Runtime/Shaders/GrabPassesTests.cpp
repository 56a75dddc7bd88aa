/*
 * Checks grab passes against a recording device, which logs each copy as a GrabIntoRenderTexture
 * call that the tests count and parse. The fixture builds the global shader state, an empty grab
 * pool and a current camera, and takes them down in dependency order. The tests drive both routes
 * into the pool, a GrabTextureMap handed to ApplyPass and a direct apply without one, and watch
 * the temporary buffer counts to see when textures are taken and returned. The last test uses the
 * same fixture for default texture bindings.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassApply.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Runs during static initialization, so the registrar is in place before a test initializes the
// object model. The comma expression yields true, which SetUp asserts.
const bool s_TextureClassesAdded = (AddClassListRegistrar(&RegisterTextureClasses), true);

GraphicsCaps GrabCaps()
{
    GraphicsCaps caps;
    caps.maxRenderTextureSize = 8192;
    caps.maxTexImageUnits = 16;
    // With each format reported as supported, the format a test sees depends on the camera's HDR
    // setting and not on a fallback.
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.npotRenderTextureLevel = 1;
    caps.npotSupport = 2;
    return caps;
}

// The region (x, y, width, height) of a recorded grab.
std::vector<int> Region(const RecordingGfxDevice::Call& call)
{
    std::vector<std::string> parts;
    std::stringstream stream(call.arguments);
    std::string part;
    while (std::getline(stream, part, ','))
        parts.push_back(part);
    std::vector<int> numbers;
    // Only the last four parts are converted, so leading arguments need not be numbers:
    // "a,b,0,0,64,32" gives 0, 0, 64, 32. With fewer than four parts the loop starts at 0 and
    // takes them all.
    for (size_t i = parts.size() >= 4 ? parts.size() - 4 : 0; i < parts.size(); ++i)
        numbers.push_back(std::stoi(parts[i]));
    return numbers;
}

// The members are built in declaration order, so the device exists before it is made current and
// the screen before the camera. They are destroyed in reverse, after TearDown has used them.
class GrabPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_TextureClassesAdded);
        EnsureObjectModelInitialized();
        ExecutePendingRuntimeStaticInitializers();
        InitBuiltinShaderParamNames();
        CreateGlobalShaderState();
        // The pool outlives a single test while the device and its textures do not, so each test
        // starts with empty slots.
        ResetGrabTextures();
        // ApplyGrabPass does nothing without a current camera, so the direct grabs depend on this.
        SetCurrentCameraSlot(&m_Camera);
    }
    void TearDown() override
    {
        // Comes first so that the grab textures are back with the manager before ReleaseAll, and
        // the active texture is cleared before the objects that may include it are deleted.
        ReleaseGrabTextures();
        RenderTexture::SetActive(nullptr);
        SetCurrentCameraSlot(nullptr);
        for (ShaderPass* pass : m_Passes)
            pass->Release();
        for (Object* object : m_Objects)
            DeleteObjectImmediate(object);
        GetTempBufferManager()->ReleaseAll();
        DestroyGlobalShaderState();
    }
    // An empty name makes an unnamed pass. The fixture keeps the pass and releases it in TearDown,
    // so tests must not release it themselves.
    ShaderPass* Grab(const char* textureName)
    {
        SerializedPass serialized;
        serialized.m_TextureName = textureName;
        ShaderPass* pass = ShaderPass::CreateGrabPass(serialized);
        m_Passes.push_back(pass);
        return pass;
    }
    // The texture the sheet holds under the name, with its "_ST" vector.
    static uint32_t TextureIn(const ShaderPropertySheet& sheet, const char* name, Vector4f* scaleOffset = nullptr)
    {
        ShaderPropertyOrigin origin;
        const auto found = LookupTextureProperty(&sheet, nullptr, PropertyName(name).index, 1, origin);
        // The sheet is passed in the material position with no global sheet. Another source means
        // the lookup fell back to a default, so 0 tells the caller that the sheet itself lacks the
        // texture.
        if (origin.source != kPropertySourceMaterial)
            return 0;
        if (scaleOffset != nullptr)
        {
            ShaderPropertyOrigin vectorOrigin;
            const std::string st = std::string(name) + "_ST";
            *scaleOffset = *static_cast<const Vector4f*>(
                LookupVectorProperty(&sheet, nullptr, PropertyName(st.c_str()).index, vectorOrigin).value);
        }
        return static_cast<const TexturePropertyEntry*>(found.value)->textureId;
    }

    RecordingGfxDevice m_Device{kGfxRendererNull, GrabCaps()};
    ScopedCurrentGfxDevice m_Current{m_Device};
    // The default region of a grab follows from this size: the first test expects 0, 0, 64, 32.
    ScopedCameraTestScreen m_Screen{64, 32};
    ScopedCurrentCameraHooks m_CameraHooks;
    TestCamera m_Camera;
    std::vector<ShaderPass*> m_Passes;
    std::vector<Object*> m_Objects;
};
} // namespace

// Follows one name through two passes, one map, the pool and a second camera round. Copies go from
// 0 after Prepare to 1 after both passes, and to 2 only once the pool was released.
TEST_F(GrabPassTest, NamedGrabsAreCopiedOncePerCameraAndShared)
{
    ShaderPass* first = Grab("_BWGrab");
    ShaderPass* second = Grab("_BWGrab");
    // A copy, so what a pass publishes in this context can be told apart from what Prepare
    // publishes in the global sheet.
    ShaderStateContext context = *GetGlobalShaderState();
    TempBufferManager& temps = *GetTempBufferManager();
    {
        GrabTextureMap map(kMemRenderer);
        ASSERT_TRUE(map.Prepare(*first, m_Camera));
        ASSERT_TRUE(map.Prepare(*second, m_Camera));
        EXPECT_EQ(map.GetEntryCount(), 1);
        EXPECT_EQ(temps.GetTakenCount(), 1u);
        // Prepared grabs are published globally before anything is copied.
        EXPECT_NE(TextureIn(GetGlobalShaderState()->properties, "_BWGrab"), 0u);
        EXPECT_EQ(m_Device.CountOf("GrabIntoRenderTexture"), 0u);

        first->ApplyPass(0, nullptr, context, nullptr, &map, nullptr);
        EXPECT_NE(TextureIn(context.properties, "_BWGrab"), 0u);
        // Emptying the sheet shows that the second pass binds the texture itself, although it
        // copies nothing.
        context.properties.Clear(false);
        second->ApplyPass(0, nullptr, context, nullptr, &map, nullptr);
        EXPECT_NE(TextureIn(context.properties, "_BWGrab"), 0u);
        ASSERT_EQ(m_Device.CountOf("GrabIntoRenderTexture"), 1u);
        EXPECT_EQ(Region(m_Device.CallsOf("GrabIntoRenderTexture")[0]), (std::vector<int>{0, 0, 64, 32}));
    }
    bool copied = false;
    // The map is gone by now, but the pool still holds the texture, since a map's end releases
    // nothing.
    RenderTexture* pooled = AcquireGrabTexture(m_Camera, PropertyName("_BWGrab").index, false, false, copied);
    EXPECT_TRUE(copied);
    ASSERT_NE(pooled, nullptr);
    EXPECT_STREQ(pooled->GetName(), "GrabPass Temp");

    // The camera finished: the texture goes back, and the next camera copies again.
    ReleaseGrabTextures();
    EXPECT_EQ(temps.GetTakenCount(), 0u);
    // The manager keeps the returned buffer free for reuse and does not destroy it.
    EXPECT_EQ(temps.GetFreeCount(), 1u);
    // A new map is needed: the old one's entry would have counted as copied and pointed at a
    // returned texture.
    GrabTextureMap next(kMemRenderer);
    ASSERT_TRUE(next.Prepare(*first, m_Camera));
    first->ApplyPass(0, nullptr, context, nullptr, &next, nullptr);
    EXPECT_EQ(m_Device.CountOf("GrabIntoRenderTexture"), 2u);
}

TEST_F(GrabPassTest, UnnamedDirectGrabsCopyAnewIntoANewTextureEachTime)
{
    ShaderPass* pass = Grab("");
    ShaderStateContext context = *GetGlobalShaderState();
    TempBufferManager& temps = *GetTempBufferManager();
    // The counter doubles as the expected number of copies: 1 after the first apply, 2 after the
    // second.
    for (int i = 1; i <= 2; ++i)
    {
        EXPECT_EQ(pass->ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr), nullptr);
        // The previous one was given back before this one was asked for.
        EXPECT_EQ(temps.GetTakenCount(), 1u);
        EXPECT_EQ(m_Device.CountOf("GrabIntoRenderTexture"), size_t(i));
        Vector4f scaleOffset;
        EXPECT_NE(TextureIn(context.properties, "_GrabTexture", &scaleOffset), 0u);
        EXPECT_EQ(scaleOffset, Vector4f(1, 1, 0, 0));
    }
}

// In the first case the active 512 by 256 texture wins over the 100 by 100 viewport. In the second
// no texture is active, and the viewport origin 10.4, 20.6 rounds to 10, 21 with the size kept at
// 100 by 50.
TEST_F(GrabPassTest, TheRegionIsTheActiveTextureOrTheRoundedViewportAndHDRChoosesTheFormat)
{
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
    m_Objects.push_back(target);
    target->Reset();
    target->SetWidth(512);
    target->SetHeight(256);
    ASSERT_TRUE(target->Create());

    struct Case
    {
        bool renderTexture;
        Rectf viewport;
        bool hdr;
        std::vector<int> region;
        RenderTextureFormat format; // what 7 and 9 stand for on the base device
    } cases[] = {
        {true, Rectf(0, 0, 100, 100), false, {0, 0, 512, 256}, kRTFormatRGBA8},
        {false, Rectf(10.4f, 20.6f, 100, 50), true, {10, 21, 100, 50}, kRTFormatRGBAHalf},
    };
    for (const Case& c : cases)
    {
        RenderTexture::SetActive(c.renderTexture ? target : nullptr);
        // A screen that holds the whole viewport, so that it is not clamped.
        m_Screen.Get().SetSize(512, 256);
        m_Camera.SetPixelRect(c.viewport);
        m_Camera.SetHDR(c.hdr);
        m_Device.ClearCalls();
        // Starts as true so that the false expected below proves the call wrote it.
        bool copied = true;
        RenderTexture* grab =
            AcquireGrabTexture(m_Camera, PropertyName("_GrabTexture").index, true, true, copied);
        ASSERT_NE(grab, nullptr);
        EXPECT_FALSE(copied);
        EXPECT_EQ(grab->GetWidth(), c.region[2]);
        EXPECT_EQ(grab->GetHeight(), c.region[3]);
        EXPECT_EQ(grab->GetColorFormat(), c.format);
        EXPECT_EQ(grab->GetAntiAliasing(), 1);
        const auto grabs = m_Device.CallsOf("GrabIntoRenderTexture");
        ASSERT_EQ(grabs.size(), 1u);
        // The copy is clipped to the grab texture, which has the region's size.
        const std::vector<int> copied4 = Region(grabs[0]);
        EXPECT_EQ(copied4[2], c.region[2]);
        EXPECT_EQ(copied4[3], c.region[3]);
    }
}

// The built-in textures need the texture classes, which this fixture registers.
TEST_F(GrabPassTest, EmptyTextureBindingsTakeTheBuiltinDefaultOfTheirDimension)
{
    // The second case below relies on this: without 3D textures there is no default to bind and
    // the id stays 0.
    ASSERT_FALSE(GetGraphicsCaps().supports3DTextures);
    CreateBuiltinTextures();
    const Texture* cube = FindBuiltinTexture("NimboDefaultCube");
    ASSERT_NE(cube, nullptr);
    // An id of 0 asks for the default of the dimension, while a set id such as 55 passes through
    // unchanged.
    struct Case
    {
        uint32_t id;
        int dimension;
        uint32_t bound;
    } cases[] = {
        {0, 4, cube->GetTextureID().m_ID},
        {0, 3, 0}, // no 3D textures on this device
        {55, 4, 55},
    };
    for (const Case& c : cases)
    {
        TexturePropertyEntry entry;
        entry.textureId = c.id;
        entry.textureDimension = c.dimension;
        EXPECT_EQ(ResolveTextureBinding(entry).m_ID, c.bound) << c.dimension;
    }

    // A material texture property without a texture reads the default entry of its dimension.
    ShaderPropertySheet material(kMemShader);
    // Id 0 leaves the property present but empty, which is the state that has to fall back to the
    // default cube.
    material.SetTextureId(PropertyName("_Cube"), 0, 4, 0);
    ShaderPropertyOrigin origin;
    const auto found = LookupTextureProperty(&material, nullptr, PropertyName("_Cube").index, 4, origin);
    EXPECT_EQ(static_cast<const TexturePropertyEntry*>(found.value)->textureId, cube->GetTextureID().m_ID);

    // Written for a program, the empty property binds the default cube.
    InstallShaderPropertyLookups();
    GpuProgramParamsHolder holder;
    holder.GetParams().AddTextureParam("_Cube", 3, 3, 4, &holder);
    holder.GetParams().CommitParams();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    holder.GetParams().WriteParameterBuffer(material, buffer);
    // No values: the groups' end word, then the texture count and bindings.
    ASSERT_EQ(buffer.size(), 4 + 4 + sizeof(GfxTextureParam) + 4);
    // The count sits at offset 4, behind the end word, and the single binding follows at offset 8.
    // The bytes are copied out because the buffer promises no alignment for these types.
    uint32_t count = 0;
    std::memcpy(&count, buffer.data() + 4, sizeof(count));
    ASSERT_EQ(count, 1u);
    GfxTextureParam binding;
    std::memcpy(&binding, buffer.data() + 8, sizeof(binding));
    EXPECT_EQ(binding.texture.m_ID, cube->GetTextureID().m_ID);
    EXPECT_EQ(binding.textureUnit, 3);
    // A texture the global sheet holds under the name comes before the default.
    ShaderPropertySheet global(kMemShader);
    // An id that differs from the cube's, so the result shows which of the two sources was used.
    global.SetTextureId(PropertyName("_Cube"), 808, 4, 0);
    // Appending writes behind what the buffer already holds, so it is emptied to keep the binding
    // at offset 8.
    buffer.resize_uninitialized(0);
    holder.GetParams().AppendParameterBuffer(material, &global, buffer);
    std::memcpy(&binding, buffer.data() + 8, sizeof(binding));
    EXPECT_EQ(binding.texture.m_ID, 808u);
    // TearDown deletes only the objects listed in m_Objects, so the built-in textures created
    // above are destroyed here.
    DestroyBuiltinTextures();
}
