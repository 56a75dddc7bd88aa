#include "Runtime/Meshes/MeshCombiner.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/BaseObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t CombineChannelBit(int channel)
{
    return 1u << channel;
}
constexpr float kScaleTolerance = 1e-5f;
constexpr float kZeroLength = 1e-5f;

bool IsIdentityScaleOffset(const Vector4f& v)
{
    return v.x == 1.0f && v.y == 1.0f && v.z == 0.0f && v.w == 0.0f;
}

// The mesh whose channel is read: the additional streams where they have it.
const Mesh& SelectChannelSource(const CombineInstance& instance, int channel)
{
    const Mesh* additional = instance.additionalVertexStreams;
    if (additional != nullptr && additional->GetVertexData().GetChannel(channel).dimension != 0)
        return *additional;
    return *instance.mesh;
}

uint32_t CombineChannelsOf(const Mesh* mesh)
{
    return mesh != nullptr ? mesh->GetAvailableChannels() : 0u;
}

bool CombineCarriesSkin(const Mesh& mesh)
{
    const SharedMeshData& data = *mesh.GetSharedMeshData();
    return data.HasBoneWeights() && !data.m_BindPose.empty();
}

float LinearPartDeterminant(const Matrix4x4f& m)
{
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
           m[8] * (m[1] * m[6] - m[2] * m[5]);
}

Vector3f LoadCombinedVector3(const uint8_t* p)
{
    Vector3f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void StoreCombinedVector3(uint8_t* p, const Vector3f& v)
{
    std::memcpy(p, &v, sizeof(v));
}

Vector3f NormalizedOrZeroVector(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kZeroLength ? v / length : Vector3f(0, 0, 0);
}

// How normals and tangents of one record are brought into the combined space.
struct DirectionTransform
{
    Matrix3x3f tangents;       // the 3x3 part, divided by its first axis length under uniform scale
    Matrix3x3f normals;        // the same, or its inverse transpose under non-uniform scale
    bool renormalize = false;  // non-uniform scale
};

DirectionTransform MakeDirectionTransform(const Matrix4x4f& transform)
{
    DirectionTransform result;
    result.tangents.FromMatrix4x4(transform);
    const int scale = ClassifyMatrixScale(transform, kScaleTolerance);
    if (scale == kUniformScale)
    {
        const float axis = Magnitude(Vector3f(transform[0], transform[1], transform[2]));
        if (axis > 0.0f)
            for (float& e : result.tangents.m_Data)
                e /= axis;
    }
    result.normals = result.tangents;
    if (scale == kNonUniformScale)
    {
        result.normals.InvertTranspose();
        result.renormalize = true;
    }
    return result;
}

template <typename Fill>
void ForEachCombinedVertex(Mesh::Cursor dest, uint32_t first, uint32_t count, Fill&& fill)
{
    uint8_t* at = dest.pointer + size_t(first) * dest.stride;
    for (uint32_t v = 0; v < count; ++v, at += dest.stride)
        fill(at, v);
}

// Copies source components of float UVs into the combined dimension, zeros after them.
void CopyChannelPadded(const uint8_t* source, uint32_t sourceStride, int sourceDimension, uint8_t* dest,
                       uint32_t destStride, int destDimension, uint32_t count)
{
    const size_t copied = sizeof(float) * size_t(std::min(sourceDimension, destDimension));
    const size_t padded = sizeof(float) * size_t(destDimension) - copied;
    for (uint32_t v = 0; v < count; ++v, source += sourceStride, dest += destStride)
    {
        std::memcpy(dest, source, copied);
        if (padded != 0)
            std::memset(dest + copied, 0, padded);
    }
}

// The float UV set that feeds combined set k of a record: set k, else the nearest lower one.
const Mesh* FindUVSource(const CombineInstance& instance, int set, int& foundSet)
{
    for (int s = set; s >= 0; --s)
    {
        const int channel = kShaderChannelTexCoord0 + s;
        const Mesh& source = SelectChannelSource(instance, channel);
        const ChannelInfo& info = source.GetVertexData().GetChannel(channel);
        if (info.dimension != 0 && info.format == kChannelFormatFloat && source.GetUVStream(s).pointer != nullptr)
        {
            foundSet = s;
            return &source;
        }
        if (info.dimension != 0)
            break; // there but unreadable as floats: treated as missing, not replaced by a lower set
    }
    return nullptr;
}

void LogCombineMessage(const char* message, int32_t mode, const Mesh& context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, mode, context.GetInstanceID(), 0, 0);
}

// The refusal of a combination the 16-bit indices cannot address.
bool CheckCombinedVertexCount(uint64_t total, const char* targetName, const Mesh& context)
{
    if (total <= kMaxCombinedVertexCount)
        return true;
    char message[256];
    std::snprintf(message, sizeof(message),
                  "Cannot combine into mesh %s: the combination has %llu vertices, more than the %u that 16-bit "
                  "indices can address.",
                  targetName != nullptr ? targetName : "", static_cast<unsigned long long>(total),
                  kMaxCombinedVertexCount);
    LogCombineMessage(message, kLogModeError, context);
    return false;
}

uint64_t TotalVertexCount(const CombineInstances& instances)
{
    uint64_t total = 0;
    for (const CombineInstance& instance : instances)
        if (IsCombineInstanceValid(instance))
            total += instance.mesh->GetVertexCount();
    return total;
}
} // namespace

bool IsCombineInstanceValid(const CombineInstance& instance)
{
    const Mesh* mesh = instance.mesh;
    if (mesh == nullptr || mesh->GetVertexData().GetDataPtr() == nullptr)
        return false;
    if (instance.subMeshIndex < 0 || instance.subMeshIndex >= mesh->GetSubMeshCount())
        return false;
    return instance.additionalVertexStreams == nullptr ||
           instance.additionalVertexStreams->GetVertexCount() == mesh->GetVertexCount();
}

bool CombineMeshVertices(const CombineInstances& instances, const char* name, Mesh& target, bool useMatrices)
{
    const uint64_t total64 = TotalVertexCount(instances);
    if (!CheckCombinedVertexCount(total64, name, target))
        return false;
    const uint32_t total = uint32_t(total64);

    // The combined channels, UV dimensions and skin.
    uint32_t mask = CombineChannelBit(kShaderChannelVertex);
    ChannelFormats formats = kDefaultVertexChannelFormats;
    int uvDimension[4] = {0, 0, 0, 0};
    bool carriesSkin = false;
    size_t bindPoseTotal = 0;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        uint32_t own = CombineChannelsOf(instance.mesh) | CombineChannelsOf(instance.additionalVertexStreams);
        int dimension[4];
        for (int k = 0; k < 4; ++k)
        {
            const int channel = kShaderChannelTexCoord0 + k;
            dimension[k] = SelectChannelSource(instance, channel).GetVertexData().GetChannel(channel).dimension;
        }
        const bool hasUV0 = (own & CombineChannelBit(kShaderChannelTexCoord0)) != 0;
        if (hasUV0 && (own & CombineChannelBit(kShaderChannelTexCoord1)) == 0 && !IsIdentityScaleOffset(instance.lightmapScaleOffset))
        {
            own |= CombineChannelBit(kShaderChannelTexCoord1);
            dimension[1] = dimension[0];
        }
        if (hasUV0 && (own & CombineChannelBit(kShaderChannelTexCoord2)) == 0 &&
            !IsIdentityScaleOffset(instance.realtimeLightmapScaleOffset))
        {
            own |= CombineChannelBit(kShaderChannelTexCoord2);
            dimension[2] = dimension[0];
        }
        for (int k = 0; k < 4; ++k)
            uvDimension[k] = std::max(uvDimension[k], dimension[k]);
        mask |= own;
        if (CombineCarriesSkin(*instance.mesh))
        {
            carriesSkin = true;
            bindPoseTotal += instance.mesh->GetBindposes().size();
        }
    }
    for (int k = 1; k < 4; ++k)
        uvDimension[k] = std::max(uvDimension[k], uvDimension[k - 1]);
    for (int k = 0; k < 4; ++k)
        if (uvDimension[k] != 0)
            formats[size_t(kShaderChannelTexCoord0 + k)] = ChannelFormat{kChannelFormatFloat, uint8_t(uvDimension[k])};

    target.Clear(true);
    target.ResizeVertices(total, mask, mask, formats, carriesSkin ? kSkinnedStreamLayout : target.GetStreamsLayout());
    target.SetName(name != nullptr ? name : "");
    target.RestoreColorOrder(false);
    SharedMeshData& out = *target.GetSharedMeshData();
    if (carriesSkin)
    {
        out.m_BoneWeights.resize_initialized(total, BoneInfluence());
        out.m_BindPose.resize_initialized(bindPoseTotal, Matrix4x4f{});
        target.GetBoneNameHashes().resize_initialized(bindPoseTotal, 0u);
    }
    else
    {
        out.m_BindPose.clear();
        target.GetBoneNameHashes().clear();
    }
    const uint32_t combined = target.GetAvailableChannels();

    // Positions.
    const Mesh::Cursor positions = target.GetPositionStream();
    uint32_t first = 0;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        const uint32_t count = instance.mesh->GetVertexCount();
        const Mesh::Cursor source = SelectChannelSource(instance, kShaderChannelVertex).GetPositionStream();
        if (source.pointer != nullptr && positions.pointer != nullptr)
        {
            uint8_t* dest = positions.pointer + size_t(first) * positions.stride;
            if (useMatrices)
                TransformPointArrayStrided(instance.transform, reinterpret_cast<const float*>(source.pointer),
                                           int(source.stride), reinterpret_cast<float*>(dest), int(positions.stride),
                                           int(count));
            else
                for (uint32_t v = 0; v < count; ++v)
                    std::memcpy(dest + size_t(v) * positions.stride, source.pointer + size_t(v) * source.stride,
                                sizeof(Vector3f));
        }
        first += count;
    }

    // Normals and tangents.
    const Mesh::Cursor normals = target.GetNormalStream();
    const Mesh::Cursor tangents = target.GetTangentStream();
    first = 0;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        const uint32_t count = instance.mesh->GetVertexCount();
        const DirectionTransform directions = useMatrices ? MakeDirectionTransform(instance.transform) : DirectionTransform();
        if ((combined & CombineChannelBit(kShaderChannelNormal)) != 0 && normals.pointer != nullptr)
        {
            const Mesh::Cursor source = SelectChannelSource(instance, kShaderChannelNormal).GetNormalStream();
            if (source.pointer == nullptr)
                ForEachCombinedVertex(normals, first, count, [](uint8_t* at, uint32_t) { StoreCombinedVector3(at, Vector3f(0, 1, 0)); });
            else
                ForEachCombinedVertex(normals, first, count, [&](uint8_t* at, uint32_t v) {
                    Vector3f n = LoadCombinedVector3(source.pointer + size_t(v) * source.stride);
                    if (useMatrices)
                    {
                        n = directions.normals.MultiplyVector3(n);
                        if (directions.renormalize)
                            n = NormalizedOrZeroVector(n);
                    }
                    StoreCombinedVector3(at, n);
                });
        }
        if ((combined & CombineChannelBit(kShaderChannelTangent)) != 0 && tangents.pointer != nullptr)
        {
            const Mesh::Cursor source = SelectChannelSource(instance, kShaderChannelTangent).GetTangentStream();
            if (source.pointer == nullptr)
                ForEachCombinedVertex(tangents, first, count, [](uint8_t* at, uint32_t) {
                    const Vector4f t(1, 0, 0, 1);
                    std::memcpy(at, &t, sizeof(t));
                });
            else
                ForEachCombinedVertex(tangents, first, count, [&](uint8_t* at, uint32_t v) {
                    Vector4f t;
                    std::memcpy(&t, source.pointer + size_t(v) * source.stride, sizeof(t));
                    if (useMatrices)
                    {
                        Vector3f xyz = directions.tangents.MultiplyVector3(Vector3f(t.x, t.y, t.z));
                        if (directions.renormalize)
                            xyz = NormalizedOrZeroVector(xyz);
                        t = Vector4f(xyz.x, xyz.y, xyz.z, t.w);
                    }
                    std::memcpy(at, &t, sizeof(t));
                });
        }
        first += count;
    }

    // UV sets, with the lightmap scale-offsets of the second and third.
    for (int k = 0; k < 4; ++k)
    {
        const int channel = kShaderChannelTexCoord0 + k;
        if ((combined & CombineChannelBit(channel)) == 0)
            continue;
        const ChannelInfo& info = target.GetVertexData().GetChannel(channel);
        const Mesh::Cursor dest = target.GetChannelCursor(channel, kChannelFormatFloat, 1);
        if (dest.pointer == nullptr)
            continue;
        const int destDimension = info.dimension;
        first = 0;
        for (const CombineInstance& instance : instances)
        {
            if (!IsCombineInstanceValid(instance))
                continue;
            const uint32_t count = instance.mesh->GetVertexCount();
            uint8_t* at = dest.pointer + size_t(first) * dest.stride;
            int foundSet = 0;
            if (const Mesh* source = FindUVSource(instance, k, foundSet))
            {
                const Mesh::Cursor from = source->GetUVStream(foundSet);
                const int sourceDimension = source->GetVertexData().GetChannel(kShaderChannelTexCoord0 + foundSet).dimension;
                CopyChannelPadded(from.pointer, from.stride, sourceDimension, at, dest.stride, destDimension, count);
            }
            else
                for (uint32_t v = 0; v < count; ++v)
                    std::memset(at + size_t(v) * dest.stride, 0, sizeof(float) * size_t(destDimension));
            const Vector4f* scaleOffset = k == 1   ? &instance.lightmapScaleOffset
                                          : k == 2 ? &instance.realtimeLightmapScaleOffset
                                                   : nullptr;
            if (scaleOffset != nullptr && destDimension >= 2 && !IsIdentityScaleOffset(*scaleOffset))
                for (uint32_t v = 0; v < count; ++v)
                {
                    float uv[2];
                    uint8_t* p = at + size_t(v) * dest.stride;
                    std::memcpy(uv, p, sizeof(uv));
                    uv[0] = uv[0] * scaleOffset->x + scaleOffset->z;
                    uv[1] = uv[1] * scaleOffset->y + scaleOffset->w;
                    std::memcpy(p, uv, sizeof(uv));
                }
            first += count;
        }
    }

    // Colours, read as RGBA bytes whatever their stored order or format.
    if (const Mesh::Cursor colors = target.GetColor32Stream(); colors.pointer != nullptr)
    {
        dynamic_array<ColorRGBA32> staging(kMemTempAlloc);
        first = 0;
        for (const CombineInstance& instance : instances)
        {
            if (!IsCombineInstanceValid(instance))
                continue;
            const uint32_t count = instance.mesh->GetVertexCount();
            const Mesh& source = SelectChannelSource(instance, kShaderChannelColor);
            if (!source.HasChannel(kShaderChannelColor))
                ForEachCombinedVertex(colors, first, count, [](uint8_t* at, uint32_t) { std::memset(at, 0xFF, 4); });
            else
            {
                staging.resize_initialized(count, ColorRGBA32(255, 255, 255, 255));
                source.GetColors32(staging.data());
                ForEachCombinedVertex(colors, first, count,
                              [&](uint8_t* at, uint32_t v) { std::memcpy(at, &staging[v], sizeof(ColorRGBA32)); });
            }
            first += count;
        }
        target.SwizzleColorsForDevice(true);
    }

    if (carriesSkin)
        CombineBoneWeightsAndBindPoses(instances, target);
    target.SetChannelsDirty(combined, false);
    return true;
}

void CombineBoneWeightsAndBindPoses(const CombineInstances& instances, Mesh& target)
{
    SharedMeshData& out = *target.GetSharedMeshData();
    dynamic_array<uint32_t>& hashes = target.GetBoneNameHashes();
    size_t vertexBase = 0, bindPoseBase = 0;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        Mesh& mesh = *instance.mesh;
        const SharedMeshData& in = *mesh.GetSharedMeshData();
        const size_t count = mesh.GetVertexCount();
        const size_t poses = in.m_BindPose.size();
        if (vertexBase + count > out.m_BoneWeights.size() || bindPoseBase + poses > out.m_BindPose.size())
            break; // the arrays were sized for other records
        if (in.HasBoneWeights() && in.m_BoneWeights.size() >= count)
            for (size_t v = 0; v < count; ++v)
            {
                BoneInfluence influence = in.m_BoneWeights[v];
                for (int32_t& bone : influence.boneIndex)
                    bone += int32_t(bindPoseBase);
                out.m_BoneWeights[vertexBase + v] = influence;
            }
        else
            std::fill(out.m_BoneWeights.begin() + vertexBase, out.m_BoneWeights.begin() + vertexBase + count,
                      BoneInfluence());
        std::copy(in.m_BindPose.begin(), in.m_BindPose.end(), out.m_BindPose.begin() + bindPoseBase);
        dynamic_array<uint32_t>& own = mesh.GetBoneNameHashes();
        if (own.size() == poses)
            std::copy(own.begin(), own.end(), hashes.begin() + bindPoseBase);
        else
            std::fill(hashes.begin() + bindPoseBase, hashes.begin() + bindPoseBase + poses, 0u);
        vertexBase += count;
        bindPoseBase += poses;
    }
    // The first record's mesh names the root bone; a first record without one (static batching
    // may pass it) leaves it to the first record that has a mesh.
    for (const CombineInstance& instance : instances)
        if (instance.mesh != nullptr)
        {
            target.SetRootBoneNameHash(instance.mesh->GetRootBoneNameHash());
            break;
        }
    target.ReleaseSkinCaches();
}

namespace
{
// Appends the record's triangles, raised by its index base, reversed under a mirroring transform.
void AppendInstanceTriangles(const CombineInstance& instance, bool useVertexOffsets, uint32_t& runningBase,
                             std::vector<uint32_t>& scratch, std::vector<uint32_t>& out)
{
    if (!IsCombineInstanceValid(instance))
        return;
    const uint32_t base = useVertexOffsets ? uint32_t(std::max(instance.vertexOffset, 0)) : runningBase;
    if (!useVertexOffsets)
        runningBase += instance.mesh->GetVertexCount();
    instance.mesh->GetTrianglesOfSubMesh(scratch, instance.subMeshIndex);
    const size_t start = out.size();
    for (uint32_t index : scratch)
        out.push_back(index + base);
    if (LinearPartDeterminant(instance.transform) < 0.0f)
        std::reverse(out.begin() + std::ptrdiff_t(start), out.end());
}

// Sets one sub-mesh as a triangle list. The indices go in as 32-bit values, so one past the
// 16-bit range is refused by the index check instead of wrapping onto another vertex.
void SetSubMeshTriangles(Mesh& target, int subMesh, const std::vector<uint32_t>& triangles)
{
    target.SetIndices(static_cast<const void*>(triangles.data()), uint32_t(triangles.size()), subMesh,
                      kPrimitiveTriangles, 0u);
}
} // namespace

void CombineMeshIndices(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets)
{
    size_t capacity = 0;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        const SubMesh& sub = instance.mesh->GetSubMesh(instance.subMeshIndex);
        const size_t e = std::max(sub.indexCount, sub.triangulatedIndexCount);
        capacity = mergeSubMeshes ? capacity + e : std::max(capacity, e);
    }
    std::vector<uint32_t> scratch, triangles;
    scratch.reserve(capacity);
    triangles.reserve(capacity);
    uint32_t runningBase = 0;
    if (mergeSubMeshes)
    {
        target.SetSubMeshCount(1, true);
        for (const CombineInstance& instance : instances)
            AppendInstanceTriangles(instance, useVertexOffsets, runningBase, scratch, triangles);
        SetSubMeshTriangles(target, 0, triangles);
        return;
    }
    target.SetSubMeshCount(int(instances.size()), true);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        triangles.clear();
        AppendInstanceTriangles(instances[i], useVertexOffsets, runningBase, scratch, triangles);
        SetSubMeshTriangles(target, int(i), triangles);
    }
}

void Mesh::CombineMeshes(const CombineInstances& instances, bool mergeSubMeshes, bool useMatrices)
{
    char message[512];
    if (!GetIsReadable())
    {
        std::snprintf(message, sizeof(message), "Cannot combine into mesh that does not allow access: %s", GetName());
        LogCombineMessage(message, kLogModeError, *this);
        return;
    }
    CombineInstances valid;
    valid.reserve(instances.size());
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& instance = instances[i];
        Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
        {
            std::snprintf(message, sizeof(message), "Combine mesh instance %zu is null.", i);
            LogCombineMessage(message, kLogModeWarning, *this);
            continue;
        }
        if (mesh == this)
        {
            std::snprintf(message, sizeof(message),
                          "Cannot combine into a mesh that is also in the CombineInstances input: %s", GetName());
            LogCombineMessage(message, kLogModeError, *this);
            return;
        }
        if (instance.subMeshIndex < 0 || instance.subMeshIndex >= mesh->GetSubMeshCount())
        {
            std::snprintf(message, sizeof(message), "Submesh index %d is invalid for mesh %s.", instance.subMeshIndex,
                          mesh->GetName());
            LogCombineMessage(message, kLogModeWarning, *this);
            continue;
        }
        if (mesh->GetIsReadable() && mesh->GetVertexCount() == 0)
            continue;
        if (!mesh->GetIsReadable())
        {
            std::snprintf(message, sizeof(message), "Cannot combine mesh that does not allow access: %s",
                          mesh->GetName());
            LogCombineMessage(message, kLogModeWarning, *this);
            continue;
        }
        if (!IsCombineInstanceValid(instance))
        {
            std::snprintf(message, sizeof(message), "Cannot combine mesh: %s", mesh->GetName());
            LogCombineMessage(message, kLogModeWarning, *this);
            continue;
        }
        valid.push_back(instance);
    }
    // The name is copied: combining replaces nothing of it, but the vertex pass sets it again.
    const core::string name = GetName();
    if (!CombineMeshVertices(valid, name.c_str(), *this, useMatrices))
        return;
    CombineMeshIndices(valid, *this, mergeSubMeshes, false);
    RecalculateBounds();
    ConvertUnsupportedVertexFormats();
}

namespace StaticBatchingUtility
{
Mesh* InternalCombineVertices(const CombineInstances& instances, const char* name)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    mesh->Reset();
    if (!CombineMeshVertices(instances, name, *mesh, true))
    {
        DeleteObjectImmediate(mesh);
        return nullptr;
    }
    return mesh;
}

void InternalCombineIndices(const CombineInstances& instances, Mesh& combinedMesh)
{
    CombineMeshIndices(instances, combinedMesh, false, true);
    combinedMesh.SetIsReadable(false);
    combinedMesh.SetKeepIndices(true);
    combinedMesh.AwakeFromLoad(kDefaultAwakeFromLoad);
}
} // namespace StaticBatchingUtility
