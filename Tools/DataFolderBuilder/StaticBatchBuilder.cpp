#include "Tools/DataFolderBuilder/StaticBatchBuilder.h"

#include "Runtime/Meshes/MeshCombiner.h"

Mesh* AddStaticBatch(DataFolderDescription& description, const char* name)
{
    CombineInstances records;
    std::vector<DataFolderDescription::MeshRenderer*> batched;
    int32_t vertexOffset = 0;
    for (DataFolderDescription::MeshRenderer& renderer : description.meshRenderers)
    {
        if (renderer.gameObject >= 0 || renderer.mesh >= description.assets.size())
            continue;
        Mesh* mesh = dynamic_cast<Mesh*>(description.assets[renderer.mesh]);
        if (mesh == nullptr)
            continue;
        CombineInstance record;
        record.mesh = mesh;
        record.transform.SetIdentity();
        if (renderer.root >= 0 && size_t(renderer.root) < description.rootPositions.size())
            record.transform.SetTranslate(description.rootPositions[size_t(renderer.root)]);
        record.vertexOffset = vertexOffset;
        vertexOffset += int32_t(mesh->GetVertexCount());
        records.push_back(record);
        batched.push_back(&renderer);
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
    for (size_t i = 0; i < batched.size(); ++i)
    {
        batched[i]->mesh = description.assets.size() - 1;
        batched[i]->staticBatchFirstSubMesh = uint16_t(i);
        batched[i]->staticBatchSubMeshCount = 1;
    }
    return combined;
}
