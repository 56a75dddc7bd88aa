#pragma once
// Cooked collision meshes: the cookers' descriptions, the streams they write to and read from, and
// the convex and triangle meshes the physics object makes from cooked bytes. Included by PxKit.h.
//
// - Convex cooking computes the hull with Bullet's btConvexHullComputer. A hull of more vertices
//   than the description's limit is reduced by this layer: the support vertices of the hull along
//   as many evenly spread directions as the limit, hulled again, then scaled about their centroid
//   until the reduced hull holds every vertex of the full one. Without inflation a hull without
//   volume (a flat or degenerate mesh) is refused. With inflation the hull keeps the cooking skin
//   width as its Bullet margin: its surface lies that far outside its vertices (rounded corners
//   where the kit would cut planes). A hull that is not inflated keeps a margin of
//   kPxConvexMeshMargin.
// - Triangle cooking keeps the triangles in source order without the degenerate ones (an index
//   repeated or no area); the remap table gives each kept triangle's source triangle, the face index
//   a query reports. The flip flag swaps each triangle's last two indices. Bullet's BVH (quantized)
//   is built when the mesh is read back, not stored. The convex-edge threshold is recorded only.
// - The cooked form is this layer's own, little-endian: a header of nine 32-bit words (magic "NCMH",
//   version 1, kind 1 convex or 2 triangle, the cooking parameters' target platform, vertex count,
//   index count, remap count, margin or convex-edge threshold as a float, flags), then the vertices
//   (three floats each), the indices (32-bit, three per triangle) and the remap (32-bit, one per
//   triangle). A reader refuses bytes whose counts do not fill the stream exactly, a non-finite
//   value, an index past the vertices or a count past the limits below, before it allocates.
// - Meshes are reference counted: creation gives one reference, every shape holding the mesh one
//   more; release drops one and frees the mesh at 0. The physics object frees what is left when it
//   goes. Main thread only.
#include <cstddef>
#include <cstdint>

class PxOutputStream
{
public:
    virtual ~PxOutputStream() = default;
    // Returns the number of bytes written.
    virtual PxU32 write(const void* source, PxU32 count) = 0;
};

class PxInputStream
{
public:
    virtual ~PxInputStream() = default;
    // Copies at most count bytes; returns how many were copied.
    virtual PxU32 read(void* destination, PxU32 count) = 0;
};

// An input stream that knows how many bytes remain from its start.
class PxInputData : public PxInputStream
{
public:
    virtual PxU32 getLength() const = 0;
    virtual void seek(PxU32 offset) = 0;
    virtual PxU32 tell() const = 0;
};

struct PxStridedData
{
    const void* data = nullptr;
    PxU32 stride = 0;
};

struct PxBoundedData : PxStridedData
{
    PxU32 count = 0;
};

struct PxConvexFlag
{
    enum Enum : PxU16
    {
        eCOMPUTE_CONVEX = 1 << 2,
        eINFLATE_CONVEX = 1 << 3
    };
};
using PxConvexFlags = PxU16;

// Points only (stride at least 12): polygons and indices are not read, the hull is always
// computed from the points.
struct PxConvexMeshDesc
{
    PxBoundedData points;
    PxBoundedData polygons;
    PxBoundedData indices;
    PxConvexFlags flags = 0;
    PxU16 vertexLimit = 256;
};

struct PxMeshFlag
{
    enum Enum : PxU16
    {
        eFLIPNORMALS = 1 << 0,
        e16_BIT_INDICES = 1 << 1
    };
};
using PxMeshFlags = PxU16;

struct PxTriangleMeshDesc
{
    PxBoundedData points;
    PxBoundedData triangles; // count: triangles; 16-bit indices with e16_BIT_INDICES, else 32-bit
    PxStridedData materialIndices;
    PxMeshFlags flags = 0;
    float convexEdgeThreshold = 0.001f;
};

// The largest meshes the cookers take and the readers accept.
constexpr PxU32 kPxConvexMeshMaxVertices = 256;
constexpr PxU32 kPxTriangleMeshMaxVertices = 1u << 24;
constexpr PxU32 kPxTriangleMeshMaxTriangles = 1u << 24;
// A hull point set larger than this is refused by the convex cooker.
constexpr PxU32 kPxConvexCookMaxPoints = 1u << 24;
constexpr float kPxConvexMeshMargin = 0.004f;
// Inflation beyond this is refused: Bullet's bounds would leave the float range.
constexpr float kPxConvexMaxInflation = 1.0e6f;

struct PxKitConvexMeshImpl;
struct PxKitTriangleMeshImpl;

class PxConvexMesh
{
public:
    PxU32 getNbVertices() const;
    const PxVec3* getVertices() const;
    // The hull's surface as triangles (three indices each, outward winding).
    PxU32 getNbTriangles() const;
    const PxU32* getTriangles() const;
    // Bullet's margin: how far the surface lies outside the vertices.
    float getMargin() const;
    PxBounds3 getLocalBounds() const;
    PxU32 getReferenceCount() const;
    void acquireReference();
    void release();

    PxKitConvexMeshImpl* m_Impl = nullptr; // layer internals
};

class PxTriangleMesh
{
public:
    PxU32 getNbVertices() const;
    const PxVec3* getVertices() const;
    PxU32 getNbTriangles() const;
    const PxU32* getTriangles() const;
    // Per triangle, the triangle of the cooked description it came from.
    const PxU32* getTrianglesRemap() const;
    float getConvexEdgeThreshold() const;
    PxBounds3 getLocalBounds() const;
    PxU32 getReferenceCount() const;
    void acquireReference();
    void release();

    PxKitTriangleMeshImpl* m_Impl = nullptr; // layer internals
};

// Height fields: nbRows × nbColumns samples (at least 2 × 2, at most 8193 a side), each a 16-bit
// height and two material bytes, row after row (sample (r, c) at r × nbColumns + c, stride at
// least 4 bytes). The field keeps its own copy of the heights; reference counted like the meshes.
struct PxHeightFieldSample
{
    PxI16 height = 0;
    PxU8 materialIndex0 = 0;
    PxU8 materialIndex1 = 0;
};

struct PxHeightFieldFormat
{
    enum Enum : PxU32
    {
        eS16_TM = 1
    };
};

struct PxHeightFieldDesc
{
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    PxStridedData samples;
    float convexEdgeThreshold = 0.0f;
    PxU16 flags = 0;
};

constexpr PxU32 kPxHeightFieldMaxSide = 8193;

struct PxKitHeightFieldImpl;

class PxHeightField
{
public:
    PxU32 getNbRows() const;
    PxU32 getNbColumns() const;
    // The stored height of sample (row, column); 0 outside the field.
    float getHeight(PxU32 row, PxU32 column) const;
    PxU32 getReferenceCount() const;
    void acquireReference();
    void release();

    PxKitHeightFieldImpl* m_Impl = nullptr; // layer internals
};

// Whether the pointer names a mesh of the live physics object (a holder that may outlive the
// physics object asks before it releases).
bool PxKitIsLiveConvexMesh(const void* mesh);
bool PxKitIsLiveTriangleMesh(const void* mesh);
