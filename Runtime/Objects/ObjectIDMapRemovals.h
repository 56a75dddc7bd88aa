#pragma once
// How many ids have left the object id map in the run. While the count stays the same, every id
// finds the object it found: ids are never re-pointed in place, so a reader that checked its ids
// need not look them up again until the count moves.
#include <cstdint>

uint64_t GetObjectIDMapRemovals();

// How many times an id has entered the map in the run. While the count stays the same, a search
// of the map finds no object that the last search did not, so a reader may keep the ids it found.
uint64_t GetObjectIDMapInsertions();
