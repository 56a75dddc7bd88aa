// The script calls of the managed Physics class's ray casts: the closest hit into the caller's
// record and every hit as a new RaycastHit array, colliders made managed. Directions are
// normalised here; one too short to have a direction finds nothing. Main thread only.
#include "Runtime/Physics/Bindings/PhysicsQueryBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"

#include <cmath>
#include <cstring>

namespace
{
bool UnitDirection(const Vector3f* direction, Vector3f& unit)
{
    if (direction == nullptr)
        return false;
    const float length = std::sqrt(direction->x * direction->x + direction->y * direction->y + direction->z * direction->z);
    if (!(length > 1e-5f))
        return false;
    unit = Vector3f(direction->x / length, direction->y / length, direction->z / length);
    return true;
}

// The record's collider pointer becomes the managed reference in its place.
void ConvertHitColliderToScripting(RaycastHit& hit)
{
    Object* collider = hit.collider;
    const ScriptingObjectPtr managed = collider != nullptr ? ScriptingWrapperFor(collider) : nullptr;
    static_assert(sizeof(managed) == sizeof(hit.collider));
    std::memcpy(&hit.collider, &managed, sizeof(managed));
}
} // namespace

namespace PhysicsQueryBindings
{
uint8_t INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, RaycastHit* hit, float maxDistance,
                                       int32_t layerMask, int32_t triggerInteraction)
{
    if (hit == nullptr)
        return 0;
    hit->collider = nullptr;
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManager();
    if (origin == nullptr || manager == nullptr || !UnitDirection(direction, unit))
        return 0;
    if (!manager->Raycast(*origin, unit, maxDistance, *hit, static_cast<uint32_t>(layerMask), triggerInteraction))
        return 0;
    ConvertHitColliderToScripting(*hit);
    return 1;
}

ScriptingArrayPtr INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance, int32_t layerMask,
                                           int32_t triggerInteraction)
{
    const PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    if (classes == nullptr || classes->raycastHit == nullptr)
        return nullptr;
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManager();
    const bool usable = origin != nullptr && manager != nullptr && UnitDirection(direction, unit);
    static const dynamic_array<RaycastHit> none;
    const dynamic_array<RaycastHit>& hits =
        usable ? manager->RaycastAll(*origin, unit, maxDistance, static_cast<uint32_t>(layerMask), triggerInteraction) : none;
    ScriptingArrayPtr array = ScriptingArrayNew(classes->raycastHit, sizeof(RaycastHit), hits.size());
    for (size_t i = 0; array != nullptr && i < hits.size(); ++i)
    {
        RaycastHit* element = static_cast<RaycastHit*>(ScriptingArrayElementAddress(array, i, sizeof(RaycastHit)));
        *element = hits[i];
        ConvertHitColliderToScripting(*element);
    }
    return array;
}
} // namespace PhysicsQueryBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(PhysicsQueries, SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Physics", PhysicsQueryBindings,
                                                                            INTERNAL_CALL_Internal_Raycast, INTERNAL_CALL_RaycastAll))
