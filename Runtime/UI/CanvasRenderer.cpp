/*
 * Gathers the drawing state of one canvas item and copies the changed parts into its entries in a
 * canvas's element list. Mark accumulates change bits until SyncDirtyElements hands them to
 * SyncElement and zeroes them, which needs a slot given earlier by AttachToCanvas. Two links to
 * canvases are kept: m_Canvas is the one found in the hierarchy, while a slot's list is the one
 * whose elements hold this renderer, and they can differ until that canvas rebuilds its elements.
 * Mesh data is shared by reference count, with one reference for the renderer and one for each
 * element it was synced into.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

#include <algorithm>
#include <cmath>

namespace
{
// In SyncElement the matrix, bounds and clip steps dirty the canvas's batches only when this bit
// comes with them. The other steps do so on their own.
constexpr uint16_t kRebuild = kCanvasRendererDirtyRebuildBatches;

void OnRendererTransformChanged(Object* receiver, int, MessageData& data)
{
    // The static cast relies on the callback being registered under CanvasRenderer's own type
    // record. The change bits travel as an intptr_t and are narrowed to int here.
    static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(static_cast<int>(data.GetData<intptr_t>()));
}
void OnRendererCanvasGroupChanged(Object* receiver, int, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->OnCanvasGroupChanged();
}
void OnRendererCanvasHierarchyChanged(Object* receiver, int, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged();
}

// Materials are kept as instance ids, with 0 for none, so no material pointer is held between
// calls. MaterialOfID is the reverse and looks the object up anew each time.
int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

Material* MaterialOfID(int32_t id)
{
    return id != 0 ? static_cast<Material*>(Object::IDToPointer(id)) : nullptr;
}

// The element is looked up by index on each use, not cached, because the array belongs to the
// canvas. An unattached slot, the default index -1 or an index past the end gives null, which
// callers take as nothing to update.
CanvasElement* ElementOf(const CanvasRendererSlot& slot)
{
    if (slot.list == nullptr)
        return nullptr;
    dynamic_array<CanvasElement>& elements = slot.list->GetElements();
    if (slot.elementIndex < 0 || static_cast<size_t>(slot.elementIndex) >= elements.size())
        return nullptr;
    return &elements[static_cast<size_t>(slot.elementIndex)];
}

// Sub-mesh records reach no further than the mesh's indices and vertices: a job reads them.
SubMesh ClippedSubMesh(SubMesh sub, uint32_t indexCount, uint32_t vertexCount)
{
    // Two bytes per index, so firstByte 6 is index 3. In a mesh of 6 indices, a record asking for
    // 6 from there is cut to 3.
    const uint32_t firstIndex = sub.firstByte / 2;
    // Tested before the subtractions below: they are unsigned and would wrap to huge counts if the
    // start lay past the end.
    if (firstIndex >= indexCount || sub.firstVertex >= vertexCount)
    {
        sub.indexCount = 0;
        sub.vertexCount = 0;
        return sub;
    }
    sub.indexCount = std::min(sub.indexCount, indexCount - firstIndex);
    sub.vertexCount = std::min(sub.vertexCount, vertexCount - sub.firstVertex);
    return sub;
}
} // namespace

TypeRecord CanvasRenderer::s_TypeRecord{};
IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(CanvasRenderer, "CanvasRenderer")

CanvasRenderer::CanvasRenderer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

CanvasRenderer::~CanvasRenderer()
{
    // Clear, run from CleanupOnMainThread, has already dropped this reference and set the pointer
    // to null. The check here covers an object destroyed without that cleanup.
    if (m_MeshData != nullptr)
        m_MeshData->Release();
    m_MeshData = nullptr;
}

void CanvasRenderer::InitializeClass()
{
    RegisterMessageCallbacks(GetMessageHandler());
}

void CanvasRenderer::RegisterMessageCallbacks(MessageHandler& handler)
{
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnRendererTransformChanged,
                                    kOnTransformChanged.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnCanvasGroupChanged, &OnRendererCanvasGroupChanged,
                                    kOnCanvasGroupChanged.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnCanvasHierarchyChanged, &OnRendererCanvasHierarchyChanged,
                                    kOnCanvasHierarchyChanged.parameterType);
}

Transform* CanvasRenderer::GetTransformPtr() const
{
    GameObject* owner = GetGameObjectPtr();
    return owner != nullptr ? static_cast<Transform*>(owner->QueryComponentByType(Transform::s_TypeRecord)) : nullptr;
}

// Bits are only added here, so several changes before a sync merge into one pass. They are kept
// even when there is no manager to register with.
void CanvasRenderer::Mark(uint16_t bits)
{
    m_DirtyBits = static_cast<uint16_t>(m_DirtyBits | bits);
    if (CanvasManager* manager = GetCanvasManager())
        manager->MarkDirty(m_Canvas, this);
}

// ---- Setters

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    // There is no equality test, so setting the same colour again still marks. 0x840 is the colour
    // bit 0x040 plus the rebuild bit 0x800.
    m_Color = color;
    Mark(0x840);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (m_Cull == cull)
        return;
    m_Cull = cull;
    // Cull plus rebuild. The cull bit also makes SyncDirtyElements recount the contributions,
    // since a culled renderer counts as zero vertices and indices.
    Mark(0xA00);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    // The flag is tested along with the rectangle because DisableRectClipping leaves m_ClipRect as
    // it was. Enabling the same rectangle after a disable must still mark.
    if (m_HasRectClipping && m_ClipRect.x == rect.x && m_ClipRect.y == rect.y && m_ClipRect.width == rect.width &&
        m_ClipRect.height == rect.height)
        return;
    m_ClipRect = rect;
    m_HasRectClipping = true;
    Mark(0x810);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_HasRectClipping)
        return;
    m_HasRectClipping = false;
    Mark(0x810);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (m_HasPopInstruction == value)
        return;
    m_HasPopInstruction = value;
    // The flag changes how many elements the renderer needs, which a sync cannot supply, so the
    // canvas is asked to rebuild its element list instead of a bit being marked here.
    if (m_Canvas != nullptr)
        m_Canvas->SetDirtyBits(kCanvasDirtyElements);
}

namespace
{
// Counts beyond any real use are refused, so a script cannot size an allocation at will.
constexpr int kMaxMaterialCount = 1 << 16;

// Returns true only if the size changed, which lets callers skip marking. A count of -3 becomes 0
// and 70000 becomes 65536; added entries start at id 0, meaning no material.
bool ResizeMaterials(dynamic_array<int32_t>& materials, int count)
{
    count = std::clamp(count, 0, kMaxMaterialCount);
    if (static_cast<size_t>(count) == materials.size())
        return false;
    materials.resize_initialized(static_cast<size_t>(count), 0);
    return true;
}

// The array never grows here, so the count has to be set first. False means either a bad index,
// which is logged, or an id that was already stored; in both cases nothing needs syncing.
bool StoreMaterial(dynamic_array<int32_t>& materials, Material* material, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= materials.size())
    {
        ErrorString("Failed setting material. Index is out of bounds.");
        return false;
    }
    const int32_t id = InstanceIDOf(material);
    if (materials[static_cast<size_t>(index)] == id)
        return false;
    materials[static_cast<size_t>(index)] = id;
    return true;
}

Material* LoadMaterial(const dynamic_array<int32_t>& materials, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= materials.size())
        return nullptr;
    return MaterialOfID(materials[static_cast<size_t>(index)]);
}
} // namespace

void CanvasRenderer::SetMaterialCount(int count)
{
    if (ResizeMaterials(m_Materials, count))
        Mark(0x808);
}

void CanvasRenderer::SetMaterial(Material* material, int index)
{
    if (StoreMaterial(m_Materials, material, index))
        Mark(0x808);
}

Material* CanvasRenderer::GetMaterial(int index) const
{
    return LoadMaterial(m_Materials, index);
}

void CanvasRenderer::SetPopMaterialCount(int count)
{
    if (ResizeMaterials(m_PopMaterials, count))
        Mark(0x808);
}

void CanvasRenderer::SetPopMaterial(Material* material, int index)
{
    if (StoreMaterial(m_PopMaterials, material, index))
        Mark(0x808);
}

Material* CanvasRenderer::GetPopMaterial(int index) const
{
    return LoadMaterial(m_PopMaterials, index);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    int32_t id = 0;
    Vector4f parameters(0.0f, 0.0f, 0.0f, 0.0f);
    bool alphaOnly = false;
    if (texture != nullptr)
    {
        id = static_cast<int32_t>(texture->GetTextureID().m_ID);
        const Vector2f texel = texture->GetTexelSize();
        parameters = Vector4f(texel.x, texel.y, static_cast<float>(texture->GetDataWidth()),
                              static_cast<float>(texture->GetDataHeight()));
        // The type records are compared before the cast, so the format is read only from an object
        // that is exactly a Texture2D. Other texture types are never treated as alpha only.
        alphaOnly = texture->GetTypeRecord() == &Texture2D::s_TypeRecord &&
                    static_cast<Texture2D*>(texture)->GetFormat() == kTexFormatAlpha8;
    }
    const bool changed = id != m_TextureID || alphaOnly != m_AlphaOnly;
    m_TextureID = id;
    m_TextureParameters = parameters;
    m_AlphaOnly = alphaOnly;
    if (changed)
        Mark(0x808);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    const int32_t id = texture != nullptr ? static_cast<int32_t>(texture->GetTextureID().m_ID) : 0;
    if (id == m_AlphaTextureID)
        return;
    m_AlphaTextureID = id;
    Mark(0x808);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    // Gives up only the renderer's own reference. Elements synced earlier hold theirs, so the old
    // data stays alive for them until the next sync replaces it.
    if (m_MeshData != nullptr)
        m_MeshData->Release();
    m_MeshData = nullptr;
    m_SubMeshes.clear();
    m_LocalBounds = MinMaxAABB();
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedData();
        m_LocalBounds = MinMaxAABB(mesh->GetLocalAABB());
        const std::vector<SubMesh>& subs = m_MeshData->m_SubMeshes;
        // Extra records are still copied into m_SubMeshes. The limit of 8 is applied later, in
        // UpdateContributions and SyncElement.
        if (subs.size() > static_cast<size_t>(kMaxSubMeshes))
            ReportLogMessage(Format("Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.",
                                    mesh->GetName(), kMaxSubMeshes),
                             0, __FILE__, __LINE__, kLogModeWarning, mesh->GetInstanceID(), 0, 0);
        const uint32_t indexCount = m_MeshData->GetIndexCount();
        const uint32_t vertexCount = m_MeshData->m_VertexData.GetVertexCount();
        for (const SubMesh& sub : subs)
            m_SubMeshes.push_back(ClippedSubMesh(sub, indexCount, vertexCount));
    }
    // Mesh, local bounds, bounds and rebuild. This is marked for a null mesh too, so that the
    // elements let go of the old data.
    Mark(0x825);
}

void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Materials.clear();
    if (m_TextureID != 0 || m_AlphaOnly)
        Mark(0x808);
    m_TextureID = 0;
    m_TextureParameters = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    m_AlphaOnly = false;
    if (m_AlphaTextureID != 0)
        Mark(0x808);
    m_AlphaTextureID = 0;
    // Covers everything reset above, plus the 0x400 bit, which lets SyncDirtyElements run even
    // when the GameObject is inactive. Without it the elements would keep the old mesh until
    // reactivation.
    Mark(0xC6D);
}

// ---- The canvas

void MarkCanvasParentChainDirty(Canvas* canvas)
{
    // The walk begins at the parent, so the given canvas itself is not marked. If C sits under an
    // empty B, under a filled A, both B and A are marked and nothing above A is.
    for (Canvas* parent = canvas != nullptr ? canvas->GetParentCanvas() : nullptr; parent != nullptr;
         parent = parent->GetParentCanvas())
    {
        parent->SetDirtyBits(kCanvasDirtyElements);
        if (!parent->GetElements().empty())
            break;
    }
}

void CanvasRenderer::StoreCanvas(Canvas* canvas)
{
    if (canvas == m_Canvas)
        return;
    // The registration is filed under the current canvas, so it must be removed before m_Canvas is
    // overwritten. The dirty bits themselves survive the change.
    if (CanvasManager* manager = GetCanvasManager())
        manager->RemoveDirty(m_Canvas, this);
    m_Canvas = canvas;
}

void CanvasRenderer::FindCanvas()
{
    GameObject* owner = GetGameObjectPtr();
    Canvas* canvas = owner != nullptr ? static_cast<Canvas*>(FindComponentInParents(*owner, Canvas::kPersistentTypeID))
                                      : nullptr;
    StoreCanvas(canvas);
}

void CanvasRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Component::AwakeFromLoad(mode);
    GameObject* owner = GetGameObjectPtr();
    // Stops if the object is inactive, a slot is already held, or the lowest bit of the mode is
    // set. Otherwise the canvas is only flagged; the slot comes later through AttachToCanvas.
    if (owner == nullptr || !owner->IsActive() || m_PrimarySlot.list != nullptr || (static_cast<int>(mode) & 1) != 0)
        return;
    FindCanvas();
    if (m_Canvas != nullptr)
    {
        m_Canvas->SetDirtyBits(kCanvasDirtyElements);
        MarkCanvasParentChainDirty(m_Canvas);
    }
}

// Returns false once a canvas has been asked to rebuild its elements, and true when there is
// neither a canvas above nor a slot. OnTransformChanged goes on to mark its own bits only on true.
bool CanvasRenderer::UpdateCanvasReference()
{
    FindCanvas();
    if (m_Canvas != nullptr)
    {
        m_Canvas->SetDirtyBits(kCanvasDirtyElements);
        // After a move between canvases the old one still lists this renderer, so it has to
        // rebuild as well.
        if (m_PrimarySlot.list != nullptr && m_PrimarySlot.list != m_Canvas)
            m_PrimarySlot.list->SetDirtyBits(kCanvasDirtyElements);
        MarkCanvasParentChainDirty(m_Canvas);
        return false;
    }
    if (m_PrimarySlot.list != nullptr)
    {
        m_PrimarySlot.list->SetDirtyBits(kCanvasDirtyElements);
        return false;
    }
    return true;
}

void CanvasRenderer::AttachToCanvas(Canvas* canvas, bool isPop)
{
    if (canvas == nullptr)
        return;
    StoreCanvas(canvas);
    CanvasRendererSlot& slot = isPop ? m_PopSlot : m_PrimarySlot;
    canvas->AttachRendererSlot(slot);
    // Sets every bit except 0x400, because a new element has none of this renderer's state yet. It
    // follows StoreCanvas so that the registration goes to the new canvas.
    Mark(0xBFF);
    // Zeroing the counts makes the next UpdateContributions add the full amounts to the canvas's
    // totals rather than a difference.
    m_ContributedVertices = 0;
    m_ContributedIndices = 0;
}

// Keeps the canvas's totals current by adding only the change since the last call. With 100
// vertices and 150 indices and a pop instruction, 200 and 300 are added; culling later adds -200
// and -300.
void CanvasRenderer::UpdateContributions()
{
    int64_t vertices = 0;
    int64_t indices = 0;
    if (!m_Cull)
    {
        const size_t used = std::min(m_SubMeshes.size(), static_cast<size_t>(kMaxSubMeshes));
        for (size_t i = 0; i < used; ++i)
        {
            // A sub-mesh no batch can hold is never drawn, so it takes no room in the canvas's
            // buffers (a mesh from a file may claim any vertex count).
            if (m_SubMeshes[i].vertexCount > kCanvasMaxBatchVertices)
                continue;
            vertices += m_SubMeshes[i].vertexCount;
            indices += m_SubMeshes[i].indexCount;
        }
        if (m_HasPopInstruction)
        {
            vertices *= 2;
            indices *= 2;
        }
    }
    // The sums are 64-bit, so up to eight 32-bit counts, doubled, cannot overflow before being
    // capped to the int32_t range.
    const int32_t v = static_cast<int32_t>(std::min<int64_t>(vertices, INT32_MAX));
    const int32_t i = static_cast<int32_t>(std::min<int64_t>(indices, INT32_MAX));
    if (v == m_ContributedVertices && i == m_ContributedIndices)
        return;
    if (Canvas* list = m_PrimarySlot.list)
        list->AddToTotals(v - m_ContributedVertices, i - m_ContributedIndices);
    m_ContributedVertices = v;
    m_ContributedIndices = i;
}

// The steps run in a fixed order because later ones read what earlier ones wrote into the element:
// the bounds step needs the matrix and local bounds to be current. It runs once for the primary
// element and once for the pop element, which differ in slot and material list.
void CanvasRenderer::SyncElement(CanvasElement& element, const CanvasRendererSlot& slot, bool pop, uint16_t bits)
{
    Canvas& list = *slot.list;
    bool rebuild = false;
    const bool withRebuild = (bits & kRebuild) != 0;
    const dynamic_array<int32_t>& materials = pop ? m_PopMaterials : m_Materials;
    // A sub-mesh is drawn only if it has a material entry: 3 materials and 2 sub-meshes give 2.
    // Both the mesh and the materials step recompute this, as either count may have changed.
    auto drawCount = [&] {
        return static_cast<int32_t>(
            std::min({materials.size(), m_SubMeshes.size(), static_cast<size_t>(kMaxSubMeshes)}));
    };
    Transform* transform = GetTransformPtr();
    if (bits & kCanvasRendererDirtyElementIndex)
    {
        element.elementIndex = slot.elementIndex;
        rebuild = true;
    }
    if (bits & kCanvasRendererDirtyMatrix)
    {
        const Matrix4x4f local = transform != nullptr ? transform->GetLocalToWorldMatrix() : CanvasIdentityMatrix();
        MultiplyMatrices4x4(list.GetRootSpaceMatrix(), local, element.matrix);
        rebuild = rebuild || withRebuild;
    }
    if (bits & kCanvasRendererDirtyCull)
    {
        element.cull = m_Cull ? 1 : 0;
        rebuild = true;
    }
    if (bits & kCanvasRendererDirtyMesh)
    {
        // Releasing first is harmless even if the element already holds this same data, because
        // the renderer's own reference keeps it alive until AddRef.
        if (element.meshData != nullptr)
            element.meshData->Release();
        element.meshData = m_MeshData;
        if (m_MeshData != nullptr)
            m_MeshData->AddRef();
        // Places past the last sub-mesh are reset, so no records of a larger previous mesh remain.
        for (int k = 0; k < kMaxSubMeshes; ++k)
            element.subMeshes[k] = static_cast<size_t>(k) < m_SubMeshes.size() ? m_SubMeshes[static_cast<size_t>(k)] : SubMesh{};
        element.drawCount = drawCount();
        rebuild = true;
    }
    if (bits & kCanvasRendererDirtyLocalBounds)
    {
        element.localBounds = m_LocalBounds;
        rebuild = true;
    }
    if (bits & kCanvasRendererDirtyBounds)
    {
        if (element.localBounds.IsValid())
        {
            AABB root;
            TransformAABB(ToAABB(element.localBounds), element.matrix, root);
            element.rootBounds = MinMaxAABB(root);
        }
        else
            element.rootBounds = MinMaxAABB();
        const Vector3f& min = element.rootBounds.GetMin();
        const Vector3f& max = element.rootBounds.GetMax();
        // The signs turn a 2D overlap test into one comparison: two rectangles touch or overlap
        // when each component of one's overlapA is at most the same component of the other's
        // overlapB.
        element.overlapA = Vector4f(min.x, min.y, -max.x, -max.y);
        element.overlapB = Vector4f(max.x, max.y, -min.x, -min.y);
        // Flat means both z limits lie within 0.001 of the canvas root's plane: a z range of 0 to
        // 0.0005 is flat, 0 to 0.01 is not.
        element.flat = std::fabs(min.z) <= 0.001f && std::fabs(max.z) <= 0.001f ? 1 : 0;
        rebuild = rebuild || withRebuild;
    }
    if (bits & kCanvasRendererDirtyClip)
    {
        element.clipRect = m_ClipRect;
        element.hasClip = m_HasRectClipping ? 1 : 0;
        rebuild = rebuild || withRebuild;
    }
    if (bits & kCanvasRendererDirtyColor)
    {
        element.color = m_Color;
        rebuild = true;
    }
    if (bits & kCanvasRendererDirtyAlpha)
    {
        Transform* canvasTransform = list.GetGameObjectPtr() != nullptr
                                         ? static_cast<Transform*>(list.GetGameObject().QueryComponentByType(Transform::s_TypeRecord))
                                         : nullptr;
        element.alpha = GetGroupAlpha(transform, canvasTransform, 1.0f);
        rebuild = true;
    }
    if (bits & kCanvasRendererDirtyMaterials)
    {
        const size_t used = std::min(materials.size(), static_cast<size_t>(kMaxSubMeshes));
        for (int k = 0; k < kMaxSubMeshes; ++k)
            element.materials[k] = static_cast<size_t>(k) < used ? materials[static_cast<size_t>(k)] : 0;
        element.drawCount = drawCount();
        element.textureID = m_TextureID;
        element.alphaTextureID = m_AlphaTextureID;
        element.textureParameters = m_TextureParameters;
        element.alphaOnly = m_AlphaOnly ? 1 : 0;
        rebuild = true;
    }
    if (rebuild)
        list.SetDirtyBits(kCanvasDirtyBatches);
}

void CanvasRenderer::SyncDirtyElements(JobGroupFence&)
{
    // An early return here or below leaves the bits set, so changes made while detached or
    // inactive are applied by a later sync.
    if (m_PrimarySlot.list == nullptr || m_DirtyBits == 0)
        return;
    GameObject* owner = GetGameObjectPtr();
    if ((owner == nullptr || !owner->IsActive()) && (m_DirtyBits & kCanvasRendererDirtyEvenInactive) == 0)
        return;
    const uint16_t bits = m_DirtyBits;
    // Only culling and the mesh feed the counts directly. A change of the pop flag is counted
    // after the element rebuild, when AttachToCanvas marks both bits.
    if (bits & (kCanvasRendererDirtyCull | kCanvasRendererDirtyMesh))
        UpdateContributions();
    if (CanvasElement* element = ElementOf(m_PrimarySlot))
        SyncElement(*element, m_PrimarySlot, false, bits);
    if (CanvasElement* element = ElementOf(m_PopSlot))
        SyncElement(*element, m_PopSlot, true, bits);
    // Cleared only after both elements have received the same set of bits.
    m_DirtyBits = 0;
}

// ---- Messages

void CanvasRenderer::OnTransformChanged(int changeBits)
{
    const bool screenPixelPerfect =
        m_Canvas != nullptr && m_Canvas->GetRenderMode() != kCanvasWorldSpace && m_Canvas->GetPixelPerfect();
    // The recheck flag is good for one message and is cleared whichever way the test goes.
    if (m_CanvasRecheck)
    {
        m_CanvasRecheck = false;
        if ((changeBits & 0x10) != 0 && !screenPixelPerfect)
        {
            // Matrix, bounds and clip without the rebuild bit: the elements are updated but the
            // canvas's batches are not dirtied. The parent and sibling checks below are skipped.
            Mark(0x013);
            return;
        }
    }
    bool goOn = (changeBits & kParentChanged) != 0 ? UpdateCanvasReference() : true;
    if ((changeBits & kSiblingOrderChanged) != 0 && m_PrimarySlot.list != nullptr)
    {
        m_PrimarySlot.list->SetDirtyBits(kCanvasDirtyElements);
        // The element rebuild requested here ends in AttachToCanvas, which marks these bits and
        // more, so marking 0x813 as well is not needed.
        goOn = false;
    }
    if ((changeBits & (1 | 2 | 8)) != 0 && screenPixelPerfect)
    {
        MessageData data;
        GetGameObject().SendMessageAny(kOnRectTransformDimensionsChange, data);
    }
    if (goOn)
        Mark(0x813);
}

void CanvasRenderer::OnCanvasGroupChanged()
{
    Mark(0x880);
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    // The chain is walked from m_Canvas, so this must come before the reference is dropped.
    MarkCanvasParentChainDirty(m_Canvas);
    StoreCanvas(nullptr);
}

// ---- Life

void CanvasRenderer::CheckConsistency()
{
    Component::CheckConsistency();
    if (m_PrimarySlot.list != nullptr)
        m_PrimarySlot.list->SetDirtyBits(kCanvasDirtyElements);
}

// Gives back the mesh reference that SyncElement took for the element. The element has to be found
// first, since the slot's index is lost once the slot is reset, and the canvas is held in a local
// for the same reason.
void CanvasRenderer::DetachSlot(CanvasRendererSlot& slot)
{
    Canvas* list = slot.list;
    if (list == nullptr)
        return;
    if (CanvasElement* element = ElementOf(slot))
        if (element->meshData != nullptr)
        {
            element->meshData->Release();
            element->meshData = nullptr;
        }
    list->ForgetRendererSlot(slot);
    slot = CanvasRendererSlot{};
    list->SetDirtyBits(kCanvasDirtyBatches | kCanvasDirtyElements);
}

void CanvasRenderer::CleanupOnMainThread()
{
    if (m_PrimarySlot.list != nullptr || m_PopSlot.list != nullptr)
    {
        // The jobs read the elements until the batch fence.
        for (Canvas* list : {m_Canvas, m_PrimarySlot.list, m_PopSlot.list})
            if (list != nullptr && !list->GetBatchData().batchFence.IsEmpty())
                WaitForFence(list->GetBatchData().batchFence);
        DetachSlot(m_PrimarySlot);
        DetachSlot(m_PopSlot);
    }
    Clear();
    // Comes after Clear, whose marking registers the renderer with the manager again. In the other
    // order the manager would be left with an entry for a renderer that is going away.
    if (CanvasManager* manager = GetCanvasManager())
        manager->RemoveDirty(m_Canvas, this);
    Component::CleanupOnMainThread();
}

void CanvasRenderer::WillDestroyComponent()
{
    Component::WillDestroyComponent();
    // Also removes the renderer from the manager's dirty list if a canvas was still set.
    StoreCanvas(nullptr);
}
