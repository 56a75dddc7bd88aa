/*
 * Builds, loads and updates the mesh, UVs and bounds of a sprite cut from a texture rectangle.
 * Geometry arrives from a file, from Initialize or from OverrideGeometry, and ends up in a
 * reference-counted mesh that is detached from its other holders before it is written. UVs are not
 * serialized in the current version: reading sets a dirty flag, and RefreshUVs later derives them
 * from positions and the texture size. Objects that use a sprite sit in an intrusive list and are
 * notified when it goes away.
 */
#include "Runtime/Meshes/Sprite.h"

#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/SpriteMeshGeneration.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

TypeRecord Sprite::s_TypeRecord;

namespace
{
constexpr int kSpriteVertexVersion = 2;

template <typename T>
constexpr bool kIsSpriteSafeRead = std::is_same_v<T, SafeReadTransfer>;

// The file and line macros expand here, so each message carries this helper's location; the
// instance ID of the context is what tells sprites apart.
void LogSpriteError(const core::string& message, const Object* context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceIDSafe(context), 0, 0);
}
} // namespace

// ---- Serialized form

template <typename TransferFunction>
void SpriteVertex::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kSpriteVertexVersion);
    transfer.Transfer(pos, "pos");
    // Version 1 stored the UV too; it is read and replaced when the UVs are next computed.
    if constexpr (kIsSpriteSafeRead<TransferFunction>)
        if (transfer.IsFileVersionAtMost(1))
            transfer.Transfer(uv, "uv");
}

// The base is built from a label, not from the other object, so the copy does not take over its
// reference count. MakeMeshDataUnique relies on this when it hands the copy to a single holder.
SpriteMeshData::SpriteMeshData(const SpriteMeshData& other)
    : SharedObject(kMemSprites), vertices(kMemDynamicArray), indices(other.indices.get_memory_label())
{
    vertices.assign(other.vertices.begin(), other.vertices.end());
    indices.assign(other.indices.begin(), other.indices.end());
}

template <typename TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    // A transfer that reads fills these arrays in place, so a mesh shared with another holder must
    // be detached first. A missing mesh is created here, so writing a sprite without one stores
    // empty arrays.
    SpriteMeshData& mesh = MakeMeshDataUnique();
    transfer.Transfer(mesh.vertices, "vertices");
    transfer.Transfer(mesh.indices, "indices", kMetaFlagAlignBytes);
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
}

// Creates an empty mesh on first use, so this never returns null. The result may be shared; go
// through MakeMeshDataUnique before changing it.
SpriteMeshData& SpriteRenderData::GetMeshData()
{
    if (meshData == nullptr)
        meshData = NIMBO_NEW(SpriteMeshData, kMemSprites);
    return *meshData;
}

// Copy on write: a sole holder gets its own mesh back, any other gets a private copy. References
// taken earlier from GetMeshData may then point to the old mesh, so fetch the mesh again after
// this call.
SpriteMeshData& SpriteRenderData::MakeMeshDataUnique()
{
    SpriteMeshData& current = GetMeshData();
    if (current.GetRefCount() == 1)
        return current;
    SpriteMeshData* copy = NIMBO_NEW(SpriteMeshData, kMemSprites, current);
    // Gives up only this holder's reference, and only after the copy has been made from it; the
    // other holders keep the old mesh.
    current.Release(kMemSprites);
    meshData = copy;
    return *copy;
}

SpriteRenderData::~SpriteRenderData()
{
    if (meshData != nullptr)
        meshData->Release(kMemSprites);
    meshData = nullptr;
}

template <typename TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        // Remapping only concerns references to other objects, so the two textures are visited and
        // the plain values and mesh arrays are passed over.
        transfer.Transfer(m_RD.texture, "texture");
        transfer.Transfer(m_RD.alphaTexture, "alphaTexture");
    }
    else
    {
        transfer.Transfer(m_Rect, "m_Rect");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Border, "m_Border");
        transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
        transfer.Transfer(m_Pivot, "m_Pivot");
        transfer.Transfer(m_Extrude, "m_Extrude");
        transfer.Transfer(m_IsPolygon, "m_IsPolygon", kMetaFlagAlignBytes);

        transfer.Transfer(m_RD, "m_RD", kMetaFlagAlignBytes);
        // The UVs just read are missing or from the old version. The flag makes the
        // RefreshUVs(false) call in AwakeFromLoad compute them.
        if constexpr (TransferFunction::IsReading())
            m_RD.uvDirty = true;
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Sprite, "Sprite")

// ---- Object

Sprite::Sprite(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // The list is circular, and an empty one has the head pointing to itself. ForgetUsers and
    // GetUserCount both stop on reaching the head, so this must run before either.
    m_Users.InitializeAsListHead();
}

Sprite::~Sprite()
{
    // Users left at a destruction without clean-up forget the sprite too.
    ForgetUsers();
}

void Sprite::ForgetUsers()
{
    // The head is read again on each pass, so a callback may unlink other users without upsetting
    // the loop. A callback that added its node back to this sprite would keep the loop from
    // ending.
    while (m_Users.GetNext() != &m_Users)
    {
        auto* node = static_cast<SpriteUserNode*>(m_Users.GetNext());
        // Unlinked before the callback, so the owner sees its node already out of the list and the
        // loop moves on even when there is no owner.
        node->Unlink();
        if (node->owner != nullptr)
            node->owner->OnSpriteDestroyed();
    }
}

void Sprite::CleanupOnMainThread()
{
    // Users are told while the base class part is still intact. The destructor calls ForgetUsers
    // again and then normally finds an empty list.
    ForgetUsers();
    NamedObject::CleanupOnMainThread();
}

void Sprite::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    // Geometry from a file is checked before anything draws it: a mesh whose indices do not make
    // triangles of its vertices is dropped, and renderers skip the empty mesh.
    if (SpriteMeshData* mesh = m_RD.meshData)
    {
        // Valid indices run from 0 to vertexCount - 1: with 4 vertices, index 3 passes and index 4
        // drops the mesh. A mesh without indices passes, since 0 is a multiple of 3.
        const size_t vertexCount = mesh->vertices.size();
        const bool badIndices =
            mesh->indices.size() % 3 != 0 ||
            std::any_of(mesh->indices.begin(), mesh->indices.end(), [&](uint16_t i) { return i >= vertexCount; });
        if (badIndices || vertexCount > size_t(kMaxVertices))
        {
            LogSpriteError(Format("Invalid triangle index array. Some indices are referencing out of bounds "
                                  "vertices. IndexCount: %d, VertexCount: %d.",
                                  int(mesh->indices.size()), int(vertexCount)),
                           this);
            // Detaching first means that clearing empties this sprite's mesh alone. The message
            // above has to come earlier, because it reports the counts from before the clearing.
            SpriteMeshData& unique = MakeMeshDataUnique();
            unique.indices.clear();
            unique.vertices.clear();
        }
    }
    RefreshUVs(false);
}

void Sprite::AddUser(SpriteUserNode& node)
{
    // A node can be in one list at a time, so it leaves its former sprite's list first. This also
    // makes adding the same node twice harmless to the count.
    node.Unlink();
    // Inserting before the first node puts the newcomer at the front, so ForgetUsers notifies the
    // latest user first. In an empty list the first node is the head itself, which works the same
    // way.
    node.InsertBefore(*m_Users.GetNext());
}

// Walks the whole list, so the cost grows with the number of users.
int Sprite::GetUserCount() const
{
    int count = 0;
    for (const IntrusiveListNode* node = m_Users.GetNext(); node != &m_Users; node = node->GetNext())
        ++count;
    return count;
}

Texture2D* Sprite::GetTexture() const
{
    return m_RD.texture;
}

Texture2D* Sprite::GetAlphaTexture() const
{
    return m_RD.alphaTexture;
}

// ---- Mesh data

SpriteMeshData& Sprite::GetMeshData()
{
    return m_RD.GetMeshData();
}

SpriteMeshData& Sprite::MakeMeshDataUnique()
{
    return m_RD.MakeMeshDataUnique();
}

// ---- Geometry

void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit,
                        uint32_t extrude, int meshShape, const Vector4f& border, float detail)
{
    m_Rect = rect;
    m_Pivot = pivot;
    // Distance in pixels from the centre of the rectangle to the pivot. With x 10, width 100 and
    // pivot 0.25 it is (10 + 25) - (50 + 10) = -25; a pivot of 0.5 gives 0.
    m_Offset = Vector2f((rect.x + rect.width * pivot.x) - (rect.width * 0.5f + rect.x),
                        (rect.y + rect.height * pivot.y) - (rect.height * 0.5f + rect.y));
    // Zero or a negative value keeps the former scale, because the geometry code divides by it.
    if (pixelsPerUnit > 0.0f)
        m_PixelsToUnits = pixelsPerUnit;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = false;
    m_RD.texture = PPtr<Texture2D>(texture);
    const SharedTextureData* pixels = texture != nullptr ? texture->GetTextureData() : nullptr;
    if (meshShape == 1 && rect.width >= kMinOutlineMeshSize && rect.height >= kMinOutlineMeshSize &&
        pixels != nullptr && pixels->IsAllocated())
    {
        SpriteMeshData& mesh = MakeMeshDataUnique();
        Rectf traced(0.0f, 0.0f, 0.0f, 0.0f);
        GenerateSpriteMesh(texture, m_PixelsToUnits, m_Rect, m_Offset, detail, 0, true, static_cast<int>(m_Extrude),
                           nullptr, &mesh.vertices, &mesh.indices, &traced, &m_RD.uvTransform);
        // The traced rectangle is relative to the sprite's own, so the sprite's origin is added to
        // get texture pixels.
        m_RD.textureRect = Rectf(traced.x + rect.x, traced.y + rect.y, traced.width, traced.height);
        m_RD.settingsRaw |= kSpriteMeshShapeTight;
    }
    else
    {
        // A small or unreadable sprite that asked for a tight mesh gets the quad yet still takes
        // overriding geometry.
        SetRectangleMesh(rect, m_Offset, m_PixelsToUnits);
        m_RD.textureRect = rect;
        m_RD.settingsRaw = (m_RD.settingsRaw & ~uint32_t(kSpriteMeshShapeTight)) |
                           ((static_cast<uint32_t>(meshShape) & 1u) != 0 ? uint32_t(kSpriteMeshShapeTight) : 0u);
    }
    // No UVs are computed here; they wait for the next RefreshUVs. The offset below depends on
    // textureRect, so it comes after both branches, and is zero for the quad.
    m_RD.uvDirty = true;
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
}

// Places the corners in units around the pivot. A 100 pixel wide rectangle at x 10 with offset -25
// and ppu 100 spans -0.25 to 0.75. uvTransform undoes this: its x part is (100, 35), so -0.25 maps
// back to pixel 10 and 0.75 to pixel 110.
void Sprite::SetRectangleMesh(const Rectf& rect, const Vector2f& offset, float ppu)
{
    const float hw = rect.width * 0.5f;
    const float hh = rect.height * 0.5f;
    m_RD.uvTransform = Vector4f(ppu, rect.x + hw + offset.x, ppu, rect.y + hh + offset.y);
    SpriteMeshData& mesh = MakeMeshDataUnique();
    mesh.vertices.resize_uninitialized(4);
    const Vector2f corners[4] = {{(-hw - offset.x) / ppu, (hh - offset.y) / ppu},
                                 {(hw - offset.x) / ppu, (hh - offset.y) / ppu},
                                 {(-hw - offset.x) / ppu, (-hh - offset.y) / ppu},
                                 {(hw - offset.x) / ppu, (-hh - offset.y) / ppu}};
    for (int i = 0; i < 4; ++i)
        mesh.vertices[size_t(i)] = SpriteVertex{Vector3f(corners[i].x, corners[i].y, 0.0f), Vector2f(0.0f, 0.0f)};
    // Corners run top left, top right, bottom left, bottom right. Both triangles wind the same way
    // and share the diagonal 1-2.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh.indices.assign(indices, indices + 6);
}

// Takes points in pixels measured from the rectangle's corner, edges included. All checks come
// before the first write, so a false result leaves the sprite's geometry as it was.
bool Sprite::OverrideGeometry(const Vector2f* points, int vertexCount, const uint16_t* indices, int indexCount)
{
    if (vertexCount >= 65536)
    {
        LogSpriteError(Format("Vertex array is too large. A sprite mesh may not have more than %d vertices.",
                              kMaxVertices),
                       this);
        return false;
    }
    if (indexCount % 3 != 0)
    {
        LogSpriteError("Invalid triangle index count. The number of supplied triangle indices must be a multiple "
                       "of 3.",
                       this);
        return false;
    }
    // With no vertices every index fails this test, so empty geometry is accepted only when both
    // arrays are empty.
    for (int i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
        {
            LogSpriteError(Format("Invalid triangle index array. Some indices are referencing out of bounds "
                                  "vertices. IndexCount: %d, VertexCount: %d.",
                                  indexCount, vertexCount),
                           this);
            return false;
        }
    for (int i = 0; i < vertexCount; ++i)
        if (points[i].x < 0.0f || points[i].y < 0.0f || points[i].x > m_Rect.width || points[i].y > m_Rect.height)
        {
            LogSpriteError(Format("Invalid vertex array. Some vertices are outside of the Sprite rectangle: "
                                  "(%f, %f).",
                                  m_Rect.width, m_Rect.height),
                           this);
            return false;
        }
    const float ppu = m_PixelsToUnits;
    // Must be set before SetVerticesFromPixels, which uses it to compute the UVs.
    m_RD.uvTransform = Vector4f(ppu, m_Rect.x + m_Rect.width * 0.5f + m_Offset.x, ppu,
                                m_Rect.y + m_Rect.height * 0.5f + m_Offset.y);
    SetVerticesFromPixels(points, vertexCount);
    SetIndices(indices, indexCount);
    return true;
}

// Moves the origin to the pivot and scales to units: with width 100, pivot 0.25 and ppu 100, x = 0
// becomes -0.25 and x = 100 becomes 0.75, matching the quad from SetRectangleMesh.
void Sprite::SetVerticesFromPixels(const Vector2f* points, int count)
{
    const float px = m_Pivot.x * m_Rect.width;
    const float py = m_Pivot.y * m_Rect.height;
    const float ppu = m_PixelsToUnits;
    SpriteMeshData& mesh = MakeMeshDataUnique();
    mesh.vertices.resize_uninitialized(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        mesh.vertices[size_t(i)] =
            SpriteVertex{Vector3f((points[i].x - px) / ppu, (points[i].y - py) / ppu, 0.0f), Vector2f(0.0f, 0.0f)};
    if (Texture2D* texture = GetTexture())
    {
        ComputeSpriteUVs(mesh.vertices.data(), count, *texture, m_Pivot, m_Rect, m_RD.uvTransform, m_RD.textureRect,
                         m_RD.textureRectOffset, m_RD.GetPackingRotation());
        m_RD.uvDirty = false;
    }
}

// Does not check the indices against the vertices; OverrideGeometry does so before calling. A
// negative count is treated as zero.
void Sprite::SetIndices(const uint16_t* indices, int count)
{
    SpriteMeshData& mesh = MakeMeshDataUnique();
    mesh.indices.assign(indices, indices + std::max(count, 0));
}

// Uses the rectangle, not the mesh, so a tight mesh does not shrink the bounds. Flipping mirrors
// about the pivot: a span of -0.25 to 0.75 becomes -0.75 to 0.25.
AABB Sprite::GetBounds(bool flipX, bool flipY) const
{
    const float ppu = m_PixelsToUnits;
    const Vector2f& o = m_Offset;
    const float minX = -(o.x / ppu + m_Rect.width / ppu * 0.5f);
    const float maxX = m_Rect.width / ppu * 0.5f - o.x / ppu;
    const float minY = -(o.y / ppu + m_Rect.height / ppu * 0.5f);
    const float maxY = m_Rect.height / ppu * 0.5f - o.y / ppu;
    Vector3f one(minX, maxY, 0.1f), two(maxX, minY, -0.1f);
    if (flipX)
    {
        one.x = -maxX;
        two.x = -minX;
    }
    if (flipY)
    {
        one.y = -minY;
        two.y = -maxY;
    }
    // The two points are opposite corners but not lowest and highest: the first holds the larger y
    // and z. Sorting each axis keeps the extents from turning negative.
    const Vector3f low(std::min(one.x, two.x), std::min(one.y, two.y), std::min(one.z, two.z));
    const Vector3f high(std::max(one.x, two.x), std::max(one.y, two.y), std::max(one.z, two.z));
    return AABB((low + high) * 0.5f, (high - low) * 0.5f);
}

void Sprite::RefreshUVs(bool force)
{
    if (!m_RD.uvDirty && !force)
        return;
    // Without a texture there is no size to divide by. The flag stays set, so a later call tries
    // again.
    Texture2D* texture = GetTexture();
    if (texture == nullptr)
        return;
    if (m_RD.meshData != nullptr && !m_RD.meshData->vertices.empty())
    {
        SpriteMeshData& mesh = MakeMeshDataUnique();
        ComputeSpriteUVs(mesh.vertices.data(), int(mesh.vertices.size()), *texture, m_Pivot, m_Rect,
                         m_RD.uvTransform, m_RD.textureRect, m_RD.textureRectOffset, m_RD.GetPackingRotation());
    }
    m_RD.uvDirty = false;
}

void Sprite::GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection,
                             std::vector<std::vector<Vector2f>>& outlines, int extrude)
{
    if (m_IsPolygon)
    {
        outlines.clear();
        SpriteMeshData& mesh = GetMeshData();
        // The extra reference keeps the mesh alive while its arrays are read, and is dropped once
        // the outline is made.
        mesh.AddRef();
        std::vector<Vector2f> positions;
        positions.reserve(mesh.vertices.size());
        for (const SpriteVertex& v : mesh.vertices)
            positions.emplace_back(v.pos.x, v.pos.y);
        outlines.resize(1);
        ExtractMeshBoundaryOutline(mesh.indices, positions, outlines[0]);
        mesh.Release(kMemSprites);
        return;
    }
    // A negative extrude selects the sprite's own setting; zero is a real value and is passed on.
    if (extrude < 0)
        extrude = static_cast<int>(m_Extrude);
    GenerateSpriteMesh(GetTexture(), m_PixelsToUnits, m_Rect, m_Offset, detail, alphaTolerance, holeDetection, extrude,
                       &outlines, nullptr, nullptr, nullptr, nullptr);
    // Brings the traced points from pixels to units, the scale in which the polygon branch already
    // returns its vertex positions.
    const float scale = 1.0f / m_PixelsToUnits;
    for (std::vector<Vector2f>& outline : outlines)
        for (Vector2f& point : outline)
            point = Vector2f(point.x * scale, point.y * scale);
}

// ---- Free functions

void ComputeSpriteUVs(SpriteVertex* vertices, int count, const Texture2D& texture, const Vector2f& pivot,
                      const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect,
                      const Vector2f& textureRectOffset, uint32_t rotation)
{
    ComputeSpriteUVs(vertices, count, static_cast<float>(texture.GetGLWidth()), static_cast<float>(texture.GetGLHeight()),
                     pivot, rect, uvTransform, textureRect, textureRectOffset, rotation);
}

void ComputeSpriteUVs(SpriteVertex* vertices, int count, float w, float h, const Vector2f& pivot, const Rectf& rect,
                      const Vector4f& u, const Rectf& tr, const Vector2f& o, uint32_t rotation)
{
    // An empty texture would mean dividing by zero, so the UVs are left as they are.
    if (w <= 0.0f || h <= 0.0f)
        return;
    // Edges of the used texture area in pixels, needed for the mirrored cases. With u.y 35, width
    // 100, pivot 0.25, tr.width 100 and no offset, right is 110 and left is 10.
    const float right = u.y - rect.width * pivot.x + tr.width + o.x;
    const float left = right - tr.width;
    const float top = u.w - rect.height * pivot.y + tr.height + o.y;
    const float bottom = top - tr.height;
    const float uL = left / w, uR = right / w, vB = bottom / h, vT = top / h;
    for (int i = 0; i < count; ++i)
    {
        const float x = vertices[i].pos.x;
        const float y = vertices[i].pos.y;
        // Turns a position into a texture pixel, then into a fraction: x = -0.25 with scale 100
        // and shift 35 is pixel 10, or 0.05 of a 200 pixel wide texture.
        const float uP = (u.x * x + u.y) / w;
        const float vP = (u.z * y + u.w) / h;
        Vector2f& uv = vertices[i].uv;
        switch (rotation)
        {
        case 0:
            uv = Vector2f(uP, vP);
            break;
        case 1:
            // Mirrors within the used area, not the whole texture: between 0.05 and 0.55, a value
            // of 0.05 becomes 0.55.
            uv = Vector2f(uR - uP + uL, vP);
            break;
        case 2:
            uv = Vector2f(uP, vT - vP + vB);
            break;
        case 3:
            uv = Vector2f(uR - uP + uL, vT - vP + vB);
            break;
        case 4:
            // Swaps the axes: the vertex's y drives u and its x drives v.
            uv = Vector2f((u.x * y + u.y) / w, (u.z * x + u.w) / h);
            break;
        default:
            break;
        }
    }
}

// An edge used by one triangle lies on the border; one shared by two is inside. For the quad 0, 1,
// 2, 2, 1, 3 the diagonal 1-2 is counted twice and dropped, and the remaining edges chain into the
// outline 0, 1, 3, 2.
void ExtractMeshBoundaryOutline(const dynamic_array<uint16_t>& indices, const std::vector<Vector2f>& vertices,
                                std::vector<Vector2f>& outline)
{
    struct Edge
    {
        uint16_t a, b;
        int count;
    };
    // Keyed by the unordered pair; the first occurrence keeps its orientation. Insertion order
    // is the iteration order, which is deterministic.
    HashMap<uint32_t, size_t> lookup;
    lookup.set_empty_key(0xFFFFFFFFu); // no pair of indices below 65535 makes it
    std::vector<Edge> edges;
    const size_t triangles = indices.size() / 3;
    for (size_t t = 0; t < triangles; ++t)
    {
        const uint16_t corner[3] = {indices[t * 3], indices[t * 3 + 1], indices[t * 3 + 2]};
        for (int e = 0; e < 3; ++e)
        {
            const uint16_t a = corner[e], b = corner[(e + 1) % 3];
            // Smaller index in the high half, so 1 to 2 and 2 to 1 both give 0x00010002 and count
            // as the same edge.
            const uint32_t key = (uint32_t(std::min(a, b)) << 16) | std::max(a, b);
            auto found = lookup.find(key);
            if (found != lookup.end())
                ++edges[found->second].count;
            else
            {
                // Stores the position the edge is about to take, so this must precede the
                // push_back. A position stays valid when the vector grows; a pointer would not.
                lookup.insert({key, edges.size()});
                edges.push_back({a, b, 1});
            }
        }
    }
    std::vector<Edge> boundary;
    for (const Edge& edge : edges)
        if (edge.count == 1)
            boundary.push_back(edge);
    // Swaps into each place an edge that starts where the previous one ended. If none does, the
    // edge already there stays and starts a new run, so separate loops follow one another in the
    // same outline.
    for (size_t i = 1; i < boundary.size(); ++i)
        for (size_t j = i; j < boundary.size(); ++j)
            if (boundary[j].a == boundary[i - 1].b)
            {
                std::swap(boundary[i], boundary[j]);
                break;
            }
    outline.clear();
    // The start point alone is enough, as an edge's end is the start of the next one in the chain.
    for (const Edge& edge : boundary)
        if (edge.a < vertices.size())
            outline.push_back(vertices[edge.a]);
}

// Returns true when the rectangle is refused and false when the block is usable. On refusal the
// outputs may be untouched or partly adjusted, so read them only after false.
bool GetSpritePixelBlock(int textureWidth, int textureHeight, const Rectf& rect, int& x0, int& y0, int& x1, int& y1)
{
    // A rectangle from a file may hold anything: non-finite or reversed ones are refused too.
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.x + rect.width) ||
        !std::isfinite(rect.y + rect.height) || std::fabs(rect.x) > 1e9f || std::fabs(rect.y) > 1e9f ||
        std::fabs(rect.x + rect.width) > 1e9f || std::fabs(rect.y + rect.height) > 1e9f)
        return true;
    // Rounds outwards so that partly covered pixels are included. The limit of 1e9 above keeps
    // these conversions within the range of int.
    x0 = static_cast<int>(std::floor(rect.x));
    y0 = static_cast<int>(std::floor(rect.y));
    x1 = static_cast<int>(std::ceil(rect.x + rect.width));
    y1 = static_cast<int>(std::ceil(rect.y + rect.height));
    // One pixel of overshoot is tolerated and then clamped: in a texture 100 wide, a right edge at
    // 100.5 rounds to 101 and becomes 100. The 64-bit sum cannot overflow for large sizes.
    if (x0 < 0 || y0 < 0 || int64_t(x1) > int64_t(textureWidth) + 1 || int64_t(y1) > int64_t(textureHeight) + 1)
        return true;
    x1 = std::min(x1, textureWidth);
    y1 = std::min(y1, textureHeight);
    // Equal bounds are accepted, so a caller can get an empty block.
    return x1 < x0 || y1 < y0;
}

// Only sets flags; each sprite recomputes its UVs at its next RefreshUVs.
void MarkAllSpriteUVsDirty()
{
    if (Sprite::s_TypeRecord.className == nullptr)
        return;
    dynamic_array<Object*> sprites(kMemTempAlloc);
    Object::FindObjectsOfType(Sprite::s_TypeRecord, sprites);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->GetRenderData().uvDirty = true;
}

void Sprite::InitializeClass()
{
    GetSpriteUVsDirtyHook() = &MarkAllSpriteUVsDirty;
}

void Sprite::CleanupClass()
{
    // Clears the hook only if it still points to this function, so one installed by other code
    // survives.
    if (GetSpriteUVsDirtyHook() == &MarkAllSpriteUVsDirty)
        GetSpriteUVsDirtyHook() = nullptr;
}

