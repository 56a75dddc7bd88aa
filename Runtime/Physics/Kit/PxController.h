#pragma once
// The kit layer's character controllers: a manager per scene and capsule controllers, each a
// kinematic actor in the scene whose one capsule shape collides like any other shape. A move is
// sweep-and-slide on the scene's sweeps (PxKitQueries.h): an optional depenetration pass, then
// a lift by the step offset, a sideways pass of at most a few slides, and a drop by the lift plus
// the downward motion. Walls are met with their horizontal normal (so the rounded bottom never
// climbs what the step offset does not), ground steeper than the slope limit undoes the lift.
// The contact offset is the skin kept between the capsule and what it touches. Hits are
// reported to the description's report callback while the move runs; other controllers are
// filtered by the controller filter. Positions (the capsule centre) are kept in double
// precision. Up is +Y. Main thread only; a move allocates nothing.
#include "Runtime/Physics/Kit/PxKit.h"

#include <vector>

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

struct PxControllerNonWalkableMode
{
    enum Enum : int32_t
    {
        ePREVENT_CLIMBING = 0,
        ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1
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

// Whether two controllers collide during a move of the first.
class PxControllerFilterCallback
{
public:
    virtual bool filter(const PxController& a, const PxController& b) = 0;

protected:
    ~PxControllerFilterCallback() = default;
};

struct PxControllerFilters
{
    explicit PxControllerFilters(const PxFilterData* filterData = nullptr, PxQueryFilterCallback* callback = nullptr,
                                 PxControllerFilterCallback* cctFilter = nullptr)
        : mFilterData(filterData), mFilterCallback(callback), mCCTFilterCallback(cctFilter)
    {
    }
    const PxFilterData* mFilterData;
    PxQueryFilterCallback* mFilterCallback;
    PxQueryFlags mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    PxControllerFilterCallback* mCCTFilterCallback;
};

// No obstacles exist in this layer; the argument is accepted and ignored.
class PxObstacleContext;

class PxCapsuleControllerDesc
{
public:
    PxCapsuleControllerDesc() { setToDefault(); }
    void setToDefault();
    // The kit's checks: contact offset > 0, step offset >= 0, slope limit >= 0, a material,
    // radius > 0, height > 0, step offset <= height + 2 radius, all finite.
    bool isValid() const;

    PxExtendedVec3 position;
    PxVec3 upDirection;
    float slopeLimit = 0.0f; // cosine of the steepest walkable slope
    float invisibleWallHeight = 0.0f;
    float maxJumpHeight = 0.0f;
    float contactOffset = 0.0f;
    float stepOffset = 0.0f;
    float density = 0.0f;
    float scaleCoeff = 0.0f;
    float volumeGrowth = 0.0f;
    PxUserControllerHitReport* reportCallback = nullptr;
    void* behaviorCallback = nullptr;
    PxControllerNonWalkableMode::Enum nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    PxMaterial* material = nullptr;
    bool registerDeletionListener = true;
    void* userData = nullptr;
    float radius = 0.0f;
    float height = 0.0f; // the cylinder part
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
};

class PxControllerManager;

class PxController
{
public:
    // Leaves the manager and releases the actor with its shape.
    void release();
    PxControllerCollisionFlags move(const PxVec3& disp, float minDist, float elapsedTime, const PxControllerFilters& filters,
                                    const PxObstacleContext* obstacles = nullptr);
    // False (nothing changed) for a non-finite position.
    bool setPosition(const PxExtendedVec3& position);
    const PxExtendedVec3& getPosition() const { return m_Position; }
    PxRigidDynamic* getActor() const { return m_Actor; }
    void setStepOffset(float offset);
    float getStepOffset() const { return m_StepOffset; }
    void setContactOffset(float offset);
    float getContactOffset() const { return m_ContactOffset; }
    void invalidateCache() {}
    void* getUserData() const { return m_UserData; }
    // Refused (kept) unless finite and > 0.
    bool setRadius(float radius);
    bool setHeight(float height);
    float getRadius() const { return m_Radius; }
    float getHeight() const { return m_Height; }
    float getSlopeLimit() const { return m_SlopeLimit; }
    PxControllerManager& getManager() const { return *m_Manager; }

    // Layer internals.
    PxController(PxControllerManager& manager, const PxCapsuleControllerDesc& desc, PxRigidDynamic& actor, PxShape& shape);
    PxShape* GetShape() const { return m_Shape; }

private:
    friend struct PxKitControllerMove;
    void PlaceActor();

    PxControllerManager* m_Manager;
    PxRigidDynamic* m_Actor;
    PxShape* m_Shape;
    PxExtendedVec3 m_Position;
    PxUserControllerHitReport* m_Report;
    void* m_UserData;
    float m_Radius;
    float m_Height;
    float m_StepOffset;
    float m_ContactOffset;
    float m_SlopeLimit;
};

using PxCapsuleController = PxController;

class PxControllerManager
{
public:
    // Null (reported) for an invalid description.
    PxController* createController(const PxCapsuleControllerDesc& desc);
    PxU32 getNbControllers() const { return static_cast<PxU32>(m_Controllers.size()); }
    PxController* getController(PxU32 index) const { return index < m_Controllers.size() ? m_Controllers[index] : nullptr; }
    // One switch for all the manager's controllers: the depenetration pass at the start of a move.
    void setOverlapRecoveryModule(bool flag) { m_OverlapRecovery = flag; }
    bool getOverlapRecoveryModule() const { return m_OverlapRecovery; }
    // Releases every controller still made by it.
    void release();
    PxScene& getScene() const { return *m_Scene; }

    // Layer internals.
    explicit PxControllerManager(PxScene& scene) : m_Scene(&scene) {}
    PxController* ControllerOf(const PxRigidActor* actor) const;
    void Forget(PxController& controller);

private:
    PxScene* m_Scene;
    std::vector<PxController*> m_Controllers;
    bool m_OverlapRecovery = true;
};

PxControllerManager* PxCreateControllerManager(PxScene& scene);
