#include "Runtime/Core/Math/MultiplyMatrices4x4.h"

#include "Runtime/Core/Math/Matrix4x4.h"

#include <emmintrin.h>

// Four columns at a time: column j of out is a's columns weighted by the four values of b's
// column j, summed left to right as the scalar product would. Both operands are read into
// registers before out is written, so out may be a or b.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    const __m128 a0 = _mm_loadu_ps(a.m_Data + 0);
    const __m128 a1 = _mm_loadu_ps(a.m_Data + 4);
    const __m128 a2 = _mm_loadu_ps(a.m_Data + 8);
    const __m128 a3 = _mm_loadu_ps(a.m_Data + 12);
    __m128 columns[4];
    for (int j = 0; j < 4; ++j)
    {
        const __m128 bj = _mm_loadu_ps(b.m_Data + j * 4);
        __m128 sum = _mm_mul_ps(a0, _mm_shuffle_ps(bj, bj, _MM_SHUFFLE(0, 0, 0, 0)));
        sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_shuffle_ps(bj, bj, _MM_SHUFFLE(1, 1, 1, 1))));
        sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_shuffle_ps(bj, bj, _MM_SHUFFLE(2, 2, 2, 2))));
        sum = _mm_add_ps(sum, _mm_mul_ps(a3, _mm_shuffle_ps(bj, bj, _MM_SHUFFLE(3, 3, 3, 3))));
        columns[j] = sum;
    }
    for (int j = 0; j < 4; ++j)
        _mm_storeu_ps(out.m_Data + j * 4, columns[j]);
}
