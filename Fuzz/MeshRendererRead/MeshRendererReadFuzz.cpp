// A MeshFilter or a MeshRenderer (with the common renderer fields) as a scene file stores it, read
// with the stream readers (either byte order) or the tolerant reader over a stored tree (native or
// byte-swapped data), awoken as after a load, then given a mesh and asked for its node, which is
// drawn and released on the recording device. The material array and the mesh references come
// from the input. The first byte picks the reader (its low two bits: 0 native stream, 1 swapped
// stream, 2 a tree blob and data, 3 the same with swapped data) and the component (bit 7 set: the
// renderer; bits 7 and 6: a SkinnedMeshRenderer, which is then given a skinned mesh, skinned on the
// calling thread with the bones and weights it read, asked for its bounds and baked).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshSkinning.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <string>

namespace
{
constexpr uint8_t kRendererBit = 0x80;
constexpr uint8_t kSkinnedBit = 0x40;

template <typename T>
T* NewObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// The stream and tree seeds of one component, with its component bit.
void WriteComponentSeeds(const std::string& folder, const std::string& name, Object& object, size_t size,
                         uint8_t component)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    object.VirtualTransfer(writer);
    writer.CompleteWriting();
    std::vector<uint8_t> stream{component};
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    WriteSeedFile(folder, name + "-stream", stream);

    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &object, static_cast<int>(size));
    object.VirtualTransfer(generate);
    ByteBuilder safe;
    safe.U8(uint8_t(component | 2));
    WriteTypeTreeBlob(safe, tree);
    safe.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, name + "-tree", safe.bytes);
}

Mesh& DrawnMesh()
{
    static Mesh* s_Mesh = [] {
        Mesh* mesh = MakeBuilderMesh("fuzz quad");
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        return mesh;
    }();
    return *s_Mesh;
}

// The builder's skinned quad: two bones, 4-bone weights, two blend-shape channels.
Mesh& SkinnedMesh()
{
    static Mesh* s_Mesh = [] {
        BuilderMeshOptions options;
        options.boneCount = 2;
        options.blendShapes = {{"Smile", {50, 100}}, {"Blink", {100}}};
        Mesh* mesh = MakeBuilderMesh("fuzz skinned quad", options);
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        return mesh;
    }();
    return *s_Mesh;
}

void FuzzSkinnedRenderer(uint8_t mode, const uint8_t* begin, const uint8_t* end)
{
    GameObject* go = CreateGameObject("Fuzzed", true, 0, "Transform", nullptr);
    auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponentByName(*go, "SkinnedMeshRenderer", nullptr));
    if (renderer == nullptr)
        return;
    FuzzReadObjectEitherOrder(*renderer, mode, begin, end);
    renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
    renderer->SetSharedMesh(&SkinnedMesh());
    // The bone list as read: empty, shorter than the bind poses or naming anything.
    if (SkinMeshInfo* info = renderer->PrepareSkin(kSkinPrepareNoDeviceBuffer | kSkinPrepareIntoClothVertices, nullptr))
    {
        SkinMesh(*info);
        FreeSkinMeshInfo(info);
    }
    renderer->GetLocalBounds();
    renderer->SetUpdateWhenOffscreen(true);
    renderer->GetLocalBounds();
    renderer->GetBlendShapeWeight(1);
    Mesh* baked = NewObject<Mesh>();
    renderer->BakeMesh(*baked);
    DestroyObjectChecked(baked, false);
    DestroyObjectChecked(go, false);
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    RecordingGfxDevice device(kGfxRendererNull, GraphicsCaps());
    SetCurrentGfxDeviceForThread(&device);
    // As the data-folder builder writes them: a filter naming a mesh, a renderer with materials,
    // a static-batch range and an additional-streams mesh.
    Mesh* mesh = MakeBuilderMesh("quad");
    Mesh* extra = MakeBuilderMesh("extra");
    Material* material = NewObject<Material>();
    GameObject* go = CreateGameObject("Seed", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    auto& filter = *static_cast<MeshFilter*>(go->QueryComponentByType(MeshFilter::s_TypeRecord));
    auto& renderer = *static_cast<MeshRenderer*>(go->QueryComponentByType(MeshRenderer::s_TypeRecord));
    filter.SetSharedMesh(mesh->GetInstanceID());
    WriteComponentSeeds(folder, "meshfilter", filter, sizeof(MeshFilter), 0);
    renderer.SetMaterialCount(3);
    renderer.SetMaterial(PPtr<Material>(material), 0);
    renderer.SetMaterial(PPtr<Material>(material), 2);
    renderer.SetStaticBatchInfo(1, 2);
    renderer.SetSortingOrder(-4);
    renderer.SetAdditionalVertexStreams(extra);
    WriteComponentSeeds(folder, "meshrenderer", renderer, sizeof(MeshRenderer), kRendererBit);
    DestroyObjectChecked(go, false);

    // As the builder writes a skinned renderer: two child bones over the skinned quad, a root bone,
    // blend-shape weights and a quality.
    GameObject* skinnedOwner = CreateGameObject("Skinned Seed", true, 0, "Transform", "SkinnedMeshRenderer", nullptr);
    auto& skinned =
        *static_cast<SkinnedMeshRenderer*>(skinnedOwner->QueryComponentByType(SkinnedMeshRenderer::s_TypeRecord));
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    for (int b = 0; b < 2; ++b)
    {
        GameObject* child = CreateGameObject("Bone", true, 0, "Transform", nullptr);
        auto* transform = static_cast<Transform*>(child->FindTransform());
        transform->SetParent(static_cast<Transform*>(skinnedOwner->FindTransform()), Transform::kLocalPositionStays);
        bones.push_back(PPtr<Transform>(transform));
    }
    skinned.SetBones(bones);
    skinned.SetRootBone(bones[1]);
    skinned.SetSharedMesh(&SkinnedMesh());
    skinned.SetBlendShapeWeight(1, 40.0f);
    skinned.SetQuality(2);
    skinned.SetMaterialCount(1);
    skinned.SetMaterial(PPtr<Material>(material), 0);
    WriteComponentSeeds(folder, "skinnedmeshrenderer", skinned, sizeof(SkinnedMeshRenderer), kRendererBit | kSkinnedBit);
    DestroyObjectChecked(skinnedOwner, false);
    DestroyObjectChecked(material, false);
    DestroyObjectChecked(extra, false);
    DestroyObjectChecked(mesh, false);
    SetCurrentGfxDeviceForThread(nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    static RecordingGfxDevice device(kGfxRendererNull, GraphicsCaps());
    SetCurrentGfxDeviceForThread(&device);
    if (size == 0)
        return 0;
    const uint8_t mode = data[0] & 3;
    if ((data[0] & kRendererBit) == 0)
    {
        MeshFilter* filter = NewObject<MeshFilter>();
        FuzzReadObjectEitherOrder(*filter, mode, data + 1, data + size);
        filter->AwakeFromLoad(kDefaultAwakeFromLoad);
        filter->GetSharedMesh();
        DeleteObjectLocked(filter);
    }
    else if ((data[0] & kSkinnedBit) != 0)
        FuzzSkinnedRenderer(mode, data + 1, data + size);
    else
    {
        MeshRenderer* renderer = NewObject<MeshRenderer>();
        FuzzReadObjectEitherOrder(*renderer, mode, data + 1, data + size);
        renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
        renderer->SetSharedMesh(DrawnMesh().GetInstanceID());
        {
            RenderNodeQueue queue;
            const int index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
            if (index >= 0)
            {
                const uint32_t channels = 1u << kShaderChannelVertex;
                const RenderNode& node = queue.GetNode(index);
                for (int material = 0; material < node.materialCount; ++material)
                    node.drawCallback(queue, index, &channels, renderer->GetSubsetIndex(material));
                node.drawCallback(queue, index, &channels, -1);
            }
        }
        renderer->SetSharedMesh(0);
        DeleteObjectLocked(renderer);
    }
    device.ClearCalls();
    return 0;
}
