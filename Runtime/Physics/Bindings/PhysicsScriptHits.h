#pragma once
// What every physics call that hands hits to a script shares with the Physics queries: the
// script's direction made unit length (one too short or not finite has none), a reach the kit can
// take, whether the loaded RaycastHit lays out as the engine's record (only then is a script's hit
// written), the hit's collider made managed in place, and a new RaycastHit array of hits. Main
// thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/RaycastInterface.h"

// The managed Ray: its origin and its direction, which need not be unit length.
struct PhysicsScriptRay
{
    Vector3f origin;
    Vector3f direction;
};

namespace PhysicsScriptHits
{
bool UnitDirection(const Vector3f* direction, Vector3f& unit);
bool Finite(const Vector3f* v);
bool Reach(float value);
bool Writable();
void ConvertCollider(RaycastHit& hit);
ScriptingArrayPtr ToScripting(const dynamic_array<RaycastHit>& hits);
const dynamic_array<RaycastHit>& None();
} // namespace PhysicsScriptHits
