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
} // namespace
