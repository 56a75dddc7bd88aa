// Line parameters as line, trail and particle records carry them: fuzzed bytes read by the stream
// reader, the byte-swapping reader and the tolerant reader (against the version-2 tree or an
// older version-1 tree), then validated as the renderers' check does and built into the
// geometry of 16 points. The width curve's key count is checked against the bytes left.
//
// The first input byte chooses: bits 0-1 stream, swapped, tolerant, tolerant version 1; bit 2
// marks the data byte-swapped for the tolerant reader. The rest is the data.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Meshes/LineGeometry.h"
#include "Runtime/Meshes/LineParameters.h"
#include "Runtime/Meshes/LineParametersTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstdlib>
#include <vector>

namespace
{
// Build uses this one count for the point array, the vertex reservation and the geometry call, so
// the three can't drift apart.
constexpr int kPoints = 16;

// Gives the type tree that the tolerant reader matches stored bytes against. The static local
// builds it on the first call for each T and it is never deleted, so the returned reference stays
// valid for every later input.
template <typename T>
const TypeTree& TreeOf()
{
    static TypeTree* tree = [] {
        auto* made = new TypeTree();
        // LineParameters is created with a memory label and given back through Release, while the
        // version-1 struct is a plain local. The value only has to live while its fields are
        // walked.
        if constexpr (std::is_same_v<T, LineParameters>)
        {
            LineParameters* value = NIMBO_NEW(LineParameters, kMemRenderer, kMemRenderer);
            TypeTreeTransfer transfer(*made, 0);
            transfer.Transfer(*value, "Base");
            value->Release();
        }
        else
        {
            T value;
            TypeTreeTransfer transfer(*made, 0);
            transfer.Transfer(value, "Base");
        }
        return made;
    }();
    return *tree;
}

// Produces one whole seed: the mode byte that LLVMFuzzerTestOneInput strips off, then the value as
// a native stream. No tree is stored with it, because the tolerant modes take theirs from TreeOf.
template <typename T>
std::vector<uint8_t> Written(uint8_t mode, T& value)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer;
    transfer.SetupWrite(sink);
    transfer.Transfer(value, "Base");
    transfer.CompleteWriting();
    std::vector<uint8_t> bytes{mode};
    bytes.insert(bytes.end(), memory.begin(), memory.end());
    return bytes;
}

// Reads with no tree, so the bytes must lie exactly in the current field order. Reader decides
// whether they are taken as native or swapped.
template <typename Reader>
void StreamRead(const dynamic_array<uint8_t>& memory, LineParameters& parameters)
{
    MemoryCacheReader source(memory);
    Reader transfer;
    transfer.SetupRead(source, 0, memory.size());
    transfer.Transfer(parameters, "Base");
    transfer.EndRead();
}

// Reads through the given tree, which may describe an older layout than the LineParameters being
// filled. The flags tell the reader whether the data is byte-swapped.
void SafeRead(const dynamic_array<uint8_t>& memory, const TypeTree& tree, uint32_t flags, LineParameters& parameters)
{
    MemoryCacheReader source(memory);
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, memory.size(), flags, kMemSerialization).InitRead(source, 0, memory.size());
    transfer.Transfer(parameters, "Base");
    if (transfer.GetFieldStackDepth() != 0 || transfer.GetArrayStackDepth() != 0)
        std::abort(); // a field was left open
}

void Build(const LineParameters& parameters)
{
    Vector3f points[kPoints];
    // Short repeating cycles bend the line on all three axes: point 0 is (-2, 0, -1.5) and point
    // 15 is (-2, 0, 1.5).
    for (int i = 0; i < kPoints; ++i)
        points[i] = Vector3f(float(i % 5) - 2.0f, float(i % 3), float(i % 4) - 1.5f);
    // BuildLineGeometry gets a bare cursor and no capacity, so this count has to cover everything
    // it writes for these corner and cap settings.
    std::vector<LineVertex> vertices(
        GetLineVertexCount(kPoints, parameters.numCornerVertices, parameters.numCapVertices));
    Matrix4x4f identity;
    identity.SetIdentity();
    LineVertex* cursor = vertices.data();
    BuildLineGeometry(cursor, parameters, identity, identity, points, kPoints);
    if (cursor != vertices.data() + vertices.size())
        std::abort(); // the reserved count and the written count disagree
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    LineParameters* look = NIMBO_NEW(LineParameters, kMemRenderer, kMemRenderer);
    look->widthMultiplier = 0.5f;
    const Keyframe keys[] = {Keyframe(0.0f, 1.0f), Keyframe(0.5f, 2.0f), Keyframe(1.0f, 0.25f)};
    look->widthCurve.Assign(keys, keys + 3);
    const Gradient::ColorKey colours[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f},
                                          {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    look->colorGradient.SetColorKeys(colours, 3);
    look->numCornerVertices = 4;
    look->numCapVertices = 2;
    look->textureMode = 1;
    // This seed and the next hold the same data and differ only in the mode byte, so both readers
    // start from a valid record.
    WriteSeedFile(folder, "stream", Written(0, *look));
    WriteSeedFile(folder, "tolerant", Written(2, *look));
    look->Reset();
    WriteSeedFile(folder, "default-stream", Written(0, *look));
    look->Release();

    // Written in the old layout and tagged 3, so the read goes through the version-1 tree into a
    // current LineParameters.
    StoredLineParametersV1 old;
    old.startWidth = 3.0f;
    old.endWidth = 0.5f;
    old.startColor = ColorRGBA32(255, 128, 0, 255);
    old.endColor = ColorRGBA32(0, 0, 255, 0);
    WriteSeedFile(folder, "version1", Written(3, old));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(data + 1, data + size);
    // Only the tolerant cases use the flags. Mode 6 is tolerant with swapped data, while mode 5 is
    // the swapped stream and its bit 2 has no effect.
    const uint32_t flags = (mode & 4) != 0 ? uint32_t(kSwapEndianess) : 0u;
    LineParameters* parameters = NIMBO_NEW(LineParameters, kMemRenderer, kMemRenderer);
    switch (mode & 3)
    {
    case 0:
        StreamRead<StreamReadTransfer>(memory, *parameters);
        break;
    case 1:
        StreamRead<SwappedStreamReadTransfer>(memory, *parameters);
        break;
    case 2:
        SafeRead(memory, TreeOf<LineParameters>(), flags, *parameters);
        break;
    default:
        SafeRead(memory, TreeOf<StoredLineParametersV1>(), flags, *parameters);
        break;
    }
    // Must come before Build, which sizes its vertex array from corner and cap counts that came
    // straight from the input.
    parameters->Validate();
    Build(*parameters);
    parameters->Release();
    return 0;
}
