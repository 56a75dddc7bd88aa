// Render surfaces, framebuffers, blits, copies and read-back of the OpenGL device on llvmpipe
// through EGL, with a GL call log where the calls themselves are the behaviour.
#include "Platform/Host/HostGL.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BlitGLES.h"
#include "Runtime/GfxDevice/opengles/CountingGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/SoftwareGLTestSupport.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The filter argument the blit test expects when a multisampled source is resolved and scaled in
// one call.
constexpr GLenum kGLScaledResolveFastest = 0x90BA;
constexpr GLenum kGLStencilIndex8 = 0x8D48;
constexpr GLenum kGLRenderbufferInternalFormat = 0x8D44;
constexpr GLenum kGLFloat = 0x1406;

// glIsTexture answers false for 0, for a deleted name and for a name that was generated but never
// bound, so one helper serves the checks on creation and on destruction. IsRenderbuffer works the
// same way.
bool IsTexture(GLuint name)
{
    return Driver<GLboolean(GLuint)>("glIsTexture")(name) != 0;
}
bool IsRenderbuffer(GLuint name)
{
    return Driver<GLboolean(GLuint)>("glIsRenderbuffer")(name) != 0;
}

// RGBA bytes where every pixel differs: red and green from the position, blue 7, alpha 255.
std::vector<uint8_t> Pattern(int width, int height)
{
    // The cast comes first so that the whole product is computed in size_t. A 256 x 256 pattern
    // takes 262144 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Rows follow each other without padding, four bytes a pixel. With width 256, pixel
            // (3, 2) starts at (2 * 256 + 3) * 4 = 2060 and holds 3, 2, 7, 255.
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            // The casts wrap at 256, so pixels differ from each other only while neither side is
            // larger than 256. A wider pattern would repeat, and a copy from the wrong column
            // could pass unnoticed.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
            p[3] = 255;
        }
    return pixels;
}
} // namespace

// Runs each test on a device of the base fixture and undoes what the test leaves behind. Tests
// change GetGraphicsCaps() in place to act as another driver, and they get their surfaces from
// Color and Depth, which note each handle for TearDown. A surface made any other way has to be
// destroyed by the test itself.
class GfxDeviceGLESSurfaceTest : public GfxDeviceGLESFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp before the base class has run. googletest then skips
        // the test body but still calls TearDown, so TearDown has to cope with a device that was
        // never made.
        ASSERT_TRUE(s_Software);
        GfxDeviceGLESFixture::SetUp();
        // Copied after the base SetUp, so it holds the values this device starts with. Tests
        // assign it back after each change, and the copy must not be altered in between.
        if (m_Device != nullptr)
            m_DeviceCaps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The capabilities go back before the surfaces are destroyed. A failed ASSERT can
            // leave a test while it still pretends to be another driver, and the destruction
            // should not run under those settings.
            GetGraphicsCaps() = m_DeviceCaps;
            // Entries stay in the list after Destroy, so the device gets the handle of such a
            // surface a second time here and has to accept it.
            for (RenderSurfaceHandle& surface : m_Surfaces)
                m_Device->DestroyRenderSurface(surface);
            // Any GL error still pending fails the test. A test that provokes one on purpose, such
            // as binding a foreign framebuffer or reading an integer target as bytes, must fetch
            // it with glGetError before it ends.
            EXPECT_TRUE(CheckGLError("surfaces", "", 0));
        }
        GfxDeviceGLESFixture::TearDown();
    }

    ApiGLES& Api() { return m_Device->GetApi(); }
    // This is the manager of the context that is active at the time of the call. After
    // SetActiveContext the same expression means another manager with its own cache, so a
    // reference kept from before must not be taken for the current one.
    FramebufferManagerGLES& Framebuffers() { return *m_Device->GetCurrentFramebufferManager(); }
    // With texture false an empty TextureID is passed, which is how the tests ask for a
    // renderbuffer. The pointer returned is the handle's object and not an element of m_Surfaces,
    // so it stays usable when later calls make the vector grow.
    RenderSurfaceGLES* Color(int width, int height, RenderTextureFormat format = kRTFormatRGBA8, bool texture = true,
                             int samples = 1, TextureDimension dimension = kTexDim2D, uint32_t flags = 0)
    {
        const TextureID id = texture ? m_Device->CreateTextureId() : TextureID();
        m_Surfaces.push_back(
            m_Device->CreateRenderColorSurface(id, width, height, samples, 1, dimension, format, flags));
        return AsSurfaceGLES(m_Surfaces.back().object);
    }
    RenderSurfaceGLES* Depth(int width, int height, bool texture, uint32_t flags = 0)
    {
        const TextureID id = texture ? m_Device->CreateTextureId() : TextureID();
        m_Surfaces.push_back(
            m_Device->CreateRenderDepthSurface(id, width, height, 1, kTexDim2D, kDepthFormat24, flags));
        return AsSurfaceGLES(m_Surfaces.back().object);
    }
    // Passes the list's own handle, found by its object, and not a copy of it, so whatever the
    // device does to the handle is what TearDown sees later. A surface that is not in the list is
    // silently left alone.
    void Destroy(RenderSurfaceBase* surface)
    {
        for (RenderSurfaceHandle& handle : m_Surfaces)
            if (handle.object == surface)
                m_Device->DestroyRenderSurface(handle);
    }
    // colorCount stays 1 even for a null colour. Setup(nullptr) is the form the tests use to move
    // off a target, for example before they destroy it.
    static RenderTargetSetup Setup(RenderSurfaceBase* color, RenderSurfaceBase* depth = nullptr, int face = -1)
    {
        RenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        setup.cubemapFace = face;
        return setup;
    }
    // Binds the setup now and clears its colour.
    void Fill(RenderSurfaceBase* color, float r, float g, float b)
    {
        // The setup stays current after the clear. A following Read returns this surface, and a
        // grab with an empty source handle takes its pixels from it.
        m_Device->SetRenderTargets(Setup(color));
        m_Device->Clear(1, ColorRGBAf(r, g, b, 1.0f), 1.0f, 0);
    }
    // Reads the current target, not a given surface, so the caller must have set it first. Callers
    // index the result as four bytes a pixel: Read(16, 16)[1] is the green of the first pixel.
    std::vector<uint8_t> Read(int width, int height) { return ReadTargetRGBA32GLES(*m_Device, width, height); }

    GraphicsCaps m_DeviceCaps;
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

TEST_F(GfxDeviceGLESSurfaceTest, SurfacesGetTheirStorageAndShareIt)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    ASSERT_EQ(caps.gles.maxSamples, 4) << "llvmpipe multisamples 4x";
    ASSERT_EQ(m_Device->RenderSurfaceStructMemorySize(true), sizeof(RenderSurfaceGLES));

    // A texture-backed surface gets the texture's storage and no renderbuffer.
    RenderSurfaceGLES* texture = Color(32, 16);
    const TextureGLES* record = m_Device->FindTexture(texture->textureID);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(IsTexture(record->texture));
    EXPECT_EQ(record->width, 32);
    EXPECT_EQ(record->formatRow, 3);
    EXPECT_EQ(texture->renderbuffer, 0u);

    // Without texture: a colour renderbuffer, its samples limited to the driver's.
    RenderSurfaceGLES* msaa = Color(32, 16, kRTFormatRGBA8, false, 8);
    // Eight samples were asked for, so a 4 here shows that the request was cut to the maximum
    // asserted at the top.
    EXPECT_EQ(msaa->samples, 4);
    EXPECT_TRUE(IsRenderbuffer(msaa->renderbuffer));

    // Without packed depth-stencil a depth-stencil renderbuffer gets its stencil apart.
    GetGraphicsCaps().gles.hasPackedDepthStencil = false;
    // The format table depends on the capabilities and does not follow them by itself. It is
    // rebuilt after the change and once more after the restore; without the second rebuild the
    // packed surface further down would still be made from the altered table.
    Api().RebuildFormatTable();
    RenderSurfaceGLES* depth = Depth(32, 16, false);
    GetGraphicsCaps() = m_DeviceCaps;
    Api().RebuildFormatTable();
    ASSERT_TRUE(IsRenderbuffer(depth->renderbuffer));
    ASSERT_TRUE(IsRenderbuffer(depth->stencilRenderbuffer));
    GLint internal = 0;
    // glGetRenderbufferParameteriv has no name argument and answers for the bound renderbuffer, so
    // the stencil buffer is bound for the query and 0 is bound again after it.
    CallGLES<void(GLenum, GLuint)>(Api().glBindRenderbuffer, GL_RENDERBUFFER, depth->stencilRenderbuffer);
    Driver<void(GLenum, GLenum, GLint*)>("glGetRenderbufferParameteriv")(GL_RENDERBUFFER,
                                                                         kGLRenderbufferInternalFormat, &internal);
    CallGLES<void(GLenum, GLuint)>(Api().glBindRenderbuffer, GL_RENDERBUFFER, 0u);
    EXPECT_EQ(static_cast<GLenum>(internal), kGLStencilIndex8);
    RenderSurfaceGLES* packed = Depth(8, 8, false);
    EXPECT_TRUE(IsRenderbuffer(packed->renderbuffer));
    EXPECT_EQ(packed->stencilRenderbuffer, 0u) << "packed depth-stencil needs no separate stencil";

    // Sharing raises the count; the texture lives until the last holder goes.
    const GLuint name = record->texture;
    const TextureID sharedId = m_Device->CreateTextureId();
    // The duplicate has a TextureID of its own but the same GL texture, and both surfaces see one
    // count. It goes from 1 to 2 here, back to 1 when the first surface is destroyed, and the
    // texture is deleted with the second. The GL name was copied beforehand because the first
    // record does not outlast its surface.
    RenderSurfaceBase* shared = m_Device->DuplicateRenderSurfaceForTexture(sharedId, texture);
    EXPECT_EQ(*AsSurfaceGLES(shared)->sharedCount, 2);
    ASSERT_NE(m_Device->FindTexture(sharedId), nullptr);
    EXPECT_EQ(m_Device->FindTexture(sharedId)->texture, name);
    Destroy(texture);
    EXPECT_TRUE(IsTexture(name));
    EXPECT_EQ(*AsSurfaceGLES(shared)->sharedCount, 1);
    // The duplicate did not come from Color, so TearDown knows nothing of it and it is destroyed
    // here through a handle made for the purpose.
    RenderSurfaceHandle sharedHandle(shared);
    m_Device->DestroyRenderSurface(sharedHandle);
    EXPECT_FALSE(IsTexture(name));
    EXPECT_EQ(m_Device->FindTexture(sharedId), nullptr);

    // Both names are copied while the surface still exists, since depth must not be read once
    // Destroy has returned.
    const GLuint depthBuffers[2] = {depth->renderbuffer, depth->stencilRenderbuffer};
    Destroy(depth);
    EXPECT_FALSE(IsRenderbuffer(depthBuffers[0]));
    EXPECT_FALSE(IsRenderbuffer(depthBuffers[1]));
}

TEST_F(GfxDeviceGLESSurfaceTest, FramebuffersAreCachedPerSetup)
{
    RenderSurfaceGLES* a = Color(16, 16);
    RenderSurfaceGLES* depth = Depth(16, 16, true);
    RenderSurfaceGLES* cube = Color(16, 16, kRTFormatRGBA8, true, 1, kTexDimCube);
    {
        // The counter is created after the surfaces, so the calls that made their storage are not
        // in its numbers.
        CountingGLES counting(Api(), true);
        const FramebufferHandleGLES first = Framebuffers().GetFramebuffer(Setup(a, depth));
        RenderTargetSetup again = Setup(a, depth);
        // This setup differs from the first one in its flags only. Getting the same handle back,
        // with one glGenFramebuffers in total, shows that this flag takes no part in the cache
        // key.
        again.flags = 0x10;
        EXPECT_EQ(Framebuffers().GetFramebuffer(again), first);
        EXPECT_EQ(counting.Count("glGenFramebuffers"), 1u);
        EXPECT_TRUE(Api().CheckFramebufferStatus(first));
        const FramebufferHandleGLES face0 = Framebuffers().GetFramebuffer(Setup(cube, nullptr, 0));
        const FramebufferHandleGLES face1 = Framebuffers().GetFramebuffer(Setup(cube, nullptr, 1));
        EXPECT_NE(face0, face1);
        // One framebuffer for the colour and depth pair and one for each of the two cube faces.
        // The face belongs to the key although the surface is the same.
        EXPECT_EQ(counting.Count("glGenFramebuffers"), 3u);
        // Face 1 of the cube is attached as its own 2D target.
        EXPECT_EQ(counting.CallsOf("glFramebufferTexture2D").back().arguments.at(2), 0x8516);
    }

    // A placeholder colour keys as no colours; on llvmpipe its depth-only framebuffer needs no
    // draw-buffer call, on drivers that need GL_NONE it gets it.
    RenderSurfaceGLES* placeholder = Color(16, 16, kRTFormatRGBA8, false, 1, kTexDim2D, kSurfaceFlagNoStorageGLES);
    EXPECT_EQ(MakeFramebufferKeyGLES(Setup(placeholder, depth)).fields[0], 0);
    EXPECT_FALSE(GetGraphicsCaps().gles.needsDrawBufferNoneForDepthOnly);
    for (bool needsNone : {false, true})
    {
        GetGraphicsCaps().gles.needsDrawBufferNoneForDepthOnly = needsNone;
        // Each round needs a depth surface of its own. With the same one the second round would
        // get the cached framebuffer back, nothing would be set up, and the draw-buffer count
        // would be 0 whatever the capability says.
        RenderSurfaceGLES* otherDepth = Depth(16, 16, true);
        CountingGLES counting(Api(), true);
        const FramebufferHandleGLES handle = Framebuffers().GetFramebuffer(Setup(placeholder, otherDepth));
        EXPECT_TRUE(Api().CheckFramebufferStatus(handle));
        // One draw buffer goes through glDrawBuffer on core contexts.
        ASSERT_EQ(counting.Count("glDrawBuffer") + counting.Count("glDrawBuffers"), needsNone ? 1u : 0u);
        if (needsNone)
        {
            EXPECT_EQ(Args(counting, "glDrawBuffer").at(0), GL_NONE);
        }
    }
    GetGraphicsCaps() = m_DeviceCaps;

    // A framebuffer whose attachments carry one name gets it; mixed names give none.
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDebugLabel);
    RenderSurfaceGLES* named = Color(16, 16);
    RenderSurfaceGLES* namedDepth = Depth(16, 16, false);
    m_Device->SetRenderSurfaceName(named, "Shadow");
    m_Device->SetRenderSurfaceName(namedDepth, "Shadow");
    char label[32];
    Api().GetObjectLabel(9, static_cast<GLuint>(Framebuffers().GetFramebuffer(Setup(named, namedDepth)).name),
                         sizeof(label), label);
    EXPECT_STREQ(label, "Shadow");
    // This depth surface was never given a name, so the two attachments do not agree. The call
    // also has to overwrite the text that the previous query left in label.
    Api().GetObjectLabel(9, static_cast<GLuint>(Framebuffers().GetFramebuffer(Setup(named, depth)).name),
                         sizeof(label), label);
    EXPECT_STREQ(label, "");

    // A handle of another context binds the invalid name.
    CountingGLES counting(Api(), true);
    FramebufferHandleGLES foreign = Framebuffers().GetFramebuffer(Setup(a, depth));
    // Flipping one bit makes the context differ from the real one whatever its value is, while the
    // framebuffer name itself stays valid.
    foreign.context ^= 1;
    Api().BindFramebuffer(kFramebufferDraw, foreign);
    EXPECT_EQ(Args(counting, "glBindFramebuffer").at(1), 0xFFFFFFFFll);
    // Binding a name that was never generated is an error in a core context. It is fetched here so
    // that it does not show up in TearDown, and the window's framebuffer is then bound in place of
    // the failed binding.
    CallGLES<GLenum()>(Api().glGetError);
    Api().BindFramebuffer(kFramebufferDraw, kWindowFramebufferGLES);
}

TEST_F(GfxDeviceGLESSurfaceTest, SwitchesAreDeferredAndViewportsSentOnChange)
{
    RenderSurfaceGLES* a = Color(16, 16);
    RenderSurfaceGLES* b = Color(32, 32);
    // Creating a framebuffer binds it. Both are therefore made, and pending work is applied,
    // before counting starts, so that the binds counted below come from the switch alone.
    Framebuffers().GetFramebuffer(Setup(a));
    Framebuffers().GetFramebuffer(Setup(b));
    Framebuffers().ApplyPending();
    {
        CountingGLES counting(Api(), true);
        // Each request only replaces the pending setup. After a, b, a nothing has reached the
        // driver, and ApplyPending binds once, for the last request.
        m_Device->SetRenderTargets(Setup(a));
        m_Device->SetRenderTargets(Setup(b));
        m_Device->SetRenderTargets(Setup(a));
        EXPECT_EQ(counting.Count("glBindFramebuffer"), 0u);
        m_Device->SetViewport(RectInt{0, 0, 8, 8});
        EXPECT_EQ(counting.Count("glViewport"), 0u) << "applied with the switch";
        Framebuffers().ApplyPending();
        ASSERT_EQ(counting.Count("glBindFramebuffer"), 1u);
        EXPECT_EQ(Api().GetFramebufferBinding(kFramebufferDraw), Framebuffers().GetFramebuffer(Setup(a)));
        EXPECT_EQ(Args(counting, "glViewport"), (std::vector<int64_t>{0, 0, 8, 8}));
        // The first rectangle equals the one already sent and is dropped; the second differs and
        // goes out at once because no switch is pending. With the one sent by ApplyPending that
        // makes two glViewport calls.
        m_Device->SetViewport(RectInt{0, 0, 8, 8});
        m_Device->SetViewport(RectInt{0, 0, 4, 4});
        EXPECT_EQ(counting.Count("glViewport"), 2u);
    }
    Fill(a, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(Read(16, 16)[1], 255) << "the framebuffer holds the render texture";

    // Mali: the switch's own clear is dropped for a full-target clear right after it.
    GetGraphicsCaps().gles.clearOnTargetSwitch = true;
    {
        RenderTargetSetup setup = Setup(b);
        setup.colorLoadAction[0] = kLoadMarkerDontCare;
        CountingGLES counting(Api(), true);
        // The don't-care load action makes this switch clear the target by itself under
        // clearOnTargetSwitch. The explicit Clear that follows covers the whole target, so one
        // glClear is expected and not two.
        m_Device->SetRenderTargets(setup);
        m_Device->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        EXPECT_EQ(counting.Count("glClear"), 1u);
        setup.color[0] = a;
        m_Device->SetRenderTargets(setup);
        // This time no Clear comes between the request and its application, so the switch issues
        // its own and the total rises from 1 to 2.
        Framebuffers().ApplyPending();
        EXPECT_EQ(counting.Count("glClear"), 2u) << "no clear of its own followed";
    }
    GetGraphicsCaps() = m_DeviceCaps;

    // Adreno: attachments not needed are invalidated at the switch.
    ASSERT_TRUE(GetGraphicsCaps().gles.hasInvalidateFramebuffer);
    GetGraphicsCaps().gles.invalidateOnTargetSwitch = true;
    {
        RenderTargetSetup setup = Setup(b);
        setup.colorLoadAction[0] = kLoadMarkerDontCare;
        CountingGLES counting(Api(), true);
        m_Device->SetRenderTargets(setup);
        Framebuffers().ApplyPending();
        // One attachment is listed, the colour, since the setup has no depth surface.
        EXPECT_EQ(Args(counting, "glInvalidateFramebuffer"), (std::vector<int64_t>{GL_FRAMEBUFFER, 1, GL_COLOR_ATTACHMENT0, 0, 0}));
    }
    GetGraphicsCaps() = m_DeviceCaps;

    // Discarding: store marker only for a surface of the current setup, load marker only when tiled.
    RenderSurfaceHandle current(b), other(a);
    m_Device->DiscardContents(current);
    m_Device->DiscardContents(other);
    // b is the colour of the setup applied last and takes the store marker. a belongs to no
    // current setup, so discarding it leaves its store action at 0; it gets a load marker once
    // isTiledGPU is set.
    EXPECT_EQ(b->storeAction, kStoreMarkerDiscard);
    EXPECT_EQ(a->storeAction, 0);
    EXPECT_EQ(b->loadAction, 0);
    GetGraphicsCaps().isTiledGPU = true;
    m_Device->DiscardContents(other);
    EXPECT_EQ(a->loadAction, kLoadMarkerDontCare);
    GetGraphicsCaps() = m_DeviceCaps;
    {
        // The marked surface is invalidated when the next setup is requested.
        CountingGLES counting(Api(), true);
        // The request alone is enough, without ApplyPending, because the contents of b have to be
        // given up while its framebuffer is still the bound one. The marker returns to 0 with it,
        // so the same discard is not carried out again at a later switch.
        m_Device->SetRenderTargets(Setup(a));
        EXPECT_EQ(counting.Count("glInvalidateFramebuffer"), 1u);
        EXPECT_EQ(b->storeAction, 0);
    }
}

TEST_F(GfxDeviceGLESSurfaceTest, DestroyingATargetFallsBackAndPurgesItsFramebuffers)
{
    RenderSurfaceGLES* a = Color(16, 16);
    RenderSurfaceGLES* b = Color(16, 16);
    RenderSurfaceGLES* depth = Depth(16, 16, false);
    m_Device->SetRenderTargets(Setup(a, depth));
    Framebuffers().ApplyPending();
    Framebuffers().GetFramebuffer(Setup(b, depth));
    // One framebuffer for a with depth and one for b with depth. They share the depth surface,
    // which matters for what each destruction below removes.
    ASSERT_EQ(Framebuffers().GetFramebufferCount(), 2u);
    {
        LogCapture log;
        CountingGLES counting(Api(), true);
        Destroy(a);
        EXPECT_EQ(log.CountContaining("RenderTexture warning: Destroying active render texture. Switching to main context."),
                  1u);
        EXPECT_EQ(Api().GetFramebufferBinding(kFramebufferDraw).name, 0) << "the default is bound at once";
        EXPECT_EQ(Framebuffers().GetPendingSetup().color[0], &Framebuffers().GetBackBufferColor());
        EXPECT_EQ(counting.Count("glDeleteFramebuffers"), 1u);
        // Only the framebuffer that has a attached is deleted. The one of b and depth stays
        // cached, although it shares the depth surface with the deleted one.
        EXPECT_EQ(Framebuffers().GetFramebufferCount(), 1u);
    }

    // With a switch to another setup pending, that one is bound at once and nothing is logged.
    RenderSurfaceGLES* c = Color(16, 16);
    m_Device->SetRenderTargets(Setup(c));
    Framebuffers().ApplyPending();
    m_Device->SetRenderTargets(Setup(b, depth));
    {
        LogCapture log;
        Destroy(c);
        EXPECT_EQ(log.Count(), 0u);
        EXPECT_EQ(Api().GetFramebufferBinding(kFramebufferDraw), Framebuffers().GetFramebuffer(Setup(b, depth)));
    }
    // The depth renderbuffer's framebuffers go with it.
    m_Device->SetRenderTargets(Setup(nullptr));
    Framebuffers().ApplyPending();
    {
        LogCapture log;
        Destroy(depth);
        // The framebuffer of c went with c, and the one of b and depth goes now. b itself is still
        // alive: losing any one attachment is enough to remove a cached framebuffer.
        EXPECT_EQ(Framebuffers().GetFramebufferCount(), 0u);
    }
}

TEST_F(GfxDeviceGLESSurfaceTest, ASurfaceDestroyedOnAWindowContextLeavesTheMastersFramebuffersLater)
{
    RenderSurfaceGLES* a = Color(16, 16);
    const FramebufferHandleGLES masterFramebuffer = Framebuffers().GetFramebuffer(Setup(a));
    GraphicsContextHandle* master = GetMasterGraphicsContext();
    int chosen = 0;
    int window = 0;
    GraphicsContextHandle* context = CreateWindowGraphicsContext(&window, 0, 32, 32, 1, &chosen, nullptr);
    ASSERT_NE(context, nullptr);
    m_Device->SetActiveContext(context);
    ASSERT_EQ(m_Device->GetContextStateManager()->GetContextCount(), 2u);
    // Textures are shared between the two contexts but framebuffer objects are not, so the same
    // setup needs a second framebuffer here. The count of 1 below is that of the window context's
    // manager; the master's entry is not in it.
    Framebuffers().GetFramebuffer(Setup(a));
    ASSERT_EQ(Framebuffers().GetFramebufferCount(), 1u);
    Destroy(a);
    EXPECT_EQ(Framebuffers().GetFramebufferCount(), 0u) << "purged on the active context at once";

    // The master's framebuffer cannot be deleted while another context is current, because there
    // its name means nothing or a different object. Its removal has to wait for this switch.
    m_Device->SetActiveContext(master);
    const FramebufferManagerGLES& masters = Framebuffers();
    EXPECT_EQ(masters.GetFramebufferCount(), 0u) << "purged when the master became active";
    // The name was kept from before the context changes. The query runs with the master current,
    // the only context in which the answer concerns this framebuffer.
    EXPECT_FALSE(Driver<GLboolean(GLuint)>("glIsFramebuffer")(static_cast<GLuint>(masterFramebuffer.name)));
    DestroyGraphicsContext(context);
    m_Device->SetActiveContext(master);
}

TEST_F(GfxDeviceGLESSurfaceTest, FramebufferBlitsChooseTheirFilterAndRestoreBindings)
{
    RenderSurfaceGLES* big = Color(32, 32);
    RenderSurfaceGLES* small = Color(16, 16);
    RenderSurfaceGLES* msaa = Color(32, 32, kRTFormatRGBA8, false, 4);
    RenderSurfaceGLES* resolved = Color(32, 32);
    const FramebufferHandleGLES bigFb = Framebuffers().GetFramebuffer(Setup(big));
    const FramebufferHandleGLES smallFb = Framebuffers().GetFramebuffer(Setup(small));
    const FramebufferHandleGLES msaaFb = Framebuffers().GetFramebuffer(Setup(msaa));
    const FramebufferHandleGLES resolvedFb = Framebuffers().GetFramebuffer(Setup(resolved));
    ASSERT_TRUE(GetGraphicsCaps().gles.hasBlitScaled);
    const int full[4] = {0, 0, 32, 32};
    const int half[4] = {0, 0, 16, 16};
    struct Case
    {
        FramebufferHandleGLES source;
        const int* to;
        bool scaled;
        std::vector<GLenum> filters;
    };
    // Equal sizes copy with GL_NEAREST, and a single-sample source going from 32 to 16 is filtered
    // with GL_LINEAR. A multisampled source that is also scaled takes one call where hasBlitScaled
    // allows it. Otherwise it takes two: a GL_NEAREST resolve at 32 x 32, then a GL_LINEAR blit
    // down to 16 x 16.
    const Case cases[] = {
        {bigFb, full, true, {GL_NEAREST}},
        {bigFb, half, true, {GL_LINEAR}},
        {msaaFb, half, true, {kGLScaledResolveFastest}},
        {msaaFb, half, false, {GL_NEAREST, GL_LINEAR}},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().gles.hasBlitScaled = c.scaled;
        const FramebufferHandleGLES draw = Api().GetFramebufferBinding(kFramebufferDraw);
        const FramebufferHandleGLES read = Api().GetFramebufferBinding(kFramebufferRead);
        CountingGLES counting(Api(), true);
        // The destination is chosen by comparing array addresses, so a case must point at full or
        // half themselves and not at an equal array. The framebuffer after the destination is the
        // intermediate one for the two-step case; the other cases need no intermediate.
        Api().BlitFramebuffer(c.source, 3, c.to == full ? resolvedFb : smallFb, resolvedFb, full, c.to, 0);
        const std::vector<CountingGLES::Call> blits = counting.CallsOf("glBlitFramebuffer");
        ASSERT_EQ(blits.size(), c.filters.size());
        for (size_t i = 0; i < blits.size(); ++i)
            EXPECT_EQ(blits[i].arguments.at(9), c.filters[i]) << i;
        if (c.filters.size() == 2)
        {
            // Argument 6 of glBlitFramebuffer is the right edge of the destination. It must still
            // be 32 in the first call, which only resolves, and the second call does the scaling.
            EXPECT_EQ(blits[0].arguments.at(6), 32) << "resolved at the source size first";
        }
        EXPECT_EQ(Api().GetFramebufferBinding(kFramebufferDraw), draw);
        EXPECT_EQ(Api().GetFramebufferBinding(kFramebufferRead), read);
        EXPECT_EQ(Args(counting, "glReadBuffer", 0).at(0), GL_COLOR_ATTACHMENT0);
        EXPECT_EQ(counting.Count("glReadBuffer"), 2u) << "selected, then restored";
    }
    GetGraphicsCaps() = m_DeviceCaps;

    // The window's framebuffer reads its back buffer unless the kind leaves the read buffer alone.
    for (int kind : {3, 1})
    {
        CountingGLES counting(Api(), true);
        Api().BlitFramebufferSimple(kWindowFramebufferGLES, kind, bigFb, 16, 16, 0);
        EXPECT_EQ(counting.Count("glBlitFramebuffer"), 1u);
        if (kind == 3)
            EXPECT_EQ(Args(counting, "glReadBuffer", 0).at(0), GL_BACK);
        else
            EXPECT_EQ(counting.Count("glReadBuffer"), 0u);
    }
    // Without framebuffer blits the call has to return before it touches any binding or read
    // buffer, hence a total of 0 and not merely no glBlitFramebuffer. TearDown restores the
    // capability.
    GetGraphicsCaps().gles.hasBlitFramebuffer = false;
    CountingGLES counting(Api(), true);
    Api().BlitFramebufferSimple(kWindowFramebufferGLES, 3, bigFb, 16, 16, 0);
    EXPECT_EQ(counting.Total(), 0u);
}

TEST_F(GfxDeviceGLESSurfaceTest, TheShaderBlitCopiesASourceRectangleAndRestoresViewportAndScissor)
{
    // rfind with position 0 can only match at the very start, so a result of 0 means that the
    // source begins with this text. GLSL wants #version ahead of any other statement, which a
    // plain find would not prove.
    EXPECT_EQ(BlitProgramGLES::VertexSource(12).rfind("#version 150\n", 0), 0u);
    EXPECT_EQ(BlitProgramGLES::VertexSource(2).rfind("#version 300 es\n", 0), 0u);
    EXPECT_NE(BlitProgramGLES::FragmentSource(1, true, false).find("#define ATTRIBUTE_IN attribute\n"),
              std::string::npos);
    EXPECT_NE(BlitProgramGLES::FragmentSource(12, false, true).find("vec4(LinearToSRGB(c.rgb), 1.0)"),
              std::string::npos);

    const TextureID source = m_Device->CreateTextureId();
    const std::vector<uint8_t> pattern = Pattern(256, 256);
    m_Device->UploadTexture2D(source, kTexDim2D, pattern.data(), pattern.size(), 256, 256, kTexFormatRGBA32, 1, 0, 0,
                              0);
    RenderSurfaceGLES* target = Color(128, 128);
    m_Device->SetRenderTargets(Setup(target));
    Framebuffers().ApplyPending();
    // These small, odd rectangles cannot be mistaken for the 128 x 128 of the blit. They also
    // guard the drawing: with the 7 x 8 scissor still active during the blit, most of the target
    // would stay unwritten and the pixel comparison below would fail.
    m_Device->SetViewport(RectInt{1, 2, 3, 4});
    m_Device->SetScissorRect(RectInt{5, 6, 7, 8});
    BlitProgramGLES* blit = Framebuffers().GetBlitProgram();
    ASSERT_NE(blit, nullptr);
    {
        CountingGLES counting(Api(), true);
        BlitTextureGLES(*blit, *m_Device, 256, 256, source, RectInt{64, 32, 128, 128}, RectInt{0, 0, 128, 128});
        EXPECT_EQ(counting.Count("glDrawElements"), 1u);
    }
    float uv[4] = {};
    const GLint location = Driver<GLint(GLuint, const char*)>("glGetUniformLocation")(blit->GetProgram(),
                                                                                     "uvOffsetAndScale");
    Driver<void(GLuint, GLint, float*)>("glGetUniformfv")(blit->GetProgram(), location, uv);
    // The source rectangle in texture coordinates, offset first and scale after it: 64 / 256 =
    // 0.25, 32 / 256 = 0.125, and 128 / 256 = 0.5 twice. All of them are exact in binary, so
    // comparing floats for equality is sound. Uniform values stay with the program, which is why
    // they can be read after the draw.
    EXPECT_EQ(std::vector<float>(uv, uv + 4), (std::vector<float>{0.25f, 0.125f, 0.5f, 0.5f}));
    RectInt viewport, scissor;
    m_Device->GetViewport(viewport);
    m_Device->GetScissorRect(scissor);
    EXPECT_EQ(viewport.width, 3);
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_TRUE(Api().IsEnabled(kGLCapScissorTest));
    EXPECT_EQ(scissor.x, 5);
    GLint applied[4] = {};
    CallGLES<void(GLenum, GLint*)>(Api().glGetIntegerv, 0x0C10, applied); // GL_SCISSOR_BOX
    // The checks above ask the device for what it has recorded; this one asks the driver. Index 2
    // of the scissor box is its width, 7 as set before the blit.
    EXPECT_EQ(applied[2], 7);
    m_Device->DisableScissor();
    m_Device->SetViewport(RectInt{0, 0, 128, 128});

    const std::vector<uint8_t> pixels = Read(128, 128);
    int wrong = 0;
    // Target pixel (0, 0) must equal pattern pixel (64, 32), which starts at byte (32 * 256 + 64)
    // * 4 = 33024 and holds 64, 32, 7, 255. The count of wrong pixels gives one failure in place
    // of up to 16384.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            wrong += std::memcmp(&pixels[(y * 128 + x) * 4], &pattern[((y + 32) * 256 + x + 64) * 4], 4) != 0;
    EXPECT_EQ(wrong, 0) << "first pixel " << int(pixels[0]) << "," << int(pixels[1]);
    m_Device->DeleteTexture(source);
}

namespace
{
// A link status of 0 for every program, as a driver refusing the blit would answer.
void* s_RealGetProgramiv = nullptr;
// It is installed as a plain function pointer and cannot capture anything, so the real entry point
// sits in a static that must be set before this runs. The log length of 0 leads to the message
// without an info log; every other query goes to the driver.
void FailingGetProgramiv(GLuint program, GLenum pname, GLint* value)
{
    if (pname == GL_LINK_STATUS)
        *value = 0;
    else if (pname == GL_INFO_LOG_LENGTH)
        *value = 0;
    else
        reinterpret_cast<void (*)(GLuint, GLenum, GLint*)>(s_RealGetProgramiv)(program, pname, value);
}
} // namespace

TEST_F(GfxDeviceGLESSurfaceTest, AShaderBlitThatDoesNotLinkIsNoProgram)
{
    // The real pointer is saved before it is replaced. In the opposite order the replacement would
    // forward to itself without end.
    s_RealGetProgramiv = Api().glGetProgramiv;
    Api().glGetProgramiv = reinterpret_cast<void*>(&FailingGetProgramiv);
    BlitProgramGLES program(Api());
    LogCapture log;
    EXPECT_FALSE(program.Create(*m_Device, true, false));
    EXPECT_EQ(program.GetProgram(), 0u);
    EXPECT_TRUE(log.Contains("-------- GLSL link failed, no info log provided."));
    EXPECT_EQ(Framebuffers().GetBlitProgram(), nullptr);
    // The real function returns only after the manager's own attempt, which has to fail in the
    // same way to give a null program.
    Api().glGetProgramiv = s_RealGetProgramiv;
    // Drawing without a program does nothing.
    CountingGLES counting(Api(), true);
    const float uv[4] = {0, 0, 1, 1};
    program.Draw(*m_Device, TextureID(), uv);
    EXPECT_EQ(counting.Total(), 0u);
}

TEST_F(GfxDeviceGLESSurfaceTest, TextureCopiesCheckTheirTexturesAndCopyRegions)
{
    const TextureID rgba = m_Device->CreateTextureId();
    const TextureID half = m_Device->CreateTextureId();
    // 4 x 4 pixels of 8 bytes, enough for the half-float texture. The RGBA32 upload uses the first
    // 64 of these 128 bytes.
    const std::vector<uint8_t> bytes(4 * 4 * 8, 1);
    m_Device->UploadTexture2D(rgba, kTexDim2D, bytes.data(), 4 * 4 * 4, 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Device->UploadTexture2D(half, kTexDim2D, bytes.data(), bytes.size(), 4, 4, kTexFormatRGBAHalf, 1, 0, 0, 0);
    {
        LogCapture log;
        CountingGLES counting(Api(), true);
        // Three refusals in a row: pixel sizes of 4 and 8 bytes that do not match, an ID without a
        // texture as source, and the same ID as destination. Each must be caught before the driver
        // is asked to copy anything.
        m_Device->CopyTexture(rgba, half);
        m_Device->CopyTexture(TextureID(987654), half);
        m_Device->CopyTexture(rgba, TextureID(987654));
        EXPECT_EQ(counting.Count("glCopyImageSubData"), 0u);
        EXPECT_TRUE(log.Contains("Graphics.CopyTexture can only copy between same texture format groups (OpenGL "
                                 "internal formats: src=32856, blockSize=4 ; dst=34842, blockSize=8)"));
        EXPECT_TRUE(log.Contains("Graphics.CopyTexture could not find source GL texture object. Maybe it is a "
                                 "RenderTexture that is not created yet?"));
        EXPECT_TRUE(log.Contains("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a "
                                 "RenderTexture that is not created yet?"));
    }

    // Element 2, mip 1 of a 256 x 128 array: a 128 x 64 region, pixels as uploaded.
    const TextureID array = m_Device->CreateTextureId();
    // Each slice holds its mip 0 followed by its mip 1: 131072 + 32768 = 163840 bytes, so the
    // three slices take 491520.
    const size_t level0 = 256 * 128 * 4, level1 = 128 * 64 * 4;
    std::vector<uint8_t> slices((level0 + level1) * 3);
    // i * 7 alone repeats every 256 bytes, and the slice size is a multiple of 256, so all slices
    // would look alike. The i / 4096 term separates them: the same place one slice further on
    // differs by 163840 / 4096 = 40.
    for (size_t i = 0; i < slices.size(); ++i)
        slices[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    m_Device->UploadTexture2DArray(array, slices.data(), slices.size(), level0 + level1, 256, 128, 3, kTexFormatRGBA32,
                                   2, 0, 0);
    RenderSurfaceGLES* target = Color(128, 64);
    {
        CountingGLES counting(Api(), true);
        m_Device->CopyTextureElement(array, 2, 1, 2, target->textureID, 0, 0, 1);
        const std::vector<int64_t> copy = Args(counting, "glCopyImageSubData");
        // The 15 arguments of glCopyImageSubData in their order: index 2 is the source level,
        // index 5 the source z, which selects the layer of an array, and 12 and 13 are width and
        // height. 256 x 128 halves to 128 x 64 at mip 1.
        ASSERT_EQ(copy.size(), 15u);
        EXPECT_EQ(copy[2], 1) << "mip";
        EXPECT_EQ(copy[5], 2) << "element";
        EXPECT_EQ(copy[12], 128);
        EXPECT_EQ(copy[13], 64);
    }
    m_Device->SetRenderTargets(Setup(target));
    const std::vector<uint8_t> pixels = Read(128, 64);
    // Slice 2 starts at 327680 and its mip 1 at 327680 + 131072 = 458752. The 32768 bytes compared
    // end exactly at the end of the upload.
    EXPECT_EQ(std::memcmp(pixels.data(), slices.data() + 2 * (level0 + level1) + level0, level1), 0);
    for (TextureID id : {rgba, half, array})
        m_Device->DeleteTexture(id);
}

TEST_F(GfxDeviceGLESSurfaceTest, ResolvesAndReadBack)
{
    RenderSurfaceGLES* depth = Depth(16, 16, true);
    RenderSurfaceGLES* color = Color(16, 16);
    RenderSurfaceGLES* msaa = Color(16, 16, kRTFormatRGBA8, false, 4);
    {
        LogCapture log;
        CountingGLES counting(Api(), true);
        // The first call has a depth surface as its source, the second a single-sample colour
        // texture resolved onto itself. Between them they must log both messages, and neither may
        // reach a blit.
        m_Device->ResolveColorSurface(RenderSurfaceHandle(depth), RenderSurfaceHandle(color));
        m_Device->ResolveColorSurface(RenderSurfaceHandle(color), RenderSurfaceHandle(color));
        EXPECT_TRUE(log.Contains("RenderTexture: Resolving non-color surfaces."));
        EXPECT_TRUE(log.Contains("RenderTexture: Resolving NULL buffers."));
        EXPECT_EQ(counting.Count("glBlitFramebuffer"), 0u);
    }

    // A 4x target is resolved through a temporary surface that goes afterwards.
    Fill(msaa, 0.0f, 0.0f, 1.0f);
    {
        const size_t framebuffers = Framebuffers().GetFramebufferCount();
        CountingGLES counting(Api(), true);
        // glReadPixels is an error on a multisampled framebuffer, hence the one resolving blit.
        // Equal numbers of generated and deleted textures and an unchanged framebuffer count show
        // that the temporary surface and its cached framebuffer are both gone.
        const std::vector<uint8_t> pixels = Read(16, 16);
        EXPECT_EQ(counting.Count("glBlitFramebuffer"), 1u);
        EXPECT_EQ(counting.Count("glGenTextures"), counting.Count("glDeleteTextures"));
        EXPECT_EQ(Framebuffers().GetFramebufferCount(), framebuffers);
        EXPECT_EQ(pixels[2], 255);
        EXPECT_EQ(pixels[0], 0);
        EXPECT_EQ(Api().GetFramebufferBinding(kFramebufferDraw), Framebuffers().GetFramebuffer(Setup(msaa)));
    }
    // The explicit resolve of the current target fills the texture.
    m_Device->ResolveColorSurface(RenderSurfaceHandle(msaa), RenderSurfaceHandle(color));
    m_Device->SetRenderTargets(Setup(color));
    EXPECT_EQ(Read(16, 16)[2], 255);

    // Formats: outside the list nothing; 20 read directly as floats, 3 and 4 through RGBA bytes.
    Fill(color, 1.0f, 0.0f, 0.0f);
    // Large enough for 16 x 16 pixels of 16 bytes, the biggest pixel used below. 0xAB is a filler:
    // if it is still there after the refused read, nothing was written.
    std::vector<uint8_t> bytes(16 * 16 * 16, 0xAB);
    ImageReference unknown(16, 16, 16 * 2, kTexFormatRGBA4444, bytes.data());
    EXPECT_FALSE(m_Device->ReadbackImage(unknown, 0, 0, 16, 16, 0, 0));
    EXPECT_EQ(bytes[0], 0xAB);
    struct Case
    {
        TextureFormat format;
        int pixelSize;
        int imageWidth;
        GLenum type;
        size_t reads;
    };
    // Floats straight into a wider image row by row; the others in one read.
    for (const Case& c : {Case{kTexFormatRGBAFloat, 16, 16, kGLFloat, 4}, Case{kTexFormatRGBAFloat, 16, 8, kGLFloat, 1},
                          Case{kTexFormatRGB24, 3, 8, GL_UNSIGNED_BYTE, 1},
                          Case{kTexFormatRGBA32, 4, 8, GL_UNSIGNED_BYTE, 1}})
    {
        // An 8 x 4 region is read each time. As floats a row read is 8 * 16 = 128 bytes, but a row
        // of the 16-pixel image is 256, so the rows are not contiguous and take four reads. With
        // an image 8 pixels wide both are 128 and one read does.
        ImageReference image(c.imageWidth, 4, c.imageWidth * c.pixelSize, c.format, bytes.data());
        CountingGLES counting(Api(), true);
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 8, 4, 0, 0));
        EXPECT_EQ(counting.Count("glReadPixels"), c.reads) << c.format;
        // Argument 5 of glReadPixels is the data type. It tells the direct float read from the
        // path through bytes, which the pixel values alone would not.
        EXPECT_EQ(Args(counting, "glReadPixels").at(5), c.type) << c.format;
        if (c.format == kTexFormatRGBAFloat)
        {
            float red = 0.0f;
            std::memcpy(&red, bytes.data(), 4);
            EXPECT_EQ(red, 1.0f);
        }
        else
            EXPECT_EQ(bytes[0], 255);
    }

    std::vector<uint8_t> shot(4 * 4 * 4, 0);
    EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, 4, 4, shot.data()));
    EXPECT_EQ(shot[0], 255);
    EXPECT_EQ(shot[3], 255);
}

TEST_F(GfxDeviceGLESSurfaceTest, AutomaticMipmapsAreMadeOnceAtTheNextSwitch)
{
    RenderSurfaceGLES* mipped = Color(16, 16, kRTFormatRGBA8, true, 1, kTexDim2D,
                                      kSurfaceFlagMipmapsGLES | kSurfaceFlagAutoMipsGLES);
    // 16, 8, 4, 2 and 1 make five levels.
    ASSERT_EQ(m_Device->FindTexture(mipped->textureID)->mipCount, 5);
    {
        CountingGLES counting(Api(), true);
        // While the surface is the target its smaller levels are only queued, since drawing may
        // still change level 0. Leaving it generates them once, and the further switch to the 8 x
        // 8 surface finds nothing left to do.
        m_Device->SetRenderTargets(Setup(mipped));
        Framebuffers().ApplyPending();
        EXPECT_EQ(counting.Count("glGenerateMipmap"), 0u);
        EXPECT_EQ(m_Device->GetQueuedMipmapCount(), 1u);
        m_Device->SetRenderTargets(Setup(nullptr));
        Framebuffers().ApplyPending();
        EXPECT_EQ(counting.Count("glGenerateMipmap"), 1u);
        m_Device->SetRenderTargets(Setup(Color(8, 8)));
        Framebuffers().ApplyPending();
        EXPECT_EQ(counting.Count("glGenerateMipmap"), 1u);
    }
    m_Device->SetRenderTargets(Setup(mipped));
    Framebuffers().ApplyPending();
    ASSERT_EQ(m_Device->GetQueuedMipmapCount(), 1u);
    // The switch is requested but not applied, so the mipmaps have not been generated when Destroy
    // is called. An ApplyPending in between would empty the queue the ordinary way and leave the
    // destruction untested.
    m_Device->SetRenderTargets(Setup(nullptr));
    Destroy(mipped);
    EXPECT_EQ(m_Device->GetQueuedMipmapCount(), 0u) << "a destroyed surface leaves the queue";
}

TEST_F(GfxDeviceGLESSurfaceTest, GrabsUseTheShaderBlitForTexturesAndReportUnsupportedFormats)
{
    RenderSurfaceGLES* source = Color(16, 16);
    RenderSurfaceGLES* destination = Color(16, 16);
    Fill(source, 0.0f, 1.0f, 0.0f);
    {
        CountingGLES counting(Api(), true);
        // The empty second handle stands for the current target, which Fill has just made source.
        // The target must be the same after the grab, although the destination was drawn into in
        // the meantime.
        m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(destination), RenderSurfaceHandle(), 0, 0, 16, 16);
        EXPECT_EQ(counting.Count("glDrawElements"), 1u) << "a texture source is drawn";
        EXPECT_EQ(Api().GetFramebufferBinding(kFramebufferDraw), Framebuffers().GetFramebuffer(Setup(source)));
    }
    m_Device->SetRenderTargets(Setup(destination));
    EXPECT_EQ(Read(16, 16)[1], 255);

    // An integer source without blits: only RGBA8 destinations are filled through read-back.
    RenderSurfaceGLES* integer = Color(16, 16, kRTFormatRGBAInt, false);
    RenderSurfaceGLES* red = Color(16, 16, kRTFormatR8);
    m_Device->SetRenderTargets(Setup(integer));
    Framebuffers().ApplyPending();
    GetGraphicsCaps().gles.hasBlitFramebuffer = false;
    {
        LogCapture log;
        CountingGLES counting(Api(), true);
        m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(red), RenderSurfaceHandle(), 0, 0, 16, 16);
        EXPECT_TRUE(log.Contains("Unsupported render texture format :12"));
        m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(destination), RenderSurfaceHandle(), 0, 0, 16, 16);
        // The counter covers both grabs. A single read and a single upload therefore also show
        // that the refused grab into the red texture stopped before reading any pixels.
        EXPECT_EQ(counting.Count("glReadPixels"), 1u);
        EXPECT_EQ(counting.Count("glTexSubImage2D"), 1u);
        EXPECT_EQ(counting.Count("glCopyTexSubImage2D"), 0u);
    }
    // Reading an integer target as bytes is refused by the driver; the call was the point.
    while (CallGLES<GLenum()>(Api().glGetError) != GL_NO_ERROR)
    {
    }
    GetGraphicsCaps() = m_DeviceCaps;
}

// Resolves and grabs write their destination through a framebuffer, a texture update or a pixel
// upload: a shader write to it since the last barrier of that kind is waited for once, and a
// texture nothing wrote waits for nothing.
TEST_F(GfxDeviceGLESSurfaceTest, ResolvesAndGrabsWaitForShaderWritesToTheirDestination)
{
    if (!GetGraphicsCaps().supportsComputeShaders)
        GTEST_SKIP() << "the context has no image stores";
    RenderSurfaceGLES* msaa = Color(16, 16, kRTFormatRGBA8, false, 4);
    RenderSurfaceGLES* source = Color(16, 16);
    RenderSurfaceGLES* destination = Color(16, 16);
    RenderSurfaceGLES* depthTexture = Depth(16, 16, true);
    RenderSurfaceGLES* depthTarget = Depth(16, 16, false);
    // A draw that stores into the surface's texture as a random-write target.
    const auto writeByDraw = [&](RenderSurfaceBase* surface) {
        // No draw is issued: BeforeDrawCall is the step that records the bound texture as written.
        // Clearing the random-write targets afterwards keeps the grabs that really draw from
        // running with the texture still bound and marking it again.
        m_Device->SetRandomWriteTargetTexture(0, surface->textureID);
        m_Device->BeforeDrawCall();
        m_Device->ClearRandomWriteTargets();
    };
    // Runs one operation and returns the bits of its glMemoryBarrier calls in the order they were
    // made; an empty list means that it waited for nothing. The write is made before the call, so
    // any barriers of its own are not counted.
    const auto barriers = [&](const auto& operation) {
        CountingGLES counting(Api(), true);
        operation();
        std::vector<int64_t> bits;
        for (const CountingGLES::Call& call : counting.CallsOf("glMemoryBarrier"))
            bits.push_back(call.arguments[0]);
        return bits;
    };
    using Bits = std::vector<int64_t>;

    const auto resolve = [&] {
        m_Device->ResolveColorSurface(RenderSurfaceHandle(msaa), RenderSurfaceHandle(destination));
    };
    // The resolve writes through a framebuffer, so it waits with the framebuffer bit, 0x400. The
    // second run must wait for nothing, as the first barrier already covers that write.
    writeByDraw(destination);
    EXPECT_EQ(barriers(resolve), (Bits{0x400}));
    EXPECT_EQ(barriers(resolve), Bits{}) << "nothing written since";

    // A 4x target grabbed whole resolves straight into the destination.
    Fill(msaa, 0.0f, 0.0f, 1.0f);
    const auto grab = [&] {
        m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(destination), RenderSurfaceHandle(), 0, 0, 16, 16);
    };
    writeByDraw(destination);
    EXPECT_EQ(barriers(grab), (Bits{0x400}));
    EXPECT_EQ(barriers(grab), Bits{});

    // A texture source is drawn into the destination after its texture-update use.
    Fill(source, 0.0f, 1.0f, 0.0f);
    writeByDraw(destination);
    EXPECT_EQ(barriers(grab), (Bits{0x100}));
    EXPECT_EQ(barriers(grab), Bits{});

    // The read-back path adds the pixel-buffer use.
    RenderSurfaceGLES* integer = Color(16, 16, kRTFormatRGBAInt, false);
    m_Device->SetRenderTargets(Setup(integer));
    Framebuffers().ApplyPending();
    GetGraphicsCaps().gles.hasBlitFramebuffer = false;
    writeByDraw(destination);
    // Two separate calls in this order are expected, the texture update first and the pixel buffer
    // second. One barrier with both bits joined would not match.
    EXPECT_EQ(barriers(grab), (Bits{0x100, 0x80}));
    EXPECT_EQ(barriers(grab), Bits{});
    // Reading an integer target as bytes is refused by the driver; the barriers were the point.
    while (CallGLES<GLenum()>(Api().glGetError) != GL_NO_ERROR)
    {
    }
    GetGraphicsCaps() = m_DeviceCaps;

    // A depth texture written since its last framebuffer barrier, resolved from the current depth.
    m_Device->SetRenderTargets(Setup(source, depthTarget));
    Framebuffers().ApplyPending();
    DeviceStateGLES& state = m_Device->GetDeviceState();
    // The shader write is simulated here by giving the texture a new write mark by hand, in place
    // of writeByDraw. The flush runs outside barriers(), so whatever it issues is not part of the
    // counts below.
    m_Device->FindTexture(depthTexture->textureID)->writeMark = NextWriteMarkGLES(state);
    FlushMemoryBarriersGLES(Api(), state);
    const auto resolveDepth = [&] {
        m_Device->ResolveDepthIntoTexture(RenderSurfaceHandle(), RenderSurfaceHandle(depthTexture));
    };
    EXPECT_EQ(barriers(resolveDepth), (Bits{0x400}));
    EXPECT_EQ(barriers(resolveDepth), Bits{});
}

// Copy compatibility of grabs, including the ES rules the engine's render formats cannot all
// produce on this driver.
TEST(CopyCompatibleGLES, FollowsTheBaseFormatClasses)
{
    // Sets the external format and the flags and leaves the rest at its defaults, so the expected
    // answers must follow from these two.
    auto desc = [](GLenum external, uint32_t flags) {
        FormatDescGLES d;
        d.externalFormat = external;
        d.flags = flags;
        return d;
    };
    const FormatDescGLES rg = desc(GL_RG, 0), red = desc(GL_RED, 0), alpha = desc(GL_ALPHA, 0),
                         rgba = desc(GL_RGBA, 0), half = desc(GL_RGBA, kFormatHalfGLES),
                         integer = desc(GL_RGBA_INTEGER, kFormatIntegerGLES),
                         depth = desc(gles_fb::GL_DEPTH_COMPONENT, kFormatDepthGLES);
    struct Case
    {
        FormatDescGLES source, destination;
        bool core, expected;
    };
    // Each row gives source, destination, core and expected. Outside core the source must have
    // every component the destination needs: RG to RED passes, RG to ALPHA and RED to RG do not.
    // Half floats do not go into plain RGBA there either. Core accepts both RG to ALPHA and half
    // to RGBA, but still refuses integer to non-integer.
    const Case cases[] = {
        {rg, red, false, true},       {rg, alpha, false, false},  {rgba, alpha, false, true},
        {red, rg, false, false},      {half, rgba, false, false}, {half, rgba, true, true},
        {integer, rgba, true, false}, {depth, red, false, false}, {rg, alpha, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AreCopyCompatibleGLES(c.source, c.destination, false, c.core), c.expected)
            << c.source.externalFormat << " -> " << c.destination.externalFormat << " core " << c.core;
    // Integer formats are not shut out as such: with the same description on both sides, and the
    // third argument true, the copy is accepted even outside core.
    EXPECT_TRUE(AreCopyCompatibleGLES(integer, integer, true, false));
}

// The real ES context: a target without texture grabbed into a red texture is copied.
class GfxDeviceGLESSurfaceESTest : public GfxDeviceGLESSurfaceTest
{
protected:
    // Set in the constructor because googletest runs it before SetUp, and the base SetUp creates
    // the device.
    GfxDeviceGLESSurfaceESTest() { m_Renderer = kGfxRendererOpenGLES3x; }
};

TEST_F(GfxDeviceGLESSurfaceESTest, ATargetWithoutTextureIsCopiedIntoACompatibleTexture)
{
    ASSERT_LE(m_Device->GetDeviceLevel(), 4);
    RenderSurfaceGLES* source = Color(16, 16, kRTFormatRGBA8, false);
    RenderSurfaceGLES* red = Color(16, 16, kRTFormatR8);
    Fill(source, 1.0f, 0.0f, 0.0f);
    CountingGLES counting(Api(), true);
    m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(red), RenderSurfaceHandle(), 0, 0, 16, 16);
    // Target and level, then the destination offset, the source corner and the size. The source
    // has no texture a shader could sample, and the red destination needs only a component that
    // RGBA has, so the framebuffer is copied directly.
    EXPECT_EQ(Args(counting, "glCopyTexSubImage2D"), (std::vector<int64_t>{GL_TEXTURE_2D, 0, 0, 0, 0, 0, 16, 16}));
    m_Device->SetRenderTargets(Setup(red));
    EXPECT_EQ(Read(16, 16)[0], 255);
}
