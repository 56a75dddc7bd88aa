// The script calls of EdgeCollider2D, PolygonCollider2D and CapsuleCollider2D, registered with the
// module's internal calls. Every call on a managed object without its native component raises the
// null-reference exception; point lists cross as managed Vector2 arrays, copied both ways.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/CapsuleCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DComponentBindings.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"

#include <cstring>

namespace
{
// The static type of T is what the caller asks for; the lookup runs anew in each call, so no
// native pointer is kept between calls. Raising leaves the call, which is why the dereference
// after the test needs no else branch.
template <typename T>
T& SelfShape(ScriptingObjectPtr self)
{
    T* native = ScriptingObjectToNative<T>(self);
    if (native == nullptr)
        RaiseNullReferenceException();
    return *native;
}

// Builds a fresh managed array and copies the points into it, so a script that edits the returned
// array changes nothing in the collider until it assigns the array back. points may be null when
// count is 0.
ScriptingArrayPtr NewVector2Array(const Vector2f* points, size_t count)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    // A missing class table and a missing Vector2 entry take the same way out, before any array is
    // allocated.
    ScriptingClassHandle vector2 = classes != nullptr ? classes->vector2 : nullptr;
    if (vector2 == nullptr)
        RaiseEngineException("The array class is not available");
    ScriptingArrayPtr array = ScriptingArrayNew(vector2, sizeof(Vector2f), count);
    // The copy is raw bytes, so the managed Vector2 must be laid out like Vector2f. An empty array
    // has no element 0 to take the address of, hence the test.
    if (count != 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(Vector2f)), points, count * sizeof(Vector2f));
    return array;
}

// The elements of a managed Vector2 array (none for null).
const Vector2f* Vector2Elements(ScriptingArrayPtr array, size_t& count)
{
    // Null and empty arrays come out alike, as count 0 and a null pointer. Otherwise the pointer
    // leads into the managed array itself, so the callers hand it to the collider within the same
    // call.
    count = array != nullptr ? GetScriptingArrayLength(array) : 0;
    return count == 0 ? nullptr : static_cast<const Vector2f*>(ScriptingArrayElementAddress(array, 0, sizeof(Vector2f)));
}
} // namespace

namespace EdgeCollider2DBindings
{
ScriptingArrayPtr get_points(ScriptingObjectPtr self)
{
    const dynamic_array<Vector2f>& points = SelfShape<EdgeCollider2D>(self).GetPoints();
    return NewVector2Array(points.data(), points.size());
}
void set_points(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    EdgeCollider2D& edge = SelfShape<EdgeCollider2D>(self);
    size_t count = 0;
    const Vector2f* points = Vector2Elements(value, count);
    // A refusal, for example of a single point, is logged as an error against the collider and not
    // raised, and the old points stay.
    if (!edge.SetPoints(points, count))
        ReportLogMessage("Invalid points assigned to 2D edge collider.", 0, __FILE__, __LINE__, kLogModeError,
                         edge.GetInstanceID(), 0, 0);
}
int32_t get_pointCount(ScriptingObjectPtr self)
{
    return SelfShape<EdgeCollider2D>(self).GetPointCount();
}
int32_t get_edgeCount(ScriptingObjectPtr self)
{
    return SelfShape<EdgeCollider2D>(self).GetEdgeCount();
}
// Restores the default points only; the fixture built from the old ones stays until the next
// rebuild.
void Reset(ScriptingObjectPtr self)
{
    SelfShape<EdgeCollider2D>(self).Reset();
}
} // namespace EdgeCollider2DBindings

namespace PolygonCollider2DBindings
{
using Polygon = PolygonCollider2D;

ScriptingArrayPtr get_points(ScriptingObjectPtr self)
{
    const Polygon2D& paths = SelfShape<Polygon>(self).GetPolygon();
    // points stands for the first path alone, so a collider without paths answers with an empty
    // array and path 0 is not touched.
    if (paths.GetPathCount() == 0)
        return NewVector2Array(nullptr, 0);
    return NewVector2Array(paths.GetPath(0).data(), paths.GetPath(0).size());
}
void set_points(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    Polygon& polygon = SelfShape<Polygon>(self);
    size_t count = 0;
    const Vector2f* points = Vector2Elements(value, count);
    polygon.SetPoints(points, count);
}
int32_t get_pathCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(SelfShape<Polygon>(self).GetPolygon().GetPathCount());
}
void set_pathCount(ScriptingObjectPtr self, int32_t value)
{
    // A negative count leaves no path.
    SelfShape<Polygon>(self).SetPathCount(value > 0 ? static_cast<size_t>(value) : 0);
}
ScriptingArrayPtr GetPath(ScriptingObjectPtr self, int32_t index)
{
    const Polygon2D& paths = SelfShape<Polygon>(self).GetPolygon();
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0)
        RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    // With two paths, indices 0 and 1 pass and 2 raises.
    if (static_cast<size_t>(index) >= paths.GetPathCount())
        RaiseArgumentException("Path %d does not exist.", index);
    const Polygon2D::Path& path = paths.GetPath(static_cast<size_t>(index));
    return NewVector2Array(path.data(), path.size());
}
// Only a negative index raises here. One that is too large goes on to the collider, which logs the
// refusal and keeps its paths; index 0 on a collider without paths makes the first.
void SetPath(ScriptingObjectPtr self, int32_t index, ScriptingArrayPtr value)
{
    Polygon& polygon = SelfShape<Polygon>(self);
    if (index < 0)
        RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    size_t count = 0;
    const Vector2f* points = Vector2Elements(value, count);
    polygon.SetPath(static_cast<size_t>(index), points, count);
}
int32_t GetTotalPointCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(SelfShape<Polygon>(self).GetPolygon().GetTotalPointCount());
}
// The result of CreatePrimitive is dropped, so a script learns of a refused primitive only from
// the log.
void INTERNAL_CALL_CreatePrimitive(ScriptingObjectPtr self, int32_t sides, const Vector2f* scale, const Vector2f* offset)
{
    SelfShape<Polygon>(self).CreatePrimitive(sides, *scale, *offset);
}
} // namespace PolygonCollider2DBindings

namespace CapsuleCollider2DBindings
{
void INTERNAL_get_size(ScriptingObjectPtr self, Vector2f* value)
{
    *value = SelfShape<CapsuleCollider2D>(self).GetSize();
}
void INTERNAL_set_size(ScriptingObjectPtr self, const Vector2f* value)
{
    SelfShape<CapsuleCollider2D>(self).SetSize(*value);
}
int32_t get_direction(ScriptingObjectPtr self)
{
    return SelfShape<CapsuleCollider2D>(self).GetDirection();
}
// The number is passed on unchecked. The collider keeps it as given, and 7, for instance, builds a
// horizontal capsule.
void set_direction(ScriptingObjectPtr self, int32_t value)
{
    SelfShape<CapsuleCollider2D>(self).SetDirection(value);
}
} // namespace CapsuleCollider2DBindings

// Each macro fixes the managed class and the namespace above that serves it, so an entry of the
// list below names just the function.
#define EDGE_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.EdgeCollider2D", EdgeCollider2DBindings, name)
#define POLYGON_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.PolygonCollider2D", PolygonCollider2DBindings, name)
#define CAPSULE_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.CapsuleCollider2D", CapsuleCollider2DBindings, name)
// A new binding needs an entry here besides its function, under the macro of its own class.
DEFINE_SCRIPTING_INTERNAL_CALLS(Physics2DColliderShapes,
    EDGE_CALL(get_points), EDGE_CALL(set_points), EDGE_CALL(get_pointCount), EDGE_CALL(get_edgeCount),
    EDGE_CALL(Reset),
    POLYGON_CALL(get_points), POLYGON_CALL(set_points), POLYGON_CALL(get_pathCount), POLYGON_CALL(set_pathCount),
    POLYGON_CALL(GetPath), POLYGON_CALL(SetPath), POLYGON_CALL(GetTotalPointCount),
    POLYGON_CALL(INTERNAL_CALL_CreatePrimitive),
    CAPSULE_CALL(INTERNAL_get_size), CAPSULE_CALL(INTERNAL_set_size),
    CAPSULE_CALL(get_direction), CAPSULE_CALL(set_direction))
#undef EDGE_CALL
#undef POLYGON_CALL
#undef CAPSULE_CALL
