// The stages of the tight sprite mesh (mask, trace, simplify, decimate, tessellate) on sprites of
// 256 and 1024 pixels a side, beside Clipper 6.4.2 (libpolyclipping) simplifying and offsetting
// the same traced contours in one run. The sprite is a five-pointed star with a round hole, so
// both an outer contour and a hole go through every stage.
// Figure to reach: our simplify with its one-pixel push-out within 2 times Clipper's
// SimplifyPolygons followed by a ClipperOffset of one pixel. The tessellation's time is reported
// beside it. Counters give the points in and out of each stage.
#include "Runtime/Meshes/SpriteMeshGeneration.h"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <vector>

namespace
{
std::vector<ColorRGBA32> StarWithHole(int size)
{
    std::vector<ColorRGBA32> pixels(size_t(size) * size_t(size));
    const float c = float(size) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float dx = float(x) + 0.5f - c, dy = float(y) + 0.5f - c;
            const float r = std::sqrt(dx * dx + dy * dy) / c, angle = std::atan2(dy, dx);
            const bool opaque = r < 0.6f + 0.3f * std::cos(5.0f * angle) && r > 0.2f;
            pixels[size_t(y) * size_t(size) + size_t(x)] = ColorRGBA32(200, 100, 50, opaque ? 255 : 0);
        }
    return pixels;
}

// What every stage starts from, made once per size.
struct Prepared
{
    int size = 0;
    std::vector<ColorRGBA32> pixels;
    SpriteOutlineBuilder masked;         // masks built, nothing traced
    std::vector<OutlinePath> traced;     // contours as traced
    std::vector<OutlinePath> simplified; // pushed out, bounds and saved points set
    float simplification = 0.0f;         // the automatic detail
    std::vector<OutlinePath> decimated;  // decimated and rounded
};

const Prepared& Prepare(int size)
{
    static Prepared s_Small, s_Large;
    Prepared& p = size <= 256 ? s_Small : s_Large;
    if (p.size == size)
        return p;
    p.size = size;
    p.pixels = StarWithHole(size);
    p.masked.BuildMasks(p.pixels.data(), size, size, 0, 1);
    SpriteOutlineBuilder tracer = p.masked;
    std::vector<Vector2f> points;
    int32_t kind = 0;
    float area = 0.0f;
    double areaSum = 0.0, count = 0.0;
    while (tracer.TraceNextContour(points, kind, area))
    {
        OutlinePath& path = p.traced.emplace_back();
        path.blockWidth = path.blockHeight = size;
        path.kind = kind;
        path.area = area;
        for (const Vector2f& point : points)
            path.points.push_back(OutlineVertex{point});
        OutlinePath simple = path;
        SpriteOutlineBuilder::SimplifyTracedContour(simple, 1.0f);
        areaSum += kind == kOutlineOuter ? area : -area;
        count += kind == kOutlineHole ? 2.0 : double(simple.points.size()) - 2.0;
        p.simplified.push_back(simple);
    }
    p.simplification = float(std::fmin(std::fmax(1.0 - (1000.0 / 2457600.0) * areaSum / count, 0.0), 1.0));
    p.decimated = p.simplified;
    for (OutlinePath& path : p.decimated)
    {
        SpriteOutlineBuilder::DecimatePath(path, p.simplification);
        for (OutlineVertex& v : path.points)
            v.position = Vector2f(std::floor(v.position.x + 0.5f), std::floor(v.position.y + 0.5f));
    }
    return p;
}

size_t PointCount(const std::vector<OutlinePath>& paths)
{
    size_t n = 0;
    for (const OutlinePath& path : paths)
        n += path.points.size();
    return n;
}

void BM_SpriteOutline_Mask(benchmark::State& state)
{
    const Prepared& p = Prepare(int(state.range(0)));
    for (auto _ : state)
    {
        SpriteOutlineBuilder builder;
        builder.BuildMasks(p.pixels.data(), p.size, p.size, 0, 1);
        benchmark::DoNotOptimize(builder.GetWorkingMask().bits.data());
    }
    state.counters["pixels"] = double(p.size) * p.size;
}
BENCHMARK(BM_SpriteOutline_Mask)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_SpriteOutline_Trace(benchmark::State& state)
{
    const Prepared& p = Prepare(int(state.range(0)));
    size_t contours = 0, points = 0;
    std::vector<Vector2f> traced;
    for (auto _ : state)
    {
        SpriteOutlineBuilder builder = p.masked;
        int32_t kind = 0;
        float area = 0.0f;
        contours = points = 0;
        while (builder.TraceNextContour(traced, kind, area))
        {
            ++contours;
            points += traced.size();
        }
    }
    state.counters["contours"] = double(contours);
    state.counters["points"] = double(points);
}
BENCHMARK(BM_SpriteOutline_Trace)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_SpriteOutline_SimplifyAndPushOut(benchmark::State& state)
{
    const Prepared& p = Prepare(int(state.range(0)));
    std::vector<OutlinePath> paths;
    for (auto _ : state)
    {
        paths = p.traced;
        for (OutlinePath& path : paths)
            SpriteOutlineBuilder::SimplifyTracedContour(path, 1.0f);
        benchmark::DoNotOptimize(paths.data());
    }
    state.counters["points_in"] = double(PointCount(p.traced));
    state.counters["points_out"] = double(PointCount(p.simplified));
}
BENCHMARK(BM_SpriteOutline_SimplifyAndPushOut)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The peer: the same traced contours simplified (non-zero fill) and offset outward by one pixel.
void BM_Clipper_SimplifyAndOffset(benchmark::State& state)
{
    const Prepared& p = Prepare(int(state.range(0)));
    ClipperLib::Paths input;
    for (const OutlinePath& path : p.traced)
    {
        ClipperLib::Path& out = input.emplace_back();
        for (const OutlineVertex& v : path.points)
            out.push_back(
                ClipperLib::IntPoint(ClipperLib::cInt(v.position.x), ClipperLib::cInt(v.position.y)));
    }
    size_t points = 0;
    for (auto _ : state)
    {
        ClipperLib::Paths simple, grown;
        ClipperLib::SimplifyPolygons(input, simple, ClipperLib::pftNonZero);
        ClipperLib::ClipperOffset offset;
        offset.AddPaths(simple, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        offset.Execute(grown, 1.0);
        points = 0;
        for (const ClipperLib::Path& path : grown)
            points += path.size();
        benchmark::DoNotOptimize(grown.data());
    }
    state.counters["points_out"] = double(points);
}
BENCHMARK(BM_Clipper_SimplifyAndOffset)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_SpriteOutline_Decimate(benchmark::State& state)
{
    const Prepared& p = Prepare(int(state.range(0)));
    std::vector<OutlinePath> paths;
    for (auto _ : state)
    {
        paths = p.simplified;
        for (OutlinePath& path : paths)
            SpriteOutlineBuilder::DecimatePath(path, p.simplification);
        benchmark::DoNotOptimize(paths.data());
    }
    state.counters["points_in"] = double(PointCount(p.simplified));
    state.counters["points_out"] = double(PointCount(p.decimated));
}
BENCHMARK(BM_SpriteOutline_Decimate)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_SpriteOutline_Tessellate(benchmark::State& state)
{
    const Prepared& p = Prepare(int(state.range(0)));
    std::vector<Vector2f> points;
    std::vector<int32_t> indices;
    for (auto _ : state)
    {
        TessellateOutlines(p.decimated, points, indices);
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["vertices"] = double(points.size());
    state.counters["triangles"] = double(indices.size() / 3);
}
BENCHMARK(BM_SpriteOutline_Tessellate)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
} // namespace
