// A Sprite or a SpriteRenderer as a file stores it, read with the stream readers (either byte
// order) or the tolerant reader over a stored tree (native or byte-swapped data), awoken as after
// a load. A sprite then gets a texture and computes its UVs, and both are drawn as a sprite node,
// singly and batched, into the memory device's dynamic geometry buffer and released. The first
// byte picks the reader (its low two bits: 0 native stream, 1 swapped stream, 2 a tree blob and
// data, 3 the same with swapped data) and the object (bit 7 set: the renderer).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/StoredSpriteTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/SpriteBuilder.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"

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

Texture2D& FuzzTexture()
{
    static Texture2D* s_Texture = MakeBuilderTexture2D("fuzz sheet", 16, 16, kTexFormatRGBA32, false, true, 3);
    return *s_Texture;
}

Sprite& FuzzSprite()
{
    static Sprite* s_Sprite =
        MakeBuilderSprite("fuzz sprite", &FuzzTexture(), Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 100.0f);
    return *s_Sprite;
}

// The node's single and batched draws with the widest vertex layout.
void DrawNode(RenderNodeQueue& queue, int index)
{
    const uint32_t channels = 0x8f;
    const RenderNode& node = queue.GetNode(index);
    if (node.drawCallback != nullptr)
        node.drawCallback(queue, index, &channels, 0);
    const RenderNodeBatchEntry entries[2] = {{index, 0}, {index, 0}};
    if (node.batchedDrawCallback != nullptr)
        node.batchedDrawCallback(queue, entries, 2, &channels);
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    MemoryGeometryDevice device;
    SetCurrentGfxDeviceForThread(&device);
    // As the data-folder builder writes them: a quad sprite over a texture, one with overriding
    // geometry and packing bits, and a renderer naming it, tinted and mirrored.
    Texture2D* texture = MakeBuilderTexture2D("sheet", 16, 16, kTexFormatRGBA32, false, true, 1);
    Sprite* quad = MakeBuilderSprite("quad", texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f);
    WriteSeeds(folder, "sprite-quad", *quad, sizeof(Sprite), 0);
    Sprite* polygon = MakeBuilderSprite("polygon", texture, Rectf(2, 2, 12, 12), Vector2f(0, 0), 100.0f, 1);
    const Vector2f points[5] = {{0, 0}, {12, 0}, {12, 12}, {0, 12}, {6, 6}};
    const uint16_t indices[12] = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
    polygon->OverrideGeometry(points, 5, indices, 12);
    polygon->SetIsPolygon(true);
    polygon->GetRenderData().settingsRaw |= kSpritePacked | kSpritePackingModeRectangle | (4u << kSpritePackingRotationShift);
    WriteSeeds(folder, "sprite-polygon", *polygon, sizeof(Sprite), 0);

    // Vertices of version 1, which store their UVs.
    StoredSpriteV1 old;
    StoredForm stored;
    MakeStoredForm(old, stored);
    ByteBuilder versionOne;
    versionOne.U8(2);
    WriteTypeTreeBlob(versionOne, stored.tree);
    versionOne.Raw(stored.bytes.data(), stored.bytes.size());
    WriteSeedFile(folder, "sprite-vertices-v1-tree", versionOne.bytes);

    Material* material = NewObject<Material>();
    GameObject* go = CreateGameObject("Seed", true, 0, "Transform", "SpriteRenderer", nullptr);
    auto& renderer = *static_cast<SpriteRenderer*>(go->QueryComponentByType(SpriteRenderer::s_TypeRecord));
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(material), 0);
    renderer.SetSprite(quad->GetInstanceID());
    renderer.SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f));
    renderer.SetFlipX(true);
    WriteSeeds(folder, "spriterenderer", renderer, sizeof(SpriteRenderer), kRendererBit);
    DestroyObjectChecked(go, false);
    DestroyObjectChecked(material, false);
    DestroyObjectChecked(polygon, false);
    DestroyObjectChecked(quad, false);
    DestroyObjectChecked(texture, false);
    SetCurrentGfxDeviceForThread(nullptr);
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
        Sprite* sprite = NewObject<Sprite>();
        FuzzReadObjectEitherOrder(*sprite, mode, data + 1, data + size);
        sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
        sprite->GetRenderData().texture = PPtr<Texture2D>(&FuzzTexture());
        sprite->RefreshUVs(true);
        sprite->GetBounds(true, true);
        std::vector<std::vector<Vector2f>> outlines;
        sprite->GenerateOutline(0.25f, 0, true, outlines, 0);
        GameObject* go = CreateGameObject("Fuzz", true, 0, "Transform", "SpriteRenderer", nullptr);
        auto& renderer = *static_cast<SpriteRenderer*>(go->QueryComponentByType(SpriteRenderer::s_TypeRecord));
        renderer.SetSprite(sprite->GetInstanceID());
        {
            RenderNodeQueue queue;
            const int index = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
            if (index >= 0)
                DrawNode(queue, index);
        }
        DestroyObjectChecked(go, false);
        DeleteObjectLocked(sprite);
    }
    else
    {
        SpriteRenderer* renderer = NewObject<SpriteRenderer>();
        FuzzReadObjectEitherOrder(*renderer, mode, data + 1, data + size);
        renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
        renderer->SetSprite(FuzzSprite().GetInstanceID());
        renderer->GetSpriteBounds();
        {
            RenderNodeQueue queue;
            const int index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
            if (index >= 0)
                DrawNode(queue, index);
        }
        DeleteObjectLocked(renderer);
    }
    device.draws.clear();
    device.log.clear();
    return 0;
}
