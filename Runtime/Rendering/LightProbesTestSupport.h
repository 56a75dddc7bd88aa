#pragma once
// Hand-made probe data for tests, the data-folder builder and the fuzz seeds: one tetrahedron
// with an outer cell on each of its four faces. Each outer cell's polynomial moves its face
// outwards along the face normal (quadratic form with a = 0, so t is the distance beyond the
// face). Header-only.
#include "Runtime/Rendering/LightProbes.h"

#include <cmath>

// The left 3 x 3 part maps (position - p3) to the first three barycentric weights.
inline Matrix3x4f MakeInnerTetrahedronMatrix(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2,
                                             const Vector3f& p3)
{
    const Vector3f c0 = p0 - p3, c1 = p1 - p3, c2 = p2 - p3;
    // Rows of the inverse of the matrix with columns c0, c1, c2.
    const Vector3f r0 = Cross(c1, c2), r1 = Cross(c2, c0), r2 = Cross(c0, c1);
    const float determinant = Dot(c0, r0);
    Matrix3x4f m;
    const Vector3f rows[3] = {r0, r1, r2};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.Get(row, column) = rows[row][column] / determinant;
    return m;
}

inline LightProbeData MakeOneTetrahedronProbeData(const Vector3f (&p)[4], int outerForm = -2)
{
    LightProbeData data;
    for (int i = 0; i < 4; ++i)
        data.m_Positions.push_back(p[i]);
    const Vector3f centre = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
    for (int i = 0; i < 4; ++i)
        data.m_Tetrahedralization.m_HullRays.push_back(Normalize(p[i] - centre));
    Tetrahedron inner;
    for (int i = 0; i < 4; ++i)
    {
        inner.indices[i] = i;
        inner.neighbors[i] = 1 + i;
    }
    inner.matrix = MakeInnerTetrahedronMatrix(p[0], p[1], p[2], p[3]);
    data.m_Tetrahedralization.m_Tetrahedra.push_back(inner);
    for (int face = 0; face < 4; ++face)
    {
        int v[3], n = 0;
        for (int i = 0; i < 4; ++i)
            if (i != face)
                v[n++] = i;
        // (p2 - p0) x (p1 - p0) must point away from the opposite vertex.
        Vector3f normal = Cross(p[v[2]] - p[v[0]], p[v[1]] - p[v[0]]);
        if (Dot(normal, p[face] - p[v[0]]) > 0.0f)
        {
            const int swap = v[1];
            v[1] = v[2];
            v[2] = swap;
            normal = -normal;
        }
        normal = Normalize(normal);
        Tetrahedron outer;
        for (int j = 0; j < 3; ++j)
        {
            outer.indices[j] = v[j];
            // Across the edge without v[j] lies the hull face without v[j].
            outer.neighbors[j] = 1 + v[j];
        }
        outer.indices[3] = outerForm;
        outer.neighbors[3] = 0;
        // a = 0, b = -1, c = distance beyond the face: t = c.
        outer.matrix.Get(1, 3) = -1.0f;
        for (int column = 0; column < 3; ++column)
            outer.matrix.Get(2, column) = normal[column];
        outer.matrix.Get(2, 3) = -Dot(normal, p[v[0]]);
        data.m_Tetrahedralization.m_Tetrahedra.push_back(outer);
    }
    return data;
}

// count coefficient sets with only the constant terms (r, g, b).
inline dynamic_array<SphericalHarmonicsL2> MakeConstantProbeCoefficients(int count, float r, float g, float b)
{
    dynamic_array<SphericalHarmonicsL2> coefficients(kMemTempAlloc);
    coefficients.resize_uninitialized(size_t(count));
    for (SphericalHarmonicsL2& sh : coefficients)
    {
        sh.SetZero();
        sh.GetCoefficient(0, 0) = r;
        sh.GetCoefficient(1, 0) = g;
        sh.GetCoefficient(2, 0) = b;
    }
    return coefficients;
}

// Four constant coefficient sets: the first probe's red 1, the other three blue 1.
inline dynamic_array<SphericalHarmonicsL2> MakeRedToBlueProbeCoefficients()
{
    dynamic_array<SphericalHarmonicsL2> coefficients = MakeConstantProbeCoefficients(4, 0.0f, 0.0f, 1.0f);
    coefficients[0].GetCoefficient(0, 0) = 1.0f;
    coefficients[0].GetCoefficient(2, 0) = 0.0f;
    return coefficients;
}

// A LightProbes asset named "Scene Light Probes" whose probes are one tetrahedron over the four
// positions, with the given coefficients and no occlusion.
inline LightProbes* MakeSceneLightProbes(const Vector3f (&positions)[4],
                                         const dynamic_array<SphericalHarmonicsL2>& coefficients)
{
    auto* probes = static_cast<LightProbes*>(
        Object::Produce(TypeOf<LightProbes>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    probes->Reset();
    probes->SetName("Scene Light Probes");
    probes->SetData(MakeOneTetrahedronProbeData(positions), coefficients,
                    dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
    return probes;
}
