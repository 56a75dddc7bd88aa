#pragma once
// The kit's cloth: a fabric cooked from a triangle mesh, cloth actors of particles over it and a
// cloth scene of their own, stepped as one engine job between simulate() and fetchResults().
// Written here as a position-based solver (no rigid-body library underneath).
//
// Contract:
// - Particles live in the cloth's global-pose frame. Each step moves the pose towards the target
//   pose; the particles keep (1 - inertia scale) of the frame's motion as world-space inertia.
// - Fabric phases: 1 vertical (the triangle edges), 2 horizontal (the far corners of two
//   triangles sharing an edge), 3 bending (the ends of two nearly straight consecutive edges).
//   A phase's stretch stiffness scales each projection; its stretch limit lets a constraint be
//   longer by that factor before it pulls.
// - Tethers (geodesic): each free particle is tied to the nearest fixed particle along the
//   edges, no further away than that path's length times the tether stretch limit.
// - Motion constraints (centre, radius) keep a particle inside a sphere, separation constraints
//   outside one; collision spheres and capsules (pairs of sphere indices) push particles out,
//   and with virtual particles also each triangle's centre (weights from the weight table).
// - Memory comes from the C++ heap; the swept-contact flag is recorded: contacts are resolved at
//   each solver iteration's end, which the solver frequency keeps short.
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Physics/Kit/PxKit.h"

#include <vector>

struct PxClothParticle
{
    PxVec3 pos;
    float invWeight = 0.0f; // at offset 12, as the mesh description's strided points expect
};
static_assert(sizeof(PxClothParticle) == 16, "particles are 16-byte strided");

struct PxClothParticleMotionConstraint
{
    PxVec3 pos;
    float radius = 0.0f;
};
using PxClothParticleSeparationConstraint = PxClothParticleMotionConstraint;

struct PxClothMeshDesc
{
    const void* points = nullptr; // PxClothParticle-shaped: position, then inverse mass at 12
    PxU32 pointStride = 16;
    PxU32 pointCount = 0;
    const PxU16* triangles = nullptr; // three per triangle
    PxU32 triangleCount = 0;
};

struct PxClothFabricPhaseType
{
    enum Enum : PxU32
    {
        eINVALID = 0,
        eVERTICAL = 1,
        eHORIZONTAL = 2,
        eBENDING = 3,
        eCOUNT = 4
    };
};

struct PxClothStretchConfig
{
    float stiffness = 1.0f;
    float stretchLimit = 1.0f;
};

struct PxClothTetherConfig
{
    float stiffness = 1.0f;
    float stretchLimit = 1.0f;
};

struct PxClothFlag
{
    enum Enum : PxU32
    {
        eGPU = 1 << 0,
        eSWEPT_CONTACT = 1 << 1,
    };
};

struct PxClothCollisionSphere
{
    PxVec3 pos;
    float radius = 0.0f;
};

class PxClothFabric
{
public:
    struct Constraint
    {
        PxU32 a, b;
        float rest;
    };
    struct Tether
    {
        PxU32 anchor;
        float length;
    };

    PxU32 getNbParticles() const { return m_ParticleCount; }
    PxU32 getNbConstraints(PxClothFabricPhaseType::Enum phase) const;
    PxU32 getNbTethers() const { return static_cast<PxU32>(m_Tethers.size()); }
    const std::vector<Constraint>& getConstraints(PxClothFabricPhaseType::Enum phase) const;
    const std::vector<Tether>& getTethers() const { return m_Tethers; } // one per particle or none
    void release();

    PxU32 m_ParticleCount = 0;
    std::vector<Constraint> m_Phases[PxClothFabricPhaseType::eCOUNT];
    std::vector<Tether> m_Tethers;
};

// Null when the description is empty, has an index out of range or a degenerate triangle.
PxClothFabric* PxClothFabricCreate(const PxClothMeshDesc& desc, const PxVec3& gravityDirection,
                                   bool useGeodesicTether);

class PxClothScene;

class PxClothParticleData
{
public:
    PxClothParticle* particles = nullptr;
    PxClothParticle* previousParticles = nullptr;
    void unlock() {}
};

class PxCloth
{
public:
    void release(); // leaves its scene first; the fabric stays
    PxClothFabric* getFabric() const { return m_Fabric; }
    PxU32 getNbParticles() const { return static_cast<PxU32>(m_Current.size()); }

    // The particles for reading (and, between steps, writing through setParticles).
    PxClothParticleData* lockParticleData();
    // Either pointer may be null (that set stays).
    void setParticles(const PxClothParticle* current, const PxClothParticle* previous);

    void setTargetPose(const PxTransform& pose) { m_Target = pose; }
    void setGlobalPose(const PxTransform& pose);
    PxTransform getGlobalPose() const { return m_Pose; }
    void clearInterpolation() { m_Target = m_Pose; }

    // A count other than the particle count (0 included) removes the constraints.
    void setMotionConstraints(const PxClothParticleMotionConstraint* constraints);
    bool getMotionConstraints(PxClothParticleMotionConstraint* out) const;
    PxU32 getNbMotionConstraints() const { return static_cast<PxU32>(m_Motion.size()); }
    void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints);
    bool getSeparationConstraints(PxClothParticleSeparationConstraint* out) const;
    PxU32 getNbSeparationConstraints() const { return static_cast<PxU32>(m_Separation.size()); }

    // Replaces the spheres and drops every capsule.
    void setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count);
    PxU32 getNbCollisionSpheres() const { return static_cast<PxU32>(m_Spheres.size()); }
    // False (nothing added) when an index names no sphere.
    bool addCollisionCapsule(PxU32 first, PxU32 second);
    PxU32 getNbCollisionCapsules() const { return static_cast<PxU32>(m_Capsules.size() / 2); }

    // Three particle indices and a weight-table index per virtual particle.
    void setVirtualParticles(PxU32 count, const PxU32* indices, PxU32 weightCount, const PxVec3* weights);
    PxU32 getNbVirtualParticles() const { return static_cast<PxU32>(m_Virtual.size() / 4); }

    void setStretchConfig(PxClothFabricPhaseType::Enum phase, const PxClothStretchConfig& config);
    PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum phase) const;
    void setTetherConfig(const PxClothTetherConfig& config) { m_Tether = config; }
    PxClothTetherConfig getTetherConfig() const { return m_Tether; }
    void setDampingCoefficient(const PxVec3& damping) { m_Damping = damping; }
    void setInertiaScale(float scale) { m_InertiaScale = scale; }
    void setFrictionCoefficient(float friction) { m_Friction = friction; }
    void setCollisionMassScale(float scale) { m_CollisionMassScale = scale; }
    void setSolverFrequency(float frequency) { m_SolverFrequency = frequency < 1.0f ? 1.0f : frequency; }
    float getSolverFrequency() const { return m_SolverFrequency; }
    void setSleepLinearVelocity(float velocity) { m_SleepVelocity = velocity; }
    void setClothFlag(PxClothFlag::Enum flag, bool value);
    bool getClothFlag(PxClothFlag::Enum flag) const { return (m_Flags & flag) != 0; }
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    bool getActorFlag(PxActorFlag::Enum flag) const { return (m_ActorFlags & flag) != 0; }
    void setExternalAcceleration(const PxVec3& acceleration) { m_ExternalAcceleration = acceleration; }
    PxVec3 getExternalAcceleration() const { return m_ExternalAcceleration; }

    bool isSleeping() const { return m_Sleeping; }
    void putToSleep() { m_Sleeping = true; }
    void wakeUp();

    PxBounds3 getWorldBounds(float inflation = 1.0f) const;
    PxClothScene* getScene() const { return m_Scene; }

    void* userData = nullptr;

    // The solver's step (the scene's job); public for the scene only.
    void Step(float dt, const PxVec3& gravity);

    PxClothFabric* m_Fabric = nullptr;
    PxClothScene* m_Scene = nullptr;
    std::vector<PxClothParticle> m_Current, m_Previous, m_Rest;
    std::vector<PxClothParticleMotionConstraint> m_Motion, m_Separation;
    std::vector<PxClothCollisionSphere> m_Spheres;
    std::vector<PxU32> m_Capsules, m_Virtual;
    std::vector<PxVec3> m_Weights;
    PxClothParticleData m_Lock;
    PxTransform m_Pose, m_Target;
    PxClothStretchConfig m_Stretch[PxClothFabricPhaseType::eCOUNT];
    PxClothTetherConfig m_Tether;
    PxVec3 m_Damping, m_ExternalAcceleration;
    float m_InertiaScale = 1.0f, m_Friction = 0.0f, m_CollisionMassScale = 0.0f;
    float m_SolverFrequency = 60.0f, m_SleepVelocity = 0.0f;
    PxU32 m_Flags = 0, m_ActorFlags = 0, m_SleepSteps = 0;
    bool m_Sleeping = false;
};

// Null when the particle count differs from the fabric's.
PxCloth* PxCreateCloth(const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles,
                       PxU32 flags);

// The cloth scene: its actors are stepped together as one engine job.
class PxClothScene
{
public:
    void addActor(PxCloth& cloth);
    void removeActor(PxCloth& cloth);
    PxU32 getNbActors() const { return static_cast<PxU32>(m_Cloths.size()); }
    void setGravity(const PxVec3& gravity) { m_Gravity = gravity; }
    PxVec3 getGravity() const { return m_Gravity; }
    // Submits the step (dt > 0) as one job; the cloths must not be touched until fetchResults.
    void simulate(float dt);
    // Waits for the step (running jobs meanwhile); false when none was submitted.
    bool fetchResults(bool block = true);
    bool isSimulating() const { return m_Simulating; }
    void release(); // frees the scene; its actors are left outside any scene

    ~PxClothScene();

    std::vector<PxCloth*> m_Cloths;
    PxVec3 m_Gravity{0.0f, -9.81f, 0.0f};
    float m_StepDt = 0.0f;
    bool m_Simulating = false;
    JobGroupFence m_Fence;
};

PxClothScene* PxCreateClothScene(const PxVec3& gravity);
