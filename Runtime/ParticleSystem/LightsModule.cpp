/*
 * Gives chosen particles a light each, modelled on a template Light. AssignLights marks particles
 * in a bit array as they are emitted, PrepareTemplate stores a counted reference to the template's
 * data in the system state, and Update rebuilds one light record per marked particle from it.
 * AddVisibleLights then culls those records for a camera and appends the survivors to its visible
 * list. Records pass between an active and a pooled list, so they are reused from frame to frame;
 * Cleanup gives up both lists.
 */
#include "Runtime/ParticleSystem/LightsModule.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/VisibleLights.h"

#include <algorithm>
#include <cmath>

ParticleSystemLight::ParticleSystemLight(const SharedLightData& source) : SharedLightData(source, kMemParticles)
{
    // Gives the record an ID of its own, distinct from that of the light it was copied from.
    ownerInstanceID = TakeNextNegativeInstanceID();
}

// The record must not be in a list already, because its links are overwritten. The list takes over
// the caller's reference without adding one.
void ParticleLightList::PushFront(ParticleSystemLight* record)
{
    record->prev = nullptr;
    record->next = first;
    if (first != nullptr)
        first->prev = record;
    else
        last = record;
    first = record;
    ++count;
}

// Returns null when empty. The links are cleared so that the record can go straight into another
// list, and its reference passes to the caller.
ParticleSystemLight* ParticleLightList::PopFront()
{
    ParticleSystemLight* record = first;
    if (record == nullptr)
        return nullptr;
    first = record->next;
    if (first != nullptr)
        first->prev = nullptr;
    else
        last = nullptr;
    record->next = record->prev = nullptr;
    --count;
    return record;
}

// Moves a whole list in constant time, keeping its order: splicing A, B into a list holding C
// gives A, B, C and leaves the other empty. The two lists must be different ones.
void ParticleLightList::SpliceFront(ParticleLightList& other)
{
    if (other.first == nullptr)
        return;
    other.last->next = first;
    if (first != nullptr)
        first->prev = other.last;
    else
        last = other.last;
    first = other.first;
    count += other.count;
    other.first = other.last = nullptr;
    other.count = 0;
}

LightsModule::LightsModule() : ParticleSystemModule(false)
{
    Reset();
}

LightsModule::~LightsModule()
{
    Cleanup();
}

void LightsModule::Reset()
{
    m_Enabled = false;
    ratio = 0.0f;
    randomDistribution = true;
    color = true;
    range = true;
    intensity = true;
    rangeCurve = MinMaxCurve();
    rangeCurve.SetScalar(1.0f);
    intensityCurve = MinMaxCurve();
    intensityCurve.SetScalar(1.0f);
    maxLights = 20;
    m_Accumulator = 0.0f;
    m_TemplateID = 0;
    // Live records are pooled rather than released, so switching the module on again need not
    // allocate them.
    m_Pool.SpliceFront(m_Active);
}

void LightsModule::CheckConsistency()
{
    ratio = ParticleClampSafe(ratio, 0.0f, 1.0f);
    // The comparison sends NaN as well as negative scalars to 0.
    for (MinMaxCurve* curve : {&rangeCurve, &intensityCurve})
        curve->SetScalar(curve->GetScalar() > 0.0f ? curve->GetScalar() : 0.0f);
    maxLights = std::max(maxLights, 0);
}

// Restarting the random stream together with the carried fraction makes the same seed mark the
// same sequence of particles.
void LightsModule::ResetSeed(int32_t randomSeed)
{
    m_Random.Seed(static_cast<uint32_t>(randomSeed));
    m_Accumulator = 0.0f;
}

// Decides for the particles from first onward. In the even distribution only the first newCount of
// them can be lit, and the rest are cleared.
void LightsModule::AssignLights(ParticleSystemParticles& particles, size_t first, size_t newCount)
{
    // A script's emission can come before the first update switched the stream on.
    if (!particles.usesLights)
        particles.SetUsesLights();
    // Stops at the shorter of the two arrays, so no bit outside the light stream is written.
    const size_t count = std::min<size_t>(particles.array_size(), particles.lightBits.GetBitCount());
    if (randomDistribution)
    {
        // A ratio of 0 is ruled out before the draw, as a random value of exactly 0 would
        // otherwise light a particle.
        for (size_t i = first; i < count; ++i)
            particles.lightBits.Set(i, ratio != 0.0f && ratio >= m_Random.NextFloat());
        return;
    }
    for (size_t i = first; i < count; ++i)
    {
        bool on = false;
        if (i - first < newCount)
        {
            // Each new particle adds the ratio and a full unit lights it. At 0.25 the sum runs
            // 0.25, 0.5, 0.75, 1.0, so every fourth is lit; the remainder carries over to later
            // calls, which keeps the spacing even across small bursts.
            m_Accumulator += ratio;
            if (m_Accumulator >= 1.0f)
            {
                on = true;
                m_Accumulator -= 1.0f;
            }
        }
        particles.lightBits.Set(i, on);
    }
}

Light* LightsModule::PrepareTemplate(ParticleSystemState& state)
{
    Light* source = light;
    if (source == nullptr)
        return nullptr;
    SharedLightData* data = source->GetSharedLightData();
    if (data == nullptr)
        return nullptr;
    // The new reference is taken before the old one is dropped: when both are the same data,
    // releasing first could destroy it.
    data->AddRef();
    ReleaseTemplate(state);
    state.lightTemplate = data;
    // With another light chosen, records modelled on the previous one leave the active list at
    // once instead of staying until the next Update.
    if (source->GetInstanceID() != m_TemplateID)
    {
        m_Pool.SpliceFront(m_Active);
        m_TemplateID = source->GetInstanceID();
    }
    return source;
}

void LightsModule::ReleaseTemplate(ParticleSystemState& state)
{
    if (state.lightTemplate != nullptr)
        state.lightTemplate->Release();
    state.lightTemplate = nullptr;
}

namespace
{
// Uses the stored and animated velocity together. A particle almost at rest has no usable
// direction, so it gets +x.
Vector3f Direction(const ParticleSystemParticles& particles, size_t i)
{
    const Vector3f v(particles.velocity[0][i] + particles.animatedVelocity[0][i],
                     particles.velocity[1][i] + particles.animatedVelocity[1][i],
                     particles.velocity[2][i] + particles.animatedVelocity[2][i]);
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-5f ? v / length : Vector3f(1.0f, 0.0f, 0.0f);
}
} // namespace

void LightsModule::Update(const ParticleSystemMainSettings& mainSettings, const ParticleSystemState& state,
                          const ParticleSystemParticles& particles, const ParticleSystem& system)
{
    // Runs ahead of the early return, so losing the template also clears the lights of the last
    // frame.
    m_Pool.SpliceFront(m_Active);
    const SharedLightData* source = state.lightTemplate;
    if (source == nullptr || !particles.usesLights)
        return;
    Matrix4x4f E;
    // Particles simulated in world space already hold world positions; the others need the
    // system's transform.
    if (mainSettings.moveWithTransform == kParticleSimulationSpaceWorld)
        E.SetIdentity();
    else
        E = state.localToWorld;
    const Vector3f& s = state.emitterScale;
    // Reduces the emitter's three scales to one factor of equal volume: (1, 2, 4) gives 2.
    // Mirrored axes count by size alone, and the floor below keeps a flattened emitter or a NaN
    // from giving a zero or invalid factor.
    float k = std::cbrt(std::fabs(s.x * s.y * s.z));
    if (!(k > 1e-5f))
        k = 1e-5f;
    const bool size3D = particles.usesSize3D;
    const bool cubeRoot = size3D && state.renderer.present && state.renderer.renderMode == kParticleRenderMesh;
    const ColorModule& colorModule = system.GetColorModule();
    const ColorBySpeedModule& colorBySpeed = system.GetColorBySpeedModule();
    const SizeModule& sizeModule = system.GetSizeModule();
    const SizeBySpeedModule& sizeBySpeed = system.GetSizeBySpeedModule();
    const float templateRange = source->GetRange();
    const size_t count = std::min<size_t>(particles.array_size(), particles.lightBits.GetBitCount());
    for (size_t i = 0; i < count; ++i)
    {
        if (!particles.lightBits.Test(i))
            continue;
        ParticleSystemLight* record = m_Pool.PopFront();
        if (record == nullptr)
            record = NIMBO_NEW(ParticleSystemLight, kMemParticles, *source);
        // Pushing at the front leaves the lowest particle index at the tail, which is where
        // AddVisibleLights starts.
        m_Active.PushFront(record);

        const Vector3f w = E.MultiplyPoint3(
            Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]));
        Matrix4x4f& toWorld = record->localToWorld;
        toWorld.SetIdentity();
        // A point light shines equally in all directions, so its rotation stays identity.
        if (source->type != kLightPoint)
        {
            const Vector3f direction = E.MultiplyVector3(Direction(particles, i));
            Matrix3x3f rotation;
            // A direction along y cannot use y as its up vector, so x is tried next, and identity
            // stands in if both fail.
            if (!LookRotationToMatrix(direction, Vector3f(0.0f, 1.0f, 0.0f), rotation) &&
                !LookRotationToMatrix(direction, Vector3f(1.0f, 0.0f, 0.0f), rotation))
                rotation.SetIdentity();
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    toWorld.Get(r, c) = rotation.Get(r, c);
        }
        toWorld.Get(0, 3) = w.x;
        toWorld.Get(1, 3) = w.y;
        toWorld.Get(2, 3) = w.z;
        if (!InvertMatrix4x4Affine(toWorld, record->worldToLocal))
            record->worldToLocal.SetIdentity();

        ParticleSystemParticle p;
        particles.CopyToScriptParticles(&p, 1, i);
        // Age runs from 0 at birth to 1 at the end: a lifetime of 5 with 4 remaining gives 0.2. A
        // zero lifetime counts as 0 instead of dividing by it.
        const float t = p.startLifetime != 0.0f ? (p.startLifetime - p.remainingLifetime) / p.startLifetime : 0.0f;
        // Seeding from the particle keeps its random choice the same from frame to frame, and the
        // separate offsets keep range and intensity from sharing one.
        const float g = rangeCurve.Evaluate(t, RandomFloatFromSeed(p.randomSeed + kLightRangeSeedOffset));
        const float m = intensityCurve.Evaluate(t, RandomFloatFromSeed(p.randomSeed + kLightIntensitySeedOffset));

        record->color = source->color;
        record->intensity = source->intensity * m;
        // The colour is worked out even when only intensity is wanted, because its alpha dims the
        // light.
        if (color || intensity)
        {
            uint32_t c = p.color;
            if (colorModule.GetEnabled())
                colorModule.EvaluateParticle(p, c);
            if (colorBySpeed.GetEnabled())
                colorBySpeed.EvaluateParticle(p, c);
            // Red is in the lowest byte and alpha in the highest.
            const float a = float((c >> 24) & 0xFFu) / 255.0f;
            if (color)
                record->color = ColorRGBAf(float(c & 0xFFu) / 255.0f, float((c >> 8) & 0xFFu) / 255.0f,
                                           float((c >> 16) & 0xFFu) / 255.0f, a);
            if (intensity)
                record->intensity *= a;
        }
        float factor = 1.0f;
        if (range)
        {
            float sizes[3] = {p.size.x, p.size.y, p.size.z};
            if (sizeModule.GetEnabled())
                sizeModule.EvaluateParticle(p, size3D, sizes);
            if (sizeBySpeed.GetEnabled())
                sizeBySpeed.EvaluateParticle(p, size3D, sizes);
            // Without 3D sizes the first value is the size. Meshes use all three, so (1, 2, 4)
            // gives 2, while other render modes ignore depth and give the root of 2, about 1.41.
            factor = !size3D ? sizes[0]
                             : (cubeRoot ? std::cbrt(sizes[0] * sizes[1] * sizes[2]) : std::sqrt(sizes[0] * sizes[1]));
        }
        // The emitter scale and the range curve apply even when particle size does not, as factor
        // is then 1.
        record->range = templateRange * factor * k * g;
        record->type = source->type;
        record->cullingMask = source->cullingMask;
        record->spotAngle = source->spotAngle;
        record->shadows = source->shadows;
        record->cookie = source->cookie;
        record->drawHalo = source->drawHalo;
    }
}

void LightsModule::AddVisibleLights(const CullingParameters*, CullingResults* results, VisibleLightList* visible,
                                    int* visibleCount, int lightType)
{
    Light* source = light;
    if (source == nullptr || source->GetType() != lightType || results == nullptr || visible == nullptr ||
        results->shadowCullData == nullptr)
        return;
    const ShadowCullData& shadowData = *results->shadowCullData;
    const LightCullingCameraData camera = MakeLightCullingCameraData(shadowData);
    // Tested once on the template, since the records copy its culling mask.
    if (!IsRealtimeLightForLayers(*source, camera.cullingMask))
        return;
    // The limit stops after its maxLights-th light; 0 adds none (not every one).
    if (maxLights <= 0)
        return;
    int added = 0;
    // Walks from tail to head, which is particle order, so the limit favours the lowest indices.
    for (ParticleSystemLight* record = m_Active.last; record != nullptr; record = record->prev)
    {
        record->Precalc(nullptr);
        const Vector3f position = record->GetWorldPosition();
        const Sphere sphere(position, record->GetRange());
        uint8_t inside = 0;
        CullSpheresAgainstPlanes(results->parameters, &sphere, 0, 1, &inside, 0, true);
        // A culled light does not use up any of the limit.
        if ((inside & 1) == 0)
            continue;
        Rectf rects[2] = {Rectf(0.0f, 0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 0.0f, 0.0f)};
        CalculateLightScreenRects(shadowData, *record, rects);
        // An empty entry is added first and then filled in place through back().
        visible->lights.push_back(VisibleLight());
        // The renderer's reference is taken here and released with its list.
        SetupLocalVisibleLight(camera, shadowData, *record, Vector4f(position.x, position.y, position.z, sphere.radius),
                               rects, shadowData.stereo, true, 1.0f, visible->lights.back());
        if (visibleCount != nullptr)
            ++*visibleCount;
        // The count starts afresh on each call, so the limit holds per call and not across
        // cameras.
        if (++added == maxLights)
            break;
    }
}

// Drops the lists' references; a record that a renderer still refers to lives on until that is
// released as well. Both lists end up empty, so a second call does nothing. The template's
// reference belongs to the system state and is left to ReleaseTemplate.
void LightsModule::Cleanup()
{
    for (ParticleLightList* list : {&m_Active, &m_Pool})
        while (ParticleSystemLight* record = list->PopFront())
            record->Release(kMemParticles);
}
