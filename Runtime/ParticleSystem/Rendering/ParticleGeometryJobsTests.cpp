// The per-camera billboard jobs: entries and offsets of one group, the shared quad index list,
// a sorted renderer's draw order, the reuse of a camera's geometry, the record values taken from
// the system and the camera, and the pairing of entries and records when a renderer draws
// nothing itself; a system destroyed while its jobs run, and a write waiting for them.
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/Rendering/ParticleMeshGeometry.h"
#include "Runtime/ParticleSystem/Rendering/ParticleTrailGeometry.h"
#include "Runtime/Meshes/LineGeometry.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/Camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
struct ScheduledGroup
{
    std::vector<ParticleGeometryJobEntry> entries; // as the device filled them
    std::vector<uint16_t> indices;                 // the index entry's list once the jobs ran
    std::vector<std::vector<float>> positions;     // first vertex position of each quad, per entry
    std::vector<std::vector<uint8_t>> vertexBytes; // every byte each entry's job wrote
    std::vector<std::vector<uint16_t>> entryIndices;
    GfxPrimitiveType topology = kPrimitiveTriangles;
};

// Keeps what each scheduled group asked for and what its jobs wrote, copied by a wrapper of the
// job function right after each job ran (the chunk is unmapped once the group was waited on).
class JobRecordingDevice : public MemoryGeometryDevice
{
public:
    JobRecordingDevice() { s_Current = this; }
    ~JobRecordingDevice() override { s_Current = nullptr; }

    void ScheduleDynamicGeometryJobs(DynamicGeometryJobFunc job, DynamicGeometryJobCompletion completion,
                                     DynamicGeometryJobHeader* header, int entryCount, GfxPrimitiveType topology,
                                     DynamicGeometryChunk& chunk) override
    {
        ScheduledGroup group;
        group.topology = topology;
        group.positions.resize(size_t(entryCount));
        group.vertexBytes.resize(size_t(entryCount));
        group.entryIndices.resize(size_t(entryCount));
        groups.push_back(group);
        s_Job = job;
        s_Completion = completion;
        s_EntryCount = entryCount;
        // The entries are copied in the completion, before the real one frees the block they live in
        // (without workers the group runs, and its block is freed, inside the base's call).
        MemoryGeometryDevice::ScheduleDynamicGeometryJobs(&RecordingJob, &RecordingCompletion, header, entryCount,
                                                          topology, chunk);
    }
    std::vector<ScheduledGroup> groups;

private:
    static void RecordingCompletion(void* data)
    {
        const DynamicGeometryJobHeader* header = static_cast<DynamicGeometryJobHeader*>(data);
        s_Current->groups.back().entries.assign(header->entries, header->entries + s_EntryCount);
        if (s_Completion != nullptr)
            s_Completion(data);
    }
    static void RecordingJob(void* data, unsigned index)
    {
        const ParticleGeometryJobEntry entry = static_cast<DynamicGeometryJobHeader*>(data)->entries[index];
        s_Job(data, index);
        ScheduledGroup& group = s_Current->groups.back();
        std::vector<float>& firsts = group.positions[index]; // each job its own element
        if (entry.vertexData != nullptr)
        {
            const auto* bytes = static_cast<const uint8_t*>(entry.vertexData);
            group.vertexBytes[index].assign(bytes, bytes + size_t(entry.vertexCount) * entry.vertexStride);
        }
        if (entry.indexData != nullptr && entry.vertexCount != 0)
            group.entryIndices[index].assign(entry.indexData, entry.indexData + entry.indexCount);
        if (entry.vertexData != nullptr)
            for (uint32_t v = 0; v < entry.vertexCount; v += 4)
            {
                float p[3];
                std::memcpy(p, static_cast<uint8_t*>(entry.vertexData) + size_t(v) * entry.vertexStride, 12);
                firsts.insert(firsts.end(), p, p + 3);
            }
        std::lock_guard<std::mutex> hold(s_Lock);
        if (entry.indexData != nullptr && entry.vertexCount == 0)
            group.indices.assign(entry.indexData, entry.indexData + entry.indexCount);
    }
    static inline JobRecordingDevice* s_Current = nullptr;
    static inline DynamicGeometryJobFunc s_Job = nullptr;
    static inline DynamicGeometryJobCompletion s_Completion = nullptr;
    static inline int s_EntryCount = 0;
    static inline std::mutex s_Lock;
};

// Holds every job of its groups at a gate the test opens, and waits on a group only when it is
// asked to wait on the CPU fence inserted after it, as a device whose own thread waits on the
// geometry does: until then the main thread goes on with the jobs in flight.
class GatedGeometryDevice : public MemoryGeometryDevice
{
public:
    GatedGeometryDevice()
    {
        s_Open = false;
        s_Waiting = false;
        s_Finished = 0;
    }
    ~GatedGeometryDevice() override
    {
        Open();
        WaitOnAllGeometryJobs();
    }
    void ScheduleDynamicGeometryJobs(DynamicGeometryJobFunc job, DynamicGeometryJobCompletion completion,
                                     DynamicGeometryJobHeader* header, int entryCount, GfxPrimitiveType topology,
                                     DynamicGeometryChunk& chunk) override
    {
        s_Job = job;
        scheduledJobs += entryCount;
        MemoryGeometryDevice::ScheduleDynamicGeometryJobs(&GatedJob, completion, header, entryCount, topology,
                                                          chunk);
    }
    void WaitOnGeometryJobFence(uint32_t fence) override { m_Pending.push_back(fence); }
    uint32_t InsertCPUFence() override { return ++m_LastCPUFence; }
    void WaitOnCPUFence(uint32_t fence) override
    {
        waitedCPUFences.push_back(fence);
        {
            std::lock_guard<std::mutex> hold(s_Lock);
            s_Waiting = true;
        }
        s_Changed.notify_all();
        for (uint32_t handle : m_Pending)
            MemoryGeometryDevice::WaitOnGeometryJobFence(handle);
        m_Pending.clear();
    }

    void Open()
    {
        {
            std::lock_guard<std::mutex> hold(s_Lock);
            s_Open = true;
        }
        s_Changed.notify_all();
    }
    // Opens the gate once some thread waits on a CPU fence (true), or after ten seconds without.
    bool OpenWhenWaitedOn()
    {
        std::unique_lock<std::mutex> hold(s_Lock);
        const bool waited = s_Changed.wait_for(hold, std::chrono::seconds(10), [] { return s_Waiting; });
        s_Open = true;
        hold.unlock();
        s_Changed.notify_all();
        return waited;
    }
    static int FinishedJobs() { return s_Finished.load(); }

    int scheduledJobs = 0;
    std::vector<uint32_t> waitedCPUFences;

private:
    static void GatedJob(void* data, unsigned index)
    {
        {
            std::unique_lock<std::mutex> hold(s_Lock);
            s_Changed.wait(hold, [] { return s_Open; });
        }
        s_Job(data, index);
        s_Finished.fetch_add(1);
    }
    std::vector<uint32_t> m_Pending;
    uint32_t m_LastCPUFence = 0;
    static inline DynamicGeometryJobFunc s_Job = nullptr;
    static inline std::mutex s_Lock;
    static inline std::condition_variable s_Changed;
    static inline bool s_Open = false;
    static inline bool s_Waiting = false;
    static inline std::atomic<int> s_Finished{0};
};

// The blocks freed with the "Particles" label, on any thread, while it lives.
class ParticlesFreed
{
public:
    ParticlesFreed() { m_Previous = SetMemoryTestObserver(&Observe, this); }
    ~ParticlesFreed() { SetMemoryTestObserver(m_Previous, nullptr); }
    bool Has(const void* block)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return std::find(m_Blocks.begin(), m_Blocks.end(), block) != m_Blocks.end();
    }

private:
    static void Observe(void* userData, const MemoryTestEvent& event)
    {
        auto& self = *static_cast<ParticlesFreed*>(userData);
        if (event.kind != MemoryTestEvent::kFree || event.label != kMemParticles)
            return;
        std::lock_guard<std::mutex> hold(self.m_Lock);
        self.m_Blocks.push_back(event.ptr);
    }
    MemoryTestObserver m_Previous = nullptr;
    std::mutex m_Lock;
    std::vector<void*> m_Blocks;
};

template <typename Device>
class GeometryJobsFixture : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        savedNativeQuads = GetGraphicsCaps().hasNativeQuad;
        GetGraphicsCaps().hasNativeQuad = false;
        GameObject* eye = CreateGameObjectWithComponents("Eye", "Transform", "Camera", nullptr);
        objects.push_back(eye);
        camera = static_cast<Camera*>(eye->QueryComponentByType(*TypeOf<Camera>()));
    }
    void TearDown() override
    {
        GetGraphicsCaps().hasNativeQuad = savedNativeQuads;
        ParticleSystemTest::TearDown();
    }
    // A world-space system whose particles sit at x = 0, 1, 2, ... and z = 10, live at half life.
    ParticleSystem* MakeSystemWith(const char* name, int count)
    {
        ParticleSystem* system = MakeSystem(name);
        system->GetMainSettings().moveWithTransform = kParticleSimulationSpaceWorld;
        std::vector<ParticleSystemParticle> records(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            ParticleSystemParticle& p = records[size_t(i)];
            std::memset(&p, 0, sizeof(p));
            p.position = Vector3f(float(i), 0.0f, 10.0f);
            p.size = Vector3f(1.0f, 1.0f, 1.0f);
            p.color = 0xFF0000FFu;
            p.remainingLifetime = 1.0f;
            p.startLifetime = 2.0f;
        }
        system->SetParticles(records.data(), records.size());
        return system;
    }
    static ParticleSystemRenderer* RendererOf(ParticleSystem* system) { return system->GetRenderer(); }
    void Prepare(std::vector<ParticleSystem*> systems)
    {
        std::vector<BaseRenderer*> list;
        for (ParticleSystem* s : systems)
            list.push_back(RendererOf(s));
        ParticleSystemRenderer::PrepareGeometryJobs(list.data(), int(list.size()), camera,
                                                    camera->GetWorldToCameraMatrix());
    }

    Device device;
    ScopedCurrentGfxDevice current{device};
    Camera* camera = nullptr;
    bool savedNativeQuads = false;
};

using ParticleGeometryJobsTest = GeometryJobsFixture<JobRecordingDevice>;

class ParticleGeometryJobsInFlightTest : public GeometryJobsFixture<GatedGeometryDevice>
{
protected:
    void SetUp() override
    {
        if (GetJobQueue() == nullptr)
            InitializeJobSystem(4); // the gated jobs must run beside the main thread
        GeometryJobsFixture::SetUp();
    }
    void TearDown() override
    {
        device.Open();
        ParticleSystem::SyncJobs(true); // no fence of this device outlives the test
        GeometryJobsFixture::TearDown();
    }
};

TEST_F(ParticleGeometryJobsTest, BillboardEntriesFollowTheStrideAndOneIndexListServesTheLargestRenderer)
{
    ParticleSystem* five = MakeSystemWith("Five", 5);
    ParticleSystem* none = MakeSystemWith("None", 0);
    ParticleSystem* nine = MakeSystemWith("Nine", 9);
    Prepare({five, none, nine});

    ASSERT_EQ(device.groups.size(), 1u);
    const ScheduledGroup& group = device.groups[0];
    EXPECT_EQ(group.topology, kPrimitiveTriangles);
    ASSERT_EQ(group.entries.size(), 3u);
    EXPECT_EQ(group.entries[0].vertexCount, 32u);
    EXPECT_EQ(group.entries[1].vertexCount, 48u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(group.entries[i].vertexStride, 36u);
        EXPECT_EQ(group.entries[i].indexCount, 0u);
    }
    EXPECT_EQ(group.entries[2].vertexCount, 0u);
    EXPECT_EQ(group.entries[2].indexCount, 72u);
    EXPECT_EQ(RendererOf(five)->GetRenderData().vertexOffset, 0u);
    EXPECT_EQ(RendererOf(nine)->GetRenderData().vertexOffset, 1152u);
    EXPECT_EQ(RendererOf(none)->GetRenderData().particleCount, 0u);
    EXPECT_EQ(std::memcmp(&RendererOf(five)->GetRenderData().chunk, &RendererOf(nine)->GetRenderData().chunk,
                          sizeof(DynamicGeometryChunk)),
              0);

    // The index list: 4q, 4q+1, 4q+2, 4q, 4q+2, 4q+3 for each of the 12 quads.
    ASSERT_EQ(group.indices.size(), 72u);
    const uint16_t firstTwo[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::vector<uint16_t>(group.indices.begin(), group.indices.begin() + 12),
              std::vector<uint16_t>(firstTwo, firstTwo + 12));
    EXPECT_EQ(group.indices[71], 47u);

    // The jobs wrote each renderer's particles into its own range (quad corners near the centres).
    ASSERT_EQ(group.positions[1].size(), 12u * 3u);
    for (int q = 0; q < 9; ++q)
    {
        EXPECT_NEAR(group.positions[1][size_t(q) * 3], float(q), 1.0f) << q;
        EXPECT_NEAR(group.positions[1][size_t(q) * 3 + 2], 10.0f, 1.0f) << q;
    }
    // The system holds its buffer alone again once the jobs are done.
    for (ParticleSystem* s : {five, none, nine})
        EXPECT_EQ(s->GetParticles().referenceCount.load(), 1);
}

TEST_F(ParticleGeometryJobsTest, ALargeRendererGetsAllItsVerticesAndAnIndexListOf16384Quads)
{
    ParticleSystem* many = MakeSystemWith("Many", 20000);
    Prepare({many});
    ASSERT_EQ(device.groups.size(), 1u);
    ASSERT_EQ(device.groups[0].entries.size(), 2u);
    EXPECT_EQ(device.groups[0].entries[0].vertexCount, 80000u);
    EXPECT_EQ(device.groups[0].entries[1].indexCount, 98304u);
    EXPECT_EQ(device.groups[0].indices.size(), 98304u);
    EXPECT_EQ(device.groups[0].indices.back(), 16383u * 4u + 3u);

    // With native quads there is no index list and the group draws quads.
    GetGraphicsCaps().hasNativeQuad = true;
    camera->SetCullingMask(1u);
    Prepare({many});
    ASSERT_EQ(device.groups.size(), 2u);
    EXPECT_EQ(device.groups[1].entries.size(), 1u);
    EXPECT_EQ(device.groups[1].topology, kPrimitiveQuads);
}

TEST_F(ParticleGeometryJobsTest, TheSameCameraTwiceReusesItsGeometryUntilItsMaskOrPlaceChanges)
{
    ParticleSystem* system = MakeSystemWith("Reused", 3);
    Prepare({system});
    EXPECT_EQ(device.groups.size(), 1u);
    Prepare({system});
    EXPECT_EQ(device.groups.size(), 1u) << "an unchanged camera schedules nothing";
    camera->SetCullingMask(0x5u);
    Prepare({system});
    EXPECT_EQ(device.groups.size(), 2u) << "a changed culling mask";
    Component* eye = camera;
    TransformOf(*eye)->SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    Prepare({system});
    EXPECT_EQ(device.groups.size(), 3u) << "a moved camera";
}

TEST_F(ParticleGeometryJobsTest, OnlyAnOddCountOfNegativeScaleAxesFlipsTheWinding)
{
    ParticleSystem* system = MakeSystemWith("Mirrored", 2);
    const struct
    {
        Vector3f scale;
        bool flip;
    } cases[] = {{{-1, 1, 1}, true}, {{-1, -1, 1}, false}, {{-1, -1, -1}, true}, {{1, 1, 1}, false}};
    uint32_t mask = 1;
    for (const auto& c : cases)
    {
        system->GetState().emitterScale = c.scale;
        camera->SetCullingMask(++mask); // a fresh preparation each time
        Prepare({system});
        EXPECT_EQ(RendererOf(system)->GetRenderData().windingFlip, c.flip) << c.scale.x << c.scale.y << c.scale.z;
    }
}

TEST_F(ParticleGeometryJobsTest, SizeFactorsThatAreNotFiniteBecomeNoLimit)
{
    ParticleSystem* system = MakeSystemWith("Limits", 1);
    ParticleGeometryJobData record;
    record.rendererData.minParticleSize = 0.0f;
    record.rendererData.maxParticleSize = 0.5f;
    camera->SetFar(100.0f);
    ParticleSystemRenderer::PrepareRenderData(*system, *camera, camera->GetWorldToCameraMatrix(), 40.0f, record);
    EXPECT_FLOAT_EQ(record.sizeLimitSlope[0], 0.0f);
    EXPECT_FLOAT_EQ(record.sizeLimitSlope[1], 0.5f * -40.0f / 100.0f);
    EXPECT_EQ(record.sizeLimitOffset[0], 0.0f);
    EXPECT_EQ(record.sizeLimitOffset[1], 0.0f);

    // 0 × ∞ is not a number and 0.5 × −∞ is infinite: min 0, max −1.
    ParticleSystemRenderer::PrepareRenderData(*system, *camera, camera->GetWorldToCameraMatrix(), INFINITY, record);
    EXPECT_EQ(record.sizeLimitSlope[0], 0.0f);
    EXPECT_EQ(record.sizeLimitSlope[1], -1.0f);
    camera->SetOrthographic(true);
    ParticleSystemRenderer::PrepareRenderData(*system, *camera, camera->GetWorldToCameraMatrix(), NAN, record);
    EXPECT_EQ(record.sizeLimitOffset[0], 0.0f);
    EXPECT_EQ(record.sizeLimitOffset[1], -1.0f);
    EXPECT_EQ(record.sizeLimitSlope[0], 0.0f);
    EXPECT_EQ(record.sizeLimitSlope[1], 0.0f);
}

// A render-mode-5 renderer before a billboard renderer: its trail inputs take no billboard
// record, so the billboard job reads its own record and each reference taken is dropped once.
TEST_F(ParticleGeometryJobsTest, ATrailOnlyRendererBeforeABillboardKeepsEntriesAndRecordsPaired)
{
    ParticleSystem* trails = MakeSystemWith("TrailsOnly", 4);
    RendererOf(trails)->renderMode = kParticleRenderNone;
    trails->GetTrailModule().SetEnabled(true);
    ParticleSystem* board = MakeSystemWith("Board", 3);
    for (size_t i = 0; i < 3; ++i)
        board->GetParticles().position[1][i] = 5.0f; // tell its quads from the first system's
    Prepare({trails, board});

    ASSERT_EQ(device.groups.size(), 1u);
    const ScheduledGroup& group = device.groups[0];
    ASSERT_EQ(group.entries.size(), 2u) << "one billboard entry and the index list";
    EXPECT_EQ(group.entries[0].vertexCount, 16u);
    EXPECT_EQ(RendererOf(board)->GetRenderData().vertexOffset, 0u);
    EXPECT_EQ(RendererOf(trails)->GetRenderData().trailVertexCount, 0u);
    ASSERT_EQ(group.positions[0].size(), 4u * 3u);
    for (int q = 0; q < 3; ++q)
        EXPECT_NEAR(group.positions[0][size_t(q) * 3 + 1], 5.0f, 1.0f) << q;
    EXPECT_EQ(trails->GetParticles().referenceCount.load(), 1);
    EXPECT_EQ(board->GetParticles().referenceCount.load(), 1);
}

// Stored settings outside their ranges (script or file values) are read as billboard, no sorting
// and view alignment: the renderer is drawn, unsorted, as a mode-0 renderer would be.
TEST_F(ParticleGeometryJobsTest, OutOfRangeStoredModesDrawAsUnsortedViewAlignedBillboards)
{
    ParticleSystem* plain = MakeSystemWith("Plain", 3);
    ParticleSystem* odd = MakeSystemWith("Odd", 3);
    ParticleSystemRenderer* renderer = RendererOf(odd);
    renderer->renderMode = 9;
    renderer->sortMode = 200;
    renderer->renderAlignment = 77;
    Prepare({plain, odd});
    ASSERT_EQ(device.groups.size(), 1u);
    const ScheduledGroup& group = device.groups[0];
    ASSERT_EQ(group.entries.size(), 3u);
    EXPECT_EQ(group.entries[1].vertexCount, 16u);
    EXPECT_EQ(group.positions[1], group.positions[0]);
    EXPECT_EQ(odd->GetParticles().referenceCount.load(), 1);
}

// The job's own sort (ParticleSort.h, tested beside it) through a scheduled group.
TEST_F(ParticleGeometryJobsTest, ASortedRendererDrawsItsQuadsFarthestFirst)
{
    ParticleSystem* system = MakeSystemWith("SortedDraw", 3);
    RendererOf(system)->sortMode = kParticleSortByDistance;
    const float z[3] = {20.0f, 40.0f, 30.0f};
    for (size_t i = 0; i < 3; ++i)
        system->GetParticles().position[2][i] = z[i];
    Prepare({system});
    ASSERT_EQ(device.groups.size(), 1u);
    const std::vector<float>& firsts = device.groups[0].positions[0];
    ASSERT_EQ(firsts.size(), 4u * 3u);
    // Camera at the origin looking down +z: the farthest (x = 1) first, then x = 2, then x = 0.
    EXPECT_NEAR(firsts[0], 1.0f, 1.0f);
    EXPECT_NEAR(firsts[5], 30.0f, 1.0f);
    EXPECT_NEAR(firsts[8], 20.0f, 1.0f);
    EXPECT_NEAR(firsts[11], 20.0f, 1.0f) << "the padding repeats the last pair";
}
// As a system on an inactive game object is destroyed (no deactivation, so nothing waits): its
// buffer and its nine render-time modules stay while the held job reads them, and the job's
// dropping of the last reference frees them with the label "Particles".
TEST_F(ParticleGeometryJobsInFlightTest, ASystemDestroyedWhileItsJobsRunIsFreedByTheLastJob)
{
    ParticleSystem* system = MakeSystemWith("Doomed", 6);
    const ParticleRenderModules modules = GetParticleRenderModules(*system);
    std::vector<const void*> blocks = {&system->GetParticles()};
#define PARTICLE_MODULE(Class, member, storage, defaultEnabled, checked, renderTime)                         \
    PARTICLE_RENDER_MODULE_##renderTime(member)
#define PARTICLE_RENDER_MODULE_1(member) blocks.push_back(modules.member);
#define PARTICLE_RENDER_MODULE_0(member)
#include "Runtime/ParticleSystem/ParticleSystemModules.inc"
#undef PARTICLE_RENDER_MODULE_0
#undef PARTICLE_RENDER_MODULE_1
#undef PARTICLE_MODULE
    ASSERT_EQ(blocks.size(), 10u);

    ParticlesFreed freed;
    Prepare({system});
    ASSERT_EQ(device.scheduledJobs, 2) << "the billboards and the index list";
    EXPECT_EQ(system->GetParticles().referenceCount.load(), 2);
    GameObject& owner = system->GetGameObject();
    owner.RemoveComponentAtIndex(owner.GetComponentIndex(system));
    DeleteObjectImmediate(system);
    EXPECT_EQ(GatedGeometryDevice::FinishedJobs(), 0);
    for (const void* block : blocks)
        EXPECT_FALSE(freed.Has(block)) << "freed under a running job";

    device.Open();
    ParticleSystem::SyncJobs(true);
    EXPECT_EQ(GatedGeometryDevice::FinishedJobs(), 2);
    EXPECT_EQ(device.waitedCPUFences, std::vector<uint32_t>{1});
    for (const void* block : blocks)
        EXPECT_TRUE(freed.Has(block)) << "left behind, or freed with another label";
}

// A script's write syncs the particle jobs with the render wait first: it returns only once the
// jobs of the frame's geometry finished (the gate opens only after the wait on the CPU fence
// inserted after them began), and the buffer is the system's alone again.
TEST_F(ParticleGeometryJobsInFlightTest, AScriptWriteWaitsForTheGeometryJobsOfTheFrame)
{
    ParticleSystem* system = MakeSystemWith("Written", 3);
    Prepare({system});
    ASSERT_EQ(device.scheduledJobs, 2);
    EXPECT_EQ(GetParticleSystemManager()->geometryFence, 1u);
    bool opened = false;
    std::thread opener([this, &opened] { opened = device.OpenWhenWaitedOn(); });
    system->SetStartColor(0.0f, 1.0f, 0.0f, 1.0f);
    const int finished = GatedGeometryDevice::FinishedJobs();
    opener.join();
    EXPECT_TRUE(opened) << "the write never waited on the CPU fence";
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(device.waitedCPUFences, std::vector<uint32_t>{1});
    EXPECT_EQ(system->GetParticles().referenceCount.load(), 1);
    EXPECT_EQ(GetParticleSystemManager()->geometryFence, 0u);

    // Once waited on, the fence is not waited on again.
    system->SetStartColor(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(device.waitedCPUFences.size(), 1u);
}

// ---- Mesh and trail groups

class ParticleMeshTrailJobsTest : public ParticleGeometryJobsTest
{
protected:
    void SetUp() override
    {
        if (GetJobQueue() == nullptr)
            InitializeJobSystem(4); // the mesh and trail jobs run on the workers
        ParticleGeometryJobsTest::SetUp();
    }
    void TearDown() override
    {
        for (Mesh* mesh : meshes)
            DestroyObjectChecked(mesh, true);
        ParticleGeometryJobsTest::TearDown();
    }
    // vertexCount vertices along x and a triangle list of indexCount indices over them.
    Mesh* MakeMesh(uint32_t vertexCount, uint32_t indexCount)
    {
        auto* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        mesh->Reset();
        meshes.push_back(mesh);
        std::vector<Vector3f> positions;
        for (uint32_t v = 0; v < vertexCount; ++v)
            positions.emplace_back(float(v), 0.0f, 0.0f);
        mesh->SetVertices(positions.data(), int(vertexCount));
        std::vector<uint16_t> indices;
        for (uint32_t k = 0; k < indexCount; ++k)
            indices.push_back(uint16_t(k % vertexCount));
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(indices.data(), int(indexCount), 0, kPrimitiveTriangles, 0);
        return mesh;
    }
    ParticleSystem* MakeMeshSystem(const char* name, int count, std::vector<Mesh*> use)
    {
        ParticleSystem* system = MakeSystemWith(name, count);
        ParticleSystemRenderer* renderer = RendererOf(system);
        renderer->renderMode = kParticleRenderMesh;
        for (size_t m = 0; m < use.size(); ++m)
            renderer->meshes[m] = use[m];
        renderer->UpdateCachedMeshes();
        return system;
    }
    // Gives particle k the recorded positions (oldest first) in an enabled trail module's rings.
    static void GiveTrail(ParticleSystem* system, size_t k, const std::vector<Vector3f>& oldestFirst)
    {
        system->GetTrailModule().SetEnabled(true);
        ParticleSystemParticles& ps = system->GetParticles();
        if (!ps.usesTrails)
        {
            ps.SetUsesTrails();
            ps.trails.Resize(uint32_t(ps.array_capacity()), 8);
        }
        ParticleTrails& rings = ps.trails;
        for (size_t i = 0; i < oldestFirst.size(); ++i)
            rings.data[k * rings.ringLength + i] = ParticleTrailPoint{{oldestFirst[i].x, oldestFirst[i].y,
                                                                        oldestFirst[i].z, 0.0f}};
        rings.oldestIndex[k] = 0;
        rings.newestIndex[k] = uint32_t(oldestFirst.size()) - 1;
        rings.pointCount[k] = uint32_t(oldestFirst.size());
    }
    std::vector<Mesh*> meshes;
};

TEST_F(ParticleMeshTrailJobsTest, AMeshRendererWritesItsBatchesIntoOneEntryWithIndicesCountedPerBatch)
{
    Mesh* box = MakeMesh(24, 36);
    ParticleSystem* system = MakeMeshSystem("MeshBatches", 3000, {box});
    const int meshReferences = box->GetSharedMeshData()->GetRefCount();
    Prepare({system});

    ASSERT_EQ(device.groups.size(), 1u) << "only the mesh group has entries";
    const ScheduledGroup& group = device.groups[0];
    EXPECT_EQ(group.topology, kPrimitiveTriangles);
    ASSERT_EQ(group.entries.size(), 1u);
    const uint32_t stride = RendererOf(system)->GetVertexStride();
    EXPECT_EQ(group.entries[0].vertexCount, 72000u);
    EXPECT_EQ(group.entries[0].indexCount, 108000u);
    EXPECT_EQ(group.entries[0].vertexStride, stride);
    const ParticleRenderData& data = RendererOf(system)->GetRenderData();
    ASSERT_EQ(data.meshBatches.batchCount, 2);
    EXPECT_EQ(data.meshBatches.batches[0].endParticle, 2730u);
    EXPECT_EQ(data.meshBatches.batches[0].vertexTotal, 65520u);
    EXPECT_EQ(data.meshBatches.batches[0].indexTotal, 98280u);
    EXPECT_EQ(data.meshBatches.batches[1].vertexTotal, 72000u);

    // Indices count from each batch's first vertex: particle 2729 ends at 65519, particle 2730 restarts.
    const std::vector<uint16_t>& indices = group.entryIndices[0];
    ASSERT_EQ(indices.size(), 108000u);
    EXPECT_EQ(indices[98280 - 36 + 23], 65519u);
    EXPECT_EQ(indices[98280], 0u);
    EXPECT_EQ(*std::max_element(indices.begin() + 98280, indices.end()), 6479u);
    // Particle j's mesh copy sits at its position (x = j): vertex v of particle 1 at x = 1 + v.
    float x;
    std::memcpy(&x, group.vertexBytes[0].data() + size_t(24 + 5) * stride, 4);
    EXPECT_FLOAT_EQ(x, 6.0f);

    EXPECT_EQ(box->GetSharedMeshData()->GetRefCount(), meshReferences) << "the job dropped its reference";
    EXPECT_EQ(system->GetParticles().referenceCount.load(), 1);
}

// Two meshes and a sort: the writers emit in sorted order, so the cut gives every particle the
// larger mesh's slot and the smaller copies are padded; the drawn ranges cover what was written.
TEST_F(ParticleMeshTrailJobsTest, SortedParticlesOfTwoMeshesStayInsideTheDrawnBatches)
{
    Mesh* large = MakeMesh(24, 36);
    Mesh* small = MakeMesh(12, 18);
    ParticleSystem* system = MakeMeshSystem("SortedMeshes", 5000, {large, small});
    RendererOf(system)->sortMode = kParticleSortOldestInFront;
    ParticleSystemParticles& ps = system->GetParticles();
    for (size_t i = 0; i < 5000; ++i)
    {
        ps.randomSeed[i] = uint32_t(i * 2654435761u);
        ps.lifetime[i] = float((i * 37) % 100);
    }
    Prepare({system});
    ASSERT_EQ(device.groups.size(), 1u);
    const ScheduledGroup& group = device.groups[0];
    const ParticleMeshBatchInfo& batches = RendererOf(system)->GetRenderData().meshBatches;
    ASSERT_EQ(batches.batchCount, 2);
    EXPECT_EQ(group.entries[0].vertexCount, batches.batches[1].vertexTotal);
    EXPECT_EQ(group.entries[0].indexCount, batches.batches[1].indexTotal);
    const std::vector<uint16_t>& indices = group.entryIndices[0];
    ASSERT_EQ(indices.size(), batches.batches[1].indexTotal);
    uint32_t vertexBefore = 0, indexBefore = 0;
    for (int b = 0; b < 2; ++b)
    {
        const uint32_t vertices = batches.batches[b].vertexTotal - vertexBefore;
        EXPECT_LT(vertices, 65535u);
        for (uint32_t k = indexBefore; k < batches.batches[b].indexTotal; ++k)
            ASSERT_LT(indices[k], vertices) << "batch " << b << " index " << k;
        vertexBefore = batches.batches[b].vertexTotal;
        indexBefore = batches.batches[b].indexTotal;
    }
    // Both meshes were used.
    int used[2] = {0, 0};
    for (size_t i = 0; i < 5000; ++i)
        ++used[ChooseParticleMesh(ps.randomSeed[i], 2)];
    EXPECT_GT(used[0], 0);
    EXPECT_GT(used[1], 0);
}

TEST_F(ParticleMeshTrailJobsTest, TrailsOfAllRenderersRunOneAfterAnotherInOneStrip)
{
    ParticleSystem* first = MakeSystemWith("TrailsA", 3);
    GiveTrail(first, 0, {{5, 0, 10}, {3, 0, 10}, {1, 0, 10}});
    GiveTrail(first, 2, {{4, 0, 10}});
    ParticleSystem* second = MakeSystemWith("TrailsB", 1);
    GiveTrail(second, 0, {{2, 0, 10}, {1, 0, 10}});
    Prepare({first, second});

    ASSERT_EQ(device.groups.size(), 2u) << "billboards, then trails";
    const ScheduledGroup& trails = device.groups[1];
    EXPECT_EQ(trails.topology, kPrimitiveTriangleStrip);
    ASSERT_EQ(trails.entries.size(), 2u);
    EXPECT_EQ(trails.entries[0].vertexCount, 16u) << "3, 0 and 1 positions: 10 + 0 + 6";
    EXPECT_EQ(trails.entries[1].vertexCount, 8u);
    EXPECT_EQ(trails.entries[0].vertexStride, 24u);
    const ParticleRenderData& a = RendererOf(first)->GetRenderData();
    const ParticleRenderData& b = RendererOf(second)->GetRenderData();
    EXPECT_EQ(a.trailVertexCount, 16u);
    EXPECT_EQ(a.trailByteOffset, 0u);
    EXPECT_EQ(b.trailByteOffset, 16u * 24u);
    EXPECT_EQ(std::memcmp(&a.trailChunk, &b.trailChunk, sizeof(DynamicGeometryChunk)), 0);

    // The first ribbon's last vertex doubles the oldest point's second side, and the next ribbon
    // (particle 2) starts with its head's first side twice.
    ASSERT_EQ(trails.vertexBytes[0].size(), 16u * 24u);
    LineVertex v[16];
    std::memcpy(v, trails.vertexBytes[0].data(), sizeof(v));
    EXPECT_EQ(std::memcmp(&v[8], &v[9], sizeof(LineVertex)), 0);
    EXPECT_EQ(std::memcmp(&v[10], &v[11], sizeof(LineVertex)), 0);
    EXPECT_EQ(std::memcmp(&v[14], &v[15], sizeof(LineVertex)), 0);
    EXPECT_EQ(first->GetParticles().referenceCount.load(), 1);
    EXPECT_EQ(second->GetParticles().referenceCount.load(), 1);
}

// One particle's ribbon written by the job from a record filled by hand: identity point and
// camera matrices, so the vertices are in the points' own space.
TEST_F(ParticleMeshTrailJobsTest, TrailCoordinatesWidthHeadAndColourFollowTheModule)
{
    struct Case
    {
        const char* what;
        int textureMode;
        Vector3f scale;
        bool dead;
        float lastU, width, headX;
    };
    const Case cases[] = {
        {"stretch", 0, {1, 1, 1}, false, 1.0f, 1.0f, 0.0f},
        {"tile over 5 units", 1, {1, 1, 1}, false, 5.0f, 1.0f, 0.0f},
        {"scale 2", 0, {2, 2, 2}, false, 1.0f, 2.0f, 0.0f},
        {"mirrored scale 2", 0, {-2, 2, 2}, false, 1.0f, 2.0f, 0.0f},
        {"dead with a world-space trail", 0, {1, 1, 1}, true, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* system = MakeSystemWith(c.what, 1);
        system->GetParticles().position[0][0] = 0.0f;
        GiveTrail(system, 0, {{5, 0, 10}, {3, 0, 10}, {1, 0, 10}});
        system->GetParticles().lifetime[0] = c.dead ? 150.0f : 50.0f;
        TrailModule& module = system->GetTrailModule();
        module.textureMode = c.textureMode;
        module.inheritParticleColor = false;
        module.colorOverTrail.maxColor = ColorRGBA32(200, 100, 50, 255);

        TrailGeometryJobData record;
        record.pointMatrix.SetIdentity();
        record.cameraToWorld.SetIdentity();
        record.systemToWorld.SetIdentity();
        record.systemScale = c.scale;
        record.worldSpaceLocalSimulation = c.dead;
        record.vertexCount = uint32_t(module.CountTrailVertices(system->GetParticles()));
        ASSERT_EQ(record.vertexCount, 10u) << c.what;
        record.buffer = system->AcquireRenderReference();
        LineVertex v[11];
        std::memset(static_cast<void*>(v), 0xCD, sizeof(v));
        ExecuteTrailGeometryJob(record, v);
        EXPECT_EQ(system->GetParticles().referenceCount.load(), 1) << c.what;

        EXPECT_FLOAT_EQ(v[0].uv.x, 0.0f) << c.what;
        EXPECT_NEAR(v[9].uv.x, c.lastU, 1e-5f) << c.what;
        EXPECT_NEAR(v[0].position.x, c.headX, 1e-5f) << c.what << ": the head";
        // The oldest point's two sides lie one width apart.
        EXPECT_NEAR(Magnitude(v[7].position - v[8].position), c.width, 1e-4f) << c.what;
        // White particle colour, white colour over lifetime: only the colour over the trail tints.
        EXPECT_EQ(v[4].color.r, 200) << c.what;
        EXPECT_EQ(v[4].color.g, 100) << c.what;
        EXPECT_EQ(v[4].color.b, 50) << c.what;
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&v[10])[0], 0xCD) << c.what << ": wrote past the count";
    }
}
} // namespace
