#pragma once
// The kit's character controllers, our own (Bullet's kinematic character has another model: its
// own gravity and a walk direction): a capsule standing along +Y on a kinematic actor whose one
// shape takes part in the scene like any other. A move is sweep-and-slide over the scene's capsule
// sweeps in three passes (up by the step offset, sideways, down by the step offset and the move's
// fall), each at most a few slides, with the contact offset kept as skin. Flags: 1 a side was
// hit, 2 something above, 4 the ground below; a move with no downward part meets no ground but
// the top of a step it climbed. Hits go to the description's report callback as
// they are found. Main thread only; a move reads the scene, so never while it simulates.
// Included by PxKit.h after the queries.

struct PxExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
    PxExtendedVec3() = default;
    PxExtendedVec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
};

struct PxControllerCollisionFlag
{
    enum Enum : PxU8
    {
        eCOLLISION_SIDES = 1 << 0,
        eCOLLISION_UP = 1 << 1,
        eCOLLISION_DOWN = 1 << 2
    };
};
using PxControllerCollisionFlags = PxU8;

struct PxCapsuleClimbingMode
{
    enum Enum : int32_t
    {
        eEASY = 0,
        eCONSTRAINED = 1
    };
};

class PxController;

struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal;
    PxVec3 dir;
    float length = 0.0f;
};

struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xffffffffu;
};

struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

class PxUserControllerHitReport
{
public:
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;

protected:
    ~PxUserControllerHitReport() = default;
};

// Whether two controllers collide during a move.
class PxControllerFilterCallback
{
public:
    virtual bool filter(const PxController& a, const PxController& b) = 0;

protected:
    ~PxControllerFilterCallback() = default;
};

struct PxControllerFilters
{
    const PxFilterData* mFilterData = nullptr;
    PxQueryFilterCallback* mFilterCallback = nullptr;
    PxQueryFlags mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    PxControllerFilterCallback* mCCTFilterCallback = nullptr;
};

class PxCapsuleControllerDesc
{
public:
    // The kit's checks: contact offset > 0, step offset >= 0, slope limit >= 0, a material,
    // radius > 0, height > 0, step offset <= height + 2 x radius, every value finite.
    bool isValid() const;

    PxExtendedVec3 position; // the capsule's centre
    PxVec3 upDirection{0.0f, 1.0f, 0.0f};
    float slopeLimit = 0.707f; // cosine of the steepest walkable slope
    float invisibleWallHeight = 0.0f;
    float maxJumpHeight = 0.0f;
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    float density = 10.0f;
    float scaleCoeff = 0.8f;
    float volumeGrowth = 1.5f;
    PxUserControllerHitReport* reportCallback = nullptr;
    const void* behaviorCallback = nullptr;
    int32_t nonWalkableMode = 0;
    PxMaterial* material = nullptr;
    bool registerDeletionListener = true;
    void* userData = nullptr;
    float radius = 0.0f;
    float height = 0.0f; // the cylinder between the caps
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
};

class PxControllerManager;
struct PxKitControllerImpl;
struct PxKitControllerManagerImpl;

class PxController
{
public:
    // Moves by the displacement unless it is shorter than minDist; the collision flags.
    PxControllerCollisionFlags move(const PxVec3& disp, float minDist, float elapsedTime, const PxControllerFilters& filters,
                                    const void* obstacles = nullptr);
    bool setPosition(const PxExtendedVec3& position);
    const PxExtendedVec3& getPosition() const;
    PxRigidDynamic* getActor() const;
    void setStepOffset(float offset);
    float getStepOffset() const;
    void setContactOffset(float offset);
    float getContactOffset() const;
    void invalidateCache() {}
    void* getUserData() const;
    bool setRadius(float radius);
    float getRadius() const;
    bool setHeight(float height);
    float getHeight() const;
    // Leaves the manager and the scene; its actor and shape go with it.
    void release();

    PxKitControllerImpl* m_Impl = nullptr; // layer internals
};

class PxControllerManager
{
public:
    // Null when the description fails its checks.
    PxController* createController(const PxCapsuleControllerDesc& desc);
    PxU32 getNbControllers() const;
    // Whether a move first pushes its capsule out of what it starts inside, along each shape's
    // penetration (all controllers; on by default). Without it such a capsule moves only away.
    void setOverlapRecoveryModule(bool on);
    // Releases every controller, then the manager.
    void release();

    PxKitControllerManagerImpl* m_Impl = nullptr; // layer internals
};

PxControllerManager* PxCreateControllerManager(PxScene& scene);
