/*
 * Declares an abstract emitter that holds the particles, the settings and the emission timing, and
 * two concrete shapes, an ellipsoid and a mesh, that place new particles. Control runs from
 * UpdateAll through Update, EmitForFrame and Emit to the virtual SetupParticles. The property
 * setters mostly just store a value, which the next emission or Update picks up. Settings are
 * serialised by Transfer, while positions, remainder, list node and vertex cursor are runtime
 * state that it leaves out.
 */
#pragma once
// The legacy particle emitters: a component that owns its game object's particles, emits them at
// a rate or in bursts and drives the object's other legacy particle components each frame. Every
// emitter whose game object is active is a member of one global list, updated in joining order
// by UpdateAll from the legacy particle module's player-loop hook. Main thread only.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticles.h"

class Mesh;
class Transform;

// The managed particle's layout (angles in degrees, colour as four floats).
struct ScriptParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    float color[4];
};
// Fifteen floats of four bytes make 60. A new member or padding would shift the elements of arrays
// shared with the managed side.
static_assert(sizeof(ScriptParticle) == 60);

class ParticleEmitter : public Component
{
public:
    // The emitters of the global list, earliest first (tests and diagnostics).
    static int GetEmitterListCount();
    // Construction does not put the emitter in the list; that takes AwakeFromLoad, or another call
    // that checks for an active game object.
    ParticleEmitter(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int operation) override;
    bool CanBeEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    // A disabled emitter stays in the list, but Update returns at once, so its particles are
    // neither animated nor queued for rendering.
    void SetEnabled(bool enabled) override { m_Enabled = enabled; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

    static void UpdateAll();
    // UpdateAll's body for a given frame delta (the time manager's in the player).
    static void UpdateAllWithDeltaTime(float deltaTime);
    // Can be called directly with a step of its own; the check for a playing world is in
    // UpdateAllWithDeltaTime.
    void Update(float deltaTime);
    void EmitForFrame(float deltaTime);
    // invDeltaTime is one over the step, 50 for a step of 0.02, and affects just the velocity
    // taken from the emitter's travel in world space.
    void Emit(unsigned count, float invDeltaTime);
    // The position is stored as given, with no emitter transform applied, so it must be in the
    // emitter's simulation space.
    void EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy,
                      const uint8_t color[4], float rotationDegrees, float angularVelocityDegrees);
    void SetParticles(const ScriptParticle* particles, int count);
    // out needs room for count elements.
    void ReadParticles(ScriptParticle* out, int first, int count) const;
    void ClearParticles();
    void SetEmit(bool emit);
    void ResetEmitterPosition();
    // An implementation fills the elements from firstIndex to the end and must leave the earlier
    // ones, which are living particles. It should also grow the bounds for each particle it
    // places.
    virtual void SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset,
                                const Matrix3x3f& rotation, int firstIndex) = 0;

    ParticleArray& GetParticles() { return m_Particles; }
    const ParticleArray& GetParticles() const { return m_Particles; }
    PrivateParticleInfo& GetPrivateInfo() { return m_PrivateInfo; }
    int GetParticleCount() const { return int(m_Particles.size()); }
    bool IsInEmitterList() const { return m_ListNode.IsInList(); }
    float GetEmissionRemainder() const { return m_EmissionRemainder; }
    const Vector3f& GetEmitterPosition() const { return m_EmitterPosition; }

    // The clamping setters store 0 for a negative value.
    bool GetEmit() const { return m_Emit; }
    float GetMinSize() const { return m_MinSize; }
    // Minimum and maximum are stored independently, with no check that they are in order.
    void SetMinSize(float v) { m_MinSize = NonNegative(v); }
    float GetMaxSize() const { return m_MaxSize; }
    void SetMaxSize(float v) { m_MaxSize = NonNegative(v); }
    float GetMinEnergy() const { return m_MinEnergy; }
    void SetMinEnergy(float v) { m_MinEnergy = NonNegative(v); }
    float GetMaxEnergy() const { return m_MaxEnergy; }
    void SetMaxEnergy(float v) { m_MaxEnergy = NonNegative(v); }
    float GetMinEmission() const { return m_MinEmission; }
    void SetMinEmission(float v) { m_MinEmission = NonNegative(v); }
    float GetMaxEmission() const { return m_MaxEmission; }
    void SetMaxEmission(float v) { m_MaxEmission = NonNegative(v); }
    float GetEmitterVelocityScale() const { return m_EmitterVelocityScale; }
    void SetEmitterVelocityScale(float v) { m_EmitterVelocityScale = v; }
    const Vector3f& GetWorldVelocity() const { return m_WorldVelocity; }
    void SetWorldVelocity(const Vector3f& v) { m_WorldVelocity = v; }
    const Vector3f& GetLocalVelocity() const { return m_LocalVelocity; }
    void SetLocalVelocity(const Vector3f& v) { m_LocalVelocity = v; }
    const Vector3f& GetRndVelocity() const { return m_RndVelocity; }
    void SetRndVelocity(const Vector3f& v) { m_RndVelocity = v; }
    const Vector3f& GetTangentVelocity() const { return m_TangentVelocity; }
    void SetTangentVelocity(const Vector3f& v) { m_TangentVelocity = v; }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    // Particles already alive are not converted to the other space.
    void SetUseWorldSpace(bool v) { m_UseWorldSpace = v; }
    bool GetRndRotation() const { return m_RndRotation; }
    void SetRndRotation(bool v) { m_RndRotation = v; }
    float GetAngularVelocity() const { return m_AngularVelocity; }
    void SetAngularVelocity(float v) { m_AngularVelocity = v; }
    float GetRndAngularVelocity() const { return m_RndAngularVelocity; }
    void SetRndAngularVelocity(float v) { m_RndAngularVelocity = NonNegative(v); }
    bool GetOneShot() const { return m_OneShot; }
    void SetOneShot(bool v) { m_OneShot = v; }

    static XorshiftRandom& GetRandom() { return s_Random; }

protected:
    // NaN fails the comparison and is returned unchanged, which is why the emission code tests for
    // it again.
    static float NonNegative(float v) { return v < 0.0f ? 0.0f : v; }
    Transform* GetTransform() const;
    // The set-up every shape shares, around the shape's own offset: energy and the spread along the
    // frame's travel first; random velocity, spin and rotation after.
    void InitParticleCommon(LegacyParticle& p, XorshiftRandom& random, const Vector3f& velocityOffset,
                            float deltaTime) const;
    void FinishParticleCommon(LegacyParticle& p, XorshiftRandom& random, const Matrix3x3f& rotation) const;
    void SetInEmitterList(bool inList);
    // Also updates m_EmitterPosition when simulating in world space.
    void CalculateEmitterVelocity(float invDeltaTime, Vector3f& velocity, Matrix3x3f& rotation);

    ParticleArray m_Particles;
    // Handed to the hooks together with the particles; Update refreshes its settings and emission
    // extends its bounds.
    PrivateParticleInfo m_PrivateInfo;
    // The difference between these two positions is the emitter's travel, used both to spread new
    // particles and to pass on speed.
    Vector3f m_EmitterPosition{0.0f, 0.0f, 0.0f};
    Vector3f m_PreviousEmitterPosition{0.0f, 0.0f, 0.0f};
    // The fraction of a particle still owed by a continuous emitter, from 0 up to but not
    // including 1.
    float m_EmissionRemainder = 0.0f;
    bool m_FirstEmission = true;
    // Deriving from the node type lets the list walk cast a node back and reach its owner.
    struct ListNode : IntrusiveListNode
    {
        ParticleEmitter* owner = nullptr;
    } m_ListNode;

    bool m_Enabled = true;
    bool m_Emit = true;
    float m_MinSize = 0.1f;
    float m_MaxSize = 0.1f;
    // Multiplied by the emission rate to size the array, so energy counts as seconds of life.
    float m_MinEnergy = 3.0f;
    float m_MaxEnergy = 3.0f;
    // Particles per second for a continuous emitter, particles per burst for a one-shot.
    float m_MinEmission = 50.0f;
    float m_MaxEmission = 50.0f;
    Vector3f m_WorldVelocity{0.0f, 0.0f, 0.0f};
    Vector3f m_LocalVelocity{0.0f, 0.0f, 0.0f};
    Vector3f m_RndVelocity{0.0f, 0.0f, 0.0f};
    // The share of the emitter's own speed given to new particles; it has no effect in local
    // space.
    float m_EmitterVelocityScale = 0.05f;
    Vector3f m_TangentVelocity{0.0f, 0.0f, 0.0f};
    float m_AngularVelocity = 0.0f;
    // Half the width of the random range, in degrees per second on either side of
    // m_AngularVelocity.
    float m_RndAngularVelocity = 0.0f;
    bool m_RndRotation = false;
    bool m_UseWorldSpace = true;
    bool m_OneShot = false;

    // Used for the emission rate; the two shapes pass their own generators to the shared set-up
    // steps.
    static XorshiftRandom s_Random;
};

class EllipsoidParticleEmitter : public ParticleEmitter
{
public:
    EllipsoidParticleEmitter(MemoryLabel label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    void SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset, const Matrix3x3f& rotation,
                        int firstIndex) override;
    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;
    static XorshiftRandom& GetRandom() { return s_Random; }

    // The radii along the three axes, turned with the emitter in world space but not scaled by its
    // transform.
    Vector3f m_Ellipsoid{1.0f, 1.0f, 1.0f};
    // The inner limit as a share of volume: 0 fills the ellipsoid, 1 keeps particles on its
    // surface.
    float m_MinEmitterRange = 0.0f;

private:
    static XorshiftRandom s_Random;
};

// Places particles on a mesh in one of three ways: vertex by vertex in order, at random points
// inside triangles, or at random vertices when both flags are off.
class MeshParticleEmitter : public ParticleEmitter
{
public:
    MeshParticleEmitter(MemoryLabel label, ObjectCreationMode mode) : ParticleEmitter(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    void SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset, const Matrix3x3f& rotation,
                        int firstIndex) override;
    void OnMeshFilterChanged();
    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;
    static XorshiftRandom& GetRandom() { return s_Random; }

    bool m_InterpolateTriangles = false;
    // Takes precedence over m_InterpolateTriangles when both are set.
    bool m_Systematic = false;
    // Range of the speed along the surface normal; it adds nothing when the mesh has no normals.
    float m_MinNormalVelocity = 0.0f;
    float m_MaxNormalVelocity = 0.0f;
    PPtr<Mesh> m_Mesh;
    // The next vertex for systematic emission. It wraps at the end, so four vertices give 0, 1, 2,
    // 3, 0.
    int m_VertexCursor = 0;

private:
    static XorshiftRandom s_Random;
};
