#include "Runtime/Meshes/Tessellator.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

// What one GLU pass writes through its callbacks. Vertex data pointers carry index + 1: GLU reads
// a null pointer as "no data" and would then fail the combine.
struct Tessellator::Pass
{
    std::vector<Vector2f>* vertices = nullptr;
    std::vector<int> triangles;
    bool failed = false;
};

namespace
{
using Pass = Tessellator::Pass;

void* IndexData(size_t index)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(index) + 1);
}
int DataIndex(void* data)
{
    return static_cast<int>(reinterpret_cast<uintptr_t>(data) - 1);
}

void GLAPIENTRY OnBegin(GLenum, void*) {}
void GLAPIENTRY OnEnd(void*) {}
// Registering it makes GLU emit separate triangles only (no fans or strips).
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY OnVertex(void* vertex, void* pass)
{
    static_cast<Pass*>(pass)->triangles.push_back(DataIndex(vertex));
}
void GLAPIENTRY OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    Pass& pass = *static_cast<Pass*>(data);
    pass.vertices->push_back(Vector2f(static_cast<float>(coords[0]), static_cast<float>(coords[1])));
    *out = IndexData(pass.vertices->size() - 1);
}
void GLAPIENTRY OnError(GLenum, void* pass)
{
    static_cast<Pass*>(pass)->failed = true;
}

template <typename F>
_GLUfuncptr Callback(F* function)
{
    return reinterpret_cast<_GLUfuncptr>(function);
}

double Cross(const Vector2f& o, const Vector2f& a, const Vector2f& b)
{
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

uint64_t PositionKey(const Vector2f& p)
{
    // +0 and -0 are one position.
    const float x = p.x == 0.0f ? 0.0f : p.x, y = p.y == 0.0f ? 0.0f : p.y;
    uint32_t bx, by;
    std::memcpy(&bx, &x, 4);
    std::memcpy(&by, &y, 4);
    return (uint64_t(bx) << 32) | by;
}

// A polygon of at most 8 vertices (the largest size asked of the merge), counter-clockwise.
struct Piece
{
    int v[8];
    int count = 0;
};

// Whether the corner at b, coming from a and going on to c, keeps the piece convex: it does not
// turn clockwise or back on itself; a straight corner is kept (the shape code drops it).
bool IsConvexCorner(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
    const double fx = double(c.x) - b.x, fy = double(c.y) - b.y;
    const double cross = ex * fy - ey * fx;
    const double tolerance = 1e-9 * std::sqrt((ex * ex + ey * ey) * (fx * fx + fy * fy));
    if (cross < -tolerance)
        return false;
    return cross > tolerance || ex * fx + ey * fy > 0.0;
}

// Position of the directed edge from -> to in the piece, or -1.
int FindEdge(const Piece& piece, int from, int to)
{
    for (int i = 0; i < piece.count; ++i)
        if (piece.v[i] == from && piece.v[(i + 1) % piece.count] == to)
            return i;
    return -1;
}
} // namespace

void Tessellator::AddContour(const float* xy, size_t strideBytes, size_t count)
{
    const size_t start = m_Input.size();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(xy);
    for (size_t i = 0; i < count; ++i)
    {
        float point[2];
        std::memcpy(point, bytes + i * strideBytes, sizeof(point));
        if (!std::isfinite(point[0]) || !std::isfinite(point[1]))
        {
            m_Input.resize(start);
            return;
        }
        m_Input.push_back(Vector2f(point[0], point[1]));
    }
    if (m_Input.size() != start)
        m_ContourEnds.push_back(static_cast<uint32_t>(m_Input.size()));
}

bool Tessellator::Tessellate(WindingRule rule, int polygonSize)
{
    m_Vertices.assign(m_Input.begin(), m_Input.end());
    m_Elements.clear();
    m_PolygonSize = polygonSize;
    if (polygonSize < 3)
    {
        m_PolygonSize = 0;
        return false;
    }
    if (m_Input.empty())
        return true;

    // GLU reads the coordinates when the polygon ends: they stay put until then.
    std::vector<GLdouble> coordinates(m_Input.size() * 3);
    for (size_t i = 0; i < m_Input.size(); ++i)
    {
        coordinates[i * 3] = m_Input[i].x;
        coordinates[i * 3 + 1] = m_Input[i].y;
        coordinates[i * 3 + 2] = 0.0;
    }
    Pass pass;
    pass.vertices = &m_Vertices;
    pass.triangles.reserve(m_Input.size() * 3);
    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
        return false;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, Callback(&OnBegin));
    gluTessCallback(tess, GLU_TESS_END_DATA, Callback(&OnEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, Callback(&OnEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, Callback(&OnVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, Callback(&OnCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, Callback(&OnError));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, rule == kWindingOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessBeginPolygon(tess, &pass);
    size_t begin = 0;
    for (uint32_t end : m_ContourEnds)
    {
        gluTessBeginContour(tess);
        for (size_t i = begin; i < end; ++i)
            gluTessVertex(tess, &coordinates[i * 3], IndexData(i));
        gluTessEndContour(tess);
        begin = end;
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    if (pass.failed || pass.triangles.size() % 3 != 0)
        return false;

    // Coincident points become one vertex, so that triangles meeting there share their edges
    // (GLU merges most of them itself). Sorted keys rather than a hash map: no allocation per point.
    std::vector<std::pair<uint64_t, int>> keys(m_Vertices.size());
    for (size_t i = 0; i < m_Vertices.size(); ++i)
        keys[i] = {PositionKey(m_Vertices[i]), static_cast<int>(i)};
    std::sort(keys.begin(), keys.end());
    std::vector<int> remap(m_Vertices.size());
    for (size_t i = 0; i < keys.size(); ++i)
        remap[size_t(keys[i].second)] = i > 0 && keys[i].first == keys[i - 1].first ? remap[size_t(keys[i - 1].second)]
                                                                                    : keys[i].second;
    for (int& index : pass.triangles)
        index = remap[size_t(index)];

    if (polygonSize == 3)
    {
        m_Elements.swap(pass.triangles);
        return true;
    }
    MergeToConvexPolygons(pass.triangles, polygonSize);
    return true;
}

void Tessellator::MergeToConvexPolygons(const std::vector<int>& triangles, int polygonSize)
{
    const int limit = std::min(polygonSize, 8);
    const size_t triangleCount = triangles.size() / 3;
    std::vector<Piece> pieces(triangleCount);
    for (size_t t = 0; t < triangleCount; ++t)
    {
        Piece& piece = pieces[t];
        piece.count = 3;
        for (int k = 0; k < 3; ++k)
            piece.v[k] = triangles[t * 3 + size_t(k)];
        if (Cross(m_Vertices[size_t(piece.v[0])], m_Vertices[size_t(piece.v[1])], m_Vertices[size_t(piece.v[2])]) < 0.0)
            std::swap(piece.v[1], piece.v[2]);
    }

    // Inner edges: those two triangles share, found per lower vertex index (a handful of edges
    // each), in time linear in the triangles.
    struct Entry
    {
        int other, triangle;
    };
    std::vector<int> starts(m_Vertices.size() + 1, 0);
    for (size_t t = 0; t < triangleCount; ++t)
        for (int k = 0; k < 3; ++k)
            ++starts[size_t(std::min(pieces[t].v[k], pieces[t].v[(k + 1) % 3])) + 1];
    for (size_t i = 1; i < starts.size(); ++i)
        starts[i] += starts[i - 1];
    std::vector<int> fill(starts.begin(), starts.end() - 1);
    std::vector<Entry> entries(triangleCount * 3);
    for (size_t t = 0; t < triangleCount; ++t)
        for (int k = 0; k < 3; ++k)
        {
            const int a = pieces[t].v[k], b = pieces[t].v[(k + 1) % 3];
            entries[size_t(fill[size_t(std::min(a, b))]++)] = {std::max(a, b), static_cast<int>(t)};
        }
    struct Candidate
    {
        int a, b;
        int first, second;
        float lengthSquared;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(triangleCount * 3 / 2);
    for (size_t low = 0; low + 1 < starts.size(); ++low)
        for (int i = starts[low]; i < starts[low + 1]; ++i)
        {
            // Exactly two triangles on the edge; one of more (a pinched outline) is left as it is.
            int matches = 0, partner = -1;
            for (int j = starts[low]; j < starts[low + 1]; ++j)
                if (j != i && entries[size_t(j)].other == entries[size_t(i)].other)
                {
                    ++matches;
                    partner = j;
                }
            if (matches != 1 || partner < i)
                continue;
            const int a = static_cast<int>(low), b = entries[size_t(i)].other;
            const Vector2f& p = m_Vertices[size_t(a)];
            const Vector2f& q = m_Vertices[size_t(b)];
            candidates.push_back({a, b, entries[size_t(i)].triangle, entries[size_t(partner)].triangle,
                                  (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y)});
        }
    // Longest first; ties in index order, so the result does not depend on the sort's stability.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& l, const Candidate& r) {
        if (l.lengthSquared != r.lengthSquared)
            return l.lengthSquared > r.lengthSquared;
        return l.a != r.a ? l.a < r.a : l.b < r.b;
    });

    std::vector<int> parent(triangleCount);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&parent](int i) {
        while (parent[size_t(i)] != i)
            i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    };
    for (const Candidate& edge : candidates)
    {
        const int first = find(edge.first), second = find(edge.second);
        if (first == second)
            continue;
        Piece& a = pieces[size_t(first)];
        Piece& b = pieces[size_t(second)];
        if (a.count + b.count - 2 > limit)
            continue;
        int u = edge.a, v = edge.b;
        int inA = FindEdge(a, u, v);
        if (inA < 0)
        {
            std::swap(u, v);
            inA = FindEdge(a, u, v);
        }
        const int inB = FindEdge(b, v, u);
        if (inA < 0 || inB < 0)
            continue;
        // a from v round to u, then b's vertices strictly between u and v.
        Piece merged;
        for (int k = 0; k < a.count; ++k)
            merged.v[merged.count++] = a.v[(inA + 1 + k) % a.count];
        for (int k = 2; k < b.count; ++k)
            merged.v[merged.count++] = b.v[(inB + k) % b.count];
        // Both pieces are convex: only the two corners where they join can turn the wrong way,
        // and only b's own vertices can repeat one of a's (a pinched outline).
        const auto at = [&](int k) -> const Vector2f& { return m_Vertices[size_t(merged.v[(k + merged.count) % merged.count])]; };
        if (!IsConvexCorner(at(-1), at(0), at(1)) || !IsConvexCorner(at(a.count - 2), at(a.count - 1), at(a.count)))
            continue;
        bool repeats = false;
        for (int k = a.count; k < merged.count && !repeats; ++k)
            for (int j = 0; j < a.count && !repeats; ++j)
                repeats = merged.v[k] == merged.v[j];
        if (repeats)
            continue;
        a = merged;
        b.count = 0;
        parent[size_t(second)] = first;
    }

    for (const Piece& piece : pieces)
    {
        if (piece.count == 0)
            continue;
        for (int k = 0; k < polygonSize; ++k)
            m_Elements.push_back(k < piece.count ? piece.v[k] : kUndefinedIndex);
    }
}
