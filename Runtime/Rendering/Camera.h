#pragma once
// The camera component: where a view looks from (its Transform), how it projects, what it
// draws and how it clears, with the rectangles it covers in its target and the conversions
// between world, screen and viewport points.
//
// Every matrix is lazy: setters only mark it dirty (or store an explicit one) and the getters
// recompute on demand; the transform's "OnTransformChanged" dirties the world-to-camera matrix.
// Explicit matrices stay until reset. The device, texture and shader libraries below read the
// current camera through the device layer's hooks (GfxDevice/CurrentCameraHooks.h), which the
// render manager's creation installs. Main thread only.
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Rendering/CameraUtils.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRDevice.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class Camera;
class MessageHandler;
struct CullingResults;
struct ShaderStateContext;
class Transform;
class RenderingCommandBuffer;
class Shader;
class Material;
class ImageFilters;
struct ImageFilter;
class SharedSceneRenderData;
struct CullingParameters;

// What the camera reads of the player's settings and the displays, and asks of the scripting
// host, all of which live above this library: installed by the player, the platform layer and the
// scripting host at start-up; null answers neutrally (no anti-aliasing, multi-pass stereo, no
// secondary display, no script filters).
struct CameraEnvironmentHooks
{
    int (*qualityAntiAliasing)() = nullptr;
    bool (*softParticles)() = nullptr;
    int (*stereoRenderingPath)() = nullptr;
    // False when the display does not exist.
    bool (*displaySize)(int display, int& width, int& height) = nullptr;
    // Registers an enabled script behaviour's OnRenderImage as an image filter of the camera.
    void (*addScriptImageFilter)(Behaviour& behaviour, Camera& camera) = nullptr;
};
inline CameraEnvironmentHooks& GetCameraEnvironmentHooks()
{
    static CameraEnvironmentHooks s_Hooks;
    return s_Hooks;
}


// A camera's render events, where its command buffers run: the managed CameraEvent's values.
enum CameraEvent : int
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture,
    kCameraEventBeforeDepthNormalsTexture,
    kCameraEventAfterDepthNormalsTexture,
    kCameraEventBeforeGBuffer,
    kCameraEventAfterGBuffer,
    kCameraEventBeforeLighting,
    kCameraEventAfterLighting,
    kCameraEventBeforeFinalPass,
    kCameraEventAfterFinalPass,
    kCameraEventBeforeForwardOpaque,
    kCameraEventAfterForwardOpaque,
    kCameraEventBeforeImageEffectsOpaque,
    kCameraEventAfterImageEffectsOpaque,
    kCameraEventBeforeSkybox,
    kCameraEventAfterSkybox,
    kCameraEventBeforeForwardAlpha,
    kCameraEventAfterForwardAlpha,
    kCameraEventBeforeImageEffects,
    kCameraEventAfterImageEffects,
    kCameraEventAfterEverything,
    kCameraEventBeforeReflections,
    kCameraEventAfterReflections,
    kCameraEventCount
};

// The command buffers of each of a camera's 23 render events, in the order they were added; the
// list holds a reference to each buffer.
class CameraEventCommandBuffers
{
public:
    static constexpr int kEventCount = kCameraEventCount;
    static_assert(kCameraEventCount == 23);
    CameraEventCommandBuffers() = default;
    CameraEventCommandBuffers(const CameraEventCommandBuffers&) = delete;
    CameraEventCommandBuffers& operator=(const CameraEventCommandBuffers&) = delete;
    ~CameraEventCommandBuffers() { RemoveAll(); }

    // Events outside [0, 23) are ignored.
    void Add(int event, RenderingCommandBuffer* buffer);
    void Remove(int event, RenderingCommandBuffer* buffer);
    void RemoveEvent(int event);
    void RemoveAll();
    // An event point's replay: every buffer of the event prepared in list order (its temporaries
    // taken), then every one executed.
    void Run(int event, ShaderStateContext& state, RenderNodeQueue& queue) const;
    // At the end of the camera's render: what every buffer's preparations borrowed goes back.
    void ReleaseAllExecutionResources() const;
    const std::vector<RenderingCommandBuffer*>& Get(int event) const
    {
        static const std::vector<RenderingCommandBuffer*> s_None;
        return event >= 0 && event < kEventCount ? m_Buffers[event] : s_None;
    }
    int GetCount() const
    {
        size_t count = 0;
        for (const std::vector<RenderingCommandBuffer*>& list : m_Buffers)
            count += list.size();
        return static_cast<int>(count);
    }

private:
    std::vector<RenderingCommandBuffer*> m_Buffers[kEventCount];
};

// A culling request, built on the stack by each caller.
struct CameraCullingParameters
{
    enum CullFlags : uint32_t
    {
        kCullEvenWhenDisabled = 1,
        kCullOcclusion = 2,
        kCullLights = 4,
        kCullStereo = 8,
    };
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTagID = -1;
    uint32_t cullFlags = 0;
    const void* occlusionQueryAttachment = nullptr;
    uint32_t occlusionQueryFlags = 0;
};

// The flags of a camera render and of the steps below it.
enum CameraRenderFlags : uint32_t
{
    kRenderFlagEvenWhenDisabled = 0x1,
    kRenderFlagSinglePassStereo = 0x2,
    kRenderFlagSetRenderTarget = 0x4,
    kRenderFlagPrepareImageFilters = 0x8,
    kRenderFlagDontRestoreState = 0x10,
    kRenderFlagUseLastFilterTarget = 0x20,
    kRenderFlagNoScriptCallbacks = 0x40,
    kRenderFlagDontCopyTarget = 0x80,
    kRenderFlagInstancedStereo = 0x100,
};

// The camera's values a render draws with: its own, or those a stereo or cube render gives.
struct CameraMatricesState
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
};

// What a camera render reaches beside or above this library: lens flares and halos, the skybox
// material, shadow and lighting queries the lighting code answers, and the shader system's pending
// updates; null entries do nothing (no shadows, no skybox). A set managed-event entry takes the
// place of the engine assembly's camera event invoker.
struct CameraRenderHooks
{
    void (*invokeManagedPreCull)(Camera& camera) = nullptr;
    void (*invokeManagedPreRender)(Camera& camera) = nullptr;
    void (*invokeManagedPostRender)(Camera& camera) = nullptr;
    // Halos, then the lens flares when the camera's object has an enabled flare layer.
    void (*renderHalosAndFlares)(Camera& camera, CullingResults& results, ShaderStateContext& state,
                                 const Matrix4x4f& view) = nullptr;
    // The skybox material a clear uses: the camera object's enabled Skybox's, else the scene's.
    Material* (*skyboxMaterial)(const Camera& camera) = nullptr;
    // Shadows for this camera (with the shadow distance required); false without shadows.
    bool (*areShadowsEnabled)(const Camera& camera) = nullptr;
    // The graphics settings' screen-space shadows for the current tier.
    bool (*screenSpaceShadows)() = nullptr;
    // Some sub-shader of the shader has a pass with a lit light mode.
    bool (*shaderHasLitPass)(const Shader& shader) = nullptr;
    // A visible directional light of the results casts shadows.
    bool (*hasShadowedDirectionalLight)(const CullingResults& results) = nullptr;
    // The shader system's pending updates, applied after each camera.
    void (*applyPendingShaderUpdates)() = nullptr;
    // Tiled devices prefer a full clear to a skybox's depth-only clear.
    bool devicePrefersFullClear = false;
};
CameraRenderHooks& GetCameraRenderHooks();

class Camera : public Behaviour
{
public:
    enum ClearFlags : uint32_t
    {
        kSkybox = 1,
        kSolidColor = 2,
        kDepthOnly = 3,
        kDontClear = 4,
    };
    enum RenderingPath : int32_t
    {
        kRenderPathUseGraphicsSettings = -1,
        kRenderPathVertex = 0,
        kRenderPathForward = 1,
        kRenderPathPrePass = 2,
        kRenderPathDeferred = 3,
    };
    enum DepthTextureMode : uint32_t
    {
        kDepthTexDepthBit = 1,
        kDepthTexDepthNormalsBit = 2,
        kDepthTexMotionVectorsBit = 4,
    };
    enum StereoEye : int
    {
        kStereoEyeLeft = 0,
        kStereoEyeRight = 1,
        kStereoEyeMono = 2,
    };
    enum CameraType : uint32_t
    {
        kCameraTypeGame = 1,
        kCameraTypeScriptRender = 4,
        kCameraTypeVR = 8,
    };
    static constexpr int kNumLayers = 32;
    static constexpr int32_t kRenderTexturePersistentID = 84;
    static constexpr int kMaxColorBuffers = 8;
    static constexpr int kBuiltinRenderTextureCount = RenderLoop::kTextureSlotCount;

    Camera(MemoryLabel label, ObjectCreationMode mode);
    ~Camera() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void CleanupClass();
    // The "OnTransformChanged" callback, for class start-up and for tests' own handlers.
    static void RegisterMessageCallbacks(MessageHandler& handler);
    static TypeRecord s_TypeRecord;
    // The transform moved: the world-to-camera and world-to-clip matrices are recomputed.
    void OnTransformChanged();

    // Projection and clip planes. No clamping at set time: CheckConsistency clamps loaded data.
    float GetFieldOfView();
    void SetFieldOfView(float degrees);
    void ResetFieldOfView();
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    void SetNear(float value);
    void SetFar(float value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    float GetAspect();
    void SetAspect(float aspect);
    void ResetAspect();
    void ResetAspectIfImplicit()
    {
        if (m_ImplicitAspect)
            ResetAspect();
    }
    bool IsImplicitAspect() const { return m_ImplicitAspect; }

    // Order, target and what is drawn.
    float GetDepth() const { return m_Depth; }
    void SetDepth(float depth);
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    void SetPixelRect(const Rectf& rect);
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    uint32_t GetEventMask() const { return m_EventMask.m_Bits; }
    void SetEventMask(uint32_t mask) { m_EventMask.m_Bits = mask; }
    int GetStoredRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    // The path a render takes: the stored one (or the graphics settings' for -1) with the
    // fall-backs to forward.
    int GetRenderingPath() const;
    // Looked up by the registry's record rather than the texture library's, so that the libraries
    // below that one can ask too; null unless the target is a loaded render texture.
    RenderTexture* GetTargetTexture() const
    {
        Object* object = InstanceIDToObject(m_TargetTexture.GetInstanceID());
        const TypeRecord* type = object != nullptr ? FindTypeByPersistentID(kRenderTexturePersistentID) : nullptr;
        return type != nullptr && object->IsDerivedFrom(*type) ? static_cast<RenderTexture*>(object) : nullptr;
    }
    InstanceID GetTargetTextureInstanceID() const { return m_TargetTexture.GetInstanceID(); }
    // A camera that gains or loses a target texture moves between the render manager's lists.
    void SetTargetTexture(RenderTexture* texture);
    // Renders into the given buffers (a surface left invalid is the back buffer's; owners are the
    // render textures they belong to, null for the screen). Logs and keeps the old target when the
    // buffers mix the screen with textures or differ in size.
    void SetTargetBuffers(const RenderSurfaceHandle* colors, RenderTexture* const* owners, int count,
                          RenderSurfaceHandle depth, RenderTexture* depthOwner);
    // A render texture's surface is going (the texture is released): when it is one of the target
    // buffers, or the texture is the target texture, the camera renders to the back buffer.
    void OnRenderSurfaceReleased(RenderSurfaceBase* surface, RenderTexture* texture)
    {
        const bool isTarget = texture != nullptr && GetTargetTextureInstanceID() == texture->GetInstanceID();
        bool isBuffer = surface != nullptr && m_TargetDepthBuffer.object == surface;
        for (int i = 0; i < m_TargetColorBufferCount && !isBuffer; ++i)
            isBuffer = m_TargetColorBuffers[i].object == surface;
        if (!isTarget && !isBuffer)
            return;
        ResetTargetBuffersToBackBuffer();
        if (GetTargetTextureInstanceID() == 0 && isBuffer)
            ReportLogMessage("Releasing render texture whose render buffer is set as Camera's target buffer with "
                             "Camera.SetTargetBuffers!",
                             0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, 0);
    }
    // The target texture is being destroyed: the camera renders to the screen from then on.
    void OnTargetTextureDestroyed(RenderTexture* texture)
    {
        if (texture == nullptr || GetTargetTextureInstanceID() != texture->GetInstanceID())
            return;
        m_TargetTexture = PPtr<RenderTexture>();
        ResetTargetBuffersToBackBuffer();
        if (m_ImplicitAspect)
        {
            const Rectf rect = GetPixelRect();
            m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
            SetProjectionDirty();
        }
        ReportLogMessage("Releasing render texture that is set as Camera.targetTexture!", 0, __FILE__, __LINE__,
                         kLogModeError, GetInstanceID(), 0, 0);
    }
    int GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    RenderSurfaceHandle GetTargetColorBuffer(int index) const { return m_TargetColorBuffers[index]; }
    RenderSurfaceHandle GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    // Why the camera would render without HDR buffers in the current setting, in order.
    std::vector<core::string> GetHDRWarnings() const;
    int GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(int display);
    int GetTargetEye() const { return m_TargetEye; }
    void SetTargetEye(int eye) { m_TargetEye = eye; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    // m_HDR and a device that can render it in the current setting.
    bool IsHDRInUse() const;
    bool GetUseOcclusionCulling() const { return m_OcclusionCulling; }
    void SetUseOcclusionCulling(bool value) { m_OcclusionCulling = value; }
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(uint32_t mode);
    int GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void SetOpaqueSortMode(int mode) { m_OpaqueSortMode = mode; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_TransparencySortMode = mode; }
    uint32_t GetCameraType() const { return m_CameraType; }
    void SetCameraType(uint32_t type) { m_CameraType = type; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool value) { m_LayerCullSpherical = value; }
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool value) { m_ClearStencilAfterLightingPass = value; }
    bool GetUseJitteredProjectionForTransparent() const { return m_UseJitteredProjectionForTransparent; }
    void SetUseJitteredProjectionForTransparent(bool value) { m_UseJitteredProjectionForTransparent = value; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[kNumLayers]) { std::copy_n(distances, kNumLayers, m_LayerCullDistances); }
    const Vector3f& GetVelocity() const { return m_Velocity; }

    // Stereo parameters.
    float GetStereoSeparation() const;
    void SetStereoSeparation(float value) { m_StereoSeparation = value; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    void SetStereoConvergence(float value) { m_StereoConvergence = value; }
    bool GetStereoMirrorMode() const { return m_StereoMirrorMode; }
    void SetStereoMirrorMode(bool value) { m_StereoMirrorMode = value; }
    int GetSinglePassStereoMode() const;
    const Matrix4x4f& GetStereoViewMatrix(int eye);
    const Matrix4x4f& GetStereoProjectionMatrix(int eye);
    void SetStereoViewMatrix(int eye, const Matrix4x4f& matrix);
    void SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix);
    void ResetStereoViewMatrices() { m_ImplicitStereoView = true; }
    void ResetStereoProjectionMatrices() { m_ImplicitStereoProjection = true; }
    Matrix4x4f GetStereoWorldToClipMatrix(int eye);
    Matrix4x4f GetStereoSkyboxProjectionMatrix(int eye, float nearPlane);
    int GetStereoActiveEye() const;

    // Matrices.
    Vector3f GetPosition() const;
    const Matrix4x4f& GetWorldToCameraMatrix();
    Matrix4x4f GetCameraToWorldMatrix();
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    const Matrix4x4f& GetProjectionMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    bool IsImplicitProjectionMatrix() const { return m_ImplicitProjection; }
    bool IsImplicitWorldToCameraMatrix() const { return m_ImplicitWorldToCamera; }
    Matrix4x4f GetSkyboxProjectionMatrix(float nearPlane);
    bool IsImplicitSkyboxProjectionMatrix() const { return m_ImplicitSkyboxProjection; }
    const Matrix4x4f& GetNonJitteredProjectionMatrix();
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix);
    // The non-jittered projection follows the projection again.
    void ResetNonJitteredProjectionMatrix() { m_NonJitteredProjectionSet = false; }
    const Matrix4x4f& GetWorldToClipMatrix();
    Matrix4x4f GetCullingMatrix();
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix() { m_ImplicitCullingMatrix = true; }
    const Matrix4x4f& GetPreviousViewProjectionMatrix() const { return m_PreviousViewProjection; }
    Matrix4x4f CalculateObliqueMatrix(const Vector4f& clipPlane);

    // Render loops bracket temporary matrix changes with these.
    struct MatricesState
    {
        Matrix4x4f worldToCamera, projection, skyboxProjection;
        bool implicitWorldToCamera, implicitProjection, implicitSkyboxProjection;
    };
    MatricesState SaveMatrices() const;
    void RestoreMatrices(const MatricesState& state);

    // Replacement shader.
    void SetReplacementShader(Shader* shader, const core::string& tag);
    void ResetReplacementShader();
    Shader* GetReplacementShader() const;
    const core::string& GetReplacementTag() const { return m_ReplacementTag; }

    // Copies transform, layer and every camera field of the other camera.
    void CopyFrom(const Camera& other);

    // Image filters of scripts on the game object, kept by the render loop record.
    void AddImageFilter(const ImageFilter& filter);
    // Removes the filters of that component and callback.
    void RemoveImageFilter(const ImageFilter& filter);
    ImageFilters& GetImageFilters() const { return *m_RenderLoop->imageFilters; }

    IntermediateRenderers& GetIntermediateRenderers() { return *m_IntermediateRenderers; }
    // Destroys this camera's intermediate renderers from start on (0: all of them).
    void ClearIntermediateRenderers(int start = 0) { m_IntermediateRenderers->Clear(start); }
    CameraEventCommandBuffers& GetCommandBuffers() { return m_CommandBuffers; }

    // Culling and rendering one frame of this camera.
    bool IsValidToRender() const;
    void CullWithDefaults(CullingResults& results, uint32_t extraCullFlags = 0);
    void Cull(const CameraCullingParameters& request, CullingResults& results);
    void PrepareCullingParameters(const CameraCullingParameters& request, int renderingPath, CullingResults& results);
    void CalculateCullingParameters(CullingParameters& parameters);
    void RenderWithDefaults(CullingResults& results, ShaderStateContext& state, uint32_t flags);
    void Render(CullingResults& results, ShaderStateContext& state, const CameraMatricesState* matrices,
                uint32_t flags);
    // A script's render of this camera (flags 0x10: the graphics state is left as the render left
    // it); with a replacement shader the objects draw with its sub-shaders of the tag.
    void RenderFromScript(uint32_t flags, Shader* replacementShader, const core::string& replacementTag);
    // Renders the faces of the mask (bit i: face i) into a readable Cubemap or a cube render
    // texture; logs and answers false for any other texture or when the device cannot.
    bool RenderToCubemap(Texture* texture, int faceMask);
    // One eye's render of a stereo render: Camera::Render's arguments and the caller's data.
    using StereoRenderFunction = void (*)(Camera& camera, CullingResults& results, ShaderStateContext& state,
                                          const CameraMatricesState* matrices, uint32_t flags, void* userData);
    // Renders the camera per eye through the VR device (or both eyes in one pass where the
    // device and settings allow), then puts back its matrices, rectangle and target; without a
    // VR device it renders nothing.
    void RenderStereo(uint32_t flags, uint32_t extraCullFlags, StereoRenderFunction render, void* userData);
    void CullForScript(Shader* replacementShader, const core::string& replacementTag, CullingResults& results);
    using RenderCallback = void (*)(Camera& camera, RenderLoop& loop, void* userData);
    void DoRender(CullingResults& results, SharedSceneRenderData& shared, uint32_t flags, RenderCallback callback,
                  void* userData);
    void PostRender(uint32_t flags);
    void RenderDepthTextures(CullingResults& results, SharedSceneRenderData& shared, uint32_t flags);
    void RenderDepthTexture(CullingResults& results, SharedSceneRenderData& shared, uint32_t flags);
    void RenderDepthNormalsTexture(CullingResults& results, SharedSceneRenderData& shared, uint32_t flags);
    void RenderHalosFlaresAndOnRenderObject(CullingResults& results, ShaderStateContext& state, uint32_t flags);
    void ReleaseRenderResources(CullingResults* results);
    bool AreShadowsEnabled() const;
    CameraMatricesState GetMatricesState();
    void AddPostRenderCallback(void (*function)(Camera& camera, void* userData), void* userData)
    {
        m_PostRenderCallbacks.push_back({function, userData});
    }

    // Render setup.
    void SetupRender(ShaderStateContext& state, const CameraMatricesState& matrices, uint32_t flags);
    void SetupRenderWithCurrentMatrices(ShaderStateContext& state, uint32_t flags);
    void SetupCurrent();
    void SetupShaderParameters(ShaderStateContext& state, const CameraMatricesState& matrices);
    // True when the colour target is the back buffer.
    bool ApplyTargetBuffers();
    bool NeedsIntermediateTarget() const;
    int GetAntiAliasing() const;
    bool RendersDirectlyToScreen(bool needsIntermediate) const;
    void PrepareResolveTarget(RenderTexture* texture);
    void Clear(bool colorOnly = false);
    void ClearWithSkybox(bool clearDepth);
    void RenderSkybox();
    // The skybox material a clear uses: the camera object's enabled Skybox's, else the scene's.
    Material* FindSkyboxMaterial() const;
    void SetupStereo(GfxDevice& device, ShaderStateContext& state, uint32_t flags);
    void ResetStereo(GfxDevice& device, ShaderStateContext& state, uint32_t flags);
    void RenderGUILayer(ShaderStateContext& state, uint32_t flags);
    RenderLoop& GetRenderLoop() { return *m_RenderLoop; }
    ShadowMapCache* GetShadowMapCache() { return m_ShadowMapCache; }
    RenderTexture* GetCurrentRenderTexture() const { return m_CurrentTargetTexture; }
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    bool IsCulling() const { return m_IsCulling; }

    // Per-render state, set by the render while it runs.
    bool IsRendering() const { return m_IsRendering; }
    void SetIsRendering(bool rendering) { m_IsRendering = rendering; }

    // Built-in render texture types: 2 the camera's target, 3 to 15 the textures of its render
    // loop; the active target (type 1) is the device's, and other types answer null.
    Texture* GetBuiltinRenderTexture(int type) const
    {
        if (type == 2)
            return GetTargetTexture();
        return type > 2 && type < kBuiltinRenderTextureCount ? static_cast<Texture*>(m_RenderLoop->textures[type])
                                                             : nullptr;
    }
    // Set by the render loop while it holds the texture of a type (3 to 15).
    void SetRenderLoopTexture(int type, Texture* texture)
    {
        if (type > 2 && type < kBuiltinRenderTextureCount)
            m_RenderLoop->textures[type] = static_cast<RenderTexture*>(texture);
    }

    // Rectangles, in pixels of the render target.
    // What the camera renders into as (0, 0, width, height): its target texture, its first
    // target color buffer, its display, the VR eye texture or the screen, the first that applies.
    Rectf GetRenderTargetRect() const
    {
        if (const RenderTexture* texture = GetTargetTexture())
            return Rectf(0.0f, 0.0f, float(texture->GetWidth()), float(texture->GetHeight()));
        if (m_TargetColorBuffers[0].IsValid() && !m_TargetColorBuffers[0].object->backBuffer)
            return Rectf(0.0f, 0.0f, float(m_TargetColorBuffers[0].object->width),
                         float(m_TargetColorBuffers[0].object->height));
        int width = 0, height = 0;
        if (m_TargetDisplay != 0 && GetCameraEnvironmentHooks().displaySize != nullptr &&
            GetCameraEnvironmentHooks().displaySize(m_TargetDisplay, width, height))
            return Rectf(0.0f, 0.0f, float(width), float(height));
        VRDevice* vr = GetVRDevice();
        if (vr != nullptr && vr->GetActive() && GetStereoEnabled())
            return Rectf(0.0f, 0.0f, float(vr->GetEyeTextureWidth()), float(vr->GetEyeTextureHeight()));
        const ScreenManager* screen = GetScreenManager();
        return screen != nullptr ? Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight()))
                                 : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The normalized viewport scaled to the target rectangle and clamped to it. A viewport read
    // as NaN clamps to the target's lower edge, so the rectangle always converts to whole pixels.
    Rectf GetPixelRect() const
    {
        const Rectf target = GetRenderTargetRect();
        const Rectf& n = m_NormalizedViewPortRect;
        const auto clamp = [](float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); };
        const float x0 = clamp(n.x * target.width + target.x, target.x, target.x + target.width);
        const float y0 = clamp(n.y * target.height + target.y, target.y, target.y + target.height);
        const float x1 = clamp((n.x + n.width) * target.width + target.x, x0, target.x + target.width);
        const float y1 = clamp((n.y + n.height) * target.height + target.y, y0, target.y + target.height);
        return Rectf(x0, y0, x1 - x0, y1 - y0);
    }
    RectInt GetPixelRectInt() const { return RoundToRectInt(GetPixelRect()); }
    int GetPixelWidth() const { return GetPixelRectInt().width; }
    int GetPixelHeight() const { return GetPixelRectInt().height; }
    // The full current render texture while a render draws into a temporary one, else the pixel
    // rectangle.
    Rectf GetRenderRectangle() const;
    void SetCurrentRenderTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }

    // True while the camera renders in stereo: a VR device (or a stereoscopic screen), and a
    // camera that renders to the screen, is a VR camera, or is inside a stereo render.
    bool GetStereoEnabled() const
    {
        const VRDevice* vr = GetVRDevice();
        const ScreenManager* screen = GetScreenManager();
        const bool device = (vr != nullptr && vr->GetActive() && m_TargetEye != 0) ||
                            (screen != nullptr && screen->IsStereoscopic());
        return device && (m_CameraType == kCameraTypeVR || GetTargetTexture() == nullptr || m_RenderingStereoNow);
    }
    void SetRenderingStereoNow(bool value) { m_RenderingStereoNow = value; }

    // Point conversions. Screen points are pixels with a z that is a distance in front of the
    // camera; viewport points are 0..1 over the pixel rectangle.
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* canProject = nullptr);
    Vector3f ScreenToWorldPoint(const Vector3f& point);
    Vector3f WorldToViewportPoint(const Vector3f& point);
    Vector3f ViewportToWorldPoint(const Vector3f& point);
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    Ray ScreenPointToRay(const Vector2f& point);
    Ray ViewportPointToRay(const Vector2f& point);
    // The four corners of the viewport rectangle at the distance in front of the camera, in
    // camera space with z as the forward distance (so z equals the distance), for eye 2 (mono)
    // or one stereo eye; a corner that does not unproject is zero.
    void CalculateFrustumCorners(const Rectf& viewport, float distance, int eye, Vector3f outCorners[4]);
    Vector3f ViewportToCameraPoint(const Vector3f& point);
    float GetFarPlaneWorldWidth();

    // Projection queries of the shadow and deferred passes.
    Matrix4x4f CalculateProjectionMatrix(float nearPlane, float farPlane, float fieldOfView, float aspect) const;
    float GetProjectionNear();
    float GetProjectionFar();

    // Frame bookkeeping.
    void UpdateVelocity(float inverseDeltaTime);
    void UpdatePreviousViewProjection();

private:
    void SetProjectionDirty()
    {
        m_DirtyProjection = m_DirtyWorldToClip = m_DirtySkyboxProjection = true;
    }
    void ReaddToManager();
    // One back-buffer colour buffer (entry 0 null), no depth buffer.
    void ResetTargetBuffersToBackBuffer()
    {
        for (int i = 0; i < kMaxColorBuffers; ++i)
        {
            m_TargetColorBuffers[i] = RenderSurfaceHandle();
            m_TargetBuffersOriginals[i] = nullptr;
        }
        m_TargetColorBufferCount = 1;
        m_TargetDepthBuffer = RenderSurfaceHandle();
    }
    // Rendering path within [-1, 3], a perspective near plane of at least 0.01, far beyond near.
    void ClampLoadedValues();
    Transform* GetTransformPtr() const;
    bool UsesDeviceStereoParameters() const;
    // Rebuilds the projection (when implicit and dirty) into target.
    void ComputeImplicitProjection(Matrix4x4f& target);

    Matrix4x4f m_WorldToCamera;
    Matrix4x4f m_Projection;
    Matrix4x4f m_WorldToClip;
    Matrix4x4f m_SkyboxProjection;
    float m_FieldOfView;
    Matrix4x4f m_StereoView[2];
    Matrix4x4f m_StereoProjection[2];
    Matrix4x4f m_StereoWorldToClip[2];
    Matrix4x4f m_CullingMatrix;
    PPtr<RenderTexture> m_TargetTexture;
    RenderSurfaceHandle m_TargetColorBuffers[kMaxColorBuffers];
    int32_t m_TargetColorBufferCount = 1;
    RenderSurfaceHandle m_TargetDepthBuffer;
    RenderTexture* m_TargetBuffersOriginals[kMaxColorBuffers] = {};
    int32_t m_TargetDisplay = 0;
    int32_t m_TargetEye = 3;
    PPtr<Shader> m_ReplacementShader;
    core::string m_ReplacementTag;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    BitField m_CullingMask{0xFFFFFFFFu};
    BitField m_EventMask{0xFFFFFFFFu};
    float m_Depth;
    Vector3f m_Velocity{0.0f, 0.0f, 0.0f};
    Vector3f m_LastPosition{0.0f, 0.0f, 0.0f};
    float m_OrthographicSize;
    float m_NearClip;
    float m_FarClip;
    int32_t m_RenderingPath;
    float m_LayerCullDistances[kNumLayers] = {};
    float m_Aspect = 1.0f;
    int32_t m_OpaqueSortMode = 0;
    int32_t m_TransparencySortMode = 0;
    uint32_t m_DepthTextureMode = 0;
    bool m_DirtyWorldToCamera = true;
    bool m_DirtyProjection = true;
    bool m_DirtyWorldToClip = true;
    bool m_DirtySkyboxProjection = true;
    bool m_ImplicitWorldToCamera = true;
    bool m_ImplicitProjection = true;
    bool m_ImplicitSkyboxProjection = true;
    bool m_ImplicitStereoView = true;
    bool m_ImplicitStereoProjection = true;
    bool m_ImplicitCullingMatrix = true;
    bool m_ImplicitAspect = true;
    bool m_ImplicitFieldOfView = true;
    bool m_Orthographic = false;
    bool m_OcclusionCulling = true;
    bool m_LayerCullSpherical = false;
    bool m_HDR = false;
    bool m_UsingHDR = false;
    bool m_ClearStencilAfterLightingPass = false;
    float m_StereoSeparation = 0.022f;
    float m_StereoConvergence = 10.0f;
    uint32_t m_CameraType = kCameraTypeGame;
    bool m_StereoMirrorMode = false;
    bool m_IsRendering = false;
    bool m_RenderingStereoNow = false;
    bool m_IsCulling = false;
    bool m_NonJitteredProjectionSet = false;
    bool m_UseJitteredProjectionForTransparent = true;
    RenderLoop* m_RenderLoop;
    ShadowMapCache* m_ShadowMapCache;
    IntermediateRenderers* m_IntermediateRenderers;
    CameraEventCommandBuffers m_CommandBuffers;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    struct PostRenderCallback
    {
        void (*function)(Camera& camera, void* userData);
        void* userData;
    };
    std::vector<PostRenderCallback> m_PostRenderCallbacks;
    Matrix4x4f m_PreviousViewProjection;
    Matrix4x4f m_NonJitteredProjection;
};

// The camera of a game object, or null.
inline Camera* FindCameraOfGameObject(GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->QueryComponentByType(Camera::s_TypeRecord))
                                 : nullptr;
}
