// Reading and building blend-shape frames, and the managed Mesh's natives over them. Ranges read
// from files (a channel's frames, a frame's records, a record's vertex) are bounded by the
// arrays present before anything is read.
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Meshes/BlendShapeApplication.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A delta has to be longer than this to count. One of exactly this length, or with a NaN
// component, does not.
constexpr float kDeltaEpsilon = 1e-5f;

bool LongerThanEpsilon(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) > kDeltaEpsilon;
}

void Fill(Vector3f* out, uint32_t count)
{
    if (out != nullptr)
        std::fill(out, out + count, Vector3f(0, 0, 0));
}

// Null means in range. The messages are string literals, so the pointer stays valid for any
// caller.
const char* ChannelRangeMessage(const BlendShapeData& data, int channel)
{
    if (channel < 0 || size_t(channel) >= data.channels.size())
        return "Blend shape index out of range.";
    return nullptr;
}

// The channel comes first because the frame test indexes channels with it. The frame is held
// against the count the arrays can back, not the stored frameCount, so a frame that passes can
// index both shapes and fullWeights.
const char* FrameRangeMessage(const BlendShapeData& data, int channel, int frame)
{
    if (const char* message = ChannelRangeMessage(data, channel))
        return message;
    if (frame < 0 || frame >= GetChannelFrameCount(data, data.channels[size_t(channel)]))
        return "Blend shape frame index out of range.";
    return nullptr;
}

void CheckChannel(const BlendShapeData& data, int channel)
{
    if (const char* message = ChannelRangeMessage(data, channel))
        RaiseArgumentException("%s", message);
}

void CheckFrame(const BlendShapeData& data, int channel, int frame)
{
    if (const char* message = FrameRangeMessage(data, channel, frame))
        RaiseArgumentException("%s", message);
}
} // namespace

// Appends one sparse frame at the end of vertices. A vertex gets a record when at least one of its
// deltas exceeds the epsilon, and the record then keeps all three as given. Deltas on vertices 0
// and 2 of 3 add two records, with indices 0 and 2. The ascending order is what
// ApplyFrameToFourVertices searches by.
void BlendShapeData::AddFrameVertices(const Vector3f* deltaVertices, const Vector3f* deltaNormals,
                                      const Vector3f* deltaTangents, MeshBlendShape& frame, uint32_t vertexCount)
{
    frame.firstVertex = uint32_t(vertices.size());
    vertices.reserve(vertices.size() + vertexCount);
    frame.hasNormals = frame.hasTangents = false;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const bool normal = deltaNormals != nullptr && LongerThanEpsilon(deltaNormals[i]);
        const bool tangent = deltaTangents != nullptr && LongerThanEpsilon(deltaTangents[i]);
        // A single vertex with a large enough delta marks the whole frame. An array of near-zero
        // deltas leaves the flag false, and applying the frame then skips that channel.
        frame.hasNormals |= normal;
        frame.hasTangents |= tangent;
        if (!LongerThanEpsilon(deltaVertices[i]) && !normal && !tangent)
            continue;
        BlendShapeVertex record;
        record.vertex = deltaVertices[i];
        record.normal = deltaNormals != nullptr ? deltaNormals[i] : Vector3f(0, 0, 0);
        record.tangent = deltaTangents != nullptr ? deltaTangents[i] : Vector3f(0, 0, 0);
        record.index = i;
        vertices.push_back(record);
    }
    frame.vertexCount = uint32_t(vertices.size()) - frame.firstVertex;
}

// Expands the sparse records into full arrays. The zero fill comes first because vertices without
// a record are not written afterwards. Each array may be null; one for a channel the frame lacks
// comes back as zeros.
void BlendShapeData::GetFrameVertices(const MeshBlendShape& frame, Vector3f* deltaVertices, Vector3f* deltaNormals,
                                      Vector3f* deltaTangents, uint32_t vertexCount) const
{
    Fill(deltaVertices, vertexCount);
    Fill(deltaNormals, vertexCount);
    Fill(deltaTangents, vertexCount);
    const BlendShapeVertex* records = nullptr;
    const uint32_t count = GetFrameRecords(*this, frame, records);
    for (uint32_t k = 0; k < count; ++k)
    {
        const BlendShapeVertex& record = records[k];
        if (record.index >= vertexCount)
            continue;
        if (deltaVertices != nullptr)
            deltaVertices[record.index] = record.vertex;
        if (deltaNormals != nullptr && frame.hasNormals)
            deltaNormals[record.index] = record.normal;
        if (deltaTangents != nullptr && frame.hasTangents)
            deltaTangents[record.index] = record.tangent;
    }
}

// The match is exact and case-sensitive, and the first one wins. A null name finds nothing.
int BlendShapeData::GetChannelIndex(const char* name) const
{
    if (name == nullptr)
        return -1;
    for (size_t c = 0; c < channels.size(); ++c)
        if (std::strcmp(channels[c].name.c_str(), name) == 0)
            return int(c);
    return -1;
}

// Names that share a hash cannot be told apart here: the lowest index is returned.
int BlendShapeData::GetChannelIndexByHash(uint32_t nameHash) const
{
    for (size_t c = 0; c < channels.size(); ++c)
        if (channels[c].nameHash == nameHash)
            return int(c);
    return -1;
}

// Unlike Mesh::GetBlendShapeName, answers a bad index with an empty string instead of raising.
// Otherwise the pointer belongs to the channel and lasts only as long as its name.
const char* BlendShapeData::GetChannelName(int channel) const
{
    if (channel < 0 || size_t(channel) >= channels.size())
        return "";
    return channels[size_t(channel)].name.c_str();
}

const char* Mesh::GetBlendShapeName(int channel) const
{
    CheckChannel(m_Shapes->data, channel);
    return m_Shapes->data.channels[size_t(channel)].name.c_str();
}

int Mesh::GetBlendShapeFrameCount(int channel) const
{
    CheckChannel(m_Shapes->data, channel);
    return m_Shapes->data.channels[size_t(channel)].frameCount;
}

float Mesh::GetBlendShapeFrameWeight(int channel, int frame) const
{
    // Covers the sum below as well: frame is limited to the entries that exist from frameIndex on,
    // so frameIndex + frame stays inside fullWeights.
    CheckFrame(m_Shapes->data, channel, frame);
    return m_Shapes->data.fullWeights[size_t(m_Shapes->data.channels[size_t(channel)].frameIndex + frame)];
}

const char* Mesh::TryGetBlendShapeFrameVertices(int channel, int frame, Vector3f* deltaVertices, size_t vertexLength,
                                                Vector3f* deltaNormals, size_t normalLength, Vector3f* deltaTangents,
                                                size_t tangentLength) const
{
    if (const char* message = FrameRangeMessage(m_Shapes->data, channel, frame))
        return message;
    const uint32_t n = GetVertexCount();
    // Normals and tangents are compared only when passed, but the vertex length must match even if
    // deltaVertices is null. Nothing has been written when this returns.
    if (vertexLength != n || (deltaNormals != nullptr && normalLength != n) ||
        (deltaTangents != nullptr && tangentLength != n))
        return "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count";
    const MeshBlendShape& shape = m_Shapes->data.shapes[size_t(m_Shapes->data.channels[size_t(channel)].frameIndex + frame)];
    m_Shapes->data.GetFrameVertices(shape, deltaVertices, deltaNormals, deltaTangents, n);
    return nullptr;
}

void Mesh::GetBlendShapeFrameVertices(int channel, int frame, Vector3f* deltaVertices, size_t vertexLength,
                                      Vector3f* deltaNormals, size_t normalLength, Vector3f* deltaTangents,
                                      size_t tangentLength) const
{
    if (const char* message = TryGetBlendShapeFrameVertices(channel, frame, deltaVertices, vertexLength, deltaNormals,
                                                            normalLength, deltaTangents, tangentLength))
        RaiseArgumentException("%s", message);
}

// Adds a frame to the last channel when the name matches it, or else to a new channel behind it. A
// channel's frames are contiguous in shapes and fullWeights, so an earlier channel cannot grow and
// its name is refused. Returns null on success.
const char* Mesh::TryAddBlendShapeFrame(const char* name, float weight, const Vector3f* deltaVertices,
                                        size_t vertexLength, const Vector3f* deltaNormals, size_t normalLength,
                                        const Vector3f* deltaTangents, size_t tangentLength)
{
    const uint32_t n = GetVertexCount();
    if (vertexLength != n || (deltaNormals != nullptr && normalLength != n) ||
        (deltaTangents != nullptr && tangentLength != n))
        return "AddBlendShape() input arrays size must match mesh vertex count";
    if (name == nullptr)
        name = "";
    BlendShapeData& data = GetBlendShapeDataWritable();
    size_t frame = 0;
    int channel = 0;
    int lastFrameCount = 0;
    if (!data.channels.empty())
    {
        const int found = data.GetChannelIndex(name);
        const int last = int(data.channels.size()) - 1;
        if (found != -1 && found != last)
            return "Blend shape name already exists";
        // The last channel's frames as far as the arrays hold them (a file may claim more).
        MeshBlendShapeChannel& lastChannel = data.channels.back();
        lastFrameCount = GetChannelFrameCount(data, lastChannel);
        const size_t limit = std::min(data.shapes.size(), data.fullWeights.size());
        // One past the last channel's final usable frame: index 2 with 3 frames gives 5. The clamp
        // covers a stored index beyond the arrays.
        frame = std::min(size_t(std::max(lastChannel.frameIndex, 0)) + size_t(lastFrameCount), limit);
        // Full weights must rise strictly within a channel, since FindBlendShapeFrame and the
        // division between neighbours depend on it. The negated test refuses NaN as well, and the
        // count above 0 ensures that frame - 1 exists.
        if (found == last && lastFrameCount > 0 && !(data.fullWeights[frame - 1] < weight))
            return "Blend shape frame weight must be greather than previous frame weight";
        // Anchors the channel so that its usable frames end right before the new one. This changes
        // the index only if the stored one lay outside the arrays.
        if (found == last)
            lastChannel.frameIndex = int32_t(frame - size_t(lastFrameCount));
        channel = found == last ? last : last + 1;
    }
    // Also cuts off entries past the last channel's frames, so both arrays end at the new frame
    // with equal sizes.
    data.shapes.resize_initialized(frame + 1, MeshBlendShape());
    data.fullWeights.resize_initialized(frame + 1, 0.0f);
    data.AddFrameVertices(deltaVertices, deltaNormals, deltaTangents, data.shapes[frame], n);
    data.fullWeights[frame] = weight;
    if (size_t(channel) == data.channels.size())
    {
        MeshBlendShapeChannel added;
        added.name = name;
        // GetChannelIndexByHash compares only this value, so it has to come from the same string
        // as the name.
        added.nameHash = ComputeCRC32OfString(name);
        added.frameIndex = int32_t(frame);
        added.frameCount = 1;
        data.channels.push_back(added);
    }
    else
        data.channels[size_t(channel)].frameCount = lastFrameCount + 1;
    return nullptr;
}

void Mesh::ClearBlendShapes()
{
    // With a single reference nobody else holds the frames, so they can be cleared in place.
    if (m_Shapes->GetRefCount() == 1)
    {
        m_Shapes->data.Clear();
        return;
    }
    // A job holds the frames: it keeps them, and the mesh starts empty instead of copying them.
    m_Shapes->Release();
    m_Shapes = NIMBO_NEW(SharedBlendShapeData, kMemDynamicArray);
}

void Mesh::AddBlendShapeFrame(const char* name, float weight, const Vector3f* deltaVertices, size_t vertexLength,
                              const Vector3f* deltaNormals, size_t normalLength, const Vector3f* deltaTangents,
                              size_t tangentLength)
{
    if (const char* message = TryAddBlendShapeFrame(name, weight, deltaVertices, vertexLength, deltaNormals,
                                                    normalLength, deltaTangents, tangentLength))
        RaiseArgumentException("%s", message);
}
