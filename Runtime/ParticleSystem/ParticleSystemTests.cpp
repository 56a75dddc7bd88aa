// The particle component on the landed start-up: its module table against the stated module and
// check lists, its registration, the play state machine with the live list and culling, the
// play-on-awake walk, render-time evaluation, ownership of the buffer by a pending render
// reference, and its stored form through the real transfer classes.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ParticleModuleInterface.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemLayoutsTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/SubEmitterParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// ClassesInterfaceAndHooksAreInPlaceAfterStartUp calls this pair directly, so the parameter lists
// here must match the definitions or the link fails.
void CreateParticleModuleInterface();
void DestroyParticleModuleInterface();

namespace
{
// The module table as plain values, so tests can walk it by index. The name points at a string
// literal made by the preprocessor and needs no owner.
struct ModuleRow
{
    const char* name;
    bool embedded;
    bool defaultEnabled;
    bool checked;
    bool renderTime;
};
// Each PARTICLE_MODULE line of the included list becomes one element, in list order. The storage
// word is turned into text and compared with "Embedded", and the numeric flags become bools, so
// the ShapeModule line ends up as {"ShapeModule", true, true, true, false}.
constexpr ModuleRow kModuleRows[] = {
#define PARTICLE_MODULE(Class, member, storage, defaultEnabled, checked, renderTime)                         \
    {#Class, std::string_view(#storage) == "Embedded", defaultEnabled != 0, checked != 0, renderTime != 0},
#include "Runtime/ParticleSystem/ParticleSystemModules.inc"
#undef PARTICLE_MODULE
};

// The expectations are spelled out by hand and not derived from the table, so adding, moving or
// reflagging a module fails here until both places agree. The stored-form test takes its expected
// order from the table, which leaves this test as the one that pins that order.
TEST(ParticleSystemModuleTable, FollowsTheStatedOrderChecksAndRenderTimeSet)
{
    // The serialization order and the modules with a check after their transfer, as stated.
    const char* const order[] = {"InitialModule", "ShapeModule", "EmissionModule", "SizeModule", "RotationModule",
                                 "ColorModule", "UVModule", "VelocityModule", "InheritVelocityModule", "ForceModule",
                                 "ExternalForcesModule", "ClampVelocityModule", "NoiseModule", "SizeBySpeedModule",
                                 "RotationBySpeedModule", "ColorBySpeedModule", "CollisionModule", "TriggerModule",
                                 "SubModule", "LightsModule", "TrailModule"};
    // Held as the exceptions: 7 of the 21 modules go without a check, and a name that is not found
    // here must be flagged as checked.
    const std::vector<std::string> unchecked = {"SizeModule", "RotationModule", "ColorModule", "VelocityModule",
                                                "ForceModule", "ExternalForcesModule", "SubModule"};
    const std::vector<std::string> renderTime = {"InitialModule", "SizeModule", "RotationModule",
                                                 "ColorModule", "UVModule", "SizeBySpeedModule",
                                                 "RotationBySpeedModule", "ColorBySpeedModule", "TrailModule"};
    // An assertion that ends the test, because the loop indexes kModuleRows by the length of the
    // other list and would read past its end if the table were shorter.
    ASSERT_EQ(std::size(kModuleRows), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i)
    {
        const ModuleRow& row = kModuleRows[i];
        const std::string name = order[i];
        EXPECT_EQ(name, row.name) << i;
        const bool defaultOn = name == "InitialModule" || name == "ShapeModule" || name == "EmissionModule";
        EXPECT_EQ(row.defaultEnabled, defaultOn) << name;
        EXPECT_EQ(row.embedded, name == "ShapeModule" || name == "EmissionModule") << name;
        // Reaching the end of the search means the name is not an exception, hence == for checked.
        // The render-time line below lists the members themselves and so uses !=.
        EXPECT_EQ(row.checked, std::find(unchecked.begin(), unchecked.end(), name) == unchecked.end()) << name;
        EXPECT_EQ(row.renderTime, std::find(renderTime.begin(), renderTime.end(), name) != renderTime.end()) << name;
    }
}

TEST(ParticleSystemRegistration, CallTableStartsWithTheMainModuleAndBindsEveryName)
{
    size_t names = 0;
    const ScriptingInternalCall* calls = GetParticleSystemInternalCalls(names);
    ASSERT_GT(names, 0u);
    // The count leaves out a closing entry with a null name, so reading calls[names] is within the
    // table and a walk may stop at either the count or the null.
    EXPECT_EQ(calls[names].name, nullptr);
    for (size_t i = 0; i < names; ++i)
        EXPECT_NE(calls[i].function, nullptr) << calls[i].name;
    EXPECT_STREQ(calls[0].name, "NimboEngine.ParticleSystem/MainModule::SetEnabled");
    // A sample of the bound names, not the full set. They are looked up by name, so their
    // positions may change; only entry 0 is fixed, by the check above.
    for (const char* call : {"get_isPlaying", "get_isStopped", "get_isPaused", "get_time", "get_particleCount",
                             "get_duration", "get_startLifetime", "get_maxParticles", "INTERNAL_get_startColor",
                             "set_randomSeed", "get_useAutoRandomSeed", "Internal_Play", "Internal_Stop",
                             "Internal_Pause"})
    {
        const std::string full = std::string("NimboEngine.ParticleSystem::") + call;
        bool found = false;
        // The left side is a std::string, so this compares characters and not the addresses of two
        // literals.
        for (size_t i = 0; i < names; ++i)
            found = found || full == calls[i].name;
        EXPECT_TRUE(found) << full;
    }
}

TEST_F(ParticleSystemTest, ClassesInterfaceAndHooksAreInPlaceAfterStartUp)
{
    const TypeRecord* system = FindTypeByName("ParticleSystem");
    const TypeRecord* renderer = FindTypeByName("ParticleSystemRenderer");
    ASSERT_NE(system, nullptr);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(system->persistentTypeID, 198);
    EXPECT_EQ(renderer->persistentTypeID, 199);
    EXPECT_TRUE(system->IsDerivedFrom(*TypeOf<Component>()));
    EXPECT_NE(GetPlayerLoopHooks()[61], nullptr);
    EXPECT_NE(GetPlayerLoopHooks()[71], nullptr);

    ASSERT_NE(GetParticleSystemModule(), nullptr);
    EXPECT_EQ(GetParticleSystemModule(), GetParticleModule());
    // The interface is shared by the whole process, and StartParticleEngineOnce runs its start-up
    // a single time. Without the creation below, later tests in the same process would find the
    // slot empty.
    DestroyParticleModuleInterface();
    EXPECT_EQ(GetParticleSystemModule(), nullptr);
    CreateParticleModuleInterface();
    ASSERT_NE(GetParticleSystemModule(), nullptr);
    // Nothing is checked on the result: the call only has to get through the newly made interface
    // and return.
    GetParticleSystemModule()->SyncJobs();
}

TEST_F(ParticleSystemTest, NewSystemIsStoppedAndPlayOnAwakeStartsItInTheLiveList)
{
    // A loose system has not been woken, so what is read here is the constructed state, before
    // play-on-awake can change it. A live index of -1 means the system is not in the manager's
    // list.
    ParticleSystem* loose = MakeLooseSystem();
    EXPECT_TRUE(loose->IsStopped());
    EXPECT_TRUE(loose->GetState().needsRestart);
    EXPECT_EQ(loose->GetLiveIndex(), -1);
    EXPECT_EQ(loose->lastCollisionQuality, -1);
    // Defaults of the fresh component and its modules.
    EXPECT_FLOAT_EQ(loose->GetMainSettings().lengthInSec, 5.0f);
    EXPECT_TRUE(loose->GetInitialModule().GetEnabled());
    EXPECT_TRUE(loose->GetShapeModule().GetEnabled());
    EXPECT_TRUE(loose->GetEmissionModule().GetEnabled());
    EXPECT_FALSE(loose->GetTrailModule().GetEnabled());

    ParticleSystem* playing = MakeSystem("Playing");
    ASSERT_NE(playing, nullptr);
    EXPECT_NE(playing->GetRenderer(), nullptr);
    EXPECT_TRUE(playing->IsPlaying());
    // Must end the test on failure: the next line converts the index to size_t, and -1 would
    // become a huge subscript.
    ASSERT_NE(playing->GetLiveIndex(), -1);
    EXPECT_EQ(GetParticleSystemManager()->liveSystems[size_t(playing->GetLiveIndex())], playing);

    // Without play-on-awake a woken system stays out of the list until it holds particles.
    ParticleSystem* idle = MakeSystem("Idle");
    // MakeSystem has already woken and started this system. It has to be stopped and taken out of
    // the list, and the flag cleared, before the second wake-up can show what happens without
    // play-on-awake.
    idle->Stop(false);
    idle->RemoveFromManager();
    idle->GetMainSettings().playOnAwake = false;
    idle->AwakeFromLoad(kActivateAwakeFromLoad);
    EXPECT_EQ(idle->GetLiveIndex(), -1);
    // Storage is reserved before the size is set. A single particle is enough for the next wake-up
    // to list the system, although play-on-awake is still off.
    idle->GetParticles().Reserve(32);
    idle->GetParticles().Resize(1);
    idle->AwakeFromLoad(kActivateAwakeFromLoad);
    EXPECT_NE(idle->GetLiveIndex(), -1);
    idle->KillAllParticles();
}

TEST_F(ParticleSystemTest, PlayRestartsUnlessPausedAndIgnoresInactiveObjects)
{
    ParticleSystem* system = MakeSystem("Restart");
    // A reference into the system, so the later checks see what Play, Pause and Stop did to it.
    // Time goes 2.0, stays 2.0 over Pause and Play, falls to 0 after Stop and Play, is set to 1.5,
    // and falls to 0 again on a Play without a Stop.
    ParticleSystemState& state = system->GetState();
    state.time = 2.0f;
    // Nonzero on purpose of the later check: a restart is only visible if the loop count has
    // something to lose.
    state.loopCount = 3;
    system->Pause();
    EXPECT_TRUE(system->IsPaused());
    EXPECT_EQ(system->GetLiveIndex(), -1);
    system->Play();
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_FLOAT_EQ(state.time, 2.0f) << "Play after Pause continues";
    EXPECT_NE(system->GetLiveIndex(), -1);
    // Pause cleared needsRestart; a stop sets it again and the next Play restarts.
    system->Stop(false);
    EXPECT_TRUE(system->IsStopped());
    system->Play();
    EXPECT_EQ(state.time, 0.0f);
    EXPECT_EQ(state.loopCount, 0);
    // Play keeps needsRestart: a second Play restarts again.
    state.time = 1.5f;
    system->Play();
    EXPECT_EQ(state.time, 0.0f);

    // The false argument creates the object inactive, so its system is not started by waking. It
    // is added to objects by hand because it bypasses MakeSystem, and TearDown destroys only what
    // is listed there.
    GameObject* off = CreateGameObject("Off", false, 0, "Transform", "ParticleSystem", nullptr);
    objects.push_back(off);
    auto* inactive = static_cast<ParticleSystem*>(off->QueryComponentByType(*TypeOf<ParticleSystem>()));
    ASSERT_NE(inactive, nullptr);
    inactive->Play();
    EXPECT_TRUE(inactive->IsStopped()) << "inactive game object: Play changes nothing";
    EXPECT_EQ(inactive->GetLiveIndex(), -1);
    ParticleSystem* detached = MakeLooseSystem();
    detached->Play();
    EXPECT_TRUE(detached->IsStopped()) << "no game object: Play changes nothing";
}

TEST_F(ParticleSystemTest, FixedSeedReproducesEveryRestartAndAutoSeedDrawsTheManagersNext)
{
    ParticleSystem* system = MakeSystem("Seeded");
    ParticleSystemMainSettings& main = system->GetMainSettings();
    main.autoRandomSeed = false;
    main.randomSeed = 0;
    // A delay drawn between 0 and 2 from the restart's first random value.
    main.startDelay.SetMode(kMinMaxTwoConstants);
    // The scalar multiplies the curve values: the keys 0 and 1 with a scalar of 2 give delays from
    // 0 x 2 = 0 to 1 x 2 = 2.
    main.startDelay.GetMinCurve().GetKey(0).value = 0.0f;
    main.startDelay.GetMaxCurve().GetKey(0).value = 1.0f;
    main.startDelay.SetScalar(2.0f);
    for (int restart = 0; restart < 2; ++restart)
    {
        system->Stop(false);
        system->Play();
        // Read right after Play, before a frame can draw from it. With seed 0 each word is the one
        // before times 1812433253 plus 1, modulo 2^32: 0, 1, 1812433254, 1900727103. The start
        // delay is worked out from the seed alone and leaves these words untouched.
        const ParticleSeedGenerator& emission = system->GetState().emission.random;
        EXPECT_EQ(emission.x, 0u);
        EXPECT_EQ(emission.y, 1u);
        EXPECT_EQ(emission.z, 1812433254u);
        EXPECT_EQ(emission.w, 1900727103u);
        EXPECT_FLOAT_EQ(system->GetState().delayRemaining, main.startDelay.Evaluate(0.0f, RandomFloatFromSeed(0)));
    }

    main.autoRandomSeed = true;
    // A copy, so calling Next on it does not advance the manager's own generator. The two stay in
    // step only while each restart draws exactly one seed and nothing else draws between this line
    // and the end of the loop.
    ParticleSeedGenerator expected = GetParticleSystemManager()->seeds;
    for (int restart = 0; restart < 3; ++restart)
    {
        system->Stop(false);
        system->Play();
        EXPECT_EQ(static_cast<uint32_t>(main.randomSeed), expected.Next());
    }
}

TEST_F(ParticleSystemTest, LiveListAddsOnceAndRemovalMovesTheLastIntoTheSlot)
{
    std::vector<ParticleSystem*> systems = {MakeSystem("A"), MakeSystem("B"), MakeSystem("C")};
    // The list is shared by the process and may hold systems from elsewhere, so sizes are compared
    // with this count and not with 3. Adding a listed system and removing an unlisted one must
    // both leave it unchanged.
    const size_t before = GetParticleSystemManager()->liveSystems.size();
    systems[0]->AddToManager();
    EXPECT_EQ(GetParticleSystemManager()->liveSystems.size(), before);
    ParticleSystem* loose = MakeLooseSystem();
    loose->RemoveFromManager();
    EXPECT_EQ(GetParticleSystemManager()->liveSystems.size(), before);

    // The last system and the slot are both noted before the removal, which overwrites them. If
    // the list were just A, B, C, removing A from slot 0 would leave C, B, with C's live index
    // changed from 2 to 0.
    ParticleSystem* last = GetParticleSystemManager()->liveSystems.back();
    const int32_t slot = systems[0]->GetLiveIndex();
    systems[0]->RemoveFromManager();
    EXPECT_EQ(systems[0]->GetLiveIndex(), -1);
    EXPECT_EQ(GetParticleSystemManager()->liveSystems.size(), before - 1);
    // If the removed system was itself the last one, nothing moves and its old slot now lies past
    // the end of the list, so it must not be read.
    if (last != systems[0])
    {
        EXPECT_EQ(last->GetLiveIndex(), slot);
        EXPECT_EQ(GetParticleSystemManager()->liveSystems[size_t(slot)], last);
    }
}

TEST_F(ParticleSystemTest, ReservationTakesTheSmallerOfMaximumAndEstimateCappedAt50016)
{
    struct Case
    {
        int32_t maxNumParticles;
        float lifetime;
        float rate;
        size_t reserved;
    };
    // Default emission: 10 per second; the estimate is lifetime x rate.
    for (const Case& c : {Case{-5, 5.0f, 10.0f, 0}, Case{10, 5.0f, 10.0f, 32}, Case{100000, 7.0f, 10000.0f, 50016},
                          Case{1000, 5.0f, 10.0f, 64}})
    {
        ParticleSystem* system = MakeLooseSystem();
        system->GetInitialModule().maxNumParticles = c.maxNumParticles;
        system->GetInitialModule().startLifetime.SetScalar(c.lifetime);
        system->GetEmissionModule().rateOverTime.SetScalar(c.rate);
        // Joining the live list is what reserves the storage, so capacity is read after this call.
        // It works on a loose system as well, since it asks for no game object here.
        system->AddToManager();
        // A maximum of -5 counts as 0. Then min(10, 5 x 10 = 50) is 10 and takes 32 slots;
        // min(100000, 7 x 10000 = 70000) is held at 50016; min(1000, 50) is 50 and takes 64. The
        // results are multiples of 32, and 50016 is 1563 x 32.
        EXPECT_EQ(system->GetParticles().array_capacity(), c.reserved) << c.maxNumParticles;
        // Undoes the call above, so the shared list is left as it was found before the next case
        // runs.
        system->RemoveFromManager();
    }
}

TEST_F(ParticleSystemTest, BurstPartTakesTheLargestSumWithinTheMaximumLifetime)
{
    ParticleSystem* system = MakeLooseSystem();
    // This lifetime is the window within which bursts add up. The zero rate below removes the
    // continuous part, leaving the bursts alone in the estimate.
    system->GetInitialModule().startLifetime.SetScalar(1.0f);
    EmissionModule& emission = system->GetEmissionModule();
    emission.rateOverTime.SetScalar(0.0f);
    emission.burstCount = 4;
    // Times out of order: the walk takes them in time order.
    const float times[4] = {2.5f, 0.0f, 0.5f, 2.0f};
    // Paired with times by index, so in time order the bursts are 10 at 0, 20 at 0.5, 40 at 2 and
    // 7 at 2.5. The gap from 0.5 to 2 is longer than the lifetime of 1, so 20 and 40 are not alive
    // together, and the answer is well under the full sum of 77.
    const int32_t maxima[4] = {7, 10, 20, 40};
    for (int i = 0; i < 4; ++i)
    {
        emission.burstTime[i] = times[i];
        // With minimum counts of 0, an estimate built on them would come out as 0; only the
        // maximum counts can give the expected result.
        emission.burstMinCount[i] = 0;
        emission.burstMaxCount[i] = maxima[i];
    }
    // 0 and 0.5 give 30; 2 and 2.5 give 47.
    EXPECT_EQ(system->EstimateMaxParticleCount(), 47);
}

TEST_F(ParticleSystemTest, ASubEmitterCopiesItsEmissionByValueMarksItsStateAndSwitchesItsStreams)
{
    ParticleSystem* system = MakeSystem("Sub");
    EmissionModule& emission = system->GetEmissionModule();
    // Curve mode with an added key gives the record something beyond plain numbers to copy, which
    // the key count checks below rely on.
    emission.rateOverTime.SetMode(kMinMaxCurve);
    emission.rateOverTime.GetMaxCurve().AddKey(Keyframe(0.5f, 3.0f));
    emission.rateOverDistance.SetScalar(2.0f);
    emission.burstCount = 2;
    emission.burstTime[1] = 1.5f;
    emission.burstMinCount[1] = 4;
    emission.burstMaxCount[1] = 9;
    system->GetRenderer()->renderMode = kParticleRenderMesh;
    system->GetInitialModule().rotation3D = true;
    system->GetTrailModule().SetEnabled(true);
    system->GetLightsModule().SetEnabled(true);
    // Switched on before by a script that no longer asks for it: switched off again.
    system->GetParticles().SetUsesSize3D();

    SubEmitterParameters record;
    // Does two jobs: it fills the record from the system's emission module, and it changes the
    // system itself, setting state flags and choosing which optional particle streams are in use.
    // The 5 is handed through to record.properties.
    EmissionModule::CopyForSubEmitter(record, *system, 5);
    // Taken after the copy and before the source is edited. The added key and the new burst count
    // of 30 would show up in the record if it shared storage with the module; it must still hold
    // the old key count and 9.
    const int keys = emission.rateOverTime.GetMaxCurve().GetKeyCount();
    emission.rateOverTime.GetMaxCurve().AddKey(Keyframe(0.75f, 1.0f));
    emission.burstMaxCount[1] = 30;
    EXPECT_EQ(record.emission.rateOverTime.GetMode(), kMinMaxCurve);
    EXPECT_EQ(record.emission.rateOverTime.GetMaxCurve().GetKeyCount(), keys);
    EXPECT_EQ(record.emission.rateOverDistance.GetScalar(), 2.0f);
    EXPECT_EQ(record.emission.burstCount, 2);
    EXPECT_EQ(record.emission.burstTime[1], 1.5f);
    EXPECT_EQ(record.emission.burstMinCount[1], 4);
    EXPECT_EQ(record.emission.burstMaxCount[1], 9);
    EXPECT_EQ(record.properties, 5);

    const ParticleSystemState& state = system->GetState();
    EXPECT_TRUE(state.stopEmitting && state.externallyModified && state.isSubEmitter);
    const ParticleSystemParticles& particles = system->GetParticles();
    EXPECT_TRUE(particles.usesAxisOfRotation && particles.usesRotation3D && particles.usesTrails && particles.usesLights);
    // The streams are worked out afresh from the modules and the renderer, not just added to: the
    // flag switched on by hand above is gone, because nothing in the set-up asks for sizes per
    // axis.
    EXPECT_FALSE(particles.usesSize3D);
    EXPECT_FALSE(particles.usesAngularVelocity);

    // A sub-emitter's play request only marks it playing: the stopped run keeps its time.
    system->GetState().time = 1.25f;
    // An ordinary system would restart here and set its time to 0, as the restart test shows. With
    // isSubEmitter set, the 1.25 survives and stopEmitting stays on.
    system->Play(true);
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_EQ(system->GetState().time, 1.25f);
    EXPECT_TRUE(system->GetState().stopEmitting);
}

TEST_F(ParticleSystemTest, CulledSystemPredictsItsEndFromTheClock)
{
    ParticleSystem* system = MakeSystem("Culled");
    // The end can be foretold because the system does not loop: 5 s of duration plus a lifetime of
    // 1 s for the last particles gives 6 s, and the clock is tested just before and just after
    // that.
    system->GetMainSettings().looping = false;
    system->GetMainSettings().lengthInSec = 5.0f;
    system->GetInitialModule().startLifetime.SetScalar(1.0f);
    // The system was already started by MakeSystem with its default settings, so it is stopped and
    // played again to begin a run under the settings above.
    system->Stop(false);
    system->Play();
    SetNow(0.0);
    // The clock must be set first, since the prediction counts from the moment of culling. Culling
    // also takes the system off the live list, so from here no update advances it and the answers
    // below come from the clock.
    system->Cull();
    EXPECT_EQ(system->GetLiveIndex(), -1);
    SetNow(5.999);
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_TRUE(system->IsAlive());
    SetNow(6.000001);
    EXPECT_FALSE(system->IsPlaying());
    EXPECT_FALSE(system->IsAlive());
    EXPECT_TRUE(system->IsStopped());
}

TEST_F(ParticleSystemTest, CullIfPossibleNeedsARendererInTheSceneAndAnUnmodifiedProceduralSystem)
{
    struct Case
    {
        // -1 stands for a renderer that is in no scene. Of the four cases only the one with a
        // handle, no outside change and no collision may cull.
        int32_t sceneHandle;
        bool externallyModified;
        bool collisionOn;
        bool culls;
    };
    for (const Case& c : {Case{-1, false, false, false}, Case{3, false, false, true}, Case{3, true, false, false},
                          Case{3, false, true, false}})
    {
        ParticleSystem* system = MakeSystem("Cullable");
        system->GetCollisionModule().SetEnabled(c.collisionOn);
        // Must follow the collision switch, as the result depends on which modules are on:
        // collision makes the system non-procedural, which is what stops the fourth case from
        // culling.
        system->GetState().isProcedural = system->ComputeIsProcedural();
        system->GetState().externallyModified = c.externallyModified;
        system->GetRenderer()->SetSceneHandle(c.sceneHandle);
        system->CullIfPossible();
        EXPECT_EQ(system->GetState().culled, c.culls) << c.sceneHandle << c.externallyModified << c.collisionOn;
        // The handle was only pretended: the scene must not be asked to remove it.
        system->GetRenderer()->SetSceneHandle(-1);
    }
}

TEST_F(ParticleSystemTest, PlayOnAwakeReachesTheConnectedChainOfSystems)
{
    // Only the root goes into objects. The systems made with a parent, and the gap object, hang
    // below its transform and are destroyed together with it in TearDown.
    ParticleSystem* root = MakeSystem("Root");
    ParticleSystem* middle = MakeSystem("Middle", TransformOf(*root));
    ParticleSystem* leaf = MakeSystem("Leaf", TransformOf(*middle));
    // A child without a system ends the walk on its branch.
    GameObject* gap = CreateGameObjectWithComponents("Gap", "Transform", nullptr);
    static_cast<Transform*>(gap->QueryComponentByType(*TypeOf<Transform>()))
        ->SetParent(TransformOf(*root), Transform::kWorldPositionStays);
    ParticleSystem* below = MakeSystem("Below", static_cast<Transform*>(gap->QueryComponentByType(*TypeOf<Transform>())));
    // Called on the leaf, so the change has to climb through Middle to Root. Below sits under Gap,
    // which has no system, so it keeps its default of true.
    leaf->SetPlayOnAwakeHierarchy(false);
    EXPECT_FALSE(root->GetMainSettings().playOnAwake);
    EXPECT_FALSE(middle->GetMainSettings().playOnAwake);
    EXPECT_FALSE(leaf->GetMainSettings().playOnAwake);
    EXPECT_TRUE(below->GetMainSettings().playOnAwake);
}

TEST_F(ParticleSystemTest, RenderDataCopiesColoursAndSizesAndSwapsRedAndBlueForBgraDevices)
{
    ParticleSystem* system = MakeSystem("Render");
    ParticleSystemParticles& particles = system->GetParticles();
    particles.Reserve(32);
    particles.Resize(5);
    // Eight entries are filled for a size of 5, and eight are checked later: evaluation runs past
    // the last particle to the end of its block. Reserving 32 keeps entries 5 to 7 inside the
    // storage.
    for (size_t i = 0; i < 8; ++i)
    {
        particles.color[i] = 0x44332211u + static_cast<uint32_t>(i);
        particles.size[0][i] = 0.5f + float(i);
    }
    // The output arrays need the same padding as the input, so they hold 8 values and not 5, and
    // they are aligned to 16 bytes for vector access.
    alignas(16) uint32_t colors[8];
    alignas(16) float sizes[8];
    ParticleRenderValues out;
    out.colors = colors;
    out.sizes[0] = sizes;
    const ParticleRenderModules modules = GetParticleRenderModules(*system);
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capability record is shared by the process, so the old value is put back after the loop.
    // The checks in between are EXPECTs, which do not leave the function and so cannot skip that
    // step.
    const bool wasBgra = caps.vertexColorsBGRA;
    for (bool bgra : {false, true})
    {
        caps.vertexColorsBGRA = bgra;
        ParticleSystem::EvaluateRenderData(modules, particles, out);
        for (size_t i = 0; i < 8; ++i)
        {
            const uint32_t c = 0x44332211u + static_cast<uint32_t>(i);
            // Alpha and green stay while the lowest and third bytes change places: 0x44332211
            // keeps 0x44002200, gains 0x00110000 and 0x00000033, and becomes 0x44112233.
            const uint32_t swapped = (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
            EXPECT_EQ(colors[i], bgra ? swapped : c) << i;
            EXPECT_EQ(sizes[i], 0.5f + float(i));
        }
    }
    caps.vertexColorsBGRA = wasBgra;
    system->KillAllParticles();
}

TEST_F(ParticleSystemTest, RendererAddErrorIsLoggedUnchanged)
{
    // A game object on its way out refuses new components; the system logs the refusal as is.
    // (Marked so, the object is never destroyed again: it stays behind in this process.)
    GameObject* object = CreateGameObjectWithComponents("Dying", "Transform", nullptr);
    ParticleSystem* system = MakeLooseSystem();
    object->WillDestroyGameObject();
    system->SetGameObjectInternal(object);
    // Capturing starts after the set-up, so the single expected entry can only come from
    // EnsureRenderer.
    LogCapture log;
    system->EnsureRenderer();
    // The link was made by hand for this test. It is cut again before TearDown deletes the loose
    // system, so the deletion does not deal with the dying object.
    system->SetGameObjectInternal(nullptr);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Can't add component to object that is being destroyed.");
    EXPECT_EQ(log.Entries()[0].type, LogType_Log);
}

TEST_F(ParticleSystemTest, PendingRenderReferenceKeepsBufferAndRenderModulesPastDestruction)
{
    ParticleSystem* system = MakeLooseSystem();
    // This test deletes the system itself further down; left in the list, it would be deleted a
    // second time by TearDown.
    looseSystems.clear();
    system->GetInitialModule().maxNumParticles = 77;
    system->GetParticles().Reserve(32);
    system->GetParticles().Resize(4);
    ParticleRenderReference reference = system->AcquireRenderReference();
    // One count belongs to the system and one to the reference just taken. Deleting the system
    // drops the first, which is why 1 is expected afterwards.
    EXPECT_EQ(reference.particles->referenceCount.load(), 2);
    DeleteObjectImmediate(system);
    // Still readable: the job's reference holds them.
    EXPECT_EQ(reference.particles->array_size(), 4u);
    // The 77 set before destruction shows that the module pointers still lead to this system's own
    // values and not to fresh defaults.
    EXPECT_EQ(reference.modules.initialModule->maxNumParticles, 77);
    EXPECT_FALSE(reference.modules.trailModule->GetEnabled());
    EXPECT_FALSE(reference.modules.sizeModule->GetEnabled());
    EXPECT_EQ(reference.particles->referenceCount.load(), 1);
    // Gives up the last count and clears the pointer in the reference. The module pointers read
    // above were kept alive by that count, so they must not be used after this.
    ParticleSystem::ReleaseRenderReference(reference);
    EXPECT_EQ(reference.particles, nullptr);
}

// ---- The stored form

std::vector<std::string> SystemChildNames(const TypeTreeIterator& node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    return names;
}

TEST_F(ParticleSystemTest, StoredFormHasTheMainSettingsAtTheTopAndTheModulesInTableOrder)
{
    ParticleSystem* system = MakeLooseSystem();
    // The form is written with owner references skipped, so the expected names start directly with
    // the main settings, and a system without a game object can be written.
    const ParticleStoredForm form = WriteParticleObject(*system);
    const TypeTreeIterator root = form.tree->Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "ParticleSystem");
    EXPECT_EQ(root.GetNode().m_Version, 5);
    std::vector<std::string> expected = {"lengthInSec", "speed", "looping", "prewarm", "playOnAwake",
                                         "autoRandomSeed", "startDelay", "moveWithTransform",
                                         "moveWithCustomTransform", "scalingMode", "randomSeed"};
    for (const ModuleRow& row : kModuleRows)
        expected.push_back(row.name);
    EXPECT_EQ(SystemChildNames(root), expected);
    for (const ModuleRow& row : kModuleRows)
    {
        const TypeTreeIterator module = root.FindChildByPath(row.name);
        ASSERT_FALSE(module.IsNull()) << row.name;
        EXPECT_STREQ(module.Type(), row.name);
        EXPECT_STREQ(module.Children().Name(), "enabled") << row.name;
    }

    // Every read path takes back what was written, and marks the system as changed from outside.
    system->GetMainSettings().lengthInSec = 7.5f;
    system->GetInitialModule().maxNumParticles = 12;
    system->GetTrailModule().SetEnabled(true);
    const ParticleStoredForm changed = WriteParticleObject(*system);
    for (int path = 0; path < 2; ++path)
    {
        ParticleSystem* read = MakeLooseSystem();
        // The stream reader gets only the bytes and relies on them matching the current layout,
        // while the tolerant reader is also given the type tree. Both go through the same
        // VirtualTransfer and must end in the same state.
        if (path == 0)
            StreamReadParticleForm(changed, *read);
        else
            SafeReadParticleForm(changed, *read);
        EXPECT_FLOAT_EQ(read->GetMainSettings().lengthInSec, 7.5f) << path;
        EXPECT_EQ(read->GetInitialModule().maxNumParticles, 12) << path;
        EXPECT_TRUE(read->GetTrailModule().GetEnabled()) << path;
        EXPECT_TRUE(read->GetState().externallyModified) << path;
        EXPECT_FALSE(read->GetState().isProcedural) << "a trail keeps it from being procedural";
    }
}

TEST_F(ParticleSystemTest, ReadsClampDurationAndSpeedResolvePrewarmAndNoteScalingChanges)
{
    struct Case
    {
        float lengthInSec, speed;
        bool looping, prewarm;
        float wantLength, wantSpeed;
        bool wantPrewarm;
    };
    // NaN compares false with everything, so a careless clamp would let it through. The third case
    // wants it turned into the lower bounds, 0.1 for duration and 0 for speed; an unchanged NaN
    // would fail the float comparison.
    const float nan = std::nanf("");
    for (const Case& c : {Case{0.0f, -1.0f, true, false, 0.1f, 0.0f, false},
                          Case{1e9f, 500.0f, false, true, 100000.0f, 100.0f, false},
                          Case{nan, nan, true, true, 0.1f, 0.0f, true}})
    {
        ParticleSystem* written = MakeLooseSystem();
        ParticleSystemMainSettings& main = written->GetMainSettings();
        main.lengthInSec = c.lengthInSec;
        main.speed = c.speed;
        main.looping = c.looping;
        main.prewarm = c.prewarm;
        // A delay is stored in all three cases so that the prewarm rule has something to remove:
        // prewarm survives only with looping, and where it does, the delay must come back as a
        // constant 0.
        main.startDelay.SetScalar(3.0f);
        main.scalingMode = 2;
        // The writer stores the fields before its checks run on the written object.
        const ParticleStoredForm form = WriteParticleObject(*written);
        ParticleSystem* read = MakeLooseSystem();
        SafeReadParticleForm(form, *read);
        const ParticleSystemMainSettings& got = read->GetMainSettings();
        EXPECT_FLOAT_EQ(got.lengthInSec, c.wantLength);
        EXPECT_FLOAT_EQ(got.speed, c.wantSpeed);
        EXPECT_EQ(got.prewarm, c.wantPrewarm);
        if (c.wantPrewarm)
        {
            EXPECT_EQ(got.startDelay.GetMode(), kMinMaxConstant);
            EXPECT_EQ(got.startDelay.GetScalar(), 0.0f);
        }
        EXPECT_TRUE(read->GetState().externallyModified);
        EXPECT_TRUE(read->GetState().scalingModeChanged);
    }
}

TEST_F(ParticleSystemTest, OldestLayoutTurnsInheritVelocityIntoTheModuleAndMissingModulesKeepDefaults)
{
    for (float inherit : {0.5f, 0.0f})
    {
        // The old form is built from a plain layout struct under the root type "ParticleSystem",
        // so the tolerant reader has to match it against today's component by its nodes.
        OldestParticleSystemLayout layout;
        layout.inheritVelocity = inherit;
        const ParticleStoredForm form = WriteParticleLayout(layout, "ParticleSystem");
        ParticleSystem* read = MakeLooseSystem();
        SafeReadParticleForm(form, *read);
        const InheritVelocityModule& module = read->GetInheritVelocityModule();
        // The single old number decides both the switch and the curve: 0.5 enables the module with
        // a constant 0.5, while 0 leaves it disabled with a constant 0.
        EXPECT_EQ(module.GetEnabled(), inherit > 0.0f) << inherit;
        EXPECT_EQ(module.GetCurve().GetMode(), kMinMaxConstant);
        EXPECT_FLOAT_EQ(module.GetCurve().GetScalar(), inherit > 0.0f ? inherit : 0.0f);
        // A fresh system has a duration of 5, so 4 proves that the value came from the old form
        // and that the defaults checked below are not the result of a read that did nothing.
        EXPECT_FLOAT_EQ(read->GetMainSettings().lengthInSec, 4.0f);
        EXPECT_FALSE(read->GetTrailModule().GetEnabled()) << "no TrailModule node: its defaults";
        EXPECT_TRUE(read->GetShapeModule().GetEnabled());
    }
}
} // namespace
