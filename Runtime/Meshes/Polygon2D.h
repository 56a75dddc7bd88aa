#pragma once
// The engine's list of 2D paths: closed outlines of points in local 2D space, the shape data of
// the 2D colliders that fit themselves to outlines, and its stored form ("Polygon2D" holding
// "m_Paths", a vector of point vectors). Non-finite points are accepted as given and flattened by
// ZeroNonFinitePoints before shapes are built from them. The outline of a sprite is asked of the
// sprite subsystem (none until it is installed). Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/SpriteRenderer.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

class Polygon2D
{
public:
    using Path = dynamic_array<Vector2f>;

    static const char* GetTypeString() { return "Polygon2D"; }

    Polygon2D() { Reset(); }
    // Exactly one path, the square (-1, -1), (-1, 1), (1, 1), (1, -1).
    void Reset()
    {
        Path square(kMemDynamicArray);
        square.reserve(4);
        square.push_back(Vector2f(-1.0f, -1.0f));
        square.push_back(Vector2f(-1.0f, 1.0f));
        square.push_back(Vector2f(1.0f, 1.0f));
        square.push_back(Vector2f(1.0f, -1.0f));
        m_Paths.clear();
        m_Paths.push_back(std::move(square));
    }

    size_t GetPathCount() const { return m_Paths.size(); }
    const Path& GetPath(size_t index) const { return m_Paths[index]; }
    size_t GetTotalPointCount() const
    {
        size_t total = 0;
        for (const Path& path : m_Paths)
            total += path.size();
        return total;
    }
    void Clear() { m_Paths.clear(); }
    // Drops paths from the end down to count, or appends empty ones up to it.
    void SetPathCount(size_t count) { m_Paths.resize(count, Path(kMemDynamicArray)); }
    // Exactly one path holding copies of the points; a path made for an empty list is charged to
    // physics, as the collider's points setter is its only caller.
    void SetPoints(const Vector2f* points, size_t count)
    {
        if (m_Paths.empty())
            m_Paths.emplace_back(kMemPhysics);
        m_Paths.resize(1, Path(kMemDynamicArray));
        Path& path = m_Paths[0];
        path.clear();
        path.shrink_to_fit();
        path.assign(points, points + count);
    }
    // Replaces the points of one path; index 0 on an empty list makes the first path. Any other
    // index outside the list logs and changes nothing.
    bool SetPath(size_t index, const Vector2f* points, size_t count)
    {
        if (index == 0 && m_Paths.empty())
            m_Paths.emplace_back(kMemDynamicArray);
        if (index >= m_Paths.size())
        {
            ReportLogMessage("Failed setting path. Index is out of bounds.", 0, __FILE__, __LINE__, kLogModeError, 0,
                             0, 0);
            return false;
        }
        Path& path = m_Paths[index];
        if (points != path.data())
            path.assign(points, points + count);
        return true;
    }
    // One path of count points on an ellipse, the first straight above the offset and the rest
    // clockwise; the angle is accumulated in single precision.
    void CreatePrimitive(int count, const Vector2f& scale, const Vector2f& offset)
    {
        Path points(kMemDynamicArray);
        points.reserve(count > 0 ? static_cast<size_t>(count) : 0);
        const float step = static_cast<float>(6.2831854820251465 / count);
        float angle = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            points.push_back(Vector2f(std::sin(angle) * scale.x + offset.x, std::cos(angle) * scale.y + offset.y));
            angle += step;
        }
        m_Paths.clear();
        m_Paths.push_back(std::move(points));
    }
    // All paths dropped, then the sprite's physics outline; a non-zero offset is added to every
    // point.
    void GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, float detail, uint8_t alphaTolerance,
                            bool holeDetection)
    {
        m_Paths.clear();
        GenerateSpritePhysicsOutline(sprite, detail, alphaTolerance, holeDetection, *this);
        if (offset.x == 0.0f && offset.y == 0.0f)
            return;
        for (Path& path : m_Paths)
            for (Vector2f& point : path)
                point = Vector2f(point.x + offset.x, point.y + offset.y);
    }
    // Every point with an infinite or NaN coordinate becomes (0, 0); answers the path count.
    size_t ZeroNonFinitePoints()
    {
        for (Path& path : m_Paths)
            for (Vector2f& point : path)
                if (!std::isfinite(point.x) || !std::isfinite(point.y))
                    point = Vector2f(0.0f, 0.0f);
        return m_Paths.size();
    }

    // Each stored path count is checked against the bytes that could hold it before anything
    // is allocated.
    // A reference remap has nothing to visit here.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (requires { TransferStdVector<4>(transfer, m_Paths, "m_Paths", "vector"); })
            TransferStdVector<4>(transfer, m_Paths, "m_Paths", "vector");
    }

private:
    std::vector<Path> m_Paths;
};

// Distance from the point to the segment (its projection clamped to the segment's ends).
inline float DistancePointToSegment2D(const Vector2f& point, const Vector2f& start, const Vector2f& end)
{
    Vector2f d(end.x - start.x, end.y - start.y);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length > 1e-5f)
        d = Vector2f(d.x / length, d.y / length);
    float t = (point.x - start.x) * d.x + (point.y - start.y) * d.y;
    if (t < 0.0f)
        t = 0.0f;
    else if (t > length)
        t = length;
    const float ex = start.x + d.x * t - point.x, ey = start.y + d.y * t - point.y;
    return std::sqrt(ex * ex + ey * ey);
}
