// Triangle strips: the input is an index list read from a mesh file. Byte 0 folds the refs into
// a small range (0: none) so that faces share edges often; the rest are 16-bit refs. A strip
// that is built must expand back to exactly the input's proper triangles, each with its winding.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Math/TriangleStrips.h"

#include <array>
#include <cstring>
#include <map>

namespace
{
std::array<uint32_t, 3> Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

template <typename T>
std::map<std::array<uint32_t, 3>, int> ProperTriangles(const T* t, size_t count)
{
    std::map<std::array<uint32_t, 3>, int> set;
    for (size_t i = 0; i + 2 < count; i += 3)
        if (t[i] != t[i + 1] && t[i] != t[i + 2] && t[i + 1] != t[i + 2])
            ++set[Canonical(t[i], t[i + 1], t[i + 2])];
    return set;
}

std::vector<uint8_t> Encode(uint8_t fold, const std::vector<uint16_t>& refs)
{
    std::vector<uint8_t> bytes{fold};
    for (uint16_t ref : refs)
    {
        bytes.push_back(uint8_t(ref & 0xFF));
        bytes.push_back(uint8_t(ref >> 8));
    }
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t fold = data[0];
    std::vector<uint32_t> indices((size - 1) / 2);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        const uint32_t ref = uint32_t(data[1 + 2 * i]) | uint32_t(data[2 + 2 * i]) << 8;
        indices[i] = fold != 0 ? ref % (fold + 3) : ref;
    }

    dynamic_array<uint32_t> strip;
    if (!StripifyTriangleList(indices.data(), int(indices.size()), strip))
    {
        if (!strip.empty())
            __builtin_trap(); // a failure must leave the output empty
        return 0;
    }
    std::vector<uint16_t> strip16(strip.begin(), strip.end());
    dynamic_array<uint16_t> triangles;
    AppendStripAsTriangles(strip16.data(), int(strip16.size()), triangles);
    const size_t whole = indices.size() - indices.size() % 3;
    if (ProperTriangles(triangles.data(), triangles.size()) != ProperTriangles(indices.data(), whole))
        __builtin_trap();
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    std::vector<uint16_t> grid;
    for (uint16_t y = 0; y < 6; ++y)
        for (uint16_t x = 0; x < 9; ++x)
        {
            const uint16_t a = uint16_t(y * 10 + x), b = uint16_t(a + 1), c = uint16_t(a + 10), d = uint16_t(c + 1);
            grid.insert(grid.end(), {a, b, c, c, b, d});
        }
    WriteSeedFile(folder, "grid", Encode(0, grid));
    WriteSeedFile(folder, "grid_folded", Encode(40, grid));
    WriteSeedFile(folder, "two_sharing_an_edge", Encode(0, {0, 1, 2, 2, 1, 3}));
    WriteSeedFile(folder, "two_apart", Encode(0, {0, 1, 2, 3, 4, 5}));
    WriteSeedFile(folder, "three_on_one_edge", Encode(0, {0, 1, 2, 1, 0, 3, 0, 1, 4}));
    WriteSeedFile(folder, "degenerate", Encode(0, {0, 0, 1, 3, 4, 5, 5, 4, 6, 9, 8, 9, 7, 7, 7}));
    WriteSeedFile(folder, "reversed_neighbour", Encode(0, {0, 1, 2, 0, 1, 3, 2, 1, 4}));
    WriteSeedFile(folder, "duplicate_face", Encode(0, {0, 1, 2, 0, 1, 2}));
    WriteSeedFile(folder, "empty", Encode(0, {}));
}
