/*
 * Implements the script calls for sprites, sprite renderers, sprite UV and padding queries, and
 * sorting layers. Sprite getters resolve self, some check the packing state, and then copy values
 * out of the sprite or its render data. Geometry leaves as new managed arrays through one shared
 * helper and enters as pointers straight into the managed arrays. The sorting-layer calls take no
 * self: they ask the tag manager and have a fixed answer for when there is none. The table at the
 * end connects the functions to their managed names.
 */
#include "Runtime/Meshes/Bindings/SpriteBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstring>
#include <vector>

namespace
{
// Allocates a managed array and fills it with one raw copy. The size of klass's elements,
// elementSize and the layout behind values must agree: 4 Vector2f values of 8 bytes copy 32 bytes.
ScriptingArrayPtr NewSpriteArray(ScriptingClassHandle klass, size_t elementSize, const void* values, size_t count)
{
    // A class lookup that failed arrives here as null, which lets callers pass their lookup result
    // on without testing it.
    if (klass == nullptr)
        RaiseEngineException("The array class is not available");
    ScriptingArrayPtr array = ScriptingArrayNew(klass, static_cast<int>(elementSize), count);
    // An empty array has no element 0 to address, and values may be null in that case.
    if (count != 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, elementSize), values, count * elementSize);
    return array;
}

// Yields null while the common classes are unavailable; NewSpriteArray turns that into an engine
// exception.
ScriptingClassHandle SpriteVector2Class()
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return classes != nullptr ? classes->vector2 : nullptr;
}

// Gives direct access to the array's storage without copying, so the pointer must not be kept
// beyond the call. A null array and an empty one look the same to the caller: length 0 and a null
// pointer. T must match the managed element type, because sizeof(T) is used as the stride and
// nothing here verifies it.
template <typename T>
const T* SpriteArrayElements(ScriptingArrayPtr array, size_t& length)
{
    length = array != nullptr ? GetScriptingArrayLength(array) : 0;
    return length == 0 ? nullptr : static_cast<const T*>(ScriptingArrayElementAddress(array, 0, sizeof(T)));
}

// Copies one 2D attribute of each vertex, in vertex order: the UV, or the position with its z
// dropped. Positions and UVs read from the same mesh data therefore match by index. A sprite
// without mesh data gives an empty list.
std::vector<Vector2f> SpritePoints(const Sprite& sprite, bool uv)
{
    std::vector<Vector2f> out;
    if (const SpriteMeshData* mesh = sprite.GetMeshDataIfAny())
        for (const SpriteVertex& v : mesh->vertices)
            out.push_back(uv ? v.uv : Vector2f(v.pos.x, v.pos.y));
    return out;
}

// Lets unpacked sprites and rectangle-packed ones through; only a sprite that is packed in another
// way raises. The field name is put into the message, as in "Sprite is not rectangle-packed.
// TextureRect is invalid."
void RequireSpriteRectanglePacked(const Sprite& sprite, const char* field)
{
    const SpriteRenderData& rd = sprite.GetRenderData();
    if (rd.IsPacked() && !rd.IsRectanglePacked())
        RaiseEngineException("Sprite is not rectangle-packed. %s is invalid.", field);
}

// Stricter than the rectangle check: an unpacked sprite raises here, since it has no packing mode
// or rotation to report.
void RequireSpritePacked(const Sprite& sprite)
{
    if (!sprite.GetRenderData().IsPacked())
        RaiseEngineException("Sprite is not packed.");
}

// The margins between the rectangle and the texture rectangle: left, bottom, right, top.
Vector4f SpritePadding(const Sprite& sprite)
{
    // For a 100x50 rectangle and an 80x40 texture rectangle at offset (5, 4), the margins are 5
    // left, 4 bottom, 100 - 85 = 15 right and 50 - 44 = 6 top.
    const Rectf& r = sprite.GetRect();
    const Rectf& tr = sprite.GetRenderData().textureRect;
    const Vector2f& o = sprite.GetRenderData().textureRectOffset;
    return Vector4f(o.x, o.y, r.width - (tr.width + o.x), r.height - (tr.height + o.y));
}
} // namespace

namespace SpriteBindings
{
// Creates a sprite over a rectangle of the texture, in texels. A texture that converts to null
// yields null without an exception, whereas a rectangle past the right or top edge or a bad scale
// raises. All of these checks come before the object is produced, so a rejected call leaves no
// sprite behind.
ScriptingObjectPtr INTERNAL_CALL_Create(ScriptingObjectPtr textureObject, const Rectf* rect, const Vector2f* pivot,
                                        float pixelsPerUnit, uint32_t extrude, int32_t meshType, const Vector4f* border)
{
    Texture2D* texture = ScriptingObjectToNative<Texture2D>(textureObject);
    if (texture == nullptr)
        return nullptr;
    const int width = texture->GetDataWidth();
    const int height = texture->GetDataHeight();
    // Touching the edge is allowed: on a texture 128 wide, x 28 with width 100 passes and x 29
    // raises.
    if (rect->x + rect->width > float(width) || rect->y + rect->height > float(height))
        RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", rect->x, rect->y,
                               rect->width, rect->height, width, height);
    // Written as a negated comparison so that NaN is rejected along with zero and negative values;
    // pixelsPerUnit <= 0 would let NaN through.
    if (!(pixelsPerUnit > 0.0f))
        RaiseArgumentException("PixelToUnits must be set to a positive non-zero value.");
    auto* sprite =
        static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // The new object is reset and awakened before Initialize fills it with the caller's values.
    // Resetting later would put those values at risk, so keep this order.
    sprite->Reset();
    sprite->AwakeFromLoad(kDidLoadFromCode);
    sprite->Initialize(texture, *rect, *pivot, pixelsPerUnit, extrude, meshType, *border, -1.0f);
    // Awakened a second time, because the first call ran before the texture, rectangle and border
    // were set.
    sprite->AwakeFromLoad(kDidLoadFromCode);
    return ScriptingWrapperFor(sprite);
}

void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    *value = ScriptingSelf<Sprite>(self).GetBounds();
}
void INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value)
{
    *value = ScriptingSelf<Sprite>(self).GetRect();
}
// Raises for a sprite that is packed but not as a rectangle. DataUtility_GetOuterUV reads the same
// rectangle without this check.
void INTERNAL_get_textureRect(ScriptingObjectPtr self, Rectf* value)
{
    const Sprite& sprite = ScriptingSelf<Sprite>(self);
    RequireSpriteRectanglePacked(sprite, "TextureRect");
    *value = sprite.GetRenderData().textureRect;
}
void INTERNAL_get_textureRectOffset(ScriptingObjectPtr self, Vector2f* value)
{
    const Sprite& sprite = ScriptingSelf<Sprite>(self);
    RequireSpriteRectanglePacked(sprite, "TextureRectOffset");
    *value = sprite.GetRenderData().textureRectOffset;
}
// Scales the stored pivot, a fraction of the rectangle, to the rectangle's units: a pivot of (0.5,
// 0.25) on a 64x32 rectangle gives (32, 8).
void INTERNAL_get_pivot(ScriptingObjectPtr self, Vector2f* value)
{
    const Sprite& sprite = ScriptingSelf<Sprite>(self);
    *value = Vector2f(sprite.GetRect().width * sprite.GetPivot().x, sprite.GetRect().height * sprite.GetPivot().y);
}
void INTERNAL_get_border(ScriptingObjectPtr self, Vector4f* value)
{
    *value = ScriptingSelf<Sprite>(self).GetBorder();
}
float get_pixelsPerUnit(ScriptingObjectPtr self)
{
    return ScriptingSelf<Sprite>(self).GetPixelsToUnits();
}
bool get_packed(ScriptingObjectPtr self)
{
    return ScriptingSelf<Sprite>(self).GetRenderData().IsPacked();
}
// Returns 1 for rectangle packing and 0 for any other packing. Scripts should test get_packed
// first, as an unpacked sprite raises.
int32_t get_packingMode(ScriptingObjectPtr self)
{
    const Sprite& sprite = ScriptingSelf<Sprite>(self);
    RequireSpritePacked(sprite);
    return sprite.GetRenderData().IsRectanglePacked() ? 1 : 0;
}
int32_t get_packingRotation(ScriptingObjectPtr self)
{
    const Sprite& sprite = ScriptingSelf<Sprite>(self);
    RequireSpritePacked(sprite);
    return static_cast<int32_t>(sprite.GetRenderData().GetPackingRotation());
}
ScriptingObjectPtr get_texture(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<Sprite>(self).GetTexture());
}
ScriptingObjectPtr get_associatedAlphaSplitTexture(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<Sprite>(self).GetAlphaTexture());
}
// Returns a new array on each call; changing it leaves the sprite as it was. Positions go back in
// through OverrideGeometry.
ScriptingArrayPtr get_vertices(ScriptingObjectPtr self)
{
    const std::vector<Vector2f> points = SpritePoints(ScriptingSelf<Sprite>(self), false);
    return NewSpriteArray(SpriteVector2Class(), sizeof(Vector2f), points.data(), points.size());
}
// Indices are copied as 16-bit values, so the UInt16 class, sizeof(uint16_t) and the type of the
// native index list have to change together.
ScriptingArrayPtr get_triangles(ScriptingObjectPtr self)
{
    const SpriteMeshData* mesh = ScriptingSelf<Sprite>(self).GetMeshDataIfAny();
    const size_t count = mesh != nullptr ? mesh->indices.size() : 0;
    // Without mesh data the count is 0, and mesh must not be dereferenced; the null pointer is
    // then never read by NewSpriteArray.
    return NewSpriteArray(ScriptingClassFromName(ScriptingGetCorlib(), "System", "UInt16"), sizeof(uint16_t),
                      count != 0 ? mesh->indices.data() : nullptr, count);
}
ScriptingArrayPtr get_uv(ScriptingObjectPtr self)
{
    Sprite& sprite = ScriptingSelf<Sprite>(self);
    // The UVs are read from the vertices just below, so the refresh has to come first or the array
    // could hold outdated values. It is also why sprite is not const here.
    sprite.RefreshUVs(false);
    const std::vector<Vector2f> uvs = SpritePoints(sprite, true);
    return NewSpriteArray(SpriteVector2Class(), sizeof(Vector2f), uvs.data(), uvs.size());
}
// Replaces the sprite's mesh with the given points and indices. Null arrays are passed on as a
// null pointer with a count of 0.
void OverrideGeometry(ScriptingObjectPtr self, ScriptingArrayPtr vertices, ScriptingArrayPtr triangles)
{
    Sprite& sprite = ScriptingSelf<Sprite>(self);
    // Only a tight mesh shape may be overridden. Otherwise an error carrying the sprite's instance
    // ID is logged and the geometry stays unchanged; the script gets no exception.
    if (!sprite.GetRenderData().IsTightMeshShape())
    {
        ReportLogMessage(Format("Not allowed to override geometry on sprite '%s'", sprite.GetName()), 0, __FILE__,
                         __LINE__, kLogModeError, sprite.GetInstanceID(), 0, 0);
        return;
    }
    size_t vertexCount = 0, indexCount = 0;
    const Vector2f* points = SpriteArrayElements<Vector2f>(vertices, vertexCount);
    const uint16_t* indices = SpriteArrayElements<uint16_t>(triangles, indexCount);
    // Both pointers still refer to the managed arrays' own storage, and the counts are narrowed to
    // int to fit the native signature.
    sprite.OverrideGeometry(points, static_cast<int>(vertexCount), indices, static_cast<int>(indexCount));
}

ScriptingObjectPtr SpriteRenderer_get_sprite(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<SpriteRenderer>(self).GetSprite());
}
// The renderer is given the sprite's instance ID, not its pointer. The converted pointer may be
// null, hence the null-tolerant GetInstanceIDSafe.
void SpriteRenderer_set_sprite(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    ScriptingSelf<SpriteRenderer>(self).SetSprite(GetInstanceIDSafe(ScriptingObjectToNative<Sprite>(sprite)));
}
void SpriteRenderer_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = ScriptingSelf<SpriteRenderer>(self).GetColor();
}
void SpriteRenderer_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    ScriptingSelf<SpriteRenderer>(self).SetColor(*value);
}
bool SpriteRenderer_get_flipX(ScriptingObjectPtr self)
{
    return ScriptingSelf<SpriteRenderer>(self).GetFlipX();
}
void SpriteRenderer_set_flipX(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<SpriteRenderer>(self).SetFlipX(value);
}
bool SpriteRenderer_get_flipY(ScriptingObjectPtr self)
{
    return ScriptingSelf<SpriteRenderer>(self).GetFlipY();
}
void SpriteRenderer_set_flipY(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<SpriteRenderer>(self).SetFlipY(value);
}
void SpriteRenderer_INTERNAL_CALL_GetSpriteBounds(ScriptingObjectPtr self, AABB* value)
{
    *value = ScriptingSelf<SpriteRenderer>(self).GetSpriteBounds();
}

// Returns the texture rectangle as UVs in the order left, bottom, right, top. A texture rectangle
// at (200, 100) of size 80x40 gives (200, 100, 280, 140), scaled by the texel size.
void DataUtility_GetOuterUV(ScriptingObjectPtr spriteObject, Vector4f* value)
{
    const Sprite& sprite = ScriptingSelf<Sprite>(spriteObject);
    const Texture2D* texture = sprite.GetTexture();
    // With no texture there is no texel size to scale by, so the full 0 to 1 range is reported.
    if (texture == nullptr)
    {
        *value = Vector4f(0, 0, 1, 1);
        return;
    }
    const Vector2f t = texture->GetTexelSize();
    const Rectf& tr = sprite.GetRenderData().textureRect;
    *value = Vector4f(tr.x * t.x, tr.y * t.y, (tr.x + tr.width) * t.x, (tr.y + tr.height) * t.y);
}
// Returns the UVs of the area inside the border. The border is measured from the full rectangle
// but the texture rectangle may be trimmed, so the padding is taken off each border first.
void DataUtility_GetInnerUV(ScriptingObjectPtr spriteObject, Vector4f* value)
{
    const Sprite& sprite = ScriptingSelf<Sprite>(spriteObject);
    const Texture2D* texture = sprite.GetTexture();
    if (texture == nullptr)
    {
        *value = Vector4f(0, 0, 1, 1);
        return;
    }
    const Vector2f t = texture->GetTexelSize();
    const Rectf& tr = sprite.GetRenderData().textureRect;
    const Vector4f& b = sprite.GetBorder();
    // With a texture rectangle at (200, 100) of size 80x40, border (10, 10, 20, 10) and padding
    // (5, 4, 15, 6), the edges are 205, 106, 280 - 5 = 275 and 140 - 4 = 136 before texel scaling.
    // A border narrower than its padding puts that edge outside the texture rectangle.
    const Vector4f p = SpritePadding(sprite);
    *value = Vector4f((b.x + tr.x - p.x) * t.x, (b.y + tr.y - p.y) * t.y, (tr.x + tr.width - (b.z - p.z)) * t.x,
                      (tr.y + tr.height - (b.w - p.w)) * t.y);
}
void DataUtility_GetPadding(ScriptingObjectPtr spriteObject, Vector4f* value)
{
    *value = SpritePadding(ScriptingSelf<Sprite>(spriteObject));
}
// The least size that still holds opposite borders side by side: border (10, 8, 20, 12) gives 30
// wide and 20 high.
void DataUtility_GetMinSize(ScriptingObjectPtr spriteObject, Vector2f* value)
{
    const Vector4f& b = ScriptingSelf<Sprite>(spriteObject).GetBorder();
    *value = Vector2f(b.x + b.z, b.y + b.w);
}
// Lists the layer IDs by layer index, starting at 0. Without a tag manager the array is empty.
ScriptingArrayPtr SortingLayer_GetSortingLayerIDsInternal()
{
    const TagManager* tags = GetTagManager();
    std::vector<int32_t> ids;
    if (tags != nullptr)
        for (int32_t i = 0; i < tags->GetSortingLayerCount(); ++i)
            ids.push_back(static_cast<int32_t>(tags->GetSortingLayerUniqueID(i)));
    return NewSpriteArray(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32"), sizeof(int32_t),
                          ids.data(), ids.size());
}

int32_t SortingLayer_GetLayerValueFromID(int32_t id)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerValueFromID(static_cast<uint32_t>(id)) : 0;
}

// A null name gives 0, the same result as having no tag manager, so 0 alone does not show that a
// layer was found.
int32_t SortingLayer_GetLayerValueFromName(ScriptingStringPtr name)
{
    const TagManager* tags = GetTagManager();
    if (tags == nullptr || name == nullptr)
        return 0;
    return tags->GetSortingLayerValueFromName(ScriptingStringToUTF8(name));
}

// The fallback 0 is also the default layer's ID, so a null name cannot be told apart from that
// layer.
int32_t SortingLayer_NameToID(ScriptingStringPtr name)
{
    const TagManager* tags = GetTagManager();
    if (tags == nullptr || name == nullptr)
        return 0;
    return static_cast<int32_t>(tags->SortingLayerNameToID(ScriptingStringToUTF8(name)));
}

ScriptingStringPtr SortingLayer_IDToName(int32_t id)
{
    const TagManager* tags = GetTagManager();
    // Matches SortingLayer_IsValid, which in this state accepts ID 0 and nothing else.
    if (tags == nullptr)
        return ScriptingStringNew(id == 0 ? "Default" : "<unknown layer>");
    return ScriptingStringNew(tags->SortingLayerIDToName(static_cast<uint32_t>(id)).c_str());
}

bool SortingLayer_IsValid(int32_t id)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->IsValidSortingLayerID(static_cast<uint32_t>(id)) : id == 0;
}
} // namespace SpriteBindings

// Functions whose C++ name equals the managed one are listed by class. The others need an explicit
// managed name, such as Internal_GetPivot for INTERNAL_get_pivot, and those strings must match the
// managed declarations exactly. The prefixes SpriteRenderer_, DataUtility_ and SortingLayer_ exist
// only on the C++ side, where one namespace holds the calls of several managed classes.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Sprite,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Sprite", SpriteBindings, INTERNAL_CALL_Create,
                                 INTERNAL_get_bounds, INTERNAL_get_rect, INTERNAL_get_textureRect),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Sprite::Internal_GetTextureRectOffset",
                                  SpriteBindings::INTERNAL_get_textureRectOffset),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Sprite::Internal_GetPivot",
                                  SpriteBindings::INTERNAL_get_pivot),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Sprite", SpriteBindings, INTERNAL_get_border, get_pixelsPerUnit,
                                 get_packed, get_packingMode, get_packingRotation, get_texture,
                                 get_associatedAlphaSplitTexture, get_vertices, get_triangles, get_uv,
                                 OverrideGeometry),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SpriteRenderer::GetSprite_INTERNAL",
                                  SpriteBindings::SpriteRenderer_get_sprite),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SpriteRenderer::SetSprite_INTERNAL",
                                  SpriteBindings::SpriteRenderer_set_sprite),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SpriteRenderer::INTERNAL_get_color",
                                  SpriteBindings::SpriteRenderer_INTERNAL_get_color),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SpriteRenderer::INTERNAL_set_color",
                                  SpriteBindings::SpriteRenderer_INTERNAL_set_color),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SpriteRenderer::get_flipX",
                                  SpriteBindings::SpriteRenderer_get_flipX),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SpriteRenderer::set_flipX",
                                  SpriteBindings::SpriteRenderer_set_flipX),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SpriteRenderer::get_flipY",
                                  SpriteBindings::SpriteRenderer_get_flipY),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SpriteRenderer::set_flipY",
                                  SpriteBindings::SpriteRenderer_set_flipY),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SpriteRenderer::INTERNAL_CALL_GetSpriteBounds",
                                  SpriteBindings::SpriteRenderer_INTERNAL_CALL_GetSpriteBounds),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV",
                                  SpriteBindings::DataUtility_GetInnerUV),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV",
                                  SpriteBindings::DataUtility_GetOuterUV),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding",
                                  SpriteBindings::DataUtility_GetPadding),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Sprites.DataUtility::Internal_GetMinSize",
                                  SpriteBindings::DataUtility_GetMinSize),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SortingLayer::GetSortingLayerIDsInternal",
                                  SpriteBindings::SortingLayer_GetSortingLayerIDsInternal),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SortingLayer::GetLayerValueFromID",
                                  SpriteBindings::SortingLayer_GetLayerValueFromID),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SortingLayer::GetLayerValueFromName",
                                  SpriteBindings::SortingLayer_GetLayerValueFromName),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SortingLayer::NameToID",
                                  SpriteBindings::SortingLayer_NameToID),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SortingLayer::IDToName",
                                  SpriteBindings::SortingLayer_IDToName),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.SortingLayer::IsValid", SpriteBindings::SortingLayer_IsValid))
