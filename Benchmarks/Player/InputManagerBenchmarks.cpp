// By-name axis and button queries over the 18 default axes, for names that exist ("Submit", two
// axes, the 16th and 17th) and names that do not, beside the same lookups in a
// std::unordered_map<std::string, ...> and an absl::flat_hash_map from name to the axes of that
// name. Each query gives the same answer as the manager's.
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Player/InputManager.h"

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
const core::string kHit = "Submit";
const core::string kMiss = "Strafe";

// Built on first use and then shared by every case. Nothing here changes the axes afterwards,
// which matters because the peers' maps keep pointers into GetAxes().
InputManager& Manager()
{
    static InputManager* manager = []
    {
        EnsurePlayerClassesInitialized();
        InputManager* input = static_cast<InputManager*>(
            Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Index 16 is the 17th axis, the second one named "Submit", so a lookup that stopped at
        // the first match would miss this value.
        input->GetAxes()[16].value = 0.5f;
        // The key stays down for the whole run, so every button query sees the same key state.
        input->SetKeyState(NameToKeyCode("space"), true);
        return input;
    }();
    return *manager;
}

// Axes that share a name end up in one vector, in the manager's order. The map holds pointers, not
// copies, so the queries read the live axis values.
template <typename Map>
Map AxesByName()
{
    Map map;
    for (const InputAxis& axis : Manager().GetAxes())
        map[std::string(axis.GetName())].push_back(&axis);
    return map;
}

// Returns the value of largest magnitude with its sign kept: 0.5 and -0.8 give -0.8. The
// comparison is strict, so the earlier axis wins a tie, and an unknown name gives 0.
template <typename Map>
float PeerAxis(const Map& map, const std::string& name)
{
    float result = 0.0f;
    const auto found = map.find(name);
    if (found != map.end())
        for (const InputAxis* axis : found->second)
            if (std::fabs(axis->value) > std::fabs(result))
                result = axis->value;
    return result;
}

// True as soon as one of the four keys of any axis with that name is held. A code of 0 is skipped
// without asking the manager, and an unknown name gives false.
template <typename Map>
bool PeerButton(const Map& map, const std::string& name)
{
    const InputManager& input = Manager();
    const auto found = map.find(name);
    if (found != map.end())
        for (const InputAxis* axis : found->second)
            for (const int code : {axis->positiveButton, axis->negativeButton, axis->altPositiveButton,
                                   axis->altNegativeButton})
                if (code != 0 && input.GetKey(code))
                    return true;
    return false;
}

void GetAxisByName(benchmark::State& state, const core::string& name)
{
    // Fetched before the loop, so creating the manager is never part of the measured time.
    const InputManager& input = Manager();
    for (auto _ : state)
        benchmark::DoNotOptimize(input.GetAxis(name));
}
void GetButtonByName(benchmark::State& state, const core::string& name)
{
    const InputManager& input = Manager();
    for (auto _ : state)
        benchmark::DoNotOptimize(input.GetButton(name));
}

template <typename Map>
void PeerGetAxis(benchmark::State& state, const core::string& name)
{
    // The map is built and the name converted to std::string before the loop, so an iteration pays
    // for the lookup and the walk over the axes, but not for a conversion the manager's own
    // queries do not need.
    const Map map = AxesByName<Map>();
    const std::string key(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerAxis(map, key));
}
// Unlike the axis case, each query that finds its name also asks the manager for key states, so
// its time includes those GetKey calls.
template <typename Map>
void PeerGetButton(benchmark::State& state, const core::string& name)
{
    const Map map = AxesByName<Map>();
    const std::string key(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerButton(map, key));
}

using StdMap = std::unordered_map<std::string, std::vector<const InputAxis*>>;
using AbslMap = absl::flat_hash_map<std::string, std::vector<const InputAxis*>>;

// These plain functions fix the map type, so the registrations below get readable names such as
// StdGetAxis/UnorderedMapHit.
void StdGetAxis(benchmark::State& state, const core::string& name)
{
    PeerGetAxis<StdMap>(state, name);
}
void AbslGetAxis(benchmark::State& state, const core::string& name)
{
    PeerGetAxis<AbslMap>(state, name);
}
void StdGetButton(benchmark::State& state, const core::string& name)
{
    PeerGetButton<StdMap>(state, name);
}
void AbslGetButton(benchmark::State& state, const core::string& name)
{
    PeerGetButton<AbslMap>(state, name);
}

BENCHMARK_CAPTURE(GetAxisByName, Hit, kHit);
// A miss finds no axes to walk in the peers, so those cases time little more than the failed
// search for the name.
BENCHMARK_CAPTURE(GetAxisByName, Miss, kMiss);
BENCHMARK_CAPTURE(StdGetAxis, UnorderedMapHit, kHit);
BENCHMARK_CAPTURE(StdGetAxis, UnorderedMapMiss, kMiss);
BENCHMARK_CAPTURE(AbslGetAxis, FlatHashMapHit, kHit);
BENCHMARK_CAPTURE(AbslGetAxis, FlatHashMapMiss, kMiss);
BENCHMARK_CAPTURE(GetButtonByName, Hit, kHit);
BENCHMARK_CAPTURE(GetButtonByName, Miss, kMiss);
BENCHMARK_CAPTURE(StdGetButton, UnorderedMapHit, kHit);
BENCHMARK_CAPTURE(StdGetButton, UnorderedMapMiss, kMiss);
BENCHMARK_CAPTURE(AbslGetButton, FlatHashMapHit, kHit);
BENCHMARK_CAPTURE(AbslGetButton, FlatHashMapMiss, kMiss);
} // namespace
