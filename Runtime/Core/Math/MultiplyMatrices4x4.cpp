#include "Runtime/Core/Math/MultiplyMatrices4x4.h"

#include "Runtime/Core/Math/Matrix4x4.h"

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    float result[16];
    for (int column = 0; column < 4; ++column)
    {
        const float* bc = b.m_Data + column * 4;
        for (int row = 0; row < 4; ++row)
            result[column * 4 + row] = a.m_Data[row] * bc[0] + a.m_Data[4 + row] * bc[1] +
                                       a.m_Data[8 + row] * bc[2] + a.m_Data[12 + row] * bc[3];
    }
    for (int i = 0; i < 16; ++i)
        out.m_Data[i] = result[i];
}
