// The trigger module: its stored form and checks, the four actions over consecutive steps, the
// step without colliders (also with no inside state kept), a real 2D trigger box crossed within
// one step, and the message's lifetime clamp and list clearing.
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/ParticleSystem/ParticleModuleTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/TriggerModule.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Copies one kind's list into a std::vector so gtest can compare and print it. Order is kept, so
// the expected lists below also check the order in which particles were added.
std::vector<uint32_t> TriggerList(const ParticleModuleBuffer& b, TriggerEventKind kind)
{
    const dynamic_array<uint32_t>& list = b.particles.triggerParticleIndices[kind];
    return std::vector<uint32_t>(list.begin(), list.end());
}

TEST(TriggerModule, StoredFormFieldsAndChecks)
{
    // The references' stored type names come from the registered classes.
    ASSERT_TRUE(StartParticleEngineOnce());
    TriggerModule written;
    written.inside = kTriggerCallback;
    written.exit = kTriggerKill;
    written.radiusScale = 3.0f;
    StoredForm form;
    MakeStoredForm(written, form);
    std::vector<std::string> names;
    // Walks the direct children alone, in stored order. That order differs from the class: the six
    // references come before the four actions.
    for (TypeTreeIterator child = form.tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"enabled", "collisionShape0", "collisionShape1", "collisionShape2",
                                               "collisionShape3", "collisionShape4", "collisionShape5", "inside",
                                               "outside", "enter", "exit", "radiusScale"}));
    EXPECT_STREQ(form.tree.Root().FindChildByPath("collisionShape3").Type(), "PPtr<Component>");
    // A fresh module starts with inside at kill and exit at ignore, so the values expected below
    // can only have come from the stored form.
    TriggerModule read;
    ASSERT_TRUE(SafeReadStoredForm(form, read));
    EXPECT_EQ(read.inside, kTriggerCallback);
    EXPECT_EQ(read.exit, kTriggerKill);
    EXPECT_EQ(read.radiusScale, 3.0f);

    TriggerModule defaults;
    EXPECT_FALSE(defaults.GetEnabled());
    EXPECT_EQ(defaults.inside, kTriggerKill);
    // Ignore is 0, so one sum covers the three other actions.
    EXPECT_EQ(defaults.outside + defaults.enter + defaults.exit, 0);

    // 7 and -1 lie on either side of the known actions and both become ignore. A NaN radius scale
    // becomes 1, while 0 and -5 are raised to 0.01.
    struct Case
    {
        int32_t action;
        float radiusScale;
        int32_t wantAction;
        float wantRadius;
    } cases[] = {
        {7, 0.0f, kTriggerIgnore, 0.01f},
        {-1, std::numeric_limits<float>::quiet_NaN(), kTriggerIgnore, 1.0f},
        {kTriggerCallback, -5.0f, kTriggerCallback, 0.01f},
        {kTriggerKill, 2.0f, kTriggerKill, 2.0f},
    };
    for (const Case& c : cases)
    {
        TriggerModule m;
        m.inside = m.outside = m.enter = m.exit = c.action;
        m.radiusScale = c.radiusScale;
        m.CheckConsistency();
        EXPECT_EQ(m.inside, c.wantAction) << c.action;
        EXPECT_EQ(m.outside, c.wantAction) << c.action;
        EXPECT_EQ(m.enter, c.wantAction) << c.action;
        EXPECT_EQ(m.exit, c.wantAction) << c.action;
        EXPECT_EQ(m.radiusScale, c.wantRadius) << c.action;
    }
}

// Steps of inside flags for three particles, applied one after another.
TEST(TriggerModule, ActionsOverConsecutiveSteps)
{
    TriggerModule m;
    m.inside = kTriggerIgnore;
    m.enter = kTriggerCallback;
    m.exit = kTriggerCallback;
    m.outside = kTriggerCallback;
    ParticleModuleBuffer b(3);
    // The inside bits carry each step's result to the next; enter and exit are found by comparing
    // the two.
    b.particles.SetUsesTriggerState(true);
    // One row per step, one column per particle. Particle 0 is inside for three steps and leaves
    // in the fourth, particle 1 enters in the third, and particle 2 leaves in the third. Enter
    // therefore collects 0 and 2, then 1; exit collects 2, then 0.
    const uint8_t steps[4][3] = {{1, 0, 1}, {1, 0, 1}, {1, 1, 0}, {0, 1, 0}};
    std::vector<uint32_t> enters, exits;
    for (const auto& step : steps)
    {
        // ApplyResults appends and does not empty the lists. Clearing this one before each step
        // leaves the last step's entries, while enter and exit gather all four steps.
        b.particles.triggerParticleIndices[kTriggerOutside].clear();
        m.ApplyResults(b.particles, 0, step);
    }
    EXPECT_EQ(TriggerList(b, kTriggerEnter), (std::vector<uint32_t>{0, 2, 1})) << "each entry once";
    EXPECT_EQ(TriggerList(b, kTriggerExit), (std::vector<uint32_t>{2, 0}));
    // Particle 0 left in the last step, so it is in the outside list as well as the exit list.
    EXPECT_EQ(TriggerList(b, kTriggerOutside), (std::vector<uint32_t>{0, 2})) << "the last step's";
    EXPECT_FALSE(b.particles.triggerInsideBits.Test(0));
    EXPECT_TRUE(b.particles.triggerInsideBits.Test(1));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(b.particles.lifetime[i], 0.0f) << "callbacks kill nothing";

    // Each row gives the four actions, the inside bits from the step before, this step's flags and
    // the particles that must die. In the enter row particle 0 was already inside and is still
    // killed. In the exit row particle 2 was outside in both steps and is spared.
    struct KillCase
    {
        int32_t inside, outside, enter, exit;
        bool wasInside[3];
        uint8_t now[3];
        bool killed[3];
        const char* what;
    } kills[] = {
        {kTriggerKill, 0, 0, 0, {false, false, false}, {1, 0, 1}, {true, false, true}, "inside kill"},
        {0, 0, kTriggerKill, 0, {true, false, false}, {1, 0, 1}, {true, false, true}, "enter kill: every inside"},
        {0, kTriggerKill, 0, 0, {false, false, false}, {1, 0, 0}, {false, true, true}, "outside kill"},
        {0, 0, 0, kTriggerKill, {true, true, false}, {1, 0, 0}, {false, true, false}, "exit kill: only those that left"},
    };
    for (const KillCase& c : kills)
    {
        TriggerModule k;
        // All four are assigned because a new module has inside at kill, which would otherwise act
        // in the other rows too.
        k.inside = c.inside, k.outside = c.outside, k.enter = c.enter, k.exit = c.exit;
        ParticleModuleBuffer kb(3);
        kb.particles.SetUsesTriggerState(true);
        for (size_t i = 0; i < 3; ++i)
            kb.particles.triggerInsideBits.Set(i, c.wasInside[i]);
        k.ApplyResults(kb.particles, 0, c.now);
        // A kill shows as lifetime 100, the end of life; an untouched particle keeps the buffer's
        // 0.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(kb.particles.lifetime[i], c.killed[i] ? 100.0f : 0.0f) << c.what << " " << i;
    }
}

TEST(TriggerModule, WithoutCollidersInsideParticlesLeaveOnceAndNothingIsReadWithoutState)
{
    TriggerModule m;
    // The default kill is switched off so that exit is the one action at work.
    m.inside = kTriggerIgnore;
    m.exit = kTriggerCallback;
    ParticleModuleBuffer b(5);
    b.particles.SetUsesTriggerState(true);
    // Five particles with bits 1 and 4 set: the second one lies beyond the first group of four.
    b.particles.triggerInsideBits.Set(1, true);
    b.particles.triggerInsideBits.Set(4, true);
    // No collider reference is set, so Update takes the path where whatever was inside counts as
    // having left.
    m.Update(b.main, b.state, b.particles, 0, _mm_set1_ps(0.02f));
    EXPECT_EQ(TriggerList(b, kTriggerExit), (std::vector<uint32_t>{1, 4}));
    m.Update(b.main, b.state, b.particles, 0, _mm_set1_ps(0.02f));
    // The same two entries show two things: Update keeps what is already listed, and the first
    // call cleared the bits, or 1 and 4 would appear twice.
    EXPECT_EQ(TriggerList(b, kTriggerExit), (std::vector<uint32_t>{1, 4})) << "the bits were cleared";

    // Inside kill only: the state is switched off (its words freed) and nothing reads them.
    TriggerModule killer;
    ParticleModuleBuffer k(5);
    k.particles.SetUsesTriggerState(true);
    k.particles.triggerInsideBits.Set(2, true);
    // With exit and enter at ignore the previous step's bits are not needed, so Update itself
    // switches the state off.
    killer.Update(k.main, k.state, k.particles, 0, _mm_set1_ps(0.02f));
    EXPECT_FALSE(k.particles.usesTriggerState);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(k.particles.lifetime[i], 0.0f) << i;

    // All four ignore: nothing is tested, nothing listed.
    TriggerModule idle;
    idle.inside = kTriggerIgnore;
    ParticleModuleBuffer n(2);
    n.particles.SetUsesTriggerState(true);
    n.particles.triggerInsideBits.Set(0, true);
    idle.Update(n.main, n.state, n.particles, 0, _mm_set1_ps(0.02f));
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_TRUE(n.particles.triggerParticleIndices[kind].empty()) << kind;
    // The bit set by hand survives, so Update leaves the kept state alone when all the actions are
    // ignore.
    EXPECT_TRUE(n.particles.triggerInsideBits.Test(0));
}

TEST_F(ParticleSystemTest, AParticleCrossingAThin2DTriggerWithinOneStepCountsAsInside)
{
    ASSERT_NE(GetPhysics2DModule(), nullptr);
    auto* settings = static_cast<Physics2DSettings*>(
        Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    settings->Reset();
    GetManagerContext().SetManager(kManagerPhysics2DSettings, settings);
    GameObject* gate = CreateGameObjectWithComponents("Gate", "Transform", nullptr);
    objects.push_back(gate);
    AddComponentsByName(*gate, "BoxCollider2D", nullptr);
    auto* box = static_cast<BoxCollider2D*>(gate->QueryComponentByType(*TypeOf<BoxCollider2D>()));
    ASSERT_NE(box, nullptr);
    box->SetIsTrigger(true);
    // The box reaches from -0.05 to 0.05 in x, much thinner than the 2 units a particle covers in
    // the step, so a test of end points alone would miss the crossing.
    box->SetSize(Vector2f(0.1f, 4.0f));

    TriggerModule m;
    m.collisionShapes[0] = PPtr<Component>(box);
    // Inside stays at its default kill, so one step shows both results: lifetime 100 for inside
    // and an entry in the enter list.
    m.enter = kTriggerCallback;
    ParticleModuleBuffer b(3);
    b.main.moveWithTransform = kParticleSimulationSpaceWorld;
    // At x = 1 after moving 2 right in the step: the segment from -1 crosses the box at 0.
    const float xs[3] = {1.0f, 5.0f, 0.0f};
    // 100 units per second over 0.02 s is 2 units. Particle 1 goes from 3 to 5 and stays clear of
    // the box; particle 2 does not move.
    const float vxs[3] = {100.0f, 100.0f, 0.0f};
    for (size_t i = 0; i < 3; ++i)
    {
        b.particles.position[0][i] = xs[i];
        b.particles.size[0][i] = 0.1f;
        b.SetVelocity(i, Vector3f(vxs[i], 0.0f, 0.0f));
    }
    m.Update(b.main, b.state, b.particles, 0, _mm_set1_ps(0.02f));
    EXPECT_EQ(b.particles.lifetime[0], 100.0f) << "passed through within the step";
    EXPECT_EQ(b.particles.lifetime[1], 0.0f) << "beyond the box all step";
    EXPECT_EQ(b.particles.lifetime[2], 100.0f) << "resting inside";
    EXPECT_EQ(TriggerList(b, kTriggerEnter), (std::vector<uint32_t>{0, 2}));
    // Positions and velocities are unchanged, so the same two particles test as inside again, this
    // time with their bits already set.
    m.Update(b.main, b.state, b.particles, 0, _mm_set1_ps(0.02f));
    EXPECT_EQ(TriggerList(b, kTriggerEnter), (std::vector<uint32_t>{0, 2})) << "those still inside are not listed again";

    // The manager slot is emptied before the settings object is deleted, so it does not keep a
    // pointer to a dead object.
    GetManagerContext().SetManager(kManagerPhysics2DSettings, nullptr);
    DestroyObjectChecked(gate, true);
    // Removes the gate just destroyed; this relies on it being the last object pushed.
    objects.pop_back();
    DeleteObjectImmediate(settings);
}

TEST_F(ParticleSystemTest, TheTriggerMessageClampsLifetimesAndEmptiesTheLists)
{
    ParticleSystem* system = MakeSystem("Triggered");
    ParticleSystemParticles& particles = system->GetParticles();
    particles.Reserve(8);
    particles.Resize(2);
    // One lifetime above the limit and one below it: the first must be clamped, the second left as
    // it is.
    particles.lifetime[0] = 250.0f;
    particles.lifetime[1] = 3.0f;
    for (dynamic_array<uint32_t>& list : particles.triggerParticleIndices)
        list.push_back(1);
    TriggerModule m;
    // This module is separate from the system's own and serves the two copy calls; enter keeps its
    // default ignore.
    m.inside = kTriggerCallback;
    ParticleSystemParticle records[2];
    EXPECT_EQ(CopyTriggerParticles(m, kTriggerInside, particles, records, 2), 1);
    // The enter list holds an entry too, so the 0 comes from the action and not from an empty
    // list.
    EXPECT_EQ(CopyTriggerParticles(m, kTriggerEnter, particles, records, 2), 0) << "enter is not callback";
    SendParticleTriggerMessage(*system);
    // The limit is the next float above 100, so a clamped particle still lies past the end of its
    // life.
    EXPECT_EQ(particles.lifetime[0], 100.00001f);
    EXPECT_EQ(particles.lifetime[1], 3.0f);
    for (const dynamic_array<uint32_t>& list : particles.triggerParticleIndices)
        EXPECT_TRUE(list.empty());
}
} // namespace

#include "Runtime/Physics/PrimitiveColliders.h"

namespace
{
// The 3D trigger test as a sphere at the origin of radius 1: a lane is inside when its end point
// with its radius touches it. Records the colliders it was handed.
class TriggerSphereRaycast : public IRaycast
{
public:
    // Replaced on each collider test, so it holds the colliders of the latest call.
    std::vector<Component*> seen;
    void SweepParticles(const dynamic_array<ParticlePacket>&, uint32_t, dynamic_array<ParticleWorldHit>&, uint32_t,
                        bool, int32_t, int32_t, bool) override
    {
    }
    void TestParticlesAgainstColliders(dynamic_array<ParticleTestPacket>& packets, Component* const* colliders,
                                       int32_t count) override
    {
        seen.assign(colliders, colliders + count);
        for (ParticleTestPacket& packet : packets)
            for (int lane = 0; lane < 4; ++lane)
            {
                const float d = std::sqrt(packet.endX[lane] * packet.endX[lane] + packet.endY[lane] * packet.endY[lane] +
                                          packet.endZ[lane] * packet.endZ[lane]);
                // Touching counts as inside. All four lanes get a result, including those with no
                // particle behind them.
                packet.result[lane] = d <= 1.0f + packet.radius[lane] ? 1 : 0;
            }
    }
    bool Raycast(const Ray&, float, uint32_t, int32_t, RaycastHit&) override { return false; }
    void RaycastAll(const Ray&, float, uint32_t, int32_t, dynamic_array<RaycastHit>&) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};

TEST_F(ParticleSystemTest, The3DTriggerTestGetsTheNamedObjectsColliderAndTheScaledRadius)
{
    GameObject* holder = CreateGameObjectWithComponents("Sphere", "Transform", nullptr);
    objects.push_back(holder);
    Component* sphere = AddComponentByName(*holder, "SphereCollider", nullptr);
    ASSERT_NE(sphere, nullptr);
    TriggerSphereRaycast raycast;
    // The previous interface is put back right after Update, ahead of the assertions: a failing
    // ASSERT leaves the function, and the global pointer would then outlive the local raycast.
    IRaycast* previous = GetRaycastInterface();
    SetRaycastInterface(&raycast);

    TriggerModule m;
    // The reference names the transform: the collider is found on its game object.
    m.collisionShapes[2] = PPtr<Component>(holder->QueryComponentByType(*TypeOf<Transform>()));
    // The radius is half the size times this scale: 0.5 × 0.5 × 2 = 0.5. Against the unit sphere
    // the limit is 1.5.
    m.radiusScale = 2.0f;
    ParticleModuleBuffer b(2);
    b.main.moveWithTransform = kParticleSimulationSpaceWorld;
    // Size 0.5 and scale 2: radius 0.5, so x = 1.4 touches and x = 1.6 does not.
    b.particles.position[0][0] = 1.4f;
    b.particles.position[0][1] = 1.6f;
    b.particles.size[0][0] = b.particles.size[0][1] = 0.5f;
    m.Update(b.main, b.state, b.particles, 0, _mm_set1_ps(0.02f));
    SetRaycastInterface(previous);
    // The reference sits in slot 2 with the others empty, so a count of one shows that empty slots
    // are not handed on. It is an ASSERT because the next line reads element 0.
    ASSERT_EQ(raycast.seen.size(), 1u);
    EXPECT_EQ(raycast.seen[0], sphere);
    // The default inside action, kill, makes the result visible as lifetime 100.
    EXPECT_EQ(b.particles.lifetime[0], 100.0f);
    EXPECT_EQ(b.particles.lifetime[1], 0.0f);
}
} // namespace
