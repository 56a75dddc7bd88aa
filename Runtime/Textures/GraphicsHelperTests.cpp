#include "Runtime/Textures/GraphicsHelper.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class HelperDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        setups.push_back(setup);
        RecordingGfxDevice::SetRenderTargets(setup);
    }
    void GetViewport(RectInt& outRect) override
    {
        RecordingGfxDevice::GetViewport(outRect);
        outRect = viewport;
    }
    std::vector<RenderTargetSetup> setups;
    RectInt viewport;
};

struct QuadClear
{
    uint32_t flags;
    ColorRGBAf color;
};
std::vector<QuadClear> s_QuadClears;

void RecordQuadClear(uint32_t flags, const ColorRGBAf& color, const ShaderPropertySheet*)
{
    s_QuadClears.push_back({flags, color});
}

class GraphicsHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTexturesInitialized();
        GraphicsCaps caps;
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.npotSupport = 2;
        caps.npotRenderTextureLevel = 1;
        caps.supportsInstancing = true;
        caps.supportsComputeShaders = true;
        m_Device = std::make_unique<HelperDevice>(kGfxRendererNull, caps);
        m_Current = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        s_QuadClears.clear();
        GraphicsHelper::SetClearWithQuadFunction(&RecordQuadClear);
    }
    void TearDown() override
    {
        GraphicsHelper::SetClearWithQuadFunction(nullptr);
        RenderTexture::SetActive(nullptr);
        for (RenderTexture* texture : m_Textures)
            DeleteObjectImmediate(texture);
        m_Current.reset();
        m_Device.reset();
    }
    RenderTexture* Make(int size = 16)
    {
        auto* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDepthFormat(kDepthFormat24);
        EXPECT_TRUE(texture->Create());
        m_Textures.push_back(texture);
        return texture;
    }
    static RenderBuffer Color(RenderTexture* texture)
    {
        return {texture->GetInstanceID(), texture->GetColorSurface().object};
    }
    static RenderBuffer Depth(RenderTexture* texture)
    {
        return {texture->GetInstanceID(), texture->GetDepthSurface().object};
    }
    RenderBuffer ScreenColor() { return {0, m_Device->GetBackBufferColorSurface().object}; }
    RenderBuffer ScreenDepth() { return {0, m_Device->GetBackBufferDepthSurface().object}; }

    std::unique_ptr<HelperDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Current;
    std::vector<RenderTexture*> m_Textures;
};

TEST_F(GraphicsHelperTest, RenderTargetArgumentsAreCheckedInOrder)
{
    RenderTexture* a = Make();
    RenderTexture* b = Make();
    const RenderBuffer screen = ScreenColor();
    const RenderBuffer none{};
    const struct
    {
        std::vector<RenderBuffer> colors;
        RenderBuffer depth;
        const char* expected;
    } cases[] = {
        {{}, Depth(a), "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {{none}, none, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {{Color(a), none}, Depth(a), "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {{Color(a), screen}, Depth(a),
         "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen "
         "RenderBuffers."},
        {{screen}, Depth(a),
         "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from "
         "RenderTexture"},
        {{Color(a)}, ScreenDepth(),
         "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from "
         "RenderTexture"},
        // A surface that is not its texture's (another texture's surface under this id).
        {{{a->GetInstanceID(), b->GetColorSurface().object}}, Depth(a),
         "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {{Color(a)}, {0, a->GetDepthSurface().object}, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {{Color(a), Color(b)}, Depth(a), nullptr},
        {{screen}, ScreenDepth(), nullptr},
    };
    for (const auto& c : cases)
    {
        const char* result = CheckRenderTargetBuffers(static_cast<int>(c.colors.size()), c.colors.data(), c.depth);
        if (c.expected == nullptr)
            EXPECT_EQ(result, nullptr) << result;
        else
            EXPECT_STREQ(result, c.expected);
    }
}

TEST_F(GraphicsHelperTest, ABufferOfAReleasedTextureIsRefusedBeforeItsSurfaceIsRead)
{
    RenderTexture* texture = Make();
    const RenderBuffer color = Color(texture);
    const RenderBuffer depth = Depth(texture);
    texture->Release();
    EXPECT_STREQ(CheckRenderTargetBuffers(1, &color, ScreenDepth()),
                 "Graphics.SetRenderTarget called with bad color RenderBuffer.");
    EXPECT_STREQ(CheckRenderTargetBuffers(1, &color, depth),
                 "Graphics.SetRenderTarget called with bad depth RenderBuffer.");
}

TEST_F(GraphicsHelperTest, BuffersBindTheirOwnSurfacesWithOneShotActions)
{
    std::vector<RenderTexture*> textures;
    std::vector<RenderBuffer> colors;
    for (int i = 0; i < 9; ++i)
    {
        textures.push_back(Make());
        colors.push_back(Color(textures.back()));
    }
    colors[0].m_BufferPtr->loadAction = 2;
    colors[0].m_BufferPtr->storeAction = 1;
    const RenderBuffer depth = Depth(textures[0]);
    ASSERT_EQ(CheckRenderTargetBuffers(9, colors.data(), depth), nullptr);
    m_Device->setups.clear();
    SetRenderTargetFromBuffers(9, colors.data(), depth, 3, 5, 7);
    ASSERT_EQ(m_Device->setups.size(), 1u);
    const RenderTargetSetup& setup = m_Device->setups[0];
    EXPECT_EQ(setup.colorCount, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(setup.color[i], colors[i].m_BufferPtr) << i;
    EXPECT_EQ(setup.colorLoadAction[0], 2);
    EXPECT_EQ(setup.colorStoreAction[0], 1);
    EXPECT_EQ(colors[0].m_BufferPtr->loadAction, 0) << "read once";
    EXPECT_EQ(colors[0].m_BufferPtr->storeAction, 0);

    // With the actions given, the surfaces' bytes stay.
    colors[1].m_BufferPtr->loadAction = 2;
    const uint8_t loads[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t stores[8] = {};
    SetRenderTargetWithActions(2, colors.data(), depth, 0, -1, 0, loads, stores, 1, 1);
    EXPECT_EQ(colors[1].m_BufferPtr->loadAction, 2);

    RenderTargetSetup built;
    BuildRenderTargetSetup(built, 1, colors.data(), depth, 30, 9, 40, loads, stores, 2, 1);
    EXPECT_EQ(built.mipLevel, 30) << "no clamping";
    EXPECT_EQ(built.cubemapFace, 9);
    EXPECT_EQ(built.depthSlice, 40);
    EXPECT_EQ(built.depth, depth.m_BufferPtr);
    EXPECT_EQ(built.depthLoadAction, 2);
}

TEST_F(GraphicsHelperTest, ScreenBuffersMakeTheBackBufferActive)
{
    RenderTexture* texture = Make();
    RenderTexture::SetActive(texture);
    ASSERT_EQ(RenderTexture::GetActive(), texture);
    const RenderBuffer screen = ScreenColor();
    SetRenderTargetFromBuffers(1, &screen, ScreenDepth(), 0, -1, 0);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, screen.m_BufferPtr);
}

TEST_F(GraphicsHelperTest, SurfacesFromDevicesKeepTheirFlags)
{
    RenderTexture* texture = Make();
    RenderSurfaceBase* color = texture->GetColorSurface().object;
    color->loadAction = 2;
    m_Device->setups.clear();
    SetRenderTargetsFromSurfaces(*m_Device, 1, &color, nullptr, 1, 2, 3, 0x55);
    ASSERT_EQ(m_Device->setups.size(), 1u);
    EXPECT_EQ(m_Device->setups[0].flags, 0x55u);
    EXPECT_EQ(m_Device->setups[0].colorLoadAction[0], 2);
    EXPECT_EQ(m_Device->setups[0].depth, nullptr);
    EXPECT_EQ(color->loadAction, 0);
    EXPECT_EQ(m_Device->GetActiveMipLevel(), 1);
}

TEST_F(GraphicsHelperTest, ClearsDrawTheQuadWhereTheDeviceCannotClearTheViewport)
{
    RenderTexture* texture = Make(16);
    RenderTexture::SetActive(texture);
    const ColorRGBAf green(0, 1, 0, 1);
    const struct
    {
        RectInt viewport;
        bool nonFullscreenClear;
        bool forceQuad;
        bool quad;
    } cases[] = {
        {{0, 0, 8, 16}, false, false, true},
        {{0, 0, 16, 16}, false, false, false},
        {{0, 0, 8, 16}, true, false, false},
        {{0, 0, 16, 16}, true, true, true},
    };
    for (const auto& c : cases)
    {
        GetGraphicsCaps().hasNonFullscreenClear = c.nonFullscreenClear;
        GetGraphicsCaps().forceClearWithQuad = c.forceQuad;
        m_Device->viewport = c.viewport;
        m_Device->ClearCalls();
        s_QuadClears.clear();
        GraphicsHelper::Clear(7, green, 1.0f, 0);
        EXPECT_EQ(s_QuadClears.size(), c.quad ? 1u : 0u);
        EXPECT_EQ(m_Device->CountOf("Clear"), c.quad ? 0u : 1u);
        if (c.quad)
        {
            EXPECT_EQ(s_QuadClears[0].flags, 7u);
        }
    }
}

TEST_F(GraphicsHelperTest, ProceduralDrawsNeedTheirCapsAndCountStatistics)
{
    m_Device->GetFrameStats().timing.recording = true;
    GraphicsHelper::DrawProcedural(kPrimitiveTriangles, 300, 2);
    EXPECT_EQ(m_Device->CallsOf("DrawNullGeometry")[0].arguments, "0, 300, 2");
    const int* counters = m_Device->GetFrameStats().counters.drawCounters;
    EXPECT_EQ(counters[0], 1);
    EXPECT_EQ(counters[1], 1);
    EXPECT_EQ(counters[2], 600);
    EXPECT_EQ(counters[3], 600);
    EXPECT_EQ(counters[4], 600);

    GraphicsHelper::DrawProceduralIndirect(kPrimitiveTriangles, ComputeBufferID(4), 16);
    EXPECT_EQ(m_Device->CallsOf("DrawNullGeometryIndirect")[0].arguments, "0, 4, 16");
    EXPECT_EQ(counters[2], 601);

    LogCapture log;
    GraphicsHelper::DrawProceduralIndirect(kPrimitiveTriangles, ComputeBufferID(), 0);
    EXPECT_TRUE(log.Contains("Graphics.DrawProcedural with invalid buffer"));
    GetGraphicsCaps().supportsInstancing = false;
    GraphicsHelper::DrawProcedural(kPrimitiveTriangles, 3, 1);
    GraphicsHelper::DrawProcedural(kPrimitiveTriangles, 3, 2);
    EXPECT_TRUE(log.Contains("Can't do instanced Graphics.DrawProcedural"));
    GraphicsHelper::DrawProceduralIndirect(kPrimitiveTriangles, ComputeBufferID(4), 0);
    EXPECT_TRUE(log.Contains("Can't do indirect Graphics.DrawProcedural"));
    EXPECT_EQ(m_Device->CountOf("DrawNullGeometry"), 2u);
    EXPECT_EQ(m_Device->CountOf("DrawNullGeometryIndirect"), 1u);
}

TEST_F(GraphicsHelperTest, TheTexturedQuadFlipsItsVCoordinates)
{
    const uint32_t channels = 0x9;
    for (bool flip : {false, true})
    {
        m_Device->ClearCalls();
        DrawTexturedQuad(*m_Device, &channels, flip, Rectf(0.25f, 0.5f, 0.5f, 0.25f));
        std::vector<std::string> coords;
        for (const auto& call : m_Device->CallsOf("ImmediateTexCoordAll"))
            coords.push_back(call.arguments);
        const std::string low = "0.5", high = "0.75";
        const std::string first = flip ? high : low, second = flip ? low : high;
        EXPECT_EQ(coords, (std::vector<std::string>{"0.25, " + first + ", 0", "0.25, " + second + ", 0",
                                                    "0.75, " + second + ", 0", "0.75, " + first + ", 0"}));
        EXPECT_EQ(m_Device->CallsOf("ImmediateVertex")[1].arguments, "0, 1, 0.1");
        EXPECT_EQ(m_Device->CallsOf("ImmediateBegin")[0].arguments, "2, ptr");
    }
}
} // namespace
