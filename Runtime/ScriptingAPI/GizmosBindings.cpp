#include "Runtime/ScriptingAPI/GizmosBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

namespace GizmosBindings
{
// Gizmos are drawn by the editor's scene view, which the player does not have.
void INTERNAL_CALL_DrawLine(const Vector3f*, const Vector3f*) {}
void INTERNAL_CALL_DrawWireSphere(const Vector3f*, float) {}
void INTERNAL_CALL_DrawSphere(const Vector3f*, float) {}
void INTERNAL_CALL_DrawWireCube(const Vector3f*, const Vector3f*) {}
void INTERNAL_CALL_DrawCube(const Vector3f*, const Vector3f*) {}
void INTERNAL_CALL_DrawMesh(ScriptingObjectPtr, const Vector3f*, const Quaternionf*, const Vector3f*, int32_t) {}
void INTERNAL_CALL_DrawWireMesh(ScriptingObjectPtr, const Vector3f*, const Quaternionf*, const Vector3f*, int32_t) {}
void INTERNAL_CALL_DrawIcon(const Vector3f*, ICallString, bool) {}
void INTERNAL_CALL_DrawGUITexture(const Rectf*, ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t,
                                  ScriptingObjectPtr)
{
}
void INTERNAL_CALL_DrawFrustum(const Vector3f*, float, float, float, float) {}

void INTERNAL_get_color(ColorRGBAf* value)
{
    *value = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}
void INTERNAL_set_color(const ColorRGBAf*) {}

void INTERNAL_get_matrix(Matrix4x4f* value)
{
    value->SetIdentity();
}
void INTERNAL_set_matrix(const Matrix4x4f*) {}
} // namespace GizmosBindings

#define GIZMOS_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.Gizmos", GizmosBindings, name)
DEFINE_SCRIPTING_INTERNAL_CALLS(Gizmos,
    GIZMOS_CALL(INTERNAL_CALL_DrawLine),
    GIZMOS_CALL(INTERNAL_CALL_DrawWireSphere),
    GIZMOS_CALL(INTERNAL_CALL_DrawSphere),
    GIZMOS_CALL(INTERNAL_CALL_DrawWireCube),
    GIZMOS_CALL(INTERNAL_CALL_DrawCube),
    GIZMOS_CALL(INTERNAL_CALL_DrawMesh),
    GIZMOS_CALL(INTERNAL_CALL_DrawWireMesh),
    GIZMOS_CALL(INTERNAL_CALL_DrawIcon),
    GIZMOS_CALL(INTERNAL_CALL_DrawGUITexture),
    GIZMOS_CALL(INTERNAL_CALL_DrawFrustum),
    GIZMOS_CALL(INTERNAL_get_color),
    GIZMOS_CALL(INTERNAL_set_color),
    GIZMOS_CALL(INTERNAL_get_matrix),
    GIZMOS_CALL(INTERNAL_set_matrix))
#undef GIZMOS_CALL
