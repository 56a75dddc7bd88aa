#pragma once
// The physics kit the 3D physics module drives: foundation, physics object, scene, rigid actors,
// shapes, materials, filtering and simulation events, with the kit's own class and call names.
// Written here over Bullet (btDiscreteDynamicsWorld, single precision); no Bullet header leaks
// out of this file.
//
// Contract and the choices made where Bullet's model differs:
// - Memory: every block of the layer and of Bullet comes from the foundation's allocator
//   callback (Bullet's through btAlignedAllocSetCustomAligned while a foundation lives). One
//   foundation exists at a time.
// - Threads: simulate() submits exactly one task (the whole step, then the building of the
//   reports) through the scene's CPU dispatcher, because Bullet here has no task scheduler. The
//   filter shader runs inside that task. fetchResults() waits for it (running pending engine
//   jobs meanwhile) and then calls the simulation-event callback on the calling thread: every
//   callback runs inside fetchResults. No kit object may be touched between the two calls.
// - Actors: a dynamic actor is a btRigidBody placed at the actor's centre-of-mass frame (Bullet
//   integrates about its object's origin), a static one a static btCollisionObject. Its
//   simulation shapes are the children of one btCompoundShape (box, sphere, X-axis capsule with
//   their local poses); a single simulation shape at the actor's origin is the object's shape
//   itself, so Bullet runs its direct pair algorithms. A shape whose simulation flag is clear
//   (trigger, or scene query only) is a collision object of its own without contact response,
//   posed from its actor before each step. A new dynamic body has mass 1 and unit inertia
//   until mass properties are set.
// - Filtering: the shader decides a shape pair when its bounds begin to overlap; the answer is
//   kept until the bounds of the two actors part, or until either shape's simulation filter
//   data is written (even unchanged). Kill and suppress both drop the pair until then. A kept
//   pair is solved unless a shape is a trigger; the solve flag is not read.
// - Reported pairs: dynamic against anything, and kinematic against dynamic; static-static,
//   kinematic-static and kinematic-kinematic pairs are never formed. Trigger-trigger pairs are
//   not formed either. A pair touches while Bullet's manifold for it holds a point (within the
//   contact breaking threshold); a trigger pair overlaps while a point has separation <= 0.
//   Touch persists is reported on every step the pair touches, also while its bodies sleep.
// - Contact offset: not settable yet; Bullet's contact breaking threshold and its shape margins
//   stand for it (a box keeps its margin below half its smallest extent). Rest offset is 0.
// - Contact points are read from Bullet's manifold when the callback extracts them.
// - Materials: combined per contact point in Bullet's contact-added callback; the combine mode
//   of a pair is the larger of the two materials' modes. Bullet has one friction coefficient:
//   the combined dynamic friction is used. Restitution applies above the scene's bounce
//   threshold velocity. At most 65535 materials exist at once.
// - Sleep: Bullet's deactivation (2 s below the sleeping thresholds) stands for the wake counter;
//   onSleep and onWake name only the actors whose send-sleep-notifies flag is set.
// - Removal: pairs that touched a removed actor or detached shape are reported lost at the next
//   fetchResults, flagged as removed.
// - Joints: the fixed joint is btFixedConstraint, the distance joint a constraint of this layer,
//   the revolute joint btHingeConstraint and the D6 joint btGeneric6DofSpring2Constraint (the
//   subset a hinge uses); the world side is Bullet's fixed body. Break force and torque are tested on the step's thread
//   right after Bullet's step against the constraint's joint feedback (Bullet gives it as a force
//   already); onConstraintBreak comes inside fetchResults. Disable preprocessing and the minimum
//   response threshold are recorded only: Bullet's solver has neither.
#include <cstddef>
#include <cstdint>

using PxU8 = uint8_t;
using PxU16 = uint16_t;
using PxU32 = uint32_t;
using PxI16 = int16_t;
using PxReal = float;

constexpr PxU32 PX_PHYSICS_VERSION = 0x03030000;

// ---------------------------------------------------------------------------------------------
// Math

struct PxVec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    PxVec3() = default;
    PxVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit PxVec3(float v) : x(v), y(v), z(v) {}
    PxVec3 operator+(const PxVec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    PxVec3 operator-(const PxVec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    PxVec3 operator-() const { return {-x, -y, -z}; }
    PxVec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    PxVec3& operator+=(const PxVec3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    float dot(const PxVec3& o) const { return x * o.x + y * o.y + z * o.z; }
    bool operator==(const PxVec3& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct PxQuat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    PxQuat() = default;
    PxQuat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

struct PxTransform
{
    PxQuat q;
    PxVec3 p;
    PxTransform() = default;
    explicit PxTransform(const PxVec3& position) : p(position) {}
    PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}
};

struct PxTolerancesScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
};

// ---------------------------------------------------------------------------------------------
// Errors and memory

struct PxErrorCode
{
    enum Enum : int32_t
    {
        eNO_ERROR = 0,
        eDEBUG_INFO = 1,
        eDEBUG_WARNING = 2,
        eINVALID_PARAMETER = 4,
        eINVALID_OPERATION = 8,
        eOUT_OF_MEMORY = 16,
        eINTERNAL_ERROR = 32,
        eABORT = 64,
        ePERF_WARNING = 128,
        eMASK_ALL = -1
    };
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

// Blocks must be 16-byte aligned; deallocate gets back exactly what allocate returned.
class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxFoundation
{
public:
    // Codes outside the mask are not passed to the error callback.
    void setErrorLevel(PxErrorCode::Enum mask);
    PxErrorCode::Enum getErrorLevel() const { return m_ErrorLevel; }
    PxAllocatorCallback& getAllocatorCallback() const { return *m_Allocator; }
    PxErrorCallback& getErrorCallback() const { return *m_ErrorCallback; }
    void release();

    PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
        : m_Allocator(&allocator), m_ErrorCallback(&errorCallback)
    {
    }

private:
    PxAllocatorCallback* m_Allocator;
    PxErrorCallback* m_ErrorCallback;
    PxErrorCode::Enum m_ErrorLevel = PxErrorCode::eMASK_ALL;
};

// Null (reported to errorCallback) on a version other than PX_PHYSICS_VERSION or while another
// foundation lives.
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);

// ---------------------------------------------------------------------------------------------
// Tasks: the CPU dispatcher the engine hands the scene, and the light tasks it runs.

class PxTaskManager;

class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void addReference() = 0;
    virtual void removeReference() = 0;
    virtual int32_t getReference() const = 0;
    // Called by the dispatcher once run() has returned.
    virtual void release() = 0;
    PxTaskManager* getTaskManager() const { return m_TaskManager; }

protected:
    PxTaskManager* m_TaskManager = nullptr;
};

class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() = default;
    // Runs task.run() and then task.release(), on any thread, without the caller waiting.
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
};

class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }
    void submitTask(PxBaseTask& task) { m_Dispatcher->submitTask(task); }

private:
    PxCpuDispatcher* m_Dispatcher;
};

// A task with a reference count: dispatched when the count drops to 0; releasing it removes one
// reference from its continuation. A task whose run() has finished may be set up again at once
// when it has no continuation (the fixed step's completion task).
class PxLightCpuTask : public PxBaseTask
{
public:
    // Count 1; the continuation (may be null) gains a reference.
    void setContinuation(PxTaskManager& taskManager, PxBaseTask* continuation);
    PxBaseTask* getContinuation() const { return __atomic_load_n(&m_Continuation, __ATOMIC_ACQUIRE); }
    void addReference() override;
    void removeReference() override;
    int32_t getReference() const override;
    void release() override;

protected:
    PxBaseTask* m_Continuation = nullptr; // read and written atomically
    int32_t m_RefCount = 0;               // changed atomically
};

// ---------------------------------------------------------------------------------------------
// Flags and filtering

struct PxActorType
{
    enum Enum : PxU32
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1
    };
};

struct PxActorTypeSelectionFlag
{
    enum Enum : PxU32
    {
        eRIGID_STATIC = 1 << 0,
        eRIGID_DYNAMIC = 1 << 1
    };
};
using PxActorTypeSelectionFlags = PxU32;

struct PxActorFlag
{
    enum Enum : PxU32
    {
        eVISUALIZATION = 1 << 0,
        eDISABLE_GRAVITY = 1 << 1,
        eSEND_SLEEP_NOTIFIES = 1 << 2
    };
};
using PxActorFlags = PxU32;

struct PxRigidBodyFlag
{
    enum Enum : PxU32
    {
        eKINEMATIC = 1 << 0,
        eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 1 << 1,
        eENABLE_CCD = 1 << 2
    };
};
using PxRigidBodyFlags = PxU32;

struct PxShapeFlag
{
    enum Enum : PxU8
    {
        eSIMULATION_SHAPE = 1 << 0,
        eSCENE_QUERY_SHAPE = 1 << 1,
        eTRIGGER_SHAPE = 1 << 2,
        eVISUALIZATION = 1 << 3
    };
};
using PxShapeFlags = PxU8;

struct PxPairFlag
{
    enum Enum : PxU32
    {
        eSOLVE_CONTACT = 1 << 0,
        eMODIFY_CONTACTS = 1 << 1,
        eNOTIFY_TOUCH_FOUND = 1 << 2,
        eNOTIFY_TOUCH_PERSISTS = 1 << 3,
        eNOTIFY_TOUCH_LOST = 1 << 4,
        eNOTIFY_CONTACT_POINTS = 1 << 9,
        eDETECT_DISCRETE_CONTACT = 1 << 10,
        eDETECT_CCD_CONTACT = 1 << 11,
        eCONTACT_DEFAULT = eSOLVE_CONTACT | eDETECT_DISCRETE_CONTACT,
        eTRIGGER_DEFAULT = eNOTIFY_TOUCH_FOUND | eNOTIFY_TOUCH_LOST | eDETECT_DISCRETE_CONTACT
    };
};
using PxPairFlags = PxU32;

struct PxFilterFlag
{
    enum Enum : PxU16
    {
        eKILL = 1 << 0,
        eSUPPRESS = 1 << 1,
        eCALLBACK = 1 << 2,
        eNOTIFY = eCALLBACK | (1 << 3),
        eDEFAULT = 0
    };
};
using PxFilterFlags = PxU16;

struct PxFilterData
{
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    PxFilterData() = default;
    PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const PxFilterData& o) const
    {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
};

// Low 4 bits: the actor type (PxFilterObjectType); above them the flags.
using PxFilterObjectAttributes = PxU32;
struct PxFilterObjectType
{
    enum Enum : PxU32
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1
    };
};
struct PxFilterObjectFlag
{
    enum Enum : PxU32
    {
        eKINEMATIC = 1 << 4,
        eTRIGGER = 1 << 5
    };
};
inline PxFilterObjectType::Enum PxGetFilterObjectType(PxFilterObjectAttributes attributes)
{
    return static_cast<PxFilterObjectType::Enum>(attributes & 0xf);
}
inline bool PxFilterObjectIsKinematic(PxFilterObjectAttributes attributes)
{
    return (attributes & PxFilterObjectFlag::eKINEMATIC) != 0;
}
inline bool PxFilterObjectIsTrigger(PxFilterObjectAttributes attributes)
{
    return (attributes & PxFilterObjectFlag::eTRIGGER) != 0;
}

// The simulation filter shader: runs on the step's worker, for a shape pair whose bounds begin
// to overlap (or whose filter data was written). Returns kill, suppress or default (keep) and
// fills the pair flags of a kept pair.
using PxSimulationFilterShader = PxFilterFlags (*)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                   PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                   PxPairFlags& pairFlags, const void* constantBlock,
                                                   PxU32 constantBlockSize);

// ---------------------------------------------------------------------------------------------
// Simulation events

class PxActor;
class PxRigidActor;
struct PxKitBody; // opaque: the simulated body behind a dynamic actor
class PxShape;
class PxConstraint;

struct PxContactPairPoint
{
    PxVec3 position;
    float separation = 0.0f;
    PxVec3 normal; // points from shape 1 towards shape 0
    PxU32 internalFaceIndex0 = 0;
    PxVec3 impulse; // applied along the normal during the step
    PxU32 internalFaceIndex1 = 0;
};

struct PxContactPairHeaderFlag
{
    enum Enum : PxU16
    {
        eREMOVED_ACTOR_0 = 1 << 0,
        eREMOVED_ACTOR_1 = 1 << 1
    };
};
using PxContactPairHeaderFlags = PxU16;

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxContactPairHeaderFlags flags = 0;
};

struct PxContactPairFlag
{
    enum Enum : PxU16
    {
        eREMOVED_SHAPE_0 = 1 << 0,
        eREMOVED_SHAPE_1 = 1 << 1,
        eINTERNAL_HAS_IMPULSES = 1 << 2
    };
};
using PxContactPairFlags = PxU16;

struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    PxU16 contactCount = 0;
    PxContactPairFlags flags = 0;
    PxPairFlags events = 0; // touch found, persists, lost
    // Copies up to bufferSize points, in report order; returns how many were written. Valid
    // inside the callback only: the points are read from the step's contact data.
    PxU32 extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const;

    const void* internalManifold = nullptr; // layer internals
    float internalNormalSign = 1.0f;
};

struct PxTriggerPairFlag
{
    enum Enum : PxU8
    {
        eREMOVED_SHAPE_TRIGGER = 1 << 0,
        eREMOVED_SHAPE_OTHER = 1 << 1
    };
};
using PxTriggerPairFlags = PxU8;

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxRigidActor* triggerActor = nullptr;
    PxShape* otherShape = nullptr;
    PxRigidActor* otherActor = nullptr;
    PxPairFlag::Enum status = PxPairFlag::eNOTIFY_TOUCH_FOUND; // found or lost
    PxTriggerPairFlags flags = 0;
};

struct PxKitJointImpl;
class PxPhysics;

struct PxConstraintFlag
{
    enum Enum : PxU16
    {
        eBROKEN = 1 << 0,
        ePROJECT_TO_ACTOR0 = 1 << 1,
        ePROJECT_TO_ACTOR1 = 1 << 2,
        ePROJECTION = ePROJECT_TO_ACTOR0 | ePROJECT_TO_ACTOR1,
        eCOLLISION_ENABLED = 1 << 3,
        eVISUALIZATION = 1 << 5,
        eDISABLE_PREPROCESSING = 1 << 9
    };
};
using PxConstraintFlags = PxU16;

// The solver row set of a joint. Its force is the one the joint applied to actor 0 (actor 1 when
// actor 0 is none) over the last step it was solved in, read from Bullet's joint feedback.
class PxConstraint
{
public:
    void getForce(PxVec3& linear, PxVec3& angular) const;
    // Recorded only: Bullet's solver has no response threshold.
    void setMinResponseThreshold(float threshold);
    float getMinResponseThreshold() const;
    PxConstraintFlags getFlags() const;

    PxKitJointImpl* m_Impl = nullptr; // layer internals
};

struct PxJointActorIndex
{
    enum Enum : PxU32
    {
        eACTOR0 = 0,
        eACTOR1 = 1
    };
};

struct PxJointConcreteType
{
    enum Enum : PxU16
    {
        eSPHERICAL = 256,
        eREVOLUTE = 257,
        ePRISMATIC = 258,
        eFIXED = 259,
        eDISTANCE = 260,
        eD6 = 261
    };
};

// The base of the kit's joints: a broken constraint's external reference is its joint.
// A joint ties actor 0 to actor 1 (none: the world) at a local frame on each, given in the
// actor's frame (Bullet's frames, at the centre of mass, are derived from them). Its Bullet
// constraint is in a scene's world while every actor it names is in that scene; a joint whose
// actor is released loses that actor (getActors gives none there) and is broken, without a
// report: it holds nothing again. Break force and torque are tested after each step
// against the feedback of the step; a broken joint leaves the world, keeps the broken flag and
// is reported by onConstraintBreak inside fetchResults. Collision between the two actors is off
// unless the collision flag is set. Projection and disable preprocessing are recorded only.
// Main thread; not while the scene of its actors simulates.
class PxJoint
{
public:
    virtual ~PxJoint() = default;
    void release();
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1);
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const;
    // Non-finite poses are refused (reported).
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose);
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const;
    void setBreakForce(float force, float torque);
    void getBreakForce(float& force, float& torque) const;
    // The broken flag is read only.
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value);
    void setConstraintFlags(PxConstraintFlags flags);
    PxConstraintFlags getConstraintFlags() const;
    PxConstraint* getConstraint() const;
    PxU16 getConcreteType() const;

    void* userData = nullptr;

    PxKitJointImpl* m_Impl = nullptr; // layer internals
};

class PxFixedJoint : public PxJoint
{
};

struct PxDistanceJointFlag
{
    enum Enum : PxU16
    {
        eMAX_DISTANCE_ENABLED = 1 << 1,
        eMIN_DISTANCE_ENABLED = 1 << 2,
        eSPRING_ENABLED = 1 << 3
    };
};
using PxDistanceJointFlags = PxU16;

// Keeps the distance between the two frame origins in [minimum, maximum] (each end while its
// flag is set). Outside the range by more than the tolerance, the joint pulls (or pushes) back:
// with the spring flag by a force of stiffness x the excess + damping x the speed of the
// excess, never the other way; without it, rigidly. New joints have every flag clear,
// distances 0, stiffness and damping 0 and tolerance 0.025.
class PxDistanceJoint : public PxJoint
{
public:
    float getDistance() const;
    // Negative or non-finite values are refused (reported).
    void setMinDistance(float distance);
    float getMinDistance() const;
    void setMaxDistance(float distance);
    float getMaxDistance() const;
    void setTolerance(float tolerance);
    float getTolerance() const;
    void setStiffness(float stiffness);
    float getStiffness() const;
    void setDamping(float damping);
    float getDamping() const;
    void setDistanceJointFlags(PxDistanceJointFlags flags);
    void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value);
    PxDistanceJointFlags getDistanceJointFlags() const;
};

// An angle range of a joint in radians, with its limit's response: a bouncing limit (restitution
// above 0) reflects an approach faster than the bounce threshold. Stiffness, damping and the
// contact distance (the soft zone inside the range) are recorded only: Bullet's angular limits
// are hard and act from the range's ends.
struct PxJointAngularLimitPair
{
    PxJointAngularLimitPair() = default;
    PxJointAngularLimitPair(float lowerLimit, float upperLimit, float contactDist = 0.1f)
        : contactDistance(contactDist), upper(upperLimit), lower(lowerLimit)
    {
    }
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.1f;
    float upper = 0.0f;
    float lower = 0.0f;
};

struct PxRevoluteJointFlag
{
    enum Enum : PxU16
    {
        eLIMIT_ENABLED = 1 << 0,
        eDRIVE_ENABLED = 1 << 1,
        eDRIVE_FREESPIN = 1 << 2
    };
};
using PxRevoluteJointFlags = PxU16;

// One turning degree of freedom about the frames' x axis (btHingeConstraint, whose axis is its
// frames' z). The angle is the turn of actor 1's frame from actor 0's about that axis, in
// [-pi, pi]. The limit (while its flag is set) keeps the angle in [lower, upper], each end taken
// into [-pi, pi]. The drive (while its flag is set) turns actor 1 relative to actor 0 at the drive
// velocity (radians per second, the angle growing for a positive one) with at most the force
// limit; with free spin it only pushes, never brakes a joint already turning faster that way.
// New joints have every flag clear, velocity 0, force limit the largest finite float and the
// limit (-pi/2, pi/2).
class PxRevoluteJoint : public PxJoint
{
public:
    // Non-finite ends or lower > upper are refused (reported).
    void setLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getLimit() const;
    // Non-finite values, or a negative force limit, are refused (reported).
    void setDriveVelocity(float velocity);
    float getDriveVelocity() const;
    void setDriveForceLimit(float limit);
    float getDriveForceLimit() const;
    void setRevoluteJointFlags(PxRevoluteJointFlags flags);
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value);
    PxRevoluteJointFlags getRevoluteJointFlags() const;
    // The current angle, from the actors' poses.
    float getAngle() const;
};

struct PxD6Axis
{
    enum Enum : PxU32
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eTWIST = 3,
        eSWING1 = 4,
        eSWING2 = 5,
        eCOUNT = 6
    };
};

struct PxD6Motion
{
    enum Enum : PxU32
    {
        eLOCKED = 0,
        eLIMITED = 1,
        eFREE = 2
    };
};

struct PxD6Drive
{
    enum Enum : PxU32
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eSWING = 3,
        eTWIST = 4,
        eSLERP = 5,
        eCOUNT = 6
    };
};

struct PxD6JointDriveFlag
{
    enum Enum : PxU32
    {
        eACCELERATION = 1
    };
};

struct PxD6JointDrive
{
    PxD6JointDrive() = default;
    PxD6JointDrive(float driveStiffness, float driveDamping, float driveForceLimit, bool isAcceleration = false)
        : stiffness(driveStiffness), damping(driveDamping), forceLimit(driveForceLimit),
          flags(isAcceleration ? PxD6JointDriveFlag::eACCELERATION : 0u)
    {
    }
    float stiffness = 0.0f;
    float damping = 0.0f;
    float forceLimit = 3.4028235e38f;
    PxU32 flags = 0;
};

// A distance limit of a joint, with its response (stiffness and damping recorded only).
struct PxJointLinearLimit
{
    PxJointLinearLimit() = default;
    PxJointLinearLimit(float extent, float contactDist = 0.01f) : contactDistance(contactDist), value(extent) {}
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.01f;
    float value = 3.4028235e38f;
};

// An elliptic cone of the two swings: half angles about y and z in radians, each in (0, pi).
struct PxJointLimitCone
{
    PxJointLimitCone() = default;
    PxJointLimitCone(float yLimitAngle, float zLimitAngle, float contactDist = 0.1f)
        : contactDistance(contactDist), yAngle(yLimitAngle), zAngle(zLimitAngle)
    {
    }
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.1f;
    float yAngle = 1.5707964f;
    float zAngle = 1.5707964f;
};

// Six degrees of freedom of actor 1's frame relative to actor 0's (btGeneric6DofSpring2Constraint,
// rotation order XYZ), each locked, limited or free; the twist is the turn about the frames' x
// axis, swing 1 about y, swing 2 about z.
// - Limits: the twist by the twist limit (its two ends equal lock it). The limited linear axes
//   together keep the second frame's origin within the linear limit's distance of the first (a
//   row of this layer; Bullet's linear limits are per axis). With both swings limited, the swing
//   stays in the elliptic cone of the two angles (a row of this layer on the swing of the
//   swing-twist split; Bullet's angular limits are per axis); with one, that swing stays within
//   its angle. Limits are hard: stiffness, damping and contact distance are recorded only.
// - Drives: springs of the drive's stiffness and damping towards the drive position, along X, Y
//   and Z, about the twist, about both swings (swing drive), or about all three angular axes
//   with the slerp drive's values (Bullet has no slerp drive: the three springs stand for it).
//   The force limit, the acceleration flag and the drive velocity are recorded only.
// - Projection (constraint flag 6): after each step, locked linear axes apart by more than the
//   linear tolerance, or (all three angular axes locked) frames turned apart by more than the
//   angular tolerance, put the second body (the first when the second cannot move) back where
//   the locked axes hold it.
// New joints have every axis locked, no drive, the twist limit (-pi/2, pi/2), the cone (pi/2,
// pi/2), no linear limit and tolerances 1e10 and pi.
class PxD6Joint : public PxJoint
{
public:
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion);
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const;
    // Non-finite ends or lower > upper are refused (reported).
    void setTwistLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getTwistLimit() const;
    // Angles outside (0, pi) or a negative or NaN value are refused (reported).
    void setSwingLimit(const PxJointLimitCone& limit);
    PxJointLimitCone getSwingLimit() const;
    void setLinearLimit(const PxJointLinearLimit& limit);
    PxJointLinearLimit getLinearLimit() const;
    // Negative or NaN stiffness, damping or force limit are refused (reported).
    void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive);
    PxD6JointDrive getDrive(PxD6Drive::Enum index) const;
    // Non-finite poses are refused (reported).
    void setDrivePosition(const PxTransform& pose);
    PxTransform getDrivePosition() const;
    void setDriveVelocity(const PxVec3& linear, const PxVec3& angular);
    void getDriveVelocity(PxVec3& linear, PxVec3& angular) const;
    // Negative or NaN tolerances are refused (reported).
    void setProjectionLinearTolerance(float tolerance);
    float getProjectionLinearTolerance() const;
    void setProjectionAngularTolerance(float tolerance);
    float getProjectionAngularTolerance() const;
    // The current twist angle, and the swing angle (the turn of the swing-twist split), from the
    // actors' poses.
    float getTwist() const;
    float getSwingAngle() const;
};

// Null (reported) when neither actor is given, both are the same or a frame is not finite.
PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                       PxRigidActor* actor1, const PxTransform& localFrame1);
PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                           PxRigidActor* actor1, const PxTransform& localFrame1);
PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                 PxRigidActor* actor1, const PxTransform& localFrame1);
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                       PxRigidActor* actor1, const PxTransform& localFrame1);

struct PxConstraintInfo
{
    PxConstraint* constraint = nullptr;
    void* externalReference = nullptr;
    PxU32 type = 0;
};

class PxSimulationEventCallback
{
public:
    virtual ~PxSimulationEventCallback() = default;
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
};

// ---------------------------------------------------------------------------------------------
// Geometry

struct PxGeometryType
{
    enum Enum : int32_t
    {
        eSPHERE = 0,
        ePLANE = 1,
        eCAPSULE = 2,
        eBOX = 3,
        eCONVEXMESH = 4,
        eTRIANGLEMESH = 5,
        eHEIGHTFIELD = 6,
        eINVALID = -1
    };
};

class PxGeometry
{
public:
    PxGeometryType::Enum getType() const { return m_Type; }

protected:
    explicit PxGeometry(PxGeometryType::Enum type) : m_Type(type) {}
    PxGeometryType::Enum m_Type;
};

class PxBoxGeometry : public PxGeometry
{
public:
    explicit PxBoxGeometry(const PxVec3& halfExtents_ = PxVec3()) : PxGeometry(PxGeometryType::eBOX), halfExtents(halfExtents_) {}
    PxBoxGeometry(float hx, float hy, float hz) : PxBoxGeometry(PxVec3(hx, hy, hz)) {}
    PxVec3 halfExtents;
};

class PxSphereGeometry : public PxGeometry
{
public:
    explicit PxSphereGeometry(float radius_ = 0.0f) : PxGeometry(PxGeometryType::eSPHERE), radius(radius_) {}
    float radius;
};

// Lies along its local X axis; halfHeight is half the length of the cylinder part.
class PxCapsuleGeometry : public PxGeometry
{
public:
    PxCapsuleGeometry(float radius_ = 0.0f, float halfHeight_ = 0.0f)
        : PxGeometry(PxGeometryType::eCAPSULE), radius(radius_), halfHeight(halfHeight_)
    {
    }
    float radius;
    float halfHeight;
};

class PxConvexMesh;
class PxTriangleMesh;
class PxHeightField;
struct PxHeightFieldDesc;

// A height field on a shape: sample (row, column) lies at (row × rowScale, height × heightScale,
// column × columnScale) in the shape's frame, from its corner (0, 0). The shape holds a reference
// on the field. Scales must be finite and positive. Only static actors and kinematic bodies should
// hold one (Bullet's height fields have no mass).
class PxHeightFieldGeometry : public PxGeometry
{
public:
    PxHeightFieldGeometry(PxHeightField* field = nullptr, PxU8 flags = 0, float heightScale_ = 1.0f, float rowScale_ = 1.0f,
                          float columnScale_ = 1.0f)
        : PxGeometry(PxGeometryType::eHEIGHTFIELD), heightField(field), heightScale(heightScale_), rowScale(rowScale_),
          columnScale(columnScale_), heightFieldFlags(flags)
    {
    }
    PxHeightField* heightField;
    float heightScale;
    float rowScale;
    float columnScale;
    PxU8 heightFieldFlags;
};

// A mesh's scale on one shape. Only the scale vector is applied (no axis rotation): each axis must
// be finite and non-zero; a negative axis mirrors the mesh.
struct PxMeshScale
{
    PxVec3 scale{1.0f, 1.0f, 1.0f};
    PxQuat rotation;
    PxMeshScale() = default;
    PxMeshScale(const PxVec3& scale_, const PxQuat& rotation_) : scale(scale_), rotation(rotation_) {}
};

// A cooked convex hull on a shape, scaled per shape; the shape holds a reference on the mesh.
class PxConvexMeshGeometry : public PxGeometry
{
public:
    explicit PxConvexMeshGeometry(PxConvexMesh* mesh = nullptr, const PxMeshScale& scaling = PxMeshScale())
        : PxGeometry(PxGeometryType::eCONVEXMESH), scale(scaling), convexMesh(mesh)
    {
    }
    PxMeshScale scale;
    PxConvexMesh* convexMesh;
};

// A cooked triangle mesh on a shape, scaled per shape; the shape holds a reference on the mesh. Only
// static actors and kinematic bodies should hold one (Bullet's concave shapes have no mass).
class PxTriangleMeshGeometry : public PxGeometry
{
public:
    explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh = nullptr, const PxMeshScale& scaling = PxMeshScale(),
                                    PxU8 flags = 0)
        : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(scaling), meshFlags(flags), triangleMesh(mesh)
    {
    }
    PxMeshScale scale;
    PxU8 meshFlags;
    PxTriangleMesh* triangleMesh;
};

// ---------------------------------------------------------------------------------------------
// Objects

class PxPhysics;
class PxScene;
struct PxKitActorImpl;
struct PxKitShapeImpl;
struct PxKitSceneImpl;

struct PxCombineMode
{
    enum Enum : int32_t
    {
        eAVERAGE = 0,
        eMIN = 1,
        eMULTIPLY = 2,
        eMAX = 3,
        eN_VALUES = 4
    };
};

class PxMaterial
{
public:
    void setStaticFriction(float value) { m_StaticFriction = value; }
    float getStaticFriction() const { return m_StaticFriction; }
    void setDynamicFriction(float value) { m_DynamicFriction = value; }
    float getDynamicFriction() const { return m_DynamicFriction; }
    void setRestitution(float value) { m_Restitution = value; }
    float getRestitution() const { return m_Restitution; }
    // Values outside the enumeration are refused (reported, mode kept).
    void setFrictionCombineMode(PxCombineMode::Enum mode);
    PxCombineMode::Enum getFrictionCombineMode() const { return m_FrictionCombine; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode);
    PxCombineMode::Enum getRestitutionCombineMode() const { return m_RestitutionCombine; }
    // Leaves the physics object's material list at once; the memory lives while shapes use it.
    void release();

    void* userData = nullptr;

    // Layer internals.
    PxMaterial(PxPhysics& physics, PxU32 index) : m_Physics(&physics), m_Index(index) {}
    void AddShapeReference() { ++m_References; }
    void RemoveShapeReference();
    PxU32 GetIndex() const { return m_Index; }

private:
    PxPhysics* m_Physics;
    PxU32 m_Index;
    PxU32 m_References = 1; // the list's own, plus one per shape
    float m_StaticFriction = 0.0f;
    float m_DynamicFriction = 0.0f;
    float m_Restitution = 0.0f;
    PxCombineMode::Enum m_FrictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_RestitutionCombine = PxCombineMode::eAVERAGE;
};

class PxShape
{
public:
    void setSimulationFilterData(const PxFilterData& data);
    PxFilterData getSimulationFilterData() const;
    void setQueryFilterData(const PxFilterData& data);
    PxFilterData getQueryFilterData() const;
    void setLocalPose(const PxTransform& pose);
    PxTransform getLocalPose() const;
    void setFlags(PxShapeFlags flags);
    void setFlag(PxShapeFlag::Enum flag, bool value);
    PxShapeFlags getFlags() const;
    PxRigidActor* getActor() const;
    PxGeometryType::Enum getGeometryType() const;
    // The geometry when it is of that type; false (the argument untouched) otherwise.
    bool getBoxGeometry(PxBoxGeometry& geometry) const;
    bool getSphereGeometry(PxSphereGeometry& geometry) const;
    bool getCapsuleGeometry(PxCapsuleGeometry& geometry) const;
    bool getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const;
    bool getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const;
    // A new geometry of the shape's own type (the actor's compound is rebuilt); refused (reported)
    // for another type or invalid sizes.
    void setGeometry(const PxGeometry& geometry);
    // The contact offset becomes the box's Bullet margin (kept below half its smallest extent;
    // a sphere's or capsule's margin is its radius); refused (reported) unless finite and greater
    // than the rest offset. The rest offset is recorded: Bullet's contacts rest at zero separation.
    void setContactOffset(float offset);
    float getContactOffset() const;
    void setRestOffset(float offset);
    float getRestOffset() const;
    void setMaterials(PxMaterial* const* materials, PxU16 materialCount);
    PxU32 getNbMaterials() const;
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize) const;
    // Detaches the shape from its actor and frees it.
    void release();

    void* userData = nullptr;

    PxKitShapeImpl* m_Impl = nullptr; // layer internals
};

class PxActor
{
public:
    PxActorType::Enum getType() const;
    // Leaves the scene (as removeActor with wake-on-lost-touch) and frees the actor and its shapes.
    void release();
    PxScene* getScene() const;
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    PxActorFlags getActorFlags() const;

    void* userData = nullptr;

    PxKitActorImpl* m_Impl = nullptr; // layer internals

protected:
    PxActor() = default;
    ~PxActor() = default;
};

class PxRigidActor : public PxActor
{
public:
    PxTransform getGlobalPose() const;
    void setGlobalPose(const PxTransform& pose, bool autowake = true);
    // The shape is exclusive to this actor. Null when a material list is empty or the geometry
    // is invalid (non-positive or non-finite sizes). Made at its local pose (a non-finite one is
    // refused), it joins the actor's compound without the compound being rebuilt.
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
                         PxShapeFlags flags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                              PxShapeFlag::eVISUALIZATION,
                         const PxTransform& localPose = PxTransform());
    PxShape* createShape(const PxGeometry& geometry, PxMaterial& material,
                         PxShapeFlags flags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                              PxShapeFlag::eVISUALIZATION)
    {
        PxMaterial* list = &material;
        return createShape(geometry, &list, 1, flags);
    }
    // Detaches and frees the shape.
    void detachShape(PxShape& shape, bool wakeOnLostTouch = true);
    PxU32 getNbShapes() const;
    PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;

protected:
    PxRigidActor() = default;
    ~PxRigidActor() = default;
};

struct PxForceMode
{
    enum Enum : int32_t
    {
        eFORCE = 0,
        eIMPULSE = 1,
        eVELOCITY_CHANGE = 2,
        eACCELERATION = 3
    };
};

class PxRigidBody : public PxRigidActor
{
public:
    // Mass and mass-space inertia (a zero component is infinite inertia about that axis). A
    // kinematic body keeps them for when it turns dynamic.
    void setMass(float mass);
    float getMass() const;
    void setMassSpaceInertiaTensor(const PxVec3& inertia);
    PxVec3 getMassSpaceInertiaTensor() const;
    // The centre-of-mass frame in actor space (its rotation is the inertia's frame): the body
    // turns about it. Setting it keeps the actor's pose.
    void setCMassLocalPose(const PxTransform& pose);
    PxTransform getCMassLocalPose() const;
    void setLinearDamping(float damping);
    float getLinearDamping() const;
    void setAngularDamping(float damping);
    float getAngularDamping() const;
    // Angular speed above the cap is cut to it before each step (no cap until one is set). The
    // depenetration cap is recorded only: Bullet's solver has none.
    void setMaxAngularVelocity(float velocity);
    float getMaxAngularVelocity() const;
    void setMaxDepenetrationVelocity(float velocity);
    float getMaxDepenetrationVelocity() const;
    // Force and acceleration act over the next step; impulse and velocity change at once. Nothing
    // on a kinematic body or one outside a scene (reported).
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);

    // Inside the contact reports of fetchResults: the velocity the body began the step with, the one
    // it met its contacts with.
    PxVec3 getLinearVelocity() const;
    void setLinearVelocity(const PxVec3& velocity, bool autowake = true);

    // The per-call paths for a caller that keeps the checks addForce makes itself (a dynamic body
    // in a scene, not kinematic; a finite vector): they reach the body through its handle without
    // the actor, and wake it. The handle lives as long as the actor. While a scene simulates a
    // force takes the checked call, which refuses and reports.
    PxKitBody* getBodyHandle() const;
    static void addForceByHandle(PxKitBody* body, const PxVec3& force, bool impulse);
    static void setLinearVelocityByHandle(PxKitBody* body, const PxVec3& velocity);
    // getLinearVelocity through the handle (inside the contact reports, the step's start velocity).
    // Inline: a script's velocity read goes from its call straight to the body's three floats.
    static PxVec3 getLinearVelocityByHandle(const PxKitBody* body);

    PxVec3 getAngularVelocity() const;
    void setAngularVelocity(const PxVec3& velocity, bool autowake = true);
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    void setRigidBodyFlags(PxRigidBodyFlags flags);
    PxRigidBodyFlags getRigidBodyFlags() const;

protected:
    PxRigidBody() = default;
    ~PxRigidBody() = default;

private:
    static PxVec3 getLinearVelocityByHandleWhileReporting(const PxKitBody* body);
};

namespace pxkit
{
// What the velocity read by handle needs, kept by the layer (main thread): how many scenes are
// delivering their contact reports, and where a body keeps its linear velocity, three floats at the
// same place in every body (stored when a body is made, so before any handle exists).
struct BodyHandleReads
{
    PxU32 reportingSceneCount = 0;
    PxU32 linearVelocityOffset = 0;
};
extern BodyHandleReads g_BodyHandleReads;
} // namespace pxkit

inline PxVec3 PxRigidBody::getLinearVelocityByHandle(const PxKitBody* body)
{
    const pxkit::BodyHandleReads& reads = pxkit::g_BodyHandleReads;
    if (reads.reportingSceneCount != 0) [[unlikely]]
        return getLinearVelocityByHandleWhileReporting(body);
    // The body's own floats, read as floats: three loads straight into the caller's result.
    const float* v = reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(body) + reads.linearVelocityOffset);
    return PxVec3(v[0], v[1], v[2]);
}

class PxRigidDynamic : public PxRigidBody
{
public:
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();
    // A kinematic body in a scene reaches the target over the next step (its velocity is the
    // move over the step); refused (reported) otherwise. The target is forgotten after the step.
    void setKinematicTarget(const PxTransform& destination);
    bool getKinematicTarget(PxTransform& target) const;
    // The mass-normalised kinetic energy below which the body may sleep.
    void setSleepThreshold(float threshold);
    float getSleepThreshold() const;
    // Recorded per body; the scene's solver runs the largest position count of its bodies.
    void setSolverIterationCounts(PxU32 minPositionIterations, PxU32 minVelocityIterations = 1);
    void getSolverIterationCounts(PxU32& minPositionIterations, PxU32& minVelocityIterations) const;
};

struct PxSweepHit;
struct PxQueryFilterData;
class PxBatchQuery;
struct PxBatchQueryDesc;
class PxQueryFilterCallback;
using PxHitFlags = PxU16; // the hit flags, below

// Mass helpers over a body's simulation shapes (boxes, spheres and capsules with their exact
// mass properties, combined about their common centre).
struct PxRigidBodyExt
{
    // The given mass spread over the shapes by volume; the centre of mass is massLocalPose when
    // given, else the shapes' centroid. False (mass set, unit inertia, centre at the origin) when
    // the body has no simulation shape.
    static bool setMassAndUpdateInertia(PxRigidBody& body, float mass, const PxVec3* massLocalPose = nullptr);
    // The same with a density: the mass is the shapes' volume times it.
    static bool updateMassAndInertia(PxRigidBody& body, float density, const PxVec3* massLocalPose = nullptr);
    static void addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& position,
                              PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static void addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& position,
                                        PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static PxVec3 getVelocityAtPos(const PxRigidBody& body, const PxVec3& position);

    // Linear sweeps of the body's own spheres, boxes and capsules, each from its current global
    // pose, through the scene's sweep with the caller's flags and filter (the filter is where the
    // body leaves itself out); PxKitQueries.cpp. Single: the closest block of all the shapes, with
    // the index of the shape that found it.
    static bool linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, float distance, PxHitFlags outputFlags,
                                  PxSweepHit& closestHit, PxU32& shapeIndex, const PxQueryFilterData& filterData,
                                  PxQueryFilterCallback* filterCall, const void* cache, float inflation);
    // Multiple: the touches of all the shapes into the buffer, each with its shape's index,
    // touches farther than the closest block dropped; returns the count. overflow: a shape's
    // touches filled the buffer and more may be lost. blockingShapeIndex is -1 without a block.
    static PxU32 linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, float distance, PxHitFlags outputFlags,
                                     PxSweepHit* touchHitBuffer, PxU32* touchHitShapeIndices, PxU32 touchHitBufferSize,
                                     PxSweepHit& block, int32_t& blockingShapeIndex, bool& overflow,
                                     const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const void* cache,
                                     float inflation);
};

class PxRigidStatic : public PxRigidActor
{
};

// ---------------------------------------------------------------------------------------------
// Scene

struct PxSimulationStatistics
{
    PxU32 nbActiveConstraints = 0;
    PxU32 nbActiveDynamicBodies = 0;
    PxU32 nbActiveKinematicBodies = 0;
    PxU32 nbStaticBodies = 0;
    PxU32 nbDynamicBodies = 0; // kinematic bodies included
    PxU32 nbKinematicBodies = 0;
    PxU32 nbShapes = 0;
};

struct PxSceneFlag
{
    enum Enum : PxU32
    {
        eENABLE_ACTIVETRANSFORMS = 1 << 1,
        eENABLE_CCD = 1 << 2,
        eADAPTIVE_FORCE = 1 << 5,
        eENABLE_PCM = 1 << 9
    };
};
using PxSceneFlags = PxU32;

struct PxFrictionType
{
    enum Enum : int32_t
    {
        ePATCH = 0,
        eONE_DIRECTIONAL = 1,
        eTWO_DIRECTIONAL = 2
    };
};

struct PxPruningStructure
{
    enum Enum : int32_t
    {
        eNONE = 0,
        eDYNAMIC_AABB_TREE = 1,
        eSTATIC_AABB_TREE = 2
    };
};

struct PxSimulationOrder
{
    enum Enum : int32_t
    {
        eCOLLIDE_SOLVE = 0,
        eSOLVE_COLLIDE = 1
    };
};

struct PxSceneLimits
{
    PxU32 maxNbActors = 0, maxNbBodies = 0, maxNbStaticShapes = 0, maxNbDynamicShapes = 0, maxNbAggregates = 0,
          maxNbConstraints = 0, maxNbRegions = 0, maxNbObjectsPerRegion = 0;
};

struct PxBounds3
{
    PxVec3 minimum, maximum;
};

struct PxHitFlag
{
    enum Enum : PxU16
    {
        ePOSITION = 1 << 0,
        eDISTANCE = 1 << 1,
        eNORMAL = 1 << 2,
        eUV = 1 << 3,
        eMESH_BOTH_SIDES = 1 << 7,
        eMTD = 1 << 9
    };
};
using PxHitFlags = PxU16;

struct PxQueryHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxU32 faceIndex = 0xffffffffu;
};

struct PxLocationHit : PxQueryHit
{
    PxHitFlags flags = 0;
    PxVec3 position;
    PxVec3 normal;
    float distance = 3.4028235e38f;
};

struct PxRaycastHit : PxLocationHit
{
    float u = 0.0f, v = 0.0f;
};

struct PxShapeExt
{
    // The shape's world box on the actor's pose (Bullet's box, margins included), each half
    // extent scaled by the inflation about the centre.
    static PxBounds3 getWorldBounds(const PxShape& shape, const PxRigidActor& actor, float inflation = 1.0f);
    // The shape alone, on the actor's pose, against a ray of unit direction up to the distance:
    // the number of hits written (0 or 1). A ray that starts inside the shape hits it at distance 0
    // with the ray's origin as its point and the reversed direction as its normal.
    static PxU32 raycast(const PxShape& shape, const PxRigidActor& actor, const PxVec3& rayOrigin, const PxVec3& rayDir,
                         float maxDist, PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits);
};

#include "Runtime/Physics/Kit/PxKitQueries.h"
#include "Runtime/Physics/Kit/PxKitController.h"

class PxSceneDesc
{
public:
    // The kit's defaults for the scale; the physics manager fills every field it names itself.
    explicit PxSceneDesc(const PxTolerancesScale& scale)
        : tolerancesScale(scale), bounceThresholdVelocity(0.2f * scale.speed),
          contactCorrelationDistance(0.025f * scale.length), frictionOffsetThreshold(0.04f * scale.length),
          meshContactMargin(0.01f * scale.length)
    {
    }
    // Both the filter shader and the CPU dispatcher are required.
    bool isValid() const { return filterShader != nullptr && cpuDispatcher != nullptr; }

    PxVec3 gravity;
    PxSimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    // Not called by this layer (no contact modification, broad-phase or filter callbacks).
    void* contactModifyCallback = nullptr;
    void* ccdContactModifyCallback = nullptr;
    void* filterCallback = nullptr;
    void* broadPhaseCallback = nullptr;
    void* gpuDispatcher = nullptr;
    void* spuDispatcher = nullptr;
    PxSceneLimits limits;
    PxTolerancesScale tolerancesScale;
    float bounceThresholdVelocity;
    float contactCorrelationDistance;
    float frictionOffsetThreshold;
    float meshContactMargin;
    PxFrictionType::Enum frictionType = PxFrictionType::ePATCH;
    PxSceneFlags flags = PxSceneFlag::eENABLE_PCM;
    PxPruningStructure::Enum staticStructure = PxPruningStructure::eDYNAMIC_AABB_TREE;
    PxPruningStructure::Enum dynamicStructure = PxPruningStructure::eDYNAMIC_AABB_TREE;
    PxU32 dynamicTreeRebuildRateHint = 100;
    PxU32 solverBatchSize = 128;
    PxU32 nbContactDataBlocks = 0;
    PxU32 maxNbContactDataBlocks = 1 << 16;
    PxU32 contactReportStreamBufferSize = 8192;
    PxU32 ccdMaxPasses = 1;
    PxSimulationOrder::Enum simulationOrder = PxSimulationOrder::eCOLLIDE_SOLVE;
    float wakeCounterResetValue = 0.4f;
    PxBounds3 sanityBounds{PxVec3(-1e30f), PxVec3(1e30f)};
    void* userData = nullptr;
};

class PxScene
{
public:
    // The actor takes part in the next step. An actor already in a scene is refused (reported).
    void addActor(PxActor& actor);
    // Pairs the actor touched are reported lost at the next fetchResults (flagged as removed);
    // with wakeOnLostTouch the bodies that touched it wake.
    void removeActor(PxActor& actor, bool wakeOnLostTouch = true);
    PxU32 getNbActors(PxActorTypeSelectionFlags types) const;
    PxU32 getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;

    // Submits the step as one task through the CPU dispatcher; the completion task (may be
    // null) runs after it. False (reported) while a step is pending or for a step <= 0.
    bool simulate(float elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr,
                  PxU32 scratchMemBlockSize = 0, bool controlSimulation = true);
    // False when no step is pending, or without block while the step still runs. Otherwise
    // waits, delivers the step's events to the callback and returns true.
    bool fetchResults(bool block = false, PxU32* errorState = nullptr);
    bool checkResults(bool block = false);

    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const;
    void setBounceThresholdVelocity(float velocity);
    float getBounceThresholdVelocity() const;
    void setSimulationEventCallback(PxSimulationEventCallback* callback);
    PxSimulationEventCallback* getSimulationEventCallback() const;
    void getSimulationStatistics(PxSimulationStatistics& statistics) const;
    // The description's flags; only continuous collision is read by this layer, which sweeps
    // nothing yet (the flag is kept for the shapes that ask for it).
    PxSceneFlags getFlags() const;
    PxTaskManager* getTaskManager() const;
    PxPhysics& getPhysics() const;
    void release();

    // Scene queries (PxKitQueries.h): false for non-finite input or a negative distance.
    bool raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxRaycastCallback& hitCall,
                 PxHitFlags hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL,
                 const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr,
                 const void* cache = nullptr) const;
    bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, float distance,
               PxSweepCallback& hitCall, PxHitFlags hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL,
               const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr,
               const void* cache = nullptr, float inflation = 0.0f) const;
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                 const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr) const;
    // A batched query over the description's buffers (PxKitVehicles.h); null (reported) for an
    // invalid description.
    PxBatchQuery* createBatchQuery(const PxBatchQueryDesc& desc);

    void* userData = nullptr;

    PxKitSceneImpl* m_Impl = nullptr; // layer internals
};

// ---------------------------------------------------------------------------------------------
// Physics object

struct PxKitPhysicsImpl;
class PxInputData;

class PxPhysics
{
public:
    // Null (reported) for an invalid description.
    PxScene* createScene(const PxSceneDesc& desc);
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    // Null once 65535 materials exist.
    PxMaterial* createMaterial(float staticFriction, float dynamicFriction, float restitution);
    PxU32 getNbMaterials() const;
    // The live materials in index order (material 0 first).
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    // Meshes read back from cooked bytes (PxKitMeshes.cpp); null (reported) for bytes that are not
    // one whole, consistent cooked mesh of that kind.
    PxConvexMesh* createConvexMesh(PxInputData& stream);
    PxTriangleMesh* createTriangleMesh(PxInputData& stream);
    PxU32 getNbConvexMeshes() const;
    PxU32 getNbTriangleMeshes() const;
    // A height field of the description's samples (PxKitHeightFields.cpp); null (reported) for an
    // invalid description or before height fields are registered.
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc);
    PxU32 getNbHeightFields() const;
    const PxTolerancesScale& getTolerancesScale() const;
    PxFoundation& getFoundation() const;
    // Releases what is left: scenes, actors, materials, meshes.
    void release();

    PxKitPhysicsImpl* m_Impl = nullptr; // layer internals
};

constexpr PxU32 kPxMaxMaterialCount = 65535;

// Null (reported) on a version other than PX_PHYSICS_VERSION, or when a physics object exists.
PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale);

// Height-field support: registered with the physics object before any height field is made.
void PxRegisterHeightFields(PxPhysics& physics);
bool PxHeightFieldsRegistered(const PxPhysics& physics);
// Whether the pointer names a height field of the live physics object.
bool PxKitIsLiveHeightField(const void* field);

// ---------------------------------------------------------------------------------------------
// Extensions: the joints and helpers library, opened once per physics object.

// False (reported) when the extensions are open already.
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();
bool PxExtensionsOpen();

// ---------------------------------------------------------------------------------------------
// Cooking: the object that turns meshes into collision data (its cookers and the meshes they make
// are in PxKitMeshes.h).

struct PxPlatform
{
    enum Enum : int32_t
    {
        ePC = 0,
        eXENON = 1,
        ePLAYSTATION3 = 2,
        eARM = 3
    };
};

struct PxMeshPreprocessingFlag
{
    enum Enum : PxU32
    {
        eWELD_VERTICES = 1 << 0,
        eREMOVE_UNREFERENCED_VERTICES = 1 << 1,
        eREMOVE_DUPLICATED_TRIANGLES = 1 << 2,
        eDISABLE_CLEAN_MESH = 1 << 3,
        eDISABLE_ACTIVE_EDGES_PRECOMPUTE = 1 << 4
    };
};
using PxMeshPreprocessingFlags = PxU32;

struct PxMeshCookingHint
{
    enum Enum : int32_t
    {
        eSIM_PERFORMANCE = 0,
        eCOOKING_PERFORMANCE = 1
    };
};

struct PxCookingParams
{
    // The kit's defaults for the scale.
    explicit PxCookingParams(const PxTolerancesScale& sc)
        : skinWidth(0.025f * sc.length), areaTestEpsilon(0.06f * sc.length * sc.length), scale(sc)
    {
    }

    PxPlatform::Enum targetPlatform = PxPlatform::ePC;
    float skinWidth;
    float areaTestEpsilon;
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
    PxTolerancesScale scale;
    PxMeshPreprocessingFlags meshPreprocessParams = 0;
    PxMeshCookingHint::Enum meshCookingHint = PxMeshCookingHint::eSIM_PERFORMANCE;
    float meshSizePerformanceTradeOff = 0.55f;
    float meshWeldTolerance = 0.0f;
};

class PxOutputStream;
struct PxConvexMeshDesc;
struct PxTriangleMeshDesc;

class PxCooking
{
public:
    const PxCookingParams& getParams() const { return m_Params; }
    // Refused (reported, parameters kept) for a non-positive scale or a negative skin width.
    void setParams(const PxCookingParams& params);
    void release();
    // The cookers (PxKitMeshes.cpp): write the cooked form to the stream; false (reported, nothing
    // written) for a description they refuse or a hull they cannot make.
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const;
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const;

    explicit PxCooking(const PxCookingParams& params) : m_Params(params) {}

private:
    PxCookingParams m_Params;
};

// Null (reported) on a version other than PX_PHYSICS_VERSION or a foundation that is not the live one.
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);

// ---------------------------------------------------------------------------------------------
// What the layer was asked, counted per process for tests and benchmarks that check the engine
// calls the kit no more than it must: steps started, gravity writes and simulation filter writes.
// Main thread (the calls counted are main-thread calls).
struct PxKitCallCounts
{
    uint64_t simulate = 0;
    uint64_t setGravity = 0;
    uint64_t setSimulationFilterData = 0;
};
PxKitCallCounts& PxKitGetCallCounts();

#include "Runtime/Physics/Kit/PxKitMeshes.h"
#include "Runtime/Physics/Kit/PxKitVehicles.h"
