// A Mesh record as serialized files and bundles store it, read with the stream readers (either
// byte order) or the tolerant reader over a stored tree (native or byte-swapped data), then
// awakened and uploaded to the recording device as the player does after loading. Every count
// (sub-meshes, index bytes, bone weights, blend-shape vertices and channels, the older vertex
// arrays, the vertex block) comes from the input and must be checked against the bytes present.
// The mesh is then given to a canvas renderer of a small world-space canvas and the canvas is
// updated once: the renderer's copies of the sub-meshes bound what the geometry job reads of the
// mesh's indices and vertices on a worker.
// The first input byte picks the reader: 0 native stream, 1 swapped stream, 2 a tree blob and
// data, 3 the same with the data byte-swapped.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/MeshFuzzing.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/BlendShapeApplication.h"
#include "Runtime/Meshes/StoredMeshTestSupport.h"
#include "Runtime/Meshes/StoredVertexDataTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Rendering/LightVolumeMeshes.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGeometry.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <algorithm>
#include <string>

namespace
{
// The record of a mesh without vertices with its empty vertex-data record replaced by another.
std::vector<uint8_t> WithVertexRecord(Mesh& empty, const dynamic_array<uint8_t>& vertexRecord)
{
    std::vector<uint8_t> record = WriteMeshRecord(empty);
    std::vector<uint8_t> emptyVertices(48, 0);
    emptyVertices[8] = kShaderChannelCount;
    const auto at = std::search(record.begin(), record.end(), emptyVertices.begin(), emptyVertices.end());
    if (at == record.end())
        return record;
    const size_t offset = size_t(at - record.begin());
    record.erase(record.begin() + std::ptrdiff_t(offset), record.begin() + std::ptrdiff_t(offset + 48));
    record.insert(record.begin() + std::ptrdiff_t(offset), vertexRecord.begin(), vertexRecord.end());
    return record;
}

// A world-space canvas with one renderer, made once; its geometry goes to buffers in memory.
struct CanvasFuzzScene
{
    Canvas* canvas = nullptr;
    CanvasRenderer* renderer = nullptr;
    MemoryGeometryDevice device;
};

CanvasFuzzScene& CanvasScene()
{
    static CanvasFuzzScene* scene = [] {
        auto* made = new CanvasFuzzScene();
        GameObject* root = CreateGameObject("Canvas", false, 0, "RectTransform", "Canvas", nullptr);
        GameObject* child = CreateGameObject("Image", false, 0, "RectTransform", "CanvasRenderer", nullptr);
        static_cast<Transform*>(child->QueryComponentByType(Transform::s_TypeRecord))
            ->SetParent(static_cast<Transform*>(root->QueryComponentByType(Transform::s_TypeRecord)),
                        Transform::kLocalPositionStays);
        made->canvas = static_cast<Canvas*>(root->QueryComponentByType(Canvas::s_TypeRecord));
        made->canvas->SetRenderMode(kCanvasWorldSpace);
        made->renderer = static_cast<CanvasRenderer*>(child->QueryComponentByType(CanvasRenderer::s_TypeRecord));
        root->SetActive(true);
        child->SetActive(true);
        return made;
    }();
    return *scene;
}

// One canvas update of the mesh, waited out; the renderer lets the mesh go again.
void DrawOnCanvas(Mesh& mesh)
{
    CanvasFuzzScene& scene = CanvasScene();
    GfxDevice* previous = GetCurrentGfxDevice();
    SetCurrentGfxDeviceForThread(&scene.device);
    CanvasRenderer& renderer = *scene.renderer;
    renderer.SetMesh(&mesh);
    renderer.SetMaterialCount(CanvasRenderer::kMaxSubMeshes);
    for (int i = 0; i < CanvasRenderer::kMaxSubMeshes; ++i)
        renderer.SetMaterial(GetDefaultCanvasMaterial(), i);
    scene.canvas->SetDirtyBits(kCanvasDirtyBatches);
    scene.canvas->UpdateCanvas(false);
    renderer.SetMesh(nullptr);
    if (!scene.canvas->GetBatchData().batchFence.IsEmpty())
        WaitForFence(scene.canvas->GetBatchData().batchFence);
    scene.device.WaitOnGeometryJobFence(scene.canvas->GetBatchData().geometryFence);
    scene.canvas->UpdateCanvas(false);
    if (!scene.canvas->GetBatchData().batchFence.IsEmpty())
        WaitForFence(scene.canvas->GetBatchData().batchFence);
    scene.device.WaitOnGeometryJobFence(scene.canvas->GetBatchData().geometryFence);
    // The device logs every buffer write and nothing here reads the log: kept, it grows by every
    // input for the whole run.
    scene.device.log.clear();
    SetCurrentGfxDeviceForThread(previous);
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    RecordingGfxDevice device(kGfxRendererNull, GraphicsCaps());
    SetCurrentGfxDeviceForThread(&device);
    for (const FuzzMeshShape& shape : FuzzMeshShapes())
    {
        Mesh* mesh = MakeBuilderMesh(shape.name, shape.options);
        if (shape.options.shape == BuilderMeshShape::kCube)
        {
            std::vector<BoneInfluence> weights(mesh->GetVertexCount());
            for (size_t i = 0; i < weights.size(); ++i)
                weights[i].weight[0] = 1.0f, weights[i].boneIndex[0] = int32_t(i % 3);
            mesh->SetBoneWeights(weights.data(), uint32_t(weights.size()));
            BlendShapeVertex target;
            target.vertex = Vector3f(0, 0.5f, 0);
            BlendShapeData& shapes = mesh->GetBlendShapeDataWritable();
            shapes.vertices.push_back(target);
            shapes.shapes.push_back(MeshBlendShape{0, 1, false, false});
            shapes.channels.push_back(MeshBlendShapeChannel{"lift", 7, 0, 1});
            shapes.fullWeights.push_back(100.0f);
        }
        TypeTree tree;
        GenerateTypeTree(*mesh, tree, kReadWriteFromSerializedFile);
        const std::vector<uint8_t> record = WriteMeshRecord(*mesh);
        const std::string name = shape.name;
        WriteSeedFile(folder, name + "-stream", WithMode(0, record));
        WriteSeedFile(folder, name + "-tree", WithTree(2, tree, record));
        const std::vector<uint8_t> swapped = WriteSwappedMeshRecord(*mesh);
        WriteSeedFile(folder, name + "-bigendian", WithMode(1, swapped));
        WriteSeedFile(folder, name + "-bigendian-tree", WithTree(3, tree, swapped));
        DeleteObjectLocked(mesh);
    }

    // The deferred lights' volume meshes, as the built-in resource file holds them.
    for (LightVolumeMeshKind kind :
         {LightVolumeMeshKind::kIcosahedron, LightVolumeMeshKind::kIcosphere, LightVolumeMeshKind::kPyramid,
          LightVolumeMeshKind::kCube})
    {
        Mesh* mesh = CreateLightVolumeMesh(kind);
        TypeTree tree;
        GenerateTypeTree(*mesh, tree, kReadWriteFromSerializedFile);
        const std::vector<uint8_t> record = WriteMeshRecord(*mesh);
        const std::string name = std::string("light-volume-") + mesh->GetName();
        WriteSeedFile(folder, name + "-stream", WithMode(0, record));
        WriteSeedFile(folder, name + "-tree", WithTree(2, tree, record));
        DeleteObjectLocked(mesh);
    }

    // Version 5: the separate vertex arrays and a version-1 strip.
    OldMesh old;
    OldSubMesh strip;
    strip.indexCount = 4;
    strip.isTriStrip = 1;
    old.subMeshes.push_back(strip);
    for (uint8_t i = 0; i < 4; ++i)
    {
        old.indexBuffer.push_back(i);
        old.indexBuffer.push_back(0);
        old.vertices.push_back(Vector3f(float(i), 1, 0));
    }
    old.uv.push_back(Vector2f(0.5f, 0.5f));
    old.bakedConvex.resize_initialized(5, 3);
    StoredForm stored;
    MakeStoredForm(old, stored);
    WriteSeedFile(folder, "version5-tree",
                  WithTree(2, stored.tree, std::vector<uint8_t>(stored.bytes.begin(), stored.bytes.end())));

    // Vertex-data records of every stored kind, short and long byte counts among them.
    Mesh* empty = NewFuzzMesh();
    for (const NamedStoredVertexDataRecord& seed : VertexDataSeedRecords())
        WriteSeedFile(folder, std::string("vertexdata-") + seed.name,
                      WithMode(seed.record.bigEndian ? 1 : 0, WithVertexRecord(*empty, WriteStoredVertexData(seed.record))));
    DeleteObjectLocked(empty);

    // A quad whose sub-mesh runs 10 indices past its index buffer, for the canvas renderer.
    Mesh* past = MakeBuilderMesh("quad-past-indices", BuilderMeshOptions{});
    past->UnshareMeshData();
    past->GetSharedMeshData()->m_SubMeshes[0].indexCount += 10;
    WriteSeedFile(folder, "quad-submesh-past-indices-stream", WithMode(0, WriteMeshRecord(*past)));
    DeleteObjectLocked(past);
    SetCurrentGfxDeviceForThread(nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    static RecordingGfxDevice device(kGfxRendererNull, GraphicsCaps());
    SetCurrentGfxDeviceForThread(&device);
    if (size == 0)
        return 0;
    Mesh* mesh = NewFuzzMesh();
    const uint8_t mode = data[0];
    if (mode == 3)
    {
        const uint8_t* cursor = data + 1;
        const uint8_t* end = data + size;
        TypeTree tree;
        if (tree.ReadBlob(cursor, end, false) && tree.GetNodeCount() != 0)
        {
            dynamic_array<uint8_t> bytes(kMemSerialization);
            bytes.assign(cursor, end);
            MemoryCacheReader source(bytes);
            SafeReadTransfer transfer;
            transfer.Init(tree.Root(), 0, bytes.size(), kSwapEndianess, kMemSerialization)
                .InitRead(source, 0, bytes.size());
            mesh->VirtualTransfer(transfer);
            transfer.GetCachedReader().End();
        }
    }
    else
        FuzzReadObject(*mesh, mode, data + 1, data + size);
    // What later draws and reads do with what was read.
    std::vector<uint32_t> indices;
    mesh->GetTriangles(indices);
    for (int s = 0; s < mesh->GetSubMeshCount(); ++s)
        mesh->GetIndices(indices, s);
    mesh->RecalculateBounds();
    // What skinning does with the skin and the blend shapes read: the bone check and per-bone
    // boxes, and every channel applied at a weight past its frames to a copy of stream 0.
    mesh->CheckBoneIndicesInRange(int(mesh->GetBindposes().size()));
    mesh->GetBonesBounds();
    const VertexData& vertexData = mesh->GetVertexData();
    const StreamInfo& stream0 = vertexData.GetStream(0);
    if (vertexData.GetDataPtr() != nullptr && stream0.stride != 0 && stream0.offset <= vertexData.GetDataSize())
    {
        const BlendShapeData& shapes = mesh->GetBlendShapeData();
        std::vector<float> weights(shapes.channels.size() + 1);
        for (size_t c = 0; c < weights.size(); ++c)
            weights[c] = 30.0f + 40.0f * float(c);
        auto inStream0 = [&](int channel) {
            return vertexData.HasChannel(channel) && vertexData.GetChannel(channel).stream == 0;
        };
        SkinMeshInfo info;
        info.inputVertices = vertexData.GetDataPtr() + stream0.offset;
        info.inputStride = int32_t(stream0.stride);
        info.vertexCount = int32_t(std::min<size_t>(vertexData.GetVertexCount(),
                                                    (vertexData.GetDataSize() - stream0.offset) / stream0.stride));
        info.hasNormals = inStream0(kShaderChannelNormal);
        info.normalOffset = vertexData.GetChannel(kShaderChannelNormal).offset;
        info.hasTangents = inStream0(kShaderChannelTangent);
        info.tangentOffset = vertexData.GetChannel(kShaderChannelTangent).offset;
        info.blendWeights = weights.data();
        info.blendCount = int32_t(weights.size());
        info.blendShapes = &shapes;
        std::vector<uint8_t> blended(size_t(info.vertexCount) * size_t(info.inputStride));
        ApplyBlendShapes(info, blended.data());
    }
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    mesh->GetCollisionCache().Clear();
    DrawOnCanvas(*mesh);
    DeleteObjectLocked(mesh);
    device.ClearCalls();
    return 0;
}
