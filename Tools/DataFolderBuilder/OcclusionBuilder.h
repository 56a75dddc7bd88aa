#pragma once
// Baked occlusion for data folders: "level0" gets an OcclusionCullingData holding the described
// bake in the runtime's layout, the OcclusionCullingSettings that names it with the scene's static
// renderers and portals in baked order, and OcclusionPortal / OcclusionArea components on the
// described roots. Main thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Occlusion/OcclusionDataWriter.h"

#include <cstdint>
#include <vector>

class GameObject;
class Object;
class Renderer;
class SerializedFileBuilder;

struct DataFolderOcclusion
{
    // The bake; its user ids index staticRenderers (and its portals' user indices index portals).
    OcclusionBakeDescription bake;
    // False: the data object is written without bytes (an empty "m_PVSData").
    bool writeBlob = true;
    // Indices into the description's mesh renderers, in baked order; -1 names no renderer.
    std::vector<int> staticRenderers;
    struct Portal
    {
        int root = 0;
        bool open = true;
        Vector3f center{0.0f, 0.0f, 0.0f};
        Vector3f size{1.0f, 1.0f, 1.0f};
    };
    std::vector<Portal> portals;
    struct Area
    {
        int root = 0;
        Vector3f center{0.0f, 0.0f, 0.0f};
        Vector3f size{1.0f, 1.0f, 1.0f};
        bool isViewVolume = true;
    };
    std::vector<Area> areas;
    uint32_t sceneGUID[4] = {0x0CC1u, 0x5CE7u, 0x1u, 0x2u};
};

// Adds the described occlusion objects to "level0"; `made` lists the objects that are not
// components of the roots, which the caller destroys once the file is written. False with the
// error set when a renderer or root is not there.
bool AddLevelOcclusion(const DataFolderOcclusion& described, const std::vector<GameObject*>& roots,
                       const std::vector<Renderer*>& meshRenderers, SerializedFileBuilder& level, int64_t& next,
                       std::vector<Object*>& made, core::string* error);
