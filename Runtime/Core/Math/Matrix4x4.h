#pragma once
// Column-major 4x4 float matrix (element index = column * 4 + row): columns 0-2 are the x, y
// and z axes, elements 12-14 the translation, element 15 w. Column vectors: M * v transforms v
// and A * B applies B first. Builders for transforms and projections (field of view in
// degrees, every other angle in radians), inversion, scale classification, comparison and
// array transforms. Plain value type and pure functions: no allocation, any thread.
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

#include <type_traits>

class Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() = default;

    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    float Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Matrix4x4f& SetIdentity();
    // Upper-left 3x3 from m, no translation, w = 1.
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& m);
    float GetDeterminant() const;
    Matrix4x4f& operator*=(const Matrix4x4f& b);

    Matrix4x4f& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisRows(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    Matrix4x4f& SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y,
                                   const Vector3f& z);
    Matrix4x4f& SetScale(const Vector3f& s);
    // M * diag(s, 1).
    Matrix4x4f& Scale(const Vector3f& s);
    // M * T(t).
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& q, const Vector3f& scale);
    // R(q)^-1 * T(-position): the inverse of SetTR for a unit q.
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& q);

    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotan, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float y0, float y1, float zNear, float zFar);
    // Moves the clip planes of an orthographic or perspective projection, keeping its edges.
    Matrix4x4f& AdjustDepthRange(float oldNear, float newNear, float newFar);

    Matrix4x4f& Transpose();
    bool IsIdentity(float epsilon) const;

    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return {m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]};
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return {m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z};
    }

    // Stored row by row ("e00", "e01", ... "e33") although memory holds columns.
    static constexpr const char* GetTypeString() { return "Matrix4x4f"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static constexpr const char* kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                   "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(Get(row, column), kNames[row * 4 + column]);
    }
};

static_assert(sizeof(Matrix4x4f) == 64);
static_assert(std::is_trivially_copyable_v<Matrix4x4f> && std::is_standard_layout_v<Matrix4x4f>);

// out = a * b for affine a and b: rows 0-2 computed, row 3 set to (0, 0, 0, 1). out may be a or b.
void Matrix3x4MultiplyAffine(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

// Inverse of an affine matrix; out may be in. A 3x3 part whose determinant squared is
// below 1e-25 gives all zeros and false.
bool InvertMatrix4x4Affine(const Matrix4x4f& in, Matrix4x4f& out);
// General inverse with partial pivoting; out may be in. Only an exactly zero pivot fails:
// then out is all zeros and the result false.
bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out);

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon);

enum MatrixScaleClass
{
    kNoScale = 0,
    kUniformScale = 1,
    kNonUniformScale = 2
};
// Classifies the scale of the 3x3 part as a MatrixScaleClass value.
int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon);

// 3x3 part times each direction. in and out may be the same array.
void TransformDirectionArray(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
// Strides are in bytes; each element is three floats. A count of zero or less does nothing.
void TransformDirectionArrayStrided(const Matrix4x4f& m, const float* in, int inStride, float* out,
                                    int outStride, int count);
void TransformPointArrayStrided(const Matrix4x4f& m, const float* in, int inStride, float* out, int outStride,
                                int count);
