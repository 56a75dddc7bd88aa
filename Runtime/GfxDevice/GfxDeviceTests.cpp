/*
 * Exercises the base GfxDevice through two subclasses: one that leaves every non-device operation
 * to the base, and one whose list of slots shows which operations a call runs and in what order.
 * Tests that also need an argument derive locally from the recorder, note the argument and pass
 * the call on. Callbacks and hooks take no captures, so they report through file-level variables
 * that a fixture, scope object or test resets first. The main device, plug-in enumerator, VR
 * device, upload hooks and active tier outlive a test, so tests that change them set them back
 * before their own objects go away.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Loading/AsyncUploadManager.h"
#include "Runtime/VR/VRDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Itanium ABI: a pointer to a virtual member holds 1 + the byte offset of its vtable entry.
template <typename MemberFunction>
long VtableIndexOf(MemberFunction function)
{
    // A member pointer is two words in this ABI, the function word and an adjustment to this;
    // another size would make the copy below read the wrong layout.
    static_assert(sizeof(function) == 2 * sizeof(void*));
    uintptr_t words[2];
    memcpy(words, &function, sizeof(words));
    // An even word is the plain address of a non-virtual function. The answer -1 can't equal any
    // slot + 1, so an operation that lost its virtual fails the table test.
    if ((words[0] & 1) == 0)
        return -1;
    // With 8-byte pointers, a word of 25 means byte offset 24, which is entry 3.
    return static_cast<long>((words[0] - 1) / sizeof(void*));
}

// Turns operation enumerators into the ints that RecordingTestDevice stores, so an expected
// sequence compares directly with its calls list.
std::vector<int> Slots(std::initializer_list<GfxDeviceOperation> operations)
{
    return std::vector<int>(operations.begin(), operations.end());
}
} // namespace

TEST(GfxDeviceInterface, FirstIdsAreOneAndTheTwoCountersAreIndependent)
{
    // A fresh process, so that no other test has drawn an id yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process and its verdict comes back only as the exit code. The
    // last texture id must be 3 even though a buffer id was drawn in between; a shared counter
    // would have given the buffer 3 and that texture 4.
    EXPECT_EXIT(
        {
            DeviceOnlyTestDevice device;
            const bool ok = device.CreateTextureId().m_ID == 1 && device.CreateTextureId().m_ID == 2 &&
                            device.CreateComputeBufferId().m_ID == 1 && device.CreateTextureId().m_ID == 3;
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(GfxDeviceInterface, OperationTableHasEveryEntryAtItsSlot)
{
    // The count includes the destructor at slot 0, so valid slots run from 0 to 223. The two
    // lookups just outside that range must give an empty string, not null, because EXPECT_STREQ
    // tells the two apart.
    EXPECT_EQ(kGfxDeviceOperationCount, 224);
    EXPECT_STREQ(GetGfxDeviceOperationName(0), "~GfxDevice");
    EXPECT_STREQ(GetGfxDeviceOperationName(1), "InvalidateState");
    EXPECT_STREQ(GetGfxDeviceOperationName(112), "ReservedNoOp112");
    EXPECT_STREQ(GetGfxDeviceOperationName(223), "SetRenderTargets");
    EXPECT_STREQ(GetGfxDeviceOperationName(224), "");
    EXPECT_STREQ(GetGfxDeviceOperationName(-1), "");

    // The virtual table follows the list: the destructor takes two entries (complete and
    // deleting), so operation n sits at entry n + 1.
#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...)
// InvalidateState, slot 1, must sit at entry 2. Taking &GfxDevice::name without a cast also
// requires that no operation name is overloaded, or the template argument can't be deduced.
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...)                                       \
    EXPECT_EQ(VtableIndexOf(&GfxDevice::name), (slot) + 1) << #name;
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
}

TEST(GfxDeviceInterface, DeviceOnlyImplementationAnswersNeutralValuesEverywhereElse)
{
    DeviceOnlyTestDevice device;
    // Only the identity of this pointer matters: it is a non-null address that the base has to
    // hand back unchanged. It does not point at a real surface, so nothing may read through it.
    RenderSurfaceBase* surface = reinterpret_cast<RenderSurfaceBase*>(&device);
    EXPECT_EQ(device.GetNativeRenderBufferPointer(surface), surface);
    const SparseTextureInfo tile = device.CreateSparseTexture(TextureID(7), 256, 256, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(tile.tileWidth, 1);
    EXPECT_EQ(tile.tileHeight, 1);
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(&device);
    EXPECT_FALSE(device.BeginRecording());
    EXPECT_FALSE(device.EndRecording(&list, nullptr));

    EXPECT_EQ(device.GetDefaultRTFormat(), 0);
    EXPECT_EQ(device.GetDefaultHDRRTFormat(), 2);
    EXPECT_EQ(device.GetBackBufferCount(), 1);
    EXPECT_EQ(device.GetCurrentBackBufferIndex(), 0);
    EXPECT_EQ(device.GetDeviceLevel(), 0);

    EXPECT_EQ(device.InsertCPUFence(), 0u);
    EXPECT_EQ(device.GetNextCPUFence(), 0u);
    // Unlike the boolean queries after it, the neutral answer here is true.
    EXPECT_TRUE(device.HandleInvalidState());
    EXPECT_FALSE(device.IsThreaded());
    EXPECT_FALSE(device.IsCoreDevice());
    EXPECT_FALSE(device.HasRandomWriteTargets());
    EXPECT_FALSE(device.ActivateDisplay(1));
    EXPECT_FALSE(device.SetActiveDisplay(1));

    EXPECT_EQ(device.CreateIndexBuffer(), nullptr);
    EXPECT_EQ(device.CreateVertexBuffer(), nullptr);
    EXPECT_EQ(device.CreateGpuSkinningInfo(), nullptr);
    EXPECT_EQ(device.GetNativeGfxDevice(), nullptr);
    EXPECT_EQ(device.GetNativeTexturePointer(TextureID(3)), nullptr);
    EXPECT_EQ(device.BeginBufferWrite(nullptr, 0, 16), nullptr);
    // The handle starts with a non-null pointer, so the invalid result below has to come from
    // CreateComputeProgram clearing it, not from a handle that was empty all along.
    ComputeProgramHandle program{&device};
    const uint8_t code[4] = {1, 2, 3, 4};
    device.CreateComputeProgram(program, code, sizeof(code));
    EXPECT_FALSE(program.IsValid());
    // A VR device left active would receive the forwarded event, so the test stops here if there
    // is one.
    ASSERT_EQ(GetVRDevice(), nullptr);
    int data = 5;
    EXPECT_EQ(device.ForwardToVRDevice(3, &data), nullptr);

    // Every ignored operation runs without a device behind it.
    device.RenderTargetBarrier();
    device.ReservedNoOp112(1);
    device.ReservedNoOp158();
    device.ReservedNoOp171(1);
    device.ReservedNoOp184(1);
    device.ReservedNoOp203(ComputeProgramHandle{});
    device.DispatchCompute(ComputeProgramHandle{}, 1, 1, 1);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    device.Flush();
    device.WaitOnCPUFence(0);
}

TEST(GfxDeviceInterface, TextureAndComputeBufferIdsAreDistinctAcrossThreads)
{
    constexpr int kPerThread = 10000;
    DeviceOnlyTestDevice device;
    std::vector<uint32_t> textures[2], buffers[2];
    // Each thread appends only to the vectors at its own index, so they need no lock; the id
    // counters are what the threads contend for. The lambda refers to locals, so both threads must
    // be joined before those are read or destroyed.
    auto take = [&](int t)
    {
        for (int i = 0; i < kPerThread; ++i)
        {
            textures[t].push_back(device.CreateTextureId().m_ID);
            buffers[t].push_back(device.CreateComputeBufferId().m_ID);
        }
    };
    std::thread first(take, 0), second(take, 1);
    first.join();
    second.join();

    // Both arrays decay to a pointer to their first vector, so ids[0] and ids[1] are the two
    // threads' lists of one kind of id.
    for (std::vector<uint32_t>* ids : {textures, buffers})
    {
        // Each thread sees its own ids increase.
        EXPECT_TRUE(std::is_sorted(ids[0].begin(), ids[0].end()));
        EXPECT_TRUE(std::is_sorted(ids[1].begin(), ids[1].end()));
        // Once the lists are merged and sorted, an id given to both threads shows up as two equal
        // neighbours. The smallest id must not be 0 either.
        std::vector<uint32_t> all = ids[0];
        all.insert(all.end(), ids[1].begin(), ids[1].end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
        EXPECT_EQ(all.size(), 2u * kPerThread);
        EXPECT_NE(all.front(), 0u);
    }
}

TEST(GfxDeviceInterface, SetWorldMatrixAndTypeFlipsFrontFacesForMirroringTransforms)
{
    struct Case
    {
        uint32_t type;
        bool flipped;
    };
    // Only the bit of value 4 decides the flip: 4 and 5 contain it, 0 and 3 don't, and 0xFFFFFFFB
    // has every bit except that one.
    for (const Case& c :
         {Case{4, true}, Case{0, false}, Case{5, true}, Case{3, false}, Case{0xFFFFFFFBu, false}})
    {
        // The calls list holds slots without arguments, so this override keeps the flag too. It
        // must still call the recorder, or the slot would be missing from the sequence. A new
        // device per case starts with empty lists.
        struct Device : RecordingTestDevice
        {
            std::vector<bool> flips;
            void SetFrontFaceFlipped(bool flipped) override
            {
                flips.push_back(flipped);
                RecordingTestDevice::SetFrontFaceFlipped(flipped);
            }
        } device;
        Matrix4x4f m;
        m.SetIdentity();
        // A recognisable value in one element, read back below to show that the matrix reached the
        // stored world matrix.
        m[12] = 3.0f;
        device.SetWorldMatrixAndType(m, c.type);
        // An operation records its slot before it runs the base, so the outer call comes first and
        // the nested ones follow in the order the base makes them.
        EXPECT_EQ(device.calls, Slots({kGfxDeviceOpSetWorldMatrixAndType, kGfxDeviceOpSetWorldMatrix,
                                       kGfxDeviceOpSetFrontFaceFlipped}))
            << c.type;
        EXPECT_EQ(device.flips, std::vector<bool>{c.flipped}) << c.type;
        EXPECT_EQ(device.GetWorldMatrix()[12], 3.0f);
    }
}

TEST(GfxDeviceInterface, PluginBracketsAndShaderProgramsRunThroughTheirOperations)
{
    RecordingTestDevice device;
    device.BeforePluginEvent();
    EXPECT_EQ(device.calls, Slots({kGfxDeviceOpBeforePluginEvent, kGfxDeviceOpInvalidateState}));
    device.ClearCalls();
    device.AfterPluginEvent();
    EXPECT_EQ(device.calls, Slots({kGfxDeviceOpAfterPluginEvent, kGfxDeviceOpInvalidateState}));

    struct SheetDevice : RecordingTestDevice
    {
        const ShaderPropertySheet* applied = nullptr;
        void ApplyShaderPrograms(const ShaderPropertySheet& properties) override
        {
            applied = &properties;
            RecordingTestDevice::ApplyShaderPrograms(properties);
        }
    } sheetDevice;
    ShaderPropertySheet* sheet = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    sheetDevice.SetShaderPrograms(sheet);
    EXPECT_EQ(sheetDevice.calls, Slots({kGfxDeviceOpSetShaderPrograms, kGfxDeviceOpApplyShaderPrograms}));
    EXPECT_EQ(sheetDevice.applied, sheet);
    // The caller keeps its reference.
    EXPECT_EQ(sheet->GetRefCount(), 1);
    // Drops the last reference. SetShaderPrograms left the count at 1, so releasing the sheet
    // remains the caller's job.
    sheet->Release();

    sheetDevice.ClearCalls();
    // A null sheet ends in SetShaderPrograms itself; ApplyShaderPrograms takes a reference and
    // must not be reached.
    sheetDevice.SetShaderPrograms(nullptr);
    EXPECT_EQ(sheetDevice.calls, Slots({kGfxDeviceOpSetShaderPrograms}));
}

namespace
{
// A render-event callback receives just an event id, so it finds the device and the log through
// these variables.
RecordingTestDevice* s_EventDevice = nullptr;
std::vector<int> s_EventLog;
// Lies above the highest slot, 223, so callbacks and operations can share one log: event 7 appears
// as 1007.
constexpr int kCallbackMark = 1000;

// Moves the slots recorded so far into the log before adding its own mark, which fixes the
// callback's place among the operations. Clearing calls keeps Log() from appending the same slots
// a second time.
void RecordEvent(int eventId)
{
    s_EventLog.insert(s_EventLog.end(), s_EventDevice->calls.begin(), s_EventDevice->calls.end());
    s_EventDevice->calls.clear();
    s_EventLog.push_back(kCallbackMark + eventId);
}

struct GfxDevicePluginEvents : testing::Test
{
    void SetUp() override
    {
        s_EventDevice = &device;
        s_EventLog.clear();
    }
    // Runs before the fixture's device member is destroyed, so no global is left pointing at it.
    void TearDown() override
    {
        SetPluginRenderEventEnumerator(nullptr);
        SetMainGfxDevice(nullptr);
        s_EventDevice = nullptr;
    }
    // Slots recorded after the last callback are still in the device, so they are appended to a
    // copy. The shared log stays unchanged and Log() can be called again.
    std::vector<int> Log()
    {
        std::vector<int> log = s_EventLog;
        log.insert(log.end(), device.calls.begin(), device.calls.end());
        return log;
    }
    RecordingTestDevice device;
};

// Reports three entries, passing context through untouched. The last one adds 1 to the id so that
// the two real callbacks can be told apart: event 4 gives marks 1004 and 1005.
void TwoPlugins(PluginRenderEventVisitor visit, void* context)
{
    visit(&RecordEvent, context);
    visit(nullptr, context); // a plug-in without a render-event entry point
    visit([](int eventId) { RecordEvent(eventId + 1); }, context);
}
} // namespace

TEST_F(GfxDevicePluginEvents, CallbackRunsBetweenTheBeforeAndAfterSteps)
{
    device.IssuePluginEventWithCallback(&RecordEvent, 7);
    const std::vector<int> expected = {kGfxDeviceOpIssuePluginEventWithCallback,
                                       kGfxDeviceOpBeforePluginEvent,
                                       kGfxDeviceOpInvalidateState,
                                       kCallbackMark + 7,
                                       kGfxDeviceOpAfterPluginEvent,
                                       kGfxDeviceOpInvalidateState};
    EXPECT_EQ(Log(), expected);
}

TEST_F(GfxDevicePluginEvents, RenderEventsOfLoadedPluginsRunInLoadOrderOnlyWithAMainDevice)
{
    SetPluginRenderEventEnumerator(&TwoPlugins);
    // With no main device the event stops before the plug-in brackets, although plug-ins are
    // already enumerated.
    device.IssuePluginEvent(4);
    EXPECT_EQ(Log(), Slots({kGfxDeviceOpIssuePluginEvent})) << "no main device yet";

    SetMainGfxDevice(&device);
    s_EventLog.clear();
    device.ClearCalls();
    device.IssuePluginEvent(4);
    // Each callback gets its own before and after steps, and the null entry between them adds no
    // bracket at all.
    const std::vector<int> expected = {kGfxDeviceOpIssuePluginEvent,
                                       kGfxDeviceOpBeforePluginEvent,
                                       kGfxDeviceOpInvalidateState,
                                       kCallbackMark + 4,
                                       kGfxDeviceOpAfterPluginEvent,
                                       kGfxDeviceOpInvalidateState,
                                       kGfxDeviceOpBeforePluginEvent,
                                       kGfxDeviceOpInvalidateState,
                                       kCallbackMark + 5,
                                       kGfxDeviceOpAfterPluginEvent,
                                       kGfxDeviceOpInvalidateState};
    EXPECT_EQ(Log(), expected);

    // Without the plug-in code nothing is loaded.
    SetPluginRenderEventEnumerator(nullptr);
    s_EventLog.clear();
    device.ClearCalls();
    device.IssuePluginEvent(4);
    EXPECT_EQ(Log(), Slots({kGfxDeviceOpIssuePluginEvent}));
}

namespace
{
struct OrderedJob : RenderJobData
{
    std::vector<std::string>* log = nullptr;
    std::string name;
    void AfterRenderJob() override { log->push_back(name + " done"); }
};

// Written by the dependency job and read in the render callback, possibly on different threads,
// hence atomic.
std::atomic<bool> s_DependencyFinished{false};
} // namespace

TEST(GfxDeviceInterface, ExecuteRenderJobsWaitsForTheDependencyThenRunsJobsInOrder)
{
    InitializeJobSystem();
    s_DependencyFinished = false;
    JobGroupFence dependency;
    SubmitJob(
        dependency,
        [](void*)
        {
            // Keeps the dependency unfinished for a while, so that ExecuteRenderJobs, if it did
            // not wait, would start its callbacks with the flag still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            s_DependencyFinished = true;
        },
        nullptr);
    ASSERT_FALSE(dependency.IsEmpty());

    DeviceOnlyTestDevice device;
    std::vector<std::string> log;
    OrderedJob a, b, c;
    a.name = "a";
    b.name = "b";
    c.name = "c";
    for (OrderedJob* job : {&a, &b, &c})
        job->log = &log;
    RenderJobData* jobs[] = {&a, &b, &c};
    int userData = 0;
    struct Context
    {
        std::vector<std::string>* log;
        GfxDevice* device;
        int* userData;
    };
    // Static so that the captureless callback can name it. It is assigned separately because a
    // static initialiser runs once, and a repeated test would then keep addresses of locals from
    // the first run.
    static Context context;
    context = Context{&log, &device, &userData};
    device.ExecuteRenderJobs(
        3,
        [](RenderJobData* job, void* user)
        {
            OrderedJob& ordered = static_cast<OrderedJob&>(*job);
            const bool ready = s_DependencyFinished.load();
            const bool deviceSet = job->device == context.device;
            const bool userSeen = user == context.userData;
            // Folds the three checks into the log text: a failed one turns "a" into "a wrong",
            // which the comparison below reports along with the order.
            ordered.log->push_back(ordered.name + (ready && deviceSet && userSeen ? "" : " wrong"));
        },
        jobs, &userData, dependency);
    // Each job's AfterRenderJob runs right after its own callback, not after the whole batch.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a done", "b", "b done", "c", "c done"}));
    ShutdownJobSystem();
}

namespace
{
struct UploadRecord
{
    int updates = 0;
    int reads = 0;
    // Number of updates after which a generation 1 request counts as done.
    int doneAfter = 0;
    std::vector<std::vector<int>> updateArgs;
    GfxDevice* device = nullptr;
};
UploadRecord s_Upload;

// Replaces the global upload hooks for one test and restores them on leaving, even when an
// assertion returns early. The old hooks are copied before the first one is overwritten, and the
// record is reset so counts start at 0.
struct UploadHooksScope
{
    UploadHooksScope()
    {
        m_Saved = GetAsyncUploadHooks();
        s_Upload = UploadRecord{};
        GetAsyncUploadHooks().update = [](GfxDevice& device, int sliceMs, int bufferMB, uint32_t stopId)
        {
            ++s_Upload.updates;
            s_Upload.device = &device;
            // The id needs the cast because narrowing uint32_t to int inside braces does not
            // compile.
            s_Upload.updateArgs.push_back({sliceMs, bufferMB, static_cast<int>(stopId)});
        };
        // Any generation other than 1 is done at once. Generation 1 with doneAfter at 3 is pending
        // after 0, 1 and 2 updates and done after the third.
        GetAsyncUploadHooks().isDone = [](const AsyncUploadHandle& handle)
        { return handle.generation != 1 || s_Upload.updates >= s_Upload.doneAfter; };
        GetAsyncUploadHooks().waitForCurrentRead = [] { ++s_Upload.reads; };
    }
    ~UploadHooksScope() { GetAsyncUploadHooks() = m_Saved; }
    AsyncUploadHooks m_Saved;
};
} // namespace

TEST(GfxDeviceInterface, SyncAsyncTextureUploadStepsTheManagerUntilTheRequestIsDone)
{
    UploadHooksScope hooks;
    s_Upload.doneAfter = 3;
    RecordingTestDevice device;
    device.SyncAsyncTextureUpload(TextureID(42), AsyncUploadHandle{nullptr, 1}, 16);
    EXPECT_EQ(
        device.calls,
        Slots({kGfxDeviceOpSyncAsyncTextureUpload, kGfxDeviceOpQueueAsyncTextureUploadCommand,
               kGfxDeviceOpQueueAsyncTextureUploadCommand, kGfxDeviceOpQueueAsyncTextureUploadCommand}));
    // Every step passes a slice of 2 ms, chosen by SyncAsyncTextureUpload, with the caller's
    // buffer size 16 and the texture id 42 as the stop id. Each step also waits for one read.
    EXPECT_EQ(s_Upload.updateArgs, (std::vector<std::vector<int>>(3, {2, 16, 42})));
    EXPECT_EQ(s_Upload.reads, 3);
    EXPECT_EQ(s_Upload.device, &device);

    // A request already done queues nothing.
    device.ClearCalls();
    device.SyncAsyncTextureUpload(TextureID(42), AsyncUploadHandle{nullptr, 2}, 16);
    EXPECT_EQ(device.calls, Slots({kGfxDeviceOpSyncAsyncTextureUpload}));
    EXPECT_EQ(s_Upload.updates, 3);

    device.QueueAsyncTextureUploadCommand(5, 4, TextureID(0));
    EXPECT_EQ(s_Upload.updateArgs.back(), (std::vector<int>{5, 4, 0}));
}

TEST(GfxDeviceInterface, ForwardToVRDeviceReachesTheActiveVRDevice)
{
    struct FakeVRDevice : VRDevice
    {
        int eventType = -1;
        void* data = nullptr;
        // Returns its own address, so the test can see that the result travels back through
        // ForwardToVRDevice.
        void* OnGfxThreadEvent(int type, void* payload) override
        {
            eventType = type;
            data = payload;
            return this;
        }
    } vr;
    DeviceOnlyTestDevice device;
    int payload = 0;
    SetVRDevice(&vr);
    EXPECT_EQ(device.ForwardToVRDevice(9, &payload), &vr);
    // Unregisters the local object before it goes out of scope; the same call then has to answer
    // null.
    SetVRDevice(nullptr);
    EXPECT_EQ(vr.eventType, 9);
    EXPECT_EQ(vr.data, &payload);
    EXPECT_EQ(device.ForwardToVRDevice(9, &payload), nullptr);
}

TEST(GfxDeviceInterface, BaseStoresTheValuesOfItsSetters)
{
    DeviceOnlyTestDevice device;
    device.SetMaxBufferedFrames(3);
    device.SetStencilRefBits(0x30);
    device.SetGlobalDepthBias(1.5f, -2.0f);
    device.SetBuiltinVector(1, Vector4f(1, 2, 3, 4));
    device.SetBuiltinVector(2, Vector4f(9, 9, 9, 9)); // only two vectors exist
    EXPECT_EQ(device.GetMaxBufferedFrames(), 3);
    EXPECT_EQ(device.GetStencilRefBits(), 0x30);
    EXPECT_EQ(device.GetGlobalDepthBias(), 1.5f);
    EXPECT_EQ(device.GetGlobalSlopeDepthBias(), -2.0f);
    EXPECT_EQ(device.GetBuiltinVector(1), Vector4f(1, 2, 3, 4));
    // Vector 0 was never set, so zeros here also show that the write to index 2 did not land in
    // it.
    EXPECT_EQ(device.GetBuiltinVector(0), Vector4f(0, 0, 0, 0));

    // SetActiveTier changes the shared graphics caps, not just this device, so the old tier is
    // written back for later tests.
    const int savedTier = GetGraphicsCaps().activeTier;
    device.SetActiveTier(1);
    EXPECT_EQ(GetGraphicsCaps().activeTier, 1);
    GetGraphicsCaps().activeTier = savedTier;
}

TEST(GfxDeviceInterface, RenderTargetSizeIsSupportedUpToTheCapsMaximum)
{
    DeviceOnlyTestDevice device;
    const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
    // The limit is inclusive and applies to width and height separately: one texel too many in
    // either is enough to refuse.
    EXPECT_TRUE(device.IsRenderTargetSizeSupported(maxSize, maxSize, 0, 0));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(maxSize + 1, maxSize, 0, 0));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(maxSize, maxSize + 1, 0, 0));
}

TEST(GfxDeviceInterface, SetShadersMainThreadIsRefusedByTheBase)
{
    DeviceOnlyTestDevice device;
    // Has to exist before the call to catch its message. The count is then asserted, since reading
    // entry 0 of an empty capture would be invalid.
    LogCapture capture;
    device.SetShadersMainThread(nullptr, nullptr, nullptr);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].text,
              "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

namespace
{
struct CountedObject : SharedObject
{
    explicit CountedObject(MemoryLabel label, int* destroyed) : SharedObject(label), m_Destroyed(destroyed) {}
    ~CountedObject() override { ++*m_Destroyed; }
    // Points to a counter outside the object, because it is read after the object has been
    // destroyed.
    int* m_Destroyed;
};
} // namespace

TEST(GfxDeviceInterface, ReleaseSharedDataDropsOneReferenceAndDestroysAtZero)
{
    struct Case
    {
        void (GfxDevice::*release)(SharedObject*);
        MemoryLabel label;
    };
    DeviceOnlyTestDevice device;
    for (const Case& c : {Case{&GfxDevice::ReleaseSharedDataA, kMemVertexData},
                          Case{&GfxDevice::ReleaseSharedDataB, kMemTexture},
                          Case{&GfxDevice::ReleaseSharedDataC, kMemTempJobAlloc}})
    {
        int destroyed = 0;
        // The first label is for the allocation, the second is the constructor argument passed on
        // to SharedObject.
        CountedObject* object = NIMBO_NEW(CountedObject, c.label, c.label, &destroyed);
        // Raises the count from 1 to 2, so the first release leaves the object alive with 1 and
        // the second destroys it. The third call passes null, which has to be accepted.
        object->AddRef();
        (device.*c.release)(object);
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(object->GetRefCount(), 1);
        (device.*c.release)(object);
        EXPECT_EQ(destroyed, 1);
        (device.*c.release)(nullptr);
    }
}
