#include "Runtime/Physics/Kit/PxController.h"
#include "Runtime/Physics/Kit/PxKitInternal.h"

#include <algorithm>
#include <cmath>

namespace
{
// The kit capsule lies along X: a quarter turn about Z stands it along +Y.
const PxQuat kCctUpright(0.0f, 0.0f, -0.70710678f, 0.70710678f);
// What a pass leaves between the skin and the surface it stopped at, so the next sweep does not
// start touching it.
constexpr float kCctGap = 1e-4f;
constexpr int kCctSideIterations = 4;
constexpr int kCctRecoveryIterations = 4;
constexpr float kCctTiny = 1e-6f;

bool CctFinite(const PxVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool CctFinite(const PxExtendedVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float CctLength(const PxVec3& v)
{
    return std::sqrt(v.dot(v));
}

PxVec3 CctToFloat(const PxExtendedVec3& v)
{
    return PxVec3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

void CctAdd(PxExtendedVec3& position, const PxVec3& delta)
{
    position.x += delta.x;
    position.y += delta.y;
    position.z += delta.z;
}

bool CctPositiveFinite(float value)
{
    return std::isfinite(value) && value > 0.0f;
}
} // namespace

// ---- Description

void PxCapsuleControllerDesc::setToDefault()
{
    position = PxExtendedVec3();
    upDirection = PxVec3(0.0f, 1.0f, 0.0f);
    slopeLimit = 0.707f;
    invisibleWallHeight = 0.0f;
    maxJumpHeight = 0.0f;
    contactOffset = 0.1f;
    stepOffset = 0.5f;
    density = 10.0f;
    scaleCoeff = 0.8f;
    volumeGrowth = 1.5f;
    reportCallback = nullptr;
    behaviorCallback = nullptr;
    nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    material = nullptr;
    registerDeletionListener = true;
    userData = nullptr;
    radius = 0.0f;
    height = 0.0f;
    climbingMode = PxCapsuleClimbingMode::eEASY;
}

bool PxCapsuleControllerDesc::isValid() const
{
    // Written so that a NaN fails every comparison.
    return CctPositiveFinite(contactOffset) && std::isfinite(stepOffset) && stepOffset >= 0.0f && std::isfinite(slopeLimit) &&
           slopeLimit >= 0.0f && material != nullptr && CctPositiveFinite(radius) && CctPositiveFinite(height) &&
           stepOffset <= height + 2.0f * radius && CctFinite(position);
}

// ---- Manager

PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    return pxkit::New<PxControllerManager>("PxControllerManager", scene);
}

PxController* PxControllerManager::createController(const PxCapsuleControllerDesc& desc)
{
    if (!desc.isValid())
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxControllerManager::createController: invalid controller description",
                      __FILE__, __LINE__);
        return nullptr;
    }
    PxPhysics& physics = m_Scene->getPhysics();
    PxRigidDynamic* actor = physics.createRigidDynamic(PxTransform(CctToFloat(desc.position)));
    if (actor == nullptr)
        return nullptr;
    actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    PxMaterial* material = desc.material;
    PxShape* shape = actor->createShape(PxCapsuleGeometry(desc.radius, desc.height * 0.5f), &material, 1,
                                        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                            PxShapeFlag::eVISUALIZATION,
                                        PxTransform(PxVec3(), kCctUpright));
    if (shape == nullptr)
    {
        actor->release();
        return nullptr;
    }
    shape->setContactOffset(desc.contactOffset);
    PxController* controller = pxkit::New<PxController>("PxController", *this, desc, *actor, *shape);
    if (controller == nullptr)
    {
        actor->release();
        return nullptr;
    }
    m_Scene->addActor(*actor);
    m_Controllers.push_back(controller);
    return controller;
}

PxController* PxControllerManager::ControllerOf(const PxRigidActor* actor) const
{
    for (PxController* controller : m_Controllers)
        if (controller->getActor() == actor)
            return controller;
    return nullptr;
}

void PxControllerManager::Forget(PxController& controller)
{
    m_Controllers.erase(std::remove(m_Controllers.begin(), m_Controllers.end(), &controller), m_Controllers.end());
}

void PxControllerManager::release()
{
    while (!m_Controllers.empty())
        m_Controllers.back()->release();
    pxkit::Delete(this);
}

// ---- Controller

PxController::PxController(PxControllerManager& manager, const PxCapsuleControllerDesc& desc, PxRigidDynamic& actor,
                           PxShape& shape)
    : m_Manager(&manager), m_Actor(&actor), m_Shape(&shape), m_Position(desc.position), m_Report(desc.reportCallback),
      m_UserData(desc.userData), m_Radius(desc.radius), m_Height(desc.height), m_StepOffset(desc.stepOffset),
      m_ContactOffset(desc.contactOffset), m_SlopeLimit(desc.slopeLimit)
{
}

void PxController::release()
{
    m_Manager->Forget(*this);
    m_Actor->release();
    pxkit::Delete(this);
}

void PxController::PlaceActor()
{
    m_Actor->setGlobalPose(PxTransform(CctToFloat(m_Position)));
}

bool PxController::setPosition(const PxExtendedVec3& position)
{
    if (!CctFinite(position))
        return false;
    m_Position = position;
    PlaceActor();
    return true;
}

void PxController::setStepOffset(float offset)
{
    if (std::isfinite(offset) && offset >= 0.0f)
        m_StepOffset = offset;
}

void PxController::setContactOffset(float offset)
{
    if (!CctPositiveFinite(offset))
        return;
    m_ContactOffset = offset;
    m_Shape->setContactOffset(offset);
}

bool PxController::setRadius(float radius)
{
    if (!CctPositiveFinite(radius))
        return false;
    m_Radius = radius;
    m_Shape->setGeometry(PxCapsuleGeometry(m_Radius, m_Height * 0.5f));
    return true;
}

bool PxController::setHeight(float height)
{
    if (!CctPositiveFinite(height))
        return false;
    m_Height = height;
    m_Shape->setGeometry(PxCapsuleGeometry(m_Radius, m_Height * 0.5f));
    return true;
}

// ---- Move

// One move's state: the filters, the capsule grown by the skin, and the hit reports.
struct PxKitControllerMove final : PxQueryFilterCallback
{
    PxKitControllerMove(PxController& controller_, const PxControllerFilters& filters_)
        : controller(controller_), filters(filters_), scene(controller_.m_Manager->getScene())
    {
        if (filters.mFilterData != nullptr)
            queryData.data = *filters.mFilterData;
        queryData.flags = static_cast<PxQueryFlags>((filters.mFilterFlags | PxQueryFlag::ePREFILTER) & ~PxQueryFlag::ePOSTFILTER &
                                                    ~PxQueryFlag::eANY_HIT & ~PxQueryFlag::eNO_BLOCK);
    }

    PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor,
                                   PxHitFlags& hitFlags) override
    {
        if (shape == controller.m_Shape || (shape != nullptr && (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0))
            return PxQueryHitType::eNONE;
        if (PxController* other = controller.m_Manager->ControllerOf(actor))
            if (filters.mCCTFilterCallback != nullptr && !filters.mCCTFilterCallback->filter(controller, *other))
                return PxQueryHitType::eNONE;
        if (filters.mFilterCallback != nullptr && (filters.mFilterFlags & PxQueryFlag::ePREFILTER) != 0 &&
            filters.mFilterCallback->preFilter(data, shape, actor, hitFlags) == PxQueryHitType::eNONE)
            return PxQueryHitType::eNONE;
        return PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }

    bool Sweep(const PxExtendedVec3& from, const PxVec3& dir, float distance, PxSweepHit& hit, float skin)
    {
        const PxCapsuleGeometry geometry(controller.m_Radius + skin, controller.m_Height * 0.5f);
        PxSweepBuffer result;
        if (!scene.sweep(geometry, PxTransform(CctToFloat(from), kCctUpright), dir, distance, result,
                         PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL, queryData, this) ||
            !result.hasBlock)
            return false;
        hit = result.block;
        return true;
    }

    void ReportHit(const PxSweepHit& hit, const PxVec3& dir, float length)
    {
        PxUserControllerHitReport* report = controller.m_Report;
        if (report == nullptr)
            return;
        if (PxController* other = controller.m_Manager->ControllerOf(hit.actor))
        {
            PxControllersHit record;
            Fill(record, hit, dir, length);
            record.other = other;
            report->onControllerHit(record);
            return;
        }
        PxControllerShapeHit record;
        Fill(record, hit, dir, length);
        record.shape = hit.shape;
        record.actor = hit.actor;
        report->onShapeHit(record);
    }

    void Fill(PxControllerHit& record, const PxSweepHit& hit, const PxVec3& dir, float length)
    {
        record.controller = &controller;
        record.worldPos = PxExtendedVec3(hit.position.x, hit.position.y, hit.position.z);
        record.worldNormal = hit.normal;
        record.dir = dir;
        record.length = length;
    }

    // Moves along the axis as far as nothing blocks; the distance moved, hit tells whether it met
    // something.
    float Straight(PxExtendedVec3& position, const PxVec3& dir, float distance, bool& hitSomething, PxSweepHit& hit)
    {
        hitSomething = false;
        if (!(distance > kCctTiny))
            return 0.0f;
        if (!Sweep(position, dir, distance, hit, controller.m_ContactOffset))
        {
            CctAdd(position, dir * distance);
            return distance;
        }
        hitSomething = true;
        const float advance = std::max(hit.distance - kCctGap, 0.0f);
        CctAdd(position, dir * advance);
        ReportHit(hit, dir, distance);
        return advance;
    }

    // The sideways motion with slides along what it meets, met by its horizontal normal.
    bool Sideways(PxExtendedVec3& position, PxVec3 motion)
    {
        bool blocked = false;
        const PxVec3 wanted = motion;
        for (int i = 0; i < kCctSideIterations; ++i)
        {
            const float length = CctLength(motion);
            if (!(length > kCctTiny))
                break;
            const PxVec3 dir = motion * (1.0f / length);
            PxSweepHit hit;
            if (!Sweep(position, dir, length, hit, controller.m_ContactOffset))
            {
                CctAdd(position, motion);
                break;
            }
            blocked = true;
            const float advance = std::max(hit.distance - kCctGap, 0.0f);
            CctAdd(position, dir * advance);
            ReportHit(hit, dir, length);
            motion = dir * (length - advance);
            PxVec3 normal(hit.normal.x, 0.0f, hit.normal.z);
            const float normalLength = CctLength(normal);
            if (!(normalLength > kCctTiny))
                break;
            normal = normal * (1.0f / normalLength);
            motion = motion - normal * motion.dot(normal);
            if (!(motion.dot(wanted) > 0.0f))
                break;
        }
        return blocked;
    }

    // Pushes the capsule out of what it starts inside of, by the penetration the sweeps report.
    void RecoverFromOverlaps(PxExtendedVec3& position)
    {
        for (int i = 0; i < kCctRecoveryIterations; ++i)
        {
            const PxCapsuleGeometry geometry(controller.m_Radius, controller.m_Height * 0.5f);
            PxSweepBuffer result;
            if (!scene.sweep(geometry, PxTransform(CctToFloat(position), kCctUpright), PxVec3(0.0f, 1.0f, 0.0f), 0.0f, result,
                             PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eMTD, queryData,
                             this) ||
                !result.hasBlock || !(result.block.distance < 0.0f) || !CctFinite(result.block.normal))
                return;
            CctAdd(position, result.block.normal * (kCctGap - result.block.distance));
        }
    }

    PxControllerCollisionFlags Run(PxExtendedVec3& position, const PxVec3& disp, float lift)
    {
        PxControllerCollisionFlags flags = 0;
        const PxVec3 up(0.0f, 1.0f, 0.0f);
        const float rise = disp.y > 0.0f ? disp.y : 0.0f;
        const float fall = disp.y < 0.0f ? -disp.y : 0.0f;
        const PxVec3 side(disp.x, 0.0f, disp.z);
        bool hitSomething = false;
        PxSweepHit hit;
        const float raised = Straight(position, up, rise + lift, hitSomething, hit);
        if (hitSomething && rise > 0.0f)
            flags |= PxControllerCollisionFlag::eCOLLISION_UP;
        const float lifted = std::max(raised - rise, 0.0f);
        if (Sideways(position, side))
            flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
        // Twice the gap more, so a capsule resting at the gap finds its ground again.
        Straight(position, -up, fall + lifted + 2.0f * kCctGap, hitSomething, hit);
        if (hitSomething)
        {
            flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
            lastGroundNormalY = hit.normal.y;
        }
        else
            lastGroundNormalY = 1.0f;
        return flags;
    }

    PxController& controller;
    const PxControllerFilters& filters;
    PxScene& scene;
    PxQueryFilterData queryData;
    float lastGroundNormalY = 1.0f;
};

PxControllerCollisionFlags PxController::move(const PxVec3& disp, float minDist, float, const PxControllerFilters& filters,
                                              const PxObstacleContext*)
{
    // A displacement whose length overflows is refused like a NaN one.
    const float length = CctLength(disp);
    if (!CctFinite(disp) || !std::isfinite(length) || !(length >= minDist) || !(length > 0.0f))
        return 0;
    PxKitControllerMove run(*this, filters);
    PxExtendedVec3 position = m_Position;
    if (m_Manager->getOverlapRecoveryModule())
        run.RecoverFromOverlaps(position);
    const PxExtendedVec3 start = position;
    const bool sideways = disp.x != 0.0f || disp.z != 0.0f;
    PxControllerCollisionFlags flags = run.Run(position, disp, sideways ? m_StepOffset : 0.0f);
    // Ground steeper than the slope limit is not climbed: the move is made again without the
    // step lift, so the slope is met as a wall.
    if (sideways && m_StepOffset > 0.0f && run.lastGroundNormalY < m_SlopeLimit &&
        position.y > start.y + std::max(disp.y, 0.0f) + kCctGap)
    {
        position = start;
        flags = run.Run(position, disp, 0.0f);
    }
    if (CctFinite(position))
    {
        m_Position = position;
        PlaceActor();
    }
    return flags;
}
