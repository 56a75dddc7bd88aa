#pragma once
// The surface response of colliders: dynamic and static friction, bounciness and how each is
// combined with the other surface of a contact. Each material owns one kit material, made at
// AwakeFromLoad and released at clean-up (or by ReleaseKitMaterial when the physics world is
// rebuilt); colliders hand it to their shapes, so a setter that writes the kit material reaches
// every shape using it. While a material is the physics manager's default, its bounciness and
// combine modes are also copied into the kit's material 0. Values are always stored, with or
// without a kit material. Main thread only.
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Physics/Kit/PxKit.h"

class PhysicMaterial : public NamedObject
{
public:
    PhysicMaterial(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void CleanupOnMainThread() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static void InitializeClass();
    static TypeRecord s_TypeRecord;

    // Combine modes in the scripting numbering (0 average, 1 multiply, 2 minimum, 3 maximum) are
    // stored in the kit's (0 average, 1 minimum, 2 multiply, 3 maximum).
    static int32_t CombineFromScripting(int32_t mode);
    static int32_t CombineToScripting(int32_t mode);

    float GetDynamicFriction() const { return m_DynamicFriction; }
    void SetDynamicFriction(float friction);
    float GetStaticFriction() const { return m_StaticFriction; }
    void SetStaticFriction(float friction);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float bounciness);
    int32_t GetFrictionCombine() const { return CombineToScripting(m_FrictionCombine); }
    void SetFrictionCombine(int32_t scriptingMode);
    int32_t GetBounceCombine() const { return CombineToScripting(m_BounceCombine); }
    void SetBounceCombine(int32_t scriptingMode);
    // The stored kit numbering.
    int32_t GetKitFrictionCombine() const { return m_FrictionCombine; }
    int32_t GetKitBounceCombine() const { return m_BounceCombine; }

    PxMaterial* GetKitMaterial() const { return m_KitMaterial; }
    // Writes the five values into the given kit material, or into the own one when none is given.
    void ApplyToKitMaterial(PxMaterial* material = nullptr) const;
    void ApplyToKitDefaultMaterial() const;
    void ReleaseKitMaterial();
    InstanceID GetInstanceOwner() const { return m_InstanceOwner; }

    // The per-collider copy behind a collider's own material: the current one when it was made
    // for this collider, else a new copy of it (or of the defaults) owned by the collider.
    static PhysicMaterial* CreateInstanceFor(PhysicMaterial* current, Object* collider);

private:
    void CopyToDefaultIfDefault() const;

    int32_t m_FrictionCombine = 0;
    int32_t m_BounceCombine = 0;
    float m_DynamicFriction = 0.6f;
    float m_StaticFriction = 0.6f;
    float m_Bounciness = 0.0f;
    PxMaterial* m_KitMaterial = nullptr;
    InstanceID m_InstanceOwner = 0;
};
