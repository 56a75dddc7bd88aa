// Character controllers over the layer's own capsule sweeps: a kinematic actor per controller,
// moved by sweep-and-slide as PxKitController.h describes.
#include "Runtime/Physics/Kit/PxKit.h"
#include "Runtime/Physics/Kit/PxKitInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

struct PxKitControllerManagerImpl
{
    PxScene* scene = nullptr;
    bool overlapRecovery = true;
    std::vector<PxController*> controllers;
};

struct PxKitControllerImpl
{
    PxControllerManager* manager = nullptr;
    PxRigidDynamic* actor = nullptr;
    PxShape* shape = nullptr;
    PxExtendedVec3 position;
    float radius = 0.0f;
    float height = 0.0f;
    float stepOffset = 0.0f;
    float contactOffset = 0.0f;
    float slopeLimit = 0.0f;
    PxUserControllerHitReport* report = nullptr;
    void* userData = nullptr;
};

namespace
{
constexpr int kSlidesPerPass = 4;
constexpr PxU32 kMoveTouches = 32;
// The capsule's axis is the shape's local x: a quarter turn about z stands it along +Y.
const PxQuat kStanding(0.0f, 0.0f, 0.70710678f, 0.70710678f);

bool Finite(float v)
{
    return std::isfinite(v);
}

PxVec3 ToFloat(const PxExtendedVec3& p)
{
    return PxVec3(float(p.x), float(p.y), float(p.z));
}

float Length(const PxVec3& v)
{
    return std::sqrt(v.dot(v));
}

// The caller's filter, with the controller's own actor always left out and every shape that
// passes kept as a touch, so the move sees all it meets and picks for itself.
class MoveFilter final : public PxQueryFilterCallback
{
public:
    MoveFilter(const PxRigidActor* own, PxQueryFilterCallback* user) : m_Own(own), m_User(user) {}
    PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& flags) override
    {
        if (actor == m_Own)
            return PxQueryHitType::eNONE;
        if (m_User != nullptr && m_User->preFilter(data, shape, actor, flags) == PxQueryHitType::eNONE)
            return PxQueryHitType::eNONE;
        return PxQueryHitType::eTOUCH;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eTOUCH; }

private:
    const PxRigidActor* m_Own;
    PxQueryFilterCallback* m_User;
};

PxController* ControllerOfActor(const PxKitControllerManagerImpl& manager, const PxRigidActor* actor)
{
    for (PxController* controller : manager.controllers)
        if (controller->m_Impl->actor == actor)
            return controller;
    return nullptr;
}

enum class Pass
{
    kUp,
    kSide,
    kDown
};

struct PendingHit
{
    PxSweepHit hit;
    PxVec3 dir;
    float length;
};

struct MoveContext
{
    PxController& self;
    PxKitControllerImpl& impl;
    const PxControllerFilters& filters;
    PxControllerCollisionFlags flags = 0;
    // Where the down pass found the ground (its contact point's height).
    bool landed = false;
    float groundY = 0.0f;
    // Reported once the move keeps its passes (a step refused is tried again without it): each of
    // the three passes stops at most once per slide.
    PendingHit hits[3 * kSlidesPerPass];
    PxU32 hitCount = 0;
    // The shapes the whole move can reach, filtered once; with more than the buffer holds, each
    // sweep asks the scene instead.
    PxShape* reachable[kMoveTouches] = {};
    PxU32 reachableCount = 0;
    bool gathered = false;
    // The passes often start where the last one did (the overlap recovery and the lift both start
    // where the capsule stands).
    pxkit::SweepStartMemo memo;
};

// Gathers the shapes within reach of every pass of the move from where the capsule stands: its
// box grown by all the move can travel (up, sideways, down) and the skin.
void GatherReachable(MoveContext& move, float travel)
{
    PxKitControllerImpl& impl = move.impl;
    MoveFilter filter(impl.actor, move.filters.mFilterCallback);
    const PxQueryFilterData data(move.filters.mFilterData != nullptr ? *move.filters.mFilterData : PxFilterData(),
                                 static_cast<PxQueryFlags>(move.filters.mFilterFlags | PxQueryFlag::ePREFILTER));
    const float grow = travel + impl.contactOffset + 0.01f;
    const PxVec3 half(impl.radius + grow, 0.5f * impl.height + impl.radius + grow, impl.radius + grow);
    const PxVec3 centre = ToFloat(impl.position);
    const PxU32 found = pxkit::GatherQueryShapes(*impl.manager->m_Impl->scene, centre - half, centre + half, data, &filter,
                                                 move.reachable, kMoveTouches);
    move.gathered = found <= kMoveTouches;
    move.reachableCount = move.gathered ? found : 0;
}

// The nearest hit along dir within reach that the move must stop at: a start overlap counts only
// when the capsule moves into it. Of hits at the same distance the first found counts.
bool NearestHit(MoveContext& move, const PxVec3& start, const PxVec3& dir, float reach, PxSweepHit& nearest)
{
    PxKitControllerImpl& impl = move.impl;
    PxKitControllerManagerImpl& manager = *impl.manager->m_Impl;
    const PxCapsuleGeometry capsule(impl.radius, 0.5f * impl.height);
    const PxTransform pose(start, kStanding);
    const PxHitFlags flags = PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL;
    bool found = false;
    const auto consider = [&](const PxSweepHit& hit) {
        if (!(hit.distance > 0.0f) && hit.normal.dot(dir) >= 0.0f)
            return;
        if (PxController* other = ControllerOfActor(manager, hit.actor))
            if (move.filters.mCCTFilterCallback != nullptr && !move.filters.mCCTFilterCallback->filter(move.self, *other))
                return;
        if (!found || hit.distance < nearest.distance)
        {
            nearest = hit;
            found = true;
        }
    };
    if (move.gathered)
    {
        // Each shape's hit is weighed as it is found (no buffer of them to fill).
        for (PxU32 i = 0; i < move.reachableCount; ++i)
        {
            // A shape's hit beyond the nearest so far cannot count: its sweep may stop there.
            PxSweepHit hit;
            if (pxkit::SweepShape(capsule, pose, dir, reach, *move.reachable[i], flags, hit, &move.memo,
                                  found ? nearest.distance : std::numeric_limits<float>::infinity()))
                consider(hit);
        }
        return found;
    }
    MoveFilter filter(impl.actor, move.filters.mFilterCallback);
    PxSweepHit touches[kMoveTouches];
    PxSweepBuffer result(touches, kMoveTouches);
    const PxQueryFilterData data(move.filters.mFilterData != nullptr ? *move.filters.mFilterData : PxFilterData(),
                                 static_cast<PxQueryFlags>(move.filters.mFilterFlags | PxQueryFlag::ePREFILTER));
    manager.scene->sweep(capsule, pose, dir, reach, result, flags, data, &filter, nullptr, 0.0f);
    for (PxU32 i = 0; i < result.getNbTouches(); ++i)
        consider(touches[i]);
    return found;
}

void ReportHit(MoveContext& move, const PendingHit& pending)
{
    const PxSweepHit& hit = pending.hit;
    const PxVec3& dir = pending.dir;
    const float length = pending.length;
    PxUserControllerHitReport* report = move.impl.report;
    if (report == nullptr)
        return;
    PxKitControllerManagerImpl& manager = *move.impl.manager->m_Impl;
    const PxExtendedVec3 point(hit.position.x, hit.position.y, hit.position.z);
    if (PxController* other = ControllerOfActor(manager, hit.actor))
    {
        PxControllersHit record;
        record.controller = &move.self;
        record.worldPos = point;
        record.worldNormal = hit.normal;
        record.dir = dir;
        record.length = length;
        record.other = other;
        report->onControllerHit(record);
        return;
    }
    PxControllerShapeHit record;
    record.controller = &move.self;
    record.worldPos = point;
    record.worldNormal = hit.normal;
    record.dir = dir;
    record.length = length;
    record.shape = hit.shape;
    record.actor = hit.actor;
    report->onShapeHit(record);
}

// Moves the centre by delta, sliding along what it meets, and sets the pass's flags. The sweeps
// reach the skin plus extraReach beyond the distance.
void SlidePass(MoveContext& move, Pass pass, PxVec3 delta, float extraReach = 0.0f)
{
    PxKitControllerImpl& impl = move.impl;
    const float skin = impl.contactOffset;
    const PxVec3 firstDir = Length(delta) > 0.0f ? delta * (1.0f / Length(delta)) : PxVec3(0, 0, 0);
    for (int slide = 0; slide < kSlidesPerPass; ++slide)
    {
        const float distance = Length(delta);
        if (!(distance > 1e-6f))
            return;
        const PxVec3 dir = delta * (1.0f / distance);
        // A slide never turns back against the pass's own direction.
        if (dir.dot(firstDir) < -1e-4f)
            return;
        const PxVec3 start = ToFloat(impl.position);
        PxSweepHit hit;
        const float reach = distance + skin + extraReach;
        if (!NearestHit(move, start, dir, reach, hit))
        {
            impl.position.x += double(delta.x), impl.position.y += double(delta.y), impl.position.z += double(delta.z);
            return;
        }
        const float travel = std::max(0.0f, std::min(distance, hit.distance - skin));
        impl.position.x += double(dir.x * travel), impl.position.y += double(dir.y * travel), impl.position.z += double(dir.z * travel);
        move.hits[move.hitCount++] = PendingHit{hit, dir, distance};
        const PxVec3 n = hit.normal;
        switch (pass)
        {
        case Pass::kUp:
            move.flags |= PxControllerCollisionFlag::eCOLLISION_UP;
            return;
        case Pass::kDown:
            if (n.y >= impl.slopeLimit)
            {
                move.flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
                move.landed = true;
                move.groundY = hit.position.y;
                return;
            }
            break;
        case Pass::kSide:
            // A surface facing mostly down is above the capsule.
            if (n.y < -0.70710678f)
                move.flags |= PxControllerCollisionFlag::eCOLLISION_UP;
            else
                move.flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
            break;
        }
        // Slide: what is left, less its part into the surface.
        PxVec3 left = dir * (distance - travel);
        left = left - n * left.dot(n);
        // Sideways a slide stays level: the ground and the step are the other passes' work.
        if (pass == Pass::kSide)
            left.y = 0.0f;
        delta = left;
    }
}

// Pushes the capsule out of what it starts inside, deepest first, a few times at most.
void RecoverFromOverlaps(MoveContext& move)
{
    PxKitControllerImpl& impl = move.impl;
    MoveFilter filter(impl.actor, move.filters.mFilterCallback);
    const PxQueryFilterData data(move.filters.mFilterData != nullptr ? *move.filters.mFilterData : PxFilterData(),
                                 static_cast<PxQueryFlags>(move.filters.mFilterFlags | PxQueryFlag::ePREFILTER));
    const PxCapsuleGeometry capsule(impl.radius, 0.5f * impl.height);
    const PxHitFlags flags = PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eMTD;
    for (int pass = 0; pass < kSlidesPerPass; ++pass)
    {
        const PxTransform pose(ToFloat(impl.position), kStanding);
        float deepest = 0.0f;
        PxVec3 out;
        const auto consider = [&](const PxSweepHit& touch) {
            if (-touch.distance > deepest)
            {
                deepest = -touch.distance;
                out = touch.normal;
            }
        };
        if (move.gathered)
        {
            for (PxU32 i = 0; i < move.reachableCount; ++i)
            {
                PxSweepHit touch;
                if (pxkit::SweepShape(capsule, pose, PxVec3(0, 1, 0), 0.0f, *move.reachable[i], flags, touch, &move.memo))
                    consider(touch);
            }
        }
        else
        {
            PxSweepHit touches[kMoveTouches];
            PxSweepBuffer result(touches, kMoveTouches);
            impl.manager->m_Impl->scene->sweep(capsule, pose, PxVec3(0, 1, 0), 0.0f, result, flags, data, &filter, nullptr, 0.0f);
            for (PxU32 i = 0; i < result.getNbTouches(); ++i)
                consider(touches[i]);
        }
        if (!(deepest > 1e-5f))
            return;
        const float push = deepest + 1e-4f;
        impl.position.x += double(out.x * push), impl.position.y += double(out.y * push), impl.position.z += double(out.z * push);
    }
}

void PlaceActor(PxKitControllerImpl& impl)
{
    impl.actor->setGlobalPose(PxTransform(ToFloat(impl.position)), false);
}
} // namespace

bool PxCapsuleControllerDesc::isValid() const
{
    return Finite(contactOffset) && Finite(stepOffset) && Finite(slopeLimit) && Finite(radius) && Finite(height) &&
           std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) && contactOffset > 0.0f &&
           stepOffset >= 0.0f && slopeLimit >= 0.0f && material != nullptr && radius > 0.0f && height > 0.0f &&
           stepOffset <= height + 2.0f * radius;
}

PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    PxControllerManager* manager = new PxControllerManager();
    manager->m_Impl = new PxKitControllerManagerImpl();
    manager->m_Impl->scene = &scene;
    return manager;
}

PxController* PxControllerManager::createController(const PxCapsuleControllerDesc& desc)
{
    if (!desc.isValid())
        return nullptr;
    PxScene& scene = *m_Impl->scene;
    PxRigidDynamic* actor = scene.getPhysics().createRigidDynamic(PxTransform(ToFloat(desc.position)));
    if (actor == nullptr)
        return nullptr;
    actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    PxMaterial* material = desc.material;
    PxShape* shape = actor->createShape(PxCapsuleGeometry(desc.radius, 0.5f * desc.height), &material, 1,
                                        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION,
                                        PxTransform(PxVec3(0, 0, 0), kStanding));
    if (shape == nullptr)
    {
        actor->release();
        return nullptr;
    }
    scene.addActor(*actor);
    PxController* controller = new PxController();
    PxKitControllerImpl* impl = new PxKitControllerImpl();
    impl->manager = this;
    impl->actor = actor;
    impl->shape = shape;
    impl->position = desc.position;
    impl->radius = desc.radius;
    impl->height = desc.height;
    impl->stepOffset = desc.stepOffset;
    impl->contactOffset = desc.contactOffset;
    impl->slopeLimit = desc.slopeLimit;
    impl->report = desc.reportCallback;
    impl->userData = desc.userData;
    controller->m_Impl = impl;
    m_Impl->controllers.push_back(controller);
    return controller;
}

PxU32 PxControllerManager::getNbControllers() const
{
    return static_cast<PxU32>(m_Impl->controllers.size());
}

void PxControllerManager::setOverlapRecoveryModule(bool on)
{
    m_Impl->overlapRecovery = on;
}

void PxControllerManager::release()
{
    while (!m_Impl->controllers.empty())
        m_Impl->controllers.back()->release();
    delete m_Impl;
    delete this;
}

PxControllerCollisionFlags PxController::move(const PxVec3& disp, float minDist, float, const PxControllerFilters& filters, const void*)
{
    PxKitControllerImpl& impl = *m_Impl;
    // A displacement whose length overflows (a script's 3e19) is refused like a NaN one.
    if (!std::isfinite(disp.x) || !std::isfinite(disp.y) || !std::isfinite(disp.z) || !std::isfinite(Length(disp)) ||
        !(Length(disp) >= minDist))
        return 0;
    const PxVec3 side(disp.x, 0.0f, disp.z);
    const bool walking = Length(side) > 0.0f;
    MoveContext move{*this, impl, filters, 0, false, 0.0f, {}, 0, {}, 0, false, {}};
    // Gathered once with room for the overlap recovery's pushes; gathered again from where a
    // longer push left the capsule.
    const float travel = Length(side) + std::fabs(disp.y) + (walking ? impl.stepOffset : 0.0f);
    const float pushRoom = 0.5f * impl.radius;
    GatherReachable(move, travel + pushRoom);
    if (impl.manager->m_Impl->overlapRecovery)
    {
        const PxVec3 before = ToFloat(impl.position);
        RecoverFromOverlaps(move);
        if (Length(ToFloat(impl.position) - before) > pushRoom)
            GatherReachable(move, travel);
    }
    const PxExtendedVec3 start = impl.position;
    const float startFoot = float(start.y) - 0.5f * impl.height - impl.radius;
    // Up by the step offset (only while walking) and any rise; sideways; then down by what was
    // climbed and any fall. The flags tell what the displacement met: a move that falls looks a
    // little past the skin, so ground it rests on at the skin is met; a move that does not fall
    // only lowers the step's lift again and stops short of that ground, so it meets only ground
    // higher than where it started (a step climbed), never the floor it walks on.
    const auto passes = [&](float lift) {
        SlidePass(move, Pass::kUp, PxVec3(0.0f, std::max(disp.y, 0.0f) + lift, 0.0f));
        const float climbed = float(impl.position.y - start.y) - std::max(disp.y, 0.0f);
        if (walking)
            SlidePass(move, Pass::kSide, side);
        const bool falls = disp.y < 0.0f;
        SlidePass(move, Pass::kDown, PxVec3(0.0f, std::min(disp.y, 0.0f) - std::max(climbed, 0.0f), 0.0f), falls ? 1e-3f : -1e-3f);
    };
    passes(walking ? impl.stepOffset : 0.0f);
    // Constrained climbing: ground found higher than the step offset above the foot (an edge the
    // lifted capsule slid onto) refuses the step, and the move is made again without it.
    if (walking && impl.stepOffset > 0.0f && move.landed && move.groundY > startFoot + impl.stepOffset + 1e-3f)
    {
        impl.position = start;
        move.flags = 0;
        move.landed = false;
        move.hitCount = 0;
        passes(0.0f);
    }
    for (PxU32 i = 0; i < move.hitCount; ++i)
        ReportHit(move, move.hits[i]);
    PlaceActor(impl);
    return move.flags;
}

bool PxController::setPosition(const PxExtendedVec3& position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return false;
    m_Impl->position = position;
    PlaceActor(*m_Impl);
    return true;
}

const PxExtendedVec3& PxController::getPosition() const
{
    return m_Impl->position;
}

PxRigidDynamic* PxController::getActor() const
{
    return m_Impl->actor;
}

void PxController::setStepOffset(float offset)
{
    if (Finite(offset) && offset >= 0.0f)
        m_Impl->stepOffset = offset;
}

float PxController::getStepOffset() const
{
    return m_Impl->stepOffset;
}

void PxController::setContactOffset(float offset)
{
    if (Finite(offset) && offset > 0.0f)
        m_Impl->contactOffset = offset;
}

float PxController::getContactOffset() const
{
    return m_Impl->contactOffset;
}

void* PxController::getUserData() const
{
    return m_Impl->userData;
}

bool PxController::setRadius(float radius)
{
    if (!Finite(radius) || !(radius > 0.0f))
        return false;
    m_Impl->radius = radius;
    m_Impl->shape->setGeometry(PxCapsuleGeometry(m_Impl->radius, 0.5f * m_Impl->height));
    return true;
}

float PxController::getRadius() const
{
    return m_Impl->radius;
}

bool PxController::setHeight(float height)
{
    if (!Finite(height) || !(height > 0.0f))
        return false;
    m_Impl->height = height;
    m_Impl->shape->setGeometry(PxCapsuleGeometry(m_Impl->radius, 0.5f * m_Impl->height));
    return true;
}

float PxController::getHeight() const
{
    return m_Impl->height;
}

void PxController::release()
{
    std::vector<PxController*>& list = m_Impl->manager->m_Impl->controllers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_Impl->actor->release();
    delete m_Impl;
    delete this;
}
