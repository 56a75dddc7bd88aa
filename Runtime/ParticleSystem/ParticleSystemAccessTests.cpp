// The module access operations of scripting and rendering: the particle copy's stream switches,
// the seed, which setters mark the system script-modified, the end prediction of a culled system,
// the trigger-particle reads and writes, and the unchecked setters' values in frames.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/TriggerModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

// Drives a system through its public access methods and then looks at the raw particle buffer and
// play state to see what really changed. Most tests set the starting state by hand, including
// trigger lists and cull times, so no simulation step has to produce it. Flags that setters only
// ever raise are reset between checks, and log captures are scoped so that each counts the
// messages of its own call. The test on the second fixture runs whole frames instead and has to
// wait for the particle jobs before it reads results.
class ParticleSystemAccessTest : public ParticleSystemTest
{
};

TEST_F(ParticleSystemAccessTest, CopyingParticlesSwitchesOnTheAxisStreamAndTwoAccumulators)
{
    ParticleSystem* system = MakeSystem("Copied");
    system->EmitCount(3);
    ParticleSystemParticles& particles = system->GetParticleBuffer();
    ASSERT_EQ(system->GetParticleCount(), 3u);
    // Both switches must still be off here, or the checks after GetParticles would prove nothing.
    ASSERT_FALSE(particles.usesAxisOfRotation);
    ASSERT_LT(particles.numEmitAccumulators, 2);

    std::vector<ParticleSystemParticle> records(3);
    system->GetParticles(records.data(), records.size());
    EXPECT_TRUE(particles.usesAxisOfRotation);
    EXPECT_EQ(particles.numEmitAccumulators, 2);
    // No axis was set, so each record shows the value the stream is filled with when it is
    // switched on.
    for (const ParticleSystemParticle& record : records)
        EXPECT_EQ(record.axisOfRotation, Vector3f(0.0f, 1.0f, 0.0f));
    // The buffer keeps x, y and z in separate streams; the last record must gather slot 2 from all
    // three.
    EXPECT_EQ(records[2].position, Vector3f(particles.position[0][2], particles.position[1][2], particles.position[2][2]));

    int32_t x = 0, y = 0;
    system->GetUVTiles(x, y);
    // Packs both counts into one number: 1 by 1 tiles give 11.
    EXPECT_EQ(x * 10 + y, 11) << "the UV module is off";
    system->GetUVModule().SetEnabled(true);
    system->GetUVModule().tilesX = 4;
    system->GetUVModule().tilesY = 2;
    system->GetUVTiles(x, y);
    // 4 by 2 tiles give 42; swapped outputs would give 24.
    EXPECT_EQ(x * 10 + y, 42);
}

TEST_F(ParticleSystemAccessTest, SettingTheSeedTurnsTheAutomaticSeedOff)
{
    ParticleSystem* system = MakeSystem("Seeded");
    // Turned on first, so that finding it off later can only come from SetRandomSeed.
    system->SetUseAutoRandomSeed(true);
    // Above INT32_MAX on purpose: the seed passes through a signed field and must come back
    // unchanged.
    system->SetRandomSeed(0xFFFFFFF9u);
    EXPECT_FALSE(system->GetUseAutoRandomSeed());
    EXPECT_EQ(system->GetRandomSeed(), 0xFFFFFFF9u);
    // Covers both seed setters, since either one would have left the mark standing.
    EXPECT_FALSE(system->GetState().externallyModified);
}

TEST_F(ParticleSystemAccessTest, ModuleStyleSettersMarkTheSystemAndPropertySettersDoNot)
{
    ParticleSystem* system = MakeSystem("Marked");
    const std::vector<std::pair<const char*, std::function<void(ParticleScriptSetter)>>> setters = {
        {"duration", [&](ParticleScriptSetter s) { system->SetDuration(3.0f, s); }},
        {"loop", [&](ParticleScriptSetter s) { system->SetLoop(false, s); }},
        {"speed", [&](ParticleScriptSetter s) { system->SetSimulationSpeed(2.0f, s); }},
        {"space", [&](ParticleScriptSetter s) { system->SetSimulationSpace(1, s); }},
        {"scaling", [&](ParticleScriptSetter s) { system->SetScalingMode(2, s); }},
        {"maximum", [&](ParticleScriptSetter s) { system->SetMaxParticles(7, s); }},
    };
    for (const auto& [name, set] : setters)
    {
        // Needed for each setter, because the mark left by the previous one would never go away by
        // itself.
        system->GetState().externallyModified = false;
        set(kParticlePropertySetter);
        // The property style is checked before the module style; in the other order the mark would
        // already be up.
        EXPECT_FALSE(system->GetState().externallyModified) << name;
        set(kParticleModuleSetter);
        EXPECT_TRUE(system->GetState().externallyModified) << name;
    }
    EXPECT_EQ(system->GetDuration(), 3.0f);
    EXPECT_EQ(system->GetSimulationSpace(), 1);
    EXPECT_EQ(system->GetMaxParticles(), 7);

    // The setters that always mark, and those that never do.
    const std::vector<std::pair<const char*, std::function<void()>>> always = {
        {"prewarm", [&] { system->SetPrewarm(true); }},
        {"start speed", [&] { system->SetStartSpeed(2.0f); }},
        {"start lifetime", [&] { system->SetStartLifetime(2.0f); }},
        {"gravity", [&] { system->SetGravityModifier(0.5f); }},
        {"custom space", [&] { system->SetCustomSimulationSpace(PPtr<Transform>()); }},
    };
    for (const auto& [name, set] : always)
    {
        system->GetState().externallyModified = false;
        set();
        EXPECT_TRUE(system->GetState().externallyModified) << name;
    }
    // One reset and one check cover the four setters below, because a mark raised by any of them
    // would stay.
    system->GetState().externallyModified = false;
    system->SetStartSize(2.0f);
    system->SetStartRotation(0.5f);
    system->SetStartRotation3D(Vector3f(0.1f, 0.2f, 0.3f));
    system->SetStartDelay(1.5f);
    EXPECT_FALSE(system->GetState().externallyModified);
    // The z angle is 0.3 and not the 0.5 from SetStartRotation: both write the same curve and the
    // 3D setter ran last.
    EXPECT_EQ(system->GetStartRotation3D(), Vector3f(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(system->GetStartDelay(), 1.5f);
}

TEST_F(ParticleSystemAccessTest, CulledSystemPastItsPredictedEndStopsPlayingWhileItsStateSaysPlaying)
{
    ParticleSystem* system = MakeSystem("Culled");
    system->SetLoop(false, kParticlePropertySetter);
    system->SetDuration(5.0f, kParticlePropertySetter);
    // Lifetime 2 and duration 5 put the predicted end at 7 seconds for this system without
    // looping.
    system->SetStartLifetime(2.0f);
    ParticleSystemState& state = system->GetState();
    state.playState = kParticleStatePlaying;
    state.stopEmitting = false;
    state.culled = true;
    // The time reached while culled is now minus cullTime plus the system time at culling, here
    // now - 1 + 0.5.
    state.cullTime = 1.0;
    state.time = 0.5f;

    SetNow(7.0); // 7 − 1 + 0.5 = 6.5 is not past 2 + 5
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_TRUE(system->IsEmitting());
    SetNow(8.0); // 7.5 is past it
    EXPECT_FALSE(system->IsPlaying());
    EXPECT_FALSE(system->IsEmitting());
    // The prediction only changes the answers; asking does not write the stored play state.
    EXPECT_EQ(state.playState, kParticleStatePlaying);
    // The clock stays at 8, so only the culled flag can turn the answer back.
    state.culled = false;
    EXPECT_TRUE(system->IsPlaying()) << "only a culled system predicts its end";
    EXPECT_FALSE(system->IsPaused());
}

TEST_F(ParticleSystemAccessTest, TriggerParticlesAreReadAndWrittenOnlyWithinTheirList)
{
    ParticleSystem* system = MakeSystem("Triggered");
    system->EmitCount(4);
    ParticleSystemParticles& particles = system->GetParticleBuffer();
    ASSERT_EQ(particles.array_size(), 4u);
    TriggerModule& trigger = system->GetTriggerModule();
    trigger.inside = kTriggerCallback;
    trigger.enter = kTriggerIgnore;
    particles.triggerParticleIndices[kTriggerInside].clear();
    // Slots 3 and 1 differ from their entry numbers 0 and 1, so mixing up entry and slot would
    // show.
    particles.triggerParticleIndices[kTriggerInside].push_back(3);
    particles.triggerParticleIndices[kTriggerInside].push_back(1);
    // The enter list is not empty, so the zeros expected for it must come from its action.
    particles.triggerParticleIndices[kTriggerEnter].push_back(2);

    EXPECT_EQ(system->GetTriggerParticleCount(kTriggerInside), 2);
    EXPECT_EQ(system->GetTriggerParticleCount(kTriggerEnter), 0) << "not the callback action";
    // One past the last kind, one before the first and one far off: each must give 0 without
    // indexing the lists.
    for (int32_t kind : {4, -1, 1000})
        EXPECT_EQ(system->GetTriggerParticleCount(kind), 0) << kind;
    std::vector<ParticleSystemParticle> out(4);
    // There is room for four records, but only the two listed particles are copied.
    EXPECT_EQ(system->GetTriggerParticles(kTriggerInside, out.data(), 4), 2);
    EXPECT_EQ(system->GetTriggerParticles(kTriggerEnter, out.data(), 4), 0);
    EXPECT_EQ(system->GetTriggerParticles(7, out.data(), 4), 0);

    std::vector<ParticleSystemParticle> records(3);
    for (size_t i = 0; i < records.size(); ++i)
    {
        // Each record starts as a full copy of particle 0, so only the x position, 10, 11 or 12,
        // tells them apart.
        system->GetParticles(&records[i], 1);
        records[i].position = Vector3f(10.0f + i, 0.0f, 0.0f);
    }
    // Slot 3 is entry 0 of the list and slot 0 is not listed at all; neither may change.
    const float untouched[2] = {particles.position[0][3], particles.position[0][0]};
    {
        LogCapture log;
        // Offset 1 leaves one usable entry for three records. Record 0 goes to slot 1, then entry
        // 2 is past the end and stops the call, so there is one message and not two.
        system->SetTriggerParticles(kTriggerInside, records.data(), 1, 3);
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.CountContaining("Assigning trigger particles to the wrong event type!"), 1u);
    }
    EXPECT_EQ(particles.position[0][1], 10.0f) << "the first record went to entry 1";
    EXPECT_EQ(particles.position[0][3], untouched[0]) << "entry 0 is before the offset";
    EXPECT_EQ(particles.position[0][0], untouched[1]);

    // Entries before the list and kinds without a list are refused as a write past it, once a
    // call; no count writes nothing and says nothing.
    for (const auto& [kind, offset, count, messages] : std::vector<std::tuple<int32_t, int32_t, int32_t, size_t>>{
             {kTriggerInside, -1, 1, 1}, {kTriggerInside, -2, 3, 1}, {kTriggerInside, INT32_MIN, 2, 1},
             {5, 0, 1, 1}, {-1, 0, 2, 1}, {kTriggerInside, 0, -1, 0}, {kTriggerInside, -1, 0, 0}})
    {
        // A new capture for each case keeps messages from earlier cases out of the count.
        LogCapture log;
        system->SetTriggerParticles(kind, records.data(), offset, count);
        // The last case has a bad offset but a count of 0, and expects silence because the count
        // is tested first.
        EXPECT_EQ(log.Count(), messages) << kind << " " << offset << " " << count;
        EXPECT_EQ(log.CountContaining("Assigning trigger particles to the wrong event type!"), messages);
    }
    // None of the refused calls may have written anything.
    EXPECT_EQ(particles.position[0][3], untouched[0]);
    EXPECT_EQ(particles.position[0][1], 10.0f);
}

class ParticleSystemAccessFrameTest : public ParticleLiveFrameTest
{
};

// A zero duration and a negative maximum are stored as given; the frames stay sound.
TEST_F(ParticleSystemAccessFrameTest, UncheckedDurationAndMaximumKeepFramesSound)
{
    ParticleSystem* zero = MakeQuiet("ZeroDuration");
    zero->GetEmissionModule().SetEnabled(true);
    zero->GetEmissionModule().rateOverTime.SetScalar(50.0f);
    zero->SetDuration(0.0f, kParticleModuleSetter);
    ParticleSystem* negative = MakeQuiet("NegativeMaximum");
    negative->GetEmissionModule().SetEnabled(true);
    negative->GetEmissionModule().rateOverTime.SetScalar(50.0f);
    // With -5 stored, RoomUnderMaximum takes the maximum as 0, so the emission rate of 50 finds no
    // room.
    negative->SetMaxParticles(-5, kParticlePropertySetter);
    EXPECT_EQ(zero->GetDuration(), 0.0f);
    EXPECT_EQ(negative->GetMaxParticles(), -5);
    for (int frame = 0; frame < 25; ++frame)
        Frame();
    // The frames' jobs must be finished before counts and time are read.
    ParticleSystem::SyncJobs(true);
    EXPECT_EQ(negative->GetParticleCount(), 0u) << "no room under a negative maximum";
    EXPECT_GT(zero->GetParticleCount(), 0u);
    // Dividing zero by a zero duration, or wrapping a time to it with fmod, gives NaN, which would
    // show up here.
    EXPECT_TRUE(std::isfinite(zero->GetTime()));
    // A direct request has to respect the negative maximum as well as the emission by rate.
    negative->EmitCount(3);
    EXPECT_EQ(negative->GetParticleCount(), 0u);
}

// What a script reads and writes back keeps its lifetimes; a zero start lifetime stays zero, and a
// tilted record switches the 3D rotation streams on.
TEST_F(ParticleSystemAccessTest, ParticlesWrittenAndReadBackKeepTheirLifetimes)
{
    ParticleSystem* system = MakeSystem("RoundTrip");
    ParticleSystemParticle records[3] = {};
    // Start and remaining lifetime in pairs: an ordinary particle, one with no lifetime at all and
    // a very short one.
    const float lifetimes[3][2] = {{3.7f, 1.3f}, {0.0f, 0.0f}, {0.001f, 0.0004f}};
    for (int i = 0; i < 3; ++i)
    {
        records[i].startLifetime = lifetimes[i][0];
        records[i].remainingLifetime = lifetimes[i][1];
        records[i].size = Vector3f(1.0f, 1.0f, 1.0f);
    }
    // The x angle is what calls for 3D rotation; a z angle alone fits the single rotation stream.
    records[2].rotation = Vector3f(0.5f, 0.0f, 0.25f);
    system->SetParticles(records, 3);
    // The record with no remaining lifetime must be kept too, unlike in EmitParticle, which drops
    // such a record.
    ASSERT_EQ(system->GetParticleCount(), 3u);
    EXPECT_TRUE(system->GetParticleBuffer().usesRotation3D);
    ParticleSystemParticle back[3] = {};
    system->GetParticles(back, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(back[i].startLifetime, lifetimes[i][0]) << i;
        // The buffer stores age as a percentage of the start lifetime, so the remaining time is
        // recomputed and may round. The tolerance grows with the start lifetime: about 4.7e-6 for
        // 3.7 seconds.
        EXPECT_NEAR(back[i].remainingLifetime, lifetimes[i][1], 1e-6f * (1.0f + lifetimes[i][0])) << i;
    }
    // Exact on purpose: a zero start lifetime has no finite inverse, and neither an infinity nor a
    // NaN may come back.
    EXPECT_EQ(back[1].startLifetime, 0.0f);
    EXPECT_EQ(back[1].remainingLifetime, 0.0f);
    EXPECT_EQ(back[2].rotation, Vector3f(0.5f, 0.0f, 0.25f));
}
