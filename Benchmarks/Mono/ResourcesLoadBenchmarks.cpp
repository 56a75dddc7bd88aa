// The look-up half of Resources.Load over 1,000 distinct paths (half asked with backslashes and
// capitals): the shared path rule plus the resource container's search, without loading objects,
// beside std::unordered_map finding the same paths already lower-cased.
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Compares finding resource paths through the resource manager with finding them in a hash map.
// Both sides hold the same 1000 generated paths, but the resource side is asked with mixed
// spellings and must normalise them in the timed loop, while the map gets the stored spelling. The
// manager is created once and holds empty object pointers, since only its keys are searched.
constexpr int kPaths = 1000;

std::string StoredPath(int i)
{
    // The item number makes each path distinct, and the folders repeat so that many paths share a
    // prefix: 20 gives folder3/sub0/item20.
    return "folder" + std::to_string(i % 17) + "/sub" + std::to_string(i % 5) + "/item" + std::to_string(i);
}

// Every odd path as a script might write it: Windows separators and capitals.
std::vector<core::string> Queries()
{
    std::vector<core::string> queries;
    for (int i = 0; i < kPaths; ++i)
    {
        std::string path = StoredPath(i);
        if (i % 2 == 1)
        {
            // Path 1 goes from folder1/sub1/item1 to Folder1\sub1\Item1, so it matches its stored
            // key only after both separators and case are normalised.
            std::replace(path.begin(), path.end(), '/', '\\');
            std::transform(path.begin(), path.end(), path.begin(), [](char c) { return c == 'i' ? 'I' : c; });
            path[0] = 'F';
        }
        queries.emplace_back(path.c_str());
    }
    return queries;
}

ResourceManager& Resources()
{
    static ResourceManager* resources = []
    {
        // The classes must be set up before Produce can create an object from its type.
        EnsurePlayerClassesInitialized();
        ResourceManager* made = static_cast<ResourceManager*>(
            Object::Produce(TypeOf<ResourceManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        for (int i = 0; i < kPaths; ++i)
            made->m_Container.emplace(StoredPath(i).c_str(), PPtr<Object>());
        return made;
    }();
    return *resources;
}

void BM_ResourcesLoadLookUp(benchmark::State& state)
{
    const ResourceManager& resources = Resources();
    const std::vector<core::string> queries = Queries();
    size_t found = 0;
    for (auto _ : state)
        for (const core::string& query : queries)
        {
            const ResourceManager::range range = FindResourcePath(resources, query);
            found += range.first != range.second;
        }
    // Each non-empty range adds one, so a full run finds 1000 per iteration. A single miss fails
    // the benchmark, because a failed search would not be a comparable time.
    if (found != queries.size() * state.iterations())
        state.SkipWithError("a path was not found");
    state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_ResourcesLoadLookUp);

void BM_UnorderedMapLowerCasedLookUp(benchmark::State& state)
{
    std::unordered_map<std::string, int> map;
    std::vector<std::string> lowered;
    for (int i = 0; i < kPaths; ++i)
    {
        map.emplace(StoredPath(i), i);
        lowered.push_back(StoredPath(i));
    }
    size_t found = 0;
    for (auto _ : state)
        for (const std::string& path : lowered)
            found += map.find(path) != map.end();
    // Uses the total, so the compiler cannot drop the lookups as dead code.
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_UnorderedMapLowerCasedLookUp);
} // namespace
