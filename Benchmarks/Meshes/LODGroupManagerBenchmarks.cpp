// One camera's LOD selection over 10,000 groups of three levels (heights 0.6, 0.3 and 0.1 at
// spread positions and sizes), without and with a cross-fade width on every level: ours is
// LODGroupManager::GetLODDataForCamera, recomputing on every call; the peer is the same selection
// (distance, bias, the level switch distances, the fade width) as a plain loop over glm 0.9.9
// vectors. Counters: groups per second and the share of groups showing a level.
#include "Runtime/Meshes/LODGroup.h"
#include "Runtime/Meshes/LODGroupManager.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <cmath>
#include <vector>

namespace
{
// Both benchmarks draw on the same spots from MakeSpots and the same heights, fade width, camera
// position and field of view, so their "shown" shares can be set against each other. One goes
// through Fixture, which enters every spot into a LODGroupManager; the other turns the spots into
// PeerGroup records whose distances are worked out before timing starts. The argument 0 or 1
// switches the cross-fade off or on. In both, the count of shown groups is taken inside the timed
// loop.
constexpr int kGroupCount = 10000;

// Runs during static initialisation, so the mesh classes are listed before a Fixture brings the
// object model up.
const bool s_ClassesAdded = (AddClassListRegistrar(&RegisterMeshClasses), true);

struct GroupSpot
{
    Vector3f position;
    float size;
};

// The seed is fixed, so every call returns the same spots and both benchmarks select over equal
// data.
std::vector<GroupSpot> MakeSpots()
{
    std::vector<GroupSpot> spots(kGroupCount);
    uint32_t seed = 2024;
    auto next = [&]
    {
        // The 32-bit product wraps on purpose. Dropping the low 8 bits leaves 24, which a float
        // holds exactly, and dividing by 2^24 gives a value from 0 up to but not including 1.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (GroupSpot& spot : spots)
    {
        // x and z lie between -100 and 100, y between -10 and 10, and sizes between 0.5 and 4.5.
        spot.position = Vector3f(next() * 200 - 100, next() * 20 - 10, next() * 200 - 100);
        spot.size = 0.5f + next() * 4.0f;
    }
    return spots;
}

constexpr float kHeights[3] = {0.6f, 0.3f, 0.1f};
constexpr float kWidth = 0.3f;

struct Fixture
{
    explicit Fixture(bool crossFade) : manager(kMemRenderer)
    {
        (void)s_ClassesAdded;
        EnsureObjectModelInitialized();
        group = static_cast<LODGroup*>(
            Object::Produce(TypeOf<LODGroup>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        std::vector<LOD> levels(3);
        for (int i = 0; i < 3; ++i)
        {
            levels[i].screenRelativeHeight = kHeights[i];
            levels[i].fadeTransitionWidth = crossFade ? kWidth : 0.0f;
        }
        group->SetLODs(levels);
        group->SetFadeMode(crossFade ? kLODFadeCrossFade : kLODFadeNone);
        // One detached group stands behind every entry: the selection reads only the entries.
        for (const GroupSpot& spot : MakeSpots())
            manager.AddLODGroup(*group, spot.position, spot.size);
        parameters.cameraPosition = Vector3f(3, 1, -5);
        parameters.fieldOfView = 60.0f;
    }
    // The group comes from Object::Produce and is held by a bare pointer, so it is deleted by hand
    // here.
    ~Fixture() { DeleteObjectImmediate(group); }

    LODGroupManager manager;
    LODGroup* group;
    LODParameters parameters;
};

void BM_LODGroupManagerSelection(benchmark::State& state)
{
    Fixture fixture(state.range(0) != 0);
    double now = 1.0;
    int shown = 0;
    for (auto _ : state)
    {
        now += 1.0; // past the 1 ms reuse: every pass recomputes
        const LODDataArray data = fixture.manager.GetLODDataForCamera(fixture.parameters, 1, 0.016f, now);
        benchmark::DoNotOptimize(data.masks);
        benchmark::ClobberMemory();
        // Restarted on each pass, so the counter reports the last pass and not a running sum.
        shown = 0;
        // Counting starts at index 1, so slot 0 never enters the share.
        for (int i = 1; i < data.count; ++i)
            shown += data.masks[i] != 0 ? 1 : 0;
    }
    // kIsRate divides the total by the elapsed time: 100 passes count as 1,000,000 groups over the
    // seconds they took.
    state.counters["groups/s"] =
        benchmark::Counter(double(kGroupCount) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["shown"] = double(shown) / double(kGroupCount);
}
BENCHMARK(BM_LODGroupManagerSelection)->ArgName("crossFade")->Arg(0)->Arg(1);

// A level is chosen while the scaled camera distance is below its entry in distances; a width of 0
// means it never fades.
struct PeerGroup
{
    glm::vec3 position;
    float size;
    float distances[3];
    float widths[3];
};

void BM_GlmLODSelectionLoop(benchmark::State& state)
{
    const bool crossFade = state.range(0) != 0;
    std::vector<PeerGroup> groups;
    for (const GroupSpot& spot : MakeSpots())
    {
        PeerGroup group;
        group.position = glm::vec3(spot.position.x, spot.position.y, spot.position.z);
        group.size = spot.size;
        for (int i = 0; i < 3; ++i)
        {
            // A group of size 3 switches at 3 / 0.6 = 5, 3 / 0.3 = 10 and 3 / 0.1 = 30.
            group.distances[i] = spot.size / kHeights[i];
            const float previous = i == 0 ? 1.0f : kHeights[i - 1];
            // The fade begins where the height is 30% of the way up to the previous level's. For
            // size 3, level 0 gives 5 - 3 / 0.72 = 0.83 and level 1 gives 10 - 3 / 0.39 = 2.31.
            // The last level has no next one to blend with, so it gets 0.
            group.widths[i] = crossFade && i < 2
                                  ? group.distances[i] - spot.size / ((previous - kHeights[i]) * kWidth + kHeights[i])
                                  : 0.0f;
        }
        groups.push_back(group);
    }
    const glm::vec3 camera(3, 1, -5);
    const float bias = 1.0f;
    // Folds the field of view into the distance: k is about 1.155 at 60 degrees, so 10 units away
    // counts as 11.55.
    const float k = 2.0f * std::tan(glm::radians(60.0f) * 0.5f) / bias;
    std::vector<uint8_t> masks(groups.size());
    std::vector<float> fades(groups.size());
    int shown = 0;
    for (auto _ : state)
    {
        for (size_t g = 0; g < groups.size(); ++g)
        {
            const PeerGroup& group = groups[g];
            const glm::vec3 d = group.position - camera;
            const float r = std::sqrt(glm::dot(d, d) * k * k);
            uint8_t mask = 0;
            float fade = 0.0f;
            // Distances grow with the level, so the first match is the finest level allowed.
            // Beyond all three, the mask stays 0 and the group is hidden.
            for (int i = 0; i < 3; ++i)
                if (r < group.distances[i])
                {
                    const uint8_t m = uint8_t(1u << i);
                    const float gap = group.distances[i] - r;
                    // For size 3 at r = 9, level 1 has a gap of 1 against a width of 2.31, so the
                    // mask is 2 | 4 = 6 and the fade 0.43. The gap is above 0 here, so a zero
                    // width never passes.
                    if (group.widths[i] > gap)
                    {
                        mask = uint8_t(m | (m << 1));
                        fade = gap / group.widths[i];
                    }
                    else
                        mask = m;
                    break;
                }
            masks[g] = mask;
            fades[g] = fade;
        }
        benchmark::DoNotOptimize(masks.data());
        benchmark::DoNotOptimize(fades.data());
        benchmark::ClobberMemory();
        shown = 0;
        for (uint8_t mask : masks)
            shown += mask != 0 ? 1 : 0;
    }
    state.counters["groups/s"] =
        benchmark::Counter(double(kGroupCount) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["shown"] = double(shown) / double(kGroupCount);
}
BENCHMARK(BM_GlmLODSelectionLoop)->ArgName("crossFade")->Arg(0)->Arg(1);
} // namespace
