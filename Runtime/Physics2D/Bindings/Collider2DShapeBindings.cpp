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
#include "Runtime/Physics2D/Bindings/Physics2DComponentBindings.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"

#include <cstring>

namespace
{
// Copies the points as one block, which needs Vector2f and the managed Vector2 to have the same
// layout. A null pointer is allowed only together with a count of 0, as
// PolygonCollider2DBindings::get_points uses it. The caller gets a new array each time, so changes
// a script makes to it do not reach the collider.
ScriptingArrayPtr NewVector2Array(const Vector2f* points, size_t count)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    ScriptingClassHandle vector2 = classes != nullptr ? classes->vector2 : nullptr;
    // Without the managed Vector2 class there is no element type to create an array of, so the
    // call ends in an exception instead of returning null.
    if (vector2 == nullptr)
        RaiseEngineException("The array class is not available");
    ScriptingArrayPtr array = ScriptingArrayNew(vector2, sizeof(Vector2f), count);
    // An empty array has no element 0 whose address could be taken, so the copy is skipped.
    if (count != 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(Vector2f)), points, count * sizeof(Vector2f));
    return array;
}

// The elements of a managed Vector2 array (none for null).
const Vector2f* Vector2Elements(ScriptingArrayPtr array, size_t& count)
{
    // A null array and an empty one give the same result, a null pointer and count 0. Otherwise
    // the pointer leads into the managed array itself, so callers pass it on at once and do not
    // keep it.
    count = array != nullptr ? GetScriptingArrayLength(array) : 0;
    return count == 0 ? nullptr : static_cast<const Vector2f*>(ScriptingArrayElementAddress(array, 0, sizeof(Vector2f)));
}
} // namespace

namespace EdgeCollider2DBindings
{
ScriptingArrayPtr get_points(ScriptingObjectPtr self)
{
    const dynamic_array<Vector2f>& points = ScriptingSelf<EdgeCollider2D>(self).GetPoints();
    return NewVector2Array(points.data(), points.size());
}
// The collider decides whether the points are acceptable. A refusal is logged as an error tied to
// the collider's instance ID, and the script goes on without an exception. A null array arrives as
// zero points and goes through the same check.
void set_points(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    EdgeCollider2D& edge = ScriptingSelf<EdgeCollider2D>(self);
    size_t count = 0;
    const Vector2f* points = Vector2Elements(value, count);
    if (!edge.SetPoints(points, count))
        ReportLogMessage("Invalid points assigned to 2D edge collider.", 0, __FILE__, __LINE__, kLogModeError,
                         edge.GetInstanceID(), 0, 0);
}
int32_t get_pointCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<EdgeCollider2D>(self).GetPointCount();
}
int32_t get_edgeCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<EdgeCollider2D>(self).GetEdgeCount();
}
void Reset(ScriptingObjectPtr self)
{
    ScriptingSelf<EdgeCollider2D>(self).Reset();
}
} // namespace EdgeCollider2DBindings

namespace PolygonCollider2DBindings
{
using Polygon = PolygonCollider2D;

// Returns path 0 only; scripts read the other paths with GetPath.
ScriptingArrayPtr get_points(ScriptingObjectPtr self)
{
    const Polygon2D& paths = ScriptingSelf<Polygon>(self).GetPolygon();
    // A polygon without paths has no path 0 to read, so the script gets an empty array rather than
    // null.
    if (paths.GetPathCount() == 0)
        return NewVector2Array(nullptr, 0);
    return NewVector2Array(paths.GetPath(0).data(), paths.GetPath(0).size());
}
// Null and empty arrays both reach SetPoints as zero points. Nothing is reported here, unlike in
// the edge collider's setter.
void set_points(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    Polygon& polygon = ScriptingSelf<Polygon>(self);
    size_t count = 0;
    const Vector2f* points = Vector2Elements(value, count);
    polygon.SetPoints(points, count);
}
int32_t get_pathCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ScriptingSelf<Polygon>(self).GetPolygon().GetPathCount());
}
// The sign has to be tested before the cast: -1 cast to size_t would become the largest possible
// count.
void set_pathCount(ScriptingObjectPtr self, int32_t value)
{
    // A negative count leaves no path.
    ScriptingSelf<Polygon>(self).SetPathCount(value > 0 ? static_cast<size_t>(value) : 0);
}
// With two paths, index 1 returns the second, while 2 and -1 both raise an argument exception.
ScriptingArrayPtr GetPath(ScriptingObjectPtr self, int32_t index)
{
    const Polygon2D& paths = ScriptingSelf<Polygon>(self).GetPolygon();
    // A negative index is caught before the cast below, which would turn it into a huge number and
    // give the less exact message.
    if (index < 0)
        RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    if (static_cast<size_t>(index) >= paths.GetPathCount())
        RaiseArgumentException("Path %d does not exist.", index);
    const Polygon2D::Path& path = paths.GetPath(static_cast<size_t>(index));
    return NewVector2Array(path.data(), path.size());
}
// Only a negative index is refused here, because it cannot be expressed as size_t. An index at or
// beyond the path count is passed on, so PolygonCollider2D::SetPath decides what happens to it.
void SetPath(ScriptingObjectPtr self, int32_t index, ScriptingArrayPtr value)
{
    Polygon& polygon = ScriptingSelf<Polygon>(self);
    if (index < 0)
        RaiseArgumentException("Path %d does not exist; negative path index is invalid.", index);
    size_t count = 0;
    const Vector2f* points = Vector2Elements(value, count);
    polygon.SetPath(static_cast<size_t>(index), points, count);
}
// Asks the whole Polygon2D, so for a collider with several paths the result can differ from the
// length of get_points.
int32_t GetTotalPointCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ScriptingSelf<Polygon>(self).GetPolygon().GetTotalPointCount());
}
// Scale and offset arrive as pointers because structs cross the script boundary by reference. The
// side count is passed on as given.
void INTERNAL_CALL_CreatePrimitive(ScriptingObjectPtr self, int32_t sides, const Vector2f* scale, const Vector2f* offset)
{
    ScriptingSelf<Polygon>(self).CreatePrimitive(sides, *scale, *offset);
}
} // namespace PolygonCollider2DBindings

namespace CapsuleCollider2DBindings
{
// A struct result is written through the pointer instead of being returned. When the native
// component is missing, the exception comes before the write and leaves the value untouched.
void INTERNAL_get_size(ScriptingObjectPtr self, Vector2f* value)
{
    *value = ScriptingSelf<CapsuleCollider2D>(self).GetSize();
}
void INTERNAL_set_size(ScriptingObjectPtr self, const Vector2f* value)
{
    ScriptingSelf<CapsuleCollider2D>(self).SetSize(*value);
}
int32_t get_direction(ScriptingObjectPtr self)
{
    return ScriptingSelf<CapsuleCollider2D>(self).GetDirection();
}
// The direction crosses as a plain integer, and the collider's setter receives it without a check
// here.
void set_direction(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<CapsuleCollider2D>(self).SetDirection(value);
}
} // namespace CapsuleCollider2DBindings

// Ties each function to a managed method. The string names the managed class and the function name
// becomes the method name, so renaming a function here breaks the binding unless the managed
// declaration changes too. A new call also has to be listed, or scripts cannot reach it.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Physics2DColliderShapes,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.EdgeCollider2D", EdgeCollider2DBindings, get_points, set_points,
                                 get_pointCount, get_edgeCount, Reset),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.PolygonCollider2D", PolygonCollider2DBindings, get_points,
                                 set_points, get_pathCount, set_pathCount, GetPath, SetPath,
                                 GetTotalPointCount, INTERNAL_CALL_CreatePrimitive),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.CapsuleCollider2D", CapsuleCollider2DBindings,
                                 INTERNAL_get_size, INTERNAL_set_size, get_direction, set_direction))
