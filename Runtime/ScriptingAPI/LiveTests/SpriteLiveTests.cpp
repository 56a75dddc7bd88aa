// Sprite.Create and the sprite calls over the real runtime: a rectangle past the texture and a
// pixels-per-unit of 0 raise their argument exceptions, a null texture gives null, a small sprite
// that asked for a tight mesh gets the quad yet takes overriding geometry while a full-rectangle
// one refuses it with its error, a tight-packed sprite's texture rectangle raises, and the sprite
// renderer's sprite, colour and flips go through.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/SpriteBuilder.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(SpriteLive, CreateChecksItsArgumentsAndTheGeometryCallsFollowTheMeshShape)
{
    Texture2D* texture = MakeBuilderTexture2D("sheet", 64, 64, kTexFormatRGBA32, false, true, 2);
    Sprite* packed = MakeBuilderSprite("packed", texture, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 100.0f);
    packed->GetRenderData().settingsRaw |= kSpritePacked;
    GameObject* go = CreateGameObject("Sprite", true, 0, "Transform", "SpriteRenderer", nullptr);
    ASSERT_NE(go, nullptr);
    auto* renderer = static_cast<SpriteRenderer*>(go->QueryComponentByType(SpriteRenderer::s_TypeRecord));

    LogCapture log;
    ScriptingInvocation call("Assembly - Probe.dll", "", "SpriteProbe", "Run");
    call.AddObject(ScriptingWrapperFor(texture));
    call.AddObject(ScriptingWrapperFor(packed));
    call.AddObject(ScriptingWrapperFor(renderer));
    ScriptingObjectPtr result = call.Invoke();
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    EXPECT_EQ(text, "Could not create sprite (40.000000, 0.000000, 30.000000, 10.000000) from a 64x64 texture.\n"
                    "PixelToUnits must be set to a positive non-zero value.\n"
                    "True\n"
                    "4 6 31 100 False 20 True\n"
                    "3 3 4843\n"
                    "4\n"
                    "NimboException: Sprite is not rectangle-packed. TextureRect is invalid.\n"
                    "Tight\n"
                    "True True False True");
    EXPECT_EQ(log.CountContaining("Not allowed to override geometry on sprite ''"), 1u);
    ASSERT_NE(renderer->GetCachedSprite(), nullptr);
    EXPECT_TRUE(renderer->GetFlipX());
    EXPECT_EQ(renderer->GetColor().b, 0.25f);

    Sprite* made = renderer->GetCachedSprite();
    DestroyObjectChecked(go, false);
    dynamic_array<Object*> sprites(kMemTempAlloc);
    Object::FindObjectsOfType(Sprite::s_TypeRecord, sprites);
    for (Object* sprite : sprites)
        DestroyObjectChecked(sprite, false);
    EXPECT_NE(made, nullptr);
    DestroyObjectChecked(texture, false);
}
// The rectangle may end at the texture's edge but not past it; an unpacked sprite has a texture
// rectangle but no packing mode; overriding geometry takes a vertex on the rectangle's edge and
// refuses one just past it or an index count that is no multiple of 3, keeping the mesh; the
// sorting layers answer for the default layer and an unknown id.
TEST(SpriteLive, RectangleAndGeometryEdgesAndTheSortingLayers)
{
    TagManager* tags = GetTagManager();
    TagManager* made = nullptr;
    if (tags == nullptr)
    {
        made = static_cast<TagManager*>(
            Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        made->Reset();
        GetManagerContext().SetManager(kManagerTagManager, made);
    }
    Texture2D* texture = MakeBuilderTexture2D("edges", 64, 64, kTexFormatRGBA32, false, true, 2);
    LogCapture log;
    ScriptingInvocation call("Assembly - Probe.dll", "", "SpriteProbe", "Edges");
    call.AddObject(ScriptingWrapperFor(texture));
    ScriptingObjectPtr result = call.Invoke();
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    EXPECT_EQ(text, "created\n"
                    "Could not create sprite (33.000000, 0.000000, 32.000000, 64.000000) from a 64x64 texture.\n"
                    "Could not create sprite (0.000000, 1.000000, 64.000000, 64.000000) from a 64x64 texture.\n"
                    "NimboException: Sprite is not packed.\n"
                    "textureRect 20 10\n"
                    "edge 3 10\n"
                    "kept 3 10\n"
                    "Default <unknown layer> True False 0 0 0 0\n"
                    "1 0 Default 0");
    EXPECT_EQ(log.CountContaining(
                  "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (20.000000, 10.000000)."),
              1u);
    EXPECT_EQ(log.CountContaining("Invalid triangle index count. The number of supplied triangle indices must be a "
                                  "multiple of 3."),
              1u);

    dynamic_array<Object*> sprites(kMemTempAlloc);
    Object::FindObjectsOfType(Sprite::s_TypeRecord, sprites);
    for (Object* sprite : sprites)
        DestroyObjectChecked(sprite, false);
    DestroyObjectChecked(texture, false);
    if (made != nullptr)
    {
        GetManagerContext().SetManager(kManagerTagManager, nullptr);
        DestroyObjectChecked(made, false);
    }
}
} // namespace
