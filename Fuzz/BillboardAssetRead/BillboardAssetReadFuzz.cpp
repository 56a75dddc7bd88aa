// A BillboardAsset or a BillboardRenderer as a file stores it, read with the stream readers
// (either byte order) or the tolerant reader over a stored tree (native or byte-swapped data),
// awoken as after a load. The asset's property values are then computed and its geometry is
// drawn as billboard nodes, singly and as a batch whose vertices one geometry job writes into
// the memory device's dynamic geometry buffer. The first byte picks the reader (its low two bits:
// 0 native stream, 1 swapped stream, 2 a tree blob and data, 3 the same with swapped data) and the
// object (bit 7 set: the renderer).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/StoredBillboardTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Tools/DataFolderBuilder/BillboardBuilder.h"

#include <string>

namespace
{
constexpr uint8_t kRendererBit = 0x80;

template <typename T>
T* NewObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

void WriteSeeds(const std::string& folder, const std::string& name, Object& object, size_t size, uint8_t kind)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    object.VirtualTransfer(writer);
    writer.CompleteWriting();
    std::vector<uint8_t> stream{kind};
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    WriteSeedFile(folder, name + "-stream", stream);

    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &object, static_cast<int>(size));
    object.VirtualTransfer(generate);
    ByteBuilder safe;
    safe.U8(uint8_t(kind | 2));
    WriteTypeTreeBlob(safe, tree);
    safe.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, name + "-tree", safe.bytes);
}

Material& FuzzMaterial()
{
    static Material* s_Material = NewObject<Material>();
    return *s_Material;
}

BillboardAsset& FuzzAsset()
{
    static BillboardAsset* s_Asset = [] {
        BillboardAsset* asset = MakeBuilderBillboardAsset("fuzz billboard", 1, 1, 0, {Vector4f(0, 0, 1, 1)},
                                                          {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {0, 1, 2, 2, 1, 3});
        asset->SetMaterial(PPtr<Material>(&FuzzMaterial()));
        return asset;
    }();
    return *s_Asset;
}

// Two renderers' nodes of the asset: each drawn singly, then both as one batch.
void DrawNodes(BillboardRenderer& first, BillboardRenderer& second)
{
    RenderNodeQueue queue;
    const int a = first.AddAsRenderNode(queue, RenderNodeAddRequest());
    const int b = second.AddAsRenderNode(queue, RenderNodeAddRequest());
    if (a < 0 || b < 0)
        return;
    const uint32_t channels = kBillboardChannelMask;
    DrawBillboardNode(queue, a, &channels, 0);
    const RenderNodeBatchEntry entries[2] = {{a, 0}, {b, 0}};
    DrawBillboardBatchNodes(queue, entries, 2, &channels);
}

GameObject* MakeRendererObject(const char* name, BillboardRenderer*& renderer)
{
    GameObject* go = CreateGameObject(name, true, 0, "Transform", "BillboardRenderer", nullptr);
    renderer = static_cast<BillboardRenderer*>(go->QueryComponentByType(BillboardRenderer::s_TypeRecord));
    return go;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    // As the data-folder builder writes them: a quad of one image, a shape of five vertices over
    // four images with an odd index count, and a renderer naming the first.
    Material* material = NewObject<Material>();
    BillboardAsset* quad = MakeBuilderBillboardAsset("quad", 2, 3, 0.5f, {Vector4f(0, 0, 1, 1)},
                                                     {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {0, 1, 2, 2, 1, 3});
    quad->SetMaterial(PPtr<Material>(material));
    WriteSeeds(folder, "asset-quad", *quad, sizeof(BillboardAsset), 0);
    BillboardAsset* shape = MakeBuilderBillboardAsset(
        "shape", 4, 4, 0, {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f, -0.5f}},
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 1.5f}}, {0, 1, 2, 0, 2, 3, 3, 2, 4});
    WriteSeeds(folder, "asset-shape", *shape, sizeof(BillboardAsset), 0);

    // Version 1 with its rotation flags.
    StoredBillboardAssetV1 old;
    old.imageTexCoords.push_back(Vector4f(0, 0, 0.5f, 1));
    old.imageTexCoords.push_back(Vector4f(0.5f, 0, 0.5f, 1));
    old.rotated.push_back(false);
    old.rotated.push_back(true);
    for (const Vector2f& v : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)})
        old.vertices.push_back(v);
    for (uint16_t i : {0, 1, 2})
        old.indices.push_back(i);
    StoredForm stored;
    MakeStoredForm(old, stored);
    ByteBuilder versionOne;
    versionOne.U8(2);
    WriteTypeTreeBlob(versionOne, stored.tree);
    versionOne.Raw(stored.bytes.data(), stored.bytes.size());
    WriteSeedFile(folder, "asset-v1-tree", versionOne.bytes);

    BillboardRenderer* renderer = nullptr;
    GameObject* go = MakeRendererObject("Seed", renderer);
    renderer->SetBillboard(quad->GetInstanceID());
    WriteSeeds(folder, "billboardrenderer", *renderer, sizeof(BillboardRenderer), kRendererBit);
    DestroyObjectChecked(go, false);
    DestroyObjectChecked(shape, false);
    DestroyObjectChecked(quad, false);
    DestroyObjectChecked(material, false);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    static MemoryGeometryDevice device;
    SetCurrentGfxDeviceForThread(&device);
    if (size == 0)
        return 0;
    AdvanceDynamicGeometryFrame();
    const uint8_t mode = data[0] & 3;
    if ((data[0] & kRendererBit) == 0)
    {
        BillboardAsset* asset = NewObject<BillboardAsset>();
        FuzzReadObjectEitherOrder(*asset, mode, data + 1, data + size);
        asset->AwakeFromLoad(kDefaultAwakeFromLoad);
        ShaderPropertySheet sheet(kMemTempAlloc);
        SetBillboardMaterialProperties(asset->GetData(), sheet);
        asset->GetBounds();
        asset->SetMaterial(PPtr<Material>(&FuzzMaterial()));
        BillboardRenderer* first = nullptr;
        BillboardRenderer* second = nullptr;
        GameObject* a = MakeRendererObject("Fuzz A", first);
        GameObject* b = MakeRendererObject("Fuzz B", second);
        first->SetBillboard(asset->GetInstanceID());
        second->SetBillboard(asset->GetInstanceID());
        DrawNodes(*first, *second);
        DestroyObjectChecked(a, false);
        DestroyObjectChecked(b, false);
        DeleteObjectLocked(asset);
    }
    else
    {
        BillboardRenderer* renderer = NewObject<BillboardRenderer>();
        FuzzReadObjectEitherOrder(*renderer, mode, data + 1, data + size);
        renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
        renderer->SetBillboard(FuzzAsset().GetInstanceID());
        renderer->UpdateCachedBillboard();
        {
            RenderNodeQueue queue;
            const int index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
            const uint32_t channels = kBillboardChannelMask;
            if (index >= 0)
                DrawBillboardNode(queue, index, &channels, 0);
        }
        DeleteObjectLocked(renderer);
    }
    device.draws.clear();
    device.log.clear();
    return 0;
}
