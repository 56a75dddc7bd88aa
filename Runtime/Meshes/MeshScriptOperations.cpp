// What scripts and engine code do to a mesh's vertex channels, bone weights and bind poses, the
// clearing and recalculation of a mesh, and the conversions of its channels into caller arrays.
// Every operation makes the payload private before it changes it. Main thread.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cmath>
#include <cstdio>

namespace
{
const char* const kChannelNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv",
                                                        "uv2",      "uv3",     "uv4",    "tangents"};
constexpr uint32_t kMaxVertexCount = 65535;

Vector3f ReadVector3(const uint8_t* p)
{
    Vector3f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
} // namespace

bool Mesh::CheckChannelCount(int channel, uint32_t count) const
{
    if (count == GetVertexCount())
        return true;
    char message[192];
    std::snprintf(message, sizeof(message),
                  "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                  kChannelNames[channel]);
    ErrorString(message);
    return false;
}

void Mesh::EnsureChannel(int channel, ChannelFormat format)
{
    const ChannelInfo& info = GetVertexData().GetChannel(channel);
    if (info.dimension != 0 && info.format == format.format && info.dimension == format.dimension)
        return;
    ChannelFormats formats = GetVertexData().GetChannelFormats();
    formats[size_t(channel)] = format;
    const uint32_t bit = 1u << channel;
    ResizeVertices(GetVertexCount(), GetAvailableChannels() | bit, bit, formats, GetStreamsLayout());
}

void Mesh::RemoveChannel(int channel)
{
    VertexData& data = m_SharedMeshData->m_VertexData;
    if (!data.HasChannel(channel))
        return;
    data.Resize(data.GetVertexCount(), 0, 1u << channel, GetStreamsLayout(), kDefaultVertexChannelFormats);
}

void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    if (count > kMaxVertexCount)
    {
        // The message names the limit scripts were always told; the limit is that of 16-bit indices.
        LogMeshError("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
        return;
    }
    const uint32_t current = GetVertexCount();
    if (count < current)
    {
        const SharedMeshData& data = *m_SharedMeshData;
        const uint8_t* bytes = data.m_IndexBuffer.data();
        for (size_t i = 0; i + 1 < data.m_IndexBuffer.size(); i += 2)
        {
            uint16_t index;
            std::memcpy(&index, bytes + i, sizeof(index));
            if (index >= count)
            {
                LogMeshError("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                             "referenced by the triangles array.");
                return;
            }
        }
    }
    UnshareMeshData();
    const uint32_t vertexBit = 1u << kShaderChannelVertex;
    if (count != current)
    {
        ResizeVertices(count, GetAvailableChannels() | vertexBit, 0, kDefaultVertexChannelFormats, GetStreamsLayout());
        const uint32_t others = GetAvailableChannels() & ~vertexBit;
        if (current > 0 && count > current && others != 0)
            SetChannelDefaults(current, count - current, others);
    }
    if (!GetVertexData().HasChannel(kShaderChannelVertex))
        EnsureChannel(kShaderChannelVertex, kDefaultVertexChannelFormats[kShaderChannelVertex]);
    VertexData& data = m_SharedMeshData->m_VertexData;
    if (uint8_t* dest = data.GetChannelDataPtr(kShaderChannelVertex); dest != nullptr && positions != nullptr)
    {
        const uint32_t stride = data.GetChannelStride(kShaderChannelVertex);
        const uint32_t n = std::min(data.GetVertexCount(), count);
        for (uint32_t v = 0; v < n; ++v)
            std::memcpy(dest + size_t(v) * stride, positions + v, sizeof(Vector3f));
    }
    m_Flags |= kMeshVertexDataDirty;
    m_CollisionMesh.MarkDirtyIfShaped();
    m_CachedBonesAABB.clear();
    NotifyObjectUsers(kOnDidModifyMesh);
    if (count != current)
        RecalculateBounds();
}

namespace
{
// Copies count elements of size bytes into a strided channel.
void CopyIntoChannel(VertexData& data, int channel, const void* source, size_t bytes)
{
    uint8_t* dest = data.GetChannelDataPtr(channel);
    if (dest == nullptr)
        return;
    const uint32_t stride = data.GetChannelStride(channel);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        std::memcpy(dest + size_t(v) * stride, from + size_t(v) * bytes, bytes);
}
} // namespace

// Removes the channel for a null or empty array; else checks the count, adds the channel and
// copies the values. False when nothing is to be copied.
#define MESH_CHANNEL_PREAMBLE(channel, values, count, extraOnRemove)                                                \
    UnshareMeshData();                                                                                                 \
    if ((values) == nullptr || (count) == 0)                                                                           \
    {                                                                                                                  \
        RemoveChannel(channel);                                                                                        \
        extraOnRemove;                                                                                                 \
        m_Flags |= kMeshVertexDataDirty;                                                                               \
        NotifyObjectUsers(kOnDidModifyMesh);                                                                           \
        return;                                                                                                        \
    }                                                                                                                  \
    if (!CheckChannelCount(channel, count))                                                                            \
        return;

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    MESH_CHANNEL_PREAMBLE(kShaderChannelNormal, normals, count, (void)0)
    EnsureChannel(kShaderChannelNormal, kDefaultVertexChannelFormats[kShaderChannelNormal]);
    CopyIntoChannel(GetVertexData(), kShaderChannelNormal, normals, sizeof(Vector3f));
    SetChannelsDirty(1u << kShaderChannelNormal, false);
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    MESH_CHANNEL_PREAMBLE(kShaderChannelTangent, tangents, count, (void)0)
    EnsureChannel(kShaderChannelTangent, kDefaultVertexChannelFormats[kShaderChannelTangent]);
    CopyIntoChannel(GetVertexData(), kShaderChannelTangent, tangents, sizeof(Vector4f));
    SetChannelsDirty(1u << kShaderChannelTangent, false);
}

void Mesh::SetUVs(int set, const float* values, int dimension, uint32_t count)
{
    if (set < 0 || set > 3 || dimension < 1 || dimension > 4)
        return;
    const int channel = kShaderChannelTexCoord0 + set;
    MESH_CHANNEL_PREAMBLE(channel, values, count, (void)0)
    EnsureChannel(channel, ChannelFormat{kChannelFormatFloat, uint8_t(dimension)});
    CopyIntoChannel(GetVertexData(), channel, values, sizeof(float) * size_t(dimension));
    SetChannelsDirty(1u << channel, false);
}

void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    MESH_CHANNEL_PREAMBLE(kShaderChannelColor, colors, count, m_Flags &= ~uint32_t(kMeshColorsInDeviceOrder))
    EnsureChannel(kShaderChannelColor, kDefaultVertexChannelFormats[kShaderChannelColor]);
    VertexData& data = GetVertexData();
    CopyIntoChannel(data, kShaderChannelColor, colors, sizeof(ColorRGBA32));
    if (GetGraphicsCaps().vertexColorsBGRA)
    {
        uint8_t* p = data.GetChannelDataPtr(kShaderChannelColor);
        const uint32_t stride = data.GetChannelStride(kShaderChannelColor);
        for (uint32_t v = 0; p != nullptr && v < data.GetVertexCount(); ++v)
            std::swap(p[size_t(v) * stride], p[size_t(v) * stride + 2]);
        m_Flags |= kMeshColorsInDeviceOrder;
    }
    else
        m_Flags &= ~uint32_t(kMeshColorsInDeviceOrder);
    SetChannelsDirty(1u << kShaderChannelColor, false);
}

void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    MESH_CHANNEL_PREAMBLE(kShaderChannelColor, colors, count, m_Flags &= ~uint32_t(kMeshColorsInDeviceOrder))
    EnsureChannel(kShaderChannelColor, ChannelFormat{kChannelFormatFloat, 4});
    const ChannelInfo& info = GetVertexData().GetChannel(kShaderChannelColor);
    if (info.format == kChannelFormatFloat && info.dimension >= 4)
        CopyIntoChannel(GetVertexData(), kShaderChannelColor, colors, sizeof(ColorRGBAf));
    m_Flags &= ~uint32_t(kMeshColorsInDeviceOrder);
    SetChannelsDirty(1u << kShaderChannelColor, false);
}
#undef MESH_CHANNEL_PREAMBLE

void Mesh::SetBindposes(const Matrix4x4f* matrices, uint32_t count)
{
    UnshareMeshData();
    m_SharedMeshData->m_BindPose.assign(matrices, matrices + (matrices != nullptr ? count : 0));
}

bool Mesh::SetBoneWeights(const BoneInfluence* weights, uint32_t count)
{
    UnshareMeshData();
    ReleaseSkinCaches();
    if (count != 0 && count != GetVertexCount())
    {
        LogMeshError("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                     "Mesh.vertices array.");
        return false;
    }
    if (count != 0 && weights != nullptr)
    {
        m_SharedMeshData->m_BoneWeights.assign(weights, weights + count);
        NotifyObjectUsers(kOnDidModifyMesh);
    }
    else
        dynamic_array<BoneInfluence>(kMemVertexData).swap(m_SharedMeshData->m_BoneWeights);
    ConvertUnsupportedVertexFormats();
    return true;
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    const uint32_t channelsBefore = GetAvailableChannels();
    SharedMeshData& data = *m_SharedMeshData;
    data.m_SubMeshes.assign(1, SubMesh());
    m_Shapes.Clear();
    data.m_IndexBuffer.clear();
    if (GetVertexCount() != 0)
    {
        if (keepVertexLayout)
            ResizeVertices(0, channelsBefore, 0, GetVertexData().GetChannelFormats(), GetStreamsLayout());
        else
        {
            VertexData empty;
            data.m_VertexData.Swap(empty);
            empty.Deallocate();
            m_Flags |= kMeshVertexDataDirty;
        }
    }
    if (data.HasBoneWeights())
        dynamic_array<BoneInfluence>(kMemVertexData).swap(data.m_BoneWeights);
    m_Flags &= ~uint32_t(kMeshColorsInDeviceOrder);
    ReleaseSkinCaches();
    SetChannelsDirty(channelsBefore, true);
}

void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    if (GetVertexCount() != 0)
    {
        EnsureChannel(kShaderChannelNormal, kDefaultVertexChannelFormats[kShaderChannelNormal]);
        const Cursor positions = GetPositionStream();
        const Cursor normals = GetNormalStream();
        if (positions.pointer != nullptr && normals.pointer != nullptr)
        {
            std::vector<uint32_t> triangles;
            GetTriangles(triangles);
            const uint32_t vertexCount = GetVertexCount();
            // Positions gathered once into packed floats; the sums accumulate in place.
            std::vector<Vector3f> points(vertexCount);
            for (uint32_t v = 0; v < vertexCount; ++v)
                points[v] = ReadVector3(positions.pointer + size_t(v) * positions.stride);
            std::vector<Vector3f> sums(vertexCount, Vector3f(0, 0, 0));
            const size_t triangleIndices = triangles.size() / 3 * 3;
            for (size_t t = 0; t < triangleIndices; t += 3)
            {
                const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
                if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
                    continue;
                const float* pa = &points[a].x;
                const float* pb = &points[b].x;
                const float* pc = &points[c].x;
                const float abx = pb[0] - pa[0], aby = pb[1] - pa[1], abz = pb[2] - pa[2];
                const float acx = pc[0] - pa[0], acy = pc[1] - pa[1], acz = pc[2] - pa[2];
                // Not normalised: larger faces weigh more.
                const float fx = aby * acz - abz * acy, fy = abz * acx - abx * acz, fz = abx * acy - aby * acx;
                float* sa = &sums[a].x;
                float* sb = &sums[b].x;
                float* sc = &sums[c].x;
                sa[0] += fx, sa[1] += fy, sa[2] += fz;
                sb[0] += fx, sb[1] += fy, sb[2] += fz;
                sc[0] += fx, sc[1] += fy, sc[2] += fz;
            }
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                const Vector3f& s = sums[v];
                const float length = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
                const Vector3f n = length > 0.0f ? Vector3f(s.x / length, s.y / length, s.z / length) : Vector3f(0, 0, 0);
                std::memcpy(normals.pointer + size_t(v) * normals.stride, &n, sizeof(n));
            }
        }
        m_Flags |= kMeshVertexDataDirty;
    }
    NotifyObjectUsers(kOnDidModifyMesh);
}

void Mesh::CopyTransformed(Mesh& source, const Matrix4x4f& transform)
{
    UnshareMeshData();
    const VertexData& from = source.GetVertexData();
    VertexData copy(from, from.GetChannelMask());
    m_SharedMeshData->m_VertexData.Swap(copy);
    copy.Deallocate();
    VertexData& data = m_SharedMeshData->m_VertexData;
    const uint32_t vertexCount = data.GetVertexCount();
    if (Cursor p = GetPositionStream(); p.pointer != nullptr)
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            uint8_t* at = p.pointer + size_t(v) * p.stride;
            const Vector3f moved = transform.MultiplyPoint3(ReadVector3(at));
            std::memcpy(at, &moved, sizeof(moved));
        }
    // Normals and tangents go through the inverse transpose of the upper 3x3.
    Matrix4x4f inverse;
    InvertMatrix4x4Full(transform, inverse);
    auto transformDirection = [&](uint8_t* at) {
        const Vector3f d = ReadVector3(at);
        const Vector3f m(inverse.Get(0, 0) * d.x + inverse.Get(1, 0) * d.y + inverse.Get(2, 0) * d.z,
                         inverse.Get(0, 1) * d.x + inverse.Get(1, 1) * d.y + inverse.Get(2, 1) * d.z,
                         inverse.Get(0, 2) * d.x + inverse.Get(1, 2) * d.y + inverse.Get(2, 2) * d.z);
        const float length = Magnitude(m);
        const Vector3f result = length > 1e-5f ? m / length : Vector3f(0, 0, 0);
        std::memcpy(at, &result, sizeof(result));
    };
    if (Cursor n = GetNormalStream(); n.pointer != nullptr)
        for (uint32_t v = 0; v < vertexCount; ++v)
            transformDirection(n.pointer + size_t(v) * n.stride);
    if (Cursor t = GetTangentStream(); t.pointer != nullptr)
        for (uint32_t v = 0; v < vertexCount; ++v)
            transformDirection(t.pointer + size_t(v) * t.stride);
    m_SharedMeshData->m_IndexBuffer = source.m_SharedMeshData->m_IndexBuffer;
    m_SharedMeshData->m_SubMeshes = source.m_SharedMeshData->m_SubMeshes;
    m_SharedMeshData->m_BoneWeights = source.m_SharedMeshData->m_BoneWeights;
    m_Flags = (m_Flags & ~uint32_t(kMeshColorsInDeviceOrder)) | (source.m_Flags & kMeshColorsInDeviceOrder);
    // The source's box moved by the matrix: an untransformed copy would not hold the vertices.
    TransformAABB(source.m_LocalAABB, transform, m_LocalAABB);
    m_CollisionMesh.MarkDirtyIfShaped();
    SetChannelsDirty(from.GetChannelMask(), true);
    ReleaseSkinCaches();
}

void Mesh::ExtractChannelAsFloats(int channel, float* destination, int dimension) const
{
    if (destination == nullptr || dimension < 2 || dimension > 4 || !HasChannel(channel))
        return;
    const VertexData& source = GetVertexData();
    if (source.GetDataPtr() == nullptr)
        return;
    VertexData view;
    view.InitFromExternalChannel(destination, source.GetVertexCount(), channel,
                                 ChannelFormat{kChannelFormatFloat, uint8_t(dimension)});
    CopyVertexDataChannels(source.GetVertexCount(), 1u << channel, source, view);
}

void Mesh::GetColors32(ColorRGBA32* destination) const
{
    if (destination == nullptr || !HasChannel(kShaderChannelColor))
        return;
    const VertexData& source = GetVertexData();
    const uint32_t vertexCount = source.GetVertexCount();
    if (const Cursor colors = GetColor32Stream(); colors.pointer != nullptr)
    {
        const bool deviceOrder = (m_Flags & kMeshColorsInDeviceOrder) != 0;
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            ColorRGBA32 c;
            std::memcpy(&c, colors.pointer + size_t(v) * colors.stride, sizeof(c));
            if (deviceOrder)
                std::swap(c.r, c.b);
            destination[v] = c;
        }
        return;
    }
    if (source.GetDataPtr() == nullptr)
        return;
    VertexData view;
    view.InitFromExternalChannel(destination, vertexCount, kShaderChannelColor, ChannelFormat{kChannelFormatColor, 4});
    CopyVertexDataChannels(vertexCount, 1u << kShaderChannelColor, source, view);
}

void Mesh::GetColors(ColorRGBAf* destination) const
{
    if (destination == nullptr || !HasChannel(kShaderChannelColor))
        return;
    const uint32_t vertexCount = GetVertexCount();
    if (GetColor32Stream().pointer != nullptr)
    {
        std::vector<ColorRGBA32> bytes(vertexCount);
        GetColors32(bytes.data());
        for (uint32_t v = 0; v < vertexCount; ++v)
            destination[v] = ColorRGBAf(bytes[v].r / 255.0f, bytes[v].g / 255.0f, bytes[v].b / 255.0f, bytes[v].a / 255.0f);
        return;
    }
    ExtractChannelAsFloats(kShaderChannelColor, &destination->r, 4);
}
