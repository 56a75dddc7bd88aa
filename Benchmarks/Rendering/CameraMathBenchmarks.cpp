// The four-column matrix product beside the plain scalar triple loop of the same product, and
// the frustum plane extraction, each over a million matrices.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr size_t kMatrixCount = 1000000;

// Built on the first call and shared by the benchmarks below, which call it before their timed
// loops so that the build is not measured.
const std::vector<Matrix4x4f>& Matrices()
{
    static const std::vector<Matrix4x4f> matrices = [] {
        std::vector<Matrix4x4f> list(kMatrixCount);
        for (size_t i = 0; i < list.size(); ++i)
        {
            // The three periods 90, 7 and 13 share no factor, so inputs repeat only after 8190
            // matrices. Matrix 100 gets a field of view of 40, a far plane of 102 and 9 in element
            // (0, 3).
            list[i].SetPerspective(30.0f + static_cast<float>(i % 90), 1.5f, 0.1f, 100.0f + static_cast<float>(i % 7));
            list[i].Get(0, 3) = static_cast<float>(i % 13);
        }
        return list;
    }();
    return matrices;
}

void ScalarMultiply(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // The product is gathered here first, so out may be the same matrix as a or b.
    float result[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            // Storage is column by column: row 1, column 2 lands in result[9] as a[1]*b[8] +
            // a[5]*b[9] + a[9]*b[10] + a[13]*b[11].
            for (int k = 0; k < 4; ++k)
                sum += a.m_Data[k * 4 + row] * b.m_Data[column * 4 + k];
            result[column * 4 + row] = sum;
        }
    for (int i = 0; i < 16; ++i)
        out.m_Data[i] = result[i];
}

// The function is a template argument, so both variants run the same loop over the same inputs and
// differ only in the multiply.
template <void (*Multiply)(const Matrix4x4f&, const Matrix4x4f&, Matrix4x4f&)>
void BM_Multiply(benchmark::State& state)
{
    const std::vector<Matrix4x4f>& matrices = Matrices();
    std::vector<Matrix4x4f> out(matrices.size());
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    for (auto _ : state)
    {
        for (size_t i = 0; i < matrices.size(); ++i)
            Multiply(matrices[i], view, out[i]);
        // The output is never read, so the escaped pointer and the memory clobber keep the stores
        // from being removed.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(matrices.size()));
}
BENCHMARK(BM_Multiply<MultiplyMatrices4x4>)->Name("MultiplyMatrices4x4/Simd")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Multiply<ScalarMultiply>)->Name("MultiplyMatrices4x4/ScalarTripleLoop")->Unit(benchmark::kMillisecond);

void BM_ExtractProjectionPlanes(benchmark::State& state)
{
    const std::vector<Matrix4x4f>& matrices = Matrices();
    // Allocated before timing; matrix i owns the kPlaneFrustumNum planes starting at i *
    // kPlaneFrustumNum.
    std::vector<Plane> planes(matrices.size() * kPlaneFrustumNum);
    for (auto _ : state)
    {
        for (size_t i = 0; i < matrices.size(); ++i)
            ExtractProjectionPlanes(matrices[i], &planes[i * kPlaneFrustumNum]);
        benchmark::DoNotOptimize(planes.data());
        benchmark::ClobberMemory();
    }
    // Items are matrices here, not planes.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(matrices.size()));
}
BENCHMARK(BM_ExtractProjectionPlanes)->Unit(benchmark::kMillisecond);
} // namespace
