#include "Runtime/Meshes/CompressedMesh.h"

#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
constexpr MeshCompressionSettings kCompressionLevels[] = {
    {0, 0, 0, 0},
    {20, 8, 16, 8},
    {16, 8, 10, 6},
    {10, 6, 8, 4},
};
// A mesh never holds more vertices than its 16-bit indices reach (the setters refuse more).
constexpr uint32_t kMaxCompressedVertexCount = 65535;
constexpr int kTexCoordChannels = 4;

void LogCorrupt()
{
    ReportLogMessage("Corrupt compressed mesh", 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

// One channel of every vertex as dimension floats per vertex, converted from its stored format.
void ExtractFloats(const VertexData& source, int channel, float* destination, int dimension)
{
    VertexData view;
    view.InitFromExternalChannel(destination, source.GetVertexCount(), channel,
                                 ChannelFormat{kChannelFormatFloat, uint8_t(dimension)});
    CopyVertexDataChannels(source.GetVertexCount(), 1u << channel, source, view);
}

// The texture-coordinate dimensions the record holds (0: channel absent).
void TexCoordDimensions(const CompressedMesh& record, uint32_t vertexCount, int (&dimensions)[kTexCoordChannels])
{
    std::fill(std::begin(dimensions), std::end(dimensions), 0);
    if (record.m_UVInfo != 0)
    {
        for (int n = 0; n < kTexCoordChannels; ++n)
        {
            const uint32_t field = (record.m_UVInfo >> (4 * n)) & 0xF;
            if ((field & 4) != 0)
                dimensions[n] = int(field & 3) + 1;
        }
        return;
    }
    // Older records: two 2-component sets at most.
    if (record.m_UV.m_NumItems != 0)
        dimensions[0] = 2;
    if (record.m_UV.m_NumItems != 0 && uint64_t(record.m_UV.m_NumItems) == 4ull * vertexCount)
        dimensions[1] = 2;
}

// Walks the stored weights as decoding does; false when they do not describe exactly
// vertexCount vertices with one bone index per stored and per implied weight. out may be null.
bool WalkBoneWeights(const dynamic_array<uint32_t>& weights, const dynamic_array<uint32_t>& bones,
                     uint32_t vertexCount, BoneInfluence* out)
{
    size_t bone = 0;
    uint32_t vertex = 0;
    int slot = 0;
    uint64_t sum = 0;
    BoneInfluence current;
    auto finish = [&]() {
        if (out != nullptr)
            out[vertex] = current;
        current = BoneInfluence();
        ++vertex;
        slot = 0;
        sum = 0;
    };
    for (size_t i = 0; i < weights.size(); ++i)
    {
        if (vertex >= vertexCount || bone >= bones.size())
            return false;
        current.weight[slot] = float(weights[i]) / 31.0f;
        current.boneIndex[slot] = int32_t(bones[bone++]);
        sum += weights[i];
        ++slot;
        if (sum >= 31)
            finish();
        else if (slot == 3)
        {
            if (bone >= bones.size())
                return false;
            current.weight[3] = float(31 - sum) / 31.0f;
            current.boneIndex[3] = int32_t(bones[bone++]);
            finish();
        }
    }
    return slot == 0 && vertex == vertexCount && bone == bones.size();
}

// ---- Channel loops of the decoder
//
// One function per channel: in one body the readers of every stream spilled to the stack, and
// each value then cost loads and stores of the reader's state. Each loop copies its reader into
// locals, reads its stream in vertex order and hands the reader back, so the values are the ones
// a vertex-by-vertex pass gives. kTable: the vector's values come from its table of every value.

struct DecodeTarget
{
    uint8_t* pointer = nullptr;
    uint32_t stride = 0;
};

template <bool kTable>
[[gnu::always_inline]] inline float FloatOf(const PackedFloatReader::Cursor& reader, uint32_t x)
{
    if constexpr (kTable)
        return reader.table[x];
    else
        return float(reader.start + reader.scale * double(x));
}

template <bool kTable>
[[gnu::always_inline]] inline float NextFloat(PackedFloatReader::Cursor& reader)
{
    return FloatOf<kTable>(reader, reader.bits.Next());
}

// Two values of a stream at once where their bits fit a word, else one by one.
template <bool kTable, bool kPaired>
[[gnu::always_inline]] inline void NextTwoFloats(PackedFloatReader::Cursor& reader, float& a, float& b)
{
    if constexpr (kPaired)
    {
        const uint32_t pair = reader.bits.NextValues(2), mask = reader.bits.Mask();
        a = FloatOf<kTable>(reader, pair & mask);
        b = FloatOf<kTable>(reader, (pair >> reader.bits.BitSize()) & mask);
    }
    else
    {
        a = NextFloat<kTable>(reader);
        b = NextFloat<kTable>(reader);
    }
}

// kDimension 2 or 3 (0: any, read one by one); kTriple: three values of a row fit one take.
template <bool kTable, bool kPaired, int kDimension, bool kTriple = false>
[[gnu::noinline]] void DecodeFloatRows(PackedFloatReader::Cursor& cursor, DecodeTarget target, int dimension,
                                       uint32_t begin, uint32_t end)
{
    PackedFloatReader::Cursor reader = cursor;
    for (uint32_t i = begin; i < end; ++i)
    {
        float* out = reinterpret_cast<float*>(target.pointer + size_t(i) * target.stride);
        if constexpr (kTriple)
        {
            const uint32_t three = reader.bits.NextValues(3), mask = reader.bits.Mask(),
                           width = reader.bits.BitSize();
            out[0] = FloatOf<kTable>(reader, three & mask);
            out[1] = FloatOf<kTable>(reader, (three >> width) & mask);
            out[2] = FloatOf<kTable>(reader, (three >> (2 * width)) & mask);
        }
        else if constexpr (kDimension == 3)
        {
            float x, y;
            NextTwoFloats<kTable, kPaired>(reader, x, y);
            out[0] = x;
            out[1] = y;
            out[2] = NextFloat<kTable>(reader);
        }
        else if constexpr (kDimension == 2)
        {
            float x, y;
            NextTwoFloats<kTable, kPaired>(reader, x, y);
            out[0] = x;
            out[1] = y;
        }
        else
            for (int c = 0; c < dimension; ++c)
                out[c] = NextFloat<kTable>(reader);
    }
    cursor = reader;
}

template <bool kTable, bool kPaired>
void DecodeFloatRowsOf(PackedFloatReader::Cursor& cursor, DecodeTarget target, int dimension, uint32_t begin,
                       uint32_t end)
{
    if (dimension == 3 && 3 * cursor.bits.BitSize() <= 32)
        DecodeFloatRows<kTable, kPaired, 3, true>(cursor, target, dimension, begin, end);
    else if (dimension == 3)
        DecodeFloatRows<kTable, kPaired, 3>(cursor, target, dimension, begin, end);
    else if (dimension == 2)
        DecodeFloatRows<kTable, kPaired, 2>(cursor, target, dimension, begin, end);
    else
        DecodeFloatRows<kTable, kPaired, 0>(cursor, target, dimension, begin, end);
}

void DecodeFloatRows(PackedFloatReader::Cursor& cursor, DecodeTarget target, int dimension, uint32_t begin,
                     uint32_t end)
{
    const bool paired = 2 * cursor.bits.BitSize() <= 32;
    if (cursor.table != nullptr)
        (paired ? DecodeFloatRowsOf<true, true> : DecodeFloatRowsOf<true, false>)(cursor, target, dimension,
                                                                                  begin, end);
    else
        (paired ? DecodeFloatRowsOf<false, true> : DecodeFloatRowsOf<false, false>)(cursor, target, dimension,
                                                                                    begin, end);
}

// x and y as stored; z from unit length, or (x, y, 0) normalized when they are longer.
[[gnu::always_inline]] inline void CompleteUnitVector(float* out, float x, float y, bool positive)
{
    const float zz = 1.0f - x * x - y * y;
    float z = 0.0f;
    if (zz >= 0.0f)
        z = std::sqrt(zz);
    else
    {
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
    }
    out[0] = x;
    out[1] = y;
    out[2] = positive ? z : -z;
}

// Normals (withW false) or tangents, whose fourth value is the second sign of each vertex.
// completed: for narrow vectors, the completed vector of every stored pair (four floats each,
// z without its sign), so a vertex costs a lookup instead of a square root.
template <bool kTable, bool kPaired, bool kWithW, bool kCompleted = false>
[[gnu::noinline]] void DecodeUnitVectors(PackedFloatReader::Cursor& cursor, PackedBitReader& signBits,
                                         DecodeTarget target, uint32_t begin, uint32_t end,
                                         const float* completed)
{
    PackedFloatReader::Cursor reader = cursor;
    PackedBitReader signs = signBits;
    const uint32_t signMask = signs.Mask(), signShift = signs.BitSize();
    for (uint32_t i = begin; i < end; ++i)
    {
        float* out = reinterpret_cast<float*>(target.pointer + size_t(i) * target.stride);
        float x = 0.0f, y = 0.0f;
        if constexpr (!kCompleted)
            NextTwoFloats<kTable, kPaired>(reader, x, y);
        uint32_t first, second = 0;
        if constexpr (kWithW)
        {
            // A sign is at most 32 bits wide only in a damaged record: then one by one.
            if (signShift <= 16)
            {
                const uint32_t pair = signs.NextValues(2);
                first = pair & signMask;
                second = (pair >> signShift) & signMask;
            }
            else
            {
                first = signs.Next();
                second = signs.Next();
            }
        }
        else
            first = signs.Next();
        if constexpr (kCompleted)
        {
            // The pair's bits index the table directly: NextValues masks them to its size.
            const float* vector = completed + 4 * size_t(reader.bits.NextValues(2));
            out[0] = vector[0];
            out[1] = vector[1];
            out[2] = first != 0 ? vector[2] : -vector[2];
        }
        else
            CompleteUnitVector(out, x, y, first != 0);
        if constexpr (kWithW)
            out[3] = second != 0 ? 1.0f : -1.0f;
    }
    cursor = reader;
    signBits = signs;
}

template <bool kWithW>
void DecodeUnitVectors(PackedFloatReader::Cursor& cursor, PackedBitReader& signs, DecodeTarget target,
                       uint32_t begin, uint32_t end, const float* completed)
{
    const bool paired = 2 * cursor.bits.BitSize() <= 32;
    if (completed != nullptr)
        DecodeUnitVectors<true, true, kWithW, true>(cursor, signs, target, begin, end, completed);
    else if (cursor.table != nullptr)
        (paired ? DecodeUnitVectors<true, true, kWithW>
                : DecodeUnitVectors<true, false, kWithW>)(cursor, signs, target, begin, end, nullptr);
    else
        (paired ? DecodeUnitVectors<false, true, kWithW>
                : DecodeUnitVectors<false, false, kWithW>)(cursor, signs, target, begin, end, nullptr);
}

// The completed vectors of every pair a vector of at most 6-bit values can store, worth it when
// the mesh has at least as many vertices as there are pairs; empty otherwise.
void BuildCompletedPairs(const PackedFloatReader& reader, const PackedBitVector& vector, uint32_t vertexCount,
                         dynamic_array<float>& completed)
{
    constexpr uint32_t kPairBits = 12;
    const uint32_t width = vector.m_BitSize;
    const PackedFloatReader::Cursor cursor = reader.Save();
    if (cursor.table == nullptr || width == 0 || 2 * width > kPairBits || vertexCount < (1u << (2 * width)))
        return;
    const uint32_t count = 1u << (2 * width), mask = (1u << width) - 1;
    completed.resize_uninitialized(4 * size_t(count));
    for (uint32_t pair = 0; pair < count; ++pair)
    {
        float* vector4 = completed.data() + 4 * size_t(pair);
        CompleteUnitVector(vector4, cursor.table[pair & mask], cursor.table[pair >> width], true);
        vector4[3] = 0.0f;
    }
}

// 8-bit colours from a table of every byte the vector can give; for values of at most 6 bits,
// pairs from a table of every two bytes two values give.
template <bool kGrouped, bool kPairs, bool kIdentity = false>
[[gnu::noinline]] void DecodeColorBytes(PackedBitReader& colorBits, const uint8_t* table, const uint16_t* pairs,
                                        DecodeTarget target, uint32_t begin, uint32_t end)
{
    PackedBitReader bits = colorBits;
    const uint32_t mask = bits.Mask(), width = bits.BitSize();
    const uint32_t pairMask = PackedBitReader::MaskFor(2 * width);
    for (uint32_t i = begin; i < end; ++i)
    {
        // The four bytes in a register, stored at once: bytes stored on the stack and read back
        // as a word stall the load.
        uint32_t word = 0;
        if constexpr (kIdentity)
            word = bits.NextValues(4);
        else if constexpr (kPairs)
        {
            const uint32_t four = bits.NextValues(4);
            word = uint32_t(pairs[four & pairMask]) | uint32_t(pairs[(four >> (2 * width)) & pairMask]) << 16;
        }
        else if constexpr (kGrouped)
        {
            const uint32_t four = bits.NextValues(4);
            for (uint32_t c = 0; c < 4; ++c)
                word |= uint32_t(table[(four >> (c * width)) & mask]) << (8 * c);
        }
        else
            for (int c = 0; c < 4; ++c)
                word |= uint32_t(table[bits.Next()]) << (8 * c);
        uint8_t* out = target.pointer + size_t(i) * target.stride;
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(out, &word, sizeof(word));
        else
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t(word >> (8 * c));
    }
    colorBits = bits;
}

// identity: 8-bit values whose table gives each value back, so the four values are the bytes.
void DecodeColorBytes(PackedBitReader& bits, const uint8_t* table, const uint16_t* pairs, bool identity,
                      DecodeTarget target, uint32_t begin, uint32_t end)
{
    if (identity && bits.BitSize() == 8)
        DecodeColorBytes<true, false, true>(bits, table, pairs, target, begin, end);
    else if (pairs != nullptr)
        DecodeColorBytes<true, true>(bits, table, pairs, target, begin, end);
    else if (4 * bits.BitSize() <= 32)
        DecodeColorBytes<true, false>(bits, table, pairs, target, begin, end);
    else
        DecodeColorBytes<false, false>(bits, table, pairs, target, begin, end);
}
} // namespace

MeshCompressionSettings GetMeshCompressionSettings(int level)
{
    return kCompressionLevels[std::clamp(level, 0, 3)];
}

void CompressedMesh::Clear()
{
    for (PackedBitVector* vector :
         {static_cast<PackedBitVector*>(&m_Vertices), static_cast<PackedBitVector*>(&m_UV),
          static_cast<PackedBitVector*>(&m_Normals), static_cast<PackedBitVector*>(&m_Tangents),
          static_cast<PackedBitVector*>(&m_Weights), static_cast<PackedBitVector*>(&m_NormalSigns),
          static_cast<PackedBitVector*>(&m_TangentSigns), static_cast<PackedBitVector*>(&m_FloatColors),
          static_cast<PackedBitVector*>(&m_BoneIndices), static_cast<PackedBitVector*>(&m_Triangles)})
        vector->Clear();
    m_UVInfo = 0;
}

bool CompressedMesh::IsValid() const
{
    const uint32_t n = m_Vertices.m_NumItems;
    if (n % 3 != 0)
        return false;
    const uint64_t v = n / 3;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * v || m_NormalSigns.m_NumItems != v))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * v || m_TangentSigns.m_NumItems != 2 * v))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * v)
        return false;
    return true;
}

void CompressedMesh::Compress(const Mesh& mesh, const MeshCompressionSettings& settings)
{
    const SharedMeshData& shared = *mesh.GetSharedMeshData();
    const VertexData& vertices = shared.m_VertexData;
    // Without a vertex block (a CPU copy already dropped) only the indices can be stored.
    const uint32_t v = vertices.GetDataPtr() != nullptr ? vertices.GetVertexCount() : 0;
    dynamic_array<float> scratch(kMemTempAlloc);

    if (v != 0 && vertices.HasChannel(kShaderChannelVertex))
    {
        scratch.resize_uninitialized(size_t(v) * 3);
        ExtractFloats(vertices, kShaderChannelVertex, scratch.data(), 3);
        m_Vertices.PackFloats(scratch.data(), 3, 3 * sizeof(float), int(v), settings.positionBits, false);
    }
    m_Triangles.PackInts(shared.GetIndices(), shared.GetIndexCount());

    m_UVInfo = 0;
    size_t uvValues = 0;
    for (int n = 0; n < kTexCoordChannels; ++n)
    {
        const int d = vertices.GetChannel(kShaderChannelTexCoord0 + n).dimension;
        if (d > 0)
        {
            m_UVInfo |= (uint32_t(d - 1) | 4u) << (4 * n);
            uvValues += size_t(d) * v;
        }
    }
    if (uvValues != 0)
    {
        scratch.resize_uninitialized(uvValues);
        size_t offset = 0;
        for (int n = 0; n < kTexCoordChannels; ++n)
            if (const int d = vertices.GetChannel(kShaderChannelTexCoord0 + n).dimension; d > 0)
            {
                ExtractFloats(vertices, kShaderChannelTexCoord0 + n, scratch.data() + offset, d);
                offset += size_t(d) * v;
            }
        m_UV.PackFloats(scratch.data(), int(uvValues), 0, 1, settings.uvBits, true);
    }

    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (v != 0 && vertices.HasChannel(kShaderChannelNormal))
    {
        // Normals of any stored format are read as floats.
        scratch.resize_uninitialized(size_t(v) * 3);
        ExtractFloats(vertices, kShaderChannelNormal, scratch.data(), 3);
        m_Normals.PackFloats(scratch.data(), 2, 3 * sizeof(float), int(v), settings.normalBits, false);
        signs.resize_uninitialized(v);
        for (uint32_t i = 0; i < v; ++i)
            signs[i] = scratch[size_t(i) * 3 + 2] > 0.0f ? 1 : 0;
        m_NormalSigns.PackInts(signs.data(), v);
    }
    if (v != 0 && vertices.HasChannel(kShaderChannelTangent))
    {
        scratch.resize_uninitialized(size_t(v) * 4);
        ExtractFloats(vertices, kShaderChannelTangent, scratch.data(), 4);
        m_Tangents.PackFloats(scratch.data(), 2, 4 * sizeof(float), int(v), settings.normalBits, false);
        signs.resize_uninitialized(size_t(v) * 2);
        for (uint32_t i = 0; i < v; ++i)
        {
            signs[size_t(i) * 2] = scratch[size_t(i) * 4 + 2] > 0.0f ? 1 : 0;
            signs[size_t(i) * 2 + 1] = scratch[size_t(i) * 4 + 3] > 0.0f ? 1 : 0;
        }
        m_TangentSigns.PackInts(signs.data(), v * 2);
    }
    if (v != 0 && vertices.HasChannel(kShaderChannelColor))
    {
        // R, G, B, A floats whatever order the device reads.
        scratch.resize_uninitialized(size_t(v) * 4);
        mesh.GetColors(reinterpret_cast<ColorRGBAf*>(scratch.data()));
        m_FloatColors.PackFloats(scratch.data(), 4, 4 * sizeof(float), int(v), settings.colorBits, false);
    }

    if (shared.HasBoneWeights() && shared.m_BoneWeights.size() >= v && v != 0)
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
        weights.reserve(size_t(v) * 3);
        bones.reserve(size_t(v) * 4);
        for (uint32_t i = 0; i < v; ++i)
        {
            const BoneInfluence& influence = shared.m_BoneWeights[i];
            int last = 0;
            for (int j = 3; j > 0; --j)
                if (influence.weight[j] != 0.0f)
                {
                    last = j;
                    break;
                }
            uint32_t sum = 0;
            for (int j = 0; j <= last && j < 3 && sum < 31; ++j)
            {
                // Weights outside [0, 1] are no weights a vertex can have: kept in range so the
                // stored sum still ends the vertex.
                const uint32_t w = uint32_t(SaturateForPacking(influence.weight[j]) * 31.0f);
                weights.push_back(w);
                bones.push_back(uint32_t(influence.boneIndex[j]));
                sum += w;
            }
            if (last == 3 && sum < 31)
                bones.push_back(uint32_t(influence.boneIndex[3]));
            else if (last < 3 && sum < 31)
                weights.back() += 31 - sum;
        }
        m_Weights.PackInts(weights.data(), uint32_t(weights.size()));
        m_BoneIndices.PackInts(bones.data(), uint32_t(bones.size()));
    }
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    // Every count is checked before the mesh changes.
    if (!IsValid())
    {
        LogCorrupt();
        return false;
    }
    const uint32_t v = m_Vertices.m_NumItems / 3;
    int uvDimensions[kTexCoordChannels];
    TexCoordDimensions(*this, v, uvDimensions);
    uint64_t uvValues = 0;
    for (int d : uvDimensions)
        uvValues += uint64_t(d) * v;
    bool consistent = v <= kMaxCompressedVertexCount;
    for (const PackedBitVector* vector :
         {static_cast<const PackedBitVector*>(&m_Vertices), static_cast<const PackedBitVector*>(&m_UV),
          static_cast<const PackedBitVector*>(&m_Normals), static_cast<const PackedBitVector*>(&m_Tangents),
          static_cast<const PackedBitVector*>(&m_Weights), static_cast<const PackedBitVector*>(&m_NormalSigns),
          static_cast<const PackedBitVector*>(&m_TangentSigns), static_cast<const PackedBitVector*>(&m_FloatColors),
          static_cast<const PackedBitVector*>(&m_BoneIndices), static_cast<const PackedBitVector*>(&m_Triangles)})
        consistent = consistent && vector->IsBacked();
    consistent = consistent && (uvValues == 0 || m_UV.m_NumItems == uvValues);
    // Indices of bit size 0 are all 0 and take no bytes: no mesh has more than one degenerate
    // triangle per vertex.
    consistent = consistent && (m_Triangles.m_BitSize != 0 || m_Triangles.m_NumItems <= 3ull * v);
    // One to three stored weights and one to four bone indices per vertex.
    if (m_Weights.m_NumItems != 0)
        consistent = consistent && m_Weights.m_NumItems <= 3ull * v && m_BoneIndices.m_NumItems <= 4ull * v;
    if (!consistent)
    {
        LogCorrupt();
        return false;
    }

    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(m_Triangles.m_NumItems);
    m_Triangles.UnpackInts(indices.data());
    for (uint32_t index : indices)
        if (index >= v)
        {
            LogCorrupt();
            return false;
        }
    dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
    if (m_Weights.m_NumItems != 0)
    {
        weights.resize_uninitialized(m_Weights.m_NumItems);
        m_Weights.UnpackInts(weights.data());
        bones.resize_uninitialized(m_BoneIndices.m_NumItems);
        m_BoneIndices.UnpackInts(bones.data());
        if (!WalkBoneWeights(weights, bones, v, nullptr))
        {
            LogCorrupt();
            return false;
        }
    }

    mesh.UnshareMeshData();
    SharedMeshData& shared = *mesh.GetSharedMeshData();
    shared.m_IndexBuffer.resize(size_t(m_Triangles.m_NumItems) * 2);
    uint16_t* indexOut = reinterpret_cast<uint16_t*>(shared.m_IndexBuffer.data());
    for (size_t i = 0; i < indices.size(); ++i)
        indexOut[i] = uint16_t(indices[i]);

    ChannelFormats formats = kDefaultVertexChannelFormats;
    uint32_t channels = 0;
    if (m_Vertices.m_NumItems != 0)
        channels |= 1u << kShaderChannelVertex;
    if (m_Normals.m_NumItems != 0)
        channels |= 1u << kShaderChannelNormal;
    for (int n = 0; n < kTexCoordChannels; ++n)
        if (uvDimensions[n] != 0)
        {
            channels |= 1u << (kShaderChannelTexCoord0 + n);
            formats[size_t(kShaderChannelTexCoord0 + n)] = ChannelFormat{kChannelFormatFloat, uint8_t(uvDimensions[n])};
        }
    if (m_Tangents.m_NumItems != 0)
        channels |= 1u << kShaderChannelTangent;
    const bool byteColors = m_FloatColors.m_Start >= 0.0f && m_FloatColors.m_Start + m_FloatColors.m_Range <= 1.0f;
    if (m_FloatColors.m_NumItems != 0)
    {
        channels |= 1u << kShaderChannelColor;
        if (!byteColors)
            formats[kShaderChannelColor] = ChannelFormat{kChannelFormatFloat, 4};
    }
    mesh.ResizeVertices(v, channels, channels, formats, mesh.GetStreamsLayout());
    mesh.RestoreColorOrder(false);

    // One pass over the vertices, every vector read side by side in its own order, so the vertex
    // block is written once.
    VertexData& data = shared.m_VertexData;
    using Target = DecodeTarget;
    auto targetOf = [&](int channel) { return Target{data.GetChannelDataPtr(channel), data.GetChannelStride(channel)}; };
    const Target positions = targetOf(kShaderChannelVertex);
    const Target normals = targetOf(kShaderChannelNormal);
    const Target tangents = targetOf(kShaderChannelTangent);
    const Target colors = targetOf(kShaderChannelColor);
    const bool colorBytes = data.GetChannel(kShaderChannelColor).format == kChannelFormatColor;
    Target uvs[kTexCoordChannels];
    PackedFloatReader uvReaders[kTexCoordChannels] = {{m_UV, 0}, {m_UV, 0}, {m_UV, 0}, {m_UV, 0}};
    uint64_t uvOffset = 0;
    for (int n = 0; n < kTexCoordChannels; ++n)
        if (uvDimensions[n] != 0)
        {
            uvs[n] = targetOf(kShaderChannelTexCoord0 + n);
            uvReaders[n] = PackedFloatReader(m_UV, uvOffset);
            uvOffset += uint64_t(uvDimensions[n]) * v;
        }
    PackedFloatReader positionReader(m_Vertices, 0), normalReader(m_Normals, 0), tangentReader(m_Tangents, 0),
        colorReader(m_FloatColors, 0);
    // 8-bit colours of narrow vectors come from a table of every byte the vector can give.
    auto toByte = [](float value) { return uint8_t(SaturateForPacking(value) * 255.0f + 0.5f); };
    PackedBitReader colorBits(m_FloatColors, 0, m_FloatColors.m_BitSize);
    dynamic_array<uint8_t> colorTable(kMemTempAlloc);
    if (colorBytes && m_FloatColors.m_BitSize <= 12)
    {
        colorTable.resize_uninitialized(size_t(1) << m_FloatColors.m_BitSize);
        for (size_t x = 0; x < colorTable.size(); ++x)
            colorTable[x] = toByte(colorReader.Value(uint32_t(x)));
    }
    bool colorIdentity = colorTable.size() == 256;
    for (size_t x = 0; colorIdentity && x < colorTable.size(); ++x)
        colorIdentity = colorTable[x] == x;
    dynamic_array<uint16_t> colorPairs(kMemTempAlloc);
    if (!colorTable.empty() && m_FloatColors.m_BitSize <= 6 && v >= 256)
    {
        const uint32_t width = m_FloatColors.m_BitSize;
        colorPairs.resize_uninitialized(size_t(1) << (2 * width));
        for (size_t x = 0; x < colorPairs.size(); ++x)
            colorPairs[x] = uint16_t(colorTable[x & ((size_t(1) << width) - 1)] | colorTable[x >> width] << 8);
    }
    dynamic_array<float> completedNormals(kMemTempAlloc), completedTangents(kMemTempAlloc);
    if (normals.pointer != nullptr)
        BuildCompletedPairs(normalReader, m_Normals, v, completedNormals);
    if (tangents.pointer != nullptr)
        BuildCompletedPairs(tangentReader, m_Tangents, v, completedTangents);
    PackedBitReader normalSigns(m_NormalSigns, 0, m_NormalSigns.m_BitSize);
    PackedBitReader tangentSigns(m_TangentSigns, 0, m_TangentSigns.m_BitSize);
    // A chunk of vertices at a time, one channel after another: each loop keeps its stream's
    // reader in registers, and the chunk's part of the vertex block stays in cache between them.
    // Every stream is read by one channel only, in vertex order, so the values are the ones a
    // vertex-by-vertex pass gives.
    constexpr uint32_t kChunk = 256;
    for (uint32_t chunkStart = 0; chunkStart < v; chunkStart += kChunk)
    {
        const uint32_t chunkEnd = std::min(v, chunkStart + kChunk);
        if (positions.pointer != nullptr)
        {
            PackedFloatReader::Cursor reader = positionReader.Save();
            DecodeFloatRows(reader, positions, 3, chunkStart, chunkEnd);
            positionReader.Resume(reader);
        }
        for (int n = 0; n < kTexCoordChannels; ++n)
            if (uvs[n].pointer != nullptr)
            {
                PackedFloatReader::Cursor reader = uvReaders[n].Save();
                DecodeFloatRows(reader, uvs[n], uvDimensions[n], chunkStart, chunkEnd);
                uvReaders[n].Resume(reader);
            }
        if (normals.pointer != nullptr)
        {
            PackedFloatReader::Cursor reader = normalReader.Save();
            DecodeUnitVectors<false>(reader, normalSigns, normals, chunkStart, chunkEnd,
                                     completedNormals.empty() ? nullptr : completedNormals.data());
            normalReader.Resume(reader);
        }
        if (tangents.pointer != nullptr)
        {
            PackedFloatReader::Cursor reader = tangentReader.Save();
            DecodeUnitVectors<true>(reader, tangentSigns, tangents, chunkStart, chunkEnd,
                                    completedTangents.empty() ? nullptr : completedTangents.data());
            tangentReader.Resume(reader);
        }
        if (colors.pointer != nullptr)
        {
            if (!colorTable.empty())
                DecodeColorBytes(colorBits, colorTable.data(), colorPairs.empty() ? nullptr : colorPairs.data(), colorIdentity, colors,
                                 chunkStart, chunkEnd);
            else
            {
                PackedFloatReader::Cursor reader = colorReader.Save();
                for (uint32_t i = chunkStart; i < chunkEnd; ++i)
                {
                    uint8_t* out = colors.pointer + size_t(i) * colors.stride;
                    for (int c = 0; c < 4; ++c)
                    {
                        if (colorBytes)
                            out[c] = toByte(reader.Next());
                        else
                            reinterpret_cast<float*>(out)[c] = reader.Next();
                    }
                }
                colorReader.Resume(reader);
            }
        }
    }
    if (colors.pointer != nullptr && colorBytes)
        mesh.SwizzleColorsForDevice(true);

    if (m_Weights.m_NumItems != 0)
    {
        shared.m_BoneWeights.resize_initialized(v, BoneInfluence());
        WalkBoneWeights(weights, bones, v, shared.m_BoneWeights.data());
        mesh.ReleaseSkinCaches();
    }
    mesh.MarkGeometryDirty();
    return true;
}
