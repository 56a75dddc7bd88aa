/*
 * Checks compute buffers at three levels: the native class, its script bindings, and a threaded
 * device client. A recording device turns the calls it gets into text, so most tests compare whole
 * call logs, including their order. The main fixture uses separate current and executing devices,
 * which shows which of the two an operation went to. The list of live buffers is shared by the
 * whole process, so tests that expect it to be empty or to start with their own buffer rely on
 * earlier buffers having left it.
 */
#include "Runtime/GfxDevice/GfxDeviceClientTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Bindings/ComputeBufferBindings.h"
#include "Runtime/Shaders/ComputeBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Records the compute operations with their arguments, in call order.
class ComputeRecordingDevice : public DeviceOnlyTestDevice
{
public:
    // Tests compare these texts exactly, so a changed word or argument order in an override breaks
    // the expectations below.
    std::vector<std::string> calls;

    // The base class picks the number, so handles are real and not invented by the test; only the
    // record is added.
    ComputeBufferID CreateComputeBufferId() override
    {
        const ComputeBufferID id = GfxDevice::CreateComputeBufferId();
        calls.push_back("CreateId " + std::to_string(id.m_ID));
        return id;
    }
    // The four numbers are handle, count, stride and type: "Create 5 8 4 4" would be handle 5 with
    // 8 elements of 4 bytes and the counter type.
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override
    {
        calls.push_back("Create " + std::to_string(buffer.m_ID) + " " + std::to_string(count) + " " +
                        std::to_string(stride) + " " + std::to_string(flags));
    }
    void DestroyComputeBuffer(ComputeBufferID buffer) override
    {
        calls.push_back("Destroy " + std::to_string(buffer.m_ID));
    }
    // The bytes are copied now because the source may be gone or changed when a test looks at
    // them. The pointer is kept for comparing addresses and should not be read through.
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override
    {
        calls.push_back("SetData " + std::to_string(buffer.m_ID) + " " + std::to_string(size));
        lastSource = data;
        lastBytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    // Fills the destination with a fixed pattern, so a test can tell bytes written by the device
    // from its own starting values.
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override
    {
        calls.push_back("GetData " + std::to_string(buffer.m_ID) + " " + std::to_string(size));
        std::memset(destination, 0xAB, size);
    }
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override
    {
        calls.push_back("SetCounter " + std::to_string(buffer.m_ID) + " " + std::to_string(value));
    }
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override
    {
        calls.push_back("CopyCount " + std::to_string(source.m_ID) + " " + std::to_string(destination.m_ID) +
                        " " + std::to_string(offset));
    }
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override
    {
        calls.push_back("SetRandomWrite " + std::to_string(index) + " " + std::to_string(buffer.m_ID));
    }

    const void* lastSource = nullptr;
    std::vector<uint8_t> lastBytes;
};

// The current device is the main thread's; handles come from a separate executing device, as
// behind a threaded client.
class ComputeBufferTest : public testing::Test
{
protected:
    // The two roles get different devices: CreateId entries land in executing, while Create,
    // Destroy and the data calls land in current.
    void SetUp() override
    {
        SetCurrentGfxDeviceForThread(&current);
        SetExecutingGfxDevice(&executing);
    }
    // The devices are members of the fixture, so the global pointers to them must be cleared
    // before it is destroyed.
    void TearDown() override
    {
        SetCurrentGfxDeviceForThread(nullptr);
        SetExecutingGfxDevice(nullptr);
    }

    // Both logs are emptied after Init, so a test sees just the calls it makes itself. The
    // returned reference stays good while the vector grows, because the vector holds pointers and
    // not the buffers.
    ComputeBuffer& Make(int count, int stride, uint32_t type)
    {
        buffers.emplace_back(new ComputeBuffer);
        buffers.back()->Init(count, stride, type);
        current.calls.clear();
        executing.calls.clear();
        return *buffers.back();
    }

    ComputeRecordingDevice current;
    ComputeRecordingDevice executing;
    // Declared after the devices and so destroyed before them. A buffer that was not released
    // merely leaves the list then; its destructor calls no device.
    std::vector<std::unique_ptr<ComputeBuffer>> buffers;
};

// Take this before Release, which sets the handle to 0.
std::string Id(const ComputeBuffer& buffer)
{
    return std::to_string(buffer.GetBufferHandle().m_ID);
}

// Shows the split of Init over the two devices and the order of the list. The newest buffer sits
// right behind the head, so after two Inits the walk gives second, then first.
TEST_F(ComputeBufferTest, InitTakesTheHandleFromTheExecutingDeviceAndLinksAtTheFront)
{
    ComputeBuffer first;
    first.Init(8, 4, kComputeBufferCounter);
    const uint32_t handle = first.GetBufferHandle().m_ID;
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(executing.calls, (std::vector<std::string>{"CreateId " + std::to_string(handle)}));
    EXPECT_EQ(current.calls, (std::vector<std::string>{"Create " + std::to_string(handle) + " 8 4 4"}));
    EXPECT_EQ(GetComputeBufferListHead().next, &first.GetListNode());
    EXPECT_EQ(first.GetListNode().owner, &first);

    ComputeBuffer second;
    second.Init(1, 16, 0);
    // Ids from one device are consecutive, so the second buffer's handle is one higher.
    EXPECT_EQ(second.GetBufferHandle().m_ID, handle + 1);
    EXPECT_EQ(GetComputeBufferListHead().next, &second.GetListNode());
    EXPECT_EQ(second.GetListNode().next, &first.GetListNode());
    second.Release();
    first.Release();
}

// With just a main device set, both roles fall to it and the whole life of the buffer ends up in
// one log: id, storage, destruction. The last number of Create is the raw type, 1.
TEST(ComputeBufferMainDevice, WithoutAWorkerTheMainDeviceGivesHandleAndBuffer)
{
    ComputeRecordingDevice main;
    SetMainGfxDevice(&main);
    ComputeBuffer buffer;
    buffer.Init(2, 4, kComputeBufferRaw);
    // Read while the buffer is live; after Release it would be "0".
    const std::string id = Id(buffer);
    buffer.Release();
    SetMainGfxDevice(nullptr);
    EXPECT_EQ(main.calls,
              (std::vector<std::string>{"CreateId " + id, "Create " + id + " 2 4 1", "Destroy " + id}));
}

// Each Init links at the front, so the walk order is after, middle, before. Removing the middle
// one must join the other two in both directions.
TEST_F(ComputeBufferTest, ReleaseUnlinksAndKeepsTheNeighboursLinked)
{
    ComputeBuffer& before = Make(4, 4, 0);
    ComputeBuffer& middle = Make(4, 4, 0);
    ComputeBuffer& after = Make(4, 4, 0);
    const std::string id = Id(middle);
    middle.Release();
    EXPECT_EQ(current.calls, (std::vector<std::string>{"Destroy " + id}));
    EXPECT_FALSE(middle.GetBufferHandle().IsValid());
    EXPECT_FALSE(middle.IsLinked());
    // The count outlives the release, as only the handle and the link are cleared.
    EXPECT_EQ(middle.GetCount(), 4);
    EXPECT_EQ(after.GetListNode().next, &before.GetListNode());
    EXPECT_EQ(before.GetListNode().previous, &after.GetListNode());

    // A released buffer ignores every data operation; a second release only tells the device.
    current.calls.clear();
    uint8_t bytes[16] = {};
    middle.SetData(bytes, 16);
    middle.GetData(bytes, 16);
    middle.SetCounterValue(1);
    ComputeBuffer::CopyCount(&middle, &before, 0);
    EXPECT_TRUE(current.calls.empty());
    // The handle is already 0 and the node already unlinked, so the repeat changes nothing in the
    // list.
    middle.Release();
    EXPECT_EQ(current.calls, (std::vector<std::string>{"Destroy 0"}));
    before.Release();
    after.Release();
    // A head that points at itself is an empty list.
    EXPECT_EQ(GetComputeBufferListHead().next, &GetComputeBufferListHead());
}

// Each case runs SetData and GetData with the same byte count and expects the same size from both,
// since they share one size calculation.
TEST_F(ComputeBufferTest, TransfersMoveOnlyLeadingWholeElements)
{
    struct Case
    {
        int count, stride;
        uint32_t bytes;
        const char* source; // null: no source
        // An expected 0 is different from -1: the device is called, but with no bytes to move.
        long expected;      // -1: the device is not called
    };
    // 128 bytes cover the largest size in the table, 100, so the recording device can copy from
    // it.
    static const char data[128] = {};
    // Traced for 4-byte elements and a count of 8: 10 bytes round down to 8, 100 are capped at the
    // buffer's 32, and 3 do not fill one element, giving 0. Count -1 becomes 0xFFFFFFFF, times 4
    // wraps to 0xFFFFFFFC, so the caller's 100 bytes are the smaller value and pass whole.
    const Case cases[] = {
        {8, 4, 10, data, 8},
        {8, 4, 100, data, 32},
        {8, 4, 3, data, 0},
        {8, 4, 0, data, -1},
        {8, 4, 16, nullptr, -1},
        {8, 0, 16, data, 0},
        // count x stride wraps to 0x10 in 32 bits: the size follows the wrapped total and never
        // exceeds the caller's byte count.
        {0x40000001, 16, 64, data, 16},
        {-1, 4, 100, data, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.stride << ", " << c.bytes << " bytes");
        ComputeBuffer& buffer = Make(c.count, c.stride, 0);
        const std::string id = Id(buffer);
        buffer.SetData(c.source, c.bytes);
        char out[128];
        // A case without a source also gets no destination, so neither call may reach the device.
        buffer.GetData(c.source ? out : nullptr, c.bytes);
        if (c.expected < 0)
            EXPECT_TRUE(current.calls.empty());
        else
        {
            const std::string size = std::to_string(c.expected);
            EXPECT_EQ(current.calls,
                      (std::vector<std::string>{"SetData " + id + " " + size, "GetData " + id + " " + size}));
            EXPECT_EQ(current.lastSource, c.source);
        }
        buffer.Release();
    }

    current.calls.clear();
    // Without Init the handle is still 0, which stops the call before a device is asked for.
    ComputeBuffer never;
    uint8_t bytes[4] = {};
    never.SetData(bytes, 4); // handle 0
    EXPECT_TRUE(current.calls.empty());
}

// The counter exists if bit 2 or bit 4 of the type is set; other bits do not matter. Append with
// raw is 3, and 3 & 6 leaves 2, so it has one; draw-indirect, 0x100, leaves 0.
TEST_F(ComputeBufferTest, CountersExistOnlyForAppendAndCounterBuffers)
{
    const struct
    {
        uint32_t type;
        bool hasCounter;
    } cases[] = {
        {0, false},
        {kComputeBufferRaw, false},
        {kComputeBufferDrawIndirect, false},
        {kComputeBufferAppend, true},
        {kComputeBufferCounter, true},
        {kComputeBufferAppend | kComputeBufferRaw, true},
        {kComputeBufferCounter | kComputeBufferRaw, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        ComputeBuffer& buffer = Make(4, 4, c.type);
        // The call returns nothing either way, so the log is the sole sign of whether it was
        // carried out.
        buffer.SetCounterValue(7);
        if (c.hasCounter)
            EXPECT_EQ(current.calls, (std::vector<std::string>{"SetCounter " + Id(buffer) + " 7"}));
        else
            EXPECT_TRUE(current.calls.empty());
    }
}

// The roles are not alike: a plain buffer is accepted as destination but refused as source,
// because the source's counter is what gets copied.
TEST_F(ComputeBufferTest, CopyCountNeedsASourceCounterAndTwoLiveBuffers)
{
    ComputeBuffer& counter = Make(4, 4, kComputeBufferCounter);
    ComputeBuffer& plain = Make(4, 4, 0);
    ComputeBuffer& released = Make(4, 4, 0);
    released.Release();
    // Releasing the third buffer put a Destroy entry in the log, which would spoil the comparison
    // below.
    current.calls.clear();

    ComputeBuffer::CopyCount(&counter, &plain, 6); // the offset passes unchecked
    EXPECT_EQ(current.calls, (std::vector<std::string>{"CopyCount " + Id(counter) + " " + Id(plain) + " 6"}));
    current.calls.clear();
    // Four refusals in turn: a source without a counter, no destination, no source, and a
    // destination whose handle is gone.
    ComputeBuffer::CopyCount(&plain, &counter, 0);
    ComputeBuffer::CopyCount(&counter, nullptr, 0);
    ComputeBuffer::CopyCount(nullptr, &plain, 0);
    ComputeBuffer::CopyCount(&counter, &released, 0);
    EXPECT_TRUE(current.calls.empty());
}

// Script objects of the test: a slot that holds the native pointer, as the host's field does.
struct ScriptBuffer
{
    ComputeBuffer* native = nullptr;
};

// Runs the bindings without a scripting runtime. Both hooks are replaced by lambdas that treat the
// script object as a ScriptBuffer, so the address of a local struct can stand for a managed
// object.
class ComputeBufferBindingsTest : public ComputeBufferTest
{
protected:
    void SetUp() override
    {
        ComputeBufferTest::SetUp();
        // The hook record and the capabilities are process-wide, so their old values are kept here
        // and put back in TearDown.
        saved = GetComputeBufferScriptingRuntime();
        GetComputeBufferScriptingRuntime().getNativeBuffer = [](ScriptingObjectPtr self)
        { return reinterpret_cast<ScriptBuffer*>(self)->native; };
        GetComputeBufferScriptingRuntime().setNativeBuffer =
            [](ScriptingObjectPtr self, ComputeBuffer* buffer)
        {
            // Returning true tells InitBuffer that the object took the pointer; one test below
            // installs a hook that refuses.
            reinterpret_cast<ScriptBuffer*>(self)->native = buffer;
            return true;
        };
        savedTargets = GetGraphicsCaps().maxRandomWriteTargets;
        // Eight targets make 0 to 7 the valid indices, which the range test depends on.
        GetGraphicsCaps().maxRandomWriteTargets = 8;
    }
    void TearDown() override
    {
        GetGraphicsCaps().maxRandomWriteTargets = savedTargets;
        GetComputeBufferScriptingRuntime() = saved;
        ComputeBufferTest::TearDown();
    }
    // The result is good only for functions that reach the object through the hooks, as no real
    // script object lies behind it.
    static ScriptingObjectPtr Object(ScriptBuffer& buffer)
    {
        return reinterpret_cast<ScriptingObjectPtr>(&buffer);
    }

    // Runs the call and returns the kind and message of the exception it raises, ready to compare
    // with a pair. If nothing is raised, the test is marked as failed and a default pair comes
    // back, so the comparison still has a value.
    template <typename F>
    static std::pair<ScriptingExceptionKind, std::string> Raised(F call)
    {
        try
        {
            call();
        }
        catch (const ScriptingExceptionRaised& e)
        {
            return {e.GetKind(), e.GetMessage().c_str()};
        }
        ADD_FAILURE() << "nothing was raised";
        return {};
    }

    ComputeBufferScriptingRuntime saved;
    int savedTargets = 0;
};

// Sorts the bindings by how they treat a script object with no native buffer: most raise "GetRef",
// the native pointer call has its own text, and destroying or copying a count passes silently.
TEST_F(ComputeBufferBindingsTest, ScriptBufferWithoutNativeBufferRaisesGetRef)
{
    ScriptBuffer empty;
    const auto getRef = std::make_pair(ScriptingExceptionKind::kNullReference, std::string("GetRef"));
    // The data array is null as well, yet the exception shows that self is looked at before the
    // data is found to be empty.
    EXPECT_EQ(Raised([&] { ComputeBufferBindings::InternalSetData(Object(empty), nullptr, 4); }), getRef);
    EXPECT_EQ(Raised([&] { ComputeBufferBindings::InternalGetData(Object(empty), nullptr, 4); }), getRef);
    EXPECT_EQ(Raised([&] { ComputeBufferBindings::SetCounterValue(Object(empty), 0); }), getRef);
    EXPECT_EQ(Raised([&] { GraphicsBindings::Internal_SetRandomWriteTargetBuffer(0, Object(empty), true); }),
              getRef);
    EXPECT_EQ(Raised([&] { GraphicsBindings::Internal_SetRandomWriteTargetBuffer(0, nullptr, true); }),
              getRef);
    // The native pointer's call has its own message, for a null object too.
    const auto nullText = std::make_pair(ScriptingExceptionKind::kNullReference, std::string("(null)"));
    EXPECT_EQ(Raised([&] { ComputeBufferBindings::INTERNAL_CALL_GetNativeBufferPtr(Object(empty)); }), nullText);
    EXPECT_EQ(Raised([&] { ComputeBufferBindings::INTERNAL_CALL_GetNativeBufferPtr(nullptr); }), nullText);
    // These do nothing instead.
    ComputeBufferBindings::DestroyBuffer(Object(empty));
    ComputeBufferBindings::CopyCount(Object(empty), nullptr, 0);
    EXPECT_TRUE(current.calls.empty());
}

// Follows a buffer from InitBuffer to DestroyBuffer through the script object's slot, with a
// second buffer as the target of the count copy.
TEST_F(ComputeBufferBindingsTest, ScriptBufferLifetimeAndData)
{
    ScriptBuffer script;
    ComputeBufferBindings::InitBuffer(Object(script), 8, 4, kComputeBufferAppend);
    ASSERT_NE(script.native, nullptr);
    const std::string id = Id(*script.native);
    // The handle request is not in this log because it went to the executing device. The last
    // number is the append type, 2.
    EXPECT_EQ(current.calls, (std::vector<std::string>{"Create " + id + " 8 4 2"}));
    current.calls.clear();

    EXPECT_EQ(ComputeBufferBindings::get_count(Object(script)), 8);
    EXPECT_EQ(ComputeBufferBindings::get_stride(Object(script)), 4);
    ScriptBuffer empty;
    EXPECT_EQ(Raised([&] { ComputeBufferBindings::get_count(Object(empty)); }),
              std::make_pair(ScriptingExceptionKind::kNullReference, std::string("GetRef")));

    ScriptBuffer other;
    ComputeBufferBindings::InitBuffer(Object(other), 1, 4, 0);
    const std::string otherId = Id(*other.native);
    current.calls.clear();
    ComputeBufferBindings::InternalSetData(Object(script), nullptr,
                                           4); // a null array passes 0 bytes: nothing
    ComputeBufferBindings::InternalGetData(Object(script), nullptr, 4);
    ComputeBufferBindings::SetCounterValue(Object(script), 3);
    ComputeBufferBindings::CopyCount(Object(script), Object(other), 4);
    // Two entries for four calls: the transfers with a null array left no trace.
    EXPECT_EQ(current.calls, (std::vector<std::string>{"SetCounter " + id + " 3",
                                                       "CopyCount " + id + " " + otherId + " 4"}));

    current.calls.clear();
    ComputeBufferBindings::DestroyBuffer(Object(script));
    // The slot must be emptied, or the script object would keep a pointer to a destroyed buffer.
    EXPECT_EQ(script.native, nullptr);
    EXPECT_EQ(current.calls, (std::vector<std::string>{"Destroy " + id}));
    ComputeBufferBindings::DestroyBuffer(Object(other));
    EXPECT_EQ(GetComputeBufferListHead().next, &GetComputeBufferListHead());
}

// A script object whose class cannot hold the native pointer: the new buffer is released, not lost.
TEST_F(ComputeBufferBindingsTest, InitBufferReleasesWhatTheScriptObjectCannotHold)
{
    // Replaces just the setter; TearDown puts the saved record back, so other tests are not
    // affected.
    GetComputeBufferScriptingRuntime().setNativeBuffer = [](ScriptingObjectPtr, ComputeBuffer*) { return false; };
    ScriptBuffer script;
    ComputeBufferBindings::InitBuffer(Object(script), 8, 4, 0);
    // One Create and one Destroy. The script object never got the pointer, so the handle cannot be
    // read from it and only the start of the second text is compared.
    ASSERT_EQ(current.calls.size(), 2u);
    EXPECT_EQ(current.calls[1].rfind("Destroy ", 0), 0u) << current.calls[1];
    EXPECT_EQ(GetComputeBufferListHead().next, &GetComputeBufferListHead());
}

// Index checks come before device work: -1 and 8 raise and leave the log empty, with a different
// message for each end of the range.
TEST_F(ComputeBufferBindingsTest, RandomWriteTargetIndexAndCounter)
{
    ScriptBuffer script;
    ComputeBufferBindings::InitBuffer(Object(script), 8, 4, kComputeBufferCounter);
    const std::string id = Id(*script.native);
    current.calls.clear();

    using Kind = ScriptingExceptionKind;
    EXPECT_EQ(
        Raised([&] { GraphicsBindings::Internal_SetRandomWriteTargetBuffer(-1, Object(script), false); }),
        std::make_pair(Kind::kIndexOutOfRange, std::string("index must be positive")));
    EXPECT_EQ(
        Raised([&] { GraphicsBindings::Internal_SetRandomWriteTargetBuffer(8, Object(script), false); }),
        std::make_pair(Kind::kIndexOutOfRange,
                       std::string("index (8) must be less than the number of random write targets (8)")));
    EXPECT_TRUE(current.calls.empty());

    // With false as the last argument the counter is set to 0 before the buffer is bound; with
    // true the buffer is bound and its counter left alone. Index 7 is the highest one allowed
    // here.
    GraphicsBindings::Internal_SetRandomWriteTargetBuffer(7, Object(script), false);
    GraphicsBindings::Internal_SetRandomWriteTargetBuffer(2, Object(script), true);
    EXPECT_EQ(current.calls, (std::vector<std::string>{"SetCounter " + id + " 0", "SetRandomWrite 7 " + id,
                                                       "SetRandomWrite 2 " + id}));
    ComputeBufferBindings::DestroyBuffer(Object(script));
}

// The whole table is compared in order, so adding, renaming or moving an entry means changing this
// list too.
TEST_F(ComputeBufferBindingsTest, CallsAreEnteredUnderTheirManagedNames)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetComputeBufferInternalCalls(count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back(calls[i].name);
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "NimboEngine.ComputeBuffer::InitBuffer", "NimboEngine.ComputeBuffer::DestroyBuffer",
                  "NimboEngine.ComputeBuffer::InternalSetData", "NimboEngine.ComputeBuffer::InternalGetData",
                  "NimboEngine.ComputeBuffer::SetCounterValue", "NimboEngine.ComputeBuffer::CopyCount",
                  "NimboEngine.ComputeBuffer::get_count", "NimboEngine.ComputeBuffer::get_stride",
                  "NimboEngine.ComputeBuffer::INTERNAL_CALL_GetNativeBufferPtr",
                  "NimboEngine.Graphics::Internal_SetRandomWriteTargetBuffer"}));
}

// Creation and release race on two threads; the list must come out whole.
TEST(ThreadedComputeBuffers, CreationAndReleaseOnTwoThreadsKeepTheListWhole)
{
    ComputeBuffer survivor;
    survivor.Init(1, 4, 0);
    auto churn = []
    {
        // Each thread links and unlinks 4000 buffers. The test installs no device of its own, so
        // the work lies in the list and its lock.
        for (int i = 0; i < 2000; ++i)
        {
            ComputeBuffer a, b;
            a.Init(1, 4, 0);
            b.Init(1, 4, 0);
            a.Release();
            b.Release();
        }
    };
    std::thread one(churn), two(churn);
    // The list may be walked only while nobody changes it, so both threads must have ended before
    // the checks.
    one.join();
    two.join();

    const ComputeBufferListNode& head = GetComputeBufferListHead();
    // The ring is checked forwards and backwards, because a lost update could damage one direction
    // and leave the other intact.
    ASSERT_EQ(head.next, &survivor.GetListNode());
    EXPECT_EQ(survivor.GetListNode().next, &head);
    EXPECT_EQ(head.previous, &survivor.GetListNode());
    survivor.Release();
    EXPECT_EQ(head.next, &head);
}
// Through a threaded device client: SetData copies the bytes during the call, so the caller may
// free them at once, and GetData returns with the destination filled by the reading thread.
TEST(GfxDeviceClientComputeBuffer, SetDataCopiesDuringTheCallAndGetDataWaitsForTheBytes)
{
    ComputeRecordingDevice device;
    // Starts as zeros, so the 0xAB bytes found later must have come from the device.
    std::vector<uint8_t> destination(32, 0);
    std::string id;
    {
        // The inner scope ends the client before the device's log and bytes are examined below.
        ThreadedTestClient threaded(device);
        SetCurrentGfxDeviceForThread(&threaded.Client());
        // The client fills both roles. The expected log has no CreateId entry, so the handle was
        // given out without asking the device behind it.
        SetExecutingGfxDevice(&threaded.Client());
        ComputeBuffer buffer;
        buffer.Init(8, 4, kComputeBufferDefault);
        id = std::to_string(buffer.GetBufferHandle().m_ID);
        {
            // The source lives in its own block and is freed before GetData runs; a client that
            // kept the pointer would have nothing valid left to read.
            std::vector<uint8_t> source(32);
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = uint8_t(i + 1);
            buffer.SetData(source.data(), 32);
            std::fill(source.begin(), source.end(), 0xEE); // the caller's bytes change at once
        }
        buffer.GetData(destination.data(), 32);
        // Compared straight after the call, with no other wait, so GetData itself must have waited
        // for the bytes.
        EXPECT_EQ(destination, std::vector<uint8_t>(32, 0xAB));
        buffer.Release();
        SetCurrentGfxDeviceForThread(nullptr);
        SetExecutingGfxDevice(nullptr);
        // Called after the last command and before the log is read, with the global pointers to
        // the client already cleared.
        threaded.Finish();
    }
    std::vector<uint8_t> expected(32);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = uint8_t(i + 1);
    // The device must have seen 1 to 32, the values from before the overwrite; 0xEE here would
    // mean the copy was made too late.
    EXPECT_EQ(device.lastBytes, expected);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"Create " + id + " 8 4 0", "SetData " + id + " 32",
                                                      "GetData " + id + " 32", "Destroy " + id}));
}
} // namespace
