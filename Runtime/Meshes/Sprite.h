#pragma once
// A sprite asset: a rectangle cut out of a Texture2D, with the pivot, borders and pixels per unit
// that place it, and the small mesh that draws it (a quad over the rectangle, or a tight or given
// polygon). The mesh lives in a reference-counted SpriteMeshData block that render nodes hold,
// so a writer first makes it unique and a node keeps drawing the block it took. UVs are computed
// from the vertex positions whenever the texture or packing changes, never stored. The renderers
// that cache a pointer to the sprite are linked in its user list; the sprite's clean-up tells
// them to forget it. Main thread, apart from the atomic counts of the mesh block.
#include "Runtime/Meshes/MeshClassIDs.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <vector>

class SpriteRenderer;
class Texture2D;

struct SpriteVertex
{
    Vector3f pos;
    Vector2f uv;

    static const char* GetTypeString() { return "SpriteVertex"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(SpriteVertex) == 20, "sprite vertices are written as packed 20-byte records");

// Vertices and triangle-list indices; freed with label "Sprites" at the last release.
class SpriteMeshData : public SharedObject
{
public:
    SpriteMeshData() : SharedObject(kMemSprites), vertices(kMemDynamicArray), indices(kMemDynamicArray) {}
    SpriteMeshData(const SpriteMeshData& other);

    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;
};

// Bits of SpriteRenderData::settingsRaw.
enum SpriteSettingsBits : uint32_t
{
    kSpritePacked = 1u << 0,
    kSpritePackingModeRectangle = 1u << 1,
    kSpritePackingRotationShift = 2,
    kSpritePackingRotationMask = 0xFu << 2,
    kSpriteMeshShapeTight = 1u << 6,
};

struct SpriteRenderData
{
    SpriteRenderData() = default;
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;
    ~SpriteRenderData();

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    SpriteMeshData* meshData = nullptr; // one reference while set
    Rectf textureRect{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f textureRectOffset{0.0f, 0.0f};
    uint32_t settingsRaw = 0;
    Vector4f uvTransform{1.0f, 0.0f, 1.0f, 0.0f};
    bool uvDirty = true; // not serialized

    bool IsPacked() const { return (settingsRaw & kSpritePacked) != 0; }
    bool IsRectanglePacked() const { return (settingsRaw & kSpritePackingModeRectangle) != 0; }
    uint32_t GetPackingRotation() const
    {
        return (settingsRaw & kSpritePackingRotationMask) >> kSpritePackingRotationShift;
    }
    bool IsTightMeshShape() const { return (settingsRaw & kSpriteMeshShapeTight) != 0; }

    SpriteMeshData& GetMeshData();
    SpriteMeshData& MakeMeshDataUnique();

    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A renderer's membership in the user list of the sprite it caches.
struct SpriteUserNode : IntrusiveListNode
{
    SpriteRenderer* owner = nullptr;
};

class Sprite : public NamedObject
{
public:
    static constexpr int32_t kPersistentTypeID = MeshClassPersistentID("Sprite");
    static constexpr int kMaxVertices = 65535;
    // The smallest rectangle side that gets a mesh traced from the alpha.
    static constexpr float kMinOutlineMeshSize = 32.0f;

    Sprite(MemoryLabel label, ObjectCreationMode mode);
    ~Sprite() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // The mesh block, made (empty, count 1) when there is none.
    SpriteMeshData& GetMeshData();
    const SpriteMeshData* GetMeshDataIfAny() const { return m_RD.meshData; }
    // Replaces a shared block by a copy of its own; every writer calls it first.
    SpriteMeshData& MakeMeshDataUnique();

    // Builds the sprite over a texture (mesh shape 1 asks for a tight mesh; detail -1 the default).
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit,
                    uint32_t extrude, int meshShape, const Vector4f& border, float detail);
    void SetRectangleMesh(const Rectf& rect, const Vector2f& offset, float pixelsPerUnit);
    void SetVerticesFromPixels(const Vector2f* points, int count);
    void SetIndices(const uint16_t* indices, int count);
    // Logs why and changes nothing when the geometry is refused.
    bool OverrideGeometry(const Vector2f* points, int vertexCount, const uint16_t* indices, int indexCount);
    AABB GetBounds(bool flipX = false, bool flipY = false) const;
    // Recomputes the UVs when they are stale (or when forced) and the texture resolves.
    void RefreshUVs(bool force);
    // Outline polygons in local units: polygon sprites give their mesh's boundary, others the
    // outline traced from the texture's alpha (extrude < 0: the sprite's own).
    void GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection,
                         std::vector<std::vector<Vector2f>>& outlines, int extrude);

    const Rectf& GetRect() const { return m_Rect; }
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    void SetIsPolygon(bool polygon) { m_IsPolygon = polygon; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    SpriteRenderData& GetRenderData() { return m_RD; }
    // Resolves the texture (loading it on demand).
    Texture2D* GetTexture() const;
    Texture2D* GetAlphaTexture() const;

    void AddUser(SpriteUserNode& node);
    // The renderers that cache this sprite, for tests.
    int GetUserCount() const;

    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

private:
    // Tells every renderer that caches this sprite to drop it, and empties the list.
    void ForgetUsers();

    Rectf m_Rect{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    Vector4f m_Border{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f m_Pivot{0.0f, 0.0f};
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    IntrusiveListNode m_Users;
};

// UVs of the vertices from their positions, the texture's device size and the packing data.
void ComputeSpriteUVs(SpriteVertex* vertices, int count, const Texture2D& texture, const Vector2f& pivot,
                      const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect,
                      const Vector2f& textureRectOffset, uint32_t rotation);
// The same with the texture's device size given.
void ComputeSpriteUVs(SpriteVertex* vertices, int count, float textureWidth, float textureHeight,
                      const Vector2f& pivot, const Rectf& rect, const Vector4f& uvTransform,
                      const Rectf& textureRect, const Vector2f& textureRectOffset, uint32_t rotation);
// The boundary of a triangle mesh: every edge used by one triangle, chained into loops that
// follow each other in the one outline.
void ExtractMeshBoundaryOutline(const dynamic_array<uint16_t>& indices, const std::vector<Vector2f>& vertices,
                                std::vector<Vector2f>& outline);
// The pixel block of rect within a texture, clamped to it; true when it is rejected (starting
// below 0, ending more than one pixel past the texture, or reversed).
bool GetSpritePixelBlock(int textureWidth, int textureHeight, const Rectf& rect, int& x0, int& y0, int& x1, int& y1);
// Marks the UVs of every loaded sprite stale (the texture size limit changed).
void MarkAllSpriteUVsDirty();

