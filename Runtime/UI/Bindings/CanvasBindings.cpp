#include "Runtime/UI/Bindings/CanvasBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/CanvasGeometry.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <iterator>

namespace CanvasRendererBindings
{
void SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    ScriptingSelf<CanvasRenderer>(self).SetMesh(ScriptingObjectToNative<Mesh>(mesh));
}
void SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int index)
{
    ScriptingSelf<CanvasRenderer>(self).SetMaterial(ScriptingObjectToNative<Material>(material), index);
}
void set_materialCount(ScriptingObjectPtr self, int count)
{
    ScriptingSelf<CanvasRenderer>(self).SetMaterialCount(count);
}
void INTERNAL_CALL_SetColor(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    CanvasRenderer& renderer = ScriptingSelf<CanvasRenderer>(self);
    if (color != nullptr)
        renderer.SetColor(*color);
}
void SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    ScriptingSelf<CanvasRenderer>(self).SetTexture(ScriptingObjectToNative<Texture>(texture));
}
void Clear(ScriptingObjectPtr self)
{
    ScriptingSelf<CanvasRenderer>(self).Clear();
}
} // namespace CanvasRendererBindings

namespace CanvasBindings
{
ScriptingObjectPtr GetDefaultCanvasMaterial()
{
    return ScriptingWrapperFor(::GetDefaultCanvasMaterial());
}
} // namespace CanvasBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    Canvas, SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Canvas", CanvasBindings, GetDefaultCanvasMaterial),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.CanvasRenderer", CanvasRendererBindings, SetMesh, SetMaterial,
                                 set_materialCount, INTERNAL_CALL_SetColor, SetTexture, Clear))
