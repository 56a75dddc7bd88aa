/*
 * Merges the vertices and triangles of several mesh records into one target mesh. A vertex pass
 * counts vertices, settles the union of channels, lays out the target and fills it record by
 * record; an index pass then appends each record's triangles, shifted to where its vertices
 * landed. Both passes skip records by the same validity test and keep list order, so their running
 * vertex offsets agree. Mesh::CombineMeshes filters and reports bad records before running both
 * passes, while the static batching functions run them separately and take the offsets from the
 * records.
 */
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
// A plain length: NormalizedOrZeroVector squares it before comparing it with a squared length.
constexpr float kZeroLength = 1e-5f;

// The comparison is exact. Scale (1, 1) with offset (0, 0) means the UVs can stay as copied and
// that no extra UV set is needed to hold a transformed copy.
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
    // The mesh is dereferenced without a check, so callers test the record with
    // IsCombineInstanceValid first.
    return *instance.mesh;
}

// Null yields an empty mask, so the optional additional streams can be or-ed in without a test of
// their own.
uint32_t CombineChannelsOf(const Mesh* mesh)
{
    return mesh != nullptr ? mesh->GetAvailableChannels() : 0u;
}

// Weights without bind poses do not count as a skin, so such a mesh alone will not give the target
// skin arrays.
bool CombineCarriesSkin(const Mesh& mesh)
{
    const SharedMeshData& data = *mesh.GetSharedMeshData();
    return data.HasBoneWeights() && !data.m_BindPose.empty();
}

// Determinant of the upper 3x3 part, with elements 0-2, 4-6 and 8-10 as its columns. Translation
// plays no part. A negative result means the transform mirrors: a scale of (-1, 1, 1) gives -1.
float LinearPartDeterminant(const Matrix4x4f& m)
{
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
           m[8] * (m[1] * m[6] - m[2] * m[5]);
}

// Component by component: a whole-vector copy through a stack record stalls the following load.
inline float LoadFloat(const uint8_t* p)
{
    // Copying the bytes avoids reading a float through a byte pointer, which would break the
    // aliasing rules and could be misaligned.
    float f;
    std::memcpy(&f, p, sizeof(f));
    return f;
}
inline void StoreFloat(uint8_t* p, float f)
{
    std::memcpy(p, &f, sizeof(f));
}
inline Vector3f LoadCombinedVector3(const uint8_t* p)
{
    return Vector3f(LoadFloat(p), LoadFloat(p + 4), LoadFloat(p + 8));
}
inline void StoreCombinedVector3(uint8_t* p, const Vector3f& v)
{
    StoreFloat(p, v.x);
    StoreFloat(p + 4, v.y);
    StoreFloat(p + 8, v.z);
}

// Vectors too short to have a usable direction become zero, which also keeps the division below
// away from zero.
inline Vector3f NormalizedOrZeroVector(const Vector3f& v)
{
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared <= kZeroLength * kZeroLength)
        return Vector3f(0, 0, 0);
    const float inverse = 1.0f / std::sqrt(squared);
    return Vector3f(v.x * inverse, v.y * inverse, v.z * inverse);
}

// How normals and tangents of one record are brought into the combined space.
struct DirectionTransform
{
    Matrix3x3f tangents;       // the 3x3 part, divided by its first axis length under uniform scale
    Matrix3x3f normals;        // the same, or its inverse transpose under non-uniform scale
    bool renormalize = false;  // non-uniform scale
};

// Built once per record and then applied to each of its vertices. Under a uniform scale of 2 the
// first axis (2, 0, 0) has length 2, and dividing by it leaves a pure rotation, so unit vectors
// stay unit length without a square root per vertex.
DirectionTransform MakeDirectionTransform(const Matrix4x4f& transform)
{
    DirectionTransform result;
    result.tangents.FromMatrix4x4(transform);
    const int scale = ClassifyMatrixScale(transform, kScaleTolerance);
    if (scale == kUniformScale)
    {
        const float axis = Magnitude(Vector3f(transform[0], transform[1], transform[2]));
        // A matrix that collapses everything to zero has no axis length to divide by and is kept
        // as it is.
        if (axis > 0.0f)
            for (float& e : result.tangents.m_Data)
                e /= axis;
    }
    // Copied before the inversion below, so that tangents keep the plain matrix; they follow the
    // surface, while normals must stay perpendicular to it.
    result.normals = result.tangents;
    if (scale == kNonUniformScale)
    {
        // With a scale of (2, 1, 1) a normal (1, 1, 0) becomes (0.5, 1, 0), tilting away from the
        // stretched axis. Its length is no longer 1, hence the renormalize flag.
        result.normals.InvertTranspose();
        result.renormalize = true;
    }
    return result;
}

// Calls fill with the address of each combined vertex and its index within the record. That index
// starts at 0 whatever first is, so it can be used directly on the record's source data.
template <typename Fill>
void ForEachCombinedVertex(Mesh::Cursor dest, uint32_t first, uint32_t count, Fill&& fill)
{
    uint8_t* at = dest.pointer + size_t(first) * dest.stride;
    for (uint32_t v = 0; v < count; ++v, at += dest.stride)
        fill(at, v);
}

// Copies source components of float UVs into the combined dimension, zeros after them. Component
// by component: a variable-size copy per vertex costs more than the loop.
void CopyChannelPadded(const uint8_t* source, uint32_t sourceStride, int sourceDimension, uint8_t* dest,
                       uint32_t destStride, int destDimension, uint32_t count)
{
    // A two-component source going into four components copies x and y and then writes zeros to
    // the other two. A wider source would lose its extra components.
    const int copied = std::min(sourceDimension, destDimension);
    for (uint32_t v = 0; v < count; ++v, source += sourceStride, dest += destStride)
    {
        int c = 0;
        for (; c < copied; ++c)
            std::memcpy(dest + sizeof(float) * size_t(c), source + sizeof(float) * size_t(c), sizeof(float));
        for (; c < destDimension; ++c)
            std::memset(dest + sizeof(float) * size_t(c), 0, sizeof(float));
    }
}

// The float UV set that feeds combined set k of a record: set k, else the nearest lower one.
const Mesh* FindUVSource(const CombineInstance& instance, int set, int& foundSet)
{
    // Walks down from the wanted set. For set 2 of a record that has only set 0, sets 2 and 1 have
    // dimension 0 and are passed over, and set 0 is returned. foundSet is written only on success.
    for (int s = set; s >= 0; --s)
    {
        const int channel = kShaderChannelTexCoord0 + s;
        const Mesh& source = SelectChannelSource(instance, channel);
        const ChannelInfo& info = source.GetVertexData().GetChannel(channel);
        if (info.dimension != 0 && info.format == kChannelFormatFloat &&
            source.GetChannelCursor(channel, kChannelFormatFloat, 1).pointer != nullptr)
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
    // The total is 64-bit so that the sum over many meshes is compared before it is narrowed. A
    // total equal to the limit is still accepted.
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

// Counts just the records that the later passes will write, so the target gets exactly the
// vertices that are filled.
uint64_t TotalVertexCount(const CombineInstances& instances)
{
    uint64_t total = 0;
    for (const CombineInstance& instance : instances)
        if (IsCombineInstanceValid(instance))
            total += instance.mesh->GetVertexCount();
    return total;
}
} // namespace

// The one test that decides whether a record takes part, shared by counting, vertex, skin and
// index passes. Changing it for one pass alone would shift the offsets of every later record.
bool IsCombineInstanceValid(const CombineInstance& instance)
{
    const Mesh* mesh = instance.mesh;
    if (mesh == nullptr || mesh->GetVertexData().GetDataPtr() == nullptr)
        return false;
    if (instance.subMeshIndex < 0 || instance.subMeshIndex >= mesh->GetSubMeshCount())
        return false;
    // Additional streams need the mesh's vertex count because the copy loops run to that count
    // whichever of the two they read from.
    return instance.additionalVertexStreams == nullptr ||
           instance.additionalVertexStreams->GetVertexCount() == mesh->GetVertexCount();
}

namespace
{
// Writes one record's vertices at first in every combined channel.
void CombineRecordVertices(const CombineInstance& instance, uint32_t first, uint32_t count, bool useMatrices,
                           Mesh::Cursor positions, Mesh::Cursor normals, Mesh::Cursor tangents,
                           const Mesh::Cursor (&uvs)[4], Mesh::Cursor colors, const VertexData& combined,
                           dynamic_array<ColorRGBA32>& staging)
{
    if (positions.pointer != nullptr)
    {
        const Mesh::Cursor source = SelectChannelSource(instance, kShaderChannelVertex).GetPositionStream();
        uint8_t* dest = positions.pointer + size_t(first) * positions.stride;
        // Matrices are applied while copying; without them the three floats are copied as stored.
        // If the record has no position data, its slice of the target is left unwritten.
        if (source.pointer != nullptr && useMatrices)
            TransformPointArrayStrided(instance.transform, reinterpret_cast<const float*>(source.pointer),
                                       int(source.stride), reinterpret_cast<float*>(dest), int(positions.stride),
                                       int(count));
        else if (source.pointer != nullptr)
            for (uint32_t v = 0; v < count; ++v)
                std::memcpy(dest + size_t(v) * positions.stride, source.pointer + size_t(v) * source.stride,
                            sizeof(Vector3f));
    }

    // The default value is never read: both direction branches look at it only when useMatrices is
    // set.
    const DirectionTransform directions = useMatrices ? MakeDirectionTransform(instance.transform) : DirectionTransform();
    if (normals.pointer != nullptr)
    {
        const Mesh::Cursor source = SelectChannelSource(instance, kShaderChannelNormal).GetNormalStream();
        // A record without normals gets a constant up vector, not passed through its matrix,
        // because the target has the channel as soon as one record brings it.
        if (source.pointer == nullptr)
            ForEachCombinedVertex(normals, first, count,
                                  [](uint8_t* at, uint32_t) { StoreCombinedVector3(at, Vector3f(0, 1, 0)); });
        else if (!useMatrices)
            ForEachCombinedVertex(normals, first, count, [&](uint8_t* at, uint32_t v) {
                StoreCombinedVector3(at, LoadCombinedVector3(source.pointer + size_t(v) * source.stride));
            });
        else
            ForEachCombinedVertex(normals, first, count, [&](uint8_t* at, uint32_t v) {
                Vector3f n = directions.normals.MultiplyVector3(
                    LoadCombinedVector3(source.pointer + size_t(v) * source.stride));
                // Needed only after the inverse transpose; in the other cases the matrix already
                // keeps the length of the normal.
                if (directions.renormalize)
                    n = NormalizedOrZeroVector(n);
                StoreCombinedVector3(at, n);
            });
    }
    if (tangents.pointer != nullptr)
    {
        const Mesh::Cursor source = SelectChannelSource(instance, kShaderChannelTangent).GetTangentStream();
        if (source.pointer == nullptr)
            ForEachCombinedVertex(tangents, first, count, [](uint8_t* at, uint32_t) {
                // The same kind of fill for missing tangents: the x axis, with 1 as the fourth
                // component.
                const Vector4f t(1, 0, 0, 1);
                std::memcpy(at, &t, sizeof(t));
            });
        else
            ForEachCombinedVertex(tangents, first, count, [&](uint8_t* at, uint32_t v) {
                const uint8_t* from = source.pointer + size_t(v) * source.stride;
                if (!useMatrices)
                {
                    std::memcpy(at, from, sizeof(Vector4f));
                    return;
                }
                Vector3f xyz = directions.tangents.MultiplyVector3(LoadCombinedVector3(from));
                if (directions.renormalize)
                    xyz = NormalizedOrZeroVector(xyz);
                StoreCombinedVector3(at, xyz);
                // Only the first three components are a direction. The fourth goes around the
                // matrix and the normalisation and is copied as stored.
                StoreFloat(at + 12, LoadFloat(from + 12));
            });
    }

    // UV sets, with the lightmap scale-offsets of the second and third.
    for (int k = 0; k < 4; ++k)
    {
        const Mesh::Cursor dest = uvs[k];
        if (dest.pointer == nullptr)
            continue;
        // Taken from the target rather than the source, since a combined set can be wider than
        // what this record supplies.
        const int destDimension = combined.GetChannel(kShaderChannelTexCoord0 + k).dimension;
        uint8_t* at = dest.pointer + size_t(first) * dest.stride;
        int foundSet = 0;
        if (const Mesh* source = FindUVSource(instance, k, foundSet))
        {
            const Mesh::Cursor from = source->GetChannelCursor(kShaderChannelTexCoord0 + foundSet, kChannelFormatFloat, 1);
            const int sourceDimension = source->GetVertexData().GetChannel(kShaderChannelTexCoord0 + foundSet).dimension;
            CopyChannelPadded(from.pointer, from.stride, sourceDimension, at, dest.stride, destDimension, count);
        }
        else
            for (uint32_t v = 0; v < count; ++v)
                std::memset(at + size_t(v) * dest.stride, 0, sizeof(float) * size_t(destDimension));
        // Only sets 1 and 2 have a scale-offset. It is applied after the copy, so it also works on
        // coordinates borrowed from a lower set.
        const Vector4f* scaleOffset = k == 1   ? &instance.lightmapScaleOffset
                                      : k == 2 ? &instance.realtimeLightmapScaleOffset
                                               : nullptr;
        // The two lines below need two components to write to. With scale (0.5, 0.5) and offset
        // (0.25, 0), a coordinate (0.5, 0.5) becomes (0.5, 0.25). A record without any source had
        // zeros written above, so its vertices all end up at the offset itself.
        if (scaleOffset != nullptr && destDimension >= 2 && !IsIdentityScaleOffset(*scaleOffset))
            for (uint32_t v = 0; v < count; ++v)
            {
                uint8_t* p = at + size_t(v) * dest.stride;
                StoreFloat(p, LoadFloat(p) * scaleOffset->x + scaleOffset->z);
                StoreFloat(p + 4, LoadFloat(p + 4) * scaleOffset->y + scaleOffset->w);
            }
    }

    // Colours, read as RGBA bytes whatever their stored order or format.
    if (colors.pointer != nullptr)
    {
        // Missing colours become opaque white, which leaves a colour multiplied by them unchanged.
        const Mesh& source = SelectChannelSource(instance, kShaderChannelColor);
        if (!source.HasChannel(kShaderChannelColor))
            ForEachCombinedVertex(colors, first, count, [](uint8_t* at, uint32_t) { std::memset(at, 0xFF, 4); });
        else
        {
            // Colours are gathered into a packed array first and then spread out, since the
            // target's vertices are a stride apart. The array belongs to the caller and is reused
            // from record to record.
            staging.resize_initialized(count, ColorRGBA32(255, 255, 255, 255));
            source.GetColors32(staging.data());
            ForEachCombinedVertex(colors, first, count,
                                  [&](uint8_t* at, uint32_t v) { std::memcpy(at, &staging[v], sizeof(ColorRGBA32)); });
        }
    }
}
} // namespace

// Returns false only when the vertex total is too large. That check comes before the target is
// first changed, so a refused target keeps its contents.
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
    // First walk over the records: collects the channel mask, the widest dimension of each UV set
    // and the number of bind poses, all of which must be known before the target is laid out.
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        // A channel counts if either the mesh or its additional streams have it; the dimension is
        // then read from whichever of the two will supply the data.
        uint32_t own = CombineChannelsOf(instance.mesh) | CombineChannelsOf(instance.additionalVertexStreams);
        int dimension[4];
        for (int k = 0; k < 4; ++k)
        {
            const int channel = kShaderChannelTexCoord0 + k;
            dimension[k] = SelectChannelSource(instance, channel).GetVertexData().GetChannel(channel).dimension;
        }
        const bool hasUV0 = (own & CombineChannelBit(kShaderChannelTexCoord0)) != 0;
        // A record with only UV set 0 but a lightmap scale-offset needs a second set to store the
        // transformed copy. Claiming the channel here makes the target allocate it, and the vertex
        // pass later fills it from set 0.
        if (hasUV0 && (own & CombineChannelBit(kShaderChannelTexCoord1)) == 0 && !IsIdentityScaleOffset(instance.lightmapScaleOffset))
        {
            own |= CombineChannelBit(kShaderChannelTexCoord1);
            dimension[1] = dimension[0];
        }
        // Likewise for the third set and the realtime lightmap.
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
    // A set may be filled from a lower one, so it must be at least as wide. Dimensions {3, 2, 0,
    // 0} become {3, 3, 3, 3}; otherwise a record falling back from set 1 to a three-component set
    // 0 would lose its third component. Sets that no record asked for stay out of the mask.
    for (int k = 1; k < 4; ++k)
        uvDimension[k] = std::max(uvDimension[k], uvDimension[k - 1]);
    for (int k = 0; k < 4; ++k)
        if (uvDimension[k] != 0)
            formats[size_t(kShaderChannelTexCoord0 + k)] = ChannelFormat{kChannelFormatFloat, uint8_t(uvDimension[k])};

    target.Clear(true);
    // Any skinned record switches the whole target to the skinned stream layout; otherwise the
    // target keeps the layout it reports after the clear.
    target.ResizeVertices(total, mask, mask, formats, carriesSkin ? kSkinnedStreamLayout : target.GetStreamsLayout());
    target.SetName(name != nullptr ? name : "");
    // Paired with SwizzleColorsForDevice below: between the two calls colours are written as RGBA
    // bytes.
    target.RestoreColorOrder(false);
    SharedMeshData& out = *target.GetSharedMeshData();
    if (carriesSkin)
    {
        // Weights are per vertex, while bind poses and bone name hashes run in parallel, one hash
        // for each pose. CombineBoneWeightsAndBindPoses relies on these sizes and does not grow
        // the arrays.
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

    // Every channel of one record before the next: a record's slice of the combined vertices
    // stays in cache while its channels are written.
    const Mesh::Cursor positions = target.GetPositionStream();
    const Mesh::Cursor normals = target.GetNormalStream();
    const Mesh::Cursor tangents = target.GetTangentStream();
    const Mesh::Cursor colors = target.GetColor32Stream();
    // Cursors point into the target's vertex data, so they are taken after ResizeVertices. A set
    // the target lacks keeps its default cursor, and the record pass skips sets whose pointer is
    // null.
    Mesh::Cursor uvs[4];
    for (int k = 0; k < 4; ++k)
        if ((combined & CombineChannelBit(kShaderChannelTexCoord0 + k)) != 0)
            uvs[k] = target.GetChannelCursor(kShaderChannelTexCoord0 + k, kChannelFormatFloat, 1);
    // Declared outside the loop so that its storage can serve all the records.
    dynamic_array<ColorRGBA32> staging(kMemTempAlloc);
    uint32_t first = 0;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        const uint32_t count = instance.mesh->GetVertexCount();
        CombineRecordVertices(instance, first, count, useMatrices, positions, normals, tangents, uvs, colors,
                              target.GetVertexData(), staging);
        // Advances by the mesh's full vertex count, even though a record names one sub-mesh,
        // because all its vertices were copied. The index pass advances its base in the same way.
        first += count;
    }
    if (colors.pointer != nullptr)
        target.SwizzleColorsForDevice(true);

    if (carriesSkin)
        CombineBoneWeightsAndBindPoses(instances, target);
    target.SetChannelsDirty(combined, false);
    return true;
}

// Concatenates the skins in record order. The target's weight, pose and hash arrays must already
// have their final sizes, as CombineMeshVertices sets them.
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
        // A record without enough weights gets default influences, so its vertices still take up
        // their places and later records stay aligned.
        if (in.HasBoneWeights() && in.m_BoneWeights.size() >= count)
            for (size_t v = 0; v < count; ++v)
            {
                BoneInfluence influence = in.m_BoneWeights[v];
                // Bone indices refer to a mesh's own pose list. If earlier records brought 3
                // poses, this record's bone 1 becomes bone 4 in the combined list. The change is
                // made on a copy, so the source mesh keeps its indices.
                for (int32_t& bone : influence.boneIndex)
                    bone += int32_t(bindPoseBase);
                out.m_BoneWeights[vertexBase + v] = influence;
            }
        else
            std::fill(out.m_BoneWeights.begin() + vertexBase, out.m_BoneWeights.begin() + vertexBase + count,
                      BoneInfluence());
        std::copy(in.m_BindPose.begin(), in.m_BindPose.end(), out.m_BindPose.begin() + bindPoseBase);
        dynamic_array<uint32_t>& own = mesh.GetBoneNameHashes();
        // Hashes are copied only when there is one for each pose; a partial list could not be
        // matched to the poses, so zeros stand in.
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
    // Comes last, once the weights, poses and root bone that skinning depends on have changed.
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
    // Either the record states where its vertices start, with negative values raised to 0, or the
    // base is the sum of the vertex counts before it. After a record of 4 vertices, index 2 of the
    // next one becomes 6.
    const uint32_t base = useVertexOffsets ? uint32_t(std::max(instance.vertexOffset, 0)) : runningBase;
    if (!useVertexOffsets)
        runningBase += instance.mesh->GetVertexCount();
    instance.mesh->GetTrianglesOfSubMesh(scratch, instance.subMeshIndex);
    // Marks where this record's part of out begins, so that the reversal below leaves triangles of
    // earlier records alone.
    const size_t start = out.size();
    out.resize(start + scratch.size());
    uint32_t* written = out.data() + start;
    for (size_t i = 0; i < scratch.size(); ++i)
        written[i] = scratch[i] + base;
    // Mirroring turns front faces into back faces. Reversing the whole slice flips each triangle's
    // winding as well as the triangle order: 0 1 2 3 4 5 becomes 5 4 3 2 1 0, that is (5, 4, 3)
    // and (2, 1, 0).
    if (LinearPartDeterminant(instance.transform) < 0.0f)
        std::reverse(out.begin() + std::ptrdiff_t(start), out.end());
}

// Sets one sub-mesh as a triangle list. The indices go in as 32-bit values, so one past the
// 16-bit range is refused by the index check instead of wrapping onto another vertex.
void SetSubMeshTriangles(Mesh& target, int subMesh, const std::vector<uint32_t>& triangles, bool computeBounds)
{
    target.SetIndices(static_cast<const void*>(triangles.data()), uint32_t(triangles.size()), subMesh,
                      kPrimitiveTriangles, computeBounds ? 0u : uint32_t(kMeshIndicesKeepBounds));
}
} // namespace

namespace
{
// computeBounds false leaves the sub-meshes' boxes to a RecalculateBounds that follows.
void CombineMeshIndicesImpl(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes,
                            bool useVertexOffsets, bool computeBounds)
{
    // Sizes the buffers once. Merged triangles pile up in one list, so the counts add up; separate
    // sub-meshes reuse the list, so the largest is enough. Records of 300 and 600 indices reserve
    // 900 or 600.
    size_t capacity = 0;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        const SubMesh& sub = instance.mesh->GetSubMesh(instance.subMeshIndex);
        // A sub-mesh that is not stored as a triangle list can grow when converted to one, so the
        // larger count is taken.
        const size_t e = std::max(sub.indexCount, sub.triangulatedIndexCount);
        capacity = mergeSubMeshes ? capacity + e : std::max(capacity, e);
    }
    std::vector<uint32_t> scratch, triangles;
    scratch.reserve(capacity);
    triangles.reserve(capacity);
    // Shared by all the calls below, also when each record gets its own sub-mesh, since the
    // vertices lie in one buffer either way.
    uint32_t runningBase = 0;
    if (mergeSubMeshes)
    {
        target.SetSubMeshCount(1, true);
        for (const CombineInstance& instance : instances)
            AppendInstanceTriangles(instance, useVertexOffsets, runningBase, scratch, triangles);
        SetSubMeshTriangles(target, 0, triangles, computeBounds);
        return;
    }
    // One sub-mesh for each record, invalid ones included. Those append nothing and get an empty
    // sub-mesh, so sub-mesh i still belongs to record i.
    target.SetSubMeshCount(int(instances.size()), true);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        triangles.clear();
        AppendInstanceTriangles(instances[i], useVertexOffsets, runningBase, scratch, triangles);
        SetSubMeshTriangles(target, int(i), triangles, computeBounds);
    }
}
} // namespace

void CombineMeshIndices(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets)
{
    // Bounds are computed for each sub-mesh here because this function does not recalculate them
    // afterwards.
    CombineMeshIndicesImpl(instances, target, mergeSubMeshes, useVertexOffsets, true);
}

// Problems with single records are logged as warnings and the record is dropped; an unreadable
// target, or a target that is also an input, is an error and ends the call before anything is
// changed.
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
        // The vertex pass clears the target before it reads the sources, so a mesh combined into
        // itself would lose its data first.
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
        // Empty meshes are dropped without a message. This has to come before the general test
        // below, which could otherwise warn about their missing vertex data.
        if (mesh->GetIsReadable() && mesh->GetVertexCount() == 0)
            continue;
        if (!mesh->GetIsReadable())
        {
            std::snprintf(message, sizeof(message), "Cannot combine mesh that does not allow access: %s",
                          mesh->GetName());
            LogCombineMessage(message, kLogModeWarning, *this);
            continue;
        }
        // The earlier checks have their own messages, so what is left here is a mesh without
        // vertex data or additional streams with a different vertex count.
        if (!IsCombineInstanceValid(instance))
        {
            std::snprintf(message, sizeof(message), "Cannot combine mesh: %s", mesh->GetName());
            LogCombineMessage(message, kLogModeWarning, *this);
            continue;
        }
        // Positions can shift: if the second of three inputs is null, the third becomes record 1,
        // and sub-mesh 1 when sub-meshes are not merged.
        valid.push_back(instance);
    }
    // The name is copied: combining replaces nothing of it, but the vertex pass sets it again.
    const core::string name = GetName();
    // The reason for a refusal has already been logged, and the target still holds its old
    // geometry.
    if (!CombineMeshVertices(valid, name.c_str(), *this, useMatrices))
        return;
    // Uses running offsets, since the vertex pass has just laid out this same list, and leaves the
    // boxes to RecalculateBounds on the next line.
    CombineMeshIndicesImpl(valid, *this, mergeSubMeshes, false, false);
    RecalculateBounds();
    ConvertUnsupportedVertexFormats();
}

namespace StaticBatchingUtility
{
// Creates a new mesh and hands it to the caller, or returns null if there are too many vertices.
// Invalid records are skipped without a message. The mesh has no combined triangles until
// InternalCombineIndices is run on it.
Mesh* InternalCombineVertices(const CombineInstances& instances, const char* name)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    mesh->Reset();
    if (!CombineMeshVertices(instances, name, *mesh, true))
    {
        // The mesh was already created as an object, so it has to be destroyed here; the caller
        // gets no pointer to it.
        DeleteObjectImmediate(mesh);
        return nullptr;
    }
    return mesh;
}

// Each record becomes its own sub-mesh. Its vertexOffset must hold the position of its mesh's
// vertices in combinedMesh, so records may come in a different order from the one used for the
// vertices.
void InternalCombineIndices(const CombineInstances& instances, Mesh& combinedMesh)
{
    CombineMeshIndices(instances, combinedMesh, false, true);
    // Access is closed only after the indices are written, and both flags are set before
    // AwakeFromLoad runs so that it sees their final values.
    combinedMesh.SetIsReadable(false);
    combinedMesh.SetKeepIndices(true);
    combinedMesh.AwakeFromLoad(kDefaultAwakeFromLoad);
}
} // namespace StaticBatchingUtility
