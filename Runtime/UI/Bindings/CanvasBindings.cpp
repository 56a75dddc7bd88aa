/*
 * Connects the managed canvas, canvas group and canvas renderer classes to their native objects,
 * and holds the rectangle maths behind the RectTransformUtility calls. Most bindings turn the
 * managed wrapper into its native object through ScriptingSelf and pass one value on. Pixel
 * snapping carries a point into the space of a root canvas rectangle, rounds it there and carries
 * it back. The vertex stream functions read managed lists, build native vectors and fill the
 * output lists from those. The table at the end registers the bindings by managed class.
 */
#include "Runtime/UI/Bindings/CanvasBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGeometry.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A wrapper with no native object gives ID 0, so set_worldCamera hands on ID 0 when a script
// assigns null.
InstanceID CanvasInstanceID(ScriptingObjectPtr wrapper)
{
    const Object* native = ScriptingObjectToNative<Object>(wrapper);
    return native != nullptr ? native->GetInstanceID() : InstanceID(0);
}

ScriptingObjectPtr CanvasManagedString(const core::string& text)
{
    return reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewLen(text.data(), static_cast<unsigned>(text.size())));
}

// The matrix is stored by columns: elements 0 to 3 are the first column and 12 to 15 the
// translation, so x is built from elements 0, 4, 8 and 12.
Vector4f CanvasMultiply(const Matrix4x4f& m, const Vector4f& v)
{
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Vector3f CanvasProject(const Matrix4x4f& m, const Vector3f& p)
{
    const Vector4f r = CanvasMultiply(m, Vector4f(p.x, p.y, p.z, 1.0f));
    if (std::fabs(r.w) > 0.0000001f)
        return Vector3f(r.x / r.w, r.y / r.w, r.z / r.w);
    return Vector3f(0.0f, 0.0f, 0.0f);
}

// What snapping needs: the root rectangle's origin, the scale factor and the two matrices.
struct PixelSnap
{
    // Takes a point from the element's local space to the root rectangle's local space; fromRoot
    // is the inverse. Both are usable only after MakePixelSnap has returned true.
    Matrix4x4f toRoot;
    Matrix4x4f fromRoot;
    // The corner of the root rectangle in its own local space, from which the pixel grid is
    // counted.
    Vector2f origin;
    float scale = 1.0f;
};

// Fills snap, or returns false when snapping does not apply, and the callers then return their
// input unsnapped. World space canvases, a zero scale factor and canvases that are not pixel
// perfect are turned away first.
bool MakePixelSnap(Transform& element, Canvas& canvas, PixelSnap& snap)
{
    if (canvas.GetRenderMode() == kCanvasWorldSpace || canvas.GetScaleFactor() == 0.0f || !canvas.GetPixelPerfect())
        return false;
    Canvas* top = &canvas;
    // Climbs only while the parent is pixel perfect too, so nested pixel-perfect canvases share
    // the grid of the topmost one. The first parent that is not pixel perfect ends the climb, even
    // if canvases above it are.
    while (top->GetParentCanvas() != nullptr && top->GetParentCanvas()->GetPixelPerfect())
        top = top->GetParentCanvas();
    RectTransform* root = top->GetRectTransform();
    if (root == nullptr)
        return false;
    // The combined matrix applies its right-hand factor first: a point goes from the element to
    // the world, then from the world into the root rectangle's space.
    snap.toRoot = root->GetWorldToLocalMatrix();
    snap.toRoot *= element.GetLocalToWorldMatrix();
    // A matrix that cannot be inverted (a zero scale on the way) leaves the value as it was.
    if (!InvertMatrix4x4Full(snap.toRoot, snap.fromRoot))
        return false;
    const Rectf rect = root->GetRect();
    snap.origin = Vector2f(rect.x, rect.y);
    // Known to be non-zero from the first test in this function, which is what lets Snap divide by
    // it.
    snap.scale = canvas.GetScaleFactor();
    return true;
}

Vector2f Snap(const PixelSnap& snap, const Vector2f& point)
{
    const Vector3f p = CanvasProject(snap.toRoot, Vector3f(point.x, point.y, 0.0f));
    const float s = snap.scale;
    // Only x and y are rounded. The z that the element's own transform produced is kept, so the
    // inverse matrix starts from the point's real depth under the root; the z that comes back is
    // dropped.
    const Vector3f snapped(std::floor((p.x - snap.origin.x) * s + 0.5f) / s + snap.origin.x,
                           std::floor((p.y - snap.origin.y) * s + 0.5f) / s + snap.origin.y, p.z);
    const Vector3f back = CanvasProject(snap.fromRoot, snapped);
    return Vector2f(back.x, back.y);
}

// t is how far along from a to b the nearest point of the line lies, clamped so that a point
// beyond an end is measured to that end. With a at (0, 0), b at (10, 0) and p at (13, 4), t is
// 1.3, becomes 1, and the distance is 5. A segment of no length uses t = 0, which gives the
// distance to a.
float SegmentDistance(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    float t = lengthSquared > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}
} // namespace

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas)
{
    PixelSnap snap;
    if (element == nullptr || canvas == nullptr || !MakePixelSnap(*element, *canvas, snap))
        return point;
    return Snap(snap, point);
}

// Without a rectangle transform the result is an empty rectangle at zero; without a canvas that
// snaps, it is the rectangle as it stands.
Rectf PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    if (rectTransform == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const Rectf r = rectTransform->GetRect();
    PixelSnap snap;
    if (canvas == nullptr || !MakePixelSnap(*rectTransform, *canvas, snap))
        return r;
    // Each side is snapped through the middle of its edge, and the size follows from the snapped
    // sides instead of being rounded itself. With an unrotated element sharing the root's origin
    // and scale 1, sides at 0.4 and 10.6 move to 0 and 11, so a width of 10.2 becomes 11.
    const Vector2f left = Snap(snap, Vector2f(r.x, r.y + r.height * 0.5f));
    const Vector2f bottom = Snap(snap, Vector2f(r.x + r.width * 0.5f, r.y));
    const Vector2f right = Snap(snap, Vector2f(r.x + r.width, r.y + r.height * 0.5f));
    const Vector2f top = Snap(snap, Vector2f(r.x + r.width * 0.5f, r.y + r.height));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}

// With a camera, a ray through the screen point is tested against the rectangle in the world.
// Without one, the world x and y of the corners are compared with the screen point directly and z
// is ignored.
bool RectangleContainsScreenPoint(RectTransform* rectTransform, const Vector2f& screenPoint, Camera* camera)
{
    if (rectTransform == nullptr)
        return false;
    const Rectf r = rectTransform->GetRect();
    const Matrix4x4f toWorld = rectTransform->GetLocalToWorldMatrix();
    // The corners run around the outline: bottom left, top left, top right, bottom right. The
    // triangle split and the edge loop below both need neighbours in the array to be neighbours on
    // the outline.
    const Vector3f corners[4] = {toWorld.MultiplyPoint3(Vector3f(r.x, r.y, 0.0f)),
                                 toWorld.MultiplyPoint3(Vector3f(r.x, r.y + r.height, 0.0f)),
                                 toWorld.MultiplyPoint3(Vector3f(r.x + r.width, r.y + r.height, 0.0f)),
                                 toWorld.MultiplyPoint3(Vector3f(r.x + r.width, r.y, 0.0f))};
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(screenPoint);
        // The two triangles share the diagonal from corner 0 to corner 2 and together cover the
        // whole rectangle.
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) ||
               IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
    }
    bool inside = false;
    float distance = std::numeric_limits<float>::infinity();
    // j trails i by one and starts at the last corner, so the edges visited are 3-0, 0-1, 1-2 and
    // 2-3, which closes the outline.
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const Vector2f a(corners[i].x, corners[i].y), b(corners[j].x, corners[j].y);
        // Even-odd rule: an edge flips the result when the point's y lies between its two ends and
        // the crossing is to the right of the point. The first condition is false for a horizontal
        // edge, so b.y - a.y is never zero in the division.
        if ((a.y > screenPoint.y) != (b.y > screenPoint.y) &&
            screenPoint.x < (b.x - a.x) * (screenPoint.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
        distance = std::min(distance, SegmentDistance(screenPoint, a, b));
    }
    // The crossing count leaves out some points on the border: for a square from 0 to 10, a point
    // at x = 10 has no crossing to its right. A distance of exactly zero counts those as
    // contained.
    return inside || distance == 0.0f;
}

namespace CanvasBindings
{
int get_renderMode(ScriptingObjectPtr self) { return ScriptingSelf<Canvas>(self).GetRenderMode(); }
void set_renderMode(ScriptingObjectPtr self, int mode)
{
    Canvas& canvas = ScriptingSelf<Canvas>(self);
    // Only the three modes exist; any other value would be stored and break the mode tests.
    if (mode >= kCanvasScreenSpaceOverlay && mode <= kCanvasWorldSpace)
        canvas.SetRenderMode(mode);
}
// A canvas is a root when it has no parent canvas; its own sorting or render mode plays no part.
bool get_isRootCanvas(ScriptingObjectPtr self) { return ScriptingSelf<Canvas>(self).GetParentCanvas() == nullptr; }
ScriptingObjectPtr get_worldCamera(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<Canvas>(self).GetCamera());
}
void set_worldCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera)
{
    ScriptingSelf<Canvas>(self).SetCamera(CanvasInstanceID(camera));
}
// Structures cross to managed code through pointers. self is resolved before the pointer is
// tested, so the receiver is handled the same way whether or not there is anywhere to write the
// result.
void INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* value)
{
    const Rectf rect = ScriptingSelf<Canvas>(self).GetPixelRect();
    if (value != nullptr)
        *value = rect;
}
float get_scaleFactor(ScriptingObjectPtr self) { return ScriptingSelf<Canvas>(self).GetScaleFactor(); }
void set_scaleFactor(ScriptingObjectPtr self, float value) { ScriptingSelf<Canvas>(self).SetScaleFactor(value); }
float get_referencePixelsPerUnit(ScriptingObjectPtr self)
{
    return ScriptingSelf<Canvas>(self).GetReferencePixelsPerUnit();
}
void set_referencePixelsPerUnit(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Canvas>(self).SetReferencePixelsPerUnit(value);
}
bool get_overridePixelPerfect(ScriptingObjectPtr self) { return ScriptingSelf<Canvas>(self).GetOverridePixelPerfect(); }
void set_overridePixelPerfect(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<Canvas>(self).SetOverridePixelPerfect(value);
}
bool get_pixelPerfect(ScriptingObjectPtr self) { return ScriptingSelf<Canvas>(self).GetPixelPerfect(); }
void set_pixelPerfect(ScriptingObjectPtr self, bool value) { ScriptingSelf<Canvas>(self).SetPixelPerfect(value); }
float get_planeDistance(ScriptingObjectPtr self) { return ScriptingSelf<Canvas>(self).GetPlaneDistance(); }
void set_planeDistance(ScriptingObjectPtr self, float value) { ScriptingSelf<Canvas>(self).SetPlaneDistance(value); }
// The canvas manager works out the order from the canvas; without a manager the answer is 0.
int get_renderOrder(ScriptingObjectPtr self)
{
    const Canvas& canvas = ScriptingSelf<Canvas>(self);
    const CanvasManager* manager = GetCanvasManager();
    return manager != nullptr ? manager->GetRenderOrder(canvas) : 0;
}
bool get_overrideSorting(ScriptingObjectPtr self) { return ScriptingSelf<Canvas>(self).GetOverrideSorting(); }
void set_overrideSorting(ScriptingObjectPtr self, bool value) { ScriptingSelf<Canvas>(self).SetOverrideSorting(value); }
int get_sortingOrder(ScriptingObjectPtr self) { return ScriptingSelf<Canvas>(self).GetSortingOrder(); }
void set_sortingOrder(ScriptingObjectPtr self, int value)
{
    // The order is stored in 16 bits: a script's int is clamped, never wrapped.
    ScriptingSelf<Canvas>(self).SetSortingOrder(static_cast<int16_t>(std::clamp(value, -32768, 32767)));
}
int get_targetDisplay(ScriptingObjectPtr self) { return ScriptingSelf<Canvas>(self).GetTargetDisplay(); }
void set_targetDisplay(ScriptingObjectPtr self, int value) { ScriptingSelf<Canvas>(self).SetTargetDisplay(value); }
// A whole-number view of the same float that normalizedSortingGridSize reads and writes. The cast
// cuts off the fraction, so a stored 0.9 reads as 0 here, and writing back what was read can
// change the stored size.
int get_sortingGridNormalizedSize(ScriptingObjectPtr self)
{
    return static_cast<int>(ScriptingSelf<Canvas>(self).GetSortingBucketNormalizedSize());
}
void set_sortingGridNormalizedSize(ScriptingObjectPtr self, int value)
{
    ScriptingSelf<Canvas>(self).SetSortingBucketNormalizedSize(static_cast<float>(value));
}
float get_normalizedSortingGridSize(ScriptingObjectPtr self)
{
    return ScriptingSelf<Canvas>(self).GetSortingBucketNormalizedSize();
}
void set_normalizedSortingGridSize(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Canvas>(self).SetSortingBucketNormalizedSize(value);
}
int get_sortingLayerID(ScriptingObjectPtr self) { return ScriptingSelf<Canvas>(self).GetSortingLayerID(); }
void set_sortingLayerID(ScriptingObjectPtr self, int id) { ScriptingSelf<Canvas>(self).SetSortingLayerID(id); }
int get_cachedSortingLayerValue(ScriptingObjectPtr self)
{
    return ScriptingSelf<Canvas>(self).GetCachedSortingLayerValue();
}
// The name is not read from the canvas: the tag manager translates the stored layer ID on each
// call, so the result follows the layer table as it is at that moment.
ScriptingObjectPtr get_sortingLayerName(ScriptingObjectPtr self)
{
    const Canvas& canvas = ScriptingSelf<Canvas>(self);
    const TagManager* tags = GetTagManager();
    return CanvasManagedString(tags != nullptr
                             ? tags->SortingLayerIDToName(static_cast<uint32_t>(canvas.GetStoredSortingLayerID()))
                             : core::string());
}
void set_sortingLayerName(ScriptingObjectPtr self, ICallString name)
{
    ScriptingSelf<Canvas>(self).SetSortingLayerName(name.ToUTF8());
}
ScriptingObjectPtr get_rootCanvas(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<Canvas>(self).GetRootCanvas());
}
// The leading :: reaches the global function. Without it the name would find this binding and call
// itself without end.
ScriptingObjectPtr GetDefaultCanvasMaterial() { return ScriptingWrapperFor(::GetDefaultCanvasMaterial()); }
// Hands out the same material as GetDefaultCanvasMaterial, so a change to that material shows on
// text as well.
ScriptingObjectPtr GetDefaultCanvasTextMaterial() { return ScriptingWrapperFor(::GetDefaultCanvasMaterial()); }
ScriptingObjectPtr GetETC1SupportedCanvasMaterial() { return ScriptingWrapperFor(::GetETC1SupportedCanvasMaterial()); }
} // namespace CanvasBindings

namespace CanvasGroupBindings
{
float get_alpha(ScriptingObjectPtr self) { return ScriptingSelf<CanvasGroup>(self).GetAlpha(); }
void set_alpha(ScriptingObjectPtr self, float value) { ScriptingSelf<CanvasGroup>(self).SetAlpha(value); }
bool get_interactable(ScriptingObjectPtr self) { return ScriptingSelf<CanvasGroup>(self).GetInteractable(); }
void set_interactable(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<CanvasGroup>(self).SetInteractable(value != 0);
}
bool get_blocksRaycasts(ScriptingObjectPtr self) { return ScriptingSelf<CanvasGroup>(self).GetBlocksRaycasts(); }
void set_blocksRaycasts(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<CanvasGroup>(self).SetBlocksRaycasts(value != 0);
}
bool get_ignoreParentGroups(ScriptingObjectPtr self) { return ScriptingSelf<CanvasGroup>(self).GetIgnoreParentGroups(); }
void set_ignoreParentGroups(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<CanvasGroup>(self).SetIgnoreParentGroups(value != 0);
}
} // namespace CanvasGroupBindings

namespace
{
// Finds a class in the System namespace of the core library, where the element type of the index
// list lives; CanvasEngineClass does the same for the engine's own types.
ScriptingClassHandle CanvasCorlibClass(const char* name)
{
    return ScriptingClassFromName(ScriptingGetCorlib(), "System", name);
}

ScriptingClassHandle CanvasEngineClass(const char* name)
{
    return GetScriptingClass(kEngineAssemblyName, kEngineNamespace, name);
}

// A managed list's first n elements of size bytes, when it holds them; null otherwise.
const uint8_t* ListElements(const ManagedList& list, size_t size)
{
    ScriptingArrayPtr array = list.GetArray();
    const int32_t count = list.GetSize();
    // Null stands for an empty list as well as for one whose size field exceeds its array, so
    // callers treat null as having no elements to read.
    if (array == nullptr || count <= 0 || GetScriptingArrayLength(array) < static_cast<size_t>(count))
        return nullptr;
    return static_cast<const uint8_t*>(ScriptingArrayElementAddress(array, 0, size));
}

// Differs from ListElements on a list whose size field is too large: this returns the array's
// length, while ListElements returns null. Code that reads elements therefore has to check the
// pointer as well as the count.
size_t ListCount(const ManagedList& list)
{
    ScriptingArrayPtr array = list.GetArray();
    const int32_t size = list.GetSize();
    if (array == nullptr || size <= 0)
        return 0;
    // The size field is never trusted beyond the backing array.
    return std::min(static_cast<size_t>(size), GetScriptingArrayLength(array));
}

// The element size is taken from T, so T must have the same layout as the managed type that klass
// stands for.
template <typename T>
void FillList(ScriptingObjectPtr list, ScriptingClassHandle klass, const std::vector<T>& values)
{
    FillManagedList(list, klass, values.data(), sizeof(T), values.size());
}

// The n values of one field of every vertex.
template <typename T, typename Field>
std::vector<T> Gather(const UIVertex* vertices, size_t n, Field field)
{
    // With n = 0 the loop does not run, so vertices may be null and the result is an empty vector.
    std::vector<T> values(n);
    // Copies sizeof(T) bytes from the chosen member, so T has to match that member in size and
    // layout.
    for (size_t i = 0; i < n; ++i)
        std::memcpy(&values[i], &(vertices[i].*field), sizeof(T));
    return values;
}
} // namespace

namespace CanvasRendererBindings
{
void INTERNAL_CALL_SetColor(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    CanvasRenderer& renderer = ScriptingSelf<CanvasRenderer>(self);
    if (color != nullptr)
        renderer.SetColor(*color);
}
void INTERNAL_CALL_GetColor(ScriptingObjectPtr self, ColorRGBAf* color)
{
    const ColorRGBAf value = ScriptingSelf<CanvasRenderer>(self).GetColor();
    if (color != nullptr)
        *color = value;
}
float GetAlpha(ScriptingObjectPtr self) { return ScriptingSelf<CanvasRenderer>(self).GetColor().a; }
// Reads the whole colour, replaces its alpha and stores it again, so red, green and blue keep
// their values and the change goes through SetColor like any other.
void SetAlpha(ScriptingObjectPtr self, float alpha)
{
    CanvasRenderer& renderer = ScriptingSelf<CanvasRenderer>(self);
    ColorRGBAf color = renderer.GetColor();
    color.a = alpha;
    renderer.SetColor(color);
}
// The property carries no state: the getter always answers false and the setter drops its value.
// Both still resolve self, so the receiver is handled as in the other bindings.
bool get_isMask(ScriptingObjectPtr self)
{
    ScriptingSelf<CanvasRenderer>(self);
    return false;
}
void set_isMask(ScriptingObjectPtr self, bool) { ScriptingSelf<CanvasRenderer>(self); }
void INTERNAL_CALL_EnableRectClipping(ScriptingObjectPtr self, const Rectf* rect)
{
    CanvasRenderer& renderer = ScriptingSelf<CanvasRenderer>(self);
    if (rect != nullptr)
        renderer.EnableRectClipping(*rect);
}
void DisableRectClipping(ScriptingObjectPtr self) { ScriptingSelf<CanvasRenderer>(self).DisableRectClipping(); }
bool get_hasRectClipping(ScriptingObjectPtr self) { return ScriptingSelf<CanvasRenderer>(self).HasRectClipping(); }
bool get_hasPopInstruction(ScriptingObjectPtr self) { return ScriptingSelf<CanvasRenderer>(self).HasPopInstruction(); }
void set_hasPopInstruction(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<CanvasRenderer>(self).SetHasPopInstruction(value != 0);
}
int get_materialCount(ScriptingObjectPtr self) { return ScriptingSelf<CanvasRenderer>(self).GetMaterialCount(); }
void set_materialCount(ScriptingObjectPtr self, int count) { ScriptingSelf<CanvasRenderer>(self).SetMaterialCount(count); }
void SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int index)
{
    ScriptingSelf<CanvasRenderer>(self).SetMaterial(ScriptingObjectToNative<Material>(material), index);
}
ScriptingObjectPtr GetMaterial(ScriptingObjectPtr self, int index)
{
    return ScriptingWrapperFor(ScriptingSelf<CanvasRenderer>(self).GetMaterial(index));
}
int get_popMaterialCount(ScriptingObjectPtr self) { return ScriptingSelf<CanvasRenderer>(self).GetPopMaterialCount(); }
void set_popMaterialCount(ScriptingObjectPtr self, int count)
{
    ScriptingSelf<CanvasRenderer>(self).SetPopMaterialCount(count);
}
void SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int index)
{
    ScriptingSelf<CanvasRenderer>(self).SetPopMaterial(ScriptingObjectToNative<Material>(material), index);
}
ScriptingObjectPtr GetPopMaterial(ScriptingObjectPtr self, int index)
{
    return ScriptingWrapperFor(ScriptingSelf<CanvasRenderer>(self).GetPopMaterial(index));
}
void SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    ScriptingSelf<CanvasRenderer>(self).SetTexture(ScriptingObjectToNative<Texture>(texture));
}
void SetAlphaTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    ScriptingSelf<CanvasRenderer>(self).SetAlphaTexture(ScriptingObjectToNative<Texture>(texture));
}
void SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    ScriptingSelf<CanvasRenderer>(self).SetMesh(ScriptingObjectToNative<Mesh>(mesh));
}
void Clear(ScriptingObjectPtr self) { ScriptingSelf<CanvasRenderer>(self).Clear(); }
bool get_cull(ScriptingObjectPtr self) { return ScriptingSelf<CanvasRenderer>(self).GetCull(); }
void set_cull(ScriptingObjectPtr self, bool value) { ScriptingSelf<CanvasRenderer>(self).SetCull(value != 0); }
int get_relativeDepth(ScriptingObjectPtr self) { return ScriptingSelf<CanvasRenderer>(self).GetRelativeDepth(); }
int get_absoluteDepth(ScriptingObjectPtr self) { return ScriptingSelf<CanvasRenderer>(self).GetAbsoluteDepth(); }
bool get_hasMoved(ScriptingObjectPtr self) { return ScriptingSelf<CanvasRenderer>(self).HasMoved(); }

// Takes one list of whole vertices apart into six lists, one per field. Order is kept, so entry i
// of every output comes from vertex i, which is what SplitIndiciesStreamsInternal counts on.
void SplitUIVertexStreamsInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
                                  ScriptingObjectPtr uv0s, ScriptingObjectPtr uv1s, ScriptingObjectPtr normals,
                                  ScriptingObjectPtr tangents)
{
    const ManagedList list(vertices);
    const size_t n = ListCount(list);
    const UIVertex* v = n > 0 ? reinterpret_cast<const UIVertex*>(ListElements(list, sizeof(UIVertex))) : nullptr;
    // Drops to 0 when the elements could not be reached, even if the list reports some. The
    // outputs are then filled with no values, just as for an empty input.
    const size_t count = v != nullptr ? n : 0;
    // Supplies the element classes of the output lists. Without it none of the outputs is touched.
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    if (common == nullptr)
        return;
    FillList(positions, common->vector3, Gather<Vector3f>(v, count, &UIVertex::position));
    FillList(normals, common->vector3, Gather<Vector3f>(v, count, &UIVertex::normal));
    FillList(colors, common->color32, Gather<ColorRGBA32>(v, count, &UIVertex::color));
    FillList(uv0s, common->vector2, Gather<Vector2f>(v, count, &UIVertex::uv0));
    FillList(uv1s, common->vector2, Gather<Vector2f>(v, count, &UIVertex::uv1));
    FillList(tangents, common->vector4, Gather<Vector4f>(v, count, &UIVertex::tangent));
}

// Writes 0, 1, 2 and so on up to n - 1, because the split streams hold one entry for each vertex
// and share none. Only the length of the vertex list is used, never its contents; three vertices
// give 0, 1, 2.
void SplitIndiciesStreamsInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr indices)
{
    const size_t n = ListCount(ManagedList(vertices));
    std::vector<int32_t> values(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = static_cast<int32_t>(i);
    FillList(indices, CanvasCorlibClass("Int32"), values);
}

// The reverse of the split: one vertex is built for each index, not for each position. Indices 0,
// 1, 2, 2, 3, 0 over streams of four entries give six vertices, with entries 0 and 2 used twice.
void CreateUIVertexStreamInternal(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
                                  ScriptingObjectPtr uv0s, ScriptingObjectPtr uv1s, ScriptingObjectPtr normals,
                                  ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
{
    const ManagedList indexList(indices);
    const size_t n = ListCount(indexList);
    const int32_t* index = n > 0 ? reinterpret_cast<const int32_t*>(ListElements(indexList, sizeof(int32_t))) : nullptr;
    // One input list as raw bytes. count is 0 whenever data is null, so an index that passes the
    // test against count can also be read through data.
    struct Source
    {
        const uint8_t* data;
        size_t count;
        size_t size;
    };
    auto source = [](ScriptingObjectPtr object, size_t size) {
        const ManagedList list(object);
        const size_t count = ListCount(list);
        const uint8_t* data = count > 0 ? ListElements(list, size) : nullptr;
        return Source{data, data != nullptr ? count : 0, size};
    };
    // The copy loop below addresses these entries by number, so the order here and there must
    // change together. It is not the parameter order: normals sit at 1, ahead of the colours.
    const Source sources[6] = {source(positions, sizeof(Vector3f)), source(normals, sizeof(Vector3f)),
                               source(colors, sizeof(ColorRGBA32)),  source(uv0s, sizeof(Vector2f)),
                               source(uv1s, sizeof(Vector2f)),       source(tangents, sizeof(Vector4f))};
    // Every index is checked against every input list before anything is written.
    for (size_t i = 0; i < n; ++i)
    {
        // Indices that cannot be read become -1 and fail the range test, so index is never null in
        // the copy loop. An index must fit all six lists: with four positions but no tangents,
        // even index 0 is refused.
        const int32_t at = index != nullptr ? index[i] : -1;
        for (const Source& s : sources)
            if (at < 0 || static_cast<size_t>(at) >= s.count)
                RaiseIndexOutOfRangeException("Index was outside the bounds of the array.");
    }
    // The vertices are put together in native memory first, so the managed output list is filled
    // by a single call once every one of them is complete.
    std::vector<UIVertex> built(n);
    for (size_t i = 0; i < n; ++i)
    {
        const size_t at = static_cast<size_t>(index[i]);
        UIVertex& v = built[i];
        std::memcpy(&v.position, sources[0].data + at * sources[0].size, sources[0].size);
        std::memcpy(&v.normal, sources[1].data + at * sources[1].size, sources[1].size);
        std::memcpy(&v.color, sources[2].data + at * sources[2].size, sources[2].size);
        std::memcpy(&v.uv0, sources[3].data + at * sources[3].size, sources[3].size);
        std::memcpy(&v.uv1, sources[4].data + at * sources[4].size, sources[4].size);
        std::memcpy(&v.tangent, sources[5].data + at * sources[5].size, sources[5].size);
    }
    // Vertices are handed over as raw bytes: position 12, normal 12, colour 4, two texture
    // coordinates of 8 each and tangent 16, which makes the 60 bytes asserted at the end of the
    // file.
    FillList(vertices, CanvasEngineClass("UIVertex"), built);
}
} // namespace CanvasRendererBindings

namespace RectTransformUtilityBindings
{
bool INTERNAL_CALL_RectangleContainsScreenPoint(ScriptingObjectPtr rect, const Vector2f* screenPoint,
                                                ScriptingObjectPtr camera)
{
    if (screenPoint == nullptr)
        return false;
    // A missing camera goes on as null, which selects the test on world x and y instead of the
    // ray.
    return RectangleContainsScreenPoint(ScriptingObjectToNative<RectTransform>(rect), *screenPoint,
                                        ScriptingObjectToNative<Camera>(camera));
}
void INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, ScriptingObjectPtr elementTransform, ScriptingObjectPtr canvas,
                                    Vector2f* value)
{
    // The output is left as the caller set it when either pointer is null. A missing transform or
    // canvas is different: the point is then copied to the output unchanged.
    if (point == nullptr || value == nullptr)
        return;
    *value = PixelAdjustPoint(*point, ScriptingObjectToNative<Transform>(elementTransform),
                              ScriptingObjectToNative<Canvas>(canvas));
}
void INTERNAL_CALL_PixelAdjustRect(ScriptingObjectPtr rectTransform, ScriptingObjectPtr canvas, Rectf* value)
{
    if (value == nullptr)
        return;
    *value = PixelAdjustRect(ScriptingObjectToNative<RectTransform>(rectTransform),
                             ScriptingObjectToNative<Canvas>(canvas));
}
} // namespace RectTransformUtilityBindings

// Scripts reach the functions above through these entries, grouped by the managed class named
// first in each group. A new binding needs both its function and an entry in the group of the
// namespace it is defined in.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Canvas,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Canvas", CanvasBindings, get_renderMode, set_renderMode, get_isRootCanvas, get_worldCamera,
        set_worldCamera, INTERNAL_get_pixelRect, get_scaleFactor, set_scaleFactor, get_referencePixelsPerUnit,
        set_referencePixelsPerUnit, get_overridePixelPerfect, set_overridePixelPerfect, get_pixelPerfect,
        set_pixelPerfect, get_planeDistance, set_planeDistance, get_renderOrder, get_overrideSorting,
        set_overrideSorting, get_sortingOrder, set_sortingOrder, get_targetDisplay, set_targetDisplay,
        get_sortingGridNormalizedSize, set_sortingGridNormalizedSize, get_normalizedSortingGridSize,
        set_normalizedSortingGridSize, get_sortingLayerID, set_sortingLayerID, get_cachedSortingLayerValue,
        get_sortingLayerName, set_sortingLayerName, get_rootCanvas, GetDefaultCanvasMaterial,
        GetDefaultCanvasTextMaterial, GetETC1SupportedCanvasMaterial),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.CanvasGroup", CanvasGroupBindings, get_alpha, set_alpha,
                                 get_interactable, set_interactable, get_blocksRaycasts, set_blocksRaycasts,
                                 get_ignoreParentGroups, set_ignoreParentGroups),
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.CanvasRenderer", CanvasRendererBindings, INTERNAL_CALL_SetColor, INTERNAL_CALL_GetColor, GetAlpha,
        SetAlpha, get_isMask, set_isMask, INTERNAL_CALL_EnableRectClipping, DisableRectClipping, get_hasRectClipping,
        get_hasPopInstruction, set_hasPopInstruction, get_materialCount, set_materialCount, SetMaterial, GetMaterial,
        get_popMaterialCount, set_popMaterialCount, SetPopMaterial, GetPopMaterial, SetTexture, SetAlphaTexture,
        SetMesh, Clear, get_cull, set_cull, get_relativeDepth, get_absoluteDepth, get_hasMoved,
        SplitUIVertexStreamsInternal, SplitIndiciesStreamsInternal, CreateUIVertexStreamInternal),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.RectTransformUtility", RectTransformUtilityBindings,
                                 INTERNAL_CALL_RectangleContainsScreenPoint, INTERNAL_CALL_PixelAdjustPoint,
                                 INTERNAL_CALL_PixelAdjustRect))

static_assert(sizeof(UIVertex) == 60, "the managed UIVertex is 60 bytes");
