// Matrix multiply and inverse beside plain scalar reference loops over the same inputs.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace
{
// Times the library's 4x4 multiply and its general and affine inverses against plain loops, all
// fed from one array of 256 matrices that the first call to Inputs builds ahead of the timed loop.
// The multiply rows walk neighbouring pairs, which gives 255 products per iteration, while the
// inverse rows visit all 256 matrices. Results go through DoNotOptimize, which keeps the compiler
// from dropping work whose output nobody reads.
constexpr int kCount = 256;

std::array<Matrix4x4f, kCount> MakeInputs()
{
    std::array<Matrix4x4f, kCount> inputs;
    for (int i = 0; i < kCount; ++i)
    {
        const float f = static_cast<float>(i);
        const Vector3f euler(0.01f * f, 0.02f * f, 0.03f * f);
        // Scale x runs from 1 to 3.55 while y and z stay at 2 and 0.5, so no scale is zero and the
        // inputs suit both the general and the affine inverse. At i = 100 the position is (100,
        // -100, 50) and the scale (2, 2, 0.5).
        inputs[i].SetTRS(Vector3f(f, -f, 0.5f * f), EulerToQuaternion(euler),
                         Vector3f(1.0f + 0.01f * f, 2, 0.5f));
    }
    return inputs;
}

const std::array<Matrix4x4f, kCount>& Inputs()
{
    static const std::array<Matrix4x4f, kCount> inputs = MakeInputs();
    return inputs;
}

// Column-major: row r of column c sits at c * 4 + r, so out[6] is a[2] * b[4] + a[6] * b[5] +
// a[10] * b[6] + a[14] * b[7]. out must not overlap a or b, whose elements are still read after
// the first writes.
void ReferenceMultiply(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

// Textbook Gauss-Jordan on a row-major copy with full-row pivot search.
bool ReferenceInvert(const float* in, float* out)
{
    // The left half starts as the input and the right half as the identity; the row operations
    // that turn the left into the identity turn the right into the inverse.
    float a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            a[r][c] = in[c * 4 + r];
            a[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    for (int col = 0; col < 4; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        // Only an exact zero counts as singular, and out is still unwritten at this point.
        if (a[pivot][col] == 0.0f)
            return false;
        for (int c = 0; c < 8; ++c)
            std::swap(a[col][c], a[pivot][c]);
        const float inv = 1.0f / a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] *= inv;
        for (int r = 0; r < 4; ++r)
            if (r != col)
            {
                // Saved first, because the step with c == col overwrites a[r][col] while later
                // columns still need the factor.
                const float f = a[r][col];
                for (int c = 0; c < 8; ++c)
                    a[r][c] -= f * a[col][c];
            }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = a[r][c + 4];
    return true;
}

void BM_MultiplyMatrices4x4(benchmark::State& state)
{
    const auto& in = Inputs();
    Matrix4x4f out;
    for (auto _ : state)
        for (int i = 0; i + 1 < kCount; ++i)
        {
            MultiplyMatrices4x4(in[i], in[i + 1], out);
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}

void BM_ReferenceMultiply(benchmark::State& state)
{
    const auto& in = Inputs();
    Matrix4x4f out;
    for (auto _ : state)
        for (int i = 0; i + 1 < kCount; ++i)
        {
            ReferenceMultiply(in[i].m_Data, in[i + 1].m_Data, out.m_Data);
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(state.iterations() * (kCount - 1));
}

void BM_InvertMatrix4x4Full(benchmark::State& state)
{
    const auto& in = Inputs();
    Matrix4x4f out;
    for (auto _ : state)
        for (const Matrix4x4f& m : in)
        {
            benchmark::DoNotOptimize(InvertMatrix4x4Full(m, out));
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_InvertMatrix4x4Affine(benchmark::State& state)
{
    const auto& in = Inputs();
    Matrix4x4f out;
    for (auto _ : state)
        for (const Matrix4x4f& m : in)
        {
            benchmark::DoNotOptimize(InvertMatrix4x4Affine(m, out));
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_ReferenceInvert(benchmark::State& state)
{
    const auto& in = Inputs();
    Matrix4x4f out;
    for (auto _ : state)
        for (const Matrix4x4f& m : in)
        {
            benchmark::DoNotOptimize(ReferenceInvert(m.m_Data, out.m_Data));
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(state.iterations() * kCount);
}
} // namespace

BENCHMARK(BM_MultiplyMatrices4x4);
BENCHMARK(BM_ReferenceMultiply);
BENCHMARK(BM_InvertMatrix4x4Full);
BENCHMARK(BM_InvertMatrix4x4Affine);
BENCHMARK(BM_ReferenceInvert);
