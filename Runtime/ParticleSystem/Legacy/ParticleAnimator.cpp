/*
 * Ages, colours, pushes, turns and resizes an emitter's particles in place, and queues the game
 * object for destruction when they have run out. InitializeClass puts function pointers in a
 * shared hook table; through them Animate reaches Update, which settles autodestruct and stop
 * before AnimateParticles walks the array. Update also leaves the bounds and largest size in the
 * PrivateParticleInfo it is given. Random forces come from one static generator shared by all
 * animators, so update order decides who gets which numbers.
 */
#include "Runtime/ParticleSystem/Legacy/ParticleAnimator.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Objects/DestroyObjectDelayed.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticleComponents.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TypeRecord ParticleAnimator::s_TypeRecord{};
XorshiftRandom ParticleAnimator::s_Random{2};

namespace
{
void ReseedAnimatorRandom() { ParticleAnimator::GetRandom().SetSeed(2); }

void* FindAnimator(GameObject& owner)
{
    return owner.QueryComponentByType(*TypeOf<ParticleAnimator>());
}
void Animate(void* animator, ParticleArray& particles, PrivateParticleInfo& info, float deltaTime)
{
    static_cast<ParticleAnimator*>(animator)->Update(particles, info, deltaTime);
}
} // namespace

// Energy runs down to 0, so t falls from 4 to 0 and the keys are read backwards. Energy 2.25 of 3
// gives t = 3, k = 3 and weight 0, which is exactly colors[1].
uint32_t LegacyParticleAnimatedColor(const ColorRGBA32 colors[5], float energy, float startEnergy)
{
    float t = static_cast<float>(double(energy) * 4.0 / double(startEnergy));
    // Staying just under 4 keeps k at 3 or less; k = 4 would read colors[-1]. An infinite t from a
    // zero startEnergy is caught here too.
    const float limit = 4.0f - 0.00001f;
    t = std::min(t, limit);
    if (!(t >= 0.0f))
        t = 0.0f; // NaN or negative from a script-set particle
    const int k = int(t);
    const float fraction = t - float(k);
    const float scaled = fraction * 255.0f + 0.5f;
    const uint32_t w = uint32_t(scaled);
    const uint32_t c0 = colors[4 - k].GetUInt32();
    const uint32_t c1 = colors[3 - k].GetUInt32();
    // Two channels are blended in one word. Unsigned wraparound lets a channel fall: from 200 to
    // 170 at w = 128 gives 200 - 15 = 185. As w ends at 255 and the divisor is 256, the blend
    // stops just short of c1.
    const uint32_t rb = ((((c1 & 0x00FF00FFu) - (c0 & 0x00FF00FFu)) * w) >> 8) + (c0 & 0x00FF00FFu);
    const uint32_t ga = (((c1 >> 8) & 0x00FF00FFu) - ((c0 & 0xFF00FF00u) >> 8)) * w + (c0 & 0xFF00FF00u);
    return (rb & 0x00FF00FFu) | (ga & 0xFF00FF00u);
}

ParticleAnimator::ParticleAnimator(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode)
{
    const uint8_t alphas[5] = {10, 180, 255, 180, 10};
    for (int i = 0; i < 5; ++i)
        m_ColorAnimation[i] = ColorRGBA32(255, 255, 255, alphas[i]);
}

template <typename TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?", kMetaFlagAlignBytes);
    transfer.Transfer(m_ColorAnimation[0], "colorAnimation[0]");
    transfer.Transfer(m_ColorAnimation[1], "colorAnimation[1]");
    transfer.Transfer(m_ColorAnimation[2], "colorAnimation[2]");
    transfer.Transfer(m_ColorAnimation[3], "colorAnimation[3]");
    transfer.Transfer(m_ColorAnimation[4], "colorAnimation[4]");
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis");
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis");
    transfer.Transfer(m_SizeGrow, "sizeGrow");
    transfer.Transfer(m_RndForce, "rndForce");
    transfer.Transfer(m_Force, "force");
    transfer.Transfer(m_Damping, "damping");
    transfer.Transfer(m_StopSimulation, "stopSimulation", kMetaFlagHideInEditor);
    // The stored form knows only on or off, so states 1 and 2 are both written as true.
    bool autodestruct = m_Autodestruct != 0;
    transfer.Transfer(autodestruct, "autodestruct", kMetaFlagAlignBytes);
    if constexpr (TransferFunction::IsReading())
    {
        // A stored true raises only state 0, so an animator already in state 2 keeps it through a
        // reread.
        if (!autodestruct)
            m_Autodestruct = 0;
        else if (m_Autodestruct == 0)
            m_Autodestruct = 1;
        // NaN reads as 0: no velocity is kept.
        m_Damping = std::isnan(m_Damping) ? 0.0f : std::clamp(m_Damping, 0.0f, 1.0f);
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(ParticleAnimator, "ParticleAnimator")

void ParticleAnimator::InitializeClass()
{
    GetEngineEventCallbacks().afterLoadedMessageSent.Register(&ReseedAnimatorRandom);
    LegacyParticleComponentHooks& hooks = GetLegacyParticleComponentHooks();
    hooks.findAnimator = &FindAnimator;
    hooks.animate = &Animate;
    hooks.animatorWillAutodestruct = [](void* animator, const PrivateParticleInfo& info) {
        return static_cast<ParticleAnimator*>(animator)->WillAutoDestruct(info);
    };
}

void ParticleAnimator::CleanupClass()
{
    GetEngineEventCallbacks().afterLoadedMessageSent.Unregister(&ReseedAnimatorRandom);
    LegacyParticleComponentHooks& hooks = GetLegacyParticleComponentHooks();
    hooks.findAnimator = nullptr;
    hooks.animate = nullptr;
    hooks.animatorWillAutodestruct = nullptr;
}

void ParticleAnimator::GetColorAnimation(ColorRGBAf out[5]) const
{
    for (int i = 0; i < 5; ++i)
    {
        const ColorRGBA32& c = m_ColorAnimation[i];
        out[i] = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    }
}

void ParticleAnimator::SetColorAnimation(const ColorRGBAf colors[5])
{
    for (int i = 0; i < 5; ++i)
        m_ColorAnimation[i] = ColorRGBA32(colors[i]);
}

// State 2 is enough by itself; state 1 also needs an emitter that has emitted and stopped. The
// particle count is not examined here; Update asks only when the array is empty.
bool ParticleAnimator::WillAutoDestruct(const PrivateParticleInfo& info) const
{
    if (m_Autodestruct == 0 || !IsWorldPlayingThisFrame())
        return false;
    return m_Autodestruct == 2 || (info.hadEverEmitted && !info.isEmitting);
}

void ParticleAnimator::Update(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        if (WillAutoDestruct(info) && m_GameObject != nullptr)
            DestroyObjectDelayed(m_GameObject, -100.0f);
        return;
    }
    // Done before the stop test, so a frozen animator also notes that particles existed.
    if (m_Autodestruct == 1)
        m_Autodestruct = 2;
    if (m_StopSimulation)
        return;
    // Bounds are rebuilt from the survivors; if none survive they stay empty.
    info.EmptyBounds();
    AnimateParticles(particles, info, deltaTime);
    // Shrinking particles are largest at birth. Growing ones peak at the end of the longest life:
    // size 2, growth 1 and energy 4 give 2 * 2^4 = 32.
    if (m_SizeGrow < 0.0f)
        info.maxParticleSize = info.maxEmitterParticleSize;
    else
        info.maxParticleSize = info.maxEmitterParticleSize * std::pow(1.0f + m_SizeGrow, info.maxEnergy);
}

void ParticleAnimator::AnimateParticles(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime)
{
    const float dt = deltaTime;
    const Vector3f forceStep = m_Force * dt;
    const Vector3f rndStep = m_RndForce * dt;
    Vector3f axis = m_WorldRotationAxis + m_LocalRotationAxis;
    Transform* transform = m_GameObject != nullptr ? static_cast<Transform*>(m_GameObject->FindTransform()) : nullptr;
    // Both axes must be in the particles' own space: either the local axis is turned into world
    // space, or the world axis into local space by the inverse rotation.
    if (transform != nullptr)
    {
        const Quaternionf rotation = transform->GetRotation();
        Matrix3x3f m;
        if (info.useWorldSpace)
        {
            QuaternionToMatrix3x3(rotation, m);
            axis = m.MultiplyVector3(m_LocalRotationAxis) + m_WorldRotationAxis;
        }
        else
        {
            QuaternionToMatrix3x3(Conjugate(rotation), m);
            axis = m.MultiplyVector3(m_WorldRotationAxis) + m_LocalRotationAxis;
        }
    }
    const Vector3f axisStep = axis * dt;
    // Damping is the share of velocity kept per second, so the power allows for frame length: 0.25
    // over half a second keeps 0.5.
    const float dampFactor = std::pow(m_Damping, dt);
    const float growFactor = std::pow(1.0f + m_SizeGrow, dt);
    ColorRGBA32 colors[5];
    std::copy(m_ColorAnimation, m_ColorAnimation + 5, colors);

    size_t i = 0;
    while (i < particles.size())
    {
        LegacyParticle& p = particles[i];
        p.energy -= dt;
        // The negation makes NaN energy count as dead too. The last particle fills the gap and i
        // stays put, so that one is aged in this same pass; array order is not kept.
        if (!(p.energy > 0.0f))
        {
            particles[i] = particles[particles.size() - 1];
            particles.pop_back();
            continue;
        }
        if (m_DoesAnimateColor)
        {
            const uint32_t packed = LegacyParticleAnimatedColor(colors, p.energy, p.startEnergy);
            std::memcpy(p.color, &packed, 4);
        }
        p.velocity = p.velocity * dampFactor + forceStep;
        Vector3f rnd;
        // Drawn in the order z, y, x even when the force is zero; changing that would shift the
        // shared sequence for later particles.
        rnd.z = RandomBetween(s_Random, -rndStep.z, rndStep.z);
        rnd.y = RandomBetween(s_Random, -rndStep.y, rndStep.y);
        rnd.x = RandomBetween(s_Random, -rndStep.x, rndStep.x);
        p.velocity += rnd;
        p.velocity += Cross(axisStep, p.velocity);
        p.position += p.velocity * dt;
        p.size *= growFactor;
        info.Encapsulate(p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
}
