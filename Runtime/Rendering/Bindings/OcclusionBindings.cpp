/*
 * Turns script calls on occlusion areas and portals into reads and writes of the native
 * components. Each function first resolves its managed self with ScriptingSelf. The area calls
 * then copy a vector straight from or to a field, while the portal calls go through the
 * component's accessors. The table at the end ties the functions to their managed classes.
 */
#include "Runtime/Rendering/Bindings/OcclusionBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/OcclusionComponents.h"

namespace OcclusionAreaBindings
{
// Vectors cross the boundary by pointer: the result is written into storage the caller provides,
// so value must not be null.
void INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<OcclusionArea>(self).m_Center;
}
void INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<OcclusionArea>(self).m_Center = *value;
}
void INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<OcclusionArea>(self).m_Size;
}
void INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<OcclusionArea>(self).m_Size = *value;
}
} // namespace OcclusionAreaBindings

namespace OcclusionPortalBindings
{
bool get_open(ScriptingObjectPtr self)
{
    return ScriptingSelf<OcclusionPortal>(self).GetOpen();
}
void set_open(ScriptingObjectPtr self, bool open)
{
    // Uses the setter rather than a field, because a bound portal's scene state has to follow the
    // flag.
    ScriptingSelf<OcclusionPortal>(self).SetOpen(open);
}
} // namespace OcclusionPortalBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(Occlusion,
    SCRIPTING_INTERNAL_CALL("NimboEngine.OcclusionArea", OcclusionAreaBindings, INTERNAL_get_center),
    SCRIPTING_INTERNAL_CALL("NimboEngine.OcclusionArea", OcclusionAreaBindings, INTERNAL_set_center),
    SCRIPTING_INTERNAL_CALL("NimboEngine.OcclusionArea", OcclusionAreaBindings, INTERNAL_get_size),
    SCRIPTING_INTERNAL_CALL("NimboEngine.OcclusionArea", OcclusionAreaBindings, INTERNAL_set_size),
    SCRIPTING_INTERNAL_CALL("NimboEngine.OcclusionPortal", OcclusionPortalBindings, get_open),
    SCRIPTING_INTERNAL_CALL("NimboEngine.OcclusionPortal", OcclusionPortalBindings, set_open))
