#pragma once
// Indexed triangle lists to one triangle strip and back. The builder finds face adjacency by
// radix-sorting edges, grows strips greedily in both directions from the least connected
// faces, keeps each face's winding and joins all strips into one with degenerate triangles.
// Index arrays come from mesh files: any refs, degenerate faces and non-manifold edges are
// answered with a result or a failure, never a crash. Every buffer is labelled and may fail to
// be obtained, which fails the operation. No shared state: any thread, one builder per thread.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

// Append-only list of 32-bit values in a chain of blocks (4096 bytes first, each further block
// twice the one before), so appending never moves what is stored.
class GrowingUIntList
{
public:
    GrowingUIntList() = default;
    GrowingUIntList(const GrowingUIntList&) = delete;
    GrowingUIntList& operator=(const GrowingUIntList&) = delete;
    ~GrowingUIntList();

    // False when a new block cannot be obtained; the value is then not stored.
    bool Add(uint32_t value);
    uint32_t GetCount() const { return m_Count; }
    // All values in one buffer owned by the list (replacing an earlier one); null when it
    // cannot be obtained. Valid until the next Flatten or the list's destruction.
    const uint32_t* Flatten();

private:
    struct Block
    {
        Block* next;
        uint32_t capacity;
        uint32_t used;
        uint32_t values[1];
    };
    Block* m_First = nullptr;
    Block* m_Last = nullptr;
    uint32_t m_Count = 0;
    uint32_t* m_Flat = nullptr;
};

// Least-significant-byte-first radix sort of 32-bit keys into a permutation. A sort of the same
// number of keys starts from the previous ranks, so consecutive sorts compose into a stable
// multi-key sort whose last key is the primary one.
class IndexRadixSort
{
public:
    IndexRadixSort() = default;
    IndexRadixSort(const IndexRadixSort&) = delete;
    IndexRadixSort& operator=(const IndexRadixSort&) = delete;
    ~IndexRadixSort();

    // False when the rank arrays cannot grow to count.
    bool Sort(const uint32_t* keys, uint32_t count, bool signedKeys);
    // ranks[i] is the index of the i-th smallest key.
    const uint32_t* GetRanks() const { return m_Ranks; }

private:
    uint32_t m_Histogram[4 * 256] = {};
    uint32_t m_Offsets[256] = {};
    uint32_t* m_Ranks = nullptr;
    uint32_t* m_Ranks2 = nullptr;
    uint32_t m_Size = 0;
};

constexpr uint32_t kAdjacencyBoundary = 0xFFFFFFFFu;

// Edge e of a face: 0 is (v[0], v[1]), 1 is (v[0], v[2]), 2 is (v[1], v[2]). A link holds the
// neighbour's face index in bits 0-29 and the shared edge's index inside it in bits 30-31.
struct AdjacencyFace
{
    uint32_t v[3];
    uint32_t link[3];
};

struct AdjacencyEdge
{
    uint32_t ref0; // the smaller ref
    uint32_t ref1;
    uint32_t face;
};

class FaceAdjacency
{
public:
    FaceAdjacency() = default;
    FaceAdjacency(const FaceAdjacency&) = delete;
    FaceAdjacency& operator=(const FaceAdjacency&) = delete;
    ~FaceAdjacency();

    // Builds the links of faceCount faces read from refs16 when given, else refs32. False when
    // the arrays would not fit 32-bit sizes, memory runs out or an edge has more than two faces.
    bool Init(uint32_t faceCount, const uint32_t* refs32, const uint16_t* refs16);

    uint32_t GetFaceCount() const { return m_FaceCount; }
    const AdjacencyFace* GetFaces() const { return m_Faces; }

private:
    void AddFace(uint32_t a, uint32_t b, uint32_t c);
    bool BuildLinks();
    bool LinkFaces(uint32_t f0, uint32_t f1, uint32_t r0, uint32_t r1);
    void ReleaseEdges();
    void Release();

    AdjacencyFace* m_Faces = nullptr;
    AdjacencyEdge* m_Edges = nullptr;
    uint32_t m_FaceCount = 0;
    uint32_t m_EdgeCount = 0;
};

struct StripResult
{
    uint32_t stripCount = 0;
    const uint32_t* stripLengths = nullptr;
    const uint32_t* stripRefs = nullptr;
};

class StripBuilder
{
public:
    StripBuilder() = default;
    StripBuilder(const StripBuilder&) = delete;
    StripBuilder& operator=(const StripBuilder&) = delete;
    ~StripBuilder();

    bool Init(uint32_t faceCount, const uint32_t* refs32, const uint16_t* refs16);
    // One joined strip; the result's pointers stay valid while the builder lives.
    bool Build(StripResult& result);

private:
    struct Try;
    bool BestStrip(uint32_t seed, Try* tries);
    uint32_t WalkStrip(uint32_t face, uint32_t oldest, uint32_t middle, int parity, uint32_t* strip,
                       uint32_t* faces, uint8_t* tags) const;
    bool JoinStrips();
    void Release();

    FaceAdjacency* m_Adjacency = nullptr;
    uint8_t* m_Tags = nullptr;
    uint8_t* m_TryTags = nullptr; // the placed faces plus those of the try under way
    uint32_t m_StripCount = 0;
    GrowingUIntList* m_StripLengths = nullptr;
    GrowingUIntList* m_StripRefs = nullptr;
    GrowingUIntList* m_SingleStrip = nullptr;
    uint32_t m_TotalLength = 0;
};

// Clears output; false (output empty) for no indices, an edge of more than two faces, or
// memory that cannot be obtained.
bool StripifyTriangleList(const uint32_t* indices, int indexCount, dynamic_array<uint32_t>& output);

int CountTrianglesInStrip(const uint16_t* strip, int count);
// out holds 3 · CountTrianglesInStrip values.
void StripToTriangleList(const uint16_t* strip, int count, uint16_t* out);
void StripToTriangleList32(const uint16_t* strip, int count, uint32_t* out);
void AppendStripAsTriangles(const uint16_t* strip, int count, dynamic_array<uint16_t>& triangles);
void AppendStripAsTriangles32(const uint16_t* strip, int count, dynamic_array<uint32_t>& triangles);
