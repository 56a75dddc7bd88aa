/*
 * Turns a sprite reference, a colour and two flip flags into draws, and hooks sprites into
 * rendering, animation and the object model. Changes to the sprite or transform mark the renderer
 * dirty; node preparation then brings its matrix and bounds up to date and copies what a draw
 * needs into a render node plus a payload that holds a reference on the sprite's mesh. The draw
 * callbacks read the node and payload rather than the renderer, writing vertices into the device's
 * dynamic buffer one sprite at a time or in batches filled by jobs. The release callback gives the
 * mesh reference back. Preparation runs on a job where it can and defers dirty or unfinished
 * renderers to the main thread.
 */
#include "Runtime/Meshes/SpriteRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Meshes/VertexData/VertexFormatRequests.h"
#include "Runtime/Objects/AnimationModuleInterface.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/SpriteRenderer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Meshes/RenderNodePreparation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/BuiltinShaderPropertyNames.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <new>

TypeRecord SpriteRenderer::s_TypeRecord;

// ---- Vertex formats

namespace
{
VertexFormatPreset s_SpriteVertexFormats[4];
// The bool exists for its initializer's side effect: registering the presets during static
// initialization. The array is declared above it in the same file, so it is initialized first.
const bool s_SpriteVertexFormatsRegistered = [] {
    for (int i = 0; i < 4; ++i)
        RegisterVertexFormatPreset(s_SpriteVertexFormats[i], kSpriteVertexFormatMasks[i]);
    return true;
}();

// The preset's format; one made now when graphics start-up has not filled the presets yet.
const VertexFormat* SpriteFormat(int index)
{
    // Fills the preset on first use and keeps the result for later calls. Without the runtime hook
    // the format stays null, and both draw functions then pass a null vertex declaration.
    VertexFormatPreset& preset = s_SpriteVertexFormats[index];
    if (preset.format == nullptr)
    {
        const VertexFormatRuntime& runtime = GetVertexFormatRuntime();
        if (runtime.oneStreamFormat != nullptr)
            preset.format = runtime.oneStreamFormat(kSpriteVertexFormatMasks[index]);
    }
    return preset.format;
}

// Takes the built-in handle when it is valid and otherwise makes one from the name, so a sheet can
// be filled even if the built-in table has no entry for the property.
FastPropertyName SpriteProperty(BuiltinShaderProperty property, const char* name)
{
    FastPropertyName handle = GetBuiltinShaderProperty(property);
    if (!handle.IsValid())
        handle.Init(name);
    return handle;
}

constexpr const char kExternalAlphaKeyword[] = "ETC1_EXTERNAL_ALPHA";
} // namespace

// Normal adds 1 and tangent adds 2, so both together give 3 and neither gives 0. Other channels
// are ignored. The result indexes both kSpriteVertexFormatMasks and s_SpriteVertexFormats, so
// their order must keep to this numbering.
int SpriteVertexFormatIndex(uint32_t channels)
{
    return ((channels & (1u << kShaderChannelTangent)) != 0 ? 2 : 0) +
           ((channels & (1u << kShaderChannelNormal)) != 0 ? 1 : 0);
}

// Bytes per vertex when the masked channels are packed with no gaps: a channel of three 4-byte
// components adds 12, and one of four 1-byte components adds 4. The draw functions use it for the
// layout of the same mask.
uint32_t SpriteVertexStride(uint32_t channelMask)
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((channelMask & (1u << c)) != 0)
            stride += GetChannelFormatSize(kDefaultVertexChannelFormats[size_t(c)].format) *
                      kDefaultVertexChannelFormats[size_t(c)].dimension;
    return stride;
}

// ---- Object

SpriteRenderer::SpriteRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererSprite, label, mode)
{
    // The back pointer is set before RefreshCachedSprite can link the node into a sprite's user
    // list.
    m_UserNode.owner = this;
    // Shadow casting mode 0 is the value Prepare tests for, so a sprite with this default is left
    // out of shadow-caster passes.
    SetShadowCastingMode(0);
    SetReceiveShadows(false);
    SetReflectionProbeUsage(0);
    SetLightProbeUsage(0);
}

SpriteRenderer::~SpriteRenderer() = default;

// m_CachedSprite is not transferred, so it has to be rebuilt from m_Sprite after loading;
// AwakeFromLoad does that.
template <typename TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    // A remap pass deals with object references, and the colour and flips hold none.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        transfer.Transfer(m_Color, "m_Color", kMetaFlagAlignBytes);
        transfer.Transfer(m_FlipX, "m_FlipX");
        // The flips are written back to back and only the second asks for alignment. Moving the
        // flag or changing the order changes the serialized layout.
        transfer.Transfer(m_FlipY, "m_FlipY", kMetaFlagAlignBytes);
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(SpriteRenderer, "SpriteRenderer")

void SpriteRenderer::CleanupOnMainThread()
{
    // The node is a member of this renderer, so it must leave the sprite's user list before the
    // renderer goes away, or the list would point into freed memory.
    m_UserNode.Unlink();
    m_CachedSprite = nullptr;
    Renderer::CleanupOnMainThread();
}

// Loading writes m_Sprite, m_Color and the flips directly, bypassing SetSprite, so the derived
// state is rebuilt here. The bounds are marked dirty explicitly because RefreshCachedSprite
// returns early when the sprite is unchanged, even though a flip may have moved them.
void SpriteRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    SetBoundsDirty();
    UpdateSpriteProperties();
    RefreshCachedSprite();
}

void SpriteRenderer::PostReset()
{
    Renderer::PostReset();
    const SpritesDefaultMaterialSource source = GetSpritesDefaultMaterialHook();
    // One material slot is what AddAsRenderNode accepts; it refuses a renderer with more. With no
    // hook installed the slot holds a null reference.
    SetMaterialCount(1);
    SetMaterial(source != nullptr ? source() : PPtr<Material>(), 0);
}

// Setting the ID already held does no work. Setting 0 leaves the old texture in the property
// sheet, because UpdateSpriteProperties returns on a null sprite, but the cached pointer becomes
// null and the renderer then produces no nodes.
void SpriteRenderer::SetSprite(InstanceID sprite)
{
    if (sprite == m_Sprite.GetInstanceID())
        return;
    m_Sprite = PPtr<Sprite>::FromInstanceID(sprite);
    SetBoundsDirty();
    UpdateSpriteProperties();
    RefreshCachedSprite();
}

// Local-space bounds with the flips applied. Without a sprite this is a zero-size box at the
// origin.
AABB SpriteRenderer::GetSpriteBounds() const
{
    if (Sprite* sprite = m_Sprite)
        return sprite->GetBounds(m_FlipX, m_FlipY);
    return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SpriteRenderer::UpdateLocalAABB()
{
    m_RendererData.localAABB = GetSpriteBounds();
}

// Brings the raw pointer used by rendering into line with m_Sprite. The node can sit in one user
// list at a time, so it is unlinked from the old sprite before it joins the new one. The dirty
// marks make the job version of Prepare defer this renderer, so the main thread recomputes its
// matrix and bounds.
void SpriteRenderer::RefreshCachedSprite()
{
    Sprite* sprite = m_Sprite;
    if (sprite == m_CachedSprite)
        return;
    m_CachedSprite = sprite;
    m_TransformDirty = 1;
    SetBoundsDirty();
    m_UserNode.Unlink();
    if (sprite != nullptr)
        sprite->AddUser(m_UserNode);
}

// Only the cached pointer is dropped: Prepare and AddAsRenderNode test it and skip the renderer
// instead of reading a destroyed sprite. m_Sprite keeps its ID, so RefreshCachedSprite can attach
// again if that reference resolves later.
void SpriteRenderer::OnSpriteDestroyed()
{
    m_CachedSprite = nullptr;
}

void SetSpriteTextureProperties(ShaderPropertySheet& sheet, const SpriteRenderData& renderData)
{
    sheet.Reserve(4);
    Texture2D* texture = renderData.texture;
    sheet.SetTextureId(SpriteProperty(kShaderPropSprites_MainTex, "_MainTex"),
                       texture != nullptr ? texture->GetTextureID().m_ID : 0u, kTexDim2D, 0);
    // x and y carry the texel size, z and w the data size in pixels: data of 256 by 128 gives z =
    // 256 and w = 128. Without a texture all four stay zero and the texture ID above is 0.
    Vector4f texelSize(0.0f, 0.0f, 0.0f, 0.0f);
    if (texture != nullptr)
    {
        const Vector2f texel = texture->GetTexelSize();
        texelSize = Vector4f(texel.x, texel.y, static_cast<float>(texture->GetDataWidth()),
                             static_cast<float>(texture->GetDataHeight()));
    }
    sheet.SetVector(SpriteProperty(kShaderPropSprites_MainTexTexelSize, "_MainTex_TexelSize"), texelSize);
    // This tests the reference, not the object: a reference that is set but does not resolve still
    // writes the property, with texture ID 0.
    if (!renderData.alphaTexture.IsNull())
    {
        Texture2D* alpha = renderData.alphaTexture;
        sheet.SetTextureId(SpriteProperty(kShaderPropSprites_AlphaTex, "_AlphaTex"),
                           alpha != nullptr ? alpha->GetTextureID().m_ID : 0u, kTexDim2D, 0);
    }
    // The hash comes after the last write so that it covers every value set above.
    sheet.ComputeHash();
}

void SpriteRenderer::UpdateSpriteProperties()
{
    Sprite* sprite = m_Sprite;
    if (sprite == nullptr)
        return;
    SetSpriteTextureProperties(GetOrCreateCustomProperties(), sprite->GetRenderData());
    // The keyword follows the sprite's alpha texture in both directions, so changing to a sprite
    // without one switches it off again.
    const bool externalAlpha = sprite->GetAlphaTexture() != nullptr;
    for (int i = 0; i < GetMaterialCount(); ++i)
    {
        // The keyword goes into the material assets themselves.
        Material* material = GetMaterial(i);
        if (material == nullptr)
            continue;
        if (externalAlpha)
            material->EnableKeyword(kExternalAlphaKeyword);
        else
            material->DisableKeyword(kExternalAlphaKeyword);
    }
}

// Recomputes whatever is marked dirty but leaves the marks alone; Prepare clears them after the
// call. Without a game object or transform the previous world matrix stays in use. Local bounds
// must be refreshed before the last line, which derives the world bounds from them.
void SpriteRenderer::UpdateTransformInfo()
{
    if (m_TransformDirty && m_GameObject != nullptr && m_GameObject->FindTransform() != nullptr)
    {
        const Transform& transform = GetRenderingTransform();
        m_RendererData.worldMatrix = transform.CalculateLocalToWorldMatrix();
        // A mirrored transform never flips a sprite's front face.
        m_RendererData.transformType =
            (static_cast<uint32_t>(transform.GetTransformType()) &
             ~uint32_t(kUniformScaleTransform | kOddNegativeScaleTransform)) |
            uint32_t(kNonUniformScaleTransform);
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    TransformAABB(m_RendererData.localAABB, m_RendererData.worldMatrix, m_RendererData.worldAABB);
}

// ---- Render nodes

bool SpriteRenderer::FillNodePayload(NodeLinearAllocator& allocator, RenderNode& node) const
{
    // Allocation is the only step that can fail, and it comes before the node is touched or a mesh
    // reference is taken. A caller that gets false therefore has nothing to release.
    void* block = allocator.Allocate(sizeof(SpriteRenderingData), alignof(SpriteRenderingData));
    if (block == nullptr)
        return false;
    auto* payload = new (block) SpriteRenderingData();
    SpriteMeshData* mesh = m_CachedSprite != nullptr ? m_CachedSprite->GetRenderData().meshData : nullptr;
    if (mesh != nullptr && !mesh->vertices.empty() && !mesh->indices.empty())
    {
        // This reference keeps the mesh alive until ReleaseSpriteNode runs, even if the sprite
        // drops or replaces it in the meantime. A missing or empty mesh leaves meshData null, and
        // the draw and release callbacks skip such a payload.
        mesh->AddRef();
        payload->meshData = mesh;
    }
    payload->flipX = m_FlipX ? 1 : 0;
    payload->flipY = m_FlipY ? 1 : 0;
    payload->color = m_Color;
    node.payload = payload;
    node.drawCallback = &DrawSpriteNode;
    node.cleanupCallback = &ReleaseSpriteNode;
    node.batchedDrawCallback = &DrawSpriteNodesBatched;
    node.secondDrawCallback = nullptr;
    return true;
}

// Adds one node outside the visible-list path and returns its index, or -1 with the queue
// untouched when there is more than one material or no cached sprite. Its batching flags stay 0,
// unlike those of nodes written by Prepare, which are marked mergeable.
int SpriteRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    if (GetMaterialCount() > 1)
    {
        ReportLogMessage(Format("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to "
                                "reset the SpriteRenderer's material list.",
                                m_GameObject != nullptr ? m_GameObject->GetName() : ""),
                         0, __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
        return -1;
    }
    if (m_CachedSprite == nullptr)
        return -1;
    const int index = FlattenToRenderNode(queue, request);
    RenderNode& node = queue.GetNode(index);
    // Out of pages the node stays without a payload, which every sprite callback skips.
    FillNodePayload(request.allocator != nullptr ? *request.allocator : queue.GetMainAllocator(), node);
    node.nodeFlags = 0;
    node.batchingFlags = 0;
    return index;
}

// Consumes the run of sprite renderers starting at visibleIndex and stops at the first entry of
// another type, leaving visibleIndex on it for whoever handles that type. Skipped and deferred
// renderers advance visibleIndex but not writtenNodeCount, so the written nodes stay contiguous.
template <bool OnJob>
void SpriteRenderer::Prepare(RenderNodePreparationContext& context)
{
    for (; context.visibleIndex < context.visibleEnd; ++context.visibleIndex)
    {
        const SceneNode& sceneNode = context.CurrentSceneNode();
        BaseRenderer* base = sceneNode.renderer;
        if (base == nullptr || base->GetRendererType() != kRendererSprite)
            break;
        SpriteRenderer& renderer = *static_cast<SpriteRenderer*>(base);
        if ((context.flags & kRenderNodePrepareShadowCastersOnly) != 0 && renderer.GetShadowCastingMode() == 0)
            continue;
        Sprite* sprite = renderer.m_CachedSprite;
        if (sprite == nullptr)
            continue;
        if constexpr (OnJob)
        {
            // Stale UVs and transform updates belong to the main thread.
            if (sprite->GetRenderData().uvDirty || renderer.IsTransformDirty() || renderer.IsBoundsDirty())
            {
                DeferRendererToMainThread(context);
                continue;
            }
        }
        else if (renderer.IsTransformDirty() || renderer.IsBoundsDirty())
        {
            // The update comes before CopyRendererData below, which would otherwise copy the old
            // matrix and bounds into the node.
            renderer.UpdateTransformInfo();
            renderer.ClearDirtyBytes();
        }
        RenderNode& node = context.nodes[context.writtenNodeCount];
        RenderNode::CopyRendererData(renderer, GetNodeLODFade(context, sceneNode), node);
        // Sprites take no probe lighting: the copy left no probe indices, and the usage bits go.
        node.rendererData.rendererFlags &= ~(kRendererReflectionProbeMask | kRendererLightProbeMask);
        bool filled = true;
        // The job variant can report failure, in which case the payload step is skipped and the
        // slot is cleared. The main-thread variant returns nothing, so there only the payload
        // allocation can fail.
        if constexpr (OnJob)
            filled = RenderNode::FillLoadedMaterials(renderer, *context.allocator, node);
        else
            RenderNode::FillMaterials(renderer, *context.allocator, node);
        if (filled)
            filled = renderer.FillNodePayload(*context.allocator, node);
        if (!filled)
        {
            // No partial node: the slot goes to the next renderer, this one to the main thread.
            ClearRenderNode(node);
            DeferRendererToMainThread(context);
            continue;
        }
        node.nodeFlags = 0;
        // The batch renderer reads this word: prepared sprites may join a run, never instanced.
        node.batchingFlags = kRenderNodeBatchMergeable;
        ++context.writtenNodeCount;
    }
}

void SpriteRenderer::PrepareRenderNodes(RenderNodePreparationContext& context)
{
    Prepare<false>(context);
}

void SpriteRenderer::PrepareRenderNodesJob(RenderNodePreparationContext& context)
{
    Prepare<true>(context);
}

// ---- Drawing

ColorRGBA32 ColorToDeviceColor32(const ColorRGBAf& color)
{
    ColorRGBAf c = color;
    if (GetActiveColorSpace() == 1)
        c = ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
    ColorRGBA32 bytes(NormalizedFloatToByte(c.r), NormalizedFloatToByte(c.g), NormalizedFloatToByte(c.b),
                      NormalizedFloatToByte(c.a));
    if (GetGraphicsCaps().vertexColorsBGRA)
        std::swap(bytes.r, bytes.b);
    return bytes;
}

void ReleaseSpriteNode(RenderNodeQueue& queue, int nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* payload = static_cast<SpriteRenderingData*>(node.payload);
    if (payload != nullptr && payload->meshData != nullptr)
    {
        // Gives back the reference taken in FillNodePayload. Clearing the pointer makes a second
        // call on the same node harmless and stops a later draw from using the mesh. The payload
        // block itself belongs to the node allocator and is not freed here.
        payload->meshData->Release(kMemSprites);
        payload->meshData = nullptr;
    }
}

namespace
{
// Shared properties take precedence over the renderer's own sheet; the result may be null.
ShaderPropertySheet* NodeProperties(const RenderNode& node)
{
    return node.sharedProperties != nullptr ? node.sharedProperties : node.rendererData.customProperties;
}

// Elements 0 and 5 are the x and y scale on the diagonal. With flipX alone, the point (2, 3)
// becomes (-2, 3).
Matrix4x4f FlipMatrix(bool flipX, bool flipY)
{
    Matrix4x4f m;
    m.SetIdentity();
    if (flipX)
        m[0] = -1.0f;
    if (flipY)
        m[5] = -1.0f;
    return m;
}

// A group's members are its nodes: the jobs read each one's mesh block, colour, flips and world
// matrix from the node and its payload, which stay put until the draw has waited for them.
struct SpriteGroup
{
    // Position of the group's first vertex within the whole draw, since all groups share one index
    // range. If group 0 holds three four-vertex sprites, group 1 starts at 12.
    uint32_t firstVertex;
    uint32_t channelMask;
    int count;
    const RenderNode* members[kSpritesPerGroup];
};

// The one job-temporary block of a batched draw.
struct SpriteBatchJobs
{
    // The header's userData points back at this block, which is how a job gets from the header to
    // its group. The block is reused for each draw of a batch, so it may be refilled only after
    // the fence wait.
    DynamicGeometryJobHeader header;
    DynamicGeometryJobEntry entries[kSpriteGroupsPerDraw];
    SpriteGroup groups[kSpriteGroupsPerDraw];
};

// Writes one group; index selects both the output entry and the group. Jobs share no output state,
// because each group's first vertex was fixed before scheduling. If either output pointer is null,
// nothing is written.
void FillSpriteGroupJob(void* data, unsigned index)
{
    auto* header = static_cast<DynamicGeometryJobHeader*>(data);
    const auto* jobs = static_cast<const SpriteBatchJobs*>(header->userData);
    const DynamicGeometryJobEntry& entry = header->entries[index];
    const SpriteGroup& group = jobs->groups[index];
    uint8_t* vertices = static_cast<uint8_t*>(entry.vertexData);
    uint16_t* indices = entry.indexData;
    if (vertices == nullptr || indices == nullptr)
        return;
    uint32_t baseVertex = group.firstVertex;
    for (int m = 0; m < group.count; ++m)
    {
        const RenderNode& node = *group.members[m];
        const auto& payload = *static_cast<const SpriteRenderingData*>(node.payload);
        const SpriteMeshData& mesh = *payload.meshData;
        Matrix4x4f matrix = node.rendererData.worldMatrix;
        if (payload.flipX != 0 || payload.flipY != 0)
            matrix *= FlipMatrix(payload.flipX != 0, payload.flipY != 0);
        WriteSpriteGeometry(vertices, indices, group.channelMask, matrix, mesh.vertices.data(),
                            int(mesh.vertices.size()), mesh.indices.data(), int(mesh.indices.size()),
                            ColorToDeviceColor32(payload.color), int(baseVertex));
        // Indices count from the start of the draw, so each sprite's base moves past the vertices
        // before it: with firstVertex 12 and four-vertex sprites, the bases are 12, 16, 20.
        baseVertex += uint32_t(mesh.vertices.size());
    }
}
} // namespace

// Draws one sprite with just the flips baked into its vertices; unlike the batched path, it
// neither applies the node's world matrix nor sets one on the device. The requested channels pick
// one of four layouts, and that layout's full mask decides what is written and the stride.
void DrawSpriteNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const auto* payload = static_cast<const SpriteRenderingData*>(node.payload);
    GfxDevice* device = GetCurrentGfxDevice();
    if (payload == nullptr || payload->meshData == nullptr || device == nullptr)
        return;
    const SpriteMeshData& mesh = *payload->meshData;
    const uint32_t pass = channels != nullptr ? *channels : 0;
    const int entry = SpriteVertexFormatIndex(pass);
    const uint32_t mask = kSpriteVertexFormatMasks[entry];
    const uint32_t stride = SpriteVertexStride(mask);
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    const uint32_t vertexCount = uint32_t(mesh.vertices.size());
    const uint32_t indexCount = uint32_t(mesh.indices.size());
    DynamicGeometryChunk chunk;
    if (buffer == nullptr || !buffer->GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, chunk) ||
        chunk.vertexData == nullptr || chunk.indexData == nullptr)
        return;
    uint8_t* vertices = static_cast<uint8_t*>(chunk.vertexData);
    uint16_t* indices = chunk.indexData;
    WriteSpriteGeometry(vertices, indices, mask, FlipMatrix(payload->flipX != 0, payload->flipY != 0),
                        mesh.vertices.data(), int(vertexCount), mesh.indices.data(), int(indexCount),
                        ColorToDeviceColor32(payload->color), 0);
    // Writing has to be finished here: the chunk is handed back with the counts used before it is
    // drawn.
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);
    if (ShaderPropertySheet* properties = NodeProperties(node))
        device->SetShaderPrograms(properties);
    const VertexFormat* format = SpriteFormat(entry);
    buffer->DrawChunk(chunk, pass, mask, format != nullptr ? format->GetVertexDeclaration(pass, nullptr) : nullptr,
                      nullptr, 0);
}

// Packs a run of nodes into as few draws as the limits allow, with jobs writing the vertices.
// Nodes without a mesh are skipped. Each draw uses the first entry's property sheet, so the
// entries passed in must agree on their properties.
void DrawSpriteNodesBatched(RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int count,
                            const uint32_t* channels)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || entries == nullptr || count <= 0)
        return;
    // The jobs write vertices already in world space, so the device matrix must be identity or the
    // transform would be applied twice.
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetWorldMatrixAndType(identity, 0);
    const uint32_t pass = channels != nullptr ? *channels : 0;
    const int entry = SpriteVertexFormatIndex(pass);
    const uint32_t mask = kSpriteVertexFormatMasks[entry];
    const uint32_t stride = SpriteVertexStride(mask);
    const VertexFormat* format = SpriteFormat(entry);
    VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(pass, nullptr) : nullptr;
    ShaderPropertySheet* firstProperties = NodeProperties(queue.GetNode(entries[0].nodeIndex));

    auto* jobs = static_cast<SpriteBatchJobs*>(
        AllocateWithLabel(sizeof(SpriteBatchJobs), kMemTempJobAlloc, 16, __FILE__, __LINE__));
    if (jobs == nullptr)
        return;
    // Carries over from one draw to the next: each pass of the outer loop packs nodes from here
    // until a limit is hit, draws them, and resumes at the first node not yet taken.
    int next = 0;
    while (next < count)
    {
        int groups = 0;
        uint32_t totalVertices = 0;
        uint32_t totalIndices = 0;
        for (; next < count; ++next)
        {
            const RenderNode& node = queue.GetNode(entries[next].nodeIndex);
            const auto* payload = static_cast<const SpriteRenderingData*>(node.payload);
            if (payload == nullptr || payload->meshData == nullptr)
                continue;
            const SpriteMeshData& mesh = *payload->meshData;
            const uint32_t vertices = uint32_t(mesh.vertices.size());
            const uint32_t indices = uint32_t(mesh.indices.size());
            const bool joins = groups > 0 && jobs->groups[groups - 1].count < kSpritesPerGroup;
            // 16-bit indices reach no further than vertex 65535 of the draw.
            if (groups > 0 && totalVertices + vertices > 65536u)
                break;
            if (joins && totalIndices + indices > kSpriteBatchMaxIndices)
                break;
            if (!joins)
            {
                SpriteGroup& group = jobs->groups[groups];
                group.firstVertex = totalVertices;
                group.channelMask = mask;
                group.count = 0;
                jobs->entries[groups] = DynamicGeometryJobEntry{nullptr, nullptr, 0, 0, stride};
                ++groups;
            }
            SpriteGroup& group = jobs->groups[groups - 1];
            group.members[group.count++] = &node;
            jobs->entries[groups - 1].vertexCount += vertices;
            jobs->entries[groups - 1].indexCount += indices;
            totalVertices += vertices;
            totalIndices += indices;
            // The node that opens the last group ends the draw.
            if (!joins && groups == kSpriteGroupsPerDraw)
            {
                ++next;
                break;
            }
        }
        // Reached when only nodes without a mesh were left.
        if (groups == 0)
            break;
        jobs->header.entries = jobs->entries;
        jobs->header.userData = jobs;
        jobs->header.fence = device->GetGeometryJobFencePool().Allocate();
        DynamicGeometryChunk chunk;
        device->ScheduleDynamicGeometryJobs(&FillSpriteGroupJob, nullptr, &jobs->header, groups, kPrimitiveTriangles,
                                            chunk);
        // The jobs read the nodes and this block and write the chunk, so they must finish before
        // the draw and before the next pass refills the groups.
        device->WaitOnGeometryJobFence(jobs->header.fence);
        // No memory for this draw: its sprites are skipped, and the loop moves on because next is
        // already past them.
        if (chunk.vertexData == nullptr || chunk.indexData == nullptr)
            continue;
        if (firstProperties != nullptr)
            device->SetShaderPrograms(firstProperties);
        if (DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer())
            buffer->DrawChunk(chunk, pass, mask, declaration, nullptr, 0);
    }
    FreeWithLabel(jobs, kMemTempJobAlloc);
}

// ---- Animation binding

namespace
{
constexpr int kSpriteBindingKind = 23;
constexpr const char kSpriteAttribute[] = "m_Sprite";

// The sprite reference of a sprite renderer ("m_Sprite", an object-reference curve): binds to
// sprites, and the handler word keeps the attribute it bound (0, the one it makes).
class SpriteRendererSpriteBinding final : public CustomBindingHandler
{
public:
    // A sprite reference has no float value, so the float accessors read 0 and ignore writes.
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& bound, InstanceID value) const override
    {
        if (SpriteRenderer* renderer = Bound(bound))
            renderer->SetSprite(value);
    }
    InstanceID GetPPtrValue(const BoundCurve& bound) const override
    {
        SpriteRenderer* renderer = Bound(bound);
        return renderer != nullptr ? renderer->GetSpriteID() : 0;
    }
    // Accepts only an object-reference curve on exactly "m_Sprite"; a float curve of that name is
    // refused.
    bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& outBinding) const override
    {
        if (!pptrCurve || attribute != kSpriteAttribute)
            return false;
        outBinding.attribute = 0;
        outBinding.isPPtrCurve = 1;
        return true;
    }
    // Returns the type of object the curve supplies, here sprites, or kNotBound for an attribute
    // GenerateBinding does not produce.
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override
    {
        if (binding.attribute != 0)
            return kNotBound;
        bound.targetObject = &target;
        SetBoundCurveHandlerWord(bound, binding.attribute);
        return Sprite::kPersistentTypeID;
    }
    core::string SerializedPropertyPathToCurveAttribute(const char* path) const override { return path; }
    core::string CurveAttributeToSerializedPath(const GenericBinding&) const override { return kSpriteAttribute; }

private:
    // Checks the type before the cast, so a null target or an object of another class makes the
    // accessors do nothing or return 0.
    static SpriteRenderer* Bound(const BoundCurve& bound)
    {
        Object* target = bound.targetObject;
        return target != nullptr && target->IsDerivedFrom(*TypeOf<SpriteRenderer>())
                   ? static_cast<SpriteRenderer*>(target)
                   : nullptr;
    }
};

// One handler serves all sprite renderers. PostInitializeClass creates it and CleanupClass deletes
// it.
SpriteRendererSpriteBinding* s_SpriteBinding = nullptr;

// What the object model's components read of sprite renderers and sprites.
Sprite* RendererSprite(Component& component)
{
    return component.IsDerivedFrom(*TypeOf<SpriteRenderer>()) ? static_cast<SpriteRenderer&>(component).GetSprite()
                                                               : nullptr;
}

void SpriteBounds(const Sprite& sprite, Vector3f& centre, Vector3f& extents, Vector2f, Vector2f, bool flipX,
                  bool flipY)
{
    const AABB box = sprite.GetBounds(flipX, flipY);
    centre = box.m_Center;
    extents = box.m_Extent;
}

void SpritePhysicsOutline(const Sprite& sprite, float detail, uint8_t alphaTolerance, bool holeDetection,
                          Polygon2D& paths)
{
    std::vector<std::vector<Vector2f>> outlines;
    // GenerateOutline is not const, hence the cast on a sprite received as const.
    const_cast<Sprite&>(sprite).GenerateOutline(detail, alphaTolerance, holeDetection, outlines, 0);
    // New outlines go after the paths already present: with two existing paths and three outlines,
    // the count becomes 5 and slots 2 to 4 are filled.
    const size_t first = paths.GetPathCount();
    paths.SetPathCount(first + outlines.size());
    for (size_t i = 0; i < outlines.size(); ++i)
        paths.SetPath(first + i, outlines[i].data(), outlines[i].size());
}
} // namespace

// Installs the hooks through which other code reads sprites, and registers the two preparation
// entry points, main thread first and job second.
void SpriteRenderer::InitializeClass()
{
    SpriteRuntime& runtime = GetSpriteRuntime();
    runtime.rendererSprite = &RendererSprite;
    runtime.spriteRect = [](const Sprite& sprite) { return sprite.GetRect(); };
    runtime.spritePixelsToUnits = [](const Sprite& sprite) { return sprite.GetPixelsToUnits(); };
    runtime.spriteBounds = &SpriteBounds;
    runtime.spritePhysicsOutline = &SpritePhysicsOutline;
    RegisterRendererTypeHandlers(kRendererSprite, &SpriteRenderer::PrepareRenderNodes,
                                 &SpriteRenderer::PrepareRenderNodesJob);
}

void SpriteRenderer::PostInitializeClass()
{
    // Without an animation module there is nothing to bind to. The second test keeps a repeated
    // call from creating and registering another handler.
    AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation == nullptr || s_SpriteBinding != nullptr)
        return;
    s_SpriteBinding = NIMBO_NEW(SpriteRendererSpriteBinding, kMemAnimation);
    animation->RegisterCustomBinding(kPersistentTypeID, kSpriteBindingKind, s_SpriteBinding);
}

void SpriteRenderer::CleanupClass()
{
    NIMBO_DELETE(s_SpriteBinding, kMemAnimation);
    s_SpriteBinding = nullptr;
    // Resetting the whole table clears every hook InitializeClass installed, so none is left
    // pointing at these functions.
    GetSpriteRuntime() = SpriteRuntime{};
}

