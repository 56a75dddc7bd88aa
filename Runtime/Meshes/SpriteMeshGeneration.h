#pragma once
// Tight sprite meshes and physics outlines traced from a texture's alpha. The opaque pixels of the
// sprite's block become a bit mask (grown by the extrude distance), every contour of the mask is
// traced, simplified and pushed one pixel outward, then decimated to a vertex budget by removals
// that only ever grow the covered area and never make a path cross itself; outer contours are
// clipped back to their bounds and everything is rounded to whole pixels. The paths tessellate
// together under the non-zero rule (outer contours counter-clockwise, holes clockwise).
//
// Coordinates inside the pipeline are pixels of the block, x right and y up (row 0 is the bottom
// row of the image). Every call builds and frees its own builder, masks and buffers: nothing is
// shared, so it may run on any thread, though the sprite code calls it on the main thread. A
// contour walk is bounded by the mask's size, so hostile pixels never make it loop.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>
#include <vector>

class Texture2D;
struct SpriteVertex;

// Row-major bits, bit x + y * width in 32-bit word (index / 32) at position (index % 32).
struct AlphaMask
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> bits;

    void Resize(int32_t w, int32_t h);
    bool Get(int32_t x, int32_t y) const
    {
        const uint32_t i = uint32_t(x) + uint32_t(y) * uint32_t(width);
        return (bits[i >> 5] >> (i & 31)) & 1u;
    }
    void Set(int32_t x, int32_t y)
    {
        const uint32_t i = uint32_t(x) + uint32_t(y) * uint32_t(width);
        bits[i >> 5] |= 1u << (i & 31);
    }
    void Clear(int32_t x, int32_t y)
    {
        const uint32_t i = uint32_t(x) + uint32_t(y) * uint32_t(width);
        bits[i >> 5] &= ~(1u << (i & 31));
    }
    void Toggle(int32_t x, int32_t y)
    {
        const uint32_t i = uint32_t(x) + uint32_t(y) * uint32_t(width);
        bits[i >> 5] ^= 1u << (i & 31);
    }
    bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Lowest set bit index at or after the word holding start, or -1.
    int64_t FindFirstSet(size_t& wordCursor) const;
};

struct OutlineVertex
{
    Vector2f position{0.0f, 0.0f};
    Vector2f normal{0.0f, 0.0f};
    int32_t convexity = 0;
    float accumulatedCost = 0.0f;
    float cost = -1.0f; // -1: not removable
    float pushDistance = 0.0f;
};

enum OutlineKind : int32_t
{
    kOutlineOuter = '+',
    kOutlineHole = '-',
};

struct OutlinePath
{
    std::vector<OutlineVertex> points;
    int32_t blockWidth = 0;
    int32_t blockHeight = 0;
    int32_t kind = kOutlineOuter;
    float area = 0.0f;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    std::vector<OutlineVertex> savedPoints;
    std::vector<int32_t> candidates;
};

// One call of the pipeline; the stages are public for the tests and benchmarks.
class SpriteOutlineBuilder
{
public:
    // Steps 2-5 over a w x h block of pixels; fills the path list.
    void GenerateOutlines(const ColorRGBA32* pixels, int32_t width, int32_t height, float simplification,
                          uint8_t alphaTolerance, bool holeDetection, uint32_t extrude, float pushOut);

    // The reference and working masks: alpha above the tolerance, grown by extrude, as a corner
    // grid of (w + 1) x (h + 1).
    void BuildMasks(const ColorRGBA32* pixels, int32_t width, int32_t height, uint8_t alphaTolerance,
                    uint32_t extrude);
    // The next accepted contour of the working mask (its region removed from it); false when the
    // mask is empty.
    bool TraceNextContour(std::vector<Vector2f>& points, int32_t& kind, float& area);
    // Direction runs, Douglas-Peucker at half a pixel, the push along the normals; then the
    // bounds and the saved points.
    static void SimplifyTracedContour(OutlinePath& path, float pushOut);
    static void ComputePathBounds(OutlinePath& path);
    // Back to the saved points, then removals down to the target; outer paths are clipped.
    static void DecimatePath(OutlinePath& path, float simplification);
    static void ClipPathToBounds(OutlinePath& path);

    std::vector<OutlinePath>& GetPaths() { return m_Paths; }
    const std::vector<OutlinePath>& GetPaths() const { return m_Paths; }
    const AlphaMask& GetReferenceMask() const { return m_Reference; }
    const AlphaMask& GetWorkingMask() const { return m_Working; }

private:
    std::vector<OutlinePath> m_Paths;
    AlphaMask m_Reference;
    AlphaMask m_Working;
    size_t m_Cursor = 0;
};

// Step 6: the paths (collinear points removed) tessellated together, non-zero winding; points
// within 1e-5 of one already emitted reuse its index; points rounded to whole pixels. With no
// path nothing changes; otherwise both outputs are replaced.
void TessellateOutlines(const std::vector<OutlinePath>& paths, std::vector<Vector2f>& points,
                        std::vector<int32_t>& indices);

// The whole pipeline over a sprite's rectangle (its m_Rect) and pivot offset (its m_Offset).
// Missing outputs are skipped. A pixel block outside the texture is refused silently; an
// unreadable texture logs and leaves every output but the uv transform as it was.
void GenerateSpriteMesh(Texture2D* texture, float pixelsPerUnit, const Rectf& rect, const Vector2f& offset,
                        float detail, uint8_t alphaTolerance, bool holeDetection, int extrude,
                        std::vector<std::vector<Vector2f>>* outlines, dynamic_array<SpriteVertex>* vertices,
                        dynamic_array<uint16_t>* indices, Rectf* rectangle, Vector4f* uvTransform);

// Small utilities of the pipeline.
bool AlmostEqualUlps(float a, float b, int32_t maxUlps);
inline float TwiceTriangleArea(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}
inline int32_t WrapIndex(int32_t count, int32_t i)
{
    if (i >= count)
        return i % count;
    if (i < 0)
        return count - ((-1 - i) % count) - 1;
    return i;
}
// Removes points within 0.0001 of the segment between their neighbours.
void RemoveCollinearPoints(std::vector<OutlineVertex>& points);
