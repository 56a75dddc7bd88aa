#pragma once
// The per-camera render loop: its record (the current render's context, the sixteen built-in
// render-texture slots command buffers address by number, the camera's image filters), the
// context made for each camera render, the flattened material slots the loops sort and draw, and
// the render-loop entry that runs the path's opaque stage and the fixed tail after it.
//
// The record itself is plain data here so that the camera's inline queries, which the libraries
// below read, see its slots; the operations live in RenderLoop.cpp. Main thread, except that the
// context and its lists are read by render jobs once built (the context is reference-counted, and
// the lists are not changed after the jobs start).
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <cstdint>
#include <vector>

class Camera;
class ImageFilters;
class RenderNodeQueue;
class RenderTexture;
class Shader;
class SharedSceneRenderData;
class ShadowMapCache;
struct CullingResults;
struct ShaderStateContext;
struct RenderLoopContext;

// The slot numbers the loops fill (the rest read null; 1 and 2 are answered, not stored).
enum BuiltinRenderTextureSlot : int
{
    kBuiltinSlotCurrentActive = 1,
    kBuiltinSlotCameraTarget = 2,
    kBuiltinSlotDepthNormals = 4,
    kBuiltinSlotDeferredDepth = 5,
    kBuiltinSlotPrePassDepth = 6,
    kBuiltinSlotPrePassNormalsSpec = 7,
    kBuiltinSlotLightBuffer = 8,
    kBuiltinSlotGBuffer0 = 10,
    kBuiltinSlotReflections = 14,
    kBuiltinSlotMotionVectors = 15,
};

struct RenderLoop
{
    static constexpr int kTextureSlotCount = 16;

    // Null between renders; one reference held while set.
    RenderLoopContext* context = nullptr;
    RenderTexture* textures[kTextureSlotCount] = {};
    // The camera's image filters: the scripts' OnRenderImage callbacks and their targets.
    ImageFilters* imageFilters = nullptr;

    static RenderLoop* Create();
    static void Destroy(RenderLoop* loop);

    // Stores the reference; ownership stays with whoever made the texture.
    void SetBuiltinTexture(int slot, RenderTexture* texture);
    // Slot 1 is the device's active render texture (colour surface 0); null outside [0, 16).
    RenderTexture* GetBuiltinTexture(int slot) const;
    // Returns every stored slot to the temporary pool, then drops the context.
    void ReleaseRenderTextures();
    bool HasOpaqueImageFilters() const;
    bool HasImageFilters() const;
};

// One material slot of one render node, as the loops sort and draw it.
struct RenderObjectData
{
    Shader* shader;
    int32_t materialInstanceID;
    int32_t nodeIndex;
    int16_t renderQueue;
    uint16_t subMeshIndex;
    int16_t subShaderIndex;
    uint16_t materialSlot;
    // Larger means nearer.
    float distance;
    float viewDepth;
    uint32_t meshWord;
};

struct RenderLoopContext : public SharedObject
{
    RenderLoopContext();
    static RenderLoopContext* Create(Camera& camera, SharedSceneRenderData& sharedData, RenderLoop& loop);
    void PrepareForRender(bool suppressCallbackNodes, bool replacementShader);

    Camera* camera = nullptr;
    ShadowMapCache* shadowMapCache = nullptr;
    Matrix4x4f worldToCamera;
    Rectf pixelRect;
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    bool orthographicSort = false;
    bool suppressCallbackNodes = false;
    bool replacementShader = false;
    SharedSceneRenderData* sharedData = nullptr;
    RenderNodeQueue* nodeQueue = nullptr;
    RenderNodeQueue* commandBufferNodeQueue = nullptr;
    dynamic_array<RenderObjectData> opaqueObjects{kMemTempJobAlloc};
    dynamic_array<RenderObjectData> transparentObjects{kMemTempJobAlloc};
    SharedObject* depthBatchSlot = nullptr;
    int depthBatchSlotIndex = -1;
    RenderLoop* owner = nullptr;

protected:
    ~RenderLoopContext() override;
};

constexpr int kRenderQueueOpaqueLast = 2500;

// Appends one record per kept material slot of every node of the context's queue.
void BuildRenderObjectLists(dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& transparent,
                            RenderLoopContext& context, const Shader* replacementShader, int replacementTagID);
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullingResults& results, ShadowMapCache* shadowMapCache,
                  bool suppressCallbackNodes);
// After a deferred path (2 or 3): the objects it could not draw, through the forward loop (without
// fog on the deferred shading path).
void RenderLeftoverForwardObjects(RenderLoopContext& context, dynamic_array<RenderObjectData>& leftovers, int path,
                                  CullingResults& results, bool depthFormat = false, RenderTexture* depth = nullptr,
                                  RenderTexture* depthNormals = nullptr);
// The graphics settings' depth-normals replacement shader (built-in kind 4), or null when its
// slot is switched off or holds none.
const Shader* GetDepthNormalsShader();
// After a deferred path: the objects drawn forward (the transparent list, or the leftovers with
// skipDepth) added to the path's depth texture (as shadow casters, when the camera asks for depth
// and the device reads depth textures) and depth-normals texture (with the depth-normals shader);
// then the camera's target is put back. Nothing without a depth texture or objects.
void RenderDepthTexturesForObjects(RenderTexture* depth, RenderTexture* depthNormals,
                                   const dynamic_array<RenderObjectData>& objects, bool depthFormat, bool skipDepth,
                                   bool fromLeftovers, ShaderStateContext& passContext, RenderLoopContext& context);
void RenderImageEffectStage(RenderLoop& loop, RenderTexture* destination, bool opaqueStage);
void SetCameraMatricesOnDevice(Camera& camera, bool useJitteredProjection);
