// What scripts and engine code do to a mesh's vertex channels, bone weights and bind poses, the
// clearing and recalculation of a mesh, and the conversions of its channels into caller arrays.
// Every operation makes the payload private before it changes it. Main thread.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshSkinning.h"

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/MeshChannelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace
{
// Indexed by channel number, so the order has to match that of the shader channels. The names are
// those that scripts see and appear in the error for a wrong array size.
const char* const kChannelNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv",
                                                        "uv2",      "uv3",     "uv4",    "tangents"};
constexpr uint32_t kMaxVertexCount = 65535;

// True only when count, channels, sizes, channel descriptions and streams all agree. Every byte
// then has the same meaning in both blocks, and CopyTransformed may copy one over the other.
bool SameVertexLayout(const VertexData& a, const VertexData& b)
{
    return a.GetVertexCount() == b.GetVertexCount() && a.GetChannelMask() == b.GetChannelMask() &&
           a.GetDataSize() == b.GetDataSize() &&
           std::equal(std::begin(a.GetChannels()), std::end(a.GetChannels()), std::begin(b.GetChannels())) &&
           std::equal(std::begin(a.GetStreams()), std::end(a.GetStreams()), std::begin(b.GetStreams()));
}

} // namespace

// Logs and answers false for any other size, in which case the setter returns before writing. The
// copy that follows reads one element per vertex, so a shorter array would be read past its end.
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

// Lays the vertices out again only if the channel is missing or has another format. It writes to
// the mesh's data, so the caller has to unshare first, and pointers into the vertex data taken
// before the call may be stale after it.
void Mesh::EnsureChannel(int channel, ChannelFormat format)
{
    const ChannelInfo& info = GetVertexData().GetChannel(channel);
    // A dimension of zero marks a channel that is not there.
    if (info.dimension != 0 && info.format == format.format && info.dimension == format.dimension)
        return;
    // Starts from the formats in use and replaces one entry, so the other channels keep theirs.
    ChannelFormats formats = GetVertexData().GetChannelFormats();
    formats[size_t(channel)] = format;
    const uint32_t bit = 1u << channel;
    ResizeVertices(GetVertexCount(), GetAvailableChannels() | bit, bit, formats, GetStreamsLayout());
}

// Edits the shared data directly and does not unshare; the setters do that before they call it. A
// missing channel returns early and costs no new layout.
void Mesh::RemoveChannel(int channel)
{
    VertexData& data = m_SharedMeshData->m_VertexData;
    if (!data.HasChannel(channel))
        return;
    data.Resize(data.GetVertexCount(), 0, 1u << channel, GetStreamsLayout(), kDefaultVertexChannelFormats);
}

// All checks come before the data is unshared, so a refused call leaves the mesh as it was. A null
// array is accepted: the vertex count then changes, but no positions are written.
void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    if (count > kMaxVertexCount)
    {
        // The message names the limit scripts were always told; the limit is that of 16-bit indices.
        LogMeshError("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
        return;
    }
    const uint32_t current = GetVertexCount();
    // Only shrinking can leave an index without its vertex. Going from 4 to 3 vertices with the
    // indices 0, 1, 2, 0, 2, 3 is refused because of the 3, so the triangles have to be changed
    // first.
    if (count < current)
    {
        const SharedMeshData& data = *m_SharedMeshData;
        const uint8_t* bytes = data.m_IndexBuffer.data();
        // The index buffer is an array of bytes, read two at a time; the condition i + 1 keeps a
        // trailing odd byte from being read as half an index.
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
        // Growing from 4 to 5 vertices fills vertex 4 with defaults in the channels other than
        // position. Positions are left out because they are written below.
        if (current > 0 && count > current && others != 0)
            SetChannelDefaults(current, count - current, others);
    }
    // Covers an unchanged count, where nothing was resized and the position channel may still be
    // missing.
    if (!GetVertexData().HasChannel(kShaderChannelVertex))
        EnsureChannel(kShaderChannelVertex, kDefaultVertexChannelFormats[kShaderChannelVertex]);
    VertexData& data = m_SharedMeshData->m_VertexData;
    if (uint8_t* dest = data.GetChannelDataPtr(kShaderChannelVertex); dest != nullptr && positions != nullptr)
    {
        const uint32_t stride = data.GetChannelStride(kShaderChannelVertex);
        // Takes the smaller count, so that neither the caller's array nor the channel is overrun
        // if the two differ.
        CopyVector3ToStrided(positions, std::min(data.GetVertexCount(), count), dest, stride);
    }
    m_Flags |= kMeshVertexDataDirty;
    // The collision shape and the cached bone boxes were made from the old positions and would no
    // longer fit the new ones.
    m_CollisionMesh.MarkDirtyIfShaped();
    m_CachedBonesAABB.clear();
    NotifyObjectUsers(kOnDidModifyMesh);
    // Moving vertices without changing their number keeps the old box; a caller who needs the new
    // one has to call RecalculateBounds.
    if (count != current)
        RecalculateBounds();
}

namespace
{
// Copies one element of size bytes per vertex into a strided channel.
void CopyIntoChannel(VertexData& data, int channel, const void* source, size_t bytes)
{
    // No pointer means there is nowhere to write, and the call does nothing.
    uint8_t* dest = data.GetChannelDataPtr(channel);
    if (dest == nullptr)
        return;
    const uint32_t stride = data.GetChannelStride(channel);
    // The count comes from the vertex data and not from the caller, so the source must hold that
    // many elements. The setters check this first.
    const uint32_t count = data.GetVertexCount();
    // The element size picks the copy function: 8, 12 and 16 bytes for two, three and four floats,
    // and 4 bytes for all else. The channel must have been given that size before.
    switch (bytes)
    {
        case sizeof(Vector2f): CopyVector2ToStrided(static_cast<const Vector2f*>(source), count, dest, stride); break;
        case sizeof(Vector3f): CopyVector3ToStrided(static_cast<const Vector3f*>(source), count, dest, stride); break;
        case sizeof(Vector4f): CopyVector4ToStrided(source, count, dest, stride); break;
        // Colours and one-float texture coordinates alike: four bytes per vertex.
        default: CopyColor32ToStrided(static_cast<const ColorRGBA32*>(source), count, dest, stride); break;
    }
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
    // The early returns sit in the macro because they have to leave the setter itself. Unsharing
    // comes first, since removing the channel edits the data in place. An array of the wrong size
    // returns after that, with the channel's values unchanged.
    MESH_CHANNEL_PREAMBLE(kShaderChannelNormal, normals, count, (void)0)
    EnsureChannel(kShaderChannelNormal, kDefaultVertexChannelFormats[kShaderChannelNormal]);
    CopyIntoChannel(GetVertexData(), kShaderChannelNormal, normals, sizeof(Vector3f));
    // The second argument is false in the channel setters. Clear and CopyTransformed, which
    // replace the indices as well, pass true.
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
    // Sets 0 to 3 follow each other in the channel numbering and appear to scripts as uv, uv2, uv3
    // and uv4.
    const int channel = kShaderChannelTexCoord0 + set;
    MESH_CHANNEL_PREAMBLE(channel, values, count, (void)0)
    EnsureChannel(channel, ChannelFormat{kChannelFormatFloat, uint8_t(dimension)});
    // The channel was just given exactly this dimension, so the copy fills it without running into
    // its neighbour. Two floats make 8 bytes per vertex.
    CopyIntoChannel(GetVertexData(), channel, values, sizeof(float) * size_t(dimension));
    SetChannelsDirty(1u << channel, false);
}

void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    MESH_CHANNEL_PREAMBLE(kShaderChannelColor, colors, count, m_Flags &= ~uint32_t(kMeshColorsInDeviceOrder))
    EnsureChannel(kShaderChannelColor, kDefaultVertexChannelFormats[kShaderChannelColor]);
    VertexData& data = GetVertexData();
    // Where the device wants blue first, red and blue are swapped on the way in: the bytes 1, 2,
    // 3, 4 are stored as 3, 2, 1, 4. The flag remembers this, and the getters swap back.
    if (GetGraphicsCaps().vertexColorsBGRA)
    {
        if (uint8_t* p = data.GetChannelDataPtr(kShaderChannelColor))
            TransformColor32Strided(reinterpret_cast<const uint8_t*>(colors), sizeof(ColorRGBA32),
                                    data.GetVertexCount(), p, data.GetChannelStride(kShaderChannelColor),
                                    &SwapColor32RedBlue);
        m_Flags |= kMeshColorsInDeviceOrder;
    }
    else
    {
        CopyIntoChannel(data, kShaderChannelColor, colors, sizeof(ColorRGBA32));
        // Has to be cleared when plain colours replace swapped ones, or the getters would swap
        // bytes that are already in the right order.
        m_Flags &= ~uint32_t(kMeshColorsInDeviceOrder);
    }
    SetChannelsDirty(1u << kShaderChannelColor, false);
}

void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    MESH_CHANNEL_PREAMBLE(kShaderChannelColor, colors, count, m_Flags &= ~uint32_t(kMeshColorsInDeviceOrder))
    EnsureChannel(kShaderChannelColor, ChannelFormat{kChannelFormatFloat, 4});
    const ChannelInfo& info = GetVertexData().GetChannel(kShaderChannelColor);
    // The copy writes 16 bytes per vertex. It is made only if the channel really holds four
    // floats, as a smaller format would be overrun.
    if (info.format == kChannelFormatFloat && info.dimension >= 4)
        CopyIntoChannel(GetVertexData(), kShaderChannelColor, colors, sizeof(ColorRGBAf));
    // Float colours are stored in the order given, so the mark of an earlier SetColors32 must not
    // remain.
    m_Flags &= ~uint32_t(kMeshColorsInDeviceOrder);
    SetChannelsDirty(1u << kShaderChannelColor, false);
}
#undef MESH_CHANNEL_PREAMBLE

void Mesh::SetBindposes(const Matrix4x4f* matrices, uint32_t count)
{
    UnshareMeshData();
    // A null array counts as empty whatever the count says, so the bind poses are then removed.
    m_SharedMeshData->m_BindPose.assign(matrices, matrices + (matrices != nullptr ? count : 0));
}

// Expects one entry per vertex, or none. For 4 vertices an array of 3 is refused with false and
// the old weights stay, though the skin caches are already released. A count of zero or a null
// array removes the weights and returns true.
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
    // Read before the vertices go, because the channels that existed until now are the ones to be
    // marked dirty at the end.
    const uint32_t channelsBefore = GetAvailableChannels();
    SharedMeshData& data = *m_SharedMeshData;
    // A cleared mesh has one empty sub-mesh, not zero.
    data.m_SubMeshes.assign(1, SubMesh());
    ClearBlendShapes();
    data.m_IndexBuffer.clear();
    if (GetVertexCount() != 0)
    {
        // Keeping the layout leaves a mesh of zero vertices with its channels, formats and
        // streams; otherwise the whole vertex data is replaced by an empty one.
        if (keepVertexLayout)
            ResizeVertices(0, channelsBefore, 0, GetVertexData().GetChannelFormats(), GetStreamsLayout());
        else
        {
            VertexData empty;
            // After the swap the local object holds the old block, which is then freed.
            data.m_VertexData.Swap(empty);
            empty.Deallocate();
            m_Flags |= kMeshVertexDataDirty;
        }
    }
    // Swapping with a temporary gives the memory back, where clearing might keep it reserved.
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
        // Adding the channel can move the vertex block, so both cursors are taken after this line.
        EnsureChannel(kShaderChannelNormal, kDefaultVertexChannelFormats[kShaderChannelNormal]);
        const Cursor positions = GetPositionStream();
        const Cursor normals = GetNormalStream();
        if (positions.pointer != nullptr && normals.pointer != nullptr)
        {
            std::vector<uint32_t> triangles;
            // Collects the triangles as one list with three entries each, hence the division by 3
            // below.
            GetTriangles(triangles);
            RecalculateNormalsFromTriangles(positions.pointer, positions.stride, triangles.data(), GetVertexCount(),
                                            uint32_t(triangles.size() / 3), normals.pointer, normals.stride);
        }
        m_Flags |= kMeshVertexDataDirty;
    }
    NotifyObjectUsers(kOnDidModifyMesh);
}

void Mesh::CopyTransformed(Mesh& source, const Matrix4x4f& transform)
{
    // Unsharing can give the mesh another data object, so the reference to the vertex data is
    // taken only afterwards.
    UnshareMeshData();
    const VertexData& from = source.GetVertexData();
    VertexData& data = m_SharedMeshData->m_VertexData;
    // A copy from a source of the same layout (a text laid out again) keeps its block: the bytes
    // go over it instead of into a fresh zero-filled one.
    if (SameVertexLayout(data, from) && data.GetDataPtr() != nullptr && from.GetDataPtr() != nullptr &&
        data.GetDataPtr() != from.GetDataPtr())
        std::memcpy(data.GetDataPtr(), from.GetDataPtr(), from.GetDataSize());
    else
    {
        // Taken with every channel of the source and swapped in. The old block ends up in the
        // local object and is freed there.
        VertexData copy(from, from.GetChannelMask());
        data.Swap(copy);
        copy.Deallocate();
    }
    if (const Cursor p = GetPositionStream(); p.pointer != nullptr)
        TransformPoints(transform, p.pointer, p.stride, p.pointer + size_t(data.GetVertexCount()) * p.stride,
                        p.pointer, p.stride);
    // Normals and tangents go through the inverse transpose of the upper 3x3, in place.
    Matrix3x3f normalMatrix;
    normalMatrix.FromMatrix4x4(transform);
    // Keeps normals perpendicular under uneven scale: if x is scaled by 2, the x of a normal is
    // multiplied by 0.5 while y and z stay.
    normalMatrix.InvertTranspose();
    if (const Cursor n = GetNormalStream(); n.pointer != nullptr)
        TransformNormals(normalMatrix, n.pointer, n.stride, GetNormalStreamEnd().pointer, n.pointer, n.stride);
    if (const Cursor t = GetTangentStream(); t.pointer != nullptr)
        TransformTangents(normalMatrix, t.pointer, t.stride, GetTangentStreamEnd().pointer, t.pointer, t.stride);
    m_SharedMeshData->m_IndexBuffer = source.m_SharedMeshData->m_IndexBuffer;
    m_SharedMeshData->m_SubMeshes = source.m_SharedMeshData->m_SubMeshes;
    m_SharedMeshData->m_BoneWeights = source.m_SharedMeshData->m_BoneWeights;
    // The colour bytes were copied as they are, so the note about their order has to come from the
    // source too. The other flags of this mesh stay.
    m_Flags = (m_Flags & ~uint32_t(kMeshColorsInDeviceOrder)) | (source.m_Flags & kMeshColorsInDeviceOrder);
    // The source's box moved by the matrix: an untransformed copy would not hold the vertices.
    TransformAABB(source.m_LocalAABB, transform, m_LocalAABB);
    m_CollisionMesh.MarkDirtyIfShaped();
    // Marks the source's channels, which are now those of this mesh, and comes after vertices,
    // indices and box are all in place.
    SetChannelsDirty(from.GetChannelMask(), true);
    ReleaseSkinCaches();
}

// Takes only the requested channels, with indices and sub-meshes. It leaves the box and the bone
// weights alone, marks no channel dirty and sends no message.
void Mesh::CopyGeometryForBake(const Mesh& source, uint32_t channelMask)
{
    UnshareMeshData();
    VertexData copy(source.GetVertexData(), channelMask);
    m_SharedMeshData->m_VertexData.Swap(copy);
    copy.Deallocate();
    m_SharedMeshData->m_IndexBuffer = source.m_SharedMeshData->m_IndexBuffer;
    m_SharedMeshData->m_SubMeshes = source.m_SharedMeshData->m_SubMeshes;
    m_Flags = (m_Flags & ~uint32_t(kMeshColorsInDeviceOrder)) | (source.m_Flags & kMeshColorsInDeviceOrder);
    ReleaseSkinCaches();
}

// Writes the values tightly packed, so the destination needs room for vertex count times dimension
// floats: 12 for 4 vertices and dimension 3. Bad arguments or a missing channel return without
// touching it.
void Mesh::ExtractChannelAsFloats(int channel, float* destination, int dimension) const
{
    if (destination == nullptr || dimension < 2 || dimension > 4 || !HasChannel(channel))
        return;
    const VertexData& source = GetVertexData();
    if (source.GetDataPtr() == nullptr)
        return;
    VertexData view;
    // The view describes the caller's array as vertex data with this one channel, so the general
    // channel copy can convert the stored format while writing straight into it.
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
    // Colours stored as four bytes are copied directly, with red and blue swapped back if they are
    // in device order. Any other format, such as the floats of SetColors, has no such stream and
    // is converted through a view below.
    if (const Cursor colors = GetColor32Stream(); colors.pointer != nullptr)
    {
        const bool deviceOrder = (m_Flags & kMeshColorsInDeviceOrder) != 0;
        TransformColor32Strided(colors.pointer, colors.stride, vertexCount, reinterpret_cast<uint8_t*>(destination),
                                sizeof(ColorRGBA32), deviceOrder ? &SwapColor32RedBlue : nullptr);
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
    if (const Cursor colors = GetColor32Stream(); colors.pointer != nullptr)
    {
        const bool deviceOrder = (m_Flags & kMeshColorsInDeviceOrder) != 0;
        // The swap has to come before or with the conversion, as the float result no longer tells
        // which order it came from.
        ConvertColor32ToFloats(colors.pointer, colors.stride, vertexCount, destination,
                               deviceOrder ? &SwapColor32RedBlue : nullptr);
        return;
    }
    // Treats each colour as four floats in a row starting at its red value, which matches the
    // packed output of the call.
    ExtractChannelAsFloats(kShaderChannelColor, &destination->r, 4);
}
