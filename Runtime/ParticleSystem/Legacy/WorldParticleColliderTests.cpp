/*
 * Checks the collider against real physics queries rather than a stub. The fixture swaps in its
 * own physics manager, ray cast interface and message handler, then puts them back on teardown.
 * Most tests go through Collide, which runs one particle for one frame straight through the
 * component; the last also goes through the emitter's update. Messages are logged in s_Received,
 * which the fixture empties before each test.
 */
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/ParticleSystem/Legacy/ParticleEmitter.h"
#include "Runtime/ParticleSystem/Legacy/WorldParticleCollider.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/RaycastModule.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// Pairs of the receiving component and the game object carried by the message, in order of
// arrival.
std::vector<std::pair<Object*, GameObject*>> s_Received;

void RecordParticleCollision(Object* receiver, int, MessageData& data)
{
    s_Received.push_back({receiver, data.GetData<GameObject*>()});
}

// A legacy system above a unit box whose top face is y = 0, cast against through the physics
// module's own queries; every Transform records the "OnParticleCollision" it receives.
class WorldParticleColliderTest : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        GetPlayerLoopFlags().worldPlaying = true;
        ASSERT_NE(GetPhysicsSDK(), nullptr);
        manager = static_cast<PhysicsManager*>(
            Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        manager->Reset();
        GetManagerContext().SetManager(kManagerPhysicsManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Kept so that TearDown can restore it, even after a test has set the interface to null.
        previous = GetRaycastInterface();
        SetRaycastInterface(&GetPhysicsRaycastObject());
        handler.Initialize(GetTypeRegistry(), TypeOf<Object>());
        // The callback is registered for Transform, so the logged receiver is the object's
        // Transform and not the game object itself.
        handler.RegisterMessageCallback(*TypeOf<Transform>(), kOnParticleCollision, &RecordParticleCollision,
                                        kOnParticleCollision.parameterType);
        handler.ResolveCallbacks();
        previousHandler = SetMessageHandlerForTests(&handler);
        s_Received.clear();

        floor = CreateGameObjectWithComponents("Floor", "Transform", nullptr);
        objects.push_back(floor);
        static_cast<Transform*>(floor->QueryComponentByType(*TypeOf<Transform>()))->SetPosition(Vector3f(0, -0.5f, 0));
        AddComponentByName(*floor, "BoxCollider", nullptr);

        system = CreateGameObjectWithComponents("Sparks", "Transform", nullptr);
        objects.push_back(system);
        AddComponentsByName(*system, "EllipsoidParticleEmitter", "WorldParticleCollider", nullptr);
        emitter = static_cast<ParticleEmitter*>(system->QueryComponentByType(*TypeOf<EllipsoidParticleEmitter>()));
        collider = static_cast<WorldParticleCollider*>(system->QueryComponentByType(*TypeOf<WorldParticleCollider>()));
        // With emission off, the only particles present are those a test adds, which the count in
        // the emitter test relies on.
        emitter->SetEmit(false);
    }
    // The handler and ray casts go back first. The manager stays registered through the base
    // teardown, and its slot is cleared before it is deleted so that the context never holds a
    // dead pointer.
    void TearDown() override
    {
        SetMessageHandlerForTests(previousHandler);
        SetRaycastInterface(previous);
        GetPlayerLoopFlags().worldPlaying = false;
        ParticleSystemTest::TearDown();
        GetManagerContext().SetManager(kManagerPhysicsManager, nullptr);
        DeleteObjectImmediate(manager);
    }
    // One particle of size 1 with 5 s of life, collided over one frame.
    LegacyParticle Collide(const Vector3f& position, const Vector3f& velocity, float dt, size_t& left,
                           bool worldSpace = true)
    {
        ParticleArray particles;
        LegacyParticle p{};
        p.position = position;
        p.velocity = velocity;
        p.size = 1.0f;
        p.energy = 5.0f;
        p.startEnergy = 5.0f;
        particles.push_back(p);
        PrivateParticleInfo info;
        // The array and info are new on each call, so successive calls share only the collider's
        // settings.
        info.useWorldSpace = worldSpace;
        collider->UpdateParticleCollider(particles, info, dt);
        left = particles.size();
        // When the particle died this returns the input unchanged, so callers must look at left
        // before trusting the result.
        return left != 0 ? particles[0] : p;
    }

    PhysicsManager* manager = nullptr;
    IRaycast* previous = nullptr;
    MessageHandler handler;
    MessageHandler* previousHandler = nullptr;
    GameObject* floor = nullptr;
    GameObject* system = nullptr;
    ParticleEmitter* emitter = nullptr;
    WorldParticleCollider* collider = nullptr;
};

TEST_F(WorldParticleColliderTest, HitsBounceScaledAndLeaveJustAboveTheSurface)
{
    EXPECT_EQ(collider->GetBounceFactor(), 0.5f);
    EXPECT_EQ(collider->GetCollidesWith(), 0xFFFFFFFFu);
    EXPECT_FALSE(collider->CanBeEnabled());
    size_t left = 0;
    // Falling at 10 from y = 0.3 over 0.1 s: the path started at 1.3 and crossed the top.
    LegacyParticle p = Collide(Vector3f(0, 0.3f, 0), Vector3f(0, -10, 0), 0.1f, left);
    ASSERT_EQ(left, 1u);
    // Half of 10 is kept and its direction reversed; the height is then the surface at 0 plus 0.51
    // times the size of 1.
    EXPECT_NEAR(p.velocity.y, 5.0f, 1e-4f);
    EXPECT_NEAR(p.position.y, 0.51f, 1e-4f);
    EXPECT_EQ(p.energy, 5.0f);

    // The ray reaches half the size past the path: ending 0.4 above the surface is a hit,
    // 0.6 above is not.
    p = Collide(Vector3f(0, 0.4f, 0), Vector3f(0, -10, 0), 0.1f, left);
    // The path is 1 long and the ray 1.5, so from 1.4 it reaches y = -0.1, while from 1.6 in the
    // next case it stops at 0.1.
    EXPECT_NEAR(p.velocity.y, 5.0f, 1e-4f);
    p = Collide(Vector3f(0, 0.6f, 0), Vector3f(0, -10, 0), 0.1f, left);
    // Exact equality is right here, since a miss writes nothing back to the particle.
    EXPECT_EQ(p.velocity.y, -10.0f);
    EXPECT_EQ(p.position.y, 0.6f);

    // Resting inside the box (or moving below 0.00001 in the frame) is never tested.
    p = Collide(Vector3f(0, -0.2f, 0), Vector3f(0, -0.00009f, 0), 0.1f, left);
    // The step is 0.00009 times 0.1, or 0.000009, just under the threshold.
    EXPECT_EQ(p.position.y, -0.2f);
    EXPECT_EQ(p.velocity.y, -0.00009f);

    // A mask without the floor's layer lets the particle through.
    collider->SetCollidesWith(~1u);
    p = Collide(Vector3f(0, 0.3f, 0), Vector3f(0, -10, 0), 0.1f, left);
    EXPECT_EQ(p.velocity.y, -10.0f);
    // Restored so that the next case can only miss because of the absent interface, not the mask.
    collider->SetCollidesWith(~0u);

    // Without the physics module's queries nothing collides.
    SetRaycastInterface(nullptr);
    p = Collide(Vector3f(0, 0.3f, 0), Vector3f(0, -10, 0), 0.1f, left);
    EXPECT_EQ(p.velocity.y, -10.0f);
}

TEST_F(WorldParticleColliderTest, KillsBySpeedAndEnergyAfterTheHit)
{
    // Each row sets both limits, so no row depends on the one before it.
    const struct
    {
        float minKill, energyLoss;
        bool survives;
        const char* what;
    } cases[] = {
        {2.0f, 0.0f, true, "a reflected speed of exactly 2 survives a limit of 2"},
        {2.5f, 0.0f, false, "a reflected speed of 2 is below 2.5"},
        {0.0f, 4.0f, true, "energy left after the loss"},
        {0.0f, 5.0f, false, "a loss of all the energy kills"},
        {0.0f, 9.0f, false, "a loss above the energy kills at the first hit"},
    };
    for (const auto& c : cases)
    {
        // The limit is compared as a square: at 2.0 the test is 4 < 4, which is false and spares
        // the particle, while 2.5 gives 4 < 6.25.
        collider->SetMinKillVelocity(c.minKill);
        collider->SetCollisionEnergyLoss(c.energyLoss);
        size_t left = 0;
        // Falling at 4: bounce 0.5 leaves at 2.
        const LegacyParticle p = Collide(Vector3f(0, 0.1f, 0), Vector3f(0, -4, 0), 0.1f, left);
        EXPECT_EQ(left, c.survives ? 1u : 0u) << c.what;
        if (c.survives)
        {
            // The loss is subtracted once for the hit, so 5 less 4 leaves 1.
            EXPECT_FLOAT_EQ(p.energy, 5.0f - c.energyLoss) << c.what;
        }
    }

    // A dead particle's slot takes the last one, which is examined in turn.
    collider->SetMinKillVelocity(3.0f);
    collider->SetCollisionEnergyLoss(0.0f);
    ParticleArray particles;
    // The floor spans x from -0.5 to 0.5, so the first two particles hit and the one at 5 falls
    // past it.
    for (float x : {0.0f, 0.2f, 5.0f})
    {
        LegacyParticle p{};
        p.position = Vector3f(x, 0.1f, 0);
        p.velocity = Vector3f(0, -4, 0);
        p.size = 1.0f;
        p.energy = 5.0f;
        particles.push_back(p);
    }
    PrivateParticleInfo info;
    // The particle at 0 dies and the one at 5 moves into slot 0, where it misses. The one at 0.2
    // is then last in slot 1 and dies there, leaving only x = 5. A loop that advanced after the
    // removal would still visit slot 1, so the result checks the removal itself as well.
    collider->UpdateParticleCollider(particles, info, 0.1f);
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_EQ(particles[0].position.x, 5.0f);
    EXPECT_TRUE(info.BoundsEmpty()); // only a surviving hit joins the bounds
}

TEST_F(WorldParticleColliderTest, MessagesReachBothGameObjectsOncePerHitWithTheOther)
{
    size_t left = 0;
    Collide(Vector3f(0, 0.3f, 0), Vector3f(0, -10, 0), 0.1f, left);
    EXPECT_TRUE(s_Received.empty()) << "messages are off by default";

    collider->SetSendCollisionMessage(true);
    Collide(Vector3f(0, 0.3f, 0), Vector3f(0, -10, 0), 0.1f, left);
    Collide(Vector3f(0, 0.6f, 0), Vector3f(0, -10, 0), 0.1f, left); // a miss sends nothing
    // One hit gives two messages, one for each object.
    ASSERT_EQ(s_Received.size(), 2u);
    // The particle system's own object hears first and is given the floor; the floor then hears
    // and is given the system.
    EXPECT_EQ(s_Received[0].first, system->QueryComponentByType(*TypeOf<Transform>()));
    EXPECT_EQ(s_Received[0].second, floor);
    EXPECT_EQ(s_Received[1].first, floor->QueryComponentByType(*TypeOf<Transform>()));
    EXPECT_EQ(s_Received[1].second, system);
}

// Runs the local-space branch, which converts to world for the cast and back again for the result.
TEST_F(WorldParticleColliderTest, LocalParticlesBounceInTheWorldThroughTheTransform)
{
    // Turned a quarter about z and moved: local −x is world −y, so a local fall along −x lands
    // on the floor the same as the world one.
    auto* transform = static_cast<Transform*>(system->QueryComponentByType(*TypeOf<Transform>()));
    transform->SetPosition(Vector3f(0, 2, 0));
    transform->SetRotation(EulerToQuaternion(Vector3f(0, 0, float(M_PI) * 0.5f)));
    // Were the scale used, local x -1.7 would land at world y 2 - 5.1 = -3.1 instead of 0.3.
    transform->SetLocalScale(Vector3f(3, 3, 3)); // the scale takes no part
    size_t left = 0;
    // World y 0.3 is local x −1.7.
    const LegacyParticle p = Collide(Vector3f(-1.7f, 0, 0), Vector3f(-10, 0, 0), 0.1f, left, false);
    ASSERT_EQ(left, 1u);
    // World velocity 5 upward turns back into 5 along local x, with nothing left on local y.
    EXPECT_NEAR(p.velocity.x, 5.0f, 1e-4f);
    EXPECT_NEAR(p.velocity.y, 0.0f, 1e-4f);
    // World height 0.51 less the object's height of 2 gives local x -1.49, which fails if the
    // translation is not removed before the rotation.
    EXPECT_NEAR(p.position.x, 0.51f - 2.0f, 1e-4f);
    EXPECT_NEAR(p.position.y, 0.0f, 1e-4f);
}

TEST_F(WorldParticleColliderTest, TheEmittersFrameCollidesAndTheStoredFormRoundTrips)
{
    // The emitter's own update reaches the collider through the module's hook.
    LegacyParticle p{};
    p.position = Vector3f(0, 0.3f, 0);
    p.velocity = Vector3f(0, -10, 0);
    p.size = 1.0f;
    p.energy = 5.0f;
    // Placed straight into the emitter's own array, since emission is off.
    emitter->GetParticles().push_back(p);
    emitter->Update(0.1f);
    ASSERT_EQ(emitter->GetParticleCount(), 1);
    EXPECT_NEAR(emitter->GetParticles()[0].velocity.y, 5.0f, 1e-4f);

    // All five values differ from the defaults, so a field missed by Transfer would show up as a
    // default in the copy.
    collider->SetBounceFactor(0.25f);
    collider->SetCollisionEnergyLoss(1.5f);
    collider->SetCollidesWith(0x80000001u);
    collider->SetSendCollisionMessage(true);
    collider->SetMinKillVelocity(3.0f);
    const ParticleStoredForm form = WriteParticleObject(*collider);
    // The copy sits on another object and starts from defaults, so whatever matches must have come
    // from the stored form.
    auto* copy = static_cast<WorldParticleCollider*>(AddComponentByName(*floor, "WorldParticleCollider", nullptr));
    ASSERT_NE(copy, nullptr);
    SafeReadParticleForm(form, *copy);
    EXPECT_EQ(copy->GetBounceFactor(), 0.25f);
    EXPECT_EQ(copy->GetCollisionEnergyLoss(), 1.5f);
    EXPECT_EQ(copy->GetCollidesWith(), 0x80000001u);
    EXPECT_TRUE(copy->GetSendCollisionMessage());
    EXPECT_EQ(copy->GetMinKillVelocity(), 3.0f);
}
} // namespace
