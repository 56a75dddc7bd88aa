// The particle system's script calls entered natively through the one call table, with wrappers
// of a test double (a box holding its native system): every call waits for the frame's particle
// jobs except the speed read, which setters mark the system script-modified, the start colour's
// bytes, the state calls' answers, the play-on-awake walk and a vast scripted emission.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace
{
// Takes the place of a managed wrapper. A pointer to it is passed off as a ScriptingObjectPtr,
// which works only while the fixture's hook is installed to read it back.
struct ParticleSystemBox
{
    Object* native = nullptr;
};

// The table's function of a call of "NimboEngine.ParticleSystem::", as its own type.
template <typename Function>
Function Call(const char* name)
{
    // This count leaves out the closing marker, so the loop compares real names only.
    size_t count = 0;
    const ScriptingInternalCall* calls = GetParticleSystemInternalCalls(count);
    const std::string full = std::string("NimboEngine.ParticleSystem::") + name;
    // The table keeps no types, so the cast trusts the test: Function must match the bound
    // function exactly, for instance uint8_t and not bool for a flag.
    for (size_t i = 0; i < count; ++i)
        if (full == calls[i].name)
            return reinterpret_cast<Function>(const_cast<void*>(calls[i].function));
    // A misspelt or unregistered name shows up as a failure with the full name that was looked
    // for.
    ADD_FAILURE() << "no call " << full;
    return nullptr;
}
using Self = ScriptingObjectPtr;
// For calls that take just the object. R has to be the bound return type, since nothing converts
// between the two.
template <typename R>
R Get(const char* name, Self self)
{
    return Call<R (*)(Self)>(name)(self);
}
// Also used for calls with an out pointer, where V is the pointer type. Name V explicitly: a
// literal 1 would deduce int, while a flag setter takes uint8_t.
template <typename V>
void Put(const char* name, Self self, V value)
{
    Call<void (*)(Self, V)>(name)(self, value);
}
} // namespace

// Runs each test with a replaced wrapper hook, so that the real binding functions can be entered
// without a script runtime. The boxes made by Wrap belong to the fixture and stay valid until the
// test is over.
class ParticleSystemBindingsTest : public ParticleLiveFrameTest
{
protected:
    void SetUp() override
    {
        ParticleLiveFrameTest::SetUp();
        // The whole runtime table is copied before one entry is replaced, so TearDown can put it
        // back without knowing which entry changed.
        m_Previous = GetScriptingWrapperRuntime();
        // This is the one hook the tests replace: it turns the fake wrapper back into its native
        // system.
        GetScriptingWrapperRuntime().getWrapperNativeObject = [](ScriptingObjectPtr wrapper)
        { return reinterpret_cast<ParticleSystemBox*>(wrapper)->native; };
    }
    void TearDown() override
    {
        // Restored before the base class tears down, the reverse of SetUp, so the base teardown no
        // longer meets the hook that expects boxes.
        GetScriptingWrapperRuntime() = m_Previous;
        ParticleLiveFrameTest::TearDown();
    }
    Self Wrap(ParticleSystem* system)
    {
        // A deque does not move its elements on push_back, so addresses handed out earlier stay
        // valid when a test wraps several systems. A vector could relocate them.
        m_Boxes.push_back(ParticleSystemBox{system});
        return reinterpret_cast<Self>(&m_Boxes.back());
    }

    ScriptingWrapperRuntime m_Previous;
    std::deque<ParticleSystemBox> m_Boxes;
};

TEST_F(ParticleSystemBindingsTest, EveryCallWaitsForTheFrameJobsExceptTheSpeedRead)
{
    // One system serves all rows, so each row has to leave it in a state from which the next frame
    // can start jobs again.
    ParticleSystem* system = MakeQuiet("Waited");
    const Self self = Wrap(system);
    // Static, so that the rows capture nothing and the table holds plain function pointers.
    static ParticleSystemParticle record{};
    // Both lifetimes are positive because a record with no remaining lifetime would emit nothing.
    record.remainingLifetime = 1.0f;
    record.startLifetime = 1.0f;
    static EmitParams params{};
    params.particle = record;
    static ColorRGBAf colour(1.0f, 1.0f, 1.0f, 1.0f);
    static Vector3f rotation(0.0f, 0.0f, 0.0f);
    // Each row pairs a name for the failure messages with a captureless lambda that makes the call
    // with its exact types. The speed setter writes 1, the value the speed read after the loop
    // expects. A new waiting call should get a row here.
    const std::vector<std::pair<const char*, void (*)(Self)>> calls = {
        {"get_startDelay", [](Self self) { Get<float>("get_startDelay", self); }},
        {"set_startDelay", [](Self self) { Put<float>("set_startDelay", self, 0.0f); }},
        {"get_isPlaying", [](Self self) { Get<uint8_t>("get_isPlaying", self); }},
        {"get_isEmitting", [](Self self) { Get<uint8_t>("get_isEmitting", self); }},
        {"get_isStopped", [](Self self) { Get<uint8_t>("get_isStopped", self); }},
        {"get_isPaused", [](Self self) { Get<uint8_t>("get_isPaused", self); }},
        {"get_loop", [](Self self) { Get<uint8_t>("get_loop", self); }},
        {"set_loop", [](Self self) { Put<uint8_t>("set_loop", self, 1); }},
        {"get_playOnAwake", [](Self self) { Get<uint8_t>("get_playOnAwake", self); }},
        {"set_playOnAwake", [](Self self) { Put<uint8_t>("set_playOnAwake", self, 1); }},
        {"get_time", [](Self self) { Get<float>("get_time", self); }},
        {"set_time", [](Self self) { Put<float>("set_time", self, 0.0f); }},
        {"get_duration", [](Self self) { Get<float>("get_duration", self); }},
        {"set_playbackSpeed", [](Self self) { Put<float>("set_playbackSpeed", self, 1.0f); }},
        {"get_particleCount", [](Self self) { Get<int32_t>("get_particleCount", self); }},
        {"get_startSpeed", [](Self self) { Get<float>("get_startSpeed", self); }},
        {"set_startSpeed", [](Self self) { Put<float>("set_startSpeed", self, 0.0f); }},
        {"get_startSize", [](Self self) { Get<float>("get_startSize", self); }},
        {"set_startSize", [](Self self) { Put<float>("set_startSize", self, 1.0f); }},
        {"INTERNAL_get_startColor",
         [](Self self) { Put<ColorRGBAf*>("INTERNAL_get_startColor", self, &colour); }},
        {"INTERNAL_set_startColor",
         [](Self self) { Put<const ColorRGBAf*>("INTERNAL_set_startColor", self, &colour); }},
        {"get_startRotation", [](Self self) { Get<float>("get_startRotation", self); }},
        {"set_startRotation", [](Self self) { Put<float>("set_startRotation", self, 0.0f); }},
        {"INTERNAL_get_startRotation3D",
         [](Self self) { Put<Vector3f*>("INTERNAL_get_startRotation3D", self, &rotation); }},
        {"INTERNAL_set_startRotation3D",
         [](Self self) { Put<const Vector3f*>("INTERNAL_set_startRotation3D", self, &rotation); }},
        {"get_startLifetime", [](Self self) { Get<float>("get_startLifetime", self); }},
        {"set_startLifetime", [](Self self) { Put<float>("set_startLifetime", self, 5.0f); }},
        {"get_gravityModifier", [](Self self) { Get<float>("get_gravityModifier", self); }},
        {"set_gravityModifier", [](Self self) { Put<float>("set_gravityModifier", self, 0.0f); }},
        {"get_maxParticles", [](Self self) { Get<int32_t>("get_maxParticles", self); }},
        {"set_maxParticles", [](Self self) { Put<int32_t>("set_maxParticles", self, 1000); }},
        {"get_simulationSpace", [](Self self) { Get<int32_t>("get_simulationSpace", self); }},
        {"set_simulationSpace", [](Self self) { Put<int32_t>("set_simulationSpace", self, 0); }},
        {"get_scalingMode", [](Self self) { Get<int32_t>("get_scalingMode", self); }},
        {"set_scalingMode", [](Self self) { Put<int32_t>("set_scalingMode", self, 1); }},
        {"get_randomSeed", [](Self self) { Get<uint32_t>("get_randomSeed", self); }},
        {"set_randomSeed", [](Self self) { Put<uint32_t>("set_randomSeed", self, 3u); }},
        {"get_useAutoRandomSeed", [](Self self) { Get<uint8_t>("get_useAutoRandomSeed", self); }},
        {"set_useAutoRandomSeed", [](Self self) { Put<uint8_t>("set_useAutoRandomSeed", self, 0); }},
        {"SetParticles", [](Self self)
         { Call<void (*)(Self, ScriptingArrayPtr, int32_t)>("SetParticles")(self, nullptr, -1); }},
        {"GetParticles",
         [](Self self) { Call<int32_t (*)(Self, ScriptingArrayPtr)>("GetParticles")(self, nullptr); }},
        {"Internal_Simulate", [](Self self)
         { Call<uint8_t (*)(Self, float, uint8_t, uint8_t)>("Internal_Simulate")(self, 0.0f, 0, 1); }},
        {"Internal_Play", [](Self self) { Get<uint8_t>("Internal_Play", self); }},
        {"Internal_Pause", [](Self self) { Get<uint8_t>("Internal_Pause", self); }},
        {"Internal_Stop", [](Self self) { Call<uint8_t (*)(Self, int32_t)>("Internal_Stop")(self, 1); }},
        {"Internal_Clear", [](Self self) { Get<uint8_t>("Internal_Clear", self); }},
        {"Internal_IsAlive", [](Self self) { Get<uint8_t>("Internal_IsAlive", self); }},
        {"INTERNAL_CALL_Emit", [](Self self) { Put<int32_t>("INTERNAL_CALL_Emit", self, 1); }},
        {"Internal_EmitOld",
         [](Self self) { Put<const ParticleSystemParticle*>("Internal_EmitOld", self, &record); }},
        {"Internal_Emit", [](Self self)
         { Call<void (*)(Self, const EmitParams*, int32_t)>("Internal_Emit")(self, &params, 1); }},
    };
    for (const auto& [name, call] : calls)
    {
        // Every row gets a frame of its own, because the call before it has already ended the
        // previous frame's jobs.
        GetTimeManager()->Update();
        ParticleSystem::BeginUpdateAll();
        // Without this precondition the check after the call could pass simply because no job had
        // been started.
        ASSERT_TRUE(GetParticleSystemManager()->jobsInFlight) << name;
        call(self);
        EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight) << name << " waits";
        // If a row failed to wait, its jobs are ended here so that they do not leak into the next
        // row.
        ParticleSystem::SyncJobs(true);
        // Rows such as Internal_Pause leave the system not playing; it is started again so that
        // the next frame has work to put in flight.
        if (!system->IsPlaying())
            system->Play(false);
    }
    // The exception is tested on a fresh frame outside the loop, as its expectation is the
    // opposite one: the jobs must still be in flight after the call.
    GetTimeManager()->Update();
    ParticleSystem::BeginUpdateAll();
    EXPECT_EQ(Get<float>("get_playbackSpeed", self), 1.0f);
    EXPECT_TRUE(GetParticleSystemManager()->jobsInFlight) << "the speed read does not wait";
    // The speed read left the jobs running, so the frame is completed by hand before the fixture
    // tears down.
    ParticleSystem::EndUpdateAll();
}

TEST_F(ParticleSystemBindingsTest, FlatSettersStoreAsGivenAndOnlyTheStartValueOnesMarkTheSystem)
{
    ParticleSystem* system = MakeQuiet("Flat");
    const Self self = Wrap(system);
    // These three setters are expected to set the externally modified flag; the quiet list further
    // down holds setters that must leave it alone.
    const std::vector<std::pair<const char*, void (*)(Self)>> marking = {
        {"set_startSpeed", [](Self self) { Put<float>("set_startSpeed", self, 3.0f); }},
        {"set_startLifetime", [](Self self) { Put<float>("set_startLifetime", self, 4.0f); }},
        {"set_gravityModifier", [](Self self) { Put<float>("set_gravityModifier", self, -2.0f); }},
    };
    for (const auto& [name, call] : marking)
    {
        // Cleared before each call, since otherwise the flag left by the first setter would let
        // the later ones pass.
        system->GetState().externallyModified = false;
        call(self);
        EXPECT_TRUE(system->GetState().externallyModified) << name;
    }
    // Several values are out of the usual range on purpose, such as -3 for the speed, -5 for the
    // maximum and 9 for the space. The reads after the loops then show that they were neither
    // clamped nor rejected.
    const std::vector<std::pair<const char*, void (*)(Self)>> quiet = {
        {"set_startDelay", [](Self self) { Put<float>("set_startDelay", self, 0.5f); }},
        {"set_loop", [](Self self) { Put<uint8_t>("set_loop", self, 0); }},
        {"set_time", [](Self self) { Put<float>("set_time", self, -1.0f); }},
        {"set_playbackSpeed", [](Self self) { Put<float>("set_playbackSpeed", self, -3.0f); }},
        {"set_startSize", [](Self self) { Put<float>("set_startSize", self, 2.0f); }},
        {"set_startRotation", [](Self self) { Put<float>("set_startRotation", self, 0.25f); }},
        {"set_maxParticles", [](Self self) { Put<int32_t>("set_maxParticles", self, -5); }},
        {"set_simulationSpace", [](Self self) { Put<int32_t>("set_simulationSpace", self, 9); }},
        {"set_scalingMode", [](Self self) { Put<int32_t>("set_scalingMode", self, -1); }},
        {"set_randomSeed", [](Self self) { Put<uint32_t>("set_randomSeed", self, 7u); }},
    };
    for (const auto& [name, call] : quiet)
    {
        // Starts from false, so a flag still set by the marking loop cannot be blamed on a quiet
        // setter.
        system->GetState().externallyModified = false;
        call(self);
        EXPECT_FALSE(system->GetState().externallyModified) << name;
    }
    // Stored unchecked, read back by the getters.
    EXPECT_EQ(Get<float>("get_startSpeed", self), 3.0f);
    // The value comes from the marking loop above, so the order of the two loops and these reads
    // matters.
    EXPECT_EQ(Get<float>("get_gravityModifier", self), -2.0f);
    EXPECT_EQ(Get<float>("get_playbackSpeed", self), -3.0f);
    EXPECT_EQ(Get<float>("get_time", self), -1.0f);
    EXPECT_EQ(Get<int32_t>("get_maxParticles", self), -5);
    EXPECT_EQ(Get<int32_t>("get_simulationSpace", self), 9);
    EXPECT_EQ(Get<int32_t>("get_scalingMode", self), -1);
    EXPECT_EQ(Get<uint8_t>("get_loop", self), 0);
    EXPECT_EQ(Get<uint32_t>("get_randomSeed", self), 7u);
    EXPECT_EQ(Get<uint8_t>("get_useAutoRandomSeed", self), 0) << "setting the seed turns the automatic one off";

    // One channel above the range, one below, one in the middle and one at the end: 2 becomes 255,
    // -1 becomes 0, 0.5 is 127.5 and rounds to 128, and 1 becomes 255.
    const ColorRGBAf colour(2.0f, -1.0f, 0.5f, 1.0f);
    Put<const ColorRGBAf*>("INTERNAL_set_startColor", self, &colour);
    const ColorRGBA32 stored = system->GetInitialModule().startColor.maxColor;
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ((std::vector<int>{stored.r, stored.g, stored.b, stored.a}), (std::vector<int>{255, 0, 128, 255}));
    const Vector3f rotation(0.1f, 0.2f, 0.3f);
    Put<const Vector3f*>("INTERNAL_set_startRotation3D", self, &rotation);
    // Starts at zero, different from the value written, so the comparison proves that the getter
    // filled it in.
    Vector3f read(0.0f, 0.0f, 0.0f);
    Put<Vector3f*>("INTERNAL_get_startRotation3D", self, &read);
    EXPECT_EQ(read, rotation);
    EXPECT_EQ(Get<float>("get_startRotation", self), 0.3f) << "z is the 2D rotation";
}

TEST_F(ParticleSystemBindingsTest, StateCallsAnswerFalseAndIsAliveTrueForALiveSystem)
{
    ParticleSystem* system = MakeQuiet("Answers");
    const Self self = Wrap(system);
    // Three live particles give the later steps something to keep, to simulate and to clear. The
    // steps build on each other, so their order is part of the test.
    Put<int32_t>("INTERNAL_CALL_Emit", self, 3);
    EXPECT_EQ(Get<uint8_t>("Internal_IsAlive", self), 1);
    EXPECT_EQ(Get<uint8_t>("Internal_Pause", self), 0);
    EXPECT_EQ(Get<uint8_t>("Internal_Play", self), 0);
    EXPECT_EQ((Call<uint8_t (*)(Self, int32_t)>("Internal_Stop")(self, 1)), 0);
    EXPECT_EQ(system->GetParticleCount(), 3u) << "stop behaviour 1 keeps the particles";
    // The system still counts as playing after the stop, because its three particles were kept.
    EXPECT_EQ(Get<uint8_t>("get_isPlaying", self), 1);
    // Restarts and advances one second without the fixed step. The next line shows that a
    // simulated system ends up paused.
    EXPECT_EQ((Call<uint8_t (*)(Self, float, uint8_t, uint8_t)>("Internal_Simulate")(self, 1.0f, 1, 0)), 0);
    EXPECT_EQ(Get<uint8_t>("get_isPaused", self), 1);
    EXPECT_EQ(Get<uint8_t>("Internal_Clear", self), 0);
    EXPECT_EQ(system->GetParticleCount(), 0u);
    // Stop behaviour 0 comes after the clear, so no particle is left and the system must now read
    // as stopped and no longer alive.
    EXPECT_EQ((Call<uint8_t (*)(Self, int32_t)>("Internal_Stop")(self, 0)), 0);
    EXPECT_EQ(Get<uint8_t>("get_isStopped", self), 1);
    EXPECT_EQ(Get<uint8_t>("Internal_IsAlive", self), 0);

    ParticleSystemParticle dead{};
    // The start lifetime is positive, so only the remaining lifetime of 0 can be the reason that
    // nothing is emitted.
    dead.startLifetime = 2.0f;
    dead.remainingLifetime = 0.0f;
    Put<const ParticleSystemParticle*>("Internal_EmitOld", self, &dead);
    EXPECT_EQ(system->GetParticleCount(), 0u) << "a remaining lifetime of 0 emits nothing";
}

// The value reaches the chain of systems connected to this one, and no system below a game
// object without one.
TEST_F(ParticleSystemBindingsTest, PlayOnAwakeReachesTheConnectedChainOfSystems)
{
    // The tree: Root has the children Child, Sibling and Plain; Grandchild hangs under Sibling and
    // CutOff under Plain. Plain carries no particle system.
    ParticleSystem* root = MakeSystem("Root");
    ParticleSystem* child = MakeSystem("Child", TransformOf(*root));
    ParticleSystem* sibling = MakeSystem("Sibling", TransformOf(*root));
    ParticleSystem* grandchild = MakeSystem("Grandchild", TransformOf(*sibling));
    // Only a Transform is added, which makes this object the gap in the chain between Root and
    // CutOff.
    GameObject* plain = CreateGameObjectWithComponents("Plain", "Transform", nullptr);
    static_cast<Transform*>(plain->QueryComponentByType(*TypeOf<Transform>()))
        ->SetParent(TransformOf(*root), Transform::kWorldPositionStays);
    ParticleSystem* cutOff = MakeSystem("CutOff", static_cast<Transform*>(plain->QueryComponentByType(*TypeOf<Transform>())));
    // All five start at true, so a system that reads false afterwards was reached by the walk.
    for (ParticleSystem* system : {root, child, sibling, grandchild, cutOff})
        system->GetMainSettings().playOnAwake = true;

    // The call enters at Child and not at the root. Reaching Grandchild therefore takes a walk up
    // to Root and down again through Sibling.
    Put<uint8_t>("set_playOnAwake", Wrap(child), 0);
    for (ParticleSystem* system : {root, child, sibling, grandchild})
        EXPECT_FALSE(system->GetPlayOnAwake()) << system->GetGameObject().GetName();
    // CutOff is a descendant of Root in the transform tree, yet keeps its value because its parent
    // has no system.
    EXPECT_TRUE(cutOff->GetPlayOnAwake());
    EXPECT_EQ(Get<uint8_t>("get_playOnAwake", Wrap(grandchild)), 0);
}

TEST_F(ParticleSystemBindingsTest, AVastEmissionUnderARaisedMaximumIsRefusedWithOneError)
{
    ParticleSystem* system = MakeQuiet("Vast");
    const Self self = Wrap(system);
    // The maximum is raised so that it cannot be what limits the request: 1 << 30 is 1073741824,
    // still below INT_MAX.
    Put<int32_t>("set_maxParticles", self, INT_MAX);
    EmitParams params{};
    params.particle.startLifetime = params.particle.remainingLifetime = 1.0f;
    params.startLifetimeSet = true;
    {
        // The capture lives only in this block, so the smaller emissions after it are not part of
        // the counted messages.
        LogCapture log;
        Call<void (*)(Self, const EmitParams*, int32_t)>("Internal_Emit")(self, &params, 1 << 30);
        // The total and the matching count are both 1, so the refusal is reported once and nothing
        // else is logged.
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.CountContaining("too many to emit at once"), 1u);
    }
    EXPECT_EQ(system->GetParticleCount(), 0u);
    // A lowered maximum below the live count adds nothing.
    Call<void (*)(Self, const EmitParams*, int32_t)>("Internal_Emit")(self, &params, 8);
    // An ordinary request still works after the refusal, so the failed call left the system
    // usable.
    EXPECT_EQ(system->GetParticleCount(), 8u);
    // The room left is now 4 - 8, a negative number. The next emission must treat that as no room
    // and must not trim the live particles either.
    Put<int32_t>("set_maxParticles", self, 4);
    Call<void (*)(Self, const EmitParams*, int32_t)>("Internal_Emit")(self, &params, 8);
    EXPECT_EQ(system->GetParticleCount(), 8u);
}

TEST_F(ParticleSystemBindingsTest, CountedEmissionStartsOnlyAnActiveStoppedSystemAndTheShapePlacesUnsetPositions)
{
    ParticleSystem* active = MakeSystem("Active");
    active->GetInitialModule().startLifetime.SetScalar(5.0f);
    // Stopped without keeping particles, so the counts below start at 0 and a change to playing
    // can only come from the emission.
    active->Stop(false);
    ASSERT_FALSE(active->IsPlaying());
    const Self self = Wrap(active);
    // Neither zero nor a negative count may start the system, so the playing state is checked as
    // well as the particle count.
    for (int32_t count : {0, -3})
    {
        Put<int32_t>("INTERNAL_CALL_Emit", self, count);
        EXPECT_EQ(active->GetParticleCount(), 0u) << count;
        EXPECT_FALSE(active->IsPlaying()) << count;
    }
    Put<int32_t>("INTERNAL_CALL_Emit", self, 4);
    EXPECT_EQ(active->GetParticleCount(), 4u);
    EXPECT_TRUE(active->IsPlaying());
    EXPECT_FALSE(active->IsEmitting()) << "the burst only: its own emission stays stopped";

    ParticleSystem* inactive = MakeSystem("Inactive");
    inactive->GetInitialModule().startLifetime.SetScalar(5.0f);
    inactive->Stop(false);
    // Switched off after the stop. Emission still adds its particles to an inactive object, but
    // must not start it playing.
    inactive->GetGameObject().SetActive(false);
    Put<int32_t>("INTERNAL_CALL_Emit", Wrap(inactive), 4);
    EXPECT_EQ(inactive->GetParticleCount(), 4u);
    EXPECT_FALSE(inactive->IsPlaying());

    // The shape module (on, radius 1) moves what the record does not place, or is told to move.
    struct Case
    {
        // The first two are the flags given in the record; placed is the expected outcome, whether
        // the shape moved the particles.
        bool positionSet, applyShape, placed;
    };
    // The cases are: no position given, so the shape places it; a position given, so it stays; a
    // position given with the shape applied on top, so it moves.
    for (const Case& c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true}})
    {
        ParticleSystem* system = MakeSystem("Shaped");
        ASSERT_TRUE(system->GetShapeModule().GetEnabled());
        EmitParams params{};
        // The record sits at the origin, so any distance found afterwards must come from the
        // shape.
        params.particle.position = Vector3f(0.0f, 0.0f, 0.0f);
        params.particle.startLifetime = params.particle.remainingLifetime = 5.0f;
        params.startLifetimeSet = true;
        params.positionSet = c.positionSet;
        params.applyShapeToPosition = c.applyShape;
        Call<void (*)(Self, const EmitParams*, int32_t)>("Internal_Emit")(Wrap(system), &params, 4);
        const ParticleSystemParticles& particles = system->GetParticleBuffer();
        ASSERT_EQ(particles.array_size(), 4u);
        // Absolute values are summed so that offsets in opposite directions cannot cancel out.
        // Only x and y are counted; with four particles, exactly 0 means that the shape moved none
        // in that plane.
        float moved = 0.0f;
        for (size_t i = 0; i < 4; ++i)
            moved += std::fabs(particles.position[0][i]) + std::fabs(particles.position[1][i]);
        // Both flags are printed on failure, which tells the cases apart, as the systems share one
        // name.
        EXPECT_EQ(moved > 0.0f, c.placed) << c.positionSet << c.applyShape;
    }
}
