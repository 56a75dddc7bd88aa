#include "Runtime/Rendering/RenderingClassRegistration.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GraphicsSettings.h"

void RegisterRenderingClasses()
{
#define RENDERING_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                          \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Rendering/RenderingClasses.inc"
#undef RENDERING_CLASS
    // Sprite renderers stand below the graphics settings: their default material comes through
    // this hook.
    GetSpritesDefaultMaterialHook() = []() -> PPtr<Material> {
        const GraphicsSettings* settings = GetGraphicsSettings();
        return settings != nullptr ? settings->GetSpritesDefaultMaterial() : PPtr<Material>();
    };
}
