#pragma once
// The legacy particle animator: ages, moves, grows, spins and colours the particles of the
// emitter on its game object, and can destroy the object once they are gone. It has no update of
// its own; the emitter's frame calls Update after emitting. Main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticles.h"

class ParticleAnimator : public Component
{
public:
    ParticleAnimator(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    bool CanBeEnabled() const override { return false; }
    bool GetEnabled() const override { return true; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

    void Update(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime);
    bool WillAutoDestruct(const PrivateParticleInfo& info) const;

    void GetColorAnimation(ColorRGBAf out[5]) const;
    void SetColorAnimation(const ColorRGBAf colors[5]);
    const ColorRGBA32* GetPackedColorAnimation() const { return m_ColorAnimation; }

    bool GetDoesAnimateColor() const { return m_DoesAnimateColor; }
    void SetDoesAnimateColor(bool v) { m_DoesAnimateColor = v; }
    const Vector3f& GetWorldRotationAxis() const { return m_WorldRotationAxis; }
    void SetWorldRotationAxis(const Vector3f& v) { m_WorldRotationAxis = v; }
    const Vector3f& GetLocalRotationAxis() const { return m_LocalRotationAxis; }
    void SetLocalRotationAxis(const Vector3f& v) { m_LocalRotationAxis = v; }
    float GetSizeGrow() const { return m_SizeGrow; }
    void SetSizeGrow(float v) { m_SizeGrow = v; }
    const Vector3f& GetRndForce() const { return m_RndForce; }
    void SetRndForce(const Vector3f& v) { m_RndForce = v; }
    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& v) { m_Force = v; }
    float GetDamping() const { return m_Damping; }
    // Scripts may store any damping (above 1 accelerates); only loading clamps.
    void SetDamping(float v) { m_Damping = v; }
    bool GetStopSimulation() const { return m_StopSimulation; }
    void SetStopSimulation(bool v) { m_StopSimulation = v; }
    bool GetAutodestruct() const { return m_Autodestruct != 0; }
    void SetAutodestruct(bool v) { m_Autodestruct = v ? 1 : 0; }
    // 0 off, 1 armed, 2 armed and particles have existed since.
    int GetAutodestructState() const { return m_Autodestruct; }

    static XorshiftRandom& GetRandom() { return s_Random; }

private:
    void AnimateParticles(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime);

    bool m_DoesAnimateColor = true;
    ColorRGBA32 m_ColorAnimation[5];
    Vector3f m_WorldRotationAxis{0.0f, 0.0f, 0.0f};
    Vector3f m_LocalRotationAxis{0.0f, 0.0f, 0.0f};
    float m_SizeGrow = 0.0f;
    Vector3f m_RndForce{0.0f, 0.0f, 0.0f};
    Vector3f m_Force{0.0f, 0.0f, 0.0f};
    float m_Damping = 1.0f;
    bool m_StopSimulation = false;
    int m_Autodestruct = 0;

    static XorshiftRandom s_Random;
};

// The colour of a particle with the given energies, blended between the two neighbouring keys of
// five (index 0 at birth, 4 at death).
uint32_t LegacyParticleAnimatedColor(const ColorRGBA32 colors[5], float energy, float startEnergy);
