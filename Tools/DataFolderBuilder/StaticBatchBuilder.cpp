/*
 * Places each mesh by a translation, combines them into one mesh with a sub-mesh for each, and
 * adds it to the description as the last step, so a null return leaves the description unchanged.
 */
#include "Tools/DataFolderBuilder/StaticBatchBuilder.h"

#include "Runtime/Meshes/MeshCombiner.h"

Mesh* AddStaticBatch(DataFolderDescription& description, const std::vector<std::pair<Mesh*, Vector3f>>& placed,
                     const char* name)
{
    CombineInstances records;
    int32_t vertexOffset = 0;
    for (const auto& [mesh, position] : placed)
    {
        if (mesh == nullptr)
            return nullptr;
        CombineInstance record;
        record.mesh = mesh;
        record.transform.SetIdentity();
        record.transform.SetTranslate(position);
        record.vertexOffset = vertexOffset;
        // Each record starts where the previous mesh's vertices end: two quads of 4 vertices get
        // offsets 0 and 4, and the total is 8.
        vertexOffset += int32_t(mesh->GetVertexCount());
        records.push_back(record);
    }
    if (records.empty())
        return nullptr;
    Mesh* combined = StaticBatchingUtility::InternalCombineVertices(records, name);
    if (combined == nullptr)
        return nullptr;
    // The sub-meshes as InternalCombineIndices makes them, with the vertices still on the CPU so
    // that the mesh can be written.
    CombineMeshIndices(records, *combined, false, true);
    combined->SetIsReadable(false);
    description.assets.push_back(combined);
    return combined;
}
