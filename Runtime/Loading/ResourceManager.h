#pragma once
// The resource container as resources loads see it, until the resource manager lands: entries
// of (lower-cased container path, instance id) and the dependencies of each id. Filled by whoever
// reads the container (tests, for now). Main thread, except the reads of a load being created.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

class ResourceManager
{
public:
    void AddResource(const core::string& lowerPath, int32_t instanceID)
    {
        m_Container.emplace_back(lowerPath, instanceID);
    }
    void SetDependencies(int32_t instanceID, std::vector<int32_t> dependencies)
    {
        m_Dependencies[instanceID] = std::move(dependencies);
    }
    void Clear()
    {
        m_Container.clear();
        m_Dependencies.clear();
    }

    // The ids of the resources at the path, every resource for an empty path, in container order.
    void GetResourcesAtPath(const core::string& lowerPath, dynamic_array<int32_t>& out) const
    {
        for (const auto& [path, id] : m_Container)
            if (lowerPath.empty() || path == lowerPath)
                out.push_back(id);
    }
    // Appends id and, depth first, its dependencies; ids already in out are skipped.
    void CollectDependencies(int32_t instanceID, dynamic_array<int32_t>& out) const
    {
        if (std::find(out.begin(), out.end(), instanceID) != out.end())
            return;
        out.push_back(instanceID);
        auto it = m_Dependencies.find(instanceID);
        if (it != m_Dependencies.end())
            for (int32_t dependency : it->second)
                CollectDependencies(dependency, out);
    }

private:
    std::vector<std::pair<core::string, int32_t>> m_Container;
    std::map<int32_t, std::vector<int32_t>> m_Dependencies;
};

inline ResourceManager& GetResourceManager()
{
    static ResourceManager manager;
    return manager;
}
