#pragma once
// The legacy screen-space GUI: the element base with its screen rectangle and hit test, the
// process-wide set of enabled elements with the requests that change it, and the camera's GUI
// layer that draws the elements back to front and finds the element under a screen point.
// GUIElement, GUITexture and GUILayer are registered with the library's class list
// (UIClasses.inc). Main thread only.
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/UIClassIDs.h"

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

struct ShaderStateContext;

// The instance ids of the enabled elements, ascending (the hit test's walking order), and the
// enable and disable requests made since a GUI layer last drew, which only that draw applies.
class GUIElementSet
{
public:
    // Tree nodes come from a fixed-size pool of their own size ("mempoolalloc", 32 KB chunks).
    using Elements = std::set<InstanceID, std::less<InstanceID>, delayedcall_detail::NodeAllocator<InstanceID>>;
    struct Request
    {
        int add; // 1 add, 0 remove
        int instanceID;
    };

    // A request for an element already pending replaces that entry, so an element toggled every
    // frame with no GUI layer drawing keeps one entry; applying gives the same set as the full log.
    void RequestAdd(InstanceID id) { Push(1, id); }
    void RequestRemove(InstanceID id) { Push(0, id); }
    void ApplyPending();
    void Clear();

    const Elements& GetElements() const { return m_Elements; }
    const std::vector<Request>& GetPending() const { return m_Pending; }

private:
    void Push(int add, InstanceID id);

    Elements m_Elements;
    std::vector<Request> m_Pending;
    std::unordered_map<InstanceID, size_t> m_PendingIndex;
};

GUIElementSet& GetGUIElementSet();

class GUIElement : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = UIClassPersistentID("GUIElement");

    GUIElement(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // Draws the element for the camera's pixel rectangle.
    virtual void RenderGUIElement(const Rectf& cameraRect, ShaderStateContext& state) = 0;
    // The element's rectangle in screen pixels (y upwards) for the camera's pixel rectangle.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) const = 0;

    // Half-open on the far edges: a point at x + width or y + height is outside.
    bool HitTest(const Vector2f& screenPoint, const Rectf& cameraRect) const
    {
        const Rectf r = GetScreenRect(cameraRect);
        return r.x <= screenPoint.x && screenPoint.x < r.x + r.width && r.y <= screenPoint.y &&
               screenPoint.y < r.y + r.height;
    }

    void AddToManager() override { GetGUIElementSet().RequestAdd(GetInstanceID()); }
    void RemoveFromManager() override { GetGUIElementSet().RequestRemove(GetInstanceID()); }

    Transform* GetTransformPtr() const
    {
        GameObject* owner = GetGameObjectPtr();
        return owner != nullptr ? static_cast<Transform*>(owner->QueryComponentByType(*TypeOf<Transform>())) : nullptr;
    }

    static inline TypeRecord s_TypeRecord{};
};

// A texture shown in viewport units scaled by the transform, grown by a pixel inset; the borders
// are in texture pixels and keep their size while the centre stretches. Drawn through its own
// material on the shared GUI texture shader, rebuilt when the texture, the colour, the texture's
// data size or the master texture limit change.
class GUITexture : public GUIElement
{
public:
    static constexpr int32_t kPersistentID = 131;

    GUITexture(MemoryLabel label, ObjectCreationMode mode);
    ~GUITexture() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    static void CleanupClass();

    void RenderGUIElement(const Rectf& cameraRect, ShaderStateContext& state) override;
    Rectf GetScreenRect(const Rectf& cameraRect) const override;

    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);

    Texture* GetTexture() const { return m_Texture; }
    PPtr<Texture> GetTexturePPtr() const { return m_Texture; }
    // The texture's data size and the master texture limit it was taken at (0 for a texture
    // without mip maps) are remembered with it.
    void SetTexture(Texture* texture);
    int GetTextureWidth() const { return m_TextureWidth; }
    int GetTextureHeight() const { return m_TextureHeight; }
    int GetTextureLimit() const { return m_TextureLimit; }

    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }

    int32_t GetLeftBorder() const { return m_LeftBorder; }
    int32_t GetRightBorder() const { return m_RightBorder; }
    int32_t GetTopBorder() const { return m_TopBorder; }
    int32_t GetBottomBorder() const { return m_BottomBorder; }
    void SetBorders(int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        m_LeftBorder = left, m_RightBorder = right, m_TopBorder = top, m_BottomBorder = bottom;
    }

    // Makes the element's material again from the shared shader; nothing without a texture.
    void RebuildSheet();
    // How many times the material was made (tests watch the rebuild rule through it).
    int GetSheetBuildCount() const { return m_SheetBuilds; }
    class Material* GetSheet() const { return m_Sheet; }

    static inline TypeRecord s_TypeRecord{};

private:
    void ReleaseSheet();

    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    Rectf m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;
    int m_TextureWidth = 0;
    int m_TextureHeight = 0;
    int m_TextureLimit = 0;
    int m_SheetBuilds = 0;
    class Material* m_Sheet = nullptr;
    InstanceID m_SheetID = 0;
};

// The camera component that draws the enabled elements after the camera's scene and finds the
// element under a screen point.
class GUILayer : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = UIClassPersistentID("GUILayer");
    // Elements on this layer are drawn but never hit.
    static constexpr uint32_t kIgnoreRaycastLayerBit = 1u << 2;

    GUILayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    static void InitializeClass();
    static void CleanupClass();

    // Applies the pending requests, then draws the elements whose layer is in the mask, smallest
    // local z first, with sRGB writes off; the device's sRGB state is restored afterwards.
    static void RenderGUILayer(const Rectf& cameraRect, uint32_t cullingMask, ShaderStateContext& state);

    // The element under the point (x and y in screen pixels; z is not used) among those the
    // camera of this game object sees, the one nearest the front (greatest local z; the first in
    // id order among equals); null outside the camera's viewport or without a camera. Requests
    // made since the last draw are not seen.
    GUIElement* HitTest(const Vector3f& screenPosition) const;

    static inline TypeRecord s_TypeRecord{};
};
