#pragma once
// Bounces the legacy particles of the emitter on its game object off the physics world: one
// closest-hit ray per moving particle along its path of the frame, through the physics module's
// published ray casts (nothing collides while physics is absent). It has no update of its own;
// the emitter's frame calls UpdateParticleCollider after the animator. Main thread only: the
// ray casts share the physics query object.
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticles.h"

class WorldParticleCollider : public Component
{
public:
    WorldParticleCollider(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    bool CanBeEnabled() const override { return false; }
    bool GetEnabled() const override { return true; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

    void UpdateParticleCollider(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime);

    float GetBounceFactor() const { return m_BounceFactor; }
    void SetBounceFactor(float v) { m_BounceFactor = v; }
    float GetCollisionEnergyLoss() const { return m_CollisionEnergyLoss; }
    void SetCollisionEnergyLoss(float v) { m_CollisionEnergyLoss = v; }
    uint32_t GetCollidesWith() const { return m_CollidesWith.m_Bits; }
    void SetCollidesWith(uint32_t mask) { m_CollidesWith.m_Bits = mask; }
    bool GetSendCollisionMessage() const { return m_SendCollisionMessage; }
    void SetSendCollisionMessage(bool v) { m_SendCollisionMessage = v; }
    float GetMinKillVelocity() const { return m_MinKillVelocity; }
    void SetMinKillVelocity(float v) { m_MinKillVelocity = v; }

private:
    float m_BounceFactor = 0.5f;
    float m_CollisionEnergyLoss = 0.0f;
    BitField m_CollidesWith{0xFFFFFFFFu};
    bool m_SendCollisionMessage = false;
    float m_MinKillVelocity = 0.0f;
};
