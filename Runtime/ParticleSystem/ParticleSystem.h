#pragma once
// `ParticleSystem` (persistent id 198): the component that owns one particle system, its
// particle buffer, its serialized main settings, its runtime state and its 21 modules (one table,
// ParticleSystemModules.inc, gives their order, storage, defaults, checks and which of them the
// renderer reads). It holds the play state machine that scripts drive, culling of invisible
// systems and the render-time evaluation of colours and sizes; the manager keeps the list of
// live systems the frame update walks.
//
// Threads: everything here is main-thread work, except EvaluateRenderData, which geometry jobs
// run on the buffer and module set they hold a reference on. Every script-facing operation first
// waits for the particle jobs (SyncJobs). The buffer's reference count is atomic: a pending
// render job may hold the buffer and the render-time modules past the component's destruction,
// and the last holder frees them.
#include "Runtime/ParticleSystem/ParticleSystemClassIDs.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/ParticleSystem/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/ColorModule.h"
#include "Runtime/ParticleSystem/EmissionModule.h"
#include "Runtime/ParticleSystem/ExternalForcesModule.h"
#include "Runtime/ParticleSystem/CollisionModule.h"
#include "Runtime/ParticleSystem/ForceModule.h"
#include "Runtime/ParticleSystem/InheritVelocityModule.h"
#include "Runtime/ParticleSystem/InitialModule.h"
#include "Runtime/ParticleSystem/LightsModule.h"
#include "Runtime/ParticleSystem/NoiseModule.h"
#include "Runtime/ParticleSystem/ParticleStandInModules.h"
#include "Runtime/ParticleSystem/SubModule.h"
#include "Runtime/ParticleSystem/TrailModule.h"
#include "Runtime/ParticleSystem/TriggerModule.h"
#include "Runtime/ParticleSystem/ParticleSystemMainSettings.h"
#include "Runtime/ParticleSystem/ParticleCollisionEvent.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/RotationModule.h"
#include "Runtime/ParticleSystem/ShapeModule.h"
#include "Runtime/ParticleSystem/SizeModule.h"
#include "Runtime/ParticleSystem/UVModule.h"
#include "Runtime/ParticleSystem/VelocityModule.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class ParticleSystemRenderer;
class BaseRenderer;
class Camera;
struct PendingSubEmission;
struct ParticleSystemManager;
struct SubEmitterParameters;
struct CullingParameters;
struct CullingResults;
struct VisibleLightList;

enum ParticlePlayState : int32_t
{
    kParticleStateStopped = 0,
    kParticleStatePlaying = 1,
    kParticleStatePaused = 2,
};

// Which script call writes a setting: the module-style one marks the system script-modified
// (externallyModified), the older property call does not.
enum ParticleScriptSetter : int32_t
{
    kParticlePropertySetter = 0,
    kParticleModuleSetter = 1,
};

// Simulate's flags.
enum ParticleSimulateFlags : uint32_t
{
    kParticleSimulateFixedTimeStep = 1,
    kParticleSimulateRestart = 2,
};

// The length of one update step: the fixed delta time with a fixed time step, else the scaled
// delta split evenly into steps of at most the maximum particle delta time.
float ParticleStepLength(float scaledDelta, bool fixedTimeStep, float fixedDelta, float maximumDelta);
// The step actually taken with pendingTime left: 1 s (at most the cycle length) above 10 s of
// backlog, 0.2 s above 5 s, else step; step again when the cycle length gives nothing above 0.
float ParticleCatchUpStep(float pendingTime, float step, float length);

// What the update reads of the system's renderer, copied on the main thread before the job runs
// (a job reads only its own system).
struct ParticleRendererValues
{
    bool present = false;
    int32_t renderMode = 0;
    float velocityScale = 0.0f;
    float lengthScale = 0.0f;
    float meshRadius = 0.0f;
    Vector3f pivot{0.0f, 0.0f, 0.0f};
};

// The runtime record of one system; not serialized.
struct ParticleSystemState
{
    ParticleSystemState()
    {
        localToWorld.SetIdentity();
        emitterToSimulation.SetIdentity();
        worldToLocal.SetIdentity();
        rotation.SetIdentity();
    }

    float pendingTime = 0.0f;
    float delayRemaining = 0.0f;
    int32_t playState = kParticleStateStopped;
    bool needsRestart = true;
    bool stopEmitting = false;
    int32_t queryBudget = 0;
    bool isSubEmitter = false;
    bool isProcedural = true;
    bool externallyModified = false;
    bool scalingModeChanged = false;
    bool scriptRotation3D = false;
    bool scriptSize3D = false;
    bool culled = false;
    bool wasPlayed = true;
    double cullTime = 0.0;
    double stopTime = 0.0;
    int32_t loopCount = 0;
    Matrix4x4f localToWorld;
    Matrix4x4f emitterToSimulation;
    Matrix4x4f worldToLocal;
    Matrix3x3f rotation;
    Vector3f previousPosition{0.0f, 0.0f, 0.0f};
    Vector3f emitterVelocity{0.0f, 0.0f, 0.0f};
    Vector3f shapeScale{1.0f, 1.0f, 1.0f};
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    bool hasRigidbody = false;
    Vector3f rigidbodyPreviousPosition{0.0f, 0.0f, 0.0f};
    Vector3f rigidbodyPosition{0.0f, 0.0f, 0.0f};
    Vector3f rigidbodyVelocity{0.0f, 0.0f, 0.0f};
    Vector3f boundsMin{INFINITY, INFINITY, INFINITY};
    Vector3f boundsMax{-INFINITY, -INFINITY, -INFINITY};
    float scriptMaxSize = 0.0f;
    float time = 0.0f;
    // The per-frame sub-emitter parameter records ("TempAlloc", birth ones first, then collision,
    // then death), from the preparation to the end of the update.
    SubEmitterParameters* subEmitterParameters = nullptr;
    int32_t subEmitterCount = 0;
    int32_t subEmitterBirthCount = 0;
    int32_t subEmitterCollisionCount = 0;
    int32_t subEmitterDeathCount = 0;
    // The per-frame module data prepared for the update: collision planes and wind zones, with
    // the time the wind zones were sampled at, and the collision module's query cursor.
    void* collisionPlanes = nullptr;
    int32_t collisionPlaneCount = 0;
    void* windZones = nullptr;
    int32_t windZoneCount = 0;
    float windZoneTime = 0.0f;
    int32_t queryCursor = 0;
    PendingSubEmission* pendingSubEmissions = nullptr;
    int32_t pendingSubEmissionCount = 0;
    int32_t pendingSubEmissionCapacity = 0;
    dynamic_array<EmissionBatch> pendingEmissionBatches{kMemDynamicArray};
    EmissionState emission;
    ParticleRendererValues renderer;
    // The lights module's template data, referenced from the preparation to the end of the update.
    SharedLightData* lightTemplate = nullptr;

    // Time of the cycle moves on by s, and the pending sub-emissions age with it.
    void AdvanceTime(float s);
};

// Simulate's flags as the step reads them: bit 1 records emission as batches and re-creates the
// particles in closed form at the end.
inline constexpr uint32_t kParticleUpdateProcedural = 2;

// The modules render-time evaluation reads; a pending geometry job holds this set with the
// buffer, and the buffer's last holder frees both.
struct ParticleRenderModules
{
#define PARTICLE_MODULE(Class, member, storage, defaultEnabled, checked, renderTime)                         \
    PARTICLE_RENDER_MODULE_##renderTime(Class, member)
#define PARTICLE_RENDER_MODULE_1(Class, member) Class* member = nullptr;
#define PARTICLE_RENDER_MODULE_0(Class, member)
#include "Runtime/ParticleSystem/ParticleSystemModules.inc"
#undef PARTICLE_RENDER_MODULE_0
#undef PARTICLE_RENDER_MODULE_1
#undef PARTICLE_MODULE

    // Destroys and frees every module of the set (label), leaving null pointers, in the order
    // colour, colour by speed, initial, rotation, rotation by speed, size, size by speed, UV, trail.
    void DestroyAll(MemoryLabel label);
};

// A reference on a system's buffer and render-time modules, as a geometry job holds it.
struct ParticleRenderReference
{
    ParticleSystemParticles* particles = nullptr;
    ParticleRenderModules modules;
};

// The arrays EvaluateRenderData fills, each padded to a multiple of 4 particles.
struct ParticleRenderValues
{
    uint32_t* colors = nullptr;
    float* sizes[3] = {nullptr, nullptr, nullptr}; // y and z only when the buffer uses 3D size
    float* frames = nullptr;                        // optional
};

class ParticleSystem : public Component
{
public:
    static constexpr int32_t kPersistentTypeID = ParticleSystemClassPersistentID("ParticleSystem");
    static constexpr int16_t kClassVersion = 5;

    ParticleSystem(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void PostReset() override;
    void Deactivate(int mode) override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    static TypeRecord s_TypeRecord;

    // Class initialization: the manager, message handlers, hook slots 61 and 71 and the
    // after-scene-load reset; class cleanup undoes them.
    static void InitializeClass();
    static void CleanupClass();

    // The frame update: hook slots 61 (prepare and submit the update jobs) and 71 (end the frame).
    static void BeginUpdateAll();
    static void EndUpdateAll();
    // The frame's world-collision query budgets of the live systems, in list order: all their
    // particles for high quality, the quality level's budget shared out for the others.
    static void DistributeCollisionBudget(ParticleSystem* const* live, size_t n);
    // Waits for the particle jobs and, with waitForRender, the pending render work. Inline for the
    // common case of nothing pending (every script setter calls it).
    inline static void SyncJobs(bool waitForRender = true);
    // SyncJobs when something may be pending.
    static void SyncPendingJobs(ParticleSystemManager& manager, bool waitForRender);

    // Script-facing operations.
    void Play(bool autoPrewarm = true);
    void Stop(bool keepParticles = false);
    void Pause();
    void Clear();
    void Simulate(float t, uint32_t flags);
    bool IsPlaying() const;
    bool IsEmitting() const;
    bool IsPaused() const;
    bool IsStopped() const;
    bool IsAlive() const;
    float GetTime() const { return m_State->time; }
    void SetPlayOnAwakeHierarchy(bool value);
    void SetStartColor(float r, float g, float b, float a);

    // ---- Birth (ParticleSystemBirth.cpp)
    // Limits count to the room under "maxNumParticles" (0 when the live count is at or above it,
    // without trimming the buffer), grows the buffer for a run of count new particles written
    // from the returned slot (the live count rounded up to 4); unalignedStart is the live count.
    size_t BeginEmission(ParticleSystemParticles& particles, uint32_t& count, size_t& unalignedStart) const;
    // "maxNumParticles" − live, at least 0 (and 0 for a negative maximum).
    int64_t RoomUnderMaximum(size_t live) const;
    // Start values, shape, start speed, the pre pass over each group's age within the step and
    // the removal of particles born already dead (count drops with each) for the run from
    // alignedStart to the buffer size.
    void StartParticles(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                        const EmissionState& emission, bool worldSpace, const Vector3f& emitterVelocity,
                        const Matrix4x4f& emitter, ParticleSystemParticles& particles, size_t alignedStart,
                        float step, float systemTime, uint32_t rateCount, float remainingSteps, uint32_t& count);
    // Moves the run's last particles into the slots between the live count and the aligned start
    // and sets the count to unalignedStart + count.
    static void EndEmission(ParticleSystemParticles& particles, size_t alignedStart, size_t unalignedStart,
                            uint32_t count);
    void ApplyStartSpeedAndInheritVelocity(const ParticleSystemMainSettings& mainSettings,
                                           ParticleSystemParticles& particles, size_t first,
                                           const Vector3f& emitterVelocity, float systemTime, bool applySpeed,
                                           bool applyInherit) const;
    // The same over the groups from first up to end.
    void ApplyStartSpeedAndInheritVelocity(const ParticleSystemMainSettings& mainSettings,
                                           ParticleSystemParticles& particles, size_t first, size_t end,
                                           const Vector3f& emitterVelocity, float systemTime, bool applySpeed,
                                           bool applyInherit) const;
    // Step 4 of StartParticles over the groups from first up to end of the run at alignedStart:
    // the pre pass over each particle's age within the step, then its life and motion of that age.
    void AgeNewParticles(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                         const EmissionState& emission, const Vector3f& emitterVelocity,
                         ParticleSystemParticles& particles, size_t alignedStart, size_t first, size_t end,
                         float step, uint32_t rateCount, float remainingSteps);
    // Re-creates the live particles of the emission history in closed form; batches that left
    // no particle leave the history.
    void StartProceduralParticles(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                                  ParticleSystemParticles& particles);
    // The pre pass of the modules over particles [first, end) with the per-lane step;
    // ordinaryPass for the step's pass over the whole buffer (the noise field scrolls only then).
    void UpdateModulesPre(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                          ParticleSystemParticles& particles, size_t first, size_t end, __m128 stepVector,
                          bool ordinaryPass = false);
    // Scripted emission of count copies of the record, the values whose flags are clear from the
    // system's settings; never more than the room under the maximum.
    void Emit(const EmitParams& params, int32_t count);
    // Scripted emission of one particle; nothing when its remaining lifetime is not above 0.
    void EmitParticle(const ParticleSystemParticle& record);
    // Remaining lifetime at most the start lifetime; maxSize raised to the record's sizes.
    static void ClampEmittedParticle(ParticleSystemParticle& record, float& maxSize);
    // Readies a simulation of t seconds from the start of the cycle: replays the emission of
    // the skipped time; length is the span to simulate. False when nothing is to be simulated
    // or on the float precision error (logged).
    bool PrepareSimulateFromStart(float t, float& length);

    // ---- Simulation step (ParticleSystemUpdate.cpp)
    // Advances the system by dt seconds (scaled by "speed"); flags as Simulate's; queryBudget the
    // world-collision queries of this update.
    void Update(ParticleSystemParticles& particles, float dt, uint32_t flags, int32_t queryBudget);
    // The sub-step loop over the pending time, the coarser catch-up steps over a large backlog.
    void UpdateSteps(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                     ParticleSystemParticles& particles, float step, uint32_t flags);
    // The post pass over particles [first, count).
    void UpdateModulesPost(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                           ParticleSystemParticles& particles, size_t first, __m128 stepVector);
    // Ages and moves particles from first by the step and removes the dead ones through their
    // death sub-emitters (the last particle moved into each freed slot); killCounter, when given,
    // counts the removals down.
    void Integrate(const ParticleSystemMainSettings& mainSettings, ParticleSystemState& state,
                   ParticleSystemParticles& particles, size_t first, __m128 stepVector, int32_t* killCounter);
    // Starts count particles at once; rateCount of them come from a rate.
    void EmitNow(ParticleSystemParticles& particles, float timeBefore, float timeAfter, float step,
                 uint32_t rateCount, uint32_t count, float stepsLeft);
    // The deferred form of EmitNow: a pending batch, never past "maxNumParticles" in all.
    void QueueEmissionBatch(float time, float step, uint32_t rateCount, uint32_t count);
    // The state's bounds in the simulation frame: measured over the particles, or predicted for a
    // procedural system, grown by the size margin and the renderer's pivot.
    void UpdateBounds(ParticleSystemParticles& particles, ParticleSystemState& state);
    // The main-thread halves of one update around Update: the emitter matrices, the body velocity
    // and the module data before; the module releases and the renderer bounds after. flags bit 0
    // is the fixed time step.
    void PrepareUpdate(float dt, uint32_t flags);
    void EndUpdate(uint32_t flags);
    // The frame's sub-emitter records and queue and the module data PrepareUpdate acquired,
    // released (EndUpdate's releases), except the shapes' mesh data.
    void ReleaseUpdateData();
    // The shapes' mesh data of the system and of its sub-emitters, released once every delivery
    // of the frame was made (a sub-emitter earlier in the live list still places from it).
    void ReleaseFrameMeshData();
    // ---- Sub-emission (ParticleSystemSubEmission.cpp)
    // The frame's sub-emitter records from the collected sub-emitters; the number of birth ones.
    int32_t PrepareSubEmitters();
    // The queue capacity the birth sub-emitters of this frame are likely to need (see the .cpp).
    int32_t EstimateBirthRecordCount(float dt, bool fixedTimeStep, int32_t birthCount) const;
    // Hands every queued entry to its sub-emitter and empties the queue.
    void DeliverSubEmissions(bool fixedTimeStep);
    // Emits this system's particles for one queued entry of a parent system.
    void SpawnSubEmission(const PendingSubEmission& entry);
    // The emitter (in this system's simulation space) and the inherited velocity an entry spawns
    // with: a look rotation down the parent's travel at its place.
    void MakeSubEmissionFrame(const PendingSubEmission& entry, Matrix4x4f& emitter, Vector3f& velocity) const;
    // The rest of the frame from the entry's look rotation (already turned by the system's).
    void PlaceSubEmissionFrame(const PendingSubEmission& entry, const Matrix3x3f& look, Matrix4x4f& emitter,
                               Vector3f& velocity) const;
    // SpawnSubEmission with the entry's frame already made (MakeSubEmissionFrame).
    void SpawnSubEmission(const PendingSubEmission& entry, const Matrix4x4f& emitter, const Vector3f& velocity);
    // The light manager's culled-lights callback; the lights module adds its lights here.
    static void OnLightsCulled(const CullingParameters* parameters, CullingResults* results,
                               VisibleLightList* lights, int* counter, int lightType);
    // hasRigidbody and the body's velocity and positions, in world space only.
    void UpdateRigidbodyVelocity();
    // The two job lists of the frame over the n live systems (each list has room for n): the
    // collision and trigger systems, and the others; each sorted by descending particle count when
    // n is at most 64, else in live-list order. Sets each system's updateDeltaTime.
    static void MakeUpdateJobLists(ParticleSystem* const* live, size_t n, float dt, JobBatchEntry* withPhysics,
                                   size_t& physicsCount, JobBatchEntry* others, size_t& otherCount);
    // The job body: one system's update with its own buffer and the frame's delta time.
    static void UpdateJob(void* system);
    // The renderer values for bounds and streams: the copy made for the job inside it, else fresh.
    ParticleRendererValues RendererValuesForUpdate() const;
    // Stores the fence of the geometry jobs scheduled for this frame's cameras.
    static void SetRenderFence(const JobGroupFence& fence);
    // The particle renderer's geometry preparation for one camera (installed by the renderer; null
    // prepares nothing): it takes a buffer reference per scheduled job and stores its fence.
    using PrepareGeometryFunc = void (*)(BaseRenderer* const* renderers, int count, Camera* camera,
                                         const Matrix4x4f& cameraMatrix);
    static void SetPrepareGeometry(PrepareGeometryFunc prepare);
    static void WillRenderCallback(BaseRenderer* const* renderers, int count, Camera* camera,
                                   const Matrix4x4f& cameraMatrix);
    // Scripted writes.
    void EmitCount(int32_t count);
    // Replaces the live particles with count records (clamped in place); the maximum does not apply.
    void SetParticles(ParticleSystemParticle* records, size_t count);
    void SetCustomParticleData(const Vector4f* values, size_t count, int stream);
    // Fills values (room for the live count) and returns the live count.
    size_t GetCustomParticleData(Vector4f* values, int stream);
    // How long particles of the sub-emitter chain below this system outlive a parent born at t.
    float GetSubEmitterLifetimeChain(float t) const;
    // "lengthInSec" where time is divided or wrapped: a stored 0 or less counts as 0.1.
    float CycleLength() const;

    // Culling of an invisible system (the renderer's notifications).
    void CullIfPossible();
    void Cull();
    void ResumeFromCulling();
    // Whether the system, culled or not, would still be alive at time manager time now.
    bool IsAliveAt(double now) const;
    // x wrapped by "lengthInSec" (the sign of x) when looping, else x.
    float WrapTime(float x) const;

    // The live list.
    void AddToManager();
    void RemoveFromManager();
    int32_t GetLiveIndex() const { return m_LiveIndex; }

    bool ComputeIsProcedural() const;
    int32_t EstimateMaxParticleCount() const;
    void KillAllParticles();
    // The system's own generators from its "randomSeed", then those of each collected
    // sub-emitter from its own.
    void ResetRandomSeeds();
    void ResetOwnRandomSeeds();
    // Switches on the buffer's optional streams the renderer and the enabled modules need, and
    // the 3D rotation and size forms off when nothing (not even a script) asks for them.
    void UpdateParticleStreams();
    // The emitter matrices from the transform.
    void UpdateTransformState();
    // The bounds of the live particles handed to the renderer.
    void UpdateRendererBounds();
    // Adds a ParticleSystemRenderer when the game object has none.
    void EnsureRenderer();
    void OnTransformChanged(int changeMask);
    // "OnDidModifyMesh" and "OnDidModifyMeshDelete" of the shape mesh: the shape module's cache
    // is rebuilt at its next acquire.
    void OnMeshChanged();

    // Render-time evaluation: the particle colours and sizes through the enabled colour and size
    // modules (colour, colour by speed, size, size by speed), red and blue swapped when the device
    // takes BGRA vertex colours, then the sheet values when a frame array is given and the UV
    // module is enabled. Only reads the modules: several geometry jobs may run it at once.
    static void EvaluateRenderData(const ParticleRenderModules& modules, const ParticleSystemParticles& particles,
                                   const ParticleRenderValues& out);
    // One particle's current values from its managed record (the start value in, the current one
    // out): the size (x only unless threeD) through the enabled size and size-by-speed modules,
    // the colour through the enabled colour and colour-by-speed modules. Only reads.
    void GetCurrentSize(const ParticleSystemParticle& particle, bool threeD, float sizes[3]) const;
    uint32_t GetCurrentColor(const ParticleSystemParticle& particle) const;
    // A reference for a pending render job, and its release (the last holder frees).
    ParticleRenderReference AcquireRenderReference();
    static void ReleaseRenderReference(ParticleRenderReference& reference);

    // ---- Module access for scripting and rendering (ParticleSystemAccess.cpp)
    // The callers wait for the particle jobs (SyncJobs) before any write and before reading
    // particle data; these operations neither validate nor wait. Setters store the value as given:
    // out-of-range values are corrected only by the load-time validation, and the frame code
    // bounds what it reads (a zero duration, a negative maximum). Setters whose script call marks
    // the system script-modified only in its module-style form take the caller's form.
    ParticleSystemMainSettings& GetModuleSettings() { return *m_MainSettings; }
    float GetDuration() const;
    void SetDuration(float seconds, ParticleScriptSetter setter);
    bool GetLoop() const;
    void SetLoop(bool value, ParticleScriptSetter setter);
    bool GetPrewarm() const;
    void SetPrewarm(bool value);
    bool GetPlayOnAwake() const;
    float GetStartDelay() const;
    void SetStartDelay(float seconds);
    float GetSimulationSpeed() const;
    void SetSimulationSpeed(float speed, ParticleScriptSetter setter);
    int32_t GetSimulationSpace() const;
    void SetSimulationSpace(int32_t space, ParticleScriptSetter setter);
    PPtr<Transform> GetCustomSimulationSpace() const;
    void SetCustomSimulationSpace(PPtr<Transform> space);
    int32_t GetScalingMode() const;
    void SetScalingMode(int32_t mode, ParticleScriptSetter setter);
    bool GetUseAutoRandomSeed() const;
    void SetUseAutoRandomSeed(bool value);
    uint32_t GetRandomSeed() const;
    // Switches the automatic seed off, then stores the seed.
    void SetRandomSeed(uint32_t seed);
    int32_t GetMaxParticles() const;
    // Live particles above a lowered maximum stay.
    void SetMaxParticles(int32_t maximum, ParticleScriptSetter setter);
    void SetStartSpeed(float speed);
    void SetStartSize(float size);
    // The startColor maximum colour, each byte / 255.
    ColorRGBAf GetStartColor() const;
    void SetStartRotation(float radians);
    Vector3f GetStartRotation3D() const;
    void SetStartRotation3D(const Vector3f& radians);
    void SetStartLifetime(float seconds);
    void SetGravityModifier(float modifier);
    void SetTime(float seconds);
    size_t GetParticleCount() const;
    // Copies count live particles from slot 0 (the caller limits count to the live count), after
    // switching on the axis stream and two emit accumulators the records carry.
    void GetParticles(ParticleSystemParticle* records, size_t count);
    ParticleSystemParticles& GetParticleBuffer() { return *m_Particles; }
    void EnsureAxisOfRotation();
    // The UV module's tile counts when it is enabled, else 1 and 1.
    void GetUVTiles(int32_t& x, int32_t& y) const;
    int32_t GetCollisionEventCount() const;
    // The events of the collider's game object, at most count.
    int32_t GetCollisionEvents(int32_t gameObjectID, ParticleCollisionEvent* out, int32_t count) const;
    // For kinds 0 inside, 1 outside, 2 enter, 3 exit whose action is the callback: that list's size.
    int32_t GetTriggerParticleCount(int32_t kind) const;
    int32_t GetTriggerParticles(int32_t kind, ParticleSystemParticle* out, int32_t count) const;
    // Writes count records back into the particles of the kind's list from entry offset on; a
    // write past the list (or before it: a negative offset) logs once and stops. A count of 0 or
    // less writes nothing silently.
    void SetTriggerParticles(int32_t kind, const ParticleSystemParticle* records, int32_t offset, int32_t count);
    // The end of an update on the main thread: the collision and trigger messages under the
    // restricted-operations mask, then the trigger lists emptied.
    void SendParticleEvents();

    ParticleSystemMainSettings& GetMainSettings() { return *m_MainSettings; }
    const ParticleSystemMainSettings& GetMainSettings() const { return *m_MainSettings; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }
    ParticleSystemParticles& GetParticles() { return *m_Particles; }
    const ParticleSystemParticles& GetParticles() const { return *m_Particles; }
    ParticleSystemRenderer* GetRenderer() const;

#define PARTICLE_MODULE(Class, member, storage, defaultEnabled, checked, renderTime)                         \
    Class& Get##Class() { return PARTICLE_MODULE_REF_##storage(member); }                                   \
    const Class& Get##Class() const { return PARTICLE_MODULE_REF_##storage(member); }
#define PARTICLE_MODULE_REF_Embedded(member) m_##member
#define PARTICLE_MODULE_REF_Allocated(member) *m_##member
#include "Runtime/ParticleSystem/ParticleSystemModules.inc"
#undef PARTICLE_MODULE_REF_Embedded
#undef PARTICLE_MODULE_REF_Allocated
#undef PARTICLE_MODULE

    float updateDeltaTime = 1.0f;
    int32_t lastCollisionQuality = -1;
    int32_t collisionSkipInterval = 0;
    int32_t collisionSkipCountdown = 0;
    int32_t collisionBudget = 0;

private:
    ParticleSystemParticles* m_Particles;
    ParticleSystemMainSettings* m_MainSettings;
    ParticleSystemState* m_State;
#define PARTICLE_MODULE(Class, member, storage, defaultEnabled, checked, renderTime)                         \
    PARTICLE_MODULE_MEMBER_##storage(Class, member)
#define PARTICLE_MODULE_MEMBER_Embedded(Class, member) Class m_##member;
#define PARTICLE_MODULE_MEMBER_Allocated(Class, member) Class* m_##member;
#include "Runtime/ParticleSystem/ParticleSystemModules.inc"
#undef PARTICLE_MODULE_MEMBER_Embedded
#undef PARTICLE_MODULE_MEMBER_Allocated
#undef PARTICLE_MODULE
    int32_t m_LiveIndex = -1;
    bool m_InUpdateJob = false;
};

// The manager of live systems (one, created at class initialization).
namespace ParticleSystemDetail
{
// Whether the manager's jobs or fences may still touch particle data (jobs in flight, a render or
// geometry fence not yet waited for): the one word a script setter's common case reads instead of
// the manager's three. Kept by ParticleSystemManager::NotePending after every change of the three.
inline bool s_WorkPending = false;
} // namespace ParticleSystemDetail

struct ParticleSystemManager
{
    ParticleSystemManager();
    ~ParticleSystemManager();
    ParticleSystemManager(const ParticleSystemManager&) = delete;
    ParticleSystemManager& operator=(const ParticleSystemManager&) = delete;

    dynamic_array<ParticleSystem*> liveSystems{kMemDynamicArray};
    bool jobsInFlight = false;
    // The systems with collision or trigger modules (waited for in the hook) and the others.
    JobGroupFence fenceWithPhysics;
    JobGroupFence fenceOthers;
    // The last camera's geometry jobs; the geometry jobs complete in submission order, so this
    // fence covers every camera's of the frame.
    JobGroupFence renderFence;
    // The device's CPU fence inserted after the last geometry jobs were scheduled (0: none): it
    // completes once the device consumed them, so particle data may change again.
    uint32_t geometryFence = 0;
    // Seeded from the calendar time in seconds.
    ParticleSeedGenerator seeds;

    uint32_t NextSeed() { return seeds.Next(); }
    void SetGeometryFence(uint32_t fence)
    {
        geometryFence = fence;
        NotePending();
    }
    // Called after jobsInFlight, renderFence or geometryFence changes.
    void NotePending()
    {
        ParticleSystemDetail::s_WorkPending = jobsInFlight || !renderFence.IsEmpty() || geometryFence != 0;
    }
};

// Null outside class initialization and cleanup.
ParticleSystemManager* GetParticleSystemManager();

namespace ParticleSystemDetail
{
// The manager of class initialization (read inline by SyncJobs).
inline ParticleSystemManager* s_Manager = nullptr;
} // namespace ParticleSystemDetail

inline void ParticleSystem::SyncJobs(bool waitForRender)
{
    ParticleSystemManager* manager = ParticleSystemDetail::s_Manager;
    if (manager == nullptr)
        return;
    if (manager->jobsInFlight || (waitForRender && (!manager->renderFence.IsEmpty() || manager->geometryFence != 0)))
        SyncPendingJobs(*manager, waitForRender);
}

// The render-time module set of a system's modules.
ParticleRenderModules GetParticleRenderModules(ParticleSystem& system);
