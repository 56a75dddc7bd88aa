/*
 * Declares the native entry points behind the managed gizmo calls. Vectors, rectangles, colours
 * and matrices cross the boundary by pointer, while plain numbers and object references go by
 * value. Results come back through an out pointer rather than a return value, so the functions
 * here are void.
 */
#pragma once
// The internal calls of the managed "Gizmos": editor drawing, inert in the player. Every drawing
// call and both setters do nothing; the colour always reads white and the matrix the identity.
// Any thread.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

namespace GizmosBindings
{
void INTERNAL_CALL_DrawLine(const Vector3f* from, const Vector3f* to);
void INTERNAL_CALL_DrawWireSphere(const Vector3f* center, float radius);
void INTERNAL_CALL_DrawSphere(const Vector3f* center, float radius);
void INTERNAL_CALL_DrawWireCube(const Vector3f* center, const Vector3f* size);
void INTERNAL_CALL_DrawCube(const Vector3f* center, const Vector3f* size);
void INTERNAL_CALL_DrawMesh(ScriptingObjectPtr mesh, const Vector3f* position, const Quaternionf* rotation,
                            const Vector3f* scale, int32_t submeshIndex);
void INTERNAL_CALL_DrawWireMesh(ScriptingObjectPtr mesh, const Vector3f* position, const Quaternionf* rotation,
                                const Vector3f* scale, int32_t submeshIndex);
void INTERNAL_CALL_DrawIcon(const Vector3f* center, ICallString name, bool allowScaling);
// The four borders share one type and run left, right, top, bottom, so swapped arguments would
// still compile.
void INTERNAL_CALL_DrawGUITexture(const Rectf* screenRect, ScriptingObjectPtr texture, int32_t leftBorder,
                                  int32_t rightBorder, int32_t topBorder, int32_t bottomBorder,
                                  ScriptingObjectPtr material);
// maxRange comes before minRange, and the four numbers are floats, so a wrong order goes unnoticed
// by the compiler.
void INTERNAL_CALL_DrawFrustum(const Vector3f* center, float fov, float maxRange, float minRange, float aspect);
// The caller supplies the storage that receives the colour.
void INTERNAL_get_color(ColorRGBAf* value);
void INTERNAL_set_color(const ColorRGBAf* value);
void INTERNAL_get_matrix(Matrix4x4f* value);
void INTERNAL_set_matrix(const Matrix4x4f* value);
} // namespace GizmosBindings

// Declares the registration of this class's call table.
DECLARE_SCRIPTING_INTERNAL_CALLS(Gizmos);
