/*
 * Checks strip building, strip expansion, face adjacency, the radix sort and the growing list.
 * Small inputs are compared with exact results. For larger meshes the strip is expanded again and
 * its triangles are compared with the input as counted sets, because their order and starting ref
 * may change while their winding may not.
 */
#include "Runtime/Core/Math/TriangleStrips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace
{
std::vector<uint32_t> Stripify(const std::vector<uint32_t>& indices, bool* ok = nullptr)
{
    dynamic_array<uint32_t> out;
    out.push_back(77); // must be cleared on every path
    const bool result = StripifyTriangleList(indices.data(), int(indices.size()), out);
    if (ok != nullptr)
        *ok = result;
    return std::vector<uint32_t>(out.begin(), out.end());
}

// A grid of w × h quads, two consistently wound triangles each.
std::vector<uint32_t> Grid(uint32_t w, uint32_t h)
{
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            // a and b lie on one row, c and d on the next. The triangles run over their shared
            // edge as b to c and c to b, so their windings agree.
            const uint32_t a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
            indices.insert(indices.end(), {a, b, c, c, b, d});
        }
    return indices;
}

// A triangle keyed by its rotation that starts at the smallest ref, so winding is kept.
std::array<uint32_t, 3> Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    // Rotation keeps the cyclic order: {2, 1, 3} becomes {1, 3, 2}, while the flipped {1, 2, 3}
    // keeps a different key.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

std::map<std::array<uint32_t, 3>, int> TriangleSet(const uint32_t* t, size_t count)
{
    std::map<std::array<uint32_t, 3>, int> set;
    // Counting instead of just storing the keys also exposes a triangle that is lost or emitted
    // twice.
    for (size_t i = 0; i + 2 < count; i += 3)
        ++set[Canonical(t[i], t[i + 1], t[i + 2])];
    return set;
}
} // namespace

TEST(TriangleStrips, KnownStrips)
{
    // Face 0 is the seed and its first walk gives 0, 1, 2, 3. Reversed, this cannot grow further,
    // and the other two starting edges give no longer strip.
    EXPECT_EQ(Stripify({0, 1, 2, 2, 1, 3}), (std::vector<uint32_t>{3, 2, 1, 0}));
    // With no shared edge each face becomes its own strip, 2, 0, 1 and 5, 3, 4. The bridge is 1, 5
    // plus one more 5, which moves the second strip to the even index 6.
    EXPECT_EQ(Stripify({0, 1, 2, 3, 4, 5}), (std::vector<uint32_t>{2, 0, 1, 1, 5, 5, 5, 3, 4}));
}

TEST(TriangleStrips, RefusedInputsLeaveAnEmptyOutput)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        {"empty", {}},
        {"fewer than three indices", {0, 1}},
        {"three faces on one edge", {0, 1, 2, 1, 0, 3, 0, 1, 4}},
        {"one face with all refs equal", {5, 5, 5}},
    };
    for (const Case& c : cases)
    {
        // Starts as true so that the check below fails if the result is never written.
        bool ok = true;
        EXPECT_TRUE(Stripify(c.indices, &ok).empty()) << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
}

TEST(TriangleStrips, AdjacencyRefusesFaceCountsThatOverflow32Bits)
{
    // Three refs are enough even for the huge count, because Init refuses it before reading any.
    const uint32_t refs[3] = {0, 1, 2};
    FaceAdjacency adjacency;
    // 12-byte edges, three per face: this count would need more than 2^32 bytes.
    EXPECT_FALSE(adjacency.Init(0x7FFFFFFFu / 3 + 1, refs, nullptr));
    EXPECT_FALSE(adjacency.Init(0, refs, nullptr));
    EXPECT_TRUE(adjacency.Init(1, refs, nullptr));
    EXPECT_EQ(adjacency.GetFaceCount(), 1u);
}

TEST(TriangleStrips, AdjacencyLinksSharedEdgesBothWays)
{
    const uint16_t refs[6] = {0, 1, 2, 2, 1, 3};
    FaceAdjacency adjacency;
    ASSERT_TRUE(adjacency.Init(2, nullptr, refs));
    const AdjacencyFace* f = adjacency.GetFaces();
    // Edge {1, 2} is edge 2 of face 0 and edge 0 of face 1.
    EXPECT_EQ(f[0].link[2], 1u | (0u << 30));
    EXPECT_EQ(f[1].link[0], 0u | (2u << 30));
    EXPECT_EQ(f[0].link[0], kAdjacencyBoundary);
    EXPECT_EQ(f[1].link[2], kAdjacencyBoundary);
}

TEST(TriangleStrips, GridStripsKeepEveryTriangleWithItsWinding)
{
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {3, 2}, {7, 5}, {40, 31}, {130, 3}};
    for (auto [w, h] : sizes)
    {
        const std::vector<uint32_t> indices = Grid(w, h);
        bool ok = false;
        const std::vector<uint32_t> strip = Stripify(indices, &ok);
        ASSERT_TRUE(ok) << w << "x" << h;
        // The largest grid, 40 by 31, has 41 * 32 = 1312 vertices, so its refs fit 16 bits.
        std::vector<uint16_t> strip16(strip.begin(), strip.end());
        dynamic_array<uint32_t> triangles;
        AppendStripAsTriangles32(strip16.data(), int(strip16.size()), triangles);
        EXPECT_EQ(TriangleSet(triangles.data(), triangles.size()), TriangleSet(indices.data(), indices.size()))
            << w << "x" << h;
    }
}

TEST(TriangleStrips, DegenerateAndReversedFacesNeverBreakTheBuilder)
{
    // Repeated refs, a duplicated face and a neighbour wound the other way.
    const std::vector<uint32_t> indices = {0, 0, 1, 0, 1, 2, 0, 1, 2, 2, 1, 0, 7, 8, 7, 3, 4, 5, 5, 4, 6};
    bool ok = false;
    Stripify(indices, &ok);
    EXPECT_FALSE(ok) << "edge {0, 1} has four faces";

    // Here no edge occurs more than twice. {0, 0, 1} and {9, 8, 9} each hold one edge twice and
    // are linked to themselves.
    const std::vector<uint32_t> mixed = {0, 0, 1, 3, 4, 5, 5, 4, 6, 6, 4, 7, 9, 8, 9, 1, 2, 3, 2, 1, 10};
    const std::vector<uint32_t> strip = Stripify(mixed, &ok);
    ASSERT_TRUE(ok);
    std::vector<uint16_t> strip16(strip.begin(), strip.end());
    dynamic_array<uint32_t> triangles;
    AppendStripAsTriangles32(strip16.data(), int(strip16.size()), triangles);
    // Faces with repeated refs yield no triangle when the strip is expanded, so they are left out
    // of the expected set.
    std::vector<uint32_t> proper;
    for (size_t i = 0; i < mixed.size(); i += 3)
        if (mixed[i] != mixed[i + 1] && mixed[i] != mixed[i + 2] && mixed[i + 1] != mixed[i + 2])
            proper.insert(proper.end(), mixed.begin() + i, mixed.begin() + i + 3);
    EXPECT_EQ(TriangleSet(triangles.data(), triangles.size()), TriangleSet(proper.data(), proper.size()));
}

TEST(TriangleStrips, ExpandingStrips)
{
    // The doubled 2 makes the windows at 1 and 2 degenerate. The second triangle therefore starts
    // at the odd index 3 and is expected as 3, 2, 4.
    const uint16_t strip[] = {0, 1, 2, 2, 3, 4};
    EXPECT_EQ(CountTrianglesInStrip(strip, 6), 2);
    EXPECT_EQ(CountTrianglesInStrip(strip, 2), 0);

    uint16_t out16[6] = {};
    StripToTriangleList(strip, 6, out16);
    EXPECT_EQ(std::vector<uint16_t>(out16, out16 + 6), (std::vector<uint16_t>{0, 1, 2, 3, 2, 4}));
    uint32_t out32[6] = {};
    StripToTriangleList32(strip, 6, out32);
    EXPECT_EQ(std::vector<uint32_t>(out32, out32 + 6), (std::vector<uint32_t>{0, 1, 2, 3, 2, 4}));

    dynamic_array<uint16_t> list16;
    list16.push_back(9);
    AppendStripAsTriangles(strip, 6, list16);
    EXPECT_EQ(std::vector<uint16_t>(list16.begin(), list16.end()), (std::vector<uint16_t>{9, 0, 1, 2, 3, 2, 4}));
    dynamic_array<uint32_t> list32;
    // The values already in the list must survive in front of the appended triangles.
    list32.push_back(8);
    list32.push_back(7);
    AppendStripAsTriangles32(strip, 6, list32);
    EXPECT_EQ(std::vector<uint32_t>(list32.begin(), list32.end()), (std::vector<uint32_t>{8, 7, 0, 1, 2, 3, 2, 4}));
}

TEST(TriangleStrips, RadixSortComposesIntoAStableMultiKeySort)
{
    // Signed keys: negatives first; equal primary keys keep the secondary order.
    const uint32_t secondary[] = {3, 1, 2, 0, 5};
    const uint32_t primary[] = {uint32_t(-1), 7, uint32_t(-1), 7, 0};
    IndexRadixSort sorter;
    ASSERT_TRUE(sorter.Sort(secondary, 5, true));
    // The first sort leaves the ranks 3, 1, 2, 0, 4. This one moves the two -1 keys to the front
    // as 2, 0, then 4, then the two 7 keys as 3, 1.
    ASSERT_TRUE(sorter.Sort(primary, 5, true));
    const uint32_t* r = sorter.GetRanks();
    EXPECT_EQ(std::vector<uint32_t>(r, r + 5), (std::vector<uint32_t>{2, 0, 4, 3, 1}));

    IndexRadixSort unsignedSorter;
    // Unsigned, -1 is the largest key and goes last. A new sorter has no earlier order, so equal
    // keys stay in index order.
    ASSERT_TRUE(unsignedSorter.Sort(primary, 5, false));
    const uint32_t* u = unsignedSorter.GetRanks();
    EXPECT_EQ(std::vector<uint32_t>(u, u + 5), (std::vector<uint32_t>{4, 1, 3, 0, 2}));
}

TEST(TriangleStrips, GrowingListFlattensAcrossBlocks)
{
    GrowingUIntList list;
    // The first two blocks hold 1024 + 2048 = 3072 values, so the last 1928 go into a third.
    for (uint32_t i = 0; i < 5000; ++i) // past the first 1024-value block and the second
        ASSERT_TRUE(list.Add(i * 3));
    const uint32_t* flat = list.Flatten();
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(list.GetCount(), 5000u);
    for (uint32_t i = 0; i < 5000; ++i)
        ASSERT_EQ(flat[i], i * 3);
}
