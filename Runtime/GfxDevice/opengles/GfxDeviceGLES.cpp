/*
 * Implements the OpenGL and OpenGL ES graphics device: creation and teardown around a master
 * context, frame and context control, and the setters for targets, programs, matrices and
 * rectangles. The factory function constructs the device and calls Init, which must succeed before
 * the device is used. GL calls go through m_Api, and m_State holds what the device believes GL is
 * set to; whenever that belief may be wrong, after a context switch or a plug-in event, the state
 * is reset. Framebuffer work goes to the manager of the current context, which is null while no
 * context state exists.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"

#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GLSlotCall.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// Passed with __LINE__ to the GL error check, so a reported error can be traced to its call.
constexpr const char* kSourcePath = "Runtime/GfxDevice/opengles/GfxDeviceGLES";
constexpr GLenum kGLDebugSourceApplication = 0x824A;
constexpr GLenum kGLDebugTypeMarker = 0x8268;
constexpr GLenum kGLDebugSeverityNotification = 0x826B;
constexpr size_t kDeviceAlignment = 16;

// Optional hooks to the rest of the engine. Each use in the device tests its hook for null and
// goes on without it.
GfxDeviceGLESServices s_Services;

// Levels index the name table in GetGLDeviceLevelName: 1 to 4 are ES, while 0 and 5 to 12 are
// desktop GL.
bool IsESLevelGfxDeviceGLES(int level)
{
    return level >= 1 && level <= 4;
}

// Only the head: vertex input and its buffers come with the device's vertex code.
class NoProgramGLES : public GpuProgram
{
public:
    // Does nothing on purpose: CreateGpuProgram returns this object, marked not supported, for
    // program types outside the GL range, so callers get an object and not null.
    void ApplyGpuProgram(const GpuProgramParams&, const uint8_t*) override {}
};

// The renderer type is compared first, which turns away other back ends cheaply. The dynamic cast
// then covers a device that reports a GL renderer but is not of this class; the result is null in
// that case too.
GfxDeviceGLES* ExecutingDeviceGLES()
{
    GfxDevice* device = GetExecutingGfxDevice();
    if (device == nullptr)
        return nullptr;
    const GfxDeviceRenderer type = device->GetRenderer();
    if (type != kGfxRendererOpenGLES20 && type != kGfxRendererOpenGLES3x && type != kGfxRendererOpenGLCore)
        return nullptr;
    return dynamic_cast<GfxDeviceGLES*>(device);
}
} // namespace

// Hooks have to be set before a device is created, because Init already reads the display count
// and notifies plug-ins.
GfxDeviceGLESServices& GetGfxDeviceGLESServices()
{
    return s_Services;
}

std::string GetGLDeviceLevelName(int level)
{
    static const char* const kNames[] = {"OpenGL",         "OpenGL ES 2.0", "OpenGL ES 3.0", "OpenGL ES 3.1",
                                         "OpenGL ES 3.1 AEP", "OpenGL 3.2", "OpenGL 3.3",    "OpenGL 4.0",
                                         "OpenGL 4.1",     "OpenGL 4.2",    "OpenGL 4.3",    "OpenGL 4.4",
                                         "OpenGL 4.5"};
    // 12 is the last index of the 13 names, so the bound must move with the table. Levels outside
    // it fall back to plain "OpenGL".
    const char* name = level >= 0 && level <= 12 ? kNames[level] : kNames[0];
    std::string text = " <";
    text += name;
    if (HasCommandLineArgument("force-clamped"))
        text += " (no extensions)";
    text += ">";
    return text;
}

GfxDevice* CreateGfxDeviceGLES(int rendererType)
{
    // Each renderer type starts from the highest level of its family: ES 2.0 from 1, ES 3.x from
    // 4, core from 12. Other types pass 0.
    int level = rendererType == kGfxRendererOpenGLES20   ? 1
                : rendererType == kGfxRendererOpenGLES3x ? 4
                : rendererType == kGfxRendererOpenGLCore ? 12
                                                         : 0;
    // A requested level of 0 means no request. Any other value replaces the level of the renderer
    // type, and Init later derives the reported renderer from the level reached.
    const int forced = GetGfxDeviceSelection().requestedGLLevel;
    if (forced != 0)
        level = forced;

    // Memory is taken with a label and an alignment and the device is built in place, so it has to
    // be freed through NIMBO_DELETE with the same label and not with plain delete.
    void* memory = AllocateWithLabel(sizeof(GfxDeviceGLES), kMemGfxDevice, kDeviceAlignment, __FILE__, __LINE__);
    auto* device = new (memory) GfxDeviceGLES();
    // Init can fail only before it sets m_Initialized, so the destructor then skips the device
    // resources and still destroys the master context.
    if (!device->Init(level))
    {
        NIMBO_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

// Connects the device to the factory table and to the context and caps services; the factory can
// create a GL device only after this has run.
void InstallGfxDeviceGLES()
{
    GetGfxDeviceFactories().createOpenGL = &CreateGfxDeviceGLES;
    GetGraphicsCapsGLESServices().initGlslProgramCache = &InitGlslProgramCache;
    GetGLContextServices().advanceBufferFrame = [] {
        // The hook stays installed when no device is alive. The destructor clears the API pointer,
        // and this test then keeps the buffer manager from being touched.
        if (GetApiGLES() != nullptr)
            GetBufferManagerGLES().AdvanceFrame();
    };
}

FramebufferManagerGLES* GetCurrentFramebufferGLES()
{
    GfxDeviceGLES* device = ExecutingDeviceGLES();
    return device != nullptr ? device->GetCurrentFramebufferManager() : nullptr;
}

// ---- Creation and destruction

GfxDeviceGLES::GfxDeviceGLES() = default;

// Brings the device up in dependent steps: master context, state tracking, API table, active
// context, state objects, plug-ins, displays. Returns false if there is no master context, before
// anything that needs one is built.
bool GfxDeviceGLES::Init(int level)
{
    SetContextLevel(level);
    // The level reached can differ from the one asked for, and 0 means failure. What follows uses
    // the reached level.
    const int reached = CreateMasterGraphicsContext(level);
    if (reached == 0 || GetMasterGraphicsContext() == nullptr)
        return false;
    GraphicsContextHandle* master = GetMasterGraphicsContext();
    SetCurrentGraphicsContext(master);
    ActivateGraphicsContext(master, true);

    SetDeviceStateGLES(&m_State);
    // Asking for 4 and reaching 2 still gives an ES 3.x device; reaching 1 gives ES 2.0, and 5 or
    // more gives core.
    m_Renderer = reached == 1 ? kGfxRendererOpenGLES20 : reached <= 4 ? kGfxRendererOpenGLES3x : kGfxRendererOpenGLCore;
    m_ContextStates = std::make_unique<ContextStateManagerGLES>();
    m_ContextStates->SetDevice(this);
    m_Api.Init(master->identifier, reached);
    // Has to be set before SetActiveContext, which returns at once on a device that is not
    // initialized.
    m_Initialized = true;

    SetActiveContext(master);

    const GraphicsCaps& caps = GetGraphicsCaps();
    // Both tests are needed: the slot is called through a cast pointer, so an unloaded function
    // would mean a call through null.
    if (caps.gles.hasDebugOutput && m_Api.glDebugMessageInsert != nullptr)
    {
        const char* text = "OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n";
        CallGLSlot<void(GLenum, GLenum, GLuint, GLenum, GLsizei, const char*)>(
            m_Api.glDebugMessageInsert, kGLDebugSourceApplication, kGLDebugTypeMarker, 0u,
            kGLDebugSeverityNotification, static_cast<GLsizei>(std::strlen(text)), text);
    }
    const int finalLevel = m_Api.GetLevel();
    PrintToConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
                   IsESLevelGfxDeviceGLES(finalLevel) ? " ES " : " ", caps.gles.glMajorVersion, caps.gles.glMinorVersion,
                   GetGLDeviceLevelName(finalLevel).c_str(), static_cast<int>(m_Api.GetContext()));

    ResetDeviceStateObjectsGLES(m_State);
    InitRenderStateObjects();
    // Comes after the state objects are set up and clears the current state pointers, so the
    // device starts with no state object counted as applied.
    InvalidateState();

    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;

    // The last argument is 0 here and 1 in the destructor, which tells plug-ins start from
    // shutdown.
    if (s_Services.pluginsSetGraphicsDevice != nullptr)
        s_Services.pluginsSetGraphicsDevice(nullptr, m_Renderer, 0);

    // Without a hook the device assumes a single display.
    const int displays = s_Services.getDisplayCount != nullptr ? s_Services.getDisplayCount() : 1;
    m_Displays.Resize(displays);
    return true;
}

// Releases GL objects while the master context is current, then drops the context itself. The
// order matters, because GL deletes objects only in a context that is current on the calling
// thread.
GfxDeviceGLES::~GfxDeviceGLES()
{
    // The next device validates the program cache again.
    ResetGlslProgramCache();
    if (m_Initialized)
    {
        GraphicsContextHandle* master = GetMasterGraphicsContext();
        if (master != nullptr)
        {
            SetCurrentGraphicsContext(master);
            if (GetGfxThreadingMode() != 0)
                MakeContextCurrent(master);
            // Moves the tracked state to the master context too, so the releases below work with
            // the records of the context that is really current.
            m_ContextStates->SetActiveContext(m_Api, master->identifier);
        }
        m_Displays.Release();
        if (s_Services.pluginsSetGraphicsDevice != nullptr)
            s_Services.pluginsSetGraphicsDevice(nullptr, m_Renderer, 1);
        ReleaseSharedResources();
        ReleaseTextureRecords();
        ReleaseComputeResources();
        DeleteSkinningPrograms();
        m_State.constantBuffers.Clear();
        DestroyDynamicGeometryBuffer();
        DestroyBufferManagerGLES();
        // Goes last in this block, since the releases above may still need the framebuffer manager
        // that the context states own.
        m_ContextStates.reset();
    }
    // Stands outside the block so that a context left by a failed Init is destroyed as well.
    DestroyMasterGraphicsContext();
    // The global pointers are cleared only if they still refer to this device, so one registered
    // by another device survives.
    if (GetDeviceStateGLES() == &m_State)
        SetDeviceStateGLES(nullptr);
    if (GetApiGLES() == &m_Api)
        SetApiGLES(nullptr);
}

// ---- Frame

int GfxDeviceGLES::GetDeviceLevel()
{
    return GetGraphicsCaps().gles.glLevel;
}

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    if (FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager())
        framebuffers->ActivateKind(0, true);
}

// The default depth buffer is given up while the frame still counts as open; its contents must not
// be relied on in the next frame.
void GfxDeviceGLES::EndFrame()
{
    if (FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager())
        framebuffers->InvalidateDefaultDepth();
    m_InsideFrame = false;
}

// Presents the context that is current at the time of the call, which need not be the master.
void GfxDeviceGLES::PresentSwapChain()
{
    SwapCurrentContextBuffers();
}

bool GfxDeviceGLES::IsValidState()
{
    return HasMasterGraphicsContext();
}

// Recovers after the state became doubtful: cached state is dropped and the back buffer takes the
// screen's present size. Returns false only when the master context is gone; without a screen
// manager the old size stays.
bool GfxDeviceGLES::HandleInvalidState()
{
    if (!HasMasterGraphicsContext())
        return false;
    InvalidateState();
    if (FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager())
        if (const ScreenManager* screen = GetScreenManager())
            framebuffers->SetBackBufferSize(screen->GetWidth(), screen->GetHeight());
    return true;
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    // The matrix flags are plain memory and are set even before Init has finished; the rest needs
    // GL and waits for m_Initialized.
    m_State.worldMatrixChanged = m_State.viewMatrixChanged = m_State.projectionMatrixChanged = true;
    if (!m_Initialized)
        return;
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    // The vertex array to return to is the current context's own default. With no current context
    // state an empty handle stands in.
    ResetDeviceStateGLES(m_Api, m_State, kWindowFramebufferGLES,
                         m_ContextStates->GetCurrent() != nullptr ? m_ContextStates->GetCurrent()->defaultVertexArray
                                                                  : VertexArrayHandleGLES{});
    // With the pointers cleared, the next state object set cannot pass for one already applied,
    // even if it is the same object.
    m_State.blendState = nullptr;
    m_State.depthState = nullptr;
    m_State.stencilState = nullptr;
    m_State.rasterState = nullptr;
    ApplyFrontFace();
    // Makes the manager bind its framebuffers anew instead of trusting bindings that other code
    // may have changed.
    if (framebuffers != nullptr)
        framebuffers->ForgetBindings();
}

void GfxDeviceGLES::Flush()
{
    m_Api.Submit(0);
}

void GfxDeviceGLES::FinishRendering()
{
    m_Api.Submit(1);
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    AcquireContextForThread();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // Commands issued so far are submitted while this thread still owns the context; after the
    // release it may no longer make GL calls.
    m_Api.Submit(0);
    ReleaseContextForThread();
}

// The pointer must be a GraphicsContextHandle, as the cast is unchecked. A null handle, or a call
// before Init has built the tracking, is ignored.
void GfxDeviceGLES::SetActiveContext(void* context)
{
    auto* handle = static_cast<GraphicsContextHandle*>(context);
    if (handle == nullptr || !m_Initialized)
        return;
    if (GetCurrentGraphicsContext() != handle)
        MakeContextCurrent(handle);
    // Precedes the lines below, because the default vertex array and the framebuffer manager they
    // use are those of the context made current here. Vertex array and framebuffer objects are not
    // shared between GL contexts.
    m_ContextStates->SetActiveContext(m_Api, handle->identifier);
    ResetDeviceStateGLES(m_Api, m_State, kWindowFramebufferGLES, m_ContextStates->GetCurrent()->defaultVertexArray);
    GenerateQueuedMipmaps();
    GetCurrentFramebufferManager()->Activate(m_BackBufferColor, m_BackBufferDepth);
}

// The flag is ignored; the context recorded as current is activated again, whether or not it is
// the master.
void GfxDeviceGLES::OnThreadReady(bool)
{
    ActivateGraphicsContext(GetCurrentGraphicsContext(), true);
}

// Null before Init has created the context states, which is why most callers test the result.
FramebufferManagerGLES* GfxDeviceGLES::GetCurrentFramebufferManager() const
{
    return m_ContextStates != nullptr ? m_ContextStates->GetCurrentFramebufferManager() : nullptr;
}

// Returns 0 when there is no manager. That is also GL's name for the window's framebuffer, so 0
// alone does not prove that a manager is missing.
uint32_t GfxDeviceGLES::GetCurrentFramebufferMember() const
{
    const FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    return framebuffers != nullptr ? static_cast<uint32_t>(framebuffers->GetDefaultFramebuffer().name) : 0u;
}

void GfxDeviceGLES::SetLineSmoothing(bool enable)
{
    // Line smoothing is no ES capability; enabling it there would only record GL_INVALID_ENUM.
    if (!GetGraphicsCaps().isDesktopGL)
        return;
    if (enable)
        m_Api.Enable(kGLCapLineSmooth);
    else
        m_Api.Disable(kGLCapLineSmooth);
}

// ---- Displays

bool GfxDeviceGLES::ActivateDisplay(uint32_t display)
{
    return m_Displays.ActivateDisplay(display);
}

bool GfxDeviceGLES::SetActiveDisplay(uint32_t display)
{
    return m_Displays.SetActiveDisplay(*this, display);
}

void GfxDeviceGLES::SetDisplayRenderTarget(int eye)
{
    // Eye 0 selects the left back buffer and any other value the right one.
    const GLenum buffer = eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT;
    m_Api.DrawBuffers(1, &buffer);
}

// ---- Plug-in events

void GfxDeviceGLES::BeforePluginEvent()
{
    // Target changes are deferred, so they are carried out here; otherwise the plug-in would draw
    // into the previous target.
    if (FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager())
        framebuffers->ApplyPending();
    // GL keeps an error until it is read. Checking before and after the event, with different line
    // numbers in the report, separates earlier errors from the plug-in's own.
    CheckGLError("OPENGL NATIVE PLUG-IN ERROR", kSourcePath, __LINE__);
}

void GfxDeviceGLES::AfterPluginEvent()
{
    CheckGLError("OPENGL NATIVE PLUG-IN ERROR", kSourcePath, __LINE__);
    // A plug-in may have changed any GL state, so nothing cached is trusted after it.
    InvalidateState();
}

// ---- Formats and geometry

RenderTextureFormat GfxDeviceGLES::GetDefaultRTFormat()
{
    return static_cast<RenderTextureFormat>(GetGraphicsCaps().gles.defaultColorFormat);
}

RenderTextureFormat GfxDeviceGLES::GetDefaultHDRRTFormat()
{
    // Falls back to the ordinary default format, without high dynamic range, when half-float
    // targets are not supported.
    return GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatRGBAHalf] ? kRTFormatRGBAHalf
                                                                              : GetDefaultRTFormat();
}

DynamicGeometryBuffer* GfxDeviceGLES::CreateDynamicGeometryBuffer()
{
    // Both branches build the same class and differ only in the last three arguments. The
    // destructor releases the buffer through DestroyDynamicGeometryBuffer.
    if (GetGraphicsCaps().gles.useMappedDynamicGeometry)
        return NIMBO_NEW(BufferBackedDynamicGeometryBuffer, kMemGfxDevice, *this, 2, 1048576, 65536);
    return NIMBO_NEW(BufferBackedDynamicGeometryBuffer, kMemGfxDevice, *this, 1, 0, 0);
}

// ---- Clear, viewport and scissor

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    // Kept even when no manager exists, because GetViewport answers from this copy and does not
    // ask GL.
    m_Viewport = rect;
    if (FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager())
        framebuffers->SetViewport(rect);
}

void GfxDeviceGLES::GetViewport(RectInt& outRect)
{
    outRect = m_Viewport;
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    // The flag avoids a repeated enable while the test is already on; the rectangle itself is
    // passed on at every call.
    if (!m_ScissorEnabled)
        m_Api.Enable(kGLCapScissorTest);
    m_ScissorEnabled = true;
    m_Scissor = rect;
    // The manager handles the rectangle when there is one; glScissor is called directly only
    // without it.
    if (FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager())
        framebuffers->SetScissor(rect);
    else
        CallGLSlot<void(GLint, GLint, GLsizei, GLsizei)>(m_Api.glScissor, rect.x, rect.y, rect.width,
                                                         rect.height);
}

void GfxDeviceGLES::DisableScissor()
{
    if (m_ScissorEnabled)
        m_Api.Disable(kGLCapScissorTest);
    m_ScissorEnabled = false;
}

GpuProgram* GfxDeviceGLES::CreateGpuProgram(int programType, const GpuProgramSource& source,
                                            CreateGpuProgramOutput& output)
{
    GpuProgram* program = nullptr;
    // Both ends of the range belong to GL.
    if (programType >= kGpuProgramGLFirst && programType <= kGpuProgramGLLast)
    {
        // The text is built from pointer and size, so the source data needs no terminating zero.
        const core::string text(static_cast<const char*>(source.data), source.size);
        GpuProgramParams* params = output.holder != nullptr ? &output.holder->GetParams() : nullptr;
        program = NIMBO_NEW(GlslGpuProgram, kMemGfxDevice, m_Api, this, text, nullptr, params, output.holder);
    }
    else
    {
        program = NIMBO_NEW(NoProgramGLES, kMemGfxDevice);
        program->SetNotSupported();
    }
    return program;
}

// Reads only the vertex entry of the arrays: a GLSL program is linked from its stages as a whole,
// and that entry carries it, hull stage included.
void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParams* const* params,
                                         const uint8_t* const* paramBuffers)
{
    GpuProgram* vertex = programs != nullptr ? programs[kShaderVertex] : nullptr;
    // Gives null for a missing entry as well as for a NoProgramGLES, and both lead to program 0
    // being set below.
    GlslGpuProgram* program = dynamic_cast<GlslGpuProgram*>(vertex);
    m_CurrentProgram = program;
    m_CurrentParams = program != nullptr && params != nullptr ? params[kShaderVertex] : nullptr;
    if (program == nullptr)
    {
        SetGpuProgramGLES(m_State, 0, false, 0);
        return;
    }
    // Without parameters the program is still selected, along with its hull-stage flag and patch
    // vertex count; no values are applied.
    if (params == nullptr || params[kShaderVertex] == nullptr)
    {
        SetGpuProgramGLES(m_State, program->GetGLProgram(), program->HasStage(kGlslSlotHull),
                          program->GetPatchVertexCount());
        return;
    }
    ApplyGlslProgramParameters(*this, *program, *params[kShaderVertex],
                               paramBuffers != nullptr ? paramBuffers[kShaderVertex] : nullptr);
}

void GfxDeviceGLES::CreateConstantBuffer(int nameId, uint32_t size, uint32_t)
{
    // Creating the same name and size twice keeps the existing entry. A new one is added without
    // initial data.
    if (m_State.constantBuffers.Find(nameId, -1, size) < 0)
        m_State.constantBuffers.AddOrUpdate(nameId, size, nullptr);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // Forgets the program before deleting it, so that m_CurrentProgram and m_CurrentParams do not
    // point to freed memory.
    if (program == m_CurrentProgram)
    {
        m_CurrentProgram = nullptr;
        m_CurrentParams = nullptr;
    }
    NIMBO_DELETE(program, kMemGfxDevice);
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    // The native pointer is really the GL texture name stored as an integer, hence the two casts.
    // 0 is no texture and gets no label.
    const auto glName = static_cast<GLuint>(reinterpret_cast<uintptr_t>(GetNativeTexturePointer(texture)));
    if (glName != 0)
        m_Api.ObjectLabel(kLabelTextureGLES, glName, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    // The back buffer's objects are the window system's.
    if (surface == nullptr || surface->backBuffer || !GetGraphicsCaps().gles.hasDebugLabel)
        return;
    // A surface is backed either by a renderbuffer or by a texture; a renderbuffer name of 0 means
    // the label belongs to the texture.
    if (const GLuint renderbuffer = AsSurfaceGLES(surface)->renderbuffer; renderbuffer != 0)
        m_Api.ObjectLabel(kLabelRenderbufferGLES, renderbuffer, name);
    else
        SetTextureName(surface->textureID, name);
}

void GfxDeviceGLES::SetGpuObjectName(void* program, const char* name)
{
    // The shader code names device programs; only a linked GLSL program has a GL object to carry it.
    auto* glsl = dynamic_cast<GlslGpuProgram*>(static_cast<GpuProgram*>(program));
    if (glsl != nullptr && glsl->GetGLProgram() != 0)
        m_Api.ObjectLabel(kLabelProgramGLES, glsl->GetGLProgram(), name);
}

// Records the targets and leaves the actual switch for later, unless the setup asks for it at
// once.
void GfxDeviceGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    FramebufferManagerGLES* framebuffers = GetCurrentFramebufferManager();
    if (framebuffers == nullptr)
        return;
    constexpr uint32_t kSwitchNow = 0x10;
    // A setup with the same key as the pending one is dropped before it is counted. Flag 0x10
    // overrides this: flags 0x11 & 0x10 is not zero, so the setup goes through and is applied
    // immediately.
    if (MakeFramebufferKeyGLES(setup) == MakeFramebufferKeyGLES(framebuffers->GetPendingSetup()) &&
        (setup.flags & kSwitchNow) == 0)
        return;
    if (m_Stats.timing.recording)
        ++m_Stats.counters.renderTargetChanges;
    framebuffers->SetRenderTargets(setup);
    if ((setup.flags & kSwitchNow) != 0)
        framebuffers->ApplyPending();
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    m_State.worldMatrixChanged = true;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    // World is marked as well, since anything combined from world and view is out of date once the
    // view changes. SetWorldMatrix marks only its own flag.
    m_State.worldMatrixChanged = m_State.viewMatrixChanged = true;
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    // Only the projection flag is raised; the world and view flags keep their values.
    m_State.projectionMatrixChanged = true;
}
