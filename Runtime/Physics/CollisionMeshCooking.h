#pragma once
// From a Mesh to cooked kit meshes: the mesh's collision data extracted and checked (positions, a
// triangle list, welded vertices), cooked in memory with the kit's cookers, and read back as kit
// meshes. The mesh's data is outside data: a non-finite vertex, an index past the vertices, a
// sub-mesh without indices or of a topology without triangles fails with one error naming the mesh
// (context the mesh) and nothing is cooked. Main thread only (the kit's cooking object).
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Physics/Kit/PxKit.h"

#include <cstdint>

class Mesh;

// The extraction result: welded positions, three indices per triangle into them, and per source
// vertex its welded vertex.
struct CollisionMeshData
{
    dynamic_array<Vector3f> positions;
    dynamic_array<uint16_t> triangles;
    dynamic_array<uint16_t> remap;
};

// The kit's output and input stream over one growable buffer: writes append (the capacity grows by
// 4096 bytes, or by twice the request when that is larger); reads copy from the read position. Made
// over a caller's buffer (not owned) or over one of its own.
class CookingMemoryStream : public PxOutputStream, public PxInputData
{
public:
    // Its own buffer of the given capacity (label "File").
    explicit CookingMemoryStream(size_t capacity = 0);
    // The caller's bytes, read (or appended to) in place; the caller keeps them alive.
    CookingMemoryStream(uint8_t* bytes, size_t size, size_t capacity);
    ~CookingMemoryStream() override;
    CookingMemoryStream(const CookingMemoryStream&) = delete;
    CookingMemoryStream& operator=(const CookingMemoryStream&) = delete;

    PxU32 write(const void* source, PxU32 count) override;
    PxU32 read(void* destination, PxU32 count) override;
    PxU32 getLength() const override { return static_cast<PxU32>(m_Size); }
    void seek(PxU32 offset) override { m_ReadPosition = offset < m_Size ? offset : m_Size; }
    PxU32 tell() const override { return static_cast<PxU32>(m_ReadPosition); }

    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }

private:
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    size_t m_ReadPosition = 0;
    bool m_Owned = true;
};

// "Triangles", "TriangleStrip", "Quads", "Lines", "LineStrip", "Points" for 0 to 5, else "Unknown type".
const char* GetPrimitiveTypeName(int primitiveType);
// The mesh's asset path as cooking reports quote it: empty in the player.
core::string GetMeshAssetPathForLog(const Mesh& mesh);
// "Mesh asset path \"\" Mesh name \"<name>\"".
core::string GetMeshAssetAndNameForLog(const Mesh& mesh);
// "<hierarchy text of the owner>, " and the above.
core::string GetMeshDescriptionForLog(const Mesh& mesh);

// False without vertices (silently) or on any refusal above (logged).
bool ExtractCollisionMeshData(const Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& triangles,
                              dynamic_array<uint16_t>& remap);
// Extracts, applies the vertex matrix's 3x3 part when the transform type is not 0, and cooks into the
// stream with the cooking object's current parameters.
bool CookMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& vertexMatrix, uint32_t transformType,
              PxOutputStream& stream);
// A kit mesh (PxConvexMesh or PxTriangleMesh) cooked with the given skin width; null when it cannot.
void* CreateKitMeshFromMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& vertexMatrix,
                            uint32_t transformType, float skinWidth);
// Cooks without a transform into bytes (emptied on failure); the platform flag sets the cooking
// parameters' first word to 2 for the cook.
bool CookMeshToBytes(const Mesh& mesh, bool convex, bool inflate, bool platformFlag, dynamic_array<uint8_t>& out);
// A kit mesh read back from cooked bytes; null (one error logged) for bytes that are not one.
void* CreateKitMeshFromBytes(bool convex, const void* data, size_t size);
