// The frame update of the live systems through the two player-loop hooks, on the real job
// system's workers and the real time manager: the paused frame, the removal of a deactivated
// system during the walk, the two job lists, the end of each system's frame in the first
// SyncJobs with the delivery of queued sub-emissions, the stop of finished systems, the render
// fence, the frame's temporary memory, and scripted reads and writes between the hooks.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/SubEmitterParameters.h"

#include <atomic>
#include <thread>

namespace
{
class ParticleFrameTest : public ParticleLiveFrameTest
{
protected:
    // A playing system emitting rate particles a second that live lifetime seconds.
    ParticleSystem* MakeEmitting(const char* name, float rate, float lifetime = 5.0f)
    {
        ParticleSystem* system = MakeSystem(name);
        system->GetEmissionModule().rateOverTime.SetScalar(rate);
        system->GetInitialModule().startLifetime.SetScalar(lifetime);
        system->GetMainSettings().looping = true;
        system->Play(false);
        return system;
    }
    // One frame of 0.02 s: the time manager's update, hook 61, then hook 71 when whole.
    static void Frame(bool end = true)
    {
        GetTimeManager()->Update();
        ParticleSystem::BeginUpdateAll();
        if (end)
            ParticleSystem::EndUpdateAll();
    }
};

TEST_F(ParticleFrameTest, APausedFrameDoesNothingAndARunningOneUpdatesEveryLiveSystem)
{
    ParticleSystem* a = MakeEmitting("A", 50.0f);
    ParticleSystem* b = MakeEmitting("B", 100.0f);
    GetTimeManager()->SetTimeScale(0.0f);
    Frame(false);
    EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight);
    EXPECT_EQ(a->GetState().time, 0.0f);
    EXPECT_EQ(a->GetParticles().array_size(), 0u);

    GetTimeManager()->SetTimeScale(1.0f);
    for (int frame = 0; frame < 50; ++frame)
        Frame();
    EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight);
    EXPECT_NEAR(a->GetState().time, 1.0f, 1e-4f);
    // One second at 50 and 100 a second, within one particle of the first frame.
    EXPECT_NEAR(static_cast<float>(a->GetParticles().array_size()), 50.0f, 1.0f);
    EXPECT_NEAR(static_cast<float>(b->GetParticles().array_size()), 100.0f, 1.0f);
    // EndUpdate handed the renderer the measured bounds.
    EXPECT_LE(a->GetState().boundsMin.z, a->GetState().boundsMax.z);
}

TEST_F(ParticleFrameTest, ASystemWithoutGameObjectLeavesTheListAndTheOneTakingItsSlotIsStillUpdated)
{
    ParticleSystem* loose = MakeLooseSystem();
    loose->AddToManager();
    // Live while its game object is inactive (its deactivation already left the list once).
    ParticleSystem* hidden = MakeEmitting("Hidden", 50.0f);
    hidden->GetGameObject().SetActive(false);
    hidden->AddToManager();
    ParticleSystem* last = MakeEmitting("Last", 50.0f);
    ASSERT_EQ(loose->GetLiveIndex(), 0);
    ASSERT_EQ(hidden->GetLiveIndex(), 1);
    ASSERT_EQ(last->GetLiveIndex(), 2);
    Frame();
    EXPECT_EQ(loose->GetLiveIndex(), -1);
    EXPECT_EQ(hidden->GetLiveIndex(), -1);
    EXPECT_EQ(last->GetLiveIndex(), 0);
    EXPECT_NEAR(last->GetState().time, 0.02f, 1e-5f);
    EXPECT_EQ(hidden->GetState().time, 0.0f);
}

TEST_F(ParticleFrameTest, CollisionAndTriggerSystemsAreDoneWhenTheHookReturnsAndTheOthersAtSyncJobs)
{
    struct Case
    {
        bool collision, trigger, doneInHook;
    };
    const Case cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
    std::vector<ParticleSystem*> systems;
    for (const Case& c : cases)
    {
        ParticleSystem* system = MakeEmitting("Listed", 50.0f);
        system->GetCollisionModule().SetEnabled(c.collision);
        system->GetTriggerModule().SetEnabled(c.trigger);
        systems.push_back(system);
    }
    Frame(false);
    EXPECT_TRUE(GetParticleSystemManager()->jobsInFlight);
    for (size_t i = 0; i < systems.size(); ++i)
    {
        if (cases[i].doneInHook) // read without waiting
        {
            EXPECT_NEAR(systems[i]->GetState().time, 0.02f, 1e-5f) << i;
        }
    }
    ParticleSystem::SyncJobs(false);
    EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight);
    for (ParticleSystem* system : systems)
        EXPECT_NEAR(system->GetState().time, 0.02f, 1e-5f);
    ParticleSystem::EndUpdateAll();
}

TEST_F(ParticleFrameTest, UpToSixtyFourLiveSystemsAreSortedLargestFirstAndMoreKeepTheListOrder)
{
    for (size_t n : {size_t(64), size_t(65)})
    {
        std::vector<ParticleSystem*> systems;
        for (size_t i = 0; i < n; ++i)
        {
            ParticleSystem* system = MakeSystem("Sized");
            system->Stop(false);
            // Counts neither ascending nor descending in list order; every 9th has collision.
            const size_t count = (i * 37) % 101;
            system->GetParticles().Reserve(128);
            system->GetParticles().Resize(count);
            system->GetCollisionModule().SetEnabled(i % 9 == 0);
            systems.push_back(system);
        }
        std::vector<JobBatchEntry> withPhysics(n), others(n);
        size_t physicsCount = 0, otherCount = 0;
        ParticleSystem::MakeUpdateJobLists(systems.data(), n, 0.02f, withPhysics.data(), physicsCount, others.data(),
                                           otherCount);
        EXPECT_EQ(physicsCount, (n + 8) / 9);
        EXPECT_EQ(physicsCount + otherCount, n);
        for (const auto& [list, count] : {std::pair{&withPhysics, physicsCount}, std::pair{&others, otherCount}})
        {
            std::vector<ParticleSystem*> order;
            for (size_t i = 0; i < count; ++i)
            {
                EXPECT_EQ((*list)[i].function, &ParticleSystem::UpdateJob);
                order.push_back(static_cast<ParticleSystem*>((*list)[i].data));
                EXPECT_EQ(order.back()->updateDeltaTime, 0.02f);
            }
            std::vector<ParticleSystem*> expected;
            for (ParticleSystem* system : systems)
                if ((list == &withPhysics) == system->GetCollisionModule().GetEnabled())
                    expected.push_back(system);
            if (n <= 64)
                std::stable_sort(expected.begin(), expected.end(), [](ParticleSystem* a, ParticleSystem* b) {
                    return a->GetParticles().array_size() > b->GetParticles().array_size();
                });
            // Equal counts keep no particular order: compare the counts.
            ASSERT_EQ(order.size(), expected.size());
            for (size_t i = 0; i < order.size(); ++i)
                EXPECT_EQ(order[i]->GetParticles().array_size(), expected[i]->GetParticles().array_size()) << n << " " << i;
        }
        for (ParticleSystem* system : systems)
            system->GetParticles().Resize(0);
    }
}

TEST_F(ParticleFrameTest, ManySystemsOnWorkersEndTheirFrameOnceWhicheverListTheyAreIn)
{
    // 65 systems: past the sorted length; one with collision among them.
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < 65; ++i)
        systems.push_back(MakeEmitting("Many", 10.0f * static_cast<float>(i % 7 + 1)));
    systems[10]->GetCollisionModule().SetEnabled(true);
    for (int frame = 0; frame < 25; ++frame)
    {
        const float before = systems[64]->GetState().time;
        Frame(false);
        // A scripted read between the hooks waits for the jobs first.
        (void)systems[64]->IsPlaying();
        EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight);
        EXPECT_NEAR(systems[64]->GetState().time - before, 0.02f, 1e-4f);
        ParticleSystem::EndUpdateAll();
    }
    for (int i = 0; i < 65; ++i)
        EXPECT_NEAR(static_cast<float>(systems[i]->GetParticles().array_size()),
                    5.0f * static_cast<float>(i % 7 + 1), 1.0f)
            << i;
}

TEST_F(ParticleFrameTest, AStoppedEmittingSystemWhoseLastParticleDiedIsStoppedAfterTheEndHook)
{
    // Not looping, 0.4 s of emission, 0.2 s lifetimes: the last particle, born before 0.4 s, dies
    // before 0.6 s (frame 30).
    ParticleSystem* puff = MakeEmitting("Puff", 25.0f, 0.2f);
    puff->GetMainSettings().looping = false;
    puff->GetMainSettings().lengthInSec = 0.4f;
    int stoppedAt = -1;
    for (int frame = 1; frame <= 50 && stoppedAt < 0; ++frame)
    {
        Frame();
        if (!puff->IsPlaying())
            stoppedAt = frame;
    }
    EXPECT_GE(stoppedAt, 28);
    EXPECT_LE(stoppedAt, 35);
    EXPECT_EQ(puff->GetLiveIndex(), -1);
    EXPECT_TRUE(puff->IsStopped());
}

TEST_F(ParticleFrameTest, TheFirstSyncJobsEndsTheFrameOnceAndDeliversTheQueuedSubEmissions)
{
    // A collision system is done when the hook returns, so its queue may be filled then, as its
    // collision sub-emissions would have been by its job.
    ParticleSystem* parent = MakeEmitting("Parent", 50.0f);
    parent->GetCollisionModule().SetEnabled(true);
    ParticleSystem* sub = MakeSystem("Sub");
    sub->Stop(false);
    sub->GetShapeModule().SetEnabled(false);
    sub->GetEmissionModule().rateOverTime.SetScalar(0.0f);
    parent->GetSubModule().subEmitters.push_back({sub, kSubEmitterCollision, 0});
    parent->GetSubModule().SetEnabled(true);
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame(false);
        ParticleSystemState& state = parent->GetState();
        ASSERT_NE(state.subEmitterParameters, nullptr);
        ASSERT_EQ(state.subEmitterCollisionCount, 1);
        PendingSubEmission entry;
        entry.count = 4;
        entry.position = Vector3f(0.0f, 5.0f, 0.0f);
        for (int i = 0; i < 40; ++i) // past any first capacity
            PushPendingSubEmission(state, entry);
        ParticleSystem::SyncJobs(false);
        EXPECT_EQ(state.subEmitterParameters, nullptr);
        EXPECT_EQ(state.pendingSubEmissionCount, 0);
        EXPECT_EQ(sub->GetParticles().array_size(), size_t(160 * (frame + 1)));
        // The end of the frame ran once: later syncs and the end hook deliver nothing more.
        ParticleSystem::SyncJobs(true);
        ParticleSystem::EndUpdateAll();
        EXPECT_EQ(sub->GetParticles().array_size(), size_t(160 * (frame + 1)));
        EXPECT_TRUE(sub->IsPlaying());
        EXPECT_NE(sub->GetLiveIndex(), -1);
    }
    parent->GetSubModule().subEmitters.clear();
}

TEST_F(ParticleFrameTest, TwentySystemsReadAndWrittenBetweenTheHooksFromTheMainThread)
{
    // Run under ThreadSanitizer: every scripted operation waits for the workers first.
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < 20; ++i)
    {
        ParticleSystem* system = MakeEmitting("Scripted", 20.0f + static_cast<float>(i));
        system->GetCollisionModule().SetEnabled(i % 5 == 0);
        if (i % 4 == 1)
        {
            system->GetSubModule().subEmitters.push_back({systems[size_t(i - 1)], kSubEmitterDeath, 0});
            system->GetSubModule().SetEnabled(true);
        }
        systems.push_back(system);
    }
    dynamic_array<Vector4f> custom(kMemTempAlloc);
    for (int frame = 0; frame < 30; ++frame)
    {
        Frame(false);
        ParticleSystem* system = systems[size_t(frame % 20)];
        switch (frame % 5)
        {
        case 0:
        {
            // A sub-emitter does not emit by itself: without particles it stopped at the end hook.
            const bool playing = system->IsPlaying();
            if (!system->GetState().isSubEmitter)
            {
                EXPECT_TRUE(playing) << frame;
            }
            break;
        }
        case 1:
            system->SetStartColor(1.0f, 0.5f, 0.25f, 1.0f);
            break;
        case 2:
            system->EmitCount(3);
            break;
        case 3:
            // The binding sizes its array by the synced particle count.
            ParticleSystem::SyncJobs(true);
            custom.resize_uninitialized(system->GetParticles().array_size() + 8);
            (void)system->GetCustomParticleData(custom.data(), 0);
            break;
        default:
            system->Pause();
            system->Play(false);
            break;
        }
        for (ParticleSystem* other : systems)
            EXPECT_GT(other->GetTime(), 0.0f);
        ParticleSystem::EndUpdateAll();
    }
    for (ParticleSystem* system : systems)
        system->GetSubModule().subEmitters.clear();
}

// A geometry job double: holds a buffer reference until released, reads the buffer, lets go.
std::atomic<bool> s_ReleaseGeometry{false};
std::atomic<size_t> s_GeometryCount{0};
ParticleRenderReference s_HeldBuffer;

void SlowGeometryJob(void*)
{
    while (!s_ReleaseGeometry.load())
        std::this_thread::yield();
    s_GeometryCount = s_HeldBuffer.particles->array_size();
    ParticleSystem::ReleaseRenderReference(s_HeldBuffer);
}

// The same double for a frame whose update jobs may still run: it only lets go of the buffer,
// since a real geometry job is never scheduled before the update it draws has finished.
void ReleasingGeometryJob(void*)
{
    ParticleSystem::ReleaseRenderReference(s_HeldBuffer);
}

TEST_F(ParticleFrameTest, TheRenderFenceIsWaitedForBySyncJobsWithRenderAndTheNextFrameOnly)
{
    ParticleSystem* system = MakeEmitting("Drawn", 50.0f);
    Frame();
    ASSERT_GT(system->GetParticles().array_size(), 0u);
    s_ReleaseGeometry = false;
    s_HeldBuffer = system->AcquireRenderReference();
    JobGroupFence fence;
    SubmitJob(fence, &SlowGeometryJob, nullptr);
    ParticleSystem::SetRenderFence(fence);

    ParticleSystem::SyncJobs(false);
    EXPECT_FALSE(GetParticleSystemManager()->renderFence.IsEmpty());
    EXPECT_FALSE(IsFenceComplete(fence));
    s_ReleaseGeometry = true;
    ParticleSystem::SyncJobs(true);
    EXPECT_TRUE(GetParticleSystemManager()->renderFence.IsEmpty());
    EXPECT_TRUE(IsFenceComplete(fence));
    EXPECT_EQ(s_GeometryCount.load(), system->GetParticles().array_size());
}

TEST_F(ParticleFrameTest, AFrameWhoseDeltaDroppedToZeroStillReleasesAndWaitsForRender)
{
    ParticleSystem* system = MakeEmitting("Shaped", 50.0f);
    system->GetShapeModule().SetEnabled(true);
    // Sub-emitters of every kind give the frame "TempAlloc" records and a queue.
    ParticleSystem* sub = MakeEmitting("Sub", 10.0f);
    system->GetSubModule().subEmitters.push_back({sub, kSubEmitterBirth, 0});
    system->GetSubModule().subEmitters.push_back({sub, kSubEmitterDeath, 0});
    system->GetSubModule().SetEnabled(true);
    Frame();
    Frame(false);
    ASSERT_NE(system->GetState().subEmitterParameters, nullptr);
    GetTimeManager()->SetTimeScale(0.0f);
    GetTimeManager()->Update();
    s_HeldBuffer = system->AcquireRenderReference();
    JobGroupFence fence;
    SubmitJob(fence, &ReleasingGeometryJob, nullptr);
    ParticleSystem::SetRenderFence(fence);
    ParticleSystem::SyncJobs(true);
    EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight);
    EXPECT_TRUE(GetParticleSystemManager()->renderFence.IsEmpty());
    EXPECT_TRUE(IsFenceComplete(fence));
    // Paused frames after it prepare nothing and leave nothing in flight.
    EXPECT_EQ(system->GetState().subEmitterParameters, nullptr);
    EXPECT_EQ(system->GetState().pendingSubEmissions, nullptr);
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight);
    EXPECT_NEAR(system->GetState().time, 0.04f, 1e-5f);
    system->GetSubModule().subEmitters.clear();
}
} // namespace
