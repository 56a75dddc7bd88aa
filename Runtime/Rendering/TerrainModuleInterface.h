#pragma once
// What cameras, culling and lighting reach of the terrain module: its interface object in the
// module slot GetTerrainModule (null when the module is absent, and then there are no terrain
// renderers, terrain LOD groups or terrain probe anchors). Main thread only, except where noted.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Rendering/RenderNodes/RendererSceneHooks.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Rendering/CullingParameters.h"

class Camera;
class Heightmap;
class Object;
class PxHeightField;

class TerrainModuleInterface
{
public:
    virtual ~TerrainModuleInterface() = default;
    // The world bounds of a terrain component (as a probe anchor, for instance).
    virtual AABB GetTerrainWorldBounds(const Object& terrain) = 0;
    // Applies the renderers' lightmap index shift to every terrain's two lightmap indices.
    virtual void ShiftLightmapIndices(int staticStart, int staticShift, int realtimeStart, int realtimeShift) = 0;
    // The same for the terrains among a loaded scene's objects.
    virtual void ShiftSceneLightmapIndices(Object* const* loaded, int count, int staticShift, int realtimeShift) = 0;
    // The pre-cull step of a camera whose culling asks for terrain.
    virtual void PreCull(Camera& camera, CullingParameters& parameters) = 0;
    // The terrain's scene nodes and their bounds for this camera, appended in parallel.
    virtual void CollectRenderers(Camera* camera, dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds) = 0;
    // Appends the terrain's LOD group managers' LOD data for this camera.
    virtual void AddLODData(Camera* camera, dynamic_array<LODDataArray>& lodData) = 0;
    // The physics side of a heightmap: its kit height field, made on demand through the physics
    // module (null when it cannot be made), and the terrain size it spans.
    virtual PxHeightField* GetHeightField(Heightmap& heightmap) = 0;
    virtual Vector3f GetTerrainSize(const Heightmap& heightmap) = 0;
};
