#pragma once
// The built-in rules of which components a class needs on its game object, which it cannot
// share a game object with, and which may appear more than once. Rules are recorded by exact
// persistent class id and copied to every registered descendant of the class; callers compare
// existing components against the listed classes by type range, so a listed class also stands
// for its descendants. The tables are filled on the first query, after class registration, and
// never change afterwards. Main thread only.
#include <cstdint>
#include <vector>

// Ascending, without duplicates; empty when the class has none.
const std::vector<int32_t>& GetRequiredComponents(int32_t classID);
const std::vector<int32_t>& GetConflictingComponents(int32_t classID);
bool IsMultipleComponentAllowed(int32_t classID);

// Both add to the class and all its registered descendants; -1 on either side is ignored.
void AddComponentRequirement(int32_t classID, int32_t requiredClassID);
void AddComponentConflict(int32_t classID, int32_t conflictingClassID);
