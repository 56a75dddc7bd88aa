#pragma once
// The Transform of user-interface objects: a rectangle placed against the parent's rectangle by
// two anchors, an anchored position, a size delta and a pivot. It keeps the local x and y and
// the cached rectangle consistent with those inputs, pushes rectangle changes down to child
// RectTransforms (children update before the parent's "OnRectTransformDimensionsChange"), and
// turns moves made through the plain Transform setters back into the anchored position. Its own
// setters treat values within 10 units in the last place as unchanged, so layout code that
// re-assigns computed values causes no cascade. Main thread only.
#include "Runtime/Objects/AnimationModuleInterface.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/Transform/Transform.h"

class MessageHandler;

class RectTransform : public Transform
{
public:
    RectTransform(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void PostReset() override;
    void Deactivate(int operation) override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();
    // The "OnTransformChanged" callback, for class start-up and for tests' own handlers.
    static void RegisterMessageCallbacks(MessageHandler& handler);
    // The curve binding of "m_LocalPosition.z", registered when the animation module is present.
    static void InitializeAnimationBinding();
    static void CleanupAnimationBinding();

    Rectf GetRect();
    Vector2f GetAnchorMin() const { return m_AnchorMin; }
    Vector2f GetAnchorMax() const { return m_AnchorMax; }
    Vector2f GetAnchoredPosition() const { return m_AnchoredPosition; }
    Vector2f GetSizeDelta() const { return m_SizeDelta; }
    Vector2f GetPivot() const { return m_Pivot; }
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    // No comparison, no update: a Transform merged into this one hands over its position.
    void SetAnchoredPositionWithoutUpdate(const Vector2f& value) { m_AnchoredPosition = value; }

    enum UpdateResult : int
    {
        kLocalPositionUpdated = 1,
        kRectUpdated = 2
    };
    // The rectangle in the parent's space; (0, 0, 0, 0) as parent rect under a plain Transform.
    Rectf CalculateParentRelativeRect() const;
    int UpdateLocalPositionAndRect();
    // With newRect the rectangle is taken as given and the local position is not touched.
    void UpdateRectTransform(bool sendMessages, const Rectf* newRect = nullptr);
    void OnTransformChanged(int flags);

    void RecordRectForReparent(Vector3f& worldPosition, Vector2f& size);
    void RestoreRectAfterReparent(const Vector3f& worldPosition, const Vector2f& size, bool sendMessages);
    void SendReapplyDrivenProperties();

    bool IsDirty() const { return m_Dirty; }

    static TypeRecord s_TypeRecord;

private:
    void SetDefaults();

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_Dirty;
};

// Equal within 10 units in the last place per component; opposite signs only when ==, NaN never.
bool CompareApproximately(const Vector2f& a, const Vector2f& b);

// RectTransform's binding of the single float "m_LocalPosition.z" for the animation system.
class RectTransformAnimationBinding : public CustomBindingHandler
{
public:
    static constexpr int kBindingKind = 28;
    static constexpr int kLocalPositionZKind = 100002;

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, InstanceID) const override {}
    InstanceID GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool pptrCurve,
                         GenericBinding& outBinding) const override;
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
    core::string SerializedPropertyPathToCurveAttribute(const char* path) const override;
    core::string CurveAttributeToSerializedPath(const GenericBinding& binding) const override;
};
