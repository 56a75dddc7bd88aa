#pragma once
// Stand-ins for the component classes of modules that have not landed (renderers, physics,
// audio, effectors ...), registered in this test binary only, under their real names, ids and
// bases, so that the requirement and conflict rules meet the class tree they were written for.
// Concrete stubs produce real components; behaviours among them join no list. AssetBundle, a
// named object, stands in for the asset-bundle class that destruction must refuse.
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>

// The stub record of a class id; null when the id has no stub.
const TypeRecord* GetStubComponentType(int32_t persistentTypeID);
