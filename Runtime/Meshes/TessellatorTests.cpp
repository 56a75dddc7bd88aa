// The 2D tessellator over GLU: contours under the odd and non-zero rules, triangles and merged
// convex polygons of bounded size, crossings, holes, and the contours it leaves out.
#include "Runtime/Meshes/Tessellator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Contour = std::vector<Vector2f>;

// The corners run counter-clockwise, so one square adds +1 to the winding number inside it.
Contour Square(float low, float high)
{
    return {{low, low}, {high, low}, {high, high}, {low, high}};
}
// Walking the same points backwards turns the contour's winding from +1 to -1, which is what makes
// a hole under the non-zero rule.
Contour Reversed(const Contour& contour)
{
    return Contour(contour.rbegin(), contour.rend());
}
// The last point stops one step short of the full turn, so the first point is not repeated and the
// contour closes by itself.
Contour Circle(int count, float radius)
{
    Contour points;
    for (int i = 0; i < count; ++i)
    {
        const float a = 6.2831853f * float(i) / float(count);
        points.push_back(Vector2f(radius * std::cos(a), radius * std::sin(a)));
    }
    return points;
}

// Checks every element (size, padding, convex and counter-clockwise) and answers the summed area.
double CheckedArea(const Tessellator& tessellator, int polygonSize)
{
    const std::vector<Vector2f>& vertices = tessellator.GetVertices();
    const std::vector<int>& elements = tessellator.GetElements();
    EXPECT_EQ(elements.size(), tessellator.GetElementCount() * size_t(polygonSize));
    double total = 0.0;
    for (size_t e = 0; e < tessellator.GetElementCount(); ++e)
    {
        std::vector<Vector2f> polygon;
        for (int k = 0; k < polygonSize; ++k)
        {
            // Elements lie back to back with a fixed stride: with polygonSize 8, corner 3 of
            // element 2 is at 2 * 8 + 3 = 19.
            const int index = elements[e * size_t(polygonSize) + size_t(k)];
            if (index == Tessellator::kUndefinedIndex)
            {
                // Padding may only stand at the end, so after the first undefined index the rest
                // of the element must be undefined too.
                for (int rest = k; rest < polygonSize; ++rest)
                    EXPECT_EQ(elements[e * size_t(polygonSize) + size_t(rest)], Tessellator::kUndefinedIndex);
                break;
            }
            EXPECT_GE(index, 0);
            EXPECT_LT(size_t(index), vertices.size());
            polygon.push_back(vertices[size_t(index)]);
        }
        EXPECT_GE(polygon.size(), 3u);
        // The shoelace sum gives twice the signed area, positive for counter-clockwise pieces.
        // Summed over the elements, a gap lowers the total and an overlap raises it, so comparing
        // it with the known fill catches both.
        double twice = 0.0;
        for (size_t i = 0; i < polygon.size(); ++i)
        {
            const Vector2f& a = polygon[i];
            const Vector2f& b = polygon[(i + 1) % polygon.size()];
            const Vector2f& c = polygon[(i + 2) % polygon.size()];
            twice += double(a.x) * b.y - double(a.y) * b.x;
            // Cross product of the edges a-b and b-c: positive for a left turn, zero for a
            // straight run. The small tolerance admits collinear corners that rounding tips
            // slightly negative.
            const double turn = (double(b.x) - a.x) * (double(c.y) - b.y) - (double(b.y) - a.y) * (double(c.x) - b.x);
            EXPECT_GE(turn, -1e-6) << "element " << e << " turns clockwise at vertex " << (i + 1) % polygon.size();
        }
        total += twice * 0.5;
    }
    return total;
}

TEST(Tessellator, ContoursTessellateUnderTheirRuleIntoConvexElementsThatCoverTheFill)
{
    struct Case
    {
        const char* name;
        std::vector<Contour> contours;
        Tessellator::WindingRule rule;
        int polygonSize;
        double area;
        size_t leastElements;
    };
    // An area of 0 stands for the 20-gon's computed area. leastElements is a lower bound, since
    // GLU's choice of triangles is not fixed: a 20-gon makes 18 triangles, a piece of n vertices
    // covers n - 2 of them, so at most 8 vertices need 18 / 6 = 3 pieces and at most 4 need 18 / 2
    // = 9. The overlapping squares share a unit square that the odd rule empties: 4 + 4 - 2 * 1 =
    // 6.
    const Case cases[] = {
        {"square with a hole, odd", {Square(-2, 2), Square(-1, 1)}, Tessellator::kWindingOdd, 8, 12.0, 4},
        {"square with a hole, odd, triangles", {Square(-2, 2), Square(-1, 1)}, Tessellator::kWindingOdd, 3, 12.0, 8},
        {"the same turn twice, non-zero fills", {Square(-2, 2), Square(-1, 1)}, Tessellator::kWindingNonZero, 8, 16.0, 1},
        {"opposite turns, non-zero", {Square(-2, 2), Reversed(Square(-1, 1))}, Tessellator::kWindingNonZero, 8, 12.0, 4},
        {"two overlapping squares, odd", {Square(0, 2), Square(1, 3)}, Tessellator::kWindingOdd, 8, 6.0, 2},
        {"a clockwise square", {Reversed(Square(0, 1))}, Tessellator::kWindingOdd, 8, 1.0, 1},
        {"a crossing bow tie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, Tessellator::kWindingOdd, 8, 2.0, 2},
        {"circle of 20, at most 8 a piece", {Circle(20, 1.0f)}, Tessellator::kWindingOdd, 8, 0.0, 3},
        {"circle of 20, at most 4 a piece", {Circle(20, 1.0f)}, Tessellator::kWindingOdd, 4, 0.0, 9},
        {"circle of 20 in triangles", {Circle(20, 1.0f)}, Tessellator::kWindingNonZero, 3, 0.0, 18},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tessellator tessellator;
        for (const Contour& contour : c.contours)
            tessellator.AddContour(contour.data(), contour.size());
        ASSERT_TRUE(tessellator.Tessellate(c.rule, c.polygonSize));
        EXPECT_GE(tessellator.GetElementCount(), c.leastElements);
        // The circle's area is that of its 20-gon.
        const double area = c.area != 0.0 ? c.area : 0.5 * 20 * std::sin(6.283185307 / 20);
        // The tolerance is relative, so that large and small cases are held to the same precision.
        EXPECT_NEAR(CheckedArea(tessellator, c.polygonSize), area, 1e-4 * area);
    }
}

TEST(Tessellator, AConvexOutlineWithinTheLimitStaysOnePieceAndCrossingsAddVertices)
{
    Tessellator hexagon;
    const Contour six = Circle(6, 1.0f);
    hexagon.AddContour(six.data(), six.size());
    ASSERT_TRUE(hexagon.Tessellate(Tessellator::kWindingOdd, 8));
    // Fatal on purpose: the next line reads slot 6, which exists only if there is an element. The
    // hexagon uses slots 0 to 5 of 8, so slot 6 is the first padding.
    ASSERT_EQ(hexagon.GetElementCount(), 1u);
    EXPECT_EQ(hexagon.GetElements()[6], Tessellator::kUndefinedIndex);
    EXPECT_EQ(hexagon.GetVertices().size(), 6u);

    // The bow tie's two lines meet at (1, 1): a vertex made by the tessellation.
    Tessellator bowTie;
    const Contour crossing = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    bowTie.AddContour(crossing.data(), crossing.size());
    ASSERT_TRUE(bowTie.Tessellate(Tessellator::kWindingOdd, 8));
    ASSERT_EQ(bowTie.GetVertices().size(), 5u);
    // The four added points keep indices 0 to 3, so the crossing comes out at index 4.
    EXPECT_FLOAT_EQ(bowTie.GetVertices()[4].x, 1.0f);
    EXPECT_FLOAT_EQ(bowTie.GetVertices()[4].y, 1.0f);
}

TEST(Tessellator, NonFiniteContoursAreLeftOutAndBadSizesRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Tessellator tessellator;
    // One bad coordinate drops the whole contour; the two finite points are not kept.
    const Contour bad = {{0, 0}, {nan, 0}, {1, 1}};
    tessellator.AddContour(bad.data(), bad.size());
    // Having nothing to tessellate counts as success with no elements, unlike a refused polygon
    // size.
    ASSERT_TRUE(tessellator.Tessellate(Tessellator::kWindingOdd, 8));
    EXPECT_EQ(tessellator.GetElementCount(), 0u);
    const Contour square = Square(0, 1);
    tessellator.AddContour(square.data(), square.size());
    ASSERT_TRUE(tessellator.Tessellate(Tessellator::kWindingOdd, 8));
    EXPECT_EQ(tessellator.GetElementCount(), 1u);
    // Four vertices, not seven: the points of the contour left out do not reach the output either.
    EXPECT_EQ(tessellator.GetVertices().size(), 4u);
    EXPECT_FALSE(tessellator.Tessellate(Tessellator::kWindingOdd, 2));
    // A refused call must not leave the elements of the earlier successful one behind.
    EXPECT_EQ(tessellator.GetElementCount(), 0u);

    // A stride over records larger than a point reads only their first two floats.
    struct Record
    {
        float x, y, extra;
    };
    // The 9s expose a wrong stride: read as tightly packed pairs, the points would be (0, 0), (9,
    // 1), (0, 9) with area 40.5 instead of 0.5.
    const Record records[] = {{0, 0, 9}, {1, 0, 9}, {0, 1, 9}};
    Tessellator strided;
    strided.AddContour(&records[0].x, sizeof(Record), 3);
    ASSERT_TRUE(strided.Tessellate(Tessellator::kWindingNonZero, 3));
    EXPECT_NEAR(CheckedArea(strided, 3), 0.5, 1e-6);
}
} // namespace
