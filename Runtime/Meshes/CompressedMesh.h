#pragma once
// The quantized form of a mesh's geometry: bit-packed vectors of positions, texture coordinates,
// normals, tangents, colours, bone weights and indices, stored in place of the plain geometry
// when a mesh's compression level is not 0. Compress fills an empty record from a mesh with the
// bit sizes of a level; Decompress replaces the mesh's vertex data, indices and bone weights.
//
// The record comes from files. Decompress checks every count before it changes anything (the
// vectors' bytes, the texture coordinates, weights and bone indices per vertex, the indices
// against the vertex count) and refuses a record that fails with "Corrupt compressed mesh",
// leaving the mesh as it was. Main thread or the loading thread, like the mesh transfer.
#include "Runtime/Meshes/PackedBitVector.h"

#include <cstdint>

class Mesh;

// Bits per value of one compression level.
struct MeshCompressionSettings
{
    int positionBits = 0;
    int normalBits = 0;
    int uvBits = 0;
    int colorBits = 0;
};
// The row of a level (1 to 3; level 0 stores no compressed form, levels above 3 take level 3's
// row).
MeshCompressionSettings GetMeshCompressionSettings(int level);

struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    uint32_t m_UVInfo = 0;

    void Compress(const Mesh& mesh, const MeshCompressionSettings& settings);
    // False, with the error logged and the mesh unchanged, when the record is inconsistent.
    bool Decompress(Mesh& mesh) const;
    // The counts of normals, tangents and colours against the vertex count.
    bool IsValid() const;
    void Clear();

    static constexpr const char* GetTypeString() { return "CompressedMesh"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }
};
