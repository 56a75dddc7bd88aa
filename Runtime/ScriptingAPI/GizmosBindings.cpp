/*
 * Gives the managed Gizmos calls something to bind to while drawing nothing. Draw calls and
 * setters ignore their arguments, and the two getters write constant defaults, so there is no
 * state and no required order of calls.
 */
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
// Written with the same parameter list as the managed call passes, although none of the parameters
// is read.
void INTERNAL_CALL_DrawGUITexture(const Rectf*, ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t,
                                  ScriptingObjectPtr)
{
}
void INTERNAL_CALL_DrawFrustum(const Vector3f*, float, float, float, float) {}

// Reads white whatever was set before: after a script sets red, the colour read back is still (1,
// 1, 1, 1).
void INTERNAL_get_color(ColorRGBAf* value)
{
    *value = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}
void INTERNAL_set_color(const ColorRGBAf*) {}

void INTERNAL_get_matrix(Matrix4x4f* value)
{
    // Identity is written so the caller's matrix is defined and leaves points unchanged when a
    // script multiplies by it.
    value->SetIdentity();
}
void INTERNAL_set_matrix(const Matrix4x4f*) {}
} // namespace GizmosBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    Gizmos,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Gizmos", GizmosBindings, INTERNAL_CALL_DrawLine,
                                 INTERNAL_CALL_DrawWireSphere, INTERNAL_CALL_DrawSphere,
                                 INTERNAL_CALL_DrawWireCube, INTERNAL_CALL_DrawCube, INTERNAL_CALL_DrawMesh,
                                 INTERNAL_CALL_DrawWireMesh, INTERNAL_CALL_DrawIcon,
                                 INTERNAL_CALL_DrawGUITexture, INTERNAL_CALL_DrawFrustum, INTERNAL_get_color,
                                 INTERNAL_set_color, INTERNAL_get_matrix, INTERNAL_set_matrix))
