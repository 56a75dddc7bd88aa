#pragma once
// The renderer that draws one Sprite with a tint colour and optional mirroring. It has no mesh of
// its own: per camera render its node carries a SpriteRenderingData (a reference on the sprite's
// mesh block, the flips and the colour), and the node's draw callbacks write the sprite's vertices
// into the device's dynamic geometry buffer, one sprite at a time or in batches filled by geometry
// jobs. The sprite's texture reaches the shader through the renderer's custom properties
// ("_MainTex", "_MainTex_TexelSize", "_AlphaTex"). The renderer caches the resolved sprite and is
// linked into its user list, so a destroyed sprite clears the cache at once. Main thread, apart
// from the node-preparation job and the geometry jobs, which read payloads only.
#include "Runtime/Meshes/MeshClassIDs.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/Sprite.h"

#include <cstdint>

class NodeLinearAllocator;
class RenderNodeQueue;
class ShaderPropertySheet;
class VertexFormat;
struct RenderNode;
struct RenderNodeBatchEntry;
struct RenderNodePreparationContext;

// The payload of a sprite node, from the node allocator's pages; the node owns one reference on
// the mesh block (null when the sprite has no vertices or no indices).
struct SpriteRenderingData
{
    SpriteMeshData* meshData = nullptr;
    uint8_t flipX = 0;
    uint8_t flipY = 0;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
};

// The four vertex layouts of sprite vertices, by (pass needs tangent ? 2 : 0) + (needs normal ? 1 : 0).
struct SpriteVertexFormat
{
    uint32_t channelMask;
    const VertexFormat* format;
};
inline constexpr uint32_t kSpriteVertexFormatMasks[4] = {0x0d, 0x0f, 0x8d, 0x8f};
inline constexpr int kSpritesPerGroup = 64;
inline constexpr int kSpriteGroupsPerDraw = 128;
inline constexpr uint32_t kSpriteBatchMaxIndices = 31999;
// The entry of the pass's channels, and the packed stride of its mask in the default formats.
int SpriteVertexFormatIndex(uint32_t channels);
uint32_t SpriteVertexStride(uint32_t channelMask);

// Where a reset renderer's material comes from: the graphics settings, which stand above this
// library, install it at class registration. Null (or answering null): no material.
using SpritesDefaultMaterialSource = PPtr<Material> (*)();
inline SpritesDefaultMaterialSource& GetSpritesDefaultMaterialHook()
{
    static SpritesDefaultMaterialSource s_Hook = nullptr;
    return s_Hook;
}

class SpriteRenderer : public Renderer
{
public:
    static constexpr int32_t kPersistentTypeID = MeshClassPersistentID("SpriteRenderer");

    SpriteRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void PostReset() override;
    void UpdateLocalAABB() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // BaseRenderer
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    void UpdateTransformInfo() override;

    void SetSprite(InstanceID sprite);
    InstanceID GetSpriteID() const { return m_Sprite.GetInstanceID(); }
    Sprite* GetSprite() const { return m_Sprite; }
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipX(bool flip) { m_FlipX = flip; }
    void SetFlipY(bool flip) { m_FlipY = flip; }
    AABB GetSpriteBounds() const;

    void RefreshCachedSprite();
    void UpdateSpriteProperties();
    // The sprite's clean-up: it has unlinked this renderer's node already.
    void OnSpriteDestroyed();

    static void PrepareRenderNodes(RenderNodePreparationContext& context);
    static void PrepareRenderNodesJob(RenderNodePreparationContext& context);

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

private:
    template <bool OnJob>
    static void Prepare(RenderNodePreparationContext& context);
    // The node's payload and callbacks, the way every sprite node gets them; false, with the
    // node untouched, when the allocator has no pages left.
    bool FillNodePayload(NodeLinearAllocator& allocator, RenderNode& node) const;

    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_FlipX = false;
    bool m_FlipY = false;
    Sprite* m_CachedSprite = nullptr;
    SpriteUserNode m_UserNode;
};

// Writes the sprite's texture properties into a property sheet.
void SetSpriteTextureProperties(ShaderPropertySheet& sheet, const SpriteRenderData& renderData);
// The vertex colour of a tint: linear in linear colour space, red and blue swapped where the
// device reads B, G, R, A.
ColorRGBA32 ColorToDeviceColor32(const ColorRGBAf& color);

// Node callbacks.
void DrawSpriteNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subMesh);
void DrawSpriteNodesBatched(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int count,
                            const uint32_t* channels);
void ReleaseSpriteNode(RenderNodeQueue& queue, int nodeIndex);

