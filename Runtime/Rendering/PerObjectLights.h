#pragma once
// Per-object light lists: for every render node of one camera render, the visible lights that
// may affect it with their scores, highest first, built on jobs into the shared render data.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

struct AABB;
struct CullingParameters;
struct RendererData;
struct RendererList;
struct Sphere;
class Matrix4x4f;
struct RenderNode;
struct ShadowCullData;
class RenderNodeQueue;
class SharedSceneRenderData;
struct VisibleLight;
struct VisibleLightList;

struct ForwardLightIndex
{
    int32_t lightIndex;
    float score;
};

// Bit 31 of a node's offset: the node's list holds off-screen lights.
inline constexpr uint32_t kForwardLightsOffscreenBit = 0x80000000u;

// Nodes per light-list job for n nodes and L lights: about 500 node-light pairs a job.
int PerObjectLightsBlockSize(int nodeCount, int lightCount);

float LightScoreAtPosition(const VisibleLight& light, const Vector3f& position, float baseScore);
// Appends the node's lights, sorted by score; true when off-screen lights were added.
bool CollectNodeLights(dynamic_array<ForwardLightIndex>& out, const VisibleLightList& lights, const RenderNode& node,
                       uint32_t layerBit, bool includeMixed);
// True when some material of the node is transparent (queue above 2500) or its shader has no
// sub-shader for the pass kind (a render path category).
bool NodeNeedsForwardLights(const RenderNode& node, int passKind);
// Path below 2 (vertex-lit, forward) gives every node a list; the deferred paths only the nodes
// that still go through the forward passes.
void NeedsForwardLightsBits(int renderingPath, dynamic_array<uint8_t>& bits, const RenderNodeQueue& queue, int count);
// Fills output.forwardLights, output.forwardLightOffsets (node count + 1) and its fence.
void SetupPerObjectLights(int renderingPath, const RenderNodeQueue& queue, const VisibleLightList& lights,
                          SharedSceneRenderData& output);

// What the shadow-caster range test reads: the camera's shadow culling data, whether lightmapped
// renderers are left out, and the layers that cast.
struct ShadowCasterRangeRecord
{
    const ShadowCullData* cullData = nullptr;
    bool excludeLightmapped = false;
    uint32_t layerMask = 0xFFFFFFFFu;
};

// True when the node's local bounds lie wholly outside one plane of the spot light's frustum
// (its spot angle, near max(range / 100000, 0.0001), far range), taken into the node's space.
bool IsOutsideSpotLightFrustum(const VisibleLight& light, const AABB& localBounds, const Matrix4x4f& nodeWorld);
// Whether world bounds lie in the camera's shadow range: the range sphere, or in front of the
// range plane.
bool TestShadowRangeVolume(const ShadowCullData& cullData, const AABB& bounds);

// Whether the node may cast shadows inside the shadow range: never with shadow casting off, a
// per-layer distance of 0 keeps every caster of its layer.
bool ShadowCasterRangeTest(const RenderNode& node, const ShadowCasterRangeRecord& record, const AABB& bounds);
bool ShadowCasterRangeTest(const RendererData& renderer, uint32_t layer, const ShadowCasterRangeRecord& record,
                           const AABB& bounds);

// A shadow-casting light's own test beside the range test: a point light's bounding sphere, or
// a spot light's frustum planes (in the four-lane form) and its frustum taken into each caster's
// local space.
struct ShadowCasterLightFilterRecord
{
    ShadowCasterRangeRecord range;
    const VisibleLight* light = nullptr;
    const CullingParameters* lightPlanes = nullptr;
};

// Shadow-caster list filters (CullingFilterCallback): keep in place, in order, the indices of the
// list whose renderers pass, and return how many. userData is a ShadowCasterRangeRecord for the
// first, a ShadowCasterLightFilterRecord for the other two.
int FilterShadowCastersByRange(const CullingParameters& parameters, const RendererList& list, int* indices, int count,
                               void* userData);
int FilterPointLightShadowCasters(const CullingParameters& parameters, const RendererList& list, int* indices,
                                  int count, void* userData);
int FilterSpotLightShadowCasters(const CullingParameters& parameters, const RendererList& list, int* indices,
                                 int count, void* userData);

// The indices in [begin, end) whose bounds pass the record's four-lane planes, written to output
// in order; returns how many.
int CullAABBRangeAgainstPlanes(int* output, const CullingParameters& planes, const AABB* bounds, int begin, int end);
// For each sphere in [begin, end): sets the bit of its byte in flags when it is not outside the
// planes, else clears it when clearWhenOutside holds (and leaves it otherwise).
void CullSpheresAgainstPlanes(const CullingParameters& planes, const Sphere* spheres, int begin, int end,
                              uint8_t* flags, uint8_t bit, bool clearWhenOutside);
