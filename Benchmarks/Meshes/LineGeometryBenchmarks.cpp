// Gradient evaluation of 1,000,000 times over 8 colour and 8 alpha keys, four at a time, beside a
// scalar float evaluation of the same keys with glm's mix; and the geometry of a 1,000-point
// line with 0 and 4 corner vertices beside the same points written as a plain strip of two
// vertices per point.
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Meshes/LineGeometry.h"
#include "Runtime/Meshes/LineParameters.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <vector>

namespace
{
// The gradient pair shares EightKeys and Times, and the line pair shares LinePoints, so each peer
// works on the same input as the code it stands beside. Inputs and output buffers are made before
// the timed loops and overwritten on every pass, which keeps allocation out of the figures. Each
// pair reports the same number of items per pass, so the rates compare directly.
constexpr int kTimes = 1000000;
constexpr int kLinePoints = 1000;

std::vector<float> Times()
{
    std::vector<float> times(kTimes);
    // 7919 shares no factor with 1,000,000, so every step of a millionth from 0 to 0.999999 turns
    // up once, in an order that jumps by about 0.0079 and often changes segment. The product
    // reaches about 7.9 billion, hence the 64-bit arithmetic.
    for (int i = 0; i < kTimes; ++i)
        times[i] = float((int64_t(i) * 7919) % kTimes) / float(kTimes);
    return times;
}

Gradient EightKeys()
{
    Gradient::ColorKey colours[8];
    Gradient::AlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        // Keys sit evenly at i / 7, the first at 0 and the last at 1. Red cycles through 0, 0.5
        // and 1, green flips between 0 and 1, and blue rises while alpha falls.
        colours[i] = {ColorRGBAf((i % 3) / 2.0f, (i % 2) * 1.0f, i / 7.0f, 1.0f), i / 7.0f};
        alphas[i] = {1.0f - i / 7.0f, i / 7.0f};
    }
    Gradient g;
    g.SetKeys(colours, 8, alphas, 8);
    return g;
}

void BM_GradientEvaluateBlend(benchmark::State& state)
{
    const Gradient g = EightKeys();
    const std::vector<float> times = Times();
    std::vector<ColorRGBA32> out(kTimes);
    for (auto _ : state)
    {
        // kTimes must stay a multiple of 4: the last group starts at 999,996 and ends exactly at
        // the end of both arrays.
        for (int i = 0; i < kTimes; i += 4)
        {
            // EvaluateBlend is handed references to arrays of four, so the vectors' storage is
            // viewed that way in place and nothing is copied.
            const float (&lanes)[4] = *reinterpret_cast<const float(*)[4]>(times.data() + i);
            ColorRGBA32(&result)[4] = *reinterpret_cast<ColorRGBA32(*)[4]>(out.data() + i);
            g.EvaluateBlend(lanes, result);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTimes);
}
BENCHMARK(BM_GradientEvaluateBlend)->Unit(benchmark::kMillisecond);

// The same keys as floats: find the segment, mix, and pack to bytes.
void BM_GlmMixGradient(benchmark::State& state)
{
    const Gradient g = EightKeys();
    glm::vec3 colours[8];
    float alphas[8], colourTimes[8], alphaTimes[8];
    for (int i = 0; i < 8; ++i)
    {
        // The keys are read back from the gradient, so the peer blends the stored byte colours and
        // integer times and not the floats given to SetKeys.
        colours[i] = glm::vec3(g.m_Keys[i].r, g.m_Keys[i].g, g.m_Keys[i].b) / 255.0f;
        alphas[i] = g.m_Keys[i].a / 255.0f;
        colourTimes[i] = g.m_ColorTimes[i] / 65535.0f;
        alphaTimes[i] = g.m_AlphaTimes[i] / 65535.0f;
    }
    const std::vector<float> times = Times();
    std::vector<ColorRGBA32> out(kTimes);
    for (auto _ : state)
    {
        for (int i = 0; i < kTimes; ++i)
        {
            const float t = glm::clamp(times[i], 0.0f, 1.0f);
            // Starting at 1 and stopping at 7 keeps both c - 1 and c valid. For t = 0.5, key 3 at
            // 0.429 is passed and key 4 at 0.571 is not, so c = 4.
            int c = 1;
            while (c < 7 && colourTimes[c] < t)
                ++c;
            // Alpha keys have times of their own, so they need a second search.
            int a = 1;
            while (a < 7 && alphaTimes[a] < t)
                ++a;
            // The lower bound of 1e-5 keeps two keys at the same time from causing a division by
            // zero. For t = 0.5 the fraction is about 0.071 / 0.143 = 0.5.
            const float fc = (t - colourTimes[c - 1]) / glm::max(colourTimes[c] - colourTimes[c - 1], 1e-5f);
            const float fa = (t - alphaTimes[a - 1]) / glm::max(alphaTimes[a] - alphaTimes[a - 1], 1e-5f);
            const glm::vec3 rgb = glm::mix(colours[c - 1], colours[c], glm::clamp(fc, 0.0f, 1.0f)) * 255.0f;
            const float alpha = glm::mix(alphas[a - 1], alphas[a], glm::clamp(fa, 0.0f, 1.0f)) * 255.0f;
            // The casts drop the fraction, so 127.5 becomes 127.
            out[i] = ColorRGBA32(uint8_t(rgb.x), uint8_t(rgb.y), uint8_t(rgb.z), uint8_t(alpha));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTimes);
}
BENCHMARK(BM_GlmMixGradient)->Unit(benchmark::kMillisecond);

std::vector<Vector3f> LinePoints()
{
    // y runs 0, 0.2, 0.4, 0.05 and so on, so the line keeps bending and the corners have real
    // turns to join.
    std::vector<Vector3f> points(kLinePoints);
    for (int i = 0; i < kLinePoints; ++i)
        points[i] = Vector3f(float(i) * 0.1f, float((i * 37) % 11) * 0.05f, 5.0f + float(i % 7) * 0.01f);
    return points;
}

void BM_BuildLineGeometry(benchmark::State& state)
{
    LineParameters* parameters = NIMBO_NEW(LineParameters, kMemRenderer, kMemRenderer);
    parameters->numCornerVertices = int(state.range(0));
    const std::vector<Vector3f> points = LinePoints();
    // Sized with the same corner count the parameters hold, because BuildLineGeometry gets a bare
    // pointer and no buffer length.
    std::vector<LineVertex> vertices(GetLineVertexCount(kLinePoints, parameters->numCornerVertices, 0));
    Matrix4x4f identity;
    identity.SetIdentity();
    for (auto _ : state)
    {
        // Set back on each pass, so writing always begins at the start of the buffer.
        LineVertex* cursor = vertices.data();
        BuildLineGeometry(cursor, *parameters, identity, identity, points.data(), kLinePoints);
        benchmark::DoNotOptimize(cursor);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLinePoints);
    parameters->Release();
}
BENCHMARK(BM_BuildLineGeometry)->Arg(0)->Arg(4);

// The floor: two vertices per point offset along a fixed direction, no joins, colours or widths.
void BM_PlainLineStrip(benchmark::State& state)
{
    const std::vector<Vector3f> points = LinePoints();
    std::vector<LineVertex> vertices(2 * kLinePoints);
    for (auto _ : state)
    {
        LineVertex* v = vertices.data();
        for (int i = 0; i < kLinePoints; ++i)
        {
            const Vector3f& p = points[i];
            // Dividing by the point count less one makes u run from exactly 0 to exactly 1.
            const float u = float(i) / float(kLinePoints - 1);
            *v++ = LineVertex{Vector3f(p.x, p.y + 0.5f, p.z), ColorRGBA32(255, 255, 255, 255), Vector2f(u, 1.0f)};
            *v++ = LineVertex{Vector3f(p.x, p.y - 0.5f, p.z), ColorRGBA32(255, 255, 255, 255), Vector2f(u, 0.0f)};
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLinePoints);
}
BENCHMARK(BM_PlainLineStrip);
} // namespace
