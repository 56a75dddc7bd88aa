/*
 * Registers the texture classes and checks at compile time that the persistent ids other libraries
 * hold still agree with the class list. RegisterTextureClasses expands TextureClasses.inc into one
 * registration per row, then adds the screen blit class and the built-in textures hook. The same
 * list feeds the id lookup in the assertions, so editing a row changes both what is registered and
 * what is checked.
 */
#include "Runtime/Textures/TextureClassRegistration.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/ScreenBlitTexture.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureArrays.h"

// The expansion names each class and its base as C++ types, so a new row in the list also needs
// its header included above.
void RegisterTextureClasses()
{
// The base is passed as the address of its s_TypeRecord, the numeric Abstract column becomes a
// bool, and #Class turns the class token into the registered name, so the row for Texture2D
// registers "Texture2D".
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                            \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Textures/TextureClasses.inc"
#undef ENGINE_CLASS
    // Registered through its own function, apart from the list expansion above.
    RegisterScreenBlitTextureClass();
    InstallBuiltinTexturesHook();
}

// The lower libraries that name this library's classes by id keep their own constants (they may
// not include this list); a changed id here fails the build.
#include "Runtime/Loading/LoadingReferencedClassIDs.h"
#include "Runtime/Objects/UnloadUnusedAssetsClassIDs.h"
#include "Runtime/Textures/TextureClassIDs.h"

// The lookup is constexpr, so these checks cost nothing at run time. An id has to change in the
// list and in the lower library's constant together.
static_assert(TextureClassPersistentID("Texture") == LoadingReferencedClassIDs::kTexture, "a lower library names this class by a persistent id its list no longer gives");
static_assert(TextureClassPersistentID("Texture2D") == LoadingReferencedClassIDs::kTexture2D, "a lower library names this class by a persistent id its list no longer gives");
// Texture and Texture2D are checked again because the unload library holds its own constants,
// separate from the loading library's.
static_assert(TextureClassPersistentID("Texture") == UnloadUnusedAssetsClassIDs::kTexture, "a lower library names this class by a persistent id its list no longer gives");
static_assert(TextureClassPersistentID("Texture2D") == UnloadUnusedAssetsClassIDs::kTexture2D, "a lower library names this class by a persistent id its list no longer gives");
static_assert(TextureClassPersistentID("RenderTexture") == UnloadUnusedAssetsClassIDs::kRenderTexture, "a lower library names this class by a persistent id its list no longer gives");
static_assert(TextureClassPersistentID("Cubemap") == UnloadUnusedAssetsClassIDs::kCubemap, "a lower library names this class by a persistent id its list no longer gives");
static_assert(TextureClassPersistentID("Texture3D") == UnloadUnusedAssetsClassIDs::kTexture3D, "a lower library names this class by a persistent id its list no longer gives");
static_assert(TextureClassPersistentID("SparseTexture") == UnloadUnusedAssetsClassIDs::kSparseTexture, "a lower library names this class by a persistent id its list no longer gives");
static_assert(TextureClassPersistentID("Texture2DArray") == UnloadUnusedAssetsClassIDs::kTexture2DArray, "a lower library names this class by a persistent id its list no longer gives");
static_assert(TextureClassPersistentID("CubemapArray") == UnloadUnusedAssetsClassIDs::kCubemapArray, "a lower library names this class by a persistent id its list no longer gives");
