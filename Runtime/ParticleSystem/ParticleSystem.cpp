/*
 * Runs the life of the particle system component, from construction and play state through culling
 * to the frame update. Playing systems sit in the manager's live list. The begin hook prepares
 * them on the main thread and submits their simulation as jobs, and a later sync waits for the
 * jobs and runs each system's end of update. The end hook then drops the systems that have stopped
 * and are empty. Methods that change particles or play state sync first, because a job may be
 * writing the same buffers. The particle buffer and the render-time modules are reference counted,
 * so they can outlive their system.
 */
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticlePropertyBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <emmintrin.h>
#include <new>

TypeRecord ParticleSystem::s_TypeRecord{};

namespace
{
// An alias of the shared pointer, not a copy: creating and deleting the manager through this name
// is seen wherever the shared pointer is read.
ParticleSystemManager*& s_ParticleManager = ParticleSystemDetail::s_Manager;

// AwakeFromLoad's mode for which a particle system does nothing.
constexpr int32_t kParticleAwakeSkipped = 16;
// Caps what AddToManager reserves up front; it does not limit how many particles a system may
// hold.
constexpr int32_t kParticleReserveLimit = 50000;

template <typename T>
T* NewParticlePart()
{
    return NIMBO_NEW(T, kMemParticles);
}

// Takes the pointer by reference so it is null afterwards. The label must match the one in
// NewParticlePart.
template <typename T>
void DeleteParticlePart(T*& part)
{
    NIMBO_DELETE(part, kMemParticles);
    part = nullptr;
}

double ParticleNow()
{
    return GetActiveTime();
}

ParticleSystem* ParticleSystemOf(GameObject* gameObject)
{
    return gameObject != nullptr
               ? static_cast<ParticleSystem*>(gameObject->QueryComponentByType(*TypeOf<ParticleSystem>()))
               : nullptr;
}

Transform* TransformOf(const Component& component)
{
    GameObject* owner = component.GetGameObjectPtr();
    return owner != nullptr ? static_cast<Transform*>(owner->QueryComponentByType(*TypeOf<Transform>())) : nullptr;
}

// The topmost system above this one: up the transform parents while the parent holds one.
// Bounded by the hierarchy's depth (a parent chain has no cycle).
ParticleSystem& TopmostSystemOf(ParticleSystem& system)
{
    ParticleSystem* root = &system;
    for (Transform* transform = TransformOf(*root); transform != nullptr && transform->GetParent() != nullptr;
         transform = TransformOf(*root))
    {
        ParticleSystem* parent = ParticleSystemOf(transform->GetParent()->GetGameObjectPtr());
        // The walk ends at the first parent without a system, so a system above a plain object is
        // not reached.
        if (parent == nullptr)
            break;
        root = parent;
    }
    return *root;
}

Vector3f PositionOf(const Matrix4x4f& matrix)
{
    return Vector3f(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3));
}

// Goes down only through children that hold a system themselves, the mirror of TopmostSystemOf:
// what lies below a plain object keeps its own value.
void SetPlayOnAwakeBelow(ParticleSystem& system, bool value)
{
    system.GetMainSettings().playOnAwake = value;
    Transform* transform = TransformOf(system);
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        if (ParticleSystem* child = ParticleSystemOf(transform->GetChild(i).GetGameObjectPtr()))
            SetPlayOnAwakeBelow(*child, value);
}

void ParticleTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<ParticleSystem*>(receiver)->OnTransformChanged(data.GetData<int>());
}

void ParticleMeshChangedMessage(Object* receiver, int, MessageData&)
{
    static_cast<ParticleSystem*>(receiver)->OnMeshChanged();
}

void ParticleBeginUpdateHook()
{
    ParticleSystem::BeginUpdateAll();
}
void ParticleEndUpdateHook()
{
    ParticleSystem::EndUpdateAll();
}
// Runs a whole begin and end at once, outside the player loop. When the frame cannot update, the
// begin part does nothing and the end part still syncs and clears the list of finished systems.
void ParticleResetAfterSceneLoad()
{
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
}
// Null until SetPrepareGeometry is called; WillRenderCallback then only syncs.
ParticleSystem::PrepareGeometryFunc s_PrepareGeometry = nullptr;

// Swaps red and blue of four packed colours (r in the lowest byte).
inline __m128i SwapRedBlue4(__m128i c)
{
    // For the colour 0x80302010 this keeps 0x80002000, moves the red 0x10 up to bits 16 to 23 and
    // the blue 0x30 down to the lowest byte, giving 0x80102030. Applying it twice gives the first
    // colour back.
    const __m128i greenAlpha = _mm_and_si128(c, _mm_set1_epi32(static_cast<int>(0xFF00FF00u)));
    const __m128i red = _mm_and_si128(c, _mm_set1_epi32(0xFF));
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(c, 16), _mm_set1_epi32(0xFF));
    return _mm_or_si128(greenAlpha, _mm_or_si128(_mm_slli_epi32(red, 16), blue));
}

// Rounds up to a whole group of four lanes: 0 stays 0, 5 becomes 8, and 8 stays 8.
inline size_t PaddedToFour(size_t n)
{
    return (n + 3) & ~size_t(3);
}
} // namespace

namespace
{
template <typename Module>
void DestroyRenderModule(Module*& module, MemoryLabel label)
{
    if (module == nullptr)
        return;
    NIMBO_DELETE(module, label);
    module = nullptr;
}
} // namespace

// Runs when the last holder of the particle buffer lets go. Each pointer is nulled as it is
// deleted, so a null or already destroyed module is passed over.
void ParticleRenderModules::DestroyAll(MemoryLabel label)
{
    // The set is the table's render-time rows; a row added there must join this order too.
    static_assert(sizeof(ParticleRenderModules) == 9 * sizeof(void*), "nine render-time modules");
    DestroyRenderModule(colorModule, label);
    DestroyRenderModule(colorBySpeedModule, label);
    DestroyRenderModule(initialModule, label);
    DestroyRenderModule(rotationModule, label);
    DestroyRenderModule(rotationBySpeedModule, label);
    DestroyRenderModule(sizeModule, label);
    DestroyRenderModule(sizeBySpeedModule, label);
    DestroyRenderModule(uvModule, label);
    DestroyRenderModule(trailModule, label);
}

// Collects borrowed pointers to the system's render-time modules. They stay valid only as long as
// the particle buffer's count is held, as the modules are deleted together with that buffer.
ParticleRenderModules GetParticleRenderModules(ParticleSystem& system)
{
    ParticleRenderModules modules;
// The table's last column is pasted onto the macro name: a row with 1 stores its module's pointer,
// and a row with 0 expands to nothing.
#define PARTICLE_MODULE(Class, member, storage, defaultEnabled, checked, renderTime)                         \
    PARTICLE_RENDER_MODULE_##renderTime(Class, member)
#define PARTICLE_RENDER_MODULE_0(Class, member)
#define PARTICLE_RENDER_MODULE_1(Class, member) modules.member = &system.Get##Class();
#include "Runtime/ParticleSystem/ParticleSystemModules.inc"
#undef PARTICLE_RENDER_MODULE_0
#undef PARTICLE_RENDER_MODULE_1
#undef PARTICLE_MODULE
    return modules;
}

// ---- Construction and ownership

ParticleSystem::ParticleSystem(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode)
{
    m_State = NewParticlePart<ParticleSystemState>();
    m_MainSettings = NewParticlePart<ParticleSystemMainSettings>();
// Only the rows stored as Allocated get a heap object; the Embedded ones are members and are
// already constructed here.
#define PARTICLE_MODULE(Class, member, storage, defaultEnabled, checked, renderTime)                         \
    PARTICLE_MODULE_NEW_##storage(Class, member)
#define PARTICLE_MODULE_NEW_Embedded(Class, member)
#define PARTICLE_MODULE_NEW_Allocated(Class, member) m_##member = NewParticlePart<Class>();
#include "Runtime/ParticleSystem/ParticleSystemModules.inc"
#undef PARTICLE_MODULE_NEW_Embedded
#undef PARTICLE_MODULE_NEW_Allocated
#undef PARTICLE_MODULE
    // The system counts as one holder of its buffer: the destructor gives back one reference for
    // which nothing here calls AcquireRenderReference.
    m_Particles = NewParticlePart<ParticleSystemParticles>();
}

ParticleSystem::~ParticleSystem()
{
    // A frame's records of a system destroyed before its update ended.
    ReleaseUpdateData();
    // The frame's records hang off the state, so they are released above, while the state still
    // exists.
    DeleteParticlePart(m_State);
    DeleteParticlePart(m_MainSettings);
    // The render-time modules go with the buffer, by its last holder.
#define PARTICLE_MODULE(Class, member, storage, defaultEnabled, checked, renderTime)                         \
    PARTICLE_MODULE_FREE_##storage##_##renderTime(member)
#define PARTICLE_MODULE_FREE_Embedded_0(member)
#define PARTICLE_MODULE_FREE_Embedded_1(member)
// An allocated render-time module is not deleted here even though the system created it. A render
// reference may still point at it, and ReleaseRenderReference deletes it with the buffer.
#define PARTICLE_MODULE_FREE_Allocated_1(member)
#define PARTICLE_MODULE_FREE_Allocated_0(member) DeleteParticlePart(m_##member);
#include "Runtime/ParticleSystem/ParticleSystemModules.inc"
#undef PARTICLE_MODULE_FREE_Embedded_0
#undef PARTICLE_MODULE_FREE_Embedded_1
#undef PARTICLE_MODULE_FREE_Allocated_1
#undef PARTICLE_MODULE_FREE_Allocated_0
#undef PARTICLE_MODULE
    // Made by hand instead of with AcquireRenderReference, so the count is not raised and the
    // release below gives back the system's own hold. The modules have to be gathered while the
    // members still point at them.
    ParticleRenderReference own;
    own.particles = m_Particles;
    own.modules = GetParticleRenderModules(*this);
    ReleaseRenderReference(own);
    m_Particles = nullptr;
}

// Relaxed order is enough for the increment, because the system's own hold keeps the buffer alive
// during the call. Each reference needs one ReleaseRenderReference.
ParticleRenderReference ParticleSystem::AcquireRenderReference()
{
    m_Particles->referenceCount.fetch_add(1, std::memory_order_relaxed);
    ParticleRenderReference reference;
    reference.particles = m_Particles;
    reference.modules = GetParticleRenderModules(*this);
    return reference;
}

void ParticleSystem::ReleaseRenderReference(ParticleRenderReference& reference)
{
    if (reference.particles == nullptr)
        return;
    // fetch_sub returns the value before the decrement, so 1 means this was the last holder. The
    // acquire and release order makes the other holders' accesses finish before the deletion.
    if (reference.particles->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        reference.modules.DestroyAll(kMemParticles);
        NIMBO_DELETE(reference.particles, kMemParticles);
    }
    // Emptied so that releasing the same reference again stops at the null check instead of
    // lowering the count twice.
    reference = ParticleRenderReference();
}

void ParticleSystem::CleanupOnMainThread()
{
    // A destroyed system never stays in the live list the frame update walks.
    SyncJobs(false);
    // Only after the sync above: a running job may still use the shape's data.
    m_shapeModule.Cleanup();
    m_lightsModule->Cleanup();
    RemoveFromManager();
}

// ---- Loading, reset and activation

void ParticleSystem::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (mode == kParticleAwakeSkipped)
        return;
    const int32_t seed = m_MainSettings->randomSeed;
    // The seeding comes before the check for an active owner, so a system on an inactive object is
    // seeded too.
    m_initialModule->ResetRandom(static_cast<uint32_t>(seed));
    m_collisionModule->ResetSeed(seed);
    m_lightsModule->ResetSeed(seed);
    m_forceModule->SeedRandom(*m_MainSettings);
    m_shapeModule.AwakeFromLoad(this, *m_MainSettings);
    m_noiseModule->ResetScroll();
    GameObject* owner = GetGameObjectPtr();
    if (owner == nullptr || !owner->IsActive() || mode == kDefaultAwakeFromLoad)
        return;
    UpdateTransformState();
    // These flags record what scripts did to the particles of an earlier run, and a loaded system
    // starts without them.
    m_State->scriptMaxSize = 0.0f;
    m_State->externallyModified = false;
    m_State->scriptSize3D = false;
    m_State->scriptRotation3D = false;
    if (IsApplicationPlaying() && m_MainSettings->playOnAwake)
        Play(true);
    // Covers a system that did not start above but already plays or holds particles. After Play
    // the call changes nothing, because a listed system is not added twice.
    if (m_Particles->array_size() > 0 || IsPlaying())
        AddToManager();
}

void ParticleSystem::PostReset()
{
    EnsureRenderer();
    // Destroys and rebuilds the settings in the same memory, so m_MainSettings and references to
    // the object keep their address.
    m_MainSettings->~ParticleSystemMainSettings();
    new (m_MainSettings) ParticleSystemMainSettings();
    // The fresh settings would otherwise share their default seed with every other reset system.
    if (s_ParticleManager != nullptr)
        m_MainSettings->randomSeed = static_cast<int32_t>(s_ParticleManager->NextSeed());
#define PARTICLE_MODULE(Class, member, storage, defaultEnabled, checked, renderTime) Get##Class().Reset();
#include "Runtime/ParticleSystem/ParticleSystemModules.inc"
#undef PARTICLE_MODULE
}

void ParticleSystem::EnsureRenderer()
{
    GameObject* owner = GetGameObjectPtr();
    if (owner == nullptr || owner->QueryComponentByType(*TypeOf<ParticleSystemRenderer>()) != nullptr)
        return;
    core::string error;
    // A refused component is only logged. The system then goes on without a renderer, and the
    // callers here check GetRenderer for null.
    AddComponentWithChecks(*owner, ParticleSystemRenderer::kPersistentTypeID, nullptr, &error);
    if (!error.empty())
        ReportLogMessage(Format("%s", error.c_str()), 0, __FILE__, __LINE__, kLogModeLog, 0, 0, 0);
}

ParticleSystemRenderer* ParticleSystem::GetRenderer() const
{
    GameObject* owner = GetGameObjectPtr();
    return owner != nullptr
               ? static_cast<ParticleSystemRenderer*>(owner->QueryComponentByType(*TypeOf<ParticleSystemRenderer>()))
               : nullptr;
}

void ParticleSystem::Deactivate(int)
{
    SyncJobs(true);
    // Makes the next Play start from the beginning rather than resume.
    m_State->needsRestart = true;
    m_State->stopEmitting = true;
    m_State->stopTime = ParticleNow();
    KillAllParticles();
    // Set after the particles are gone, and the bounds are updated next, so the renderer is left
    // with an empty box at the emitter.
    m_State->playState = kParticleStateStopped;
    UpdateRendererBounds();
    RemoveFromManager();
}

// ---- Play state

void ParticleSystem::Play(bool autoPrewarm)
{
    SyncJobs(true);
    GameObject* owner = GetGameObjectPtr();
    if (owner == nullptr || !owner->IsActive())
        return;
    ParticleSystemState& state = *m_State;
    // A sub-emitter is fed by its parent, so Play only marks it as playing and lists it. The
    // seeds, the start delay and stopEmitting are left alone.
    if (state.isSubEmitter)
    {
        if (state.playState == kParticleStatePlaying)
            return;
        state.playState = kParticleStatePlaying;
        state.needsRestart = true;
        AddToManager();
        return;
    }
    ParticleSystemMainSettings& main = *m_MainSettings;
    // False after Pause, so playing again resumes with the time, the delay and the random
    // sequences where they were.
    if (state.needsRestart)
    {
        // Drawn before anything below reads the seed: the prewarm, the start delay, the emission
        // state and the modules all depend on it.
        if (main.autoRandomSeed && s_ParticleManager != nullptr)
            main.randomSeed = static_cast<int32_t>(s_ParticleManager->NextSeed());
        state.playState = kParticleStatePlaying;
        // A prewarmed system draws no start delay. It is simulated ahead only when the caller
        // allows it and the system loops, since the prewarm stands for a loop that is already
        // running.
        if (main.prewarm)
        {
            if (autoPrewarm && main.looping)
                Simulate(0.0f, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
        }
        else
            state.delayRemaining =
                main.startDelay.Evaluate(0.0f, RandomFloatFromSeed(static_cast<uint32_t>(main.randomSeed)));
        state.time = 0.0f;
        state.loopCount = 0;
        state.externallyModified = false;
        state.scriptSize3D = false;
        state.scriptRotation3D = false;
        // Worked out anew on each restart, because modules may have been switched since; the
        // culling decision below relies on it.
        state.isProcedural = ComputeIsProcedural();
        state.pendingTime = 0.0f;
        state.emission.Reset(static_cast<uint32_t>(main.randomSeed));
        ResetRandomSeeds();
    }
    state.playState = kParticleStatePlaying;
    state.stopEmitting = false;
    state.wasPlayed = true;
    // A culled system that can be simulated later stays off the live list. Cull stamps the present
    // time, so ResumeFromCulling counts the missed time from this call on.
    if (state.culled && state.isProcedural && !state.externallyModified)
    {
        if (GetRenderer() != nullptr)
        {
            // The transform state goes first, because the bounds are placed with its matrix.
            UpdateTransformState();
            UpdateRendererBounds();
        }
        Cull();
    }
    else
        AddToManager();
}

// With keepParticles and some still alive, the play state is left as it is, and EndUpdateAll marks
// the system stopped once the last one has died. Otherwise the buffer is emptied and the system is
// stopped at once. Neither way takes it off the live list here; the end hook does that.
void ParticleSystem::Stop(bool keepParticles)
{
    SyncJobs(true);
    ParticleSystemState& state = *m_State;
    state.needsRestart = true;
    state.stopEmitting = true;
    state.stopTime = ParticleNow();
    if (keepParticles && m_Particles->array_size() > 0)
        return;
    KillAllParticles();
    state.playState = kParticleStateStopped;
    UpdateRendererBounds();
}

void ParticleSystem::Pause()
{
    SyncJobs(true);
    m_State->playState = kParticleStatePaused;
    // Clearing this is what lets a later Play continue instead of starting over.
    m_State->needsRestart = false;
    RemoveFromManager();
}

void ParticleSystem::Clear()
{
    SyncJobs(true);
    KillAllParticles();
    // A system that still emits goes on playing and fills up again; only one that was already told
    // to stop has nothing left to do.
    if (m_State->stopEmitting)
        m_State->playState = kParticleStateStopped;
    UpdateRendererBounds();
}

// Judges a system from times alone, as a culled one is not being simulated. With a length of 5 s,
// a lifetime of 2 s and a cull at system time 1, a system that does not loop has run out once more
// than 6 s have passed since the cull. A stopped one has died out when its last particles could no
// longer be alive.
bool ParticleSystem::IsAliveAt(double now) const
{
    const ParticleSystemState& state = *m_State;
    const ParticleSystemMainSettings& main = *m_MainSettings;
    const double lifetime = m_initialModule->startLifetime.GetScalar();
    const bool ranOut = !main.looping && now - state.cullTime + state.time > lifetime + main.lengthInSec;
    const bool diedOut = state.stopEmitting && lifetime < now - state.stopTime;
    return !(ranOut || diedOut);
}

bool ParticleSystem::IsPlaying() const
{
    SyncJobs(true);
    // The stored play state of a culled system goes stale, because no update runs to stop it. The
    // clock is asked instead.
    if (m_State->culled && !IsAliveAt(ParticleNow()))
        return false;
    return m_State->playState == kParticleStatePlaying;
}

bool ParticleSystem::IsEmitting() const
{
    return m_State->stopEmitting ? false : IsPlaying();
}

bool ParticleSystem::IsPaused() const
{
    SyncJobs(true);
    return m_State->playState == kParticleStatePaused;
}

bool ParticleSystem::IsStopped() const
{
    SyncJobs(true);
    if (m_State->culled && !IsAliveAt(ParticleNow()))
        return true;
    return m_State->playState == kParticleStateStopped;
}

bool ParticleSystem::IsAlive() const
{
    SyncJobs(true);
    if (m_State->culled && !IsAliveAt(ParticleNow()))
        return false;
    // A paused system counts as alive even without particles, and so does a stopped one that still
    // holds some.
    return m_State->playState != kParticleStateStopped || m_Particles->array_size() > 0;
}

// Drops the whole loops: with a length of 5 s, 12.5 becomes 2.5. The time of a system that does
// not loop passes unchanged.
float ParticleSystem::WrapTime(float x) const
{
    return m_MainSettings->looping ? std::fmod(x, m_MainSettings->lengthInSec) : x;
}

// Starts from the topmost system, so the call has the same effect from anywhere in a chain of
// systems.
void ParticleSystem::SetPlayOnAwakeHierarchy(bool value)
{
    SetPlayOnAwakeBelow(TopmostSystemOf(*this), value);
}

void ParticleSystem::SetStartColor(float r, float g, float b, float a)
{
    SyncJobs(true);
    // Sets only the upper colour. In a two-colour mode the lower one keeps its value.
    m_initialModule->startColor.maxColor =
        ColorRGBA32(NormalizedFloatToByte(r), NormalizedFloatToByte(g), NormalizedFloatToByte(b), NormalizedFloatToByte(a));
}

// ---- Culling

void ParticleSystem::CullIfPossible()
{
    const ParticleSystemRenderer* renderer = GetRenderer();
    const ParticleSystemState& state = *m_State;
    // Culling drops the frame updates, so it is allowed only where the missed time can be
    // simulated afterwards. Particles changed by a script could not be made again that way.
    if (renderer != nullptr && renderer->GetSceneHandle() != -1 && !state.culled && state.isProcedural &&
        !state.externallyModified)
        Cull();
}

void ParticleSystem::Cull()
{
    if (!IsApplicationPlaying())
        return;
    m_State->culled = true;
    // The starting point for the time that ResumeFromCulling makes up and for the check in
    // IsAliveAt.
    m_State->cullTime = ParticleNow();
    RemoveFromManager();
}

void ParticleSystem::ResumeFromCulling()
{
    ParticleSystemState& state = *m_State;
    if (!state.culled)
        return;
    // Cleared before IsPlaying is asked, so that the stored play state answers and not the
    // estimate for culled systems.
    state.culled = false;
    if (!IsPlaying() || !IsApplicationPlaying())
        return;
    const double now = ParticleNow();
    if (!IsAliveAt(now))
    {
        Stop(false);
        return;
    }
    float elapsed = static_cast<float>(now - state.cullTime);
    // Both values are saved because the code below switches emission on and off and Play turns it
    // on again.
    const bool stopEmitting = state.stopEmitting;
    const double stopTime = state.stopTime;
    // Emission ended while the system was culled, so the gap has two parts. Culled at 10 s,
    // stopped at 12 s and resumed at 15 s, it simulates 2 s with emission and then 3 s without.
    if (stopTime > state.cullTime)
    {
        state.stopEmitting = false;
        const float stopped = WrapTime(static_cast<float>(stopTime - state.cullTime));
        Simulate(stopped, kParticleSimulateFixedTimeStep);
        state.stopEmitting = true;
        elapsed -= stopped;
    }
    // Whole loops are not simulated: after 12 s away, a system with a 5 s loop makes up 2 s.
    Simulate(WrapTime(elapsed), kParticleSimulateFixedTimeStep);
    Play(true);
    // Play has turned emission on. A system stopped while culled must only let its remaining
    // particles live out.
    state.stopEmitting = stopEmitting;
    state.stopTime = stopTime;
}

// ---- The live list

void ParticleSystem::AddToManager()
{
    // An index of -1 means not listed, so a system is in the list at most once.
    if (m_LiveIndex != -1 || s_ParticleManager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& live = s_ParticleManager->liveSystems;
    m_LiveIndex = static_cast<int32_t>(live.size());
    live.push_back(this);
    // Signed throughout: a negative maximum (a script may store one) reserves nothing.
    const int64_t wanted = std::min<int64_t>(m_initialModule->maxNumParticles,
                                             std::min<int64_t>(EstimateMaxParticleCount(), kParticleReserveLimit));
    // Rounds up to a multiple of 32, so 100 becomes 128. Reserving before the first update saves
    // growing the buffer while particles are born.
    if (wanted > 0)
        m_Particles->Reserve(static_cast<size_t>((wanted + 31) / 32 * 32));
}

void ParticleSystem::RemoveFromManager()
{
    if (m_LiveIndex == -1 || s_ParticleManager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& live = s_ParticleManager->liveSystems;
    const size_t slot = static_cast<size_t>(m_LiveIndex);
    m_LiveIndex = -1;
    // Fills the hole with the last system, so removal takes constant time but changes the order. A
    // loop over the list must look at the same slot again after a removal.
    ParticleSystem* last = live.back();
    live.pop_back();
    // When this system is itself the last, the pop has already removed it. Writing the slot would
    // then go past the end.
    if (last != this)
    {
        live[slot] = last;
        last->m_LiveIndex = static_cast<int32_t>(slot);
    }
}

// ---- Module readers

bool ParticleSystem::ComputeIsProcedural() const
{
    const ParticleSystemMainSettings& main = *m_MainSettings;
    // World-space particles and emission by distance depend on the path the emitter took, which
    // cannot be worked out from the time alone.
    if (main.moveWithTransform != kParticleSimulationSpaceLocal ||
        m_emissionModule.GetRateOverDistance().GetScalar() != 0.0f)
        return false;
    // One of these modules being enabled is enough to rule it out, whatever its settings are.
    if (m_externalForcesModule->GetEnabled() || m_clampVelocityModule->GetEnabled() ||
        m_rotationBySpeedModule->GetEnabled() || m_collisionModule->GetEnabled() || m_triggerModule->GetEnabled() ||
        m_subModule->GetEnabled() || m_noiseModule->GetEnabled() || m_trailModule->GetEnabled())
        return false;
    // Gravity must be a plain constant here; a curve or a random range makes the system depend on
    // its steps.
    if (m_initialModule->GetEnabled() && m_initialModule->gravityModifier.GetMode() != kMinMaxConstant)
        return false;
    if (m_rotationModule->GetEnabled() && !m_rotationModule->CurvesAreIntegrable())
        return false;
    if (m_velocityModule->GetEnabled() && !m_velocityModule->CurvesAreIntegrable())
        return false;
    if (m_forceModule->GetEnabled() && (!m_forceModule->CurvesAreIntegrable() || m_forceModule->IsRandomized()))
        return false;
    return true;
}

int32_t ParticleSystem::EstimateMaxParticleCount() const
{
    // FindMinMax returns the minimum in the first lane and the maximum in the second; the other
    // two are ignored.
    auto lanes = [](__m128 range, float& lo, float& hi) {
        alignas(16) float values[4];
        _mm_store_ps(values, range);
        lo = values[0];
        hi = values[1];
    };
    float minLifetime, maxLifetime, minRate, maxRate, minDistance, maxDistance;
    lanes(m_initialModule->startLifetime.FindMinMax(), minLifetime, maxLifetime);
    lanes(m_emissionModule.GetRateOverTime().FindMinMax(), minRate, maxRate);
    lanes(m_emissionModule.GetRateOverDistance().FindMinMax(), minDistance, maxDistance);
    // In double, clamped to the int range: stored lifetimes and rates are outside data.
    double continuous = std::ceil(double(minLifetime) * (double(minRate) + double(minDistance)));
    // Written as a negation so that NaN, which fails every comparison, ends as 0 just like a
    // negative product.
    if (!(continuous >= 0.0))
        continuous = 0.0;

    // The count is stored data, and the order array below has four places.
    const int bursts = std::clamp(m_emissionModule.GetBurstCount(), 0, 4);
    int order[4] = {0, 1, 2, 3};
    std::sort(order, order + bursts,
              [this](int a, int b) { return m_emissionModule.GetBurstTime(a) < m_emissionModule.GetBurstTime(b); });
    double burstPart = 0.0;
    for (int i = 0; i < bursts; ++i)
    {
        // Adds up the bursts that can be alive together with this one. With bursts of 10, 20 and
        // 30 at 0, 1 and 4 s and a longest life of 2 s, the sums are 30, 20 and 30, so the burst
        // part is 30.
        const float from = m_emissionModule.GetBurstTime(order[i]);
        double sum = m_emissionModule.GetBurstMaxCount(order[i]);
        for (int j = i + 1; j < bursts; ++j)
            if (m_emissionModule.GetBurstTime(order[j]) <= from + maxLifetime)
                sum += m_emissionModule.GetBurstMaxCount(order[j]);
        burstPart = std::max(burstPart, sum);
    }
    const double estimate = continuous + burstPart;
    // Clamped before the cast, because converting a double outside the int range is undefined.
    return estimate >= double(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(std::max(estimate, 0.0));
}

void ParticleSystem::KillAllParticles()
{
    m_Particles->Resize(0);
    // The trigger lists, trails and light bits belong to particles by index, so they have to go
    // together with them.
    ClearTriggerLists(*m_Particles);
    m_Particles->trails.ResetAll();
    m_Particles->lightBits.Resize(0, false);
    m_State->pendingEmissionBatches.clear();
    m_State->cullTime = 0.0;
    m_State->stopTime = 0.0;
}

// Puts the modules' random sequences back to the start for the current seed. It does not touch the
// sub-emitters, which lets ResetRandomSeeds stop after one level.
void ParticleSystem::ResetOwnRandomSeeds()
{
    const int32_t seed = m_MainSettings->randomSeed;
    m_initialModule->ResetRandom(static_cast<uint32_t>(seed));
    m_shapeModule.ResetSeed(seed);
    m_collisionModule->ResetSeed(seed);
    m_lightsModule->ResetSeed(seed);
    m_forceModule->SeedRandom(*m_MainSettings);
    m_noiseModule->ResetScroll();
}

void ParticleSystem::ResetRandomSeeds()
{
    ResetOwnRandomSeeds();
    // The listed sub-emitters restart their sequences with the parent, one level down: a chain
    // that lists its parent again must not loop.
    const SubModule& module = *m_subModule;
    if (!module.GetEnabled() || module.subEmitters.empty())
        return;
    dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
    // Room for every listed sub-emitter. Fewer may be usable, and only the first total places are
    // written and read.
    systems.resize_uninitialized(module.subEmitters.size());
    int32_t birth = 0, collision = 0, death = 0;
    const int32_t total = module.CollectSubEmitters(systems.data(), nullptr, birth, collision, death);
    for (int32_t i = 0; i < total; ++i)
        systems[i]->ResetOwnRandomSeeds();
}

void ParticleSystem::UpdateParticleStreams()
{
    ParticleSystemParticles& particles = *m_Particles;
    // A stream is switched on only while it is off: switching on fills it afresh, and this runs
    // before every update, over particles that carry their values.
    const ParticleRendererValues renderer = RendererValuesForUpdate();
    // Particles drawn as meshes need an axis to turn about, so the stream must exist before the
    // update creates or moves any.
    if (renderer.present && renderer.renderMode == kParticleRenderMesh)
        EnsureAxisOfRotation();
    // The size modules' separate axes scale 3D sizes only where the initial module or a script
    // made them; the rotation modules' need three rotation axes.
    const bool rotation3D = m_initialModule->rotation3D || (m_shapeModule.GetEnabled() && m_shapeModule.alignToDirection) ||
                            (m_rotationModule->GetEnabled() && m_rotationModule->separateAxes) ||
                            (m_rotationBySpeedModule->GetEnabled() && m_rotationBySpeedModule->separateAxes);
    if (rotation3D && !particles.usesRotation3D)
        particles.SetUsesRotation3D();
    if ((m_rotationModule->GetEnabled() || m_rotationBySpeedModule->GetEnabled()) && !particles.usesAngularVelocity)
        particles.SetUsesAngularVelocity();
    const bool size3D = m_initialModule->size3D;
    if (size3D && !particles.usesSize3D)
        particles.SetUsesSize3D();
    // The inherit module reads the velocity at birth only in some settings, so the stream is kept
    // only when it asks for it.
    if (m_inheritVelocityModule->GetEnabled() && m_inheritVelocityModule->NeedsInitialVelocity() &&
        !particles.usesInitialVelocity)
        particles.SetUsesInitialVelocity();
    if (m_trailModule->GetEnabled())
        particles.SetUsesTrails();
    else
        particles.ClearUsesTrails();
    if (m_lightsModule->GetEnabled())
        particles.SetUsesLights();
    // Cleared only if neither the initial module nor a script wants separate sizes. A script's
    // values would otherwise be lost at the next update.
    if (!size3D && !m_State->scriptSize3D)
        particles.ClearUsesSize3D();
    if (!rotation3D && !m_State->scriptRotation3D)
        particles.ClearUsesRotation3D();
}

void ParticleSystem::UpdateRendererBounds()
{
    ParticleSystemState& state = *m_State;
    if (m_Particles->array_size() == 0)
    {
        // An inverted box, minimum above maximum, stands for no bounds, and the test below
        // recognizes it.
        state.boundsMin = Vector3f(INFINITY, INFINITY, INFINITY);
        state.boundsMax = Vector3f(-INFINITY, -INFINITY, -INFINITY);
    }
    ParticleSystemRenderer* renderer = GetRenderer();
    if (renderer == nullptr)
        return;
    // True for the inverted box and also for NaN. The renderer then gets a box of size zero at the
    // emitter's position.
    if (!(state.boundsMin.x <= state.boundsMax.x))
    {
        renderer->SetWorldAABB(AABB(PositionOf(state.localToWorld), Vector3f(0.0f, 0.0f, 0.0f)));
        return;
    }
    const MinMaxAABB box(state.boundsMin, state.boundsMax);
    AABB local(box.GetCenter(), box.GetExtent());
    // The stored bounds are in simulation space: a local system's box still has to go through the
    // emitter's matrix, while a world-space one is ready as it is.
    if (m_MainSettings->moveWithTransform == kParticleSimulationSpaceLocal)
    {
        AABB world;
        TransformAABB(local, state.localToWorld, world);
        renderer->SetWorldAABB(world);
    }
    else
        renderer->SetWorldAABB(local);
}

void ParticleSystem::OnMeshChanged()
{
    // A job may be placing particles from the table.
    SyncJobs(false);
    m_shapeModule.InvalidateMeshCache();
}

void ParticleSystem::OnTransformChanged(int changeMask)
{
    SyncJobs(false);
    constexpr int kParentChanged = 0x40;
    constexpr int kTransformDestroyed = 0x10;
    // Under a new parent the system may belong to another chain, so the whole chain takes the
    // value of its topmost system. A transform being destroyed is left out.
    if ((changeMask & kParentChanged) != 0 && (changeMask & kTransformDestroyed) == 0)
        SetPlayOnAwakeHierarchy(TopmostSystemOf(*this).GetMainSettings().playOnAwake);
    GameObject* owner = GetGameObjectPtr();
    ParticleSystemRenderer* renderer = GetRenderer();
    Transform* transform = TransformOf(*this);
    if (owner == nullptr || !owner->IsActive() || renderer == nullptr || transform == nullptr)
        return;
    // The bounds follow the transform without a simulation step: the current bounds moved by
    // the new emitter matrix times the old world-to-local one.
    Matrix4x4f moved = transform->GetLocalToWorldMatrix();
    // The state still holds the matrices of the last update, so the product leads from the old
    // place to the new one: an emitter moved from x = 1 to x = 4 shifts the box by 3.
    moved *= m_State->worldToLocal;
    // Computed again from the state first, so several messages before the next update do not add
    // up their shifts.
    UpdateRendererBounds();
    AABB bounds;
    TransformAABB(renderer->GetWorldAABB(), moved, bounds);
    renderer->SetWorldAABB(bounds);
}

// ---- Render-time evaluation

void ParticleSystem::EvaluateRenderData(const ParticleRenderModules& modules, const ParticleSystemParticles& particles,
                                        const ParticleRenderValues& out)
{
    // The modules and the copies work in groups of four, so with 5 particles 8 elements are read
    // and written. The output arrays need room for the padded count.
    const size_t count = PaddedToFour(particles.array_size());
    std::memcpy(out.colors, particles.color.data(), count * sizeof(uint32_t));
    const int axes = particles.usesSize3D ? 3 : 1;
    for (int axis = 0; axis < axes; ++axis)
        std::memcpy(out.sizes[axis], particles.size[axis].data(), count * sizeof(float));
    if (modules.colorModule != nullptr && modules.colorModule->GetEnabled())
        modules.colorModule->Evaluate(particles, out.colors);
    // Works on the colours the lifetime module has just written, so the order of the two counts.
    if (modules.colorBySpeedModule != nullptr && modules.colorBySpeedModule->GetEnabled())
        modules.colorBySpeedModule->Evaluate(particles, out.colors);
    if (modules.sizeModule != nullptr && modules.sizeModule->GetEnabled())
        modules.sizeModule->Evaluate(particles, out.sizes);
    if (modules.sizeBySpeedModule != nullptr && modules.sizeBySpeedModule->GetEnabled())
        modules.sizeBySpeedModule->Evaluate(particles, out.sizes);
    // Comes after the colour modules, which expect red in the lowest byte.
    if (GetGraphicsCaps().vertexColorsBGRA)
    {
        // Four groups at a time, then the groups left.
        size_t i = 0;
        // With a padded count of 20, this loop takes 16 colours and the next one takes the last
        // group of 4. No single colours remain.
        for (; i + 16 <= count; i += 16)
        {
            __m128i* at = reinterpret_cast<__m128i*>(out.colors + i);
            const __m128i a = _mm_loadu_si128(at), b = _mm_loadu_si128(at + 1), c = _mm_loadu_si128(at + 2),
                          d = _mm_loadu_si128(at + 3);
            _mm_storeu_si128(at, SwapRedBlue4(a));
            _mm_storeu_si128(at + 1, SwapRedBlue4(b));
            _mm_storeu_si128(at + 2, SwapRedBlue4(c));
            _mm_storeu_si128(at + 3, SwapRedBlue4(d));
        }
        for (; i < count; i += 4)
        {
            __m128i* at = reinterpret_cast<__m128i*>(out.colors + i);
            _mm_storeu_si128(at, SwapRedBlue4(_mm_loadu_si128(at)));
        }
    }
    if (out.frames != nullptr && modules.uvModule != nullptr && modules.uvModule->GetEnabled())
        modules.uvModule->Evaluate(particles, out.frames);
}

// Changes the sizes in place, so the caller must fill them with the particle's own sizes first.
// The order of the modules is that of EvaluateRenderData, so both give matching sizes.
void ParticleSystem::GetCurrentSize(const ParticleSystemParticle& particle, bool threeD, float sizes[3]) const
{
    if (GetSizeModule().GetEnabled())
        GetSizeModule().EvaluateParticle(particle, threeD, sizes);
    if (GetSizeBySpeedModule().GetEnabled())
        GetSizeBySpeedModule().EvaluateParticle(particle, threeD, sizes);
}

// Returns the colour with red in the lowest byte, whatever the graphics device uses.
uint32_t ParticleSystem::GetCurrentColor(const ParticleSystemParticle& particle) const
{
    uint32_t color = particle.color;
    if (GetColorModule().GetEnabled())
        GetColorModule().EvaluateParticle(particle, color);
    if (GetColorBySpeedModule().GetEnabled())
        GetColorBySpeedModule().EvaluateParticle(particle, color);
    return color;
}

// ---- Frame update and jobs

namespace
{
// Lists below this size live on the stack.
constexpr size_t kJobListStackBytes = 2000;
// Above this many live systems the job lists go out in list order, without the cost of sorting.
constexpr size_t kSortedJobListLimit = 64;

// Writes dt even when it answers false. Without a clock it is 0, which also means no update.
bool FrameCanUpdate(float& dt)
{
    const TimeManager* clock = GetTimeManager();
    dt = clock != nullptr ? clock->GetDeltaTime() : 0.0f;
    return IsApplicationPlaying() && dt != 0.0f;
}

void WaitForRenderFence(ParticleSystemManager& manager)
{
    if (!manager.renderFence.IsEmpty())
        WaitForFence(manager.renderFence);
    // Emptied after the wait, so the next call does not wait on a finished fence again.
    manager.renderFence = JobGroupFence();
    // The geometry jobs read the buffers until the device has consumed them.
    if (manager.geometryFence != 0)
        if (GfxDevice* device = GetCurrentGfxDevice())
            device->WaitOnCPUFence(manager.geometryFence);
    manager.geometryFence = 0;
    // Must follow any change to the fences or to jobsInFlight, as it refreshes the note of pending
    // work.
    manager.NotePending();
}

// Larger systems first, so the long jobs start first; unsigned counts.
void SortByParticleCount(JobBatchEntry* entries, size_t count)
{
    std::sort(entries, entries + count, [](const JobBatchEntry& a, const JobBatchEntry& b) {
        return static_cast<uint32_t>(static_cast<ParticleSystem*>(a.data)->GetParticles().array_size()) >
               static_cast<uint32_t>(static_cast<ParticleSystem*>(b.data)->GetParticles().array_size());
    });
}
} // namespace

void ParticleSystem::UpdateJob(void* data)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(data);
    // While this is set, RendererValuesForUpdate answers from the copy in the state, so the job
    // does not look up components off the main thread.
    system.m_InUpdateJob = true;
    system.Update(*system.m_Particles, system.updateDeltaTime, 0, system.collisionBudget);
    system.m_InUpdateJob = false;
}

ParticleRendererValues ParticleSystem::RendererValuesForUpdate() const
{
    // A job gets the values stored in the state; a call from the main thread reads the renderer
    // itself. Without a renderer, the default values go back.
    if (m_InUpdateJob)
        return m_State->renderer;
    ParticleRendererValues values;
    if (const ParticleSystemRenderer* renderer = GetRenderer())
    {
        values.present = true;
        values.renderMode = renderer->renderMode;
        values.velocityScale = renderer->velocityScale;
        values.lengthScale = renderer->lengthScale;
        values.meshRadius = renderer->GetLargestMeshRadius();
        values.pivot = renderer->pivot;
    }
    return values;
}

void ParticleSystem::MakeUpdateJobLists(ParticleSystem* const* live, size_t n, float dt, JobBatchEntry* withPhysics,
                                        size_t& physicsCount, JobBatchEntry* others, size_t& otherCount)
{
    // Each array needs room for n entries, because all the systems may fall into the same list.
    physicsCount = otherCount = 0;
    for (size_t i = 0; i < n; ++i)
    {
        ParticleSystem* system = live[i];
        system->updateDeltaTime = dt;
        const JobBatchEntry entry{&ParticleSystem::UpdateJob, system};
        if (system->GetCollisionModule().GetEnabled() || system->GetTriggerModule().GetEnabled())
            withPhysics[physicsCount++] = entry;
        else
            others[otherCount++] = entry;
    }
    // n is the number of live systems: both lists are sorted or neither.
    if (n <= kSortedJobListLimit)
    {
        SortByParticleCount(withPhysics, physicsCount);
        SortByParticleCount(others, otherCount);
    }
}

// Decides how many raycasts each system may spend in this frame. Systems of quality 0 get one for
// each particle, and the others share the hook's total.
void ParticleSystem::DistributeCollisionBudget(ParticleSystem* const* live, size_t n)
{
    dynamic_array<ParticleSystem*> shared(kMemTempAlloc);
    for (size_t i = 0; i < n; ++i)
    {
        ParticleSystem& system = *live[i];
        const CollisionModule& module = *system.m_collisionModule;
        if (module.quality != system.lastCollisionQuality)
        {
            // With quality 2 the countdown runs 4, 3, 2, 1, 0, and only a countdown of 0 gets a
            // budget: the system collides in one frame out of five, the first time in the fifth.
            system.collisionSkipInterval = module.quality == 2 ? 4 : 0;
            system.collisionSkipCountdown = system.collisionSkipInterval;
            system.lastCollisionQuality = module.quality;
        }
        system.collisionBudget = 0;
        const GameObject* owner = system.GetGameObjectPtr();
        if (module.GetEnabled() && module.type == 1 && system.collisionSkipCountdown == 0 && owner != nullptr &&
            owner->IsActive())
        {
            if (module.quality > 0)
                shared.push_back(&system);
            else
                system.collisionBudget = static_cast<int32_t>(std::min<size_t>(system.m_Particles->array_size(), INT32_MAX));
        }
        if (system.collisionSkipCountdown != 0)
            --system.collisionSkipCountdown;
        else
            system.collisionSkipCountdown = system.collisionSkipInterval;
    }
    if (shared.empty())
        return;
    const ParticleCollisionQualityHooks& hooks = GetParticleCollisionQualityHooks();
    const int64_t total = hooks.particleRaycastBudget != nullptr ? hooks.particleRaycastBudget() : 0;
    // An even share first, then the leftovers: with a total of 100 and systems of 20 and 200
    // particles, the share is 50 and they take 20 and 50. The 30 left go to the second one, which
    // ends at 80.
    const int64_t share = std::max<int64_t>(total / int64_t(shared.size()), 0);
    int64_t remaining = total;
    for (ParticleSystem* system : shared)
    {
        const int64_t count = int64_t(system->m_Particles->array_size());
        system->collisionBudget = static_cast<int32_t>(std::min(share, count));
        remaining = std::max<int64_t>(remaining - system->collisionBudget, 0);
    }
    for (ParticleSystem* system : shared)
    {
        const int64_t count = int64_t(system->m_Particles->array_size());
        // What is left goes out in list order, so the earlier systems are served first. No system
        // gets more than its particle count.
        const int64_t extra = std::max<int64_t>(std::min(count - system->collisionBudget, remaining), 0);
        system->collisionBudget = static_cast<int32_t>(system->collisionBudget + extra);
        remaining -= extra;
    }
}

void ParticleSystem::BeginUpdateAll()
{
    ParticleSystemManager* manager = s_ParticleManager;
    float dt = 0.0f;
    if (manager == nullptr || !FrameCanUpdate(dt))
        return;
    // A frame still in flight (no SyncJobs since the last hook) is ended first.
    SyncJobs(false);
    WaitForRenderFence(*manager);
    dynamic_array<ParticleSystem*>& live = manager->liveSystems;
    for (size_t i = 0; i < live.size();)
    {
        ParticleSystem* system = live[i];
        GameObject* owner = system->GetGameObjectPtr();
        if (owner != nullptr && owner->IsActive())
        {
            // On the main thread, before any job is submitted, since it collects what the jobs may
            // not look up themselves.
            system->PrepareUpdate(dt, 0);
            ++i;
        }
        else
            system->RemoveFromManager(); // the last system moved here is examined next
    }
    // Counted after the loop, which may have removed systems; the arrays below are sized by it.
    const size_t n = live.size();
    if (n == 0)
        return;
    manager->jobsInFlight = true;
    manager->NotePending();
    // Runs before the lists are made, because each job reads its system's budget.
    DistributeCollisionBudget(live.data(), n);

    const size_t bytes = n * sizeof(JobBatchEntry);
    JobBatchEntry* block = nullptr;
    alignas(16) unsigned char stack[kJobListStackBytes];
    JobBatchEntry* withPhysics;
    JobBatchEntry* others;
    // One block holds both lists, n places each, hence twice the bytes.
    if (2 * bytes < kJobListStackBytes)
        withPhysics = reinterpret_cast<JobBatchEntry*>(stack);
    else
        withPhysics = block = static_cast<JobBatchEntry*>(NIMBO_MALLOC_ALIGNED(kMemTempAlloc, 2 * bytes, 16));
    others = withPhysics + n;
    size_t physicsCount = 0, otherCount = 0;
    MakeUpdateJobLists(live.data(), n, dt, withPhysics, physicsCount, others, otherCount);
    // The physics list goes out at once, ahead of the queue; the main thread helps run it.
    if (physicsCount != 0)
        SubmitJobBatchNoDependency(manager->fenceWithPhysics, withPhysics, static_cast<int>(physicsCount),
                                   kJobFlagImmediate | kJobFlagWakeWorkers);
    if (otherCount != 0)
        SubmitJobBatchNoDependency(manager->fenceOthers, others, static_cast<int>(otherCount), kJobFlagWakeWorkers);
    // Only the systems with collision or trigger modules are waited for here. The others may run
    // on until SyncPendingJobs.
    if (!manager->fenceWithPhysics.IsEmpty())
        WaitForFence(manager->fenceWithPhysics);
    if (block != nullptr)
        NIMBO_FREE(kMemTempAlloc, block);
}

void ParticleSystem::EndUpdateAll()
{
    SyncJobs(true);
    ParticleSystemManager* manager = s_ParticleManager;
    if (manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& live = manager->liveSystems;
    for (size_t i = 0; i < live.size();)
    {
        ParticleSystem* system = live[i];
        // A system that is empty but still emitting stays, because it can give birth again in a
        // later frame.
        if (system->m_Particles->array_size() == 0 && system->m_State->stopEmitting)
        {
            system->m_State->playState = kParticleStateStopped;
            system->RemoveFromManager();
        }
        else
            ++i;
    }
}

void ParticleSystem::SyncPendingJobs(ParticleSystemManager& managerRecord, bool waitForRender)
{
    ParticleSystemManager* manager = &managerRecord;
    if (manager->jobsInFlight)
    {
        // Both lists must be finished before the first EndUpdate: a delivery spawns into other
        // systems, which could still be in a job.
        if (!manager->fenceWithPhysics.IsEmpty())
            WaitForFence(manager->fenceWithPhysics);
        if (!manager->fenceOthers.IsEmpty())
            WaitForFence(manager->fenceOthers);
        manager->jobsInFlight = false;
        manager->NotePending();
        const TimeManager* clock = GetTimeManager();
        const bool paused = clock == nullptr || clock->GetDeltaTime() == 0.0f;
        // A frame whose delta time dropped to 0 since the submission skips the messages and the
        // deliveries, but still releases what the preparation acquired. Only the systems that
        // were prepared: a delivery may add a sub-emitter to the list.
        dynamic_array<ParticleSystem*>& live = manager->liveSystems;
        // Taken before the deliveries, which may append sub-emitters. The loops also check the
        // current size, because a system can leave the list meanwhile.
        const size_t prepared = live.size();
        for (size_t i = 0; i < prepared && i < live.size(); ++i)
            if (paused)
                live[i]->ReleaseUpdateData();
            else
                live[i]->EndUpdate(0);
        // The mesh data last: every delivery of the frame placed particles from it.
        for (size_t i = 0; i < prepared && i < live.size(); ++i)
            live[i]->ReleaseFrameMeshData();
    }
    // The geometry jobs read the particle buffers, so a caller about to change them waits here as
    // well.
    if (waitForRender)
        WaitForRenderFence(*manager);
}

void ParticleSystem::SetRenderFence(const JobGroupFence& fence)
{
    if (s_ParticleManager != nullptr)
    {
        s_ParticleManager->renderFence = fence;
        s_ParticleManager->NotePending();
    }
}

void ParticleSystem::SetPrepareGeometry(PrepareGeometryFunc prepare)
{
    s_PrepareGeometry = prepare;
}

void ParticleSystem::WillRenderCallback(BaseRenderer* const* renderers, int count, Camera* camera,
                                        const Matrix4x4f& cameraMatrix)
{
    // The geometry is made from the simulated particles, so the update must have ended. The render
    // fence is not waited for.
    SyncJobs(false);
    if (s_PrepareGeometry != nullptr && count > 0)
        s_PrepareGeometry(renderers, count, camera, cameraMatrix);
}

// ---- Class initialization and the manager

ParticleSystemManager::ParticleSystemManager()
{
    liveSystems.reserve(32);
    seeds.Seed(static_cast<uint32_t>(std::time(nullptr)));
    GetEngineEventCallbacks().willRender[kRendererParticleSystem].Register(&ParticleSystem::WillRenderCallback);
}

ParticleSystemManager::~ParticleSystemManager()
{
    GetEngineEventCallbacks().willRender[kRendererParticleSystem].Unregister(&ParticleSystem::WillRenderCallback);
    // Registered somewhere other than the constructor, so it may not be there.
    if (GetEngineEventCallbacks().lightCulling.IsRegistered(&ParticleSystem::OnLightsCulled))
        GetEngineEventCallbacks().lightCulling.Unregister(&ParticleSystem::OnLightsCulled);
    // Each removal moves the last system into the freed slot.
    while (!liveSystems.empty())
    {
        ParticleSystem* last = liveSystems.back();
        last->RemoveFromManager();
        // RemoveFromManager does nothing for a system whose index is already -1. Popping it here
        // keeps the loop from running forever.
        if (!liveSystems.empty() && liveSystems.back() == last)
            liveSystems.pop_back();
    }
    ParticleSystemDetail::s_WorkPending = false;
}

ParticleSystemManager* GetParticleSystemManager()
{
    return s_ParticleManager;
}

void ParticleSystem::InitializeClass()
{
    // Created only once, so a second call keeps the manager and its live list.
    if (s_ParticleManager == nullptr)
        s_ParticleManager = NewParticlePart<ParticleSystemManager>();
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &ParticleTransformChangedMessage,
                                    kOnTransformChanged.parameterType);
    // The deletion and the change of a mesh end in the same handler: either way the shape's cached
    // table no longer matches.
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidModifyMeshDelete, &ParticleMeshChangedMessage,
                                    kOnDidModifyMeshDelete.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidModifyMesh, &ParticleMeshChangedMessage, nullptr);
    GetPlayerLoopHooks()[61] = &ParticleBeginUpdateHook;
    GetPlayerLoopHooks()[71] = &ParticleEndUpdateHook;
    GetEngineEventCallbacks().resetAfterSceneLoad.Register(&ParticleResetAfterSceneLoad);
    RegisterParticlePropertyBindings();
}

void ParticleSystem::CleanupClass()
{
    GetEngineEventCallbacks().resetAfterSceneLoad.Unregister(&ParticleResetAfterSceneLoad);
    // The slot is emptied only if it still holds this hook, so one that another module has put
    // there stays.
    if (GetPlayerLoopHooks()[61] == &ParticleBeginUpdateHook)
        GetPlayerLoopHooks()[61] = nullptr;
    if (GetPlayerLoopHooks()[71] == &ParticleEndUpdateHook)
        GetPlayerLoopHooks()[71] = nullptr;
    // Deleted after the hooks are gone. The shared pointer is null from here on, and the list
    // methods and frame functions check for that.
    DeleteParticlePart(s_ParticleManager);
    CleanupParticlePropertyBindings();
}
