/*
 * Turns a camera's settings, transform and script overrides into view, projection, culling and
 * stereo matrices, and keeps its render targets, command buffers and place in the render manager.
 * Setters store a value and mark what depends on it; the matrix getters rebuild on demand, so
 * reading can write to the camera. An implicit flag means a value is derived from settings or the
 * VR device, and setting it by hand clears that flag until the matching reset. The point and ray
 * conversions combine these matrices with the pixel rectangle. Joining the manager seeds the
 * position and matrix history that the per-frame updates continue.
 */
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/LODGroupManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/Shader.h"

#include <cmath>

namespace
{
constexpr float kDefaultFieldOfView = 60.0f;
// Serves twice in ClampLoadedValues: as the smallest near plane of a perspective camera and as the
// smallest gap between near and far.
constexpr float kMinNearClip = 0.01f;
// The Reset background, (49, 77, 121, 0) over 255.
constexpr ColorRGBAf kDefaultBackgroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);

// The cast relies on the callback being registered against the Camera type record, which makes the
// receiver a Camera. The message's integer and data are not needed, since the new pose is read
// from the transform later.
void OnTransformChangedCallback(Object* receiver, int, MessageData&)
{
    static_cast<Camera*>(receiver)->OnTransformChanged();
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Treats the point as having w = 1 and returns the undivided result, so that Unproject can look at
// w before it divides.
Vector4f MultiplyPoint4(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector4f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3),
                    m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3));
}

// False when the point lands at infinity.
bool Unproject(const Matrix4x4f& inverse, const Vector3f& clip, Vector3f& out)
{
    const Vector4f v = MultiplyPoint4(inverse, clip);
    // Tested before the division, so out keeps the caller's value when the function fails. Callers
    // preset it or handle the false result.
    if (std::fabs(v.w) <= 1e-7f)
        return false;
    out = Vector3f(v.x / v.w, v.y / v.w, v.z / v.w);
    return true;
}

Rectf ToRectf(const RectInt& rect)
{
    return Rectf(float(rect.x), float(rect.y), float(rect.width), float(rect.height));
}
} // namespace

TypeRecord Camera::s_TypeRecord{};

// Holds one reference per list entry. Adding the same buffer twice to an event gives two entries
// and two references, and the buffer then runs twice. An event out of range or a null buffer is
// ignored without a message.
void CameraEventCommandBuffers::Add(int event, RenderingCommandBuffer* buffer)
{
    if (event < 0 || event >= kEventCount || buffer == nullptr)
        return;
    buffer->AddRef();
    m_Buffers[event].push_back(buffer);
}

// Takes out every entry of this buffer under the event and gives back one reference for each,
// mirroring Add. With entries A, B, A, removing A leaves B and releases A twice. After a release
// the pointer is merely compared, not followed, so the loop can go on even if that release was the
// last one.
void CameraEventCommandBuffers::Remove(int event, RenderingCommandBuffer* buffer)
{
    if (event < 0 || event >= kEventCount)
        return;
    std::vector<RenderingCommandBuffer*>& list = m_Buffers[event];
    for (auto it = list.begin(); it != list.end();)
        if (*it == buffer)
        {
            it = list.erase(it);
            buffer->Release();
        }
        else
            ++it;
}

void CameraEventCommandBuffers::RemoveEvent(int event)
{
    if (event < 0 || event >= kEventCount)
        return;
    // The list is swapped out before anything is released, so the event already reads as empty
    // while the releases run, and the loop walks a local list that no other call can change.
    std::vector<RenderingCommandBuffer*> list;
    list.swap(m_Buffers[event]);
    for (RenderingCommandBuffer* buffer : list)
        buffer->Release();
}

void CameraEventCommandBuffers::RemoveAll()
{
    for (int event = 0; event < kEventCount; ++event)
        RemoveEvent(event);
}

// Two passes: all buffers of the event are prepared before the first one executes, so work queued
// by one buffer's Prepare is in place before another's Execute. Merging the loops would change
// that order. Within a pass, buffers go in the order they were added.
void CameraEventCommandBuffers::Run(int event, ShaderStateContext& state, RenderNodeQueue& queue) const
{
    const std::vector<RenderingCommandBuffer*>& buffers = Get(event);
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Prepare(state, queue);
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Execute(state, queue);
}

// Drops what the buffers hold for execution but leaves them attached, with their references
// intact, so they remain registered for later runs.
void CameraEventCommandBuffers::ReleaseAllExecutionResources() const
{
    for (const std::vector<RenderingCommandBuffer*>& list : m_Buffers)
        for (RenderingCommandBuffer* buffer : list)
            buffer->ReleaseExecutionResources();
}

Camera::Camera(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FieldOfView(kDefaultFieldOfView), m_ClearFlags(kSkybox),
      m_BackGroundColor(kDefaultBackgroundColor), m_NormalizedViewPortRect(0.0f, 0.0f, 1.0f, 1.0f), m_Depth(0.0f),
      m_OrthographicSize(5.0f), m_NearClip(0.3f), m_FarClip(1000.0f), m_RenderingPath(kRenderPathUseGraphicsSettings)
{
    // The matrices start as identity so that none is read uninitialised; the implicit ones are
    // replaced when a getter first finds its dirty flag set.
    const Matrix4x4f identity = Identity();
    m_WorldToCamera = m_Projection = m_WorldToClip = m_SkyboxProjection = m_CullingMatrix = identity;
    m_StereoView[0] = m_StereoView[1] = m_StereoProjection[0] = m_StereoProjection[1] = identity;
    m_StereoWorldToClip[0] = m_StereoWorldToClip[1] = identity;
    m_PreviousViewProjection = m_NonJitteredProjection = identity;
    // The camera owns these three objects for its whole life: they are made here and destroyed in
    // the destructor, and CopyFrom leaves them alone.
    m_RenderLoop = RenderLoop::Create();
    m_ShadowMapCache = ShadowMapCache::Create();
    m_IntermediateRenderers = NIMBO_NEW(IntermediateRenderers, kMemRenderer);
}

Camera::~Camera()
{
    NIMBO_DELETE(m_IntermediateRenderers, kMemRenderer);
    RenderLoop::Destroy(m_RenderLoop);
    ShadowMapCache::Destroy(m_ShadowMapCache);
}

void Camera::InitializeClass()
{
    // Data saved under the old field name still loads into the name that Transfer uses now.
    RegisterRenamedField("Camera", "is ortho graphic", "orthographic");
    RegisterMessageCallbacks(GetMessageHandler());
}

void Camera::CleanupClass() {}

void Camera::RegisterMessageCallbacks(MessageHandler& handler)
{
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnTransformChangedCallback,
                                    kOnTransformChanged.parameterType);
}

// Just marks the view and the combined matrix as stale. Several moves in one frame therefore cost
// a single recompute, at the next read. The projection does not depend on the transform, so its
// flag stays as it is.
void Camera::OnTransformChanged()
{
    m_DirtyWorldToCamera = m_DirtyWorldToClip = true;
}

// Reads and writes the serialized fields. The strings are the keys of the saved format, and
// several differ from the member names, such as "near clip plane" for m_NearClip; changing one
// without registering a rename loses that value from existing data. Matrices set by hand, the
// implicit flags and the command buffers are not saved.
template <typename TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view");
    // The alignment flag pads after a small field so that the next one starts on an aligned
    // offset. The m_HDR and m_OcclusionCulling pair further down shares one such padding,
    // requested on the second of them.
    transfer.Transfer(m_Orthographic, "orthographic", kMetaFlagAlignBytes);
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling", kMetaFlagAlignBytes);
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Camera, "Camera")

void Camera::Reset()
{
    // The values below match those the constructor sets, so a change of default has to be made in
    // both places. Fields not listed, such as the culling mask and the target texture, keep what
    // they had.
    Behaviour::Reset();
    m_FieldOfView = kDefaultFieldOfView;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_OrthographicSize = 5.0f;
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_ClearFlags = kSkybox;
    m_BackGroundColor = kDefaultBackgroundColor;
    m_Depth = 0.0f;
    m_RenderingPath = kRenderPathUseGraphicsSettings;
    // The fields were assigned directly and not through their setters, so the stale flags have to
    // be raised by hand.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = m_DirtySkyboxProjection = true;
}

void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    ClampLoadedValues();
}

void Camera::ClampLoadedValues()
{
    // A path number outside the known range is pulled to the nearest end of it, so later
    // comparisons meet a defined path.
    m_RenderingPath = std::clamp<int32_t>(m_RenderingPath, kRenderPathUseGraphicsSettings, kRenderPathDeferred);
    // An orthographic camera may keep a near plane of zero or below, because its projection does
    // not divide by depth. A perspective one is raised to 0.01.
    if (!m_Orthographic && m_NearClip < kMinNearClip)
        m_NearClip = kMinNearClip;
    // Runs after the near plane is settled, because it depends on it: near 0.3 with far 0.1 gives
    // far 0.31. The negated form also catches a NaN far plane, for which a plain less-than test
    // would be false.
    if (!(m_FarClip >= m_NearClip + kMinNearClip))
        m_FarClip = m_NearClip + kMinNearClip;
}

// Brings a camera in line with fields that were just written in bulk: limits first, then its place
// in the manager, then image filters, and last the derived matrices and aspect, so that those are
// worked out from final values.
void Camera::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // The load queue checks only game objects and transforms: data read from disk is clamped here.
    if ((mode & kDidLoadFromDisk) == kDidLoadFromDisk)
        ClampLoadedValues();
    // A camera changed in place (not freshly read from disk) re-sorts by its depth.
    if ((mode & 1) == 0 && IsAddedToManager())
        ReaddToManager();
    // Added as a component: the game object's enabled scripts that render images become filters.
    if ((mode & kDidLoadFromCode) != 0 && m_GameObject != nullptr &&
        GetCameraEnvironmentHooks().addScriptImageFilter != nullptr)
        for (int i = 0; i < m_GameObject->GetComponentCount(); ++i)
        {
            // Disabled scripts are skipped, and the hook receives both the script and this camera.
            // Without a game object or an installed hook the whole loop is passed over.
            Component& component = m_GameObject->GetComponentAtIndex(i);
            if (component.IsDerivedFrom(*TypeOf<MonoBehaviour>()) && component.GetEnabled())
                GetCameraEnvironmentHooks().addScriptImageFilter(static_cast<Behaviour&>(component), *this);
        }
    // Loading writes the fields without going through the setters, so every cached matrix with a
    // stale flag is assumed out of date.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = m_DirtySkyboxProjection = true;
    ResetAspectIfImplicit();
}

// Joins the render manager and starts the history afresh. The last position is seeded with the
// current one, so the first UpdateVelocity measures movement since now and not a jump from an old
// place; the previous view-projection is likewise filled before anything reads it.
void Camera::AddToManager()
{
    GetRenderManager().AddCamera(this);
    ResetAspectIfImplicit();
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    UpdatePreviousViewProjection();
}

void Camera::RemoveFromManager()
{
    // Emptied while the camera is still registered, so no intermediate renderers stay behind in a
    // camera that is out of the manager.
    m_IntermediateRenderers->Clear();
    GetRenderManager().RemoveCamera(this);
}

// Gives the manager a chance to place the camera by its present depth and target. It has side
// effects, since AddToManager also zeroes the velocity and restarts the previous view-projection;
// SetDepth on a registered camera therefore does so too.
void Camera::ReaddToManager()
{
    RemoveFromManager();
    AddToManager();
}

void Camera::CleanupOnMainThread()
{
    // Every LOD system drops this camera's masks and fades.
    dynamic_array<LODGroupManager*> systems(kMemTempAlloc);
    GetLODSystemsForCamera(this, systems);
    // The systems find the data by instance ID, so this has to happen while the ID still belongs
    // to this camera. Null entries in the list are tolerated.
    for (LODGroupManager* system : systems)
        if (system != nullptr)
            system->RemoveCameraData(GetInstanceID());
    // Gives back the references taken by CameraEventCommandBuffers::Add; without this the attached
    // buffers would outlive the camera.
    m_CommandBuffers.RemoveAll();
    if (RenderTexture* target = GetTargetTexture())
        target->Release();
    m_CurrentTargetTexture = m_DepthTexture = m_DepthNormalsTexture = nullptr;
}

// Null while the component has no game object. Callers cover that case: the position becomes the
// origin and the view matrix falls back to a plain axis flip.
Transform* Camera::GetTransformPtr() const
{
    return m_GameObject != nullptr ? static_cast<Transform*>(m_GameObject->QueryComponentByType(*TypeOf<Transform>()))
                                   : nullptr;
}

Vector3f Camera::GetPosition() const
{
    const Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// Field of view and aspect.

bool Camera::UsesDeviceStereoParameters() const
{
    // The player always plays, so a game camera qualifies as a VR one does.
    return GetVRDevice() != nullptr && GetStereoEnabled() &&
           (m_CameraType == kCameraTypeVR || m_CameraType == kCameraTypeGame);
}

// While the angle is implicit and a VR device supplies its own, that value is stored in the
// member, so it stays as the last known angle if the device stops answering. This is why the
// getter is not const.
float Camera::GetFieldOfView()
{
    float deviceValue = 0.0f;
    if (m_ImplicitFieldOfView && UsesDeviceStereoParameters() && GetVRDevice()->GetOwnFieldOfView(deviceValue))
        m_FieldOfView = deviceValue;
    return m_FieldOfView;
}

void Camera::SetFieldOfView(float degrees)
{
    m_FieldOfView = degrees;
    m_ImplicitFieldOfView = false;
    SetProjectionDirty();
}

// Returns to 60 degrees and lets the device supply the angle again, which SetFieldOfView had
// switched off.
void Camera::ResetFieldOfView()
{
    m_FieldOfView = kDefaultFieldOfView;
    m_ImplicitFieldOfView = true;
    SetProjectionDirty();
}

void Camera::SetNear(float value)
{
    m_NearClip = value;
    SetProjectionDirty();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    SetProjectionDirty();
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    SetProjectionDirty();
}

void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    SetProjectionDirty();
}

// Unlike the field of view, a device aspect is returned without being stored. If the device has
// none and single-pass mode 1 is active, the stored aspect is halved, as each eye gets half the
// width: 2.0 becomes 1.0. An aspect set by hand skips all of this.
float Camera::GetAspect()
{
    if (m_ImplicitAspect && UsesDeviceStereoParameters())
    {
        float deviceAspect = 0.0f;
        if (GetVRDevice()->GetOwnAspect(deviceAspect))
            return deviceAspect;
        if (GetSinglePassStereoMode() == 1)
            return m_Aspect * 0.5f;
    }
    return m_Aspect;
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    SetProjectionDirty();
}

// Derives the aspect from the pixel rectangle: 1920 by 1080 gives about 1.78. A rectangle without
// height gives 1, which avoids a division by zero. The implicit flag set here is what later lets a
// change of viewport or target update the value.
void Camera::ResetAspect()
{
    const Rectf rect = GetPixelRect();
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    m_ImplicitAspect = true;
    SetProjectionDirty();
}

// Order, target and rectangles.

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    if (IsAddedToManager())
        ReaddToManager();
}

// The viewport is stored as given, without clamping to the 0 to 1 range.
void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    ResetAspectIfImplicit();
}

// Converts pixels into fractions of the render target, which is the form that is stored. On an 800
// by 600 target at the origin, the pixel rectangle (200, 150, 400, 300) becomes (0.25, 0.25, 0.5,
// 0.5). A target without area gives an empty viewport instead of a division by zero.
void Camera::SetPixelRect(const Rectf& rect)
{
    const Rectf target = GetRenderTargetRect();
    if (target.width <= 0.0f || target.height <= 0.0f)
        m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    else
        m_NormalizedViewPortRect = Rectf((rect.x - target.x) / target.width, (rect.y - target.y) / target.height,
                                         rect.width / target.width, rect.height / target.height);
    ResetAspectIfImplicit();
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    // True when a registered camera goes from screen to texture or back. It then has to leave the
    // manager before the target changes and rejoin afterwards, so that both calls see a target
    // that fits them. Swapping one texture for another leaves the registration alone.
    const bool moves = IsAddedToManager() && (GetTargetTexture() == nullptr) != (texture == nullptr);
    if (moves)
        RemoveFromManager();
    m_TargetTexture = PPtr<RenderTexture>(texture);
    if (moves)
        AddToManager();
}

// Checks everything first and changes the camera afterwards, so a rejected call leaves the old
// targets in place. A count outside 1 to kMaxColorBuffers, or a missing device, returns without a
// message; mixed or differently sized buffers report an error.
void Camera::SetTargetBuffers(const RenderSurfaceHandle* colors, RenderTexture* const* owners, int count,
                              RenderSurfaceHandle depth, RenderTexture* depthOwner)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (count < 1 || count > kMaxColorBuffers || device == nullptr)
        return;
    // Invalid handles stand for the screen and are replaced by the back buffer surfaces, so the
    // size checks below compare the surfaces that will really be drawn to.
    RenderSurfaceHandle color[kMaxColorBuffers];
    for (int i = 0; i < count; ++i)
        color[i] = colors[i].IsValid() ? colors[i] : device->GetBackBufferColorSurface();
    if (!depth.IsValid())
        depth = device->GetBackBufferDepthSurface();
    // The first colour owner decides whether this is a texture or a screen setup. The other
    // colours and the depth must agree with it, where a null owner means the screen.
    const bool fromTextures = owners[0] != nullptr;
    for (int i = 1; i < count; ++i)
    {
        if ((owners[i] != nullptr) != fromTextures)
        {
            ErrorString("You're trying to mix color buffers from RenderTexture and from screen.");
            return;
        }
    }
    if ((depthOwner != nullptr) != fromTextures)
    {
        ErrorString("You're trying to mix color and depth buffers from RenderTexture and from screen.");
        return;
    }
    // Compares against the first colour surface. An invalid handle on either side counts as a
    // match, because it has no object whose size could be read.
    const auto sameSize = [&](const RenderSurfaceHandle& surface) {
        return !surface.IsValid() || !color[0].IsValid() ||
               (surface.object->width == color[0].object->width && surface.object->height == color[0].object->height);
    };
    bool same = sameSize(depth);
    for (int i = 1; i < count; ++i)
        same = same && sameSize(color[i]);
    if (!same)
    {
        ErrorString("Camera.SetTargetBuffers can only accept RenderBuffers with same size.");
        return;
    }
    const bool moves = IsAddedToManager();
    if (moves)
        RemoveFromManager();
    // Explicit buffers and a target texture exclude each other, so the texture is cleared. Slots
    // from count upwards are emptied too, so nothing from an earlier call with more buffers
    // remains.
    m_TargetTexture = PPtr<RenderTexture>();
    for (int i = 0; i < kMaxColorBuffers; ++i)
    {
        m_TargetColorBuffers[i] = i < count ? color[i] : RenderSurfaceHandle();
        m_TargetBuffersOriginals[i] = i < count ? owners[i] : nullptr;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depth;
    ResetAspectIfImplicit();
    if (moves)
        AddToManager();
}

// Collects each reason separately, so several messages can come back together; an empty list means
// no objection was found. It does not look at m_HDR, so it can be asked before HDR is switched on.
std::vector<core::string> Camera::GetHDRWarnings() const
{
    std::vector<core::string> warnings;
    const CameraEnvironmentHooks& environment = GetCameraEnvironmentHooks();
    const int antiAliasing = environment.qualityAntiAliasing != nullptr ? environment.qualityAntiAliasing() : 0;
    const int path = GetRenderingPath();
    if (antiAliasing > 0 && path == kRenderPathForward)
        warnings.push_back("HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera "
                           "will render without HDR buffers. Disable Antialiasing in the Quality settings if you want "
                           "to use HDR.");
    const GraphicsCaps& caps = GetGraphicsCaps();
    GfxDevice* device = GetCurrentGfxDevice();
    // The value -1 stands for no device and fails the range test below, which keeps the capability
    // table from being indexed with it.
    const int hdrFormat = device != nullptr ? int(device->GetDefaultHDRRTFormat()) : -1;
    if (hdrFormat < 0 || hdrFormat >= kRTFormatCount || !caps.supportsRenderTextureFormat[hdrFormat])
        warnings.push_back("HDR RenderTexture format is not supported on this platform. This camera will render "
                           "without HDR buffers.");
    if (path == kRenderPathDeferred && caps.maxMRTs < 4)
        warnings.push_back("HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, "
                           "which are not available on this platform. This camera will render without HDR buffers.");
    return warnings;
}

void Camera::SetTargetDisplay(int display)
{
    m_TargetDisplay = display;
    ResetAspectIfImplicit();
}

Rectf Camera::GetRenderRectangle() const
{
    const RenderTexture* current = m_CurrentTargetTexture;
    // The viewport applies when drawing to the camera's own target, be it the screen, its texture
    // or the owner of one of its target buffers. For other textures, such as an intermediate one,
    // the full texture is used, starting at the origin.
    bool isTargetBuffer = current == nullptr || current == GetTargetTexture();
    for (int i = 0; i < kMaxColorBuffers && !isTargetBuffer; ++i)
        isTargetBuffer = m_TargetBuffersOriginals[i] == current;
    if (!isTargetBuffer)
        return Rectf(0.0f, 0.0f, float(current->GetWidth()), float(current->GetHeight()));
    return GetPixelRect();
}

void Camera::SetDepthTextureMode(uint32_t mode)
{
    // The depth bit is added to the requested mode before it is stored, so a mode with motion
    // vectors is never kept without depth. The warning tells the caller that the stored mode
    // differs from the one passed in.
    if ((mode & kDepthTexMotionVectorsBit) != 0 && (mode & kDepthTexDepthBit) == 0)
    {
        mode |= kDepthTexDepthBit;
        ReportLogMessage("Motion vectors require depth texture. Adding this flag to depthTexureMode", 0, __FILE__,
                         __LINE__, kLogModeWarning, GetInstanceID(), 0, 0);
    }
    m_DepthTextureMode = mode;
}

int Camera::GetRenderingPath() const
{
    // The graphics settings' per-tier path is not kept here yet: forward.
    int path = m_RenderingPath == kRenderPathUseGraphicsSettings ? kRenderPathForward : m_RenderingPath;
    // Both of these paths drop to forward when the hardware lacks them, the camera is
    // orthographic, or a projection set by hand has an oblique near plane. The two elements tested
    // are the ones SetProjectionMatrix checks. Reading m_Projection without its getter works
    // because the test counts only for a projection set by hand, which is never stale.
    if (path == kRenderPathPrePass || path == kRenderPathDeferred)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        const bool supported = path == kRenderPathPrePass ? caps.supportsPrePassLighting : caps.supportsDeferredShading;
        const bool oblique = m_Projection.m_Data[2] != 0.0f || m_Projection.m_Data[6] != 0.0f;
        if (!supported || m_Orthographic || (!m_ImplicitProjection && oblique))
            path = kRenderPathForward;
    }
    return path;
}

// Tells whether HDR takes effect, not just whether it was asked for: the flag, a device and a
// supported format are all needed. The path used is the one GetRenderingPath settles on, so a
// deferred camera that fell back to forward follows the forward rule.
bool Camera::IsHDRInUse() const
{
    if (!m_HDR)
        return false;
    GfxDevice* device = GetCurrentGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (device == nullptr)
        return false;
    const int format = device->GetDefaultHDRRTFormat();
    if (format < 0 || format >= kGraphicsCapsRenderTextureFormatCount || !caps.supportsRenderTextureFormat[format])
        return false;
    const int antiAliasing =
        GetCameraEnvironmentHooks().qualityAntiAliasing != nullptr ? GetCameraEnvironmentHooks().qualityAntiAliasing() : 0;
    const int path = GetRenderingPath();
    if (path == kRenderPathDeferred)
        return caps.supportsDeferredShading;
    // Antialiasing rules HDR out here, except on the pre-pass path. With a quality level of 4 a
    // forward camera gets false and a pre-pass camera true.
    return antiAliasing == 0 || path == kRenderPathPrePass;
}

// Stereo.

float Camera::GetStereoSeparation() const
{
    float deviceValue = 0.0f;
    if (m_ImplicitStereoView && GetVRDevice() != nullptr && GetVRDevice()->GetOwnStereoSeparation(deviceValue))
        return deviceValue;
    return m_StereoSeparation;
}

// Returns 0 when single-pass stereo is not used. Both eyes must be targeted with implicit
// matrices, unless mirror mode is on, since matrices set by hand for the eyes call for separate
// handling. Path setting 1 then returns whatever the device reports, and setting 2 returns 2 if
// the device supports instancing.
int Camera::GetSinglePassStereoMode() const
{
    if (!GetStereoEnabled())
        return 0;
    const bool implicitBoth = m_ImplicitStereoView && m_ImplicitStereoProjection && m_TargetEye == 3;
    if (!implicitBoth && !m_StereoMirrorMode)
        return 0;
    const int path =
        GetCameraEnvironmentHooks().stereoRenderingPath != nullptr ? GetCameraEnvironmentHooks().stereoRenderingPath() : 0;
    const VRDevice* vr = GetVRDevice();
    if (path == 1)
        return vr != nullptr ? vr->GetSinglePassStereoCapability() : 0;
    if (path == 2)
        return vr != nullptr && vr->SupportsStereoInstancing() ? 2 : 0;
    return 0;
}

// Any eye value other than the right one selects the left slot, the mono value included. While the
// view is implicit and stereo is on, the slot is refreshed from the device on each call; otherwise
// the last stored matrix is returned. The result refers to the camera's own slot, so a later call
// can change it.
const Matrix4x4f& Camera::GetStereoViewMatrix(int eye)
{
    eye = eye == kStereoEyeRight ? 1 : 0;
    if (m_ImplicitStereoView && GetStereoEnabled())
        if (const VRDevice* vr = GetVRDevice())
            vr->GetEyeViewMatrix(*this, eye, m_StereoView[eye]);
    return m_StereoView[eye];
}

const Matrix4x4f& Camera::GetStereoProjectionMatrix(int eye)
{
    eye = eye == kStereoEyeRight ? 1 : 0;
    if (m_ImplicitStereoProjection && GetStereoEnabled())
        if (const VRDevice* vr = GetVRDevice())
            vr->GetEyeProjectionMatrix(*this, eye, m_StereoProjection[eye]);
    return m_StereoProjection[eye];
}

// Setting one eye ends device control for both, because they share one implicit flag. A caller
// that overrides the left view should set the right one as well.
void Camera::SetStereoViewMatrix(int eye, const Matrix4x4f& matrix)
{
    m_StereoView[eye == kStereoEyeRight ? 1 : 0] = matrix;
    m_ImplicitStereoView = false;
}

void Camera::SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix)
{
    m_StereoProjection[eye == kStereoEyeRight ? 1 : 0] = matrix;
    m_ImplicitStereoProjection = false;
}

Matrix4x4f Camera::GetStereoWorldToClipMatrix(int eye)
{
    const int index = eye == kStereoEyeRight ? 1 : 0;
    // The getters receive the original eye value and not the index, because they do their own
    // mapping and compare against the eye constant.
    MultiplyMatrices4x4(GetStereoProjectionMatrix(eye), GetStereoViewMatrix(eye), m_StereoWorldToClip[index]);
    return m_StereoWorldToClip[index];
}

Matrix4x4f Camera::GetStereoSkyboxProjectionMatrix(int eye, float nearPlane)
{
    // Works on a copy, so the eye's stored projection keeps its own depth range.
    Matrix4x4f projection = GetStereoProjectionMatrix(eye);
    projection.AdjustDepthRange(m_NearClip, nearPlane, m_FarClip);
    return projection;
}

int Camera::GetStereoActiveEye() const
{
    const VRDevice* vr = GetVRDevice();
    return GetStereoEnabled() && vr != nullptr ? vr->GetActiveStereoEye() : kStereoEyeMono;
}

// Matrices.

const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    if (m_ImplicitWorldToCamera && m_DirtyWorldToCamera)
    {
        // The transform looks along +z while camera space looks along -z, so z is negated after
        // the move into local space: a point 5 units ahead ends up at z = -5. Scale is left out,
        // so scaling the game object does not distort the view.
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        const Transform* transform = GetTransformPtr();
        const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Identity();
        MultiplyMatrices4x4(flip, worldToLocal, m_WorldToCamera);
        m_DirtyWorldToCamera = false;
    }
    return m_WorldToCamera;
}

Matrix4x4f Camera::GetCameraToWorldMatrix()
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetWorldToCameraMatrix(), inverse);
    return inverse;
}

// From here on the transform no longer drives the view. Moving the object still raises the stale
// flag, but the getter ignores it until ResetWorldToCameraMatrix turns the implicit mode back on.
void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCamera = matrix;
    m_ImplicitWorldToCamera = false;
    m_DirtyWorldToClip = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCamera = true;
    m_DirtyWorldToCamera = m_DirtyWorldToClip = true;
}

// Shared by the main and the skybox projection. The orthographic size is half the height, so size
// 5 with aspect 2 spans -10 to 10 across and -5 to 5 up. This branch uses the stored aspect,
// whereas the perspective one goes through the getters and so picks up device values.
void Camera::ComputeImplicitProjection(Matrix4x4f& target)
{
    if (m_Orthographic)
        target.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                        m_OrthographicSize, m_NearClip, m_FarClip);
    else
        target.SetPerspective(GetFieldOfView(), GetAspect(), m_NearClip, m_FarClip);
}

const Matrix4x4f& Camera::GetProjectionMatrix()
{
    if (m_ImplicitProjection && m_DirtyProjection)
    {
        ComputeImplicitProjection(m_Projection);
        m_DirtyProjection = false;
    }
    return m_Projection;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_ImplicitProjection = false;
    m_DirtyWorldToClip = true;
    // Without an oblique near plane the skybox can use the same projection.
    if (matrix.m_Data[2] == 0.0f && matrix.m_Data[6] == 0.0f)
    {
        // With an oblique matrix this step is skipped and the sky keeps the projection it had, so
        // the tilted near plane does not cut into it.
        m_SkyboxProjection = matrix;
        m_ImplicitSkyboxProjection = false;
    }
}

// Both projections return to implicit together, because SetProjectionMatrix may have overridden
// both.
void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = m_ImplicitSkyboxProjection = true;
    m_DirtyProjection = m_DirtySkyboxProjection = m_DirtyWorldToClip = true;
}

Matrix4x4f Camera::GetSkyboxProjectionMatrix(float nearPlane)
{
    if (m_ImplicitSkyboxProjection && m_DirtySkyboxProjection)
    {
        ComputeImplicitProjection(m_SkyboxProjection);
        m_DirtySkyboxProjection = false;
    }
    // The cached matrix stays unadjusted and the copy gets the new near plane. Adjusting the cache
    // itself would pile up the changes over repeated calls.
    Matrix4x4f projection = m_SkyboxProjection;
    projection.AdjustDepthRange(m_NearClip, nearPlane, m_FarClip);
    return projection;
}

const Matrix4x4f& Camera::GetNonJitteredProjectionMatrix()
{
    return m_NonJitteredProjectionSet ? m_NonJitteredProjection : GetProjectionMatrix();
}

// The override lasts until UpdatePreviousViewProjection clears its flag, so it has to be set again
// after each such update.
void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix)
{
    m_NonJitteredProjection = matrix;
    m_NonJitteredProjectionSet = true;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix()
{
    // The inputs first: a recompute of either dirties nothing, but their getters clear their flags.
    const Matrix4x4f& projection = GetProjectionMatrix();
    const Matrix4x4f& worldToCamera = GetWorldToCameraMatrix();
    if (m_DirtyWorldToClip)
    {
        // The projection stands on the left, so a point passes through the view first and the
        // projection second.
        MultiplyMatrices4x4(projection, worldToCamera, m_WorldToClip);
        m_DirtyWorldToClip = false;
    }
    return m_WorldToClip;
}

// Follows the combined matrix unless a script has set its own, in which case moving the camera no
// longer changes what is culled.
Matrix4x4f Camera::GetCullingMatrix()
{
    return m_ImplicitCullingMatrix ? GetWorldToClipMatrix() : m_CullingMatrix;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_CullingMatrix = matrix;
    m_ImplicitCullingMatrix = false;
}

// Returns the current projection with its near plane replaced by clipPlane, given in camera space.
// The camera itself is left unchanged; the caller can hand the result to SetProjectionMatrix.
Matrix4x4f Camera::CalculateObliqueMatrix(const Vector4f& clipPlane)
{
    Matrix4x4f projection = GetProjectionMatrix();
    Matrix4x4f inverse;
    InvertMatrix4x4Full(projection, inverse);
    const auto sign = [](float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); };
    // The corner of the far clip plane that lies furthest to the positive side of the new plane. A
    // zero component puts it in the middle of that axis. The loop below takes it back to camera
    // space as q.
    const Vector4f corner(sign(clipPlane.x), sign(clipPlane.y), 1.0f, 1.0f);
    Vector4f q;
    for (int row = 0; row < 4; ++row)
        (&q.x)[row] = inverse.Get(row, 0) * corner.x + inverse.Get(row, 1) * corner.y + inverse.Get(row, 2) * corner.z +
                      inverse.Get(row, 3) * corner.w;
    const float dot = clipPlane.x * q.x + clipPlane.y * q.y + clipPlane.z * q.z + clipPlane.w * q.w;
    // The 2 makes the new far plane pass through q. If the plane and q give 4, the scale is 0.5
    // and the scaled plane gives 2 at q. Row 3 gives 1 there, because the corner has w = 1, so the
    // new depth is 2 - 1 = 1, equal to w, which is the far limit.
    const float scale = 2.0f / dot;
    const float plane[4] = {clipPlane.x * scale, clipPlane.y * scale, clipPlane.z * scale, clipPlane.w * scale};
    // The near plane of a projection is row 3 plus row 2. Setting row 2 to the scaled plane minus
    // row 3 makes that sum the plane itself. The other rows stay, so the image does not shift.
    for (int column = 0; column < 4; ++column)
        projection.Get(2, column) = plane[column] - projection.Get(3, column);
    return projection;
}

// Copies the members as they are, without refreshing them. An implicit matrix may be stale in the
// copy, which does not matter because RestoreMatrices has it rebuilt. Stereo, culling and
// non-jittered matrices are not part of the state.
Camera::MatricesState Camera::SaveMatrices() const
{
    return MatricesState{m_WorldToCamera, m_Projection, m_SkyboxProjection,
                         m_ImplicitWorldToCamera, m_ImplicitProjection, m_ImplicitSkyboxProjection};
}

void Camera::RestoreMatrices(const MatricesState& state)
{
    m_WorldToCamera = state.worldToCamera;
    m_Projection = state.projection;
    m_SkyboxProjection = state.skyboxProjection;
    m_ImplicitWorldToCamera = state.implicitWorldToCamera;
    m_ImplicitProjection = state.implicitProjection;
    m_ImplicitSkyboxProjection = state.implicitSkyboxProjection;
    // Implicit matrices are rebuilt from the settings at the time of the restore, not of the save.
    // Those set by hand ignore these flags and keep the restored values.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = m_DirtySkyboxProjection = true;
}

void Camera::SetReplacementShader(Shader* shader, const core::string& tag)
{
    m_ReplacementShader = PPtr<Shader>(shader);
    m_ReplacementTag = tag;
}

void Camera::ResetReplacementShader()
{
    m_ReplacementShader = PPtr<Shader>();
    m_ReplacementTag.clear();
}

Shader* Camera::GetReplacementShader() const
{
    return m_ReplacementShader;
}

// Makes this camera look and render like the other one. The render loop, shadow map cache and
// intermediate renderers stay its own, since each camera destroys its own in the destructor;
// command buffers are not copied either.
void Camera::CopyFrom(const Camera& other)
{
    Transform* mine = GetTransformPtr();
    const Transform* theirs = other.GetTransformPtr();
    if (mine != nullptr && theirs != nullptr)
    {
        mine->SetLocalScale(theirs->GetLocalScale());
        mine->SetPosition(theirs->GetPosition());
        // Normalised so that rounding drift in the source rotation does not carry over into this
        // transform.
        mine->SetRotation(Normalize(theirs->GetRotation()));
    }
    if (m_GameObject != nullptr && other.m_GameObject != nullptr)
        m_GameObject->SetLayer(static_cast<int>(other.m_GameObject->GetLayer()));

    // Matrices are copied along with their implicit and stale flags further down. The two belong
    // together: a matrix set by hand without its cleared implicit flag would be overwritten at the
    // next read.
    m_WorldToCamera = other.m_WorldToCamera;
    m_Projection = other.m_Projection;
    m_WorldToClip = other.m_WorldToClip;
    m_SkyboxProjection = other.m_SkyboxProjection;
    m_FieldOfView = other.m_FieldOfView;
    for (int eye = 0; eye < 2; ++eye)
    {
        m_StereoView[eye] = other.m_StereoView[eye];
        m_StereoProjection[eye] = other.m_StereoProjection[eye];
        m_StereoWorldToClip[eye] = other.m_StereoWorldToClip[eye];
    }
    m_CullingMatrix = other.m_CullingMatrix;
    m_TargetTexture = other.m_TargetTexture;
    std::copy_n(other.m_TargetColorBuffers, kMaxColorBuffers, m_TargetColorBuffers);
    m_TargetColorBufferCount = other.m_TargetColorBufferCount;
    m_TargetDepthBuffer = other.m_TargetDepthBuffer;
    std::copy_n(other.m_TargetBuffersOriginals, kMaxColorBuffers, m_TargetBuffersOriginals);
    m_TargetDisplay = other.m_TargetDisplay;
    m_TargetEye = other.m_TargetEye;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_Depth = other.m_Depth;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_OrthographicSize = other.m_OrthographicSize;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_RenderingPath = other.m_RenderingPath;
    std::copy_n(other.m_LayerCullDistances, kNumLayers, m_LayerCullDistances);
    m_Aspect = other.m_Aspect;
    m_OpaqueSortMode = other.m_OpaqueSortMode;
    m_TransparencySortMode = other.m_TransparencySortMode;
    m_DepthTextureMode = other.m_DepthTextureMode;
    m_DirtyWorldToCamera = other.m_DirtyWorldToCamera;
    m_DirtyProjection = other.m_DirtyProjection;
    m_DirtyWorldToClip = other.m_DirtyWorldToClip;
    m_DirtySkyboxProjection = other.m_DirtySkyboxProjection;
    m_ImplicitWorldToCamera = other.m_ImplicitWorldToCamera;
    m_ImplicitProjection = other.m_ImplicitProjection;
    m_ImplicitSkyboxProjection = other.m_ImplicitSkyboxProjection;
    m_ImplicitStereoView = other.m_ImplicitStereoView;
    m_ImplicitStereoProjection = other.m_ImplicitStereoProjection;
    m_ImplicitCullingMatrix = other.m_ImplicitCullingMatrix;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_ImplicitFieldOfView = other.m_ImplicitFieldOfView;
    m_Orthographic = other.m_Orthographic;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_HDR = other.m_HDR;
    m_UsingHDR = other.m_UsingHDR;
    m_ClearStencilAfterLightingPass = other.m_ClearStencilAfterLightingPass;
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoConvergence = other.m_StereoConvergence;
    m_CameraType = other.m_CameraType;
    m_StereoMirrorMode = other.m_StereoMirrorMode;
    // The copied transform moved this camera: its own matrices follow.
    m_DirtyWorldToCamera = m_DirtyWorldToClip = true;
}

// Point conversions.

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* canProject)
{
    Vector3f out;
    // The leading colons select the free function; without them the name would find this member.
    // The point is returned even when it cannot be projected, so a caller that cares has to pass
    // canProject.
    const bool ok = ::WorldToScreenPoint(point, GetCameraToWorldMatrix(), GetWorldToClipMatrix(),
                                         ToRectf(GetPixelRectInt()), out);
    if (canProject != nullptr)
        *canProject = ok;
    return out;
}

// The point's z is the distance in front of the camera, not a depth buffer value, as
// GetFarPlaneWorldWidth shows by passing the far plane distance. The success result of the free
// function is not passed on.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& point)
{
    Matrix4x4f clipToWorld;
    InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld);
    Vector3f out;
    ::ScreenToWorldPoint(point, GetCameraToWorldMatrix(), clipToWorld, ToRectf(GetPixelRectInt()), out);
    return out;
}

// With a pixel rectangle at (100, 0) sized 400 by 200, the point (300, 50) becomes (0.5, 0.25).
// The z value passes through, so distances survive the trip in both directions.
Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect();
    return Vector3f((point.x - rect.x) / rect.width, (point.y - rect.y) / rect.height, point.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect();
    return Vector3f(point.x * rect.width + rect.x, point.y * rect.height + rect.y, point.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point)
{
    return ScreenToViewportPoint(WorldToScreenPoint(point));
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point)
{
    return ScreenToWorldPoint(ViewportToScreenPoint(point));
}

// Starts the ray on the near plane, not at the camera's position. If the point cannot be
// unprojected, the result is a ray from the camera along world +z, so the caller always gets a
// usable direction.
Ray Camera::ScreenPointToRay(const Vector2f& point)
{
    const Rectf viewport = ToRectf(GetPixelRectInt());
    Matrix4x4f clipToWorld;
    InvertMatrix4x4Full(GetWorldToClipMatrix(), clipToWorld);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Vector3f nearPoint, farPoint;
    const bool nearOk =
        ::ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip), cameraToWorld, clipToWorld, viewport, nearPoint);
    if (!nearOk)
        return Ray(GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
    if (m_Orthographic)
    {
        // Orthographic rays are all parallel, so the direction is the camera's forward axis for
        // any pixel: the third column negated, because camera space looks along -z.
        const Vector3f forward(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
        const float length = Magnitude(forward);
        return Ray(nearPoint, length > 0.0f ? forward / length : Vector3f(0.0f, 0.0f, 1.0f));
    }
    // A second point, 1000 units beyond the near plane, gives the direction. The wide spacing
    // keeps the difference large compared with rounding errors in the two points.
    if (!::ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip + 1000.0f), cameraToWorld, clipToWorld, viewport,
                              farPoint))
        return Ray(GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
    const Vector3f direction = farPoint - nearPoint;
    const float length = Magnitude(direction);
    return Ray(nearPoint, length > 0.0f ? direction / length : Vector3f(0.0f, 0.0f, 1.0f));
}

Ray Camera::ViewportPointToRay(const Vector2f& point)
{
    const Vector3f screen = ViewportToScreenPoint(Vector3f(point.x, point.y, 0.0f));
    return ScreenPointToRay(Vector2f(screen.x, screen.y));
}

// Finds the four corners of a viewport region at a given distance, in camera space with forward
// positive. For the full viewport they come in the order (0, 0), (0, 1), (1, 1), (1, 0), going
// round the rectangle; callers that index the array depend on this.
void Camera::CalculateFrustumCorners(const Rectf& viewport, float distance, int eye, Vector3f outCorners[4])
{
    const Matrix4x4f projection = eye == kStereoEyeMono ? GetProjectionMatrix() : GetStereoProjectionMatrix(eye);
    Matrix4x4f inverse;
    InvertMatrix4x4Full(projection, inverse);
    const float xs[4] = {viewport.x, viewport.x, viewport.x + viewport.width, viewport.x + viewport.width};
    const float ys[4] = {viewport.y, viewport.y + viewport.height, viewport.y + viewport.height, viewport.y};
    for (int i = 0; i < 4; ++i)
    {
        Vector3f corner(0.0f, 0.0f, 0.0f);
        // Viewport 0 to 1 maps to clip -1 to 1. The depth of 0.95 just picks some point on the
        // corner's ray, since the scaling below moves it to the wanted distance.
        if (!Unproject(inverse, Vector3f(xs[i] * 2.0f - 1.0f, ys[i] * 2.0f - 1.0f, 0.95f), corner))
        {
            outCorners[i] = Vector3f(0.0f, 0.0f, 0.0f);
            continue;
        }
        // Forward is -z in camera space; scripts get it as a positive distance, and the corner
        // is scaled along its ray from the eye to the plane at that distance.
        corner.z = -corner.z;
        const float scale = corner.z != 0.0f ? distance / corner.z : 0.0f;
        // For perspective, a corner at (2, 1, 4) and distance 8 give scale 2 and (4, 2, 8).
        // Orthographic edges do not spread with distance, so x and y stay and just z is replaced.
        outCorners[i] = m_Orthographic ? Vector3f(corner.x, corner.y, distance) : corner * scale;
    }
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& point)
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetProjectionMatrix(), inverse);
    const Vector3f clip(point.x * 2.0f - 1.0f, point.y * 2.0f - 1.0f, (point.z - m_NearClip) / m_FarClip * 2.0f - 1.0f);
    // Preset because Unproject leaves it alone on failure; the result is then zero in x and y with
    // the caller's z.
    Vector3f out(0.0f, 0.0f, 0.0f);
    Unproject(inverse, clip, out);
    out.z = point.z;
    return out;
}

// Measures between the lower left and lower right viewport corners, both taken at the far plane
// distance. Working with two world points covers perspective and orthographic cameras alike.
float Camera::GetFarPlaneWorldWidth()
{
    const Rectf viewport = ToRectf(GetPixelRectInt());
    const Vector3f left = ScreenToWorldPoint(Vector3f(viewport.x, viewport.y, m_FarClip));
    const Vector3f right = ScreenToWorldPoint(Vector3f(viewport.x + viewport.width, viewport.y, m_FarClip));
    return Magnitude(right - left);
}

// Builds a matrix from the given values without touching the cached ones. An orthographic camera
// uses its own size and stored aspect, so there fieldOfView and aspect have no effect.
Matrix4x4f Camera::CalculateProjectionMatrix(float nearPlane, float farPlane, float fieldOfView, float aspect) const
{
    Matrix4x4f projection;
    if (m_Orthographic)
        projection.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                            m_OrthographicSize, nearPlane, farPlane);
    else
        projection.SetPerspective(fieldOfView, aspect, nearPlane, farPlane);
    return projection;
}

namespace
{
// An explicit projection whose 3x3 part is diagonal: its planes give near and far.
bool HasDiagonalProjection(const Matrix4x4f& m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && m.Get(row, column) != 0.0f)
                return false;
    return true;
}

// Length of a clip plane's normal. The near plane is row 3 plus row 2 (sign 1) and the far plane
// row 3 minus row 2 (sign -1); dividing by this length turns the plane's offset into a distance.
float RowLength3(const Matrix4x4f& m, float sign)
{
    const Vector3f v(m.Get(3, 0) + sign * m.Get(2, 0), m.Get(3, 1) + sign * m.Get(2, 1),
                     m.Get(3, 2) + sign * m.Get(2, 2));
    return Magnitude(v);
}
} // namespace

// Reads the near distance back out of a projection set by hand. For planes at 1 and 3, a
// perspective matrix has -2 and -3 in row 2 and -1 in row 3: the sum has normal length 3 and
// offset -3, giving 3 / 3 = 1.
float Camera::GetProjectionNear()
{
    if (m_ImplicitProjection || !HasDiagonalProjection(m_Projection))
        return m_NearClip;
    const Matrix4x4f& m = m_Projection;
    return -(m.m_Data[15] + m.m_Data[14]) / RowLength3(m, 1.0f);
}

// The same matrix as in the near case gives a normal length of 1 and an offset of 3 for row 3
// minus row 2, so the far distance is 3.
float Camera::GetProjectionFar()
{
    if (m_ImplicitProjection || !HasDiagonalProjection(m_Projection))
        return m_FarClip;
    const Matrix4x4f& m = m_Projection;
    return (m.m_Data[15] - m.m_Data[14]) / RowLength3(m, -1.0f);
}

// Takes the inverse of the time step: moving 0.5 units in 0.02 seconds, passed as 50, gives 25
// units per second. It must run once per step, because each call moves the reference position.
void Camera::UpdateVelocity(float inverseDeltaTime)
{
    const Vector3f position = GetPosition();
    m_Velocity = (position - m_LastPosition) * inverseDeltaTime;
    m_LastPosition = position;
}

// Records the present view-projection for later use as the previous one, so it has to run after
// the current frame has finished reading the old value.
void Camera::UpdatePreviousViewProjection()
{
    const Matrix4x4f& projection = GetProjectionMatrix();
    GfxDevice* device = GetCurrentGfxDevice();
    // A copy, because the device call rewrites the matrix to its own conventions and the cached
    // projection has to stay as the rest of the class expects. Without a device the plain
    // projection is used.
    Matrix4x4f deviceProjection = projection;
    if (device != nullptr)
        device->CalculateDeviceProjectionMatrix(deviceProjection, true, false);
    MultiplyMatrices4x4(deviceProjection, GetWorldToCameraMatrix(), m_PreviousViewProjection);
    m_NonJitteredProjectionSet = false;
}
