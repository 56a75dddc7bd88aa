#pragma once
// The legacy screen-space GUI as the script calls reach it, until the GUI subsystem is built:
// the element base with its screen rectangle and hit test, the textured element with the fields
// scripts read and write, the process-wide set of enabled elements, and the camera's GUI layer
// that finds the element under a screen point. Nothing here draws, serializes or registers a
// class: the GUI subsystem registers them when it lands (tests register them through
// GUIElementTestSupport.h). Main thread only.
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

// The instance ids of the enabled elements, ascending: the hit test's walking order.
class GUIElementSet
{
public:
    void Add(InstanceID id)
    {
        const auto at = std::lower_bound(m_Elements.begin(), m_Elements.end(), id);
        if (at == m_Elements.end() || *at != id)
            m_Elements.insert(at, id);
    }
    void Remove(InstanceID id)
    {
        const auto at = std::lower_bound(m_Elements.begin(), m_Elements.end(), id);
        if (at != m_Elements.end() && *at == id)
            m_Elements.erase(at);
    }
    const std::vector<InstanceID>& GetElements() const { return m_Elements; }

private:
    std::vector<InstanceID> m_Elements;
};

inline GUIElementSet& GetGUIElementSet()
{
    static GUIElementSet s_Set;
    return s_Set;
}

class GUIElement : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = 133;

    GUIElement(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // The element's rectangle in screen pixels (y upwards) for the camera's pixel rectangle.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) const = 0;

    // Half-open on the far edges: a point at x + width or y + height is outside.
    bool HitTest(const Vector2f& screenPoint, const Rectf& cameraRect) const
    {
        const Rectf r = GetScreenRect(cameraRect);
        return r.x <= screenPoint.x && screenPoint.x < r.x + r.width && r.y <= screenPoint.y &&
               screenPoint.y < r.y + r.height;
    }

    void AddToManager() override { GetGUIElementSet().Add(GetInstanceID()); }
    void RemoveFromManager() override { GetGUIElementSet().Remove(GetInstanceID()); }

    Transform* GetTransformPtr() const
    {
        GameObject* owner = GetGameObjectPtr();
        return owner != nullptr ? static_cast<Transform*>(owner->QueryComponentByType(*TypeOf<Transform>())) : nullptr;
    }

    static inline TypeRecord s_TypeRecord{};
};

// A texture shown in viewport units scaled by the transform, grown by a pixel inset; the borders
// are in texture pixels. The setters that change what is drawn mark the element for rebuilding.
class GUITexture : public GUIElement
{
public:
    static constexpr int32_t kPersistentID = 131;

    GUITexture(MemoryLabel label, ObjectCreationMode mode)
        : GUIElement(label, mode), m_TextureLimit(Texture::GetMasterTextureLimit())
    {
    }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void Reset() override
    {
        GUIElement::Reset();
        m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
        m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    }

    Rectf GetScreenRect(const Rectf& cameraRect) const override
    {
        const Transform* transform = GetTransformPtr();
        const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f c = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
        const Rectf& i = m_PixelInset;
        const float x = (p.x - c.x / 2.0f) * cameraRect.width + i.x;
        const float y = (p.y - c.y / 2.0f) * cameraRect.height + i.y;
        const float right = (p.x + c.x / 2.0f) * cameraRect.width + i.width + i.x;
        const float top = i.height + i.y + (p.y + c.y / 2.0f) * cameraRect.height;
        return Rectf(x, y, right - x, top - y);
    }

    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color)
    {
        m_Color = color;
        m_NeedsRebuild = true;
    }

    Texture* GetTexture() const { return m_Texture; }
    PPtr<Texture> GetTexturePPtr() const { return m_Texture; }
    // The texture's data size and the master texture limit it was taken at (0 for a texture
    // without mip maps) are remembered with it.
    void SetTexture(Texture* texture)
    {
        m_Texture = texture;
        if (texture != nullptr)
        {
            m_TextureWidth = texture->GetDataWidth();
            m_TextureHeight = texture->GetDataHeight();
        }
        m_TextureLimit = texture != nullptr && !texture->HasMipMap() ? 0 : Texture::GetMasterTextureLimit();
        m_NeedsRebuild = true;
    }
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

    // Whether the drawing state must be built again before the next draw; the draw clears it.
    bool NeedsRebuild() const { return m_NeedsRebuild; }
    void ClearNeedsRebuild() { m_NeedsRebuild = false; }

    static inline TypeRecord s_TypeRecord{};

private:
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
    bool m_NeedsRebuild = false;
};

// The camera component that finds the GUI element under a screen point.
class GUILayer : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = 92;
    // Elements on this layer are drawn but never hit.
    static constexpr uint32_t kIgnoreRaycastLayerBit = 1u << 2;

    GUILayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The element under the point (x and y in screen pixels; z is not used) among those the
    // camera of this game object sees, the one nearest the front (greatest world z; the first in
    // id order among equals); null outside the camera's viewport or without a camera.
    GUIElement* HitTest(const Vector3f& screenPosition) const
    {
        GameObject* owner = GetGameObjectPtr();
        const Camera* camera =
            owner != nullptr ? static_cast<Camera*>(owner->QueryComponentByType(*TypeOf<Camera>())) : nullptr;
        if (camera == nullptr)
            return nullptr;
        const Vector3f v = camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera->GetNear()));
        if (!(v.x >= 0.0f && v.x < 1.0f && v.y >= 0.0f && v.y < 1.0f))
            return nullptr;
        const ScreenManager* screen = GetScreenManager();
        const Vector2f point(v.x * float(screen != nullptr ? screen->GetWidth() : 0),
                             v.y * float(screen != nullptr ? screen->GetHeight() : 0));
        const Rectf cameraRect = camera->GetPixelRect();
        const uint32_t mask = camera->GetCullingMask() & ~kIgnoreRaycastLayerBit;
        GUIElement* best = nullptr;
        float bestZ = -std::numeric_limits<float>::infinity();
        for (InstanceID id : GetGUIElementSet().GetElements())
        {
            Object* object = InstanceIDToObject(id);
            if (object == nullptr || !object->GetTypeRecord()->IsDerivedFrom(GUIElement::s_TypeRecord))
                continue;
            auto* element = static_cast<GUIElement*>(object);
            const GameObject* elementOwner = element->GetGameObjectPtr();
            if (elementOwner == nullptr || (mask & (1u << elementOwner->GetLayer())) == 0)
                continue;
            if (!element->HitTest(point, cameraRect))
                continue;
            const Transform* transform = element->GetTransformPtr();
            const float z = transform != nullptr ? transform->GetPosition().z : 0.0f;
            if (z > bestZ)
            {
                best = element;
                bestZ = z;
            }
        }
        return best;
    }

    static inline TypeRecord s_TypeRecord{};
};
