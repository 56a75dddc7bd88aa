#include "Runtime/Meshes/MeshCombiner.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/Mesh.h"

#include <cmath>

namespace
{
void LogCombineError(const core::string& message, const Object* context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError,
                     context != nullptr ? context->GetInstanceID() : 0, 0, 0);
}

// Normals go through the inverse transpose, so scaled instances keep them perpendicular.
Matrix4x4f NormalMatrix(const Matrix4x4f& transform)
{
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(transform, inverse))
        return transform;
    return inverse.Transpose();
}

Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-20f ? Vector3f(v.x / length, v.y / length, v.z / length) : v;
}
} // namespace

void CombineMeshes(const std::vector<CombineInstance>& instances, Mesh& target, bool mergeSubMeshes,
                   bool useMatrices)
{
    if (!target.GetIsReadable())
    {
        LogCombineError(Format("Cannot combine into mesh that does not allow access: %s", target.GetName()),
                        &target);
        return;
    }
    std::vector<const CombineInstance*> used;
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& instance = instances[i];
        if (instance.mesh == nullptr)
        {
            LogCombineError(Format("Combine mesh instance %zu is null.", i), &target);
            continue;
        }
        if (instance.mesh == &target)
        {
            LogCombineError(
                Format("Cannot combine into a mesh that is also in the CombineInstances input: %s",
                       target.GetName()),
                &target);
            return;
        }
        if (!instance.mesh->GetIsReadable())
        {
            LogCombineError(
                Format("Cannot combine mesh that does not allow access: %s", instance.mesh->GetName()),
                instance.mesh);
            continue;
        }
        if (instance.subMeshIndex < 0 || instance.subMeshIndex >= instance.mesh->GetSubMeshCount())
        {
            LogCombineError(Format("Submesh index %d is invalid for mesh %s.", instance.subMeshIndex,
                                   instance.mesh->GetName()),
                            instance.mesh);
            continue;
        }
        used.push_back(&instance);
    }

    size_t vertexCount = 0;
    bool normals = !used.empty(), uvs = !used.empty();
    for (const CombineInstance* instance : used)
    {
        vertexCount += instance->mesh->GetVertexCount();
        normals = normals && instance->mesh->HasChannel(kShaderChannelNormal);
        uvs = uvs && instance->mesh->HasChannel(kShaderChannelTexCoord0);
    }
    if (vertexCount > 65535)
    {
        LogCombineError(Format("Cannot combine mesh: %s", target.GetName()), &target);
        return;
    }

    std::vector<Vector3f> positions, normalValues;
    std::vector<float> uvValues;
    std::vector<std::vector<uint32_t>> indices(mergeSubMeshes ? 1 : used.size());
    std::vector<GfxPrimitiveType> topologies(indices.size(), kPrimitiveTriangles);
    positions.reserve(vertexCount);
    for (size_t i = 0; i < used.size(); ++i)
    {
        const CombineInstance& instance = *used[i];
        const Mesh& source = *instance.mesh;
        const uint32_t offset = uint32_t(positions.size());
        const size_t count = source.GetVertexCount();
        std::vector<Vector3f> sourcePositions(count);
        if (count != 0)
            source.ExtractVertexArray(sourcePositions.data());
        for (const Vector3f& p : sourcePositions)
            positions.push_back(useMatrices ? instance.transform.MultiplyPoint3(p) : p);
        if (normals)
        {
            std::vector<Vector3f> sourceNormals(count);
            if (count != 0)
                source.ExtractChannelAsFloats(kShaderChannelNormal, &sourceNormals[0].x, 3);
            const Matrix4x4f normalMatrix = NormalMatrix(instance.transform);
            for (const Vector3f& n : sourceNormals)
                normalValues.push_back(useMatrices ? Normalized(normalMatrix.MultiplyVector3(n)) : n);
        }
        if (uvs)
        {
            const size_t start = uvValues.size();
            uvValues.resize(start + count * 2);
            if (count != 0)
                source.ExtractUVArray(0, &uvValues[start], 2);
        }
        std::vector<uint32_t> sourceIndices;
        source.GetIndices(sourceIndices, instance.subMeshIndex);
        std::vector<uint32_t>& into = indices[mergeSubMeshes ? 0 : i];
        for (uint32_t index : sourceIndices)
            into.push_back(index + offset);
        topologies[mergeSubMeshes ? 0 : i] = source.GetSubMesh(instance.subMeshIndex).topology;
    }

    target.Clear(false);
    target.SetVertices(positions.empty() ? nullptr : positions.data(), uint32_t(positions.size()));
    if (normals)
        target.SetNormals(normalValues.data(), uint32_t(normalValues.size()));
    if (uvs)
        target.SetUVs(0, uvValues.data(), 2, uint32_t(positions.size()));
    target.SetSubMeshCount(int(indices.size()), false);
    for (size_t s = 0; s < indices.size(); ++s)
        target.SetIndices(indices[s].empty() ? nullptr : indices[s].data(), uint32_t(indices[s].size()),
                          int(s), topologies[s], true);
    target.RecalculateBounds();
}
