// The 2D path list: its edits, the primitive, the clean-up of non-finite points and its stored
// form, whose counts are checked against the bytes present.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
// One polygon is carried through all the steps, so each check depends on the state the earlier
// edits left.
TEST(Polygon2D, EditsPrimitiveAndNonFiniteClean)
{
    Polygon2D polygon;
    // The default shape, which Reset gives back.
    const Vector2f square[] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    ASSERT_EQ(polygon.GetPath(0).size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(polygon.GetPath(0)[i], square[i]);
    // Growing must keep the square in path 0 and append two empty paths.
    polygon.SetPathCount(3);
    EXPECT_EQ(polygon.GetPathCount(), 3u);
    EXPECT_EQ(polygon.GetPath(0).size(), 4u);
    EXPECT_EQ(polygon.GetPath(1).size() + polygon.GetPath(2).size(), 0u);
    polygon.SetPathCount(0);
    EXPECT_EQ(polygon.GetPathCount(), 0u);

    const Vector2f points[] = {{0, 0}, {1, 0}, {0, 1}};
    // Index 0 on an empty list makes the first path; an index past the end logs.
    EXPECT_TRUE(polygon.SetPath(0, points, 3));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    // With two paths, index 2 is the first one out of range.
    polygon.SetPathCount(2);
    {
        LogCapture log;
        // The captured output is thrown away to keep the expected error out of the test's own
        // output; the message is checked through the log entries.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(polygon.SetPath(2, points, 2));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Failed setting path. Index is out of bounds.");
    }
    EXPECT_EQ(polygon.GetTotalPointCount(), 3u) << "nothing changed";
    // Growing to three paths makes the index refused above valid, and its two points bring the
    // total from 3 to 5.
    polygon.SetPathCount(3);
    EXPECT_EQ(polygon.GetPathCount(), 3u);
    EXPECT_EQ(polygon.GetPath(2).size(), 0u);
    EXPECT_TRUE(polygon.SetPath(2, points, 2));
    EXPECT_EQ(polygon.GetTotalPointCount(), 5u);
    // SetPoints must also drop the two other paths, not just refill the first.
    polygon.SetPoints(points, 2);
    EXPECT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetTotalPointCount(), 2u);

    // Four points lie a quarter turn apart, and (sin, cos) of 0, 90, 180 and 270 degrees gives the
    // diamond below. The comparison has a tolerance because sines of a summed float angle are not
    // exact.
    polygon.CreatePrimitive(4, Vector2f(1, 1), Vector2f(0, 0));
    const Vector2f diamond[] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    ASSERT_EQ(polygon.GetPath(0).size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(polygon.GetPath(0)[size_t(i)].x, diamond[i].x, 1e-6f) << i;
        EXPECT_NEAR(polygon.GetPath(0)[size_t(i)].y, diamond[i].y, 1e-6f) << i;
    }
    // At angle 0 only the vertical scale counts: 0 x 2 + 10 is 10 and 1 x 0.5 + 20 is 20.5.
    polygon.CreatePrimitive(3, Vector2f(2, 0.5f), Vector2f(10, 20));
    EXPECT_NEAR(polygon.GetPath(0)[0].x, 10.0f, 1e-6f);
    EXPECT_NEAR(polygon.GetPath(0)[0].y, 20.5f, 1e-6f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad coordinate zeroes the whole point, while 1e30 is large but finite and must survive.
    const Vector2f odd[] = {{nan, 3}, {1e30f, 3}, {2, -std::numeric_limits<float>::infinity()}};
    polygon.SetPoints(odd, 3);
    EXPECT_EQ(polygon.ZeroNonFinitePoints(), 1u);
    EXPECT_EQ(polygon.GetPath(0)[0], Vector2f(0, 0));
    EXPECT_EQ(polygon.GetPath(0)[1], Vector2f(1e30f, 3));
    EXPECT_EQ(polygon.GetPath(0)[2], Vector2f(0, 0));
}

TEST(Polygon2D, DistanceToASegmentClampsToItsEnds)
{
    struct Case
    {
        Vector2f point, start, end;
        float distance;
    };
    // In the first case the projection 13 is clamped to 10, leaving an offset of (3, 4) and so
    // distance 5. The point segment has length 0, which skips the division by the length and
    // measures from the start.
    const Case cases[] = {
        {{13, 4}, {0, 0}, {10, 0}, 5.0f},   // beyond the end: to the end point
        {{-3, -4}, {0, 0}, {10, 0}, 5.0f},  // before the start
        {{5, 2.5f}, {0, 0}, {10, 0}, 2.5f}, // beside the middle: perpendicular
        {{3, 4}, {0, 0}, {0, 0}, 5.0f},     // a point segment
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(DistancePointToSegment2D(c.point, c.start, c.end), c.distance);
}

TEST(Polygon2D, StoredFormReadsBackAndACountTheBytesCannotHoldReadsAsEmpty)
{
    // The paths have different point counts, so swapped or merged paths would show in the size and
    // in the values read back.
    Polygon2D written;
    written.SetPathCount(2);
    const Vector2f first[] = {{1, 2}, {3, 4}, {5, 6}};
    const Vector2f second[] = {{-1, -2}};
    written.SetPath(0, first, 3);
    written.SetPath(1, second, 1);

    TypeTree tree;
    TypeTreeTransfer generate(tree, 0);
    generate.Transfer(written, "m_Points");
    EXPECT_STREQ(tree.Root().Type(), "Polygon2D");
    const TypeTreeIterator paths = tree.Root().FindChildByPath("m_Paths");
    ASSERT_FALSE(paths.IsNull());
    EXPECT_STREQ(paths.Type(), "vector");
    // "Array" holding "size" and the "data" element, itself a vector.
    const TypeTreeIterator path = paths.Children().Children().Next();
    ASSERT_FALSE(path.IsNull());
    EXPECT_STREQ(path.Name(), "data");
    EXPECT_STREQ(path.Type(), "vector");

    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer write(0);
    write.SetupWrite(sink);
    write.Transfer(written, "m_Points");
    write.CompleteWriting();
    // Path count, then per path its point count and the points.
    EXPECT_EQ(bytes.size(), 4u + (4 + 3 * 8) + (4 + 8));

    // A new polygon already holds the default square, so finding two paths shows that reading
    // replaced it.
    Polygon2D read;
    {
        MemoryCacheReader source(bytes);
        StreamReadTransfer transfer(0);
        transfer.SetupRead(source, 0, bytes.size());
        transfer.Transfer(read, "m_Points");
        transfer.EndRead();
    }
    ASSERT_EQ(read.GetPathCount(), 2u);
    EXPECT_EQ(read.GetPath(0)[2], Vector2f(5, 6));
    EXPECT_EQ(read.GetPath(1)[0], Vector2f(-1, -2));

    // One path claiming 2^28 points with none behind it.
    const uint32_t corrupt[] = {1u, 1u << 28};
    // The buffer is 8 bytes, just the two counts, so the claimed points have no data at all.
    dynamic_array<uint8_t> short_(kMemSerialization);
    short_.resize_uninitialized(sizeof(corrupt));
    std::memcpy(short_.data(), corrupt, sizeof(corrupt));
    Polygon2D damaged;
    MemoryCacheReader source(short_);
    StreamReadTransfer transfer(0);
    transfer.SetupRead(source, 0, short_.size());
    transfer.Transfer(damaged, "m_Points");
    transfer.EndRead();
    // The default square's four points must be gone too. The check accepts either no path or one
    // empty path, as both total 0 points.
    EXPECT_LE(damaged.GetTotalPointCount(), 0u);
}
} // namespace
