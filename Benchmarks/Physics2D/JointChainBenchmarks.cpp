// A chain of 100 revolute links hanging from a static body, stepped 500 times at 1/60 s with 8
// velocity and 3 position iterations, beside the same chain of pivot joints in Chipmunk2D 7 with
// 8 iterations. The links never collide with one another on either side (one non-colliding
// group) and never sleep, so both measure the joint solver and the island around it. Each
// benchmark times one step per iteration and reports the end of the chain, so the two can be
// seen to move alike, and its "stretch" (the end's distance from the pin over the chain's
// length, 1 when the joints hold). There is no case of the chain released level: the peer's
// chain comes apart there (stretch 1.4-1.5 at 8 to 200 iterations and error biases from 1e-4 to
// 0.5; it holds only with two or more substeps a step, which is twice the work per step), so no
// peer figure for it would time a chain that holds at the same work.
//
// Beside it, a mix of 50 bodies: 10 arms of 5 boxes released level from a static body, their
// links joined alternately by a weld joint (rigid) and a motor joint holding the link's starting
// offset with capped force and torque, so the arms droop and swing. The peer builds the weld from
// a pivot and a gear joint and the motor joint from a pivot at the offset and a gear joint, both
// capped at the same force, with the error bias of the same correction factor.
//
// A chain of 20 bodies joined by rigid distance joints, released level from a static body so it
// swings down, beside Chipmunk2D's pin joints. And cars on flat ground: a chassis box on two
// wheels held by wheel joints (a sprung suspension along the chassis's vertical, a motor turning
// each wheel), beside the peer's groove joint, damped spring and simple motor per wheel; argument
// 1 is one car, 10 a row of them. The cars report how far the first one drove.
#include "Benchmarks/Physics2D/ChipmunkPeerLabel.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Engine/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2MotorJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WeldJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kLinks = 100;
constexpr int kSteps = 500;
constexpr float kHalfLength = 0.5f;
constexpr float kHalfThickness = 0.125f;
constexpr float kDensity = 20.0f;
constexpr float kTimeStep = 1.0f / 60.0f;

// Link i centred (i + 0.5) lengths below the pin at the origin, its box long along the chain.
// A link and its pin sit 0.1 mm further right than the one above: a chain exactly in line makes
// Chipmunk's pivot chain diverge (its end thousands of units away, at every iteration count,
// error bias and max bias tried), while with the offset it hangs as ours does; both sides get
// the same placement.
constexpr float kHangingOffset = 0.0001f;
struct LinkPose
{
    float x, y;
    float pinX, pinY;
    float halfWidth, halfHeight;
};
LinkPose LinkPlacement(int i)
{
    const float along = (2.0f * static_cast<float>(i) + 1.0f) * kHalfLength;
    const float pin = along - kHalfLength;
    const float x = kHangingOffset * static_cast<float>(i);
    return {x, -along, x, -pin, kHalfThickness, kHalfLength};
}

// The last link's distance from the pin (at the origin) over its distance along the chain: at
// most about 1 while the joints hold the chain together, more once they let it come apart.
float ChainStretch(float endX, float endY, float length)
{
    return std::sqrt(endX * endX + endY * endY) / length;
}
// Where the last link's centre sits along a chain of kLinks links.
constexpr float kLinkChainLength = (2.0f * static_cast<float>(kLinks) - 1.0f) * kHalfLength;

// Takes everything out of a peer space and frees it.
void FreeSpace(cpSpace* space, const std::vector<cpConstraint*>& joints, const std::vector<cpShape*>& shapes,
               const std::vector<cpBody*>& bodies)
{
    for (cpConstraint* joint : joints)
    {
        cpSpaceRemoveConstraint(space, joint);
        cpConstraintFree(joint);
    }
    for (cpShape* shape : shapes)
    {
        cpSpaceRemoveShape(space, shape);
        cpShapeFree(shape);
    }
    for (cpBody* body : bodies)
    {
        cpSpaceRemoveBody(space, body);
        cpBodyFree(body);
    }
    cpSpaceFree(space);
}

// The timed steps of a peer chain, its end's place as the counters, then the space freed.
void StepChainAndFree(benchmark::State& state, cpSpace* space, cpBody* end, float length,
                      const std::vector<cpConstraint*>& joints, const std::vector<cpShape*>& shapes,
                      const std::vector<cpBody*>& bodies)
{
    for (auto _ : state)
        cpSpaceStep(space, kTimeStep);
    state.counters["endX"] = cpBodyGetPosition(end).x;
    state.counters["endY"] = cpBodyGetPosition(end).y;
    state.counters["stretch"] = ChainStretch(float(cpBodyGetPosition(end).x), float(cpBodyGetPosition(end).y), length);
    FreeSpace(space, joints, shapes, bodies);
}

void Physics2D_RevoluteChain(benchmark::State& state)
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    b2BodyDef groundDef;
    b2Body* previous = world->CreateBody(groundDef);
    b2PolygonShape box;
    box.SetAsBox(LinkPlacement(0).halfWidth, LinkPlacement(0).halfHeight);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = kDensity;
    fixture.filter.groupIndex = -1;
    b2Body* last = nullptr;
    for (int i = 0; i < kLinks; ++i)
    {
        const LinkPose place = LinkPlacement(i);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.allowSleep = false;
        def.position.Set(place.x, place.y);
        b2Body* link = world->CreateBody(def);
        link->CreateFixture(fixture);
        b2RevoluteJointDef joint;
        joint.bodyA = previous;
        joint.bodyB = link;
        const b2Vec2 pin(place.pinX, place.pinY);
        joint.localAnchorA = b2MulT(previous->GetTransform(), pin);
        joint.localAnchorB = b2MulT(link->GetTransform(), pin);
        world->CreateJoint(joint);
        previous = last = link;
    }
    for (auto _ : state)
        world->Step(kTimeStep, 8, 3);
    state.counters["endX"] = last->GetPosition().x;
    state.counters["endY"] = last->GetPosition().y;
    state.counters["stretch"] = ChainStretch(last->GetPosition().x, last->GetPosition().y, kLinkChainLength);
}

void Peer_PivotChain(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    cpSpace* space = cpSpaceNew();
    cpSpaceSetGravity(space, cpv(0, -10));
    cpSpaceSetIterations(space, 8);
    cpSpaceSetCollisionSlop(space, 0.005);
    const cpFloat mass = kDensity * 4.0f * kHalfLength * kHalfThickness;
    const cpFloat moment = cpMomentForBox(mass, 2.0 * kHalfLength, 2.0 * kHalfThickness);
    cpBody* previous = cpSpaceGetStaticBody(space);
    std::vector<cpBody*> bodies;
    std::vector<cpShape*> shapes;
    std::vector<cpConstraint*> joints;
    for (int i = 0; i < kLinks; ++i)
    {
        const LinkPose place = LinkPlacement(i);
        cpBody* link = cpSpaceAddBody(space, cpBodyNew(mass, moment));
        cpBodySetPosition(link, cpv(place.x, place.y));
        cpShape* shape = cpSpaceAddShape(space, cpBoxShapeNew(link, 2.0 * place.halfWidth, 2.0 * place.halfHeight, 0.01));
        cpShapeSetFilter(shape, cpShapeFilterNew(1, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
        const cpVect pin = cpv(place.pinX, place.pinY);
        joints.push_back(cpSpaceAddConstraint(space, cpPivotJointNew(previous, link, pin)));
        bodies.push_back(link);
        shapes.push_back(shape);
        previous = link;
    }
    StepChainAndFree(state, space, previous, kLinkChainLength, joints, shapes, bodies);
}

constexpr int kArms = 10;
constexpr int kArmLinks = 5;
constexpr float kArmSpacing = 3.0f;
constexpr float kMotorForce = 400.0f;
constexpr float kMotorTorque = 200.0f;
constexpr float kMotorCorrection = 0.3f;

// Link j of arm i: centred (j + 0.5) lengths right of the arm's pin, one arm above the next.
b2Vec2 ArmLinkCentre(int arm, int link)
{
    return b2Vec2((2.0f * static_cast<float>(link) + 1.0f) * kHalfLength, -kArmSpacing * static_cast<float>(arm));
}
bool ArmLinkIsWelded(int link)
{
    return link % 2 == 0;
}

void Physics2D_WeldMotorMix(benchmark::State& state)
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(groundDef);
    b2PolygonShape box;
    box.SetAsBox(kHalfLength, kHalfThickness);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = kDensity;
    fixture.filter.groupIndex = -1;
    std::vector<b2Body*> ends;
    for (int arm = 0; arm < kArms; ++arm)
    {
        b2Body* previous = ground;
        for (int link = 0; link < kArmLinks; ++link)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.allowSleep = false;
            def.position = ArmLinkCentre(arm, link);
            b2Body* body = world->CreateBody(def);
            body->CreateFixture(fixture);
            const b2Vec2 pin = def.position - b2Vec2(kHalfLength, 0.0f);
            if (ArmLinkIsWelded(link))
            {
                b2WeldJointDef weld;
                weld.bodyA = previous;
                weld.bodyB = body;
                weld.localAnchorA = b2MulT(previous->GetTransform(), pin);
                weld.localAnchorB = b2MulT(body->GetTransform(), pin);
                world->CreateJoint(weld);
            }
            else
            {
                b2MotorJointDef motor;
                motor.bodyA = previous;
                motor.bodyB = body;
                motor.linearOffset = b2MulT(previous->GetTransform(), body->GetPosition());
                motor.maxForce = kMotorForce;
                motor.maxTorque = kMotorTorque;
                motor.correctionFactor = kMotorCorrection;
                world->CreateJoint(motor);
            }
            previous = body;
        }
        ends.push_back(previous);
    }
    for (auto _ : state)
        world->Step(kTimeStep, 8, 3);
    float sumY = 0.0f;
    for (size_t i = 0; i < ends.size(); ++i)
        sumY += ends[i]->GetPosition().y + kArmSpacing * static_cast<float>(i);
    state.counters["endX"] = ends[0]->GetPosition().x;
    state.counters["droop"] = sumY / static_cast<float>(kArms);
}

void Peer_WeldMotorMix(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    cpSpace* space = cpSpaceNew();
    cpSpaceSetGravity(space, cpv(0, -10));
    cpSpaceSetIterations(space, 8);
    cpSpaceSetCollisionSlop(space, 0.005);
    const cpFloat mass = kDensity * 4.0f * kHalfLength * kHalfThickness;
    const cpFloat moment = cpMomentForBox(mass, 2.0 * kHalfLength, 2.0 * kHalfThickness);
    // The share of the error left after one second when a step removes the correction factor.
    const cpFloat motorBias = std::pow(1.0 - kMotorCorrection, 1.0 / kTimeStep);
    std::vector<cpBody*> bodies, ends;
    std::vector<cpShape*> shapes;
    std::vector<cpConstraint*> joints;
    cpBody* ground = cpSpaceGetStaticBody(space);
    for (int arm = 0; arm < kArms; ++arm)
    {
        cpBody* previous = ground;
        for (int link = 0; link < kArmLinks; ++link)
        {
            const b2Vec2 centre = ArmLinkCentre(arm, link);
            cpBody* body = cpSpaceAddBody(space, cpBodyNew(mass, moment));
            cpBodySetPosition(body, cpv(centre.x, centre.y));
            cpShape* shape = cpSpaceAddShape(space, cpBoxShapeNew(body, 2.0 * kHalfLength, 2.0 * kHalfThickness, 0.01));
            cpShapeSetFilter(shape, cpShapeFilterNew(1, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
            const cpVect pin = cpv(centre.x - kHalfLength, centre.y);
            cpConstraint* point = nullptr;
            if (ArmLinkIsWelded(link))
                point = cpPivotJointNew(previous, body, pin);
            else
                // The body's origin held at its offset from the previous one's.
                point = cpPivotJointNew2(previous, body, cpBodyWorldToLocal(previous, cpv(centre.x, centre.y)), cpvzero);
            cpConstraint* angle = cpGearJointNew(previous, body, 0.0, 1.0);
            if (!ArmLinkIsWelded(link))
            {
                cpConstraintSetMaxForce(point, kMotorForce);
                cpConstraintSetMaxForce(angle, kMotorTorque);
                cpConstraintSetErrorBias(point, motorBias);
                cpConstraintSetErrorBias(angle, motorBias);
            }
            joints.push_back(cpSpaceAddConstraint(space, point));
            joints.push_back(cpSpaceAddConstraint(space, angle));
            bodies.push_back(body);
            shapes.push_back(shape);
            previous = body;
        }
        ends.push_back(previous);
    }
    for (auto _ : state)
        cpSpaceStep(space, kTimeStep);
    cpFloat sumY = 0.0;
    for (size_t i = 0; i < ends.size(); ++i)
        sumY += cpBodyGetPosition(ends[i]).y + kArmSpacing * static_cast<cpFloat>(i);
    state.counters["endX"] = cpBodyGetPosition(ends[0]).x;
    state.counters["droop"] = sumY / kArms;
    FreeSpace(space, joints, shapes, bodies);
}

constexpr int kDistanceLinks = 20;
constexpr float kDistanceSpacing = 0.5f;
constexpr float kBeadRadius = 0.1f;

void Physics2D_DistanceChain(benchmark::State& state)
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    b2BodyDef groundDef;
    b2Body* previous = world->CreateBody(groundDef);
    b2CircleShape bead;
    bead.m_radius = kBeadRadius;
    b2FixtureDef fixture;
    fixture.shape = &bead;
    fixture.density = kDensity;
    fixture.filter.groupIndex = -1;
    for (int i = 1; i <= kDistanceLinks; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.allowSleep = false;
        def.position.Set(kDistanceSpacing * static_cast<float>(i), 0.0f);
        b2Body* body = world->CreateBody(def);
        body->CreateFixture(fixture);
        b2DistanceJointDef joint;
        joint.bodyA = previous;
        joint.bodyB = body;
        joint.length = kDistanceSpacing;
        world->CreateJoint(joint);
        previous = body;
    }
    for (auto _ : state)
        world->Step(kTimeStep, 8, 3);
    state.counters["endX"] = previous->GetPosition().x;
    state.counters["endY"] = previous->GetPosition().y;
    state.counters["stretch"] = ChainStretch(previous->GetPosition().x, previous->GetPosition().y,
                                             kDistanceLinks * kDistanceSpacing);
}

void Peer_PinChain(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    cpSpace* space = cpSpaceNew();
    cpSpaceSetGravity(space, cpv(0, -10));
    cpSpaceSetIterations(space, 8);
    cpSpaceSetCollisionSlop(space, 0.005);
    const cpFloat mass = kDensity * 3.14159265 * kBeadRadius * kBeadRadius;
    cpBody* previous = cpSpaceGetStaticBody(space);
    std::vector<cpBody*> bodies;
    std::vector<cpShape*> shapes;
    std::vector<cpConstraint*> joints;
    for (int i = 1; i <= kDistanceLinks; ++i)
    {
        cpBody* body = cpSpaceAddBody(space, cpBodyNew(mass, cpMomentForCircle(mass, 0, kBeadRadius, cpvzero)));
        cpBodySetPosition(body, cpv(kDistanceSpacing * i, 0));
        cpShape* shape = cpSpaceAddShape(space, cpCircleShapeNew(body, kBeadRadius, cpvzero));
        cpShapeSetFilter(shape, cpShapeFilterNew(1, CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
        joints.push_back(cpSpaceAddConstraint(space, cpPinJointNew(previous, body, cpvzero, cpvzero)));
        bodies.push_back(body);
        shapes.push_back(shape);
        previous = body;
    }
    StepChainAndFree(state, space, previous, kDistanceLinks * kDistanceSpacing, joints, shapes, bodies);
}

// A car: a 2 x 0.5 chassis whose wheels of radius 0.4 sit 0.8 either side of its centre and 0.6
// below it, on ground at y = 0; cars stand 6 apart.
constexpr float kChassisHalfWidth = 1.0f;
constexpr float kChassisHalfHeight = 0.25f;
constexpr float kWheelRadius = 0.4f;
constexpr float kWheelOffsetX = 0.8f;
constexpr float kWheelDrop = 0.6f;
constexpr float kCarHeight = 1.2f;
constexpr float kCarSpacing = 6.0f;
constexpr float kSuspensionHz = 4.0f;
constexpr float kSuspensionDamping = 0.7f;
constexpr float kWheelSpeed = -10.0f;
constexpr float kWheelTorque = 40.0f;
constexpr float kCarFriction = 0.9f;

void Physics2D_Cars(benchmark::State& state)
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    const int cars = static_cast<int>(state.range(0));
    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(groundDef);
    b2PolygonShape floor;
    floor.SetAsBox(kCarSpacing * static_cast<float>(cars) + 200.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
    b2FixtureDef floorFixture;
    floorFixture.shape = &floor;
    floorFixture.friction = kCarFriction;
    ground->CreateFixture(floorFixture);
    b2PolygonShape chassisShape;
    chassisShape.SetAsBox(kChassisHalfWidth, kChassisHalfHeight);
    b2CircleShape wheelShape;
    wheelShape.m_radius = kWheelRadius;
    std::vector<b2Body*> chassis;
    for (int car = 0; car < cars; ++car)
    {
        const float x = kCarSpacing * static_cast<float>(car);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.allowSleep = false;
        def.position.Set(x, kCarHeight);
        b2Body* body = world->CreateBody(def);
        b2FixtureDef fixture;
        fixture.shape = &chassisShape;
        fixture.density = 1.0f;
        fixture.filter.groupIndex = static_cast<int16>(-1 - car);
        body->CreateFixture(fixture);
        for (float side : {-1.0f, 1.0f})
        {
            b2BodyDef wheelDef = def;
            wheelDef.position.Set(x + side * kWheelOffsetX, kCarHeight - kWheelDrop);
            b2Body* wheel = world->CreateBody(wheelDef);
            b2FixtureDef wheelFixture;
            wheelFixture.shape = &wheelShape;
            wheelFixture.density = 1.0f;
            wheelFixture.friction = kCarFriction;
            wheelFixture.filter.groupIndex = fixture.filter.groupIndex;
            wheel->CreateFixture(wheelFixture);
            b2WheelJointDef joint;
            joint.Initialize(body, wheel, wheel->GetPosition(), b2Vec2(0.0f, 1.0f));
            joint.frequencyHz = kSuspensionHz;
            joint.dampingRatio = kSuspensionDamping;
            joint.enableMotor = true;
            joint.motorSpeed = kWheelSpeed;
            joint.maxMotorTorque = kWheelTorque;
            world->CreateJoint(joint);
        }
        chassis.push_back(body);
    }
    for (auto _ : state)
        world->Step(kTimeStep, 8, 3);
    state.counters["driven"] = chassis[0]->GetPosition().x;
    state.counters["height"] = chassis[0]->GetPosition().y;
}

void Peer_Cars(benchmark::State& state)
{
    state.SetLabel(ChipmunkPeerLabel());
    cpSpace* space = cpSpaceNew();
    cpSpaceSetGravity(space, cpv(0, -10));
    cpSpaceSetIterations(space, 8);
    cpSpaceSetCollisionSlop(space, 0.005);
    const int cars = static_cast<int>(state.range(0));
    std::vector<cpBody*> bodies, chassis;
    std::vector<cpShape*> shapes;
    std::vector<cpConstraint*> joints;
    cpBody* ground = cpSpaceGetStaticBody(space);
    const cpFloat floorHalf = kCarSpacing * cars + 200.0;
    cpShape* floor = cpSpaceAddShape(space, cpBoxShapeNew2(ground, cpBBNew(-floorHalf, -1.0, floorHalf, 0.0), 0.0));
    cpShapeSetFriction(floor, kCarFriction);
    shapes.push_back(floor);
    const cpFloat chassisMass = 4.0 * kChassisHalfWidth * kChassisHalfHeight;
    const cpFloat wheelMass = 3.14159265 * kWheelRadius * kWheelRadius;
    // The suspension's stiffness and damping as the wheel joint derives them from its frequency,
    // for the wheel's mass.
    const cpFloat omega = 2.0 * 3.14159265 * kSuspensionHz;
    const cpFloat stiffness = wheelMass * omega * omega;
    const cpFloat damping = 2.0 * wheelMass * kSuspensionDamping * omega;
    for (int car = 0; car < cars; ++car)
    {
        const cpFloat x = kCarSpacing * car;
        cpBody* body = cpSpaceAddBody(space, cpBodyNew(chassisMass, cpMomentForBox(chassisMass, 2.0 * kChassisHalfWidth,
                                                                                    2.0 * kChassisHalfHeight)));
        cpBodySetPosition(body, cpv(x, kCarHeight));
        cpShape* shape = cpSpaceAddShape(space, cpBoxShapeNew(body, 2.0 * kChassisHalfWidth, 2.0 * kChassisHalfHeight, 0.0));
        cpShapeSetFilter(shape, cpShapeFilterNew(static_cast<cpGroup>(car + 1), CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
        bodies.push_back(body);
        shapes.push_back(shape);
        for (cpFloat side : {-1.0, 1.0})
        {
            cpBody* wheel = cpSpaceAddBody(space, cpBodyNew(wheelMass, cpMomentForCircle(wheelMass, 0, kWheelRadius, cpvzero)));
            const cpVect local = cpv(side * kWheelOffsetX, -kWheelDrop);
            cpBodySetPosition(wheel, cpv(x + local.x, kCarHeight + local.y));
            cpShape* tyre = cpSpaceAddShape(space, cpCircleShapeNew(wheel, kWheelRadius, cpvzero));
            cpShapeSetFriction(tyre, kCarFriction);
            cpShapeSetFilter(tyre, cpShapeFilterNew(static_cast<cpGroup>(car + 1), CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
            // The wheel's centre on a vertical groove through its rest point, sprung to that point.
            joints.push_back(cpSpaceAddConstraint(
                space, cpGrooveJointNew(body, wheel, cpv(local.x, local.y - 1.0), cpv(local.x, local.y + 1.0), cpvzero)));
            joints.push_back(cpSpaceAddConstraint(space, cpDampedSpringNew(body, wheel, local, cpvzero, 0.0, stiffness, damping)));
            // The peer's rate is the chassis's spin relative to the wheel's: the same drive, its sign turned.
            cpConstraint* motor = cpSimpleMotorNew(body, wheel, -kWheelSpeed);
            cpConstraintSetMaxForce(motor, kWheelTorque);
            joints.push_back(cpSpaceAddConstraint(space, motor));
            bodies.push_back(wheel);
            shapes.push_back(tyre);
        }
        chassis.push_back(body);
    }
    for (auto _ : state)
        cpSpaceStep(space, kTimeStep);
    state.counters["driven"] = cpBodyGetPosition(chassis[0]).x;
    state.counters["height"] = cpBodyGetPosition(chassis[0]).y;
    shapes.erase(shapes.begin());
    cpSpaceRemoveShape(space, floor);
    cpShapeFree(floor);
    FreeSpace(space, joints, shapes, bodies);
}
} // namespace

BENCHMARK(Physics2D_RevoluteChain)->Arg(0)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer_PivotChain)->Arg(0)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(Physics2D_WeldMotorMix)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer_WeldMotorMix)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(Physics2D_DistanceChain)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer_PinChain)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(Physics2D_Cars)->Arg(1)->Arg(10)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(Peer_Cars)->Arg(1)->Arg(10)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);
