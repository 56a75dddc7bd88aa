/*
 * Produces a registered Sprite in code, wakes it, and then cuts it out of the texture through
 * Initialize.
 */
#include "Tools/DataFolderBuilder/SpriteBuilder.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/Texture2D.h"

Sprite* MakeBuilderSprite(const char* name, Texture2D* texture, const Rectf& rect, const Vector2f& pivot,
                          float pixelsPerUnit, int meshShape)
{
    auto* sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    sprite->Reset();
    sprite->AwakeFromLoad(kDidLoadFromCode);
    sprite->SetName(name);
    sprite->Initialize(texture, rect, pivot, pixelsPerUnit, 0, meshShape, Vector4f(0, 0, 0, 0), -1.0f);
    // Woken again, because the first wake ran before Initialize had set the texture, rectangle and
    // pivot.
    sprite->AwakeFromLoad(kDidLoadFromCode);
    return sprite;
}
