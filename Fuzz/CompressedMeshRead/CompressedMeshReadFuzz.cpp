// Compressed geometry as files store it: a Mesh record whose geometry is bit-packed, read with
// the stream readers (either byte order) or the tolerant reader over a stored tree, decoded,
// written again (compressing what was decoded) and awakened as the player does after loading;
// and a clip's compressed rotation-curve entry, read in either byte order, decompressed and
// sampled. Every count of the packed vectors comes from the input and must be checked against
// the bytes present before a value is read.
// The first input byte picks the reader: 0 native mesh stream, 1 swapped mesh stream, 2 a tree
// blob and mesh data, 3 a native curve entry, 4 a swapped curve entry.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/MeshFuzzing.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/StoredMeshTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <cmath>
#include <string>

namespace
{
template <typename Transfer>
void ReadEntry(CompressedAnimationCurve& entry, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(data, data + size);
    MemoryCacheReader source(bytes);
    Transfer transfer(0);
    transfer.SetupRead(source, 0, bytes.size());
    transfer.Transfer(entry, "entry");
    transfer.EndRead();
}

void FuzzCurveEntry(uint8_t mode, const uint8_t* data, size_t size)
{
    CompressedAnimationCurve entry;
    if (mode == 3)
        ReadEntry<StreamReadTransfer>(entry, data, size);
    else
        ReadEntry<SwappedStreamReadTransfer>(entry, data, size);
    QuaternionCurve curve;
    entry.DecompressQuatCurve(curve);
    // What sampling does with the keys read.
    const std::pair<float, float> range = curve.curve.GetRange();
    if (curve.curve.GetKeyCount() != 0 && std::isfinite(range.first) && std::isfinite(range.second))
        for (int i = 0; i <= 4; ++i)
            curve.curve.EvaluateClamp(range.first + (range.second - range.first) * 0.25f * float(i));
    CompressedAnimationCurve again;
    again.CompressQuatCurve(curve);
}

QuaternionCurve SeedCurve(int keys, bool splitSlopes)
{
    QuaternionCurve curve;
    curve.path = "Root/Arm";
    for (int i = 0; i < keys; ++i)
    {
        const float angle = 0.4f * float(i);
        AnimationCurveQuat::Keyframe key(0.125f * float(i), Quaternionf(std::sin(angle), 0, 0, std::cos(angle)));
        key.inSlope = Quaternionf(0.5f, 0, 0, -0.1f * float(i));
        key.outSlope = splitSlopes && i == 1 ? Quaternionf(-0.5f, 0, 0, 0) : key.inSlope;
        curve.curve.AddKey(key);
    }
    curve.curve.SetPostInfinity(kWrapModeLoop);
    return curve;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    RecordingGfxDevice device(kGfxRendererNull, GraphicsCaps());
    SetCurrentGfxDeviceForThread(&device);
    std::vector<FuzzMeshShape> shapes = FuzzMeshShapes();
    for (uint8_t level = 1; level <= 3; ++level)
        for (FuzzMeshShape& shape : shapes)
        {
            shape.options.meshCompression = level;
            Mesh* mesh = MakeBuilderMesh(shape.name, shape.options);
            TypeTree tree;
            GenerateTypeTree(*mesh, tree, kReadWriteFromSerializedFile);
            const std::vector<uint8_t> record = WriteMeshRecord(*mesh);
            const std::string name = std::string(shape.name) + "-level" + std::to_string(level);
            WriteSeedFile(folder, name + "-stream", WithMode(0, record));
            WriteSeedFile(folder, name + "-bigendian", WithMode(1, WriteSwappedMeshRecord(*mesh)));
            WriteSeedFile(folder, name + "-tree", WithTree(2, tree, record));
            DeleteObjectLocked(mesh);
        }
    {
        // A grid of more vertices than a coarsest-level normal has stored pairs, so the decoder
        // completes each pair once and looks the vertices up (normals and tangents).
        BuilderMeshOptions large;
        large.shape = BuilderMeshShape::kGrid;
        large.gridSize = 64;
        large.channels |= 1u << kShaderChannelTangent;
        large.meshCompression = 3;
        Mesh* mesh = MakeBuilderMesh("large", large);
        WriteSeedFile(folder, "large-grid-level3-stream", WithMode(0, WriteMeshRecord(*mesh)));
        DeleteObjectLocked(mesh);
    }

    struct CurveSeed
    {
        const char* name;
        int keys;
        bool split;
    };
    for (const CurveSeed& seed : {CurveSeed{"empty", 0, false}, CurveSeed{"four", 4, false}, CurveSeed{"split", 3, true}})
    {
        CompressedAnimationCurve entry;
        entry.CompressQuatCurve(SeedCurve(seed.keys, seed.split));
        const dynamic_array<uint8_t> bytes = WriteField(entry);
        std::vector<uint8_t> record(bytes.begin(), bytes.end());
        WriteSeedFile(folder, std::string("curve-") + seed.name, WithMode(3, record));
        TypeTree tree;
        {
            TypeTreeTransfer transfer(tree, 0);
            transfer.Transfer(entry, "entry");
        }
        SwapStoredRecordBytes(TypeTreeIterator(&tree, 0), record, 0);
        WriteSeedFile(folder, std::string("curve-") + seed.name + "-bigendian", WithMode(4, record));
    }
    SetCurrentGfxDeviceForThread(nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    static RecordingGfxDevice device(kGfxRendererNull, GraphicsCaps());
    SetCurrentGfxDeviceForThread(&device);
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    if (mode == 3 || mode == 4)
    {
        FuzzCurveEntry(mode, data + 1, size - 1);
        return 0;
    }
    Mesh* mesh = NewFuzzMesh();
    FuzzReadObject(*mesh, mode > 2 ? 2 : mode, data + 1, data + size);
    // What later draws and reads do with the decoded geometry, and a write that compresses it
    // again.
    std::vector<uint32_t> indices;
    mesh->GetTriangles(indices);
    for (int s = 0; s < mesh->GetSubMeshCount(); ++s)
        mesh->GetIndices(indices, s);
    mesh->RecalculateBounds();
    mesh->CheckBoneIndicesInRange(int(mesh->GetBindposes().size()));
    mesh->GetBonesBounds();
    WriteMeshRecord(*mesh);
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    mesh->GetCollisionCache().Clear();
    DeleteObjectLocked(mesh);
    device.ClearCalls();
    return 0;
}
