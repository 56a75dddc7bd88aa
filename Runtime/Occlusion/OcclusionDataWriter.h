#pragma once
// Writes baked occlusion data in the runtime's layout, from a description of what each cell sees
// (always, and through each portal while it is open). Used by the data folder builder, the tests,
// the fuzz seeds and the benchmarks. Any thread.
#include "Runtime/Occlusion/OcclusionRuntime.h"

#include <cstdint>
#include <vector>

struct OcclusionBakeDescription
{
    std::vector<OcclusionBox> objects;
    // Empty: the data carries no user id table (every object answers -1).
    std::vector<int32_t> userIds;
    std::vector<OcclusionBox> cells;
    std::vector<OcclusionPortalRecord> portals;
    // Per cell: the objects and the other cells a camera in it sees.
    std::vector<std::vector<int>> cellObjects;
    std::vector<std::vector<int>> cellCells;
    // Per portal, then per cell: what that cell also sees while the portal is open.
    std::vector<std::vector<std::vector<int>>> portalObjects;
    std::vector<std::vector<std::vector<int>>> portalCells;
};

// The blob's bytes; indices out of range in the description are left out.
std::vector<uint8_t> WriteOcclusionData(const OcclusionBakeDescription& description);
