/*
 * Registers the shader library's classes with the object model and hands the texture library two
 * functions it calls back through pointers. ShaderClasses.inc is expanded twice under different
 * ENGINE_CLASS definitions: inside RegisterShaderClasses as registration calls, and at file scope
 * as a constexpr table that exists for the static_asserts at the end.
 */
#include "Runtime/Shaders/ShaderClassRegistration.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Shaders/ClearWithQuad.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// RenderTexture::SetGlobalShaderProperty: the texture library lies below the global sheet.
void SetGlobalTextureWithUnitScale(const char* name, Texture* texture)
{
    ShaderStateContext* state = GetGlobalShaderState();
    // Without a global state there is no sheet to write to, so the call is dropped and the texture
    // is not remembered.
    if (state == nullptr)
        return;
    FastPropertyName property;
    property.Init(name);
    // Scale 1, 1 with offset 0, 0 leaves texture coordinates unchanged.
    SetTextureWithScaleOffset(state->properties, property, texture, 1.0f, 1.0f, 0.0f, 0.0f);
}
} // namespace

void RegisterShaderClasses()
{
// Each row becomes one statement; Base must be a type with its own s_TypeRecord, whose address
// links the class to its parent.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Shaders/ShaderClasses.inc"
#undef ENGINE_CLASS
    RenderTexture::SetGlobalTextureSetter(&SetGlobalTextureWithUnitScale);
    GraphicsHelper::SetClearWithQuadFunction(&ClearWithQuad);
}

// The lower libraries that name this library's classes by id keep their own constants (they may
// not include this list); a changed id here fails the build.
#include "Runtime/Loading/LoadingReferencedClassIDs.h"
#include "Runtime/Objects/UnloadUnusedAssetsClassIDs.h"
#include "Runtime/Objects/EngineClassList.h"

#pragma push_macro("ENGINE_CLASS")
#undef ENGINE_CLASS
// The outer definition is pushed first and popped afterwards, so files that rely on ENGINE_CLASS
// keep theirs.
#define ENGINE_CLASS ENGINE_CLASS_ROW
inline constexpr EngineClassRow kShaderClassRowsReferencedBelow[] = {
#include "Runtime/Shaders/ShaderClasses.inc"
};
#undef ENGINE_CLASS
#pragma pop_macro("ENGINE_CLASS")
static_assert(EngineClassPersistentID(kShaderClassRowsReferencedBelow, "Shader") == LoadingReferencedClassIDs::kShader, "a lower library names this class by a persistent id its list no longer gives");
static_assert(EngineClassPersistentID(kShaderClassRowsReferencedBelow, "Material") == LoadingReferencedClassIDs::kMaterial, "a lower library names this class by a persistent id its list no longer gives");
static_assert(EngineClassPersistentID(kShaderClassRowsReferencedBelow, "Material") == UnloadUnusedAssetsClassIDs::kMaterial, "a lower library names this class by a persistent id its list no longer gives");
