#pragma once
// The surface of the 2D colliders: a friction coefficient and a bounciness. It holds data only;
// colliders copy the two values into their fixtures when they build them or when a material
// reference is set again, so changing a material in use leaves existing fixtures as they were.
// Both values stay within [0, 100000] through the setters and CheckConsistency. Main thread only.
#include "Runtime/Objects/NamedObject.h"

inline constexpr float kPhysicsMaterial2DMaxValue = 100000.0f;

class PhysicsMaterial2D : public NamedObject
{
public:
    PhysicsMaterial2D(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CheckConsistency() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    float GetFriction() const { return m_Friction; }
    void SetFriction(float friction);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float bounciness);

private:
    float m_Friction = 0.4f;
    float m_Bounciness = 0.0f;
};

void RegisterPhysicsMaterial2DInternalCalls();
