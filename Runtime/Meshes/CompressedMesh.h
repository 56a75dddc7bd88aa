#pragma once
// The quantized form of a mesh's geometry: bit-packed vectors of positions, texture coordinates,
// normals, tangents, colours, bone weights and indices. Only the records and their stored form
// live here so far; a mesh writes them empty and reads them into a temporary.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

// A sequence of values packed at m_BitSize bits each. The float form adds the range and start
// the values were quantized over.
template <bool kFloatForm>
struct PackedBitVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data{kMemDynamicArray};
    uint8_t m_BitSize = 0;

    static constexpr const char* GetTypeString() { return "PackedBitVector"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        if constexpr (kFloatForm)
        {
            transfer.Transfer(m_Range, "m_Range");
            transfer.Transfer(m_Start, "m_Start");
        }
        transfer.Transfer(m_Data, "m_Data", kMetaFlagAlignBytes);
        transfer.Transfer(m_BitSize, "m_BitSize", kMetaFlagAlignBytes);
    }
};
using PackedFloatVector = PackedBitVector<true>;
using PackedIntVector = PackedBitVector<false>;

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
