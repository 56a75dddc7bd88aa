// The convex and triangle cookers, the cooked form and the meshes read back from it.
#include "Runtime/Physics/Kit/PxKitInternal.h"

#include <BulletCollision/CollisionShapes/btConvexPointCloudShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr PxU32 kCookedMagic = 0x484d434eu; // "NCMH" little-endian
// Readers accept this exact value and no other, so a change to the header's fields or to the order
// of the blocks needs a new number, or older bytes would be misread.
constexpr PxU32 kCookedVersion = 1;
constexpr PxU32 kCookedConvex = 1;
constexpr PxU32 kCookedTriangles = 2;
// Counts the fields of CookedHeader, four bytes each. The static_assert below ties the two
// together, so adding a field without raising this number stops the build.
constexpr PxU32 kHeaderWords = 9;
constexpr PxU32 kHeaderBytes = kHeaderWords * 4;

// Copied to and from the stream as raw memory, so field order and sizes are the format itself.
// Three tightly packed blocks follow it: vertices of 12 bytes, indices of 4 and remap entries of
// 4. A convex tetrahedron with 4 vertices, 12 indices and no remap takes 36 + 48 + 48 = 132 bytes.
struct CookedHeader
{
    PxU32 magic = kCookedMagic;
    PxU32 version = kCookedVersion;
    PxU32 kind = 0;
    PxU32 platform = 0;
    PxU32 vertexCount = 0;
    PxU32 indexCount = 0;
    // Zero for a convex mesh; for a triangle mesh, one entry per cooked triangle. ReadHeader
    // refuses anything else.
    PxU32 remapCount = 0;
    float value = 0.0f; // convex: margin; triangles: convex-edge threshold
    PxU32 flags = 0;
};
static_assert(sizeof(CookedHeader) == kHeaderBytes);

bool IsFiniteMeshVector(const PxVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Copies with memcpy because the caller's stride may leave a point unaligned for float access. The
// offset is computed in size_t so that a large index times the stride does not wrap at 32 bits.
// The caller must have checked that i is below the count and that the stride is at least 12.
PxVec3 ReadPoint(const PxStridedData& data, PxU32 i)
{
    PxVec3 p;
    std::memcpy(&p, static_cast<const uint8_t*>(data.data) + size_t(i) * data.stride, sizeof(p));
    return p;
}

void Append(pxkit::Vector<uint8_t>& out, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

// Gathers header and blocks in one buffer and hands it over in a single write, so a refused
// description leaves the stream untouched and success is one comparison of sizes. The append order
// must match the read order in ReadBlocks. A null remap goes with a remapCount of zero, which
// appends nothing. A short write returns false without a report.
bool WriteCooked(PxOutputStream& stream, const CookedHeader& header, const PxVec3* vertices, const PxU32* indices,
                 const PxU32* remap)
{
    pxkit::Vector<uint8_t> bytes;
    bytes.reserve(kHeaderBytes + size_t(header.vertexCount) * 12 + size_t(header.indexCount + header.remapCount) * 4);
    Append(bytes, &header, sizeof(header));
    Append(bytes, vertices, size_t(header.vertexCount) * sizeof(PxVec3));
    Append(bytes, indices, size_t(header.indexCount) * 4);
    Append(bytes, remap, size_t(header.remapCount) * 4);
    return stream.write(bytes.data(), static_cast<PxU32>(bytes.size())) == bytes.size();
}

PxBounds3 BoundsOf(const pxkit::Vector<PxVec3>& vertices)
{
    // Starts inside out, with the minimum huge and the maximum hugely negative, so the first
    // vertex replaces both. With no vertices that inverted box would survive the loop, hence the
    // reset to a default box at the end.
    PxBounds3 b{PxVec3(3.4e38f), PxVec3(-3.4e38f)};
    for (const PxVec3& v : vertices)
    {
        b.minimum = PxVec3(std::min(b.minimum.x, v.x), std::min(b.minimum.y, v.y), std::min(b.minimum.z, v.z));
        b.maximum = PxVec3(std::max(b.maximum.x, v.x), std::max(b.maximum.y, v.y), std::max(b.maximum.z, v.z));
    }
    if (vertices.empty())
        b = PxBounds3{};
    return b;
}

// The faces of a computed hull as a fan of triangles over each polygon.
void TriangulateHull(const btConvexHullComputer& hull, pxkit::Vector<PxU32>& triangles)
{
    triangles.clear();
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const int v0 = first->getSourceVertex();
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        // At most as many steps as the hull has edges: a malformed face cannot loop forever.
        for (int guard = 0; edge != first && guard < hull.edges.size(); ++guard)
        {
            const int v1 = edge->getSourceVertex();
            const int v2 = edge->getTargetVertex();
            // Drops the edges that touch the fan's apex, since they would give a triangle with a
            // repeated corner. For a quad 0-1-2-3 starting at edge 0-1, edge 1-2 gives (0,1,2),
            // edge 2-3 gives (0,2,3) and edge 3-0 is skipped.
            if (v2 != v0 && v1 != v0)
            {
                triangles.push_back(static_cast<PxU32>(v0));
                triangles.push_back(static_cast<PxU32>(v1));
                triangles.push_back(static_cast<PxU32>(v2));
            }
            edge = edge->getNextEdgeOfFace();
        }
    }
}

// Sums the signed volumes of the tetrahedra joining the origin to each triangle. Where the origin
// lies outside the hull, the excess parts cancel by sign, so the hull needs no centring, but the
// triangles must be wound consistently. The absolute value at the end makes inward and outward
// winding equal. The triangle (1,0,0), (0,1,0), (0,0,1) contributes 1/6.
double HullVolume(const pxkit::Vector<PxVec3>& v, const pxkit::Vector<PxU32>& t)
{
    double volume = 0.0;
    for (size_t i = 0; i + 2 < t.size(); i += 3)
    {
        const PxVec3& a = v[t[i]];
        const PxVec3& b = v[t[i + 1]];
        const PxVec3& c = v[t[i + 2]];
        // The products are taken in double because large terms of opposite sign cancel here, and
        // float would lose a thin hull's volume.
        volume += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                   double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
                  6.0;
    }
    return std::fabs(volume);
}

void CopyHullVertices(const btConvexHullComputer& hull, pxkit::Vector<PxVec3>& out)
{
    out.resize(size_t(hull.vertices.size()));
    for (int i = 0; i < hull.vertices.size(); ++i)
        out[size_t(i)] = pxkit::FromBullet(hull.vertices[i]);
}

// Our reduction of a hull to at most limit vertices: the support vertices along limit directions
// spread over the sphere, hulled again and scaled about their centroid until every source point
// lies inside (the full hull's vertices are quantized by Bullet, so the source points are tested).
void ReduceHull(btConvexHullComputer& hull, PxU32 limit, const float* source, PxU32 sourceCount)
{
    const int full = hull.vertices.size();
    pxkit::Vector<PxVec3> original;
    // Taken before the second compute call, which overwrites the hull's own vertices.
    CopyHullVertices(hull, original);
    pxkit::Vector<uint8_t> chosen(size_t(full), 0);
    pxkit::Vector<float> picked;
    // The golden angle. Turning by it at each step while y descends evenly spreads the directions
    // over the sphere without clustering them at the poles.
    const double golden = 3.14159265358979 * (3.0 - std::sqrt(5.0));
    for (PxU32 k = 0; k < limit; ++k)
    {
        // The half step keeps the directions off the exact poles: with limit 4, y takes the values
        // 0.75, 0.25, -0.25 and -0.75.
        const double y = 1.0 - 2.0 * (k + 0.5) / limit;
        const double r = std::sqrt(std::max(0.0, 1.0 - y * y));
        const PxVec3 d(float(r * std::cos(golden * k)), float(y), float(r * std::sin(golden * k)));
        int best = 0;
        float bestDot = -3.4e38f;
        for (int i = 0; i < full; ++i)
        {
            const float dot = original[size_t(i)].dot(d);
            // The strict comparison keeps the lowest index when several vertices tie, so the
            // choice is repeatable for the same hull.
            if (dot > bestDot)
            {
                bestDot = dot;
                best = i;
            }
        }
        // Neighbouring directions often share a support vertex. Each vertex is picked once, so the
        // result may hold fewer than limit vertices but not more.
        if (!chosen[size_t(best)])
        {
            chosen[size_t(best)] = 1;
            const PxVec3& p = original[size_t(best)];
            picked.insert(picked.end(), {p.x, p.y, p.z});
        }
    }
    hull.compute(picked.data(), 12, static_cast<int>(picked.size() / 3), 0.0f, 0.0f);
    pxkit::Vector<PxVec3> reduced;
    CopyHullVertices(hull, reduced);
    pxkit::Vector<PxU32> triangles;
    TriangulateHull(hull, triangles);
    // Nothing to scale, and the centroid below would divide by zero.
    if (reduced.empty())
        return;
    PxVec3 c(0.0f);
    for (const PxVec3& v : reduced)
        c += v;
    c = c * (1.0f / float(reduced.size()));
    // Per face plane (n, offset), the scale about c that brings every full-hull vertex inside.
    double scale = 1.0;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const PxVec3& a = reduced[triangles[t]];
        const PxVec3 e1 = reduced[triangles[t + 1]] - a;
        const PxVec3 e2 = reduced[triangles[t + 2]] - a;
        const PxVec3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        // The centroid's distance to the face plane, multiplied by the length of n. The same
        // factor and the same winding sign appear in the numerator below, so n needs neither
        // normalizing nor orienting.
        const double den = double(n.dot(a)) - double(n.dot(c));
        // Skips triangles without area and planes through the centroid, as in a flat hull, where
        // the ratio would divide by zero. The negated form also skips NaN.
        if (!(std::fabs(den) > 1e-30))
            continue;
        const double nc = n.dot(c);
        for (PxU32 i = 0; i < sourceCount; ++i)
        {
            const PxVec3 p(source[3 * i], source[3 * i + 1], source[3 * i + 2]);
            // How far the source point lies along n, as a multiple of the face's own distance. A
            // face 2 units from the centroid with a point at 2.5 asks for a scale of 1.25.
            // Starting from 1.0 means the hull can grow but not shrink.
            scale = std::max(scale, (double(n.dot(p)) - nc) / den);
        }
    }
    // A hair more than the bound, so rounding in the scaled vertices never leaves one outside.
    scale *= 1.0 + 1e-6;
    // Writes the moved vertices back into the hull in place. Uniform scaling leaves the edges and
    // faces valid, so cookConvexMesh can copy and triangulate the hull afterwards as if it had
    // just been computed.
    for (int i = 0; i < hull.vertices.size(); ++i)
    {
        const PxVec3 v = c + (reduced[size_t(i)] - c) * float(scale);
        hull.vertices[i] = pxkit::ToBullet(v);
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Meshes

struct PxKitConvexMeshImpl
{
    PxConvexMesh mesh;
    PxPhysics* physics = nullptr;
    // Starts at one for the caller of the create method. A plain counter without atomics, so
    // acquire and release on one mesh from several threads need outside locking.
    PxU32 references = 1;
    pxkit::Vector<PxVec3> vertices;
    // Bullet's point cloud shape keeps the pointer it is given rather than a copy, so this vector
    // must not be resized once a shape has been made from it.
    pxkit::Vector<btVector3> points; // Bullet's copy, shared by every shape's point cloud
    pxkit::Vector<PxU32> triangles;
    float margin = kPxConvexMeshMargin;
    PxBounds3 bounds;
};

// Bullet's index array holds raw pointers into the vertices and triangles vectors, and the tree
// refers to that array. Neither vector may change size after createTriangleMesh has set them up.
struct PxKitTriangleMeshImpl
{
    PxTriangleMesh mesh;
    PxPhysics* physics = nullptr;
    PxU32 references = 1;
    pxkit::Vector<PxVec3> vertices;
    pxkit::Vector<PxU32> triangles;
    // Cooked triangle index to the triangle's index in the description. The two differ as soon as
    // cooking drops a degenerate triangle.
    pxkit::Vector<PxU32> remap;
    float convexEdgeThreshold = 0.001f;
    // Cooked with the flip flag: each triangle's last two corners are swapped from the description's.
    bool flipped = false;
    PxBounds3 bounds;
    btTriangleIndexVertexArray* array = nullptr;
    btBvhTriangleMeshShape* bvh = nullptr; // unscaled; each shape scales it
};

namespace
{
// Moves the last entry into the freed slot instead of shifting the rest, so list order is not kept
// across removals. A mesh that is not in the list leaves it unchanged.
template <typename Mesh>
void Unregister(pxkit::Vector<Mesh*>& list, Mesh* mesh)
{
    auto found = std::find(list.begin(), list.end(), mesh);
    if (found != list.end())
    {
        *found = list.back();
        list.pop_back();
    }
}

void FreeConvex(PxKitConvexMeshImpl* impl)
{
    pxkit::Delete(impl);
}

// Frees the users before what they use: the tree refers to the array, and the array points into
// the record's vectors. Both pointers are still null when ReadBlocks has failed, and deleting null
// does nothing.
void FreeTriangles(PxKitTriangleMeshImpl* impl)
{
    delete impl->bvh;
    delete impl->array;
    pxkit::Delete(impl);
}
} // namespace

PxU32 PxConvexMesh::getNbVertices() const
{
    return static_cast<PxU32>(m_Impl->vertices.size());
}
// Points into the mesh's own storage, valid until the last reference is released. The same holds
// for the triangle list.
const PxVec3* PxConvexMesh::getVertices() const
{
    return m_Impl->vertices.data();
}
PxU32 PxConvexMesh::getNbTriangles() const
{
    return static_cast<PxU32>(m_Impl->triangles.size() / 3);
}
const PxU32* PxConvexMesh::getTriangles() const
{
    return m_Impl->triangles.data();
}
float PxConvexMesh::getMargin() const
{
    return m_Impl->margin;
}
// Bounds of the unscaled vertices. Neither the margin nor a shape's scale is included.
PxBounds3 PxConvexMesh::getLocalBounds() const
{
    return m_Impl->bounds;
}
PxU32 PxConvexMesh::getReferenceCount() const
{
    return m_Impl->references;
}
void PxConvexMesh::acquireReference()
{
    ++m_Impl->references;
}
void PxConvexMesh::release()
{
    // The mesh object sits inside the record, so this is gone once the record is freed. The local
    // pointer and the order, first out of the list and then freed, keep every access ahead of
    // that.
    PxKitConvexMeshImpl* impl = m_Impl;
    if (--impl->references != 0)
        return;
    Unregister(impl->physics->m_Impl->convexMeshes, this);
    FreeConvex(impl);
}

PxU32 PxTriangleMesh::getNbVertices() const
{
    return static_cast<PxU32>(m_Impl->vertices.size());
}
const PxVec3* PxTriangleMesh::getVertices() const
{
    return m_Impl->vertices.data();
}
PxU32 PxTriangleMesh::getNbTriangles() const
{
    return static_cast<PxU32>(m_Impl->triangles.size() / 3);
}
const PxU32* PxTriangleMesh::getTriangles() const
{
    return m_Impl->triangles.data();
}
// One entry per cooked triangle, in the same order as getTriangles.
const PxU32* PxTriangleMesh::getTrianglesRemap() const
{
    return m_Impl->remap.data();
}
float PxTriangleMesh::getConvexEdgeThreshold() const
{
    return m_Impl->convexEdgeThreshold;
}
PxBounds3 PxTriangleMesh::getLocalBounds() const
{
    return m_Impl->bounds;
}
PxU32 PxTriangleMesh::getReferenceCount() const
{
    return m_Impl->references;
}
void PxTriangleMesh::acquireReference()
{
    ++m_Impl->references;
}
// Follows the same order as the convex release. The Bullet tree goes with the record, so shapes
// built over it must be gone before the last reference is dropped.
void PxTriangleMesh::release()
{
    PxKitTriangleMeshImpl* impl = m_Impl;
    if (--impl->references != 0)
        return;
    Unregister(impl->physics->m_Impl->triangleMeshes, this);
    FreeTriangles(impl);
}

// Looks the address up in the list without dereferencing it, so it can be asked about a pointer
// whose mesh is already freed. It answers false without a physics object or for null, and its cost
// grows with the number of live meshes.
bool PxKitIsLiveConvexMesh(const void* mesh)
{
    PxPhysics* physics = pxkit::GetPhysics();
    if (physics == nullptr || mesh == nullptr)
        return false;
    const auto& list = physics->m_Impl->convexMeshes;
    return std::find(list.begin(), list.end(), static_cast<const PxConvexMesh*>(mesh)) != list.end();
}

bool PxKitIsLiveTriangleMesh(const void* mesh)
{
    PxPhysics* physics = pxkit::GetPhysics();
    if (physics == nullptr || mesh == nullptr)
        return false;
    const auto& list = physics->m_Impl->triangleMeshes;
    return std::find(list.begin(), list.end(), static_cast<const PxTriangleMesh*>(mesh)) != list.end();
}

// Frees every registered mesh whatever its reference count, so pointers still held by callers are
// dead afterwards. It calls the free functions directly because release would remove entries from
// the list being walked.
void PxKitReleaseMeshes(PxKitPhysicsImpl& physics)
{
    for (PxConvexMesh* mesh : physics.convexMeshes)
        FreeConvex(mesh->m_Impl);
    for (PxTriangleMesh* mesh : physics.triangleMeshes)
        FreeTriangles(mesh->m_Impl);
    physics.convexMeshes.clear();
    physics.triangleMeshes.clear();
}

PxU32 PxPhysics::getNbConvexMeshes() const
{
    return static_cast<PxU32>(m_Impl->convexMeshes.size());
}

PxU32 PxPhysics::getNbTriangleMeshes() const
{
    return static_cast<PxU32>(m_Impl->triangleMeshes.size());
}

// ---------------------------------------------------------------------------------------------
// Cookers

bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const
{
    const PxU32 count = desc.points.count;
    if (desc.points.data == nullptr || count == 0 || count > kPxConvexCookMaxPoints || desc.points.stride < 12)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookConvexMesh: invalid point data", __FILE__, __LINE__);
        return false;
    }
    const bool inflate = (desc.flags & PxConvexFlag::eINFLATE_CONVEX) != 0;
    // Without the inflate flag the cooker's skin width is ignored and the fixed margin is used.
    const float margin = inflate ? m_Params.skinWidth : kPxConvexMeshMargin;
    if (!std::isfinite(margin) || margin < 0.0f || margin > kPxConvexMaxInflation)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookConvexMesh: the skin width is out of range",
                      __FILE__, __LINE__);
        return false;
    }
    // Zero means the maximum, and other values are forced into range: a request for 2 becomes 4,
    // the fewest vertices that can enclose a volume.
    const PxU32 limit = std::clamp<PxU32>(desc.vertexLimit == 0 ? kPxConvexMeshMaxVertices : desc.vertexLimit, 4u,
                                          kPxConvexMeshMaxVertices);
    // Repacked without the caller's stride, which is the layout both the hull computer and
    // ReduceHull read: three floats per point, 12 bytes apart.
    pxkit::Vector<float> points(size_t(count) * 3);
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxVec3 p = ReadPoint(desc.points, i);
        if (!IsFiniteMeshVector(p))
        {
            pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookConvexMesh: a point is not finite", __FILE__,
                          __LINE__);
            return false;
        }
        std::memcpy(&points[size_t(i) * 3], &p, sizeof(p));
    }
    btConvexHullComputer hull;
    // The two zeros ask for no shrinking, so the hull stays on the points and the margin travels
    // separately in the header.
    hull.compute(points.data(), 12, static_cast<int>(count), 0.0f, 0.0f);
    if (static_cast<PxU32>(hull.vertices.size()) > limit)
        ReduceHull(hull, limit, points.data(), count);
    pxkit::Vector<PxVec3> vertices;
    CopyHullVertices(hull, vertices);
    pxkit::Vector<PxU32> triangles;
    TriangulateHull(hull, triangles);
    const PxBounds3 bounds = BoundsOf(vertices);
    const PxVec3 size = bounds.maximum - bounds.minimum;
    const double extent = std::max(size.x, std::max(size.y, size.z));
    // The volume is compared with the cube of the largest side, which makes the test independent
    // of units. For an extent of 10 the threshold is 0.001: a 10 x 10 x 0.001 plate has volume 0.1
    // and passes, while one 0.000001 thick has 0.0001 and does not.
    const bool solid = vertices.size() >= 4 && HullVolume(vertices, triangles) > 1e-6 * extent * extent * extent;
    // An inflated mesh may be flat, since its margin gives it thickness, but it still needs at
    // least one vertex.
    if (vertices.empty() || (!inflate && !solid))
    {
        pxkit::Report(PxErrorCode::eINTERNAL_ERROR, "PxCooking::cookConvexMesh: the points span no volume", __FILE__,
                      __LINE__);
        return false;
    }
    CookedHeader header;
    header.kind = kCookedConvex;
    header.platform = static_cast<PxU32>(m_Params.targetPlatform);
    header.vertexCount = static_cast<PxU32>(vertices.size());
    header.indexCount = static_cast<PxU32>(triangles.size());
    header.value = margin;
    header.flags = desc.flags;
    return WriteCooked(stream, header, vertices.data(), triangles.data(), nullptr);
}

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const
{
    const PxU32 vertexCount = desc.points.count;
    const PxU32 triangleCount = desc.triangles.count;
    const bool shortIndices = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    const PxU32 indexSize = shortIndices ? 2u : 4u;
    // The stride must hold three indices of the chosen width, 6 bytes for 16-bit and 12 bytes for
    // 32-bit ones.
    if (desc.points.data == nullptr || vertexCount == 0 || vertexCount > kPxTriangleMeshMaxVertices ||
        desc.points.stride < 12 || desc.triangles.data == nullptr || triangleCount == 0 ||
        triangleCount > kPxTriangleMeshMaxTriangles || desc.triangles.stride < 3 * indexSize ||
        !std::isfinite(desc.convexEdgeThreshold))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: invalid description", __FILE__, __LINE__);
        return false;
    }
    // Vertices are kept one for one, including duplicates and those no triangle uses, so the
    // description's indices stay valid without renumbering.
    pxkit::Vector<PxVec3> vertices(vertexCount);
    for (PxU32 i = 0; i < vertexCount; ++i)
    {
        vertices[i] = ReadPoint(desc.points, i);
        if (!IsFiniteMeshVector(vertices[i]))
        {
            pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: a point is not finite", __FILE__,
                          __LINE__);
            return false;
        }
    }
    pxkit::Vector<PxU32> indices;
    pxkit::Vector<PxU32> remap;
    indices.reserve(size_t(triangleCount) * 3);
    remap.reserve(triangleCount);
    const bool flip = (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0;
    for (PxU32 t = 0; t < triangleCount; ++t)
    {
        const uint8_t* record = static_cast<const uint8_t*>(desc.triangles.data) + size_t(t) * desc.triangles.stride;
        PxU32 v[3];
        for (int k = 0; k < 3; ++k)
        {
            if (shortIndices)
            {
                PxU16 s;
                std::memcpy(&s, record + 2 * k, 2);
                v[k] = s;
            }
            else
                std::memcpy(&v[k], record + 4 * k, 4);
            // Checked before the degenerate tests, so a bad index refuses the whole mesh even in a
            // triangle that would have been dropped.
            if (v[k] >= vertexCount)
            {
                pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: an index is past the points",
                              __FILE__, __LINE__);
                return false;
            }
        }
        if (flip)
            std::swap(v[1], v[2]);
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
            continue;
        const PxVec3 e1 = vertices[v[1]] - vertices[v[0]];
        const PxVec3 e2 = vertices[v[2]] - vertices[v[0]];
        const PxVec3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        // The squared length of the cross product is zero for collinear corners and for triangles
        // so small that it underflows. The negated comparison drops NaN as well.
        if (!(n.dot(n) > 0.0f))
            continue;
        indices.insert(indices.end(), {v[0], v[1], v[2]});
        // Records where the surviving triangle came from. If triangle 1 of 0, 1, 2 is degenerate,
        // the remap is {0, 2}.
        remap.push_back(t);
    }
    if (remap.empty())
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: every triangle is degenerate",
                      __FILE__, __LINE__);
        return false;
    }
    CookedHeader header;
    header.kind = kCookedTriangles;
    header.platform = static_cast<PxU32>(m_Params.targetPlatform);
    header.vertexCount = vertexCount;
    header.indexCount = static_cast<PxU32>(indices.size());
    header.remapCount = static_cast<PxU32>(remap.size());
    header.value = desc.convexEdgeThreshold;
    header.flags = desc.flags;
    return WriteCooked(stream, header, vertices.data(), indices.data(), remap.data());
}

// ---------------------------------------------------------------------------------------------
// Readers

namespace
{
// The header and the blocks' sizes, checked against the stream's remaining bytes before any block
// is allocated; false (reported) on any mismatch.
bool ReadHeader(PxInputData& stream, PxU32 kind, CookedHeader& header)
{
    const PxU32 length = stream.getLength();
    const PxU32 at = stream.tell();
    // A position past the end counts as nothing left; the plain unsigned subtraction would wrap to
    // a huge size.
    const uint64_t remaining = at <= length ? uint64_t(length - at) : 0;
    const char* refusal = nullptr;
    if (remaining < kHeaderBytes || stream.read(&header, kHeaderBytes) != kHeaderBytes)
        refusal = "the cooked mesh is truncated";
    else if (header.magic != kCookedMagic || header.version != kCookedVersion)
        refusal = "the bytes are not a cooked mesh of this version";
    else if (header.kind != kind)
        refusal = "the cooked mesh is of the other kind";
    else
    {
        // Summed in 64 bits so that large counts cannot wrap around to a total that happens to
        // match.
        const uint64_t expected = kHeaderBytes + uint64_t(header.vertexCount) * 12 + uint64_t(header.indexCount) * 4 +
                                  uint64_t(header.remapCount) * 4;
        const bool convex = kind == kCookedConvex;
        // The match must be exact, so a cooked mesh has to be the last thing in its stream:
        // trailing bytes are refused just like missing ones.
        if (expected != remaining)
            refusal = "the cooked mesh's blocks do not fill its bytes";
        else if (header.vertexCount == 0 || header.indexCount % 3 != 0 ||
                 header.vertexCount > (convex ? kPxConvexMeshMaxVertices : kPxTriangleMeshMaxVertices) ||
                 header.indexCount / 3 > (convex ? 2 * kPxConvexMeshMaxVertices : kPxTriangleMeshMaxTriangles))
            refusal = "the cooked mesh's counts are out of range";
        else if (convex ? header.remapCount != 0 : (header.remapCount != header.indexCount / 3 || header.indexCount == 0))
            refusal = "the cooked mesh's remap does not match its triangles";
        else if (!std::isfinite(header.value) || header.value < 0.0f || (convex && header.value > kPxConvexMaxInflation))
            refusal = "the cooked mesh's margin is out of range";
    }
    if (refusal != nullptr)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, refusal, __FILE__, __LINE__);
        return false;
    }
    return true;
}

// Expects a header that passed ReadHeader, which has already tied the counts to the stream's real
// size. That bounds the allocations here and keeps the 32-bit byte counts from overflowing. On
// failure the vectors may be partly filled, and the caller discards them.
bool ReadBlocks(PxInputData& stream, const CookedHeader& header, pxkit::Vector<PxVec3>& vertices,
                pxkit::Vector<PxU32>& indices, pxkit::Vector<PxU32>* remap)
{
    vertices.resize(header.vertexCount);
    indices.resize(header.indexCount);
    const PxU32 vertexBytes = header.vertexCount * 12;
    const PxU32 indexBytes = header.indexCount * 4;
    bool whole = stream.read(vertices.data(), vertexBytes) == vertexBytes && stream.read(indices.data(), indexBytes) == indexBytes;
    if (whole && remap != nullptr)
    {
        remap->resize(header.remapCount);
        whole = stream.read(remap->data(), header.remapCount * 4) == header.remapCount * 4;
    }
    const char* refusal = whole ? nullptr : "the cooked mesh is truncated";
    // This loop and the next stop at the first refusal, so one failure gives one report. The index
    // check matters most: later code uses these indices on the vertices without testing them
    // again.
    for (size_t i = 0; refusal == nullptr && i < vertices.size(); ++i)
        if (!IsFiniteMeshVector(vertices[i]))
            refusal = "a cooked mesh vertex is not finite";
    for (size_t i = 0; refusal == nullptr && i < indices.size(); ++i)
        if (indices[i] >= header.vertexCount)
            refusal = "a cooked mesh index is past its vertices";
    if (refusal != nullptr)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, refusal, __FILE__, __LINE__);
        return false;
    }
    return true;
}
} // namespace

PxConvexMesh* PxPhysics::createConvexMesh(PxInputData& stream)
{
    CookedHeader header;
    if (!ReadHeader(stream, kCookedConvex, header))
        return nullptr;
    PxKitConvexMeshImpl* impl = pxkit::New<PxKitConvexMeshImpl>("PxConvexMesh");
    if (impl == nullptr)
        return nullptr;
    // The record is not in the physics list yet, so a failure frees it directly instead of going
    // through release.
    if (!ReadBlocks(stream, header, impl->vertices, impl->triangles, nullptr))
    {
        FreeConvex(impl);
        return nullptr;
    }
    impl->mesh.m_Impl = impl;
    impl->physics = this;
    impl->margin = header.value;
    impl->bounds = BoundsOf(impl->vertices);
    // Sized once, after the vertices are final, because shapes will hold this storage's address.
    impl->points.resize(impl->vertices.size());
    for (size_t i = 0; i < impl->vertices.size(); ++i)
        impl->points[i] = pxkit::ToBullet(impl->vertices[i]);
    // Registered only when complete, so the list does not hold a half-built mesh.
    m_Impl->convexMeshes.push_back(&impl->mesh);
    return &impl->mesh;
}

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputData& stream)
{
    CookedHeader header;
    if (!ReadHeader(stream, kCookedTriangles, header))
        return nullptr;
    PxKitTriangleMeshImpl* impl = pxkit::New<PxKitTriangleMeshImpl>("PxTriangleMesh");
    if (impl == nullptr)
        return nullptr;
    if (!ReadBlocks(stream, header, impl->vertices, impl->triangles, &impl->remap))
    {
        FreeTriangles(impl);
        return nullptr;
    }
    impl->mesh.m_Impl = impl;
    impl->physics = this;
    impl->convexEdgeThreshold = header.value;
    impl->flipped = (header.flags & PxMeshFlag::eFLIPNORMALS) != 0;
    impl->bounds = BoundsOf(impl->vertices);
    // Describes the record's own vectors to Bullet without copying them. The strides of 12 match
    // three packed 32-bit indices and three packed floats, and the vertex type is named so that a
    // double-precision Bullet still reads floats.
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(impl->triangles.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(impl->triangles.data());
    part.m_triangleIndexStride = 12;
    part.m_numVertices = static_cast<int>(impl->vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(impl->vertices.data());
    part.m_vertexStride = 12;
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    impl->array = new btTriangleIndexVertexArray();
    impl->array->addIndexedMesh(part, PHY_INTEGER);
    // The flags ask for quantized node bounds and for the tree to be built at once. Building walks
    // the triangles, so the array must be filled first.
    impl->bvh = new btBvhTriangleMeshShape(impl->array, true, true);
    m_Impl->triangleMeshes.push_back(&impl->mesh);
    return &impl->mesh;
}

// ---------------------------------------------------------------------------------------------
// Shapes over meshes

btCollisionShape* PxKitCreateMeshShape(const PxGeometry& geometry)
{
    // A zero component would flatten the mesh. Negative ones pass and mirror it.
    auto validScale = [](const PxVec3& s)
    { return IsFiniteMeshVector(s) && s.x != 0.0f && s.y != 0.0f && s.z != 0.0f; };
    if (geometry.getType() == PxGeometryType::eCONVEXMESH)
    {
        const PxConvexMeshGeometry& convex = static_cast<const PxConvexMeshGeometry&>(geometry);
        if (convex.convexMesh == nullptr || !validScale(convex.scale.scale))
            return nullptr;
        PxKitConvexMeshImpl& mesh = *convex.convexMesh->m_Impl;
        // The final false postpones the bounds, because the margin set next is part of them.
        // Leaving out the recalculation that follows would leave the shape without proper bounds.
        btConvexPointCloudShape* shape = new btConvexPointCloudShape(
            mesh.points.data(), static_cast<int>(mesh.points.size()), pxkit::ToBullet(convex.scale.scale), false);
        shape->setMargin(mesh.margin);
        shape->recalcLocalAabb();
        return shape;
    }
    if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
    {
        const PxTriangleMeshGeometry& triangles = static_cast<const PxTriangleMeshGeometry&>(geometry);
        if (triangles.triangleMesh == nullptr || !validScale(triangles.scale.scale))
            return nullptr;
        // A thin wrapper that applies the scale over the shared tree, so many shapes of different
        // scales cost one tree.
        return new btScaledBvhTriangleMeshShape(triangles.triangleMesh->m_Impl->bvh,
                                                pxkit::ToBullet(triangles.scale.scale));
    }
    return nullptr;
}

// Turns a Bullet hit into the description's terms. The triangle is a cooked index, and localPoint
// must be in the mesh's space with the scale already applied. An index out of range returns false
// and leaves the outputs untouched.
bool PxKitTriangleHit(const PxTriangleMesh& mesh, const PxVec3& scale, int triangle, const btVector3& localPoint,
                      PxU32& faceIndex, float& u, float& v)
{
    const PxKitTriangleMeshImpl& impl = *mesh.m_Impl;
    if (triangle < 0 || static_cast<size_t>(triangle) >= impl.remap.size())
        return false;
    const btVector3 s = pxkit::ToBullet(scale);
    const PxU32* corners = impl.triangles.data() + size_t(triangle) * 3;
    const btVector3 a = pxkit::ToBullet(impl.vertices[corners[0]]) * s;
    const btVector3 b = pxkit::ToBullet(impl.vertices[corners[1]]) * s;
    const btVector3 c = pxkit::ToBullet(impl.vertices[corners[2]]) * s;
    // The point projected onto the triangle's plane, in double: thin triangles lose little.
    const btVector3 e1 = b - a, e2 = c - a, p = localPoint - a;
    const double d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), p1 = p.dot(e1), p2 = p.dot(e2);
    const double det = d11 * d22 - d12 * d12;
    double wb = 0.0, wc = 0.0;
    // A triangle collapsed to a line or point has no unique weights, so both stay zero, which
    // names the first corner.
    if (det > 0.0)
    {
        // Solves the two-by-two system for the weights of the second and third corners. With a at
        // the origin, b = (2,0,0), c = (0,2,0) and the point (0.5,1,0), det is 16, wb is 4/16 =
        // 0.25 and wc is 8/16 = 0.5. The first corner's weight is the remainder, 0.25. Weights are
        // not clamped, so a point off the triangle gives values outside 0 to 1.
        wb = (d22 * p1 - d12 * p2) / det;
        wc = (d11 * p2 - d12 * p1) / det;
    }
    faceIndex = impl.remap[size_t(triangle)];
    // Cooking swapped the last two corners of a flipped mesh: the weights follow the description.
    u = static_cast<float>(impl.flipped ? wc : wb);
    v = static_cast<float>(impl.flipped ? wb : wc);
    return true;
}

// Works on the scaled hull without its margin. The tensor is for a mass of one about the centre,
// so a caller multiplies it by the body's mass. It returns false and leaves the outputs untouched
// when there is no usable volume, as for a flat mesh cooked with the inflate flag.
bool PxKitConvexMass(const PxConvexMesh& mesh, const PxVec3& scale, float& volume, btVector3& centre,
                     btMatrix3x3& unitTensor)
{
    // Tetrahedra from the origin over each surface triangle: volume, first and second moments.
    const PxKitConvexMeshImpl& impl = *mesh.m_Impl;
    double v = 0.0, cx = 0.0, cy = 0.0, cz = 0.0;
    double xx = 0.0, yy = 0.0, zz = 0.0, xy = 0.0, yz = 0.0, zx = 0.0;
    auto scaled = [&](PxU32 i) {
        const PxVec3& p = impl.vertices[i];
        return PxVec3(p.x * scale.x, p.y * scale.y, p.z * scale.z);
    };
    for (size_t t = 0; t + 2 < impl.triangles.size(); t += 3)
    {
        const PxVec3 a = scaled(impl.triangles[t]), b = scaled(impl.triangles[t + 1]), c = scaled(impl.triangles[t + 2]);
        const double d = (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                          double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
                         6.0;
        v += d;
        // A tetrahedron's centroid is the mean of its four corners. The fourth is the origin and
        // adds nothing, hence three terms over four.
        cx += d * (a.x + b.x + c.x) / 4.0;
        cy += d * (a.y + b.y + c.y) / 4.0;
        cz += d * (a.z + b.z + c.z) / 4.0;
        auto second = [&](double pa, double pb, double pc, double qa, double qb, double qc) {
            // The exact integral of a product of two coordinates over the tetrahedron. Equal
            // corners count twice and mixed pairs once, and the origin's terms vanish.
            return d / 20.0 * (2.0 * (pa * qa + pb * qb + pc * qc) + pa * qb + pa * qc + pb * qa + pb * qc + pc * qa + pc * qb);
        };
        xx += second(a.x, b.x, c.x, a.x, b.x, c.x);
        yy += second(a.y, b.y, c.y, a.y, b.y, c.y);
        zz += second(a.z, b.z, c.z, a.z, b.z, c.z);
        xy += second(a.x, b.x, c.x, a.y, b.y, c.y);
        yz += second(a.y, b.y, c.y, a.z, b.z, c.z);
        zx += second(a.z, b.z, c.z, a.x, b.x, c.x);
    }
    // The threshold is absolute, about a cube with sides of 0.0001. The negated comparison also
    // refuses NaN.
    if (!(std::fabs(v) > 1e-12))
        return false;
    // The winding may be inward: every moment carries the same sign as the volume.
    const double m = 1.0 / v;
    const double gx = cx * m, gy = cy * m, gz = cz * m;
    // Moves the second moments from the origin to the centre of mass. For a unit cube with one
    // corner at the origin, xx is 1/3 and gx is 0.5, which leaves 1/3 - 1/4 = 1/12.
    const double sxx = xx * m - gx * gx, syy = yy * m - gy * gy, szz = zz * m - gz * gz;
    const double sxy = xy * m - gx * gy, syz = yz * m - gy * gz, szx = zx * m - gz * gx;
    volume = float(std::fabs(v));
    centre = btVector3(float(gx), float(gy), float(gz));
    // Each diagonal entry adds the moments of the other two axes, 1/12 + 1/12 = 1/6 for the unit
    // cube, and the products enter with a minus sign.
    unitTensor.setValue(float(syy + szz), float(-sxy), float(-szx), float(-sxy), float(sxx + szz), float(-syz),
                        float(-szx), float(-syz), float(sxx + syy));
    return true;
}
