// Light-probe interpolation for 10,000 renderers over 1,000 probes (a 10 x 10 x 10 lattice, each
// cell split into six tetrahedra: 4,374 cells), every renderer moving a little each iteration and
// starting its walk from the cell it found the last time; beside the peer: a brute-force search
// of the nearest four probes of each renderer over the same probes, weighted by inverse distance.
// Counters: renderers and probes, mean walk start-to-end changes per renderer, and a checksum of
// the summed red constant terms (the same every run).
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightProbesTestSupport.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace
{
// Times two ways of blending probe lighting for the same moving points: a cell walk that remembers
// where each point ended, and a full scan over the probes. Both benchmarks build the same probe
// object and the same start points from fixed inputs, then advance a frame number once per pass to
// shift the points. Inside the loop only the positions are derived and the blends summed; building
// and destroying the probes stay outside it. This initializer registers the needed classes before
// either benchmark body runs, and its comma expression ends in true.
const bool s_LightProbesBenchmarkClasses = (AddClassListRegistrar(&RegisterTextureClasses),
                                            AddClassListRegistrar(&RegisterShaderClasses),
                                            AddClassListRegistrar(&RegisterRenderingClasses), true);

constexpr int kLightProbeLattice = 10;
constexpr int kLightProbeBenchmarkRenderers = 10000;

int LightProbeLatticeIndex(int x, int y, int z)
{
    // x varies fastest, then y, then z, which must match the push order of the positions in
    // MakeLatticeProbeData. For example (1, 2, 3) gives (3 * 10 + 2) * 10 + 1 = 321.
    return (z * kLightProbeLattice + y) * kLightProbeLattice + x;
}

// Each lattice cube split into the six tetrahedra along its main diagonal; neighbours matched by
// shared faces, hull faces pointing back at their own cell (no renderer leaves the lattice).
LightProbeData MakeLatticeProbeData()
{
    LightProbeData data;
    for (int z = 0; z < kLightProbeLattice; ++z)
        for (int y = 0; y < kLightProbeLattice; ++y)
            for (int x = 0; x < kLightProbeLattice; ++x)
                data.m_Positions.push_back(Vector3f(float(x), float(y), float(z)));
    data.m_Tetrahedralization.m_HullRays.resize_initialized(data.m_Positions.size());
    // Each row is an order in which to step along the axes from a cube's lowest corner to its
    // highest. Row {0, 2, 1} visits (0,0,0), (1,0,0), (1,0,1), (1,1,1). Because every cube is cut
    // along the same diagonal direction, touching cubes split their common side into the same two
    // triangles, so the face lookup can pair them.
    static constexpr int kAxisOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    std::map<std::array<int, 3>, std::pair<int, int>> faces; // sorted face -> (cell, opposite vertex)
    for (int z = 0; z + 1 < kLightProbeLattice; ++z)
        for (int y = 0; y + 1 < kLightProbeLattice; ++y)
            for (int x = 0; x + 1 < kLightProbeLattice; ++x)
                for (const auto& order : kAxisOrders)
                {
                    int corner[3] = {x, y, z};
                    Tetrahedron cell;
                    cell.indices[0] = LightProbeLatticeIndex(corner[0], corner[1], corner[2]);
                    for (int step = 0; step < 3; ++step)
                    {
                        ++corner[order[step]];
                        cell.indices[step + 1] = LightProbeLatticeIndex(corner[0], corner[1], corner[2]);
                    }
                    const Vector3f* p = data.m_Positions.data();
                    cell.matrix = MakeInnerTetrahedronMatrix(p[cell.indices[0]], p[cell.indices[1]],
                                                             p[cell.indices[2]], p[cell.indices[3]]);
                    // Read before the push_back, so the size equals the index this cell is about
                    // to get.
                    const int self = int(data.m_Tetrahedralization.m_Tetrahedra.size());
                    // Starting value for all four links; a link is replaced only when a second
                    // cell with the same face turns up.
                    for (int i = 0; i < 4; ++i)
                        cell.neighbors[i] = self;
                    data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
                    for (int i = 0; i < 4; ++i)
                    {
                        // Face i leaves out vertex i, so neighbors[i] is the cell across from that
                        // vertex.
                        std::array<int, 3> face;
                        for (int j = 0, n = 0; j < 4; ++j)
                            if (j != i)
                                face[size_t(n++)] = cell.indices[j];
                        // Two cells may list a common face in different vertex orders; sorting
                        // gives both the same key.
                        std::sort(face.begin(), face.end());
                        const auto found = faces.find(face);
                        if (found == faces.end())
                            faces.emplace(face, std::make_pair(self, i));
                        else
                        {
                            // The second cell to reach a face writes both directions of the link,
                            // since the first had no partner yet when it was stored.
                            data.m_Tetrahedralization.m_Tetrahedra[size_t(self)].neighbors[i] = found->second.first;
                            data.m_Tetrahedralization.m_Tetrahedra[size_t(found->second.first)]
                                .neighbors[found->second.second] = self;
                        }
                    }
                }
    return data;
}

std::vector<Vector3f> MakeLightProbeRendererPositions()
{
    std::vector<Vector3f> positions;
    // The fixed seed makes the sequence repeatable, and the unsigned multiply and add wrap modulo
    // 2^32 by definition.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the result lies in [0, 1).
        return float(seed >> 8) / float(1u << 24);
    };
    // Coordinates fall between 0.5 and 8.5. With a shift of at most 0.2 they stay well within the
    // lattice's 0 to 9 span.
    for (int i = 0; i < kLightProbeBenchmarkRenderers; ++i)
        positions.push_back(Vector3f(0.5f + 8.0f * next(), 0.5f + 8.0f * next(), 0.5f + 8.0f * next()));
    return positions;
}

// A small back-and-forth motion: the same positions every run.
Vector3f MovedLightProbeRendererPosition(const Vector3f& base, int frame)
{
    // The offset climbs from 0 to 0.2 and returns over eight frames: frame 3 gives 0.15, frame 4
    // gives 0.2, frame 6 gives 0.1. Successive frames thus differ by 0.05 in x and in z.
    const float offset = 0.05f * float(frame % 8 < 4 ? frame % 8 : 8 - frame % 8);
    return Vector3f(base.x + offset, base.y, base.z - offset);
}

// The caller must destroy the returned object, as both benchmarks do with DestroyObjectChecked.
LightProbes* MakeLatticeProbes()
{
    EnsureObjectModelInitialized();
    auto* probes = static_cast<LightProbes*>(
        Object::Produce(TypeOf<LightProbes>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    probes->Reset();
    dynamic_array<SphericalHarmonicsL2> coefficients =
        MakeConstantProbeCoefficients(kLightProbeLattice * kLightProbeLattice * kLightProbeLattice, 0, 0, 0);
    // Values run from 0 to 1 in sixteenths, which floats hold exactly; probe 20 gets 3 * 0.0625 =
    // 0.1875. The period of 17 does not line up with rows of 10, so neighbouring rows differ.
    for (size_t i = 0; i < coefficients.size(); ++i)
        coefficients[i].GetCoefficient(0, 0) = float(i % 17) * 0.0625f;
    probes->SetData(MakeLatticeProbeData(), coefficients, dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
    return probes;
}

void BM_LightProbesTetrahedralWalkCachedStarts(benchmark::State& state)
{
    if (!s_LightProbesBenchmarkClasses)
        return;
    LightProbes* probes = MakeLatticeProbes();
    const std::vector<Vector3f> bases = MakeLightProbeRendererPositions();
    // The cells outlive each pass, so one frame's result is the next frame's start. No cell has
    // index -1, so the first lookup that finds a cell counts as a change.
    std::vector<int> cells(bases.size(), -1);
    int frame = 0;
    double checksum = 0.0;
    int64_t changes = 0;
    for (auto _ : state)
    {
        checksum = 0.0;
        ++frame;
        for (size_t r = 0; r < bases.size(); ++r)
        {
            const int before = cells[r];
            SphericalHarmonicsL2 sh;
            probes->InterpolateProbeSH(MovedLightProbeRendererPosition(bases[r], frame), cells[r], 1.0f, sh);
            // Compares only the two ends of a walk: crossing three cells adds one, and returning
            // to the start adds none.
            changes += cells[r] != before;
            checksum += sh.GetCoefficient(0, 0);
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["renderers"] = kLightProbeBenchmarkRenderers;
    state.counters["probes"] = probes->GetProbeCount();
    state.counters["cells"] = probes->GetTetrahedraCount();
    // The lower bound of 1 keeps the division defined if no iteration ran.
    state.counters["cellChangesPerRenderer"] =
        double(changes) / double(std::max<int64_t>(1, state.iterations() * kLightProbeBenchmarkRenderers));
    state.counters["checksum"] = checksum;
    state.SetItemsProcessed(state.iterations() * kLightProbeBenchmarkRenderers);
    DestroyObjectChecked(probes, true);
}
BENCHMARK(BM_LightProbesTetrahedralWalkCachedStarts);

// Peer: for each renderer the four nearest probes by a full scan, weighted by inverse distance.
void BM_NearestFourProbesBruteForcePeer(benchmark::State& state)
{
    if (!s_LightProbesBenchmarkClasses)
        return;
    LightProbes* probes = MakeLatticeProbes();
    const std::vector<Vector3f> bases = MakeLightProbeRendererPositions();
    const Vector3f* positions = probes->GetPositions();
    const SphericalHarmonicsL2* baked = probes->GetBakedCoefficients();
    const int count = probes->GetProbeCount();
    int frame = 0;
    double checksum = 0.0;
    for (auto _ : state)
    {
        checksum = 0.0;
        ++frame;
        for (const Vector3f& base : bases)
        {
            const Vector3f position = MovedLightProbeRendererPosition(base, frame);
            int nearest[4] = {0, 0, 0, 0};
            // The largest squared distance possible here is below 3 * 81 = 243, so the first four
            // probes always displace these starting values.
            float distances[4] = {1e30f, 1e30f, 1e30f, 1e30f};
            for (int p = 0; p < count; ++p)
            {
                const Vector3f d = positions[p] - position;
                // Squared distances sort the same way as real ones, so the square root is needed
                // only for the four winners.
                float distance = Dot(d, d);
                int index = p;
                // Keeps the slots in ascending order by carrying each displaced entry onward.
                // Inserting 5 into {1, 4, 9, 16} swaps out 9, then 16, leaving {1, 4, 5, 9}. On a
                // tie the earlier probe keeps its slot.
                for (int k = 0; k < 4; ++k)
                    if (distance < distances[k])
                    {
                        std::swap(distance, distances[k]);
                        std::swap(index, nearest[k]);
                    }
            }
            float total = 0.0f;
            float weights[4];
            // The small term keeps the weight finite when a renderer sits exactly on a probe;
            // without it infinity over infinity would turn the blend into NaN.
            for (int k = 0; k < 4; ++k)
                total += weights[k] = 1.0f / (std::sqrt(distances[k]) + 1e-6f);
            SphericalHarmonicsL2 sh;
            sh.SetZero();
            // Dividing by the total makes the weights add up to 1, apart from rounding. Distances
            // 1, 1, 2, 2 give roughly 1/3, 1/3, 1/6, 1/6.
            for (int k = 0; k < 4; ++k)
                sh.AddWeighted(baked[nearest[k]], weights[k] / total);
            checksum += sh.GetCoefficient(0, 0);
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["renderers"] = kLightProbeBenchmarkRenderers;
    state.counters["probes"] = count;
    // Holds the last pass only. It need not equal the walk's checksum, because the two methods
    // weight the probes differently.
    state.counters["checksum"] = checksum;
    state.SetItemsProcessed(state.iterations() * kLightProbeBenchmarkRenderers);
    DestroyObjectChecked(probes, true);
}
BENCHMARK(BM_NearestFourProbesBruteForcePeer);
} // namespace
