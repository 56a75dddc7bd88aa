// Renderer-bounds transforms and culling plane tests over 100,000 boxes, ours beside glm 0.9.9
// and Eigen 3.4 (AlignedBox) doing the same work.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <vector>

namespace
{
// Measures two steps of visibility culling, moving boxes by a matrix and testing them against
// frustum planes, in the engine's code and in other maths libraries. Boxes, matrix and planes come
// from shared makers with fixed values, and the peers convert them to their own types before
// timing starts, so each case in a group works on equal input. Transform cases write to an output
// array the compiler must treat as read; plane cases add up the number of visible boxes.
constexpr int kBoxCount = 100000;

// The seed is fixed, so every case gets the same boxes: centres from -100 to 100 and half-sizes
// from 0 to 3 on each axis.
std::vector<AABB> MakeBoxes()
{
    std::vector<AABB> boxes(kBoxCount);
    uint32_t seed = 12345;
    auto next = [&]
    {
        // The seed wraps at 2^32. Dropping 8 bits leaves 24, which a float holds exactly, and
        // dividing by 2^24 gives a value from 0 up to but not including 1.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (AABB& box : boxes)
        box = AABB(Vector3f(next() * 200 - 100, next() * 200 - 100, next() * 200 - 100),
                   Vector3f(next() * 3, next() * 3, next() * 3));
    return boxes;
}

// Combines a turn about all three axes with uneven scale and an offset, so no case can gain from a
// matrix full of zeros.
Matrix4x4f MakeMatrix()
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(3, -2, 7), EulerToQuaternion(Vector3f(0.4f, 1.1f, -0.3f)), Vector3f(1.5f, 2, 0.75f));
    return m;
}

void BM_TransformAABB(benchmark::State& state)
{
    const std::vector<AABB> boxes = MakeBoxes();
    std::vector<AABB> out(kBoxCount);
    // A copy of its own, as the peers' matrices are, so that no write through out may alias it.
    Matrix4x4f m;
    m = MakeMatrix();
    for (auto _ : state)
    {
        for (int i = 0; i < kBoxCount; ++i)
            TransformAABB(boxes[i], m, out[i]);
        // Makes the array's address escape; together with the clobber after it, the compiler has
        // to carry out the writes in every iteration.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}
BENCHMARK(BM_TransformAABB);

// Centre and half-size, the same form as AABB, so glm starts from equal data.
struct GlmBox
{
    glm::vec3 center, extent;
};

void BM_TransformAABB_Glm(benchmark::State& state)
{
    const std::vector<AABB> source = MakeBoxes();
    std::vector<GlmBox> boxes(kBoxCount), out(kBoxCount);
    for (int i = 0; i < kBoxCount; ++i)
        boxes[i] = {glm::vec3(source[i].m_Center.x, source[i].m_Center.y, source[i].m_Center.z),
                    glm::vec3(source[i].m_Extent.x, source[i].m_Extent.y, source[i].m_Extent.z)};
    const Matrix4x4f ours = MakeMatrix();
    glm::mat4 m;
    // glm indexes by column first while Get takes the row first. Mixing them up would transpose
    // the matrix and move the offset out of the last column.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m[c][r] = ours.Get(r, c);
    for (auto _ : state)
    {
        for (int i = 0; i < kBoxCount; ++i)
        {
            const glm::mat3 linear(m);
            // Half-sizes go through absolute values so that the new box covers all eight turned
            // corners. For a quarter turn with x' = -y, a half-size of 2 on y becomes |-1| * 2 = 2
            // on x, where the signed matrix would give -2.
            const glm::mat3 absLinear(glm::abs(linear[0]), glm::abs(linear[1]), glm::abs(linear[2]));
            // The 1 in w applies the offset to the centre; the half-size must not receive it.
            out[i].center = glm::vec3(m * glm::vec4(boxes[i].center, 1.0f));
            out[i].extent = absLinear * boxes[i].extent;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}
BENCHMARK(BM_TransformAABB_Glm);

void BM_TransformAABB_Eigen(benchmark::State& state)
{
    const std::vector<AABB> source = MakeBoxes();
    std::vector<Eigen::AlignedBox3f> boxes(kBoxCount), out(kBoxCount);
    for (int i = 0; i < kBoxCount; ++i)
    {
        // Eigen's box stores its lowest and highest corners, so centre and half-size are converted
        // here, outside the timing.
        const Vector3f min = source[i].GetMin(), max = source[i].GetMax();
        boxes[i] =
            Eigen::AlignedBox3f(Eigen::Vector3f(min.x, min.y, min.z), Eigen::Vector3f(max.x, max.y, max.z));
    }
    const Matrix4x4f ours = MakeMatrix();
    // Just the top three rows are copied below; the identity supplies the last row, 0 0 0 1, that
    // an affine transform has.
    Eigen::Affine3f m = Eigen::Affine3f::Identity();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            m.matrix()(r, c) = ours.Get(r, c);
    for (auto _ : state)
    {
        for (int i = 0; i < kBoxCount; ++i)
            out[i] = boxes[i].transformed(m);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}
BENCHMARK(BM_TransformAABB_Eigen);

// Fills the caller's six planes from a projection with no camera transform. The boxes lie on all
// sides of the origin, so the tests meet both visible and rejected ones.
void MakeFrustum(Plane planes[6])
{
    Matrix4x4f projection;
    projection.SetPerspective(60, 16.0f / 9.0f, 0.3f, 150);
    ExtractProjectionPlanes(projection, planes);
}

void BM_IntersectAABBOptimizedPlanes(benchmark::State& state)
{
    const std::vector<AABB> boxes = MakeBoxes();
    Plane planes[6];
    MakeFrustum(planes);
    OptimizedPlanes groups[2];
    // The packing happens once, before timing. The count it returns, not 6, goes to the test along
    // with the groups.
    const int padded = PrepareOptimizedPlanes(planes, 6, groups);
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : boxes)
            visible += IntersectAABBOptimizedPlanes(box, groups, padded);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}
BENCHMARK(BM_IntersectAABBOptimizedPlanes);

// Runs the test on the plain plane array, to show what the packed groups above gain or cost.
void BM_IntersectAABBPlanes(benchmark::State& state)
{
    const std::vector<AABB> boxes = MakeBoxes();
    Plane planes[6];
    MakeFrustum(planes);
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : boxes)
            visible += IntersectAABBPlanes(box, planes, 6);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}
BENCHMARK(BM_IntersectAABBPlanes);

void BM_IntersectAABBPlanes_Glm(benchmark::State& state)
{
    const std::vector<AABB> source = MakeBoxes();
    std::vector<GlmBox> boxes(kBoxCount);
    for (int i = 0; i < kBoxCount; ++i)
        boxes[i] = {glm::vec3(source[i].m_Center.x, source[i].m_Center.y, source[i].m_Center.z),
                    glm::vec3(source[i].m_Extent.x, source[i].m_Extent.y, source[i].m_Extent.z)};
    Plane ours[6];
    MakeFrustum(ours);
    glm::vec4 planes[6];
    // The normal goes in x, y, z and the distance in w, the layout the test below reads.
    for (int i = 0; i < 6; ++i)
        planes[i] = glm::vec4(ours[i].normal.x, ours[i].normal.y, ours[i].normal.z, ours[i].distance);
    for (auto _ : state)
    {
        int visible = 0;
        for (const GlmBox& box : boxes)
        {
            bool inside = true;
            for (const glm::vec4& plane : planes)
            {
                const glm::vec3 normal(plane);
                // Measures the box's farthest point along the normal; if even that is behind the
                // plane, the whole box is out. With normal (1,0,0) and distance 0, a centre x of
                // -2 and half-size 1.5 give -0.5, so it is rejected; half-size 2.5 gives 0.5 and
                // passes. Exactly 0, a touching box, also passes.
                if (glm::dot(glm::abs(normal), box.extent) + glm::dot(normal, box.center) + plane.w < 0.0f)
                {
                    inside = false;
                    // One rejecting plane settles the matter, so a visible box costs all six tests
                    // and a rejected one often fewer.
                    break;
                }
            }
            visible += inside;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}
BENCHMARK(BM_IntersectAABBPlanes_Glm);
} // namespace
