/*
 * Turns an indexed triangle list into one strip and expands 16-bit strips back into lists. Faces
 * are broken into edge records, and sorting these brings the two faces of a shared edge together
 * so they can be linked. Strips then grow across the links, starting at the least linked faces,
 * while tags keep each face in one strip. The finished strips are stored back to back and joined
 * with repeated refs. A triangle's winding depends on whether it starts at an even or odd strip
 * index, so walking, finishing and joining must all agree on that parity.
 */
#include "Runtime/Core/Math/TriangleStrips.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstring>
#include <new>
#include <utility>

namespace
{
constexpr MemoryLabel kStripLabel = kMemGeometry;
constexpr uint32_t kFirstBlockBytes = 4096;
// The size limit in FaceAdjacency::Init keeps face indices below 2^30, so they fit this mask. The
// edge index above them is at most 2, so no real link can equal kAdjacencyBoundary, whose top two
// bits are 3.
constexpr uint32_t kLinkFaceMask = 0x3FFFFFFFu;

template <typename T>
T* AllocateArray(uint64_t count)
{
    const uint64_t bytes = count * sizeof(T);
    // A zero count also gives null, so a caller that takes null for failure must ask for at least
    // one element.
    if (count == 0 || bytes > 0xFFFFFFFFull)
        return nullptr;
    return static_cast<T*>(NIMBO_MALLOC_NULL(kStripLabel, static_cast<size_t>(bytes)));
}

template <typename T>
void FreeArray(T*& p)
{
    if (p != nullptr)
        NIMBO_FREE(kStripLabel, p);
    p = nullptr;
}

template <typename T>
T* NewObject()
{
    void* p = NIMBO_MALLOC_NULL(kStripLabel, sizeof(T));
    return p != nullptr ? new (p) T() : nullptr;
}

template <typename T>
void DeleteObject(T*& p)
{
    if (p != nullptr)
        NIMBO_DELETE(p, kStripLabel);
    p = nullptr;
}

// The edge index of the face's vertex positions i and j (i != j).
int EdgeOfPositions(int i, int j)
{
    if (i > j)
        std::swap(i, j);
    // Positions 2 and 1 are swapped to 1 and 2 and give edge 2. The numbering must match the pair
    // order in AddFace and kEnds in FindEdge.
    return i == 0 ? (j == 1 ? 0 : 1) : 2;
}

// The first edge of the face after `after` joining r0 and r1 in either direction, or -1.
int FindEdge(const AdjacencyFace& face, uint32_t r0, uint32_t r1, int after)
{
    static constexpr int kEnds[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int e = after + 1; e < 3; ++e)
    {
        const uint32_t a = face.v[kEnds[e][0]], b = face.v[kEnds[e][1]];
        if ((a == r0 && b == r1) || (a == r1 && b == r0))
            return e;
    }
    return -1;
}

bool HasDirectedEdge(const AdjacencyFace& face, uint32_t from, uint32_t to)
{
    const uint32_t (&v)[3] = face.v;
    // The edges are tested in winding order, so the face {2, 1, 3} has the edge from 2 to 1 but
    // not from 1 to 2.
    return (v[0] == from && v[1] == to) || (v[2] == from && v[0] == to) || (v[1] == from && v[2] == to);
}

template <typename Out>
void WriteStripTriangles(const uint16_t* strip, int count, Out* out)
{
    // Parity comes from the position i, so skipped degenerate windows still count towards it. Odd
    // windows swap their first two refs: 5, 6, 7, 8 gives 5, 6, 7 and then 7, 6, 8.
    for (int i = 0; i + 2 < count; ++i)
    {
        const uint16_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || a == c || b == c)
            continue;
        if ((i & 1) == 0)
        {
            *out++ = a;
            *out++ = b;
        }
        else
        {
            *out++ = b;
            *out++ = a;
        }
        *out++ = c;
    }
}

template <typename T>
void AppendTriangles(const uint16_t* strip, int count, dynamic_array<T>& triangles)
{
    const size_t added = 3 * static_cast<size_t>(CountTrianglesInStrip(strip, count));
    if (added == 0)
        return;
    const size_t old = triangles.size();
    triangles.resize_uninitialized(old + added);
    WriteStripTriangles(strip, count, triangles.data() + old);
}
} // namespace

// ---------------------------------------------------------------------------------------------

GrowingUIntList::~GrowingUIntList()
{
    for (Block* block = m_First; block != nullptr;)
    {
        Block* next = block->next;
        NIMBO_FREE(kStripLabel, block);
        block = next;
    }
    FreeArray(m_Flat);
}

bool GrowingUIntList::Add(uint32_t value)
{
    if (m_Last == nullptr || m_Last->used == m_Last->capacity)
    {
        // Blocks hold 1024, 2048, 4096 values and so on. The 64-bit size cannot wrap when doubled,
        // and the limit below makes 2^30 bytes the largest block.
        const uint64_t bytes = m_Last == nullptr ? kFirstBlockBytes : uint64_t(m_Last->capacity) * 4 * 2;
        if (bytes > 0x7FFFFFFFull)
            return false;
        Block* block = static_cast<Block*>(
            NIMBO_MALLOC_NULL(kStripLabel, offsetof(Block, values) + static_cast<size_t>(bytes)));
        if (block == nullptr)
            return false;
        block->next = nullptr;
        block->capacity = static_cast<uint32_t>(bytes / 4);
        block->used = 0;
        (m_Last != nullptr ? m_Last->next : m_First) = block;
        m_Last = block;
    }
    m_Last->values[m_Last->used++] = value;
    ++m_Count;
    return true;
}

const uint32_t* GrowingUIntList::Flatten()
{
    FreeArray(m_Flat);
    // An empty list still asks for one element, so that null is kept for failure.
    m_Flat = AllocateArray<uint32_t>(m_Count > 0 ? m_Count : 1);
    if (m_Flat == nullptr)
        return nullptr;
    uint32_t* out = m_Flat;
    for (const Block* block = m_First; block != nullptr; block = block->next)
    {
        std::memcpy(out, block->values, block->used * sizeof(uint32_t));
        out += block->used;
    }
    return m_Flat;
}

// ---------------------------------------------------------------------------------------------

IndexRadixSort::~IndexRadixSort()
{
    FreeArray(m_Ranks);
    FreeArray(m_Ranks2);
}

bool IndexRadixSort::Sort(const uint32_t* keys, uint32_t count, bool signedKeys)
{
    // Growing restarts from the identity order; otherwise the ranks of the previous sort are the
    // starting order. m_Size stays 0 until both arrays exist, so a sort after a failure allocates
    // again.
    if (count > m_Size)
    {
        FreeArray(m_Ranks);
        FreeArray(m_Ranks2);
        m_Size = 0;
        m_Ranks = AllocateArray<uint32_t>(count);
        m_Ranks2 = AllocateArray<uint32_t>(count);
        if (m_Ranks == nullptr || m_Ranks2 == nullptr)
        {
            FreeArray(m_Ranks);
            FreeArray(m_Ranks2);
            return false;
        }
        m_Size = count;
        for (uint32_t i = 0; i < count; ++i)
            m_Ranks[i] = i;
    }
    if (count == 0)
        return true;

    // One pass can fill the histograms of all four bytes because the counts do not depend on key
    // order. It visits the keys in rank order, and if they already ascend the ranks stay
    // untouched, which keeps the earlier order of equal keys.
    std::memset(m_Histogram, 0, sizeof(m_Histogram));
    bool sorted = true;
    uint32_t previous = keys[m_Ranks[0]];
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t key = keys[m_Ranks[i]];
        if (signedKeys ? int32_t(key) < int32_t(previous) : key < previous)
            sorted = false;
        previous = key;
        for (int byte = 0; byte < 4; ++byte)
            ++m_Histogram[byte * 256 + ((key >> (8 * byte)) & 0xFF)];
    }
    if (sorted)
        return true;

    uint32_t negatives = 0;
    if (signedKeys)
        for (int b = 128; b < 256; ++b)
            negatives += m_Histogram[3 * 256 + b];

    for (int byte = 0; byte < 4; ++byte)
    {
        const uint32_t* counts = m_Histogram + byte * 256;
        const uint32_t first = (keys[m_Ranks[0]] >> (8 * byte)) & 0xFF;
        // When all keys share this byte, the pass would not change the order.
        if (counts[first] == count)
            continue;
        if (byte < 3 || !signedKeys)
        {
            m_Offsets[0] = 0;
            for (int b = 1; b < 256; ++b)
                m_Offsets[b] = m_Offsets[b - 1] + counts[b - 1];
        }
        else
        {
            // Negative keys have a top byte of 128 or more and must come first, so byte 0 starts
            // after them and byte 128 starts at 0. For the keys -1, 7, -1, 7, 0 the non-negative
            // ones are placed from index 2.
            m_Offsets[0] = negatives;
            for (int b = 1; b < 128; ++b)
                m_Offsets[b] = m_Offsets[b - 1] + counts[b - 1];
            m_Offsets[128] = 0;
            for (int b = 129; b < 256; ++b)
                m_Offsets[b] = m_Offsets[b - 1] + counts[b - 1];
        }
        // Reading in rank order and filling each bucket upwards makes the pass stable, which the
        // passes for higher bytes and any following sort rely on.
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t rank = m_Ranks[i];
            m_Ranks2[m_Offsets[(keys[rank] >> (8 * byte)) & 0xFF]++] = rank;
        }
        // The buffers trade places here, so the pointer from GetRanks has to be fetched after the
        // sort it is meant for.
        std::swap(m_Ranks, m_Ranks2);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

FaceAdjacency::~FaceAdjacency()
{
    Release();
}

void FaceAdjacency::Release()
{
    FreeArray(m_Faces);
    ReleaseEdges();
    m_FaceCount = 0;
}

void FaceAdjacency::ReleaseEdges()
{
    FreeArray(m_Edges);
    m_EdgeCount = 0;
}

bool FaceAdjacency::Init(uint32_t faceCount, const uint32_t* refs32, const uint16_t* refs16)
{
    // This also zeroes both counts, which AddFace uses as its write positions.
    Release();
    if (faceCount == 0 || (refs32 == nullptr && refs16 == nullptr))
        return false;
    // Both arrays are sized in 32 bits; a face count that overflows either is refused before
    // anything is allocated.
    const uint64_t edgeCount = uint64_t(faceCount) * 3;
    if (edgeCount * sizeof(AdjacencyEdge) > 0xFFFFFFFFull || uint64_t(faceCount) * sizeof(AdjacencyFace) > 0xFFFFFFFFull)
        return false;
    m_Faces = AllocateArray<AdjacencyFace>(faceCount);
    m_Edges = AllocateArray<AdjacencyEdge>(edgeCount);
    if (m_Faces == nullptr || m_Edges == nullptr)
    {
        Release();
        return false;
    }
    for (uint32_t f = 0; f < faceCount; ++f)
    {
        const size_t i = size_t(f) * 3;
        if (refs16 != nullptr)
            AddFace(refs16[i], refs16[i + 1], refs16[i + 2]);
        else
            AddFace(refs32[i], refs32[i + 1], refs32[i + 2]);
    }
    const bool linked = BuildLinks();
    // The edge records serve linking alone. If that fails the faces go too, so no half-linked
    // faces remain.
    ReleaseEdges();
    if (!linked)
        Release();
    return linked;
}

void FaceAdjacency::AddFace(uint32_t a, uint32_t b, uint32_t c)
{
    const uint32_t face = m_FaceCount++;
    AdjacencyFace& f = m_Faces[face];
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    f.link[0] = f.link[1] = f.link[2] = kAdjacencyBoundary;
    const uint32_t pairs[3][2] = {{a, b}, {a, c}, {b, c}};
    for (const auto& pair : pairs)
    {
        AdjacencyEdge& edge = m_Edges[m_EdgeCount++];
        // Ordering the refs drops the edge's direction. Neighbours with matching winding hold a
        // shared edge as 2 to 1 and as 1 to 2, and both must become {1, 2} to sort together.
        edge.ref0 = pair[0] < pair[1] ? pair[0] : pair[1];
        edge.ref1 = pair[0] < pair[1] ? pair[1] : pair[0];
        edge.face = face;
    }
}

bool FaceAdjacency::BuildLinks()
{
    uint32_t* keys = AllocateArray<uint32_t>(m_EdgeCount);
    if (keys == nullptr)
        return false;
    IndexRadixSort sorter;
    bool ok = true;
    // The sorter keeps its ranks between passes, so the edges end up ordered by ref1, then ref0,
    // then face. Linking just needs equal pairs side by side, so it does no harm that refs from
    // 2^31 up sort as negative.
    for (int pass = 0; pass < 3 && ok; ++pass)
    {
        for (uint32_t i = 0; i < m_EdgeCount; ++i)
            keys[i] = pass == 0 ? m_Edges[i].face : pass == 1 ? m_Edges[i].ref0 : m_Edges[i].ref1;
        ok = sorter.Sort(keys, m_EdgeCount, true);
    }
    FreeArray(keys);
    if (!ok)
        return false;

    const uint32_t* ranks = sorter.GetRanks();
    uint32_t runFaces[2] = {};
    uint32_t runCount = 0;
    uint32_t ref0 = 0, ref1 = 0;
    // The extra turn with a null edge closes the last run; without it a final pair would stay
    // unlinked.
    for (uint32_t i = 0; i <= m_EdgeCount; ++i)
    {
        const AdjacencyEdge* edge = i < m_EdgeCount ? &m_Edges[ranks[i]] : nullptr;
        // The runCount test keeps the initial 0 and 0 from matching a first edge {0, 0}.
        if (edge != nullptr && runCount > 0 && edge->ref0 == ref0 && edge->ref1 == ref1)
        {
            if (runCount == 2)
                return false; // an edge of more than two faces
            runFaces[runCount++] = edge->face;
            continue;
        }
        if (runCount == 2 && !LinkFaces(runFaces[0], runFaces[1], ref0, ref1))
            return false;
        if (edge == nullptr)
            break;
        ref0 = edge->ref0;
        ref1 = edge->ref1;
        runFaces[0] = edge->face;
        runCount = 1;
    }
    return true;
}

bool FaceAdjacency::LinkFaces(uint32_t f0, uint32_t f1, uint32_t r0, uint32_t r1)
{
    const int e0 = FindEdge(m_Faces[f0], r0, r1, -1);
    // A degenerate face holds the edge twice and links its two occurrences to each other.
    const int e1 = FindEdge(m_Faces[f1], r0, r1, f0 == f1 ? e0 : -1);
    if (e0 < 0 || e1 < 0)
        return false;
    // For the faces {0, 1, 2} and {2, 1, 3}, which share {1, 2}, e0 is 2 and e1 is 0. Face 0 then
    // stores face 1 with edge 0 in link[2], and face 1 stores face 0 with edge 2 in link[0].
    m_Faces[f0].link[e0] = f1 | (uint32_t(e1) << 30);
    m_Faces[f1].link[e1] = f0 | (uint32_t(e0) << 30);
    return true;
}

// ---------------------------------------------------------------------------------------------

struct StripBuilder::Try
{
    // A candidate strip and, in the same order, the faces behind it: n refs stand for n - 2 faces.
    // Build allocates the buffers once and each BestStrip call overwrites them.
    uint32_t* strip = nullptr;
    uint32_t* faces = nullptr;
    uint32_t length = 0;
    uint32_t firstLength = 0;
};

StripBuilder::~StripBuilder()
{
    Release();
}

void StripBuilder::Release()
{
    DeleteObject(m_Adjacency);
    FreeArray(m_Tags);
    FreeArray(m_TryTags);
    DeleteObject(m_StripLengths);
    DeleteObject(m_StripRefs);
    DeleteObject(m_SingleStrip);
    m_StripCount = 0;
    m_TotalLength = 0;
}

bool StripBuilder::Init(uint32_t faceCount, const uint32_t* refs32, const uint16_t* refs16)
{
    Release();
    m_Adjacency = NewObject<FaceAdjacency>();
    if (m_Adjacency == nullptr)
        return false;
    if (!m_Adjacency->Init(faceCount, refs32, refs16))
    {
        DeleteObject(m_Adjacency);
        return false;
    }
    return true;
}

// Enters face over the edge oldest-middle, appends the remaining ref and crosses the edge
// middle-newest while an untagged neighbour with fitting winding lies there. Returns the number of
// refs written, two more than the faces. The tag of the starting face is not checked, which the
// second walk in BestStrip relies on.
uint32_t StripBuilder::WalkStrip(uint32_t face, uint32_t oldest, uint32_t middle, int parity, uint32_t* strip,
                                 uint32_t* faces, uint8_t* tags) const
{
    const AdjacencyFace* all = m_Adjacency->GetFaces();
    uint32_t length = 0;
    uint32_t faceCount = 0;
    strip[length++] = oldest;
    strip[length++] = middle;
    for (;;)
    {
        const AdjacencyFace& f = all[face];
        // Positions, not values, pick the third vertex so that a face with repeated refs still
        // yields one and the walk always advances.
        int io = 0;
        while (io < 3 && f.v[io] != oldest)
            ++io;
        if (io == 3)
            io = 0;
        int im = 0;
        // Skipping io finds a repeated ref at its second position: in {9, 8, 9}, oldest 9 and
        // middle 9 give io 0 and im 2, which leaves position 1 with ref 8.
        while (im < 3 && (im == io || f.v[im] != middle))
            ++im;
        if (im == 3)
            im = (io + 1) % 3;
        const int in = 3 - io - im;
        const uint32_t newest = f.v[in];
        strip[length++] = newest;
        faces[faceCount++] = face;
        // Tagging before following the link ends the walk at a degenerate face that is linked to
        // itself.
        tags[face] = 1;
        parity ^= 1;

        const uint32_t link = f.link[EdgeOfPositions(im, in)];
        if (link == kAdjacencyBoundary)
            break;
        const uint32_t next = link & kLinkFaceMask;
        if (tags[next] != 0)
            break;
        // parity now belongs to the next triangle. At an even index its first edge is read from
        // middle to newest, at an odd index the other way. After 0, 1, 2 the parity is 1, so {2,
        // 1, 3} fits because it runs from 2 to 1.
        const bool along = parity == 0 ? HasDirectedEdge(all[next], middle, newest)
                                       : HasDirectedEdge(all[next], newest, middle);
        if (!along)
            break;
        oldest = middle;
        middle = newest;
        face = next;
    }
    return length;
}

// Grows a strip both ways from an untagged seed, once for each of its edges, and stores the
// longest. On a tie the earlier edge wins.
bool StripBuilder::BestStrip(uint32_t seed, Try* tries)
{
    const AdjacencyFace& f = m_Adjacency->GetFaces()[seed];
    const uint32_t starts[3][2] = {{f.v[0], f.v[1]}, {f.v[2], f.v[0]}, {f.v[1], f.v[2]}};
    int best = 0;
    for (int t = 0; t < 3; ++t)
    {
        Try& attempt = tries[t];
        // Each try sees the placed faces plus its own; copying all tags per try would make many
        // small strips cost faces × strips, so a try's own tags are undone after it instead.
        uint8_t* tags = m_TryTags;
        const uint32_t first = WalkStrip(seed, starts[t][0], starts[t][1], 0, attempt.strip, attempt.faces, tags);
        attempt.firstLength = first;
        // Reversing moves the seed to the end: 0, 1, 2, 3 becomes 3, 2, 1, 0, which ends in the
        // seed {0, 1, 2} backwards. The faces are reversed as well so that both arrays still
        // match.
        for (uint32_t i = 0, j = first - 1; i < j; ++i, --j)
            std::swap(attempt.strip[i], attempt.strip[j]);
        for (uint32_t i = 0, j = first - 3; i < j; ++i, --j)
            std::swap(attempt.faces[i], attempt.faces[j]);
        // The seed is now the last triangle; walking it again from its reversed start edge
        // rewrites it in place and continues past its other side.
        const uint32_t extra = WalkStrip(seed, attempt.strip[first - 3], attempt.strip[first - 2], 1,
                                         attempt.strip + first - 3, attempt.faces + first - 3, tags);
        // The second walk rewrites the seed's three refs, so they are counted once: 4 + 3 - 3 is 4
        // when it gets no further than the seed.
        attempt.length = first + extra - 3;
        for (uint32_t i = 0; i + 2 < attempt.length; ++i)
            tags[attempt.faces[i]] = 0;
        if (attempt.length > tries[best].length)
            best = t;
    }

    Try& winner = tries[best];
    uint32_t length = winner.length;
    const uint32_t placedFaces = length - 2;
    // The winner's try tags were undone with the others and must be set again. Build reads m_Tags
    // to skip placed faces as seeds.
    for (uint32_t i = 0; i < placedFaces; ++i)
        m_Tags[winner.faces[i]] = m_TryTags[winner.faces[i]] = 1;

    uint32_t* s = winner.strip;
    // The reversed seed starts at index firstLength - 3 and needs an odd index to keep its
    // winding. When firstLength is odd, every triangle would come out flipped.
    if ((winner.firstLength & 1) != 0)
    {
        // Swapping the middle refs flips one or two triangles without adding a ref: 2, 1, 0
        // becomes 2, 0, 1, which is the winding of {0, 1, 2}.
        if (length == 3 || length == 4)
            std::swap(s[1], s[2]);
        else
        {
            // Reversal flips the winding when the length is odd. With an even length each triangle
            // also changes its index parity, which cancels the flip, so the first ref is doubled
            // to shift all by one: 6 refs become 7.
            for (uint32_t i = 0, j = length - 1; i < j; ++i, --j)
                std::swap(s[i], s[j]);
            if (((length - winner.firstLength) & 1) != 0)
            {
                std::memmove(s + 1, s, length * sizeof(uint32_t));
                ++length;
            }
        }
    }
    for (uint32_t i = 0; i < length; ++i)
        if (!m_StripRefs->Add(s[i]))
            return false;
    if (!m_StripLengths->Add(length))
        return false;
    ++m_StripCount;
    return true;
}

bool StripBuilder::Build(StripResult& result)
{
    result = StripResult();
    if (m_Adjacency == nullptr)
        return false;
    DeleteObject(m_StripLengths);
    DeleteObject(m_StripRefs);
    DeleteObject(m_SingleStrip);
    FreeArray(m_Tags);
    FreeArray(m_TryTags);
    m_StripCount = 0;
    m_TotalLength = 0;

    const uint32_t faceCount = m_Adjacency->GetFaceCount();
    const AdjacencyFace* faces = m_Adjacency->GetFaces();
    m_StripLengths = NewObject<GrowingUIntList>();
    m_StripRefs = NewObject<GrowingUIntList>();
    m_Tags = AllocateArray<uint8_t>(faceCount);
    m_TryTags = AllocateArray<uint8_t>(faceCount);
    uint32_t* connectivity = AllocateArray<uint32_t>(faceCount);
    Try tries[3];
    bool ok = m_StripLengths != nullptr && m_StripRefs != nullptr && m_Tags != nullptr && m_TryTags != nullptr &&
              connectivity != nullptr;
    for (Try& attempt : tries)
    {
        if (!ok)
            break;
        attempt.strip = AllocateArray<uint32_t>(uint64_t(faceCount) + 5);
        attempt.faces = AllocateArray<uint32_t>(uint64_t(faceCount) + 2);
        ok = attempt.strip != nullptr && attempt.faces != nullptr;
    }

    IndexRadixSort sorter;
    if (ok)
    {
        std::memset(m_Tags, 0, faceCount);
        std::memset(m_TryTags, 0, faceCount);
        for (uint32_t i = 0; i < faceCount; ++i)
        {
            uint32_t links = 0;
            for (uint32_t link : faces[i].link)
                links += link != kAdjacencyBoundary ? 1 : 0;
            connectivity[i] = links;
        }
        // The new sorter starts in face order, so faces with equally many links keep that order.
        ok = sorter.Sort(connectivity, faceCount, false);
    }
    if (ok)
    {
        const uint32_t* order = sorter.GetRanks();
        for (uint32_t i = 0; i < faceCount && ok; ++i)
            if (m_Tags[order[i]] == 0)
                ok = BestStrip(order[i], tries);
    }
    // Runs after success and failure alike; FreeArray accepts the null pointers of tries that were
    // not reached.
    for (Try& attempt : tries)
    {
        FreeArray(attempt.strip);
        FreeArray(attempt.faces);
    }
    FreeArray(connectivity);
    FreeArray(m_TryTags);
    if (!ok || !JoinStrips())
        return false;

    result.stripCount = 1;
    result.stripLengths = &m_TotalLength;
    result.stripRefs = m_SingleStrip->Flatten();
    return result.stripRefs != nullptr;
}

bool StripBuilder::JoinStrips()
{
    const uint32_t* lengths = m_StripLengths->Flatten();
    const uint32_t* refs = m_StripRefs->Flatten();
    m_SingleStrip = NewObject<GrowingUIntList>();
    if (lengths == nullptr || refs == nullptr || m_SingleStrip == nullptr)
        return false;
    uint32_t total = 0;
    const uint32_t* strip = refs;
    for (uint32_t k = 0; k < m_StripCount; ++k)
    {
        uint32_t length = lengths[k];
        const uint32_t* s = strip;
        strip += length;
        if (k > 0)
        {
            // m_StripRefs holds the strips back to back, so s[-1] is the last ref of the previous
            // strip. Repeating it and s[0] makes all triangles between the two strips degenerate.
            if (!m_SingleStrip->Add(s[-1]) || !m_SingleStrip->Add(s[0]))
                return false;
            total += 2;
            // Each strip is wound for an even starting index. Joining 2, 0, 1 and 5, 3, 4 first
            // gives 2, 0, 1, 1, 5, which is five refs, so another 5 is added and the second strip
            // starts at index 6.
            if ((total & 1) != 0)
            {
                if (s[0] != s[1])
                {
                    if (!m_SingleStrip->Add(s[0]))
                        return false;
                    ++total;
                }
                else
                {
                    // The strip already begins with a doubled ref. The copy of s[0] just added
                    // sits at an even index and stands in for the first one, so leaving that out
                    // corrects the parity.
                    ++s;
                    --length;
                }
            }
        }
        for (uint32_t i = 0; i < length; ++i)
            if (!m_SingleStrip->Add(s[i]))
                return false;
        total += length;
    }
    m_TotalLength = total;
    return true;
}

// ---------------------------------------------------------------------------------------------

bool StripifyTriangleList(const uint32_t* indices, int indexCount, dynamic_array<uint32_t>& output)
{
    output.clear();
    if (indices == nullptr || indexCount < 3)
        return false;
    StripBuilder builder;
    StripResult result;
    // The division ignores one or two leftover indices.
    if (!builder.Init(static_cast<uint32_t>(indexCount / 3), indices, nullptr) || !builder.Build(result))
        return false;
    // The refs belong to the builder, which is destroyed on return, so they are copied out here.
    output.assign(result.stripRefs, result.stripRefs + result.stripLengths[0]);
    return true;
}

// Has to reject the same windows as WriteStripTriangles, because AppendTriangles sizes its output
// from this count. Fewer than three refs give 0.
int CountTrianglesInStrip(const uint16_t* strip, int count)
{
    int triangles = 0;
    for (int i = 0; i + 2 < count; ++i)
    {
        const uint16_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a != b && a != c && b != c)
            ++triangles;
    }
    return triangles;
}

void StripToTriangleList(const uint16_t* strip, int count, uint16_t* out)
{
    WriteStripTriangles(strip, count, out);
}

void StripToTriangleList32(const uint16_t* strip, int count, uint32_t* out)
{
    WriteStripTriangles(strip, count, out);
}

void AppendStripAsTriangles(const uint16_t* strip, int count, dynamic_array<uint16_t>& triangles)
{
    AppendTriangles(strip, count, triangles);
}

void AppendStripAsTriangles32(const uint16_t* strip, int count, dynamic_array<uint32_t>& triangles)
{
    AppendTriangles(strip, count, triangles);
}
