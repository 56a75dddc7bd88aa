// The compute buffer script calls over the real runtime (the environment of this executable
// starts it and binds the internal calls): a script creates, fills, reads back, binds and
// releases a buffer on a recording device that is both the current and the executing device.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Shaders/Bindings/ComputeBufferBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Runs small probe methods, wrapped by static helpers of the fixture, and judges them by the value
// returned, the exception text and the device calls they cause. The probe keeps an exception until
// Raised takes it, so a test asks after the calls whose outcome matters. ComputeCalls turns the
// device's record into text for comparison, and device.ClearCalls drops what a preparing step
// recorded before the part under test. The device holds the uploaded bytes itself, so that a
// script's read-back can be compared with what it wrote.
constexpr const char* kComputeBufferProbe = "Assembly - Probe.dll";

// Keeps the uploaded bytes so a read-back returns them, as a device buffer would.
class ComputeDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;

    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override
    {
        // The base call records the upload. One store serves all buffers: the buffer ID is ignored
        // and each upload replaces the last, so a read-back has to follow the upload it is meant
        // to check.
        RecordingGfxDevice::SetComputeBufferData(buffer, data, size);
        stored.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override
    {
        RecordingGfxDevice::GetComputeBufferData(buffer, destination, size);
        // Copies no more than was uploaded; on a longer read the rest of the destination keeps
        // what it held.
        std::memcpy(destination, stored.data(), std::min(size, stored.size()));
    }

    std::vector<uint8_t> stored;
};

// The count is the exclusive upper bound for a write target index: with 4, index 3 is the last one
// allowed.
GraphicsCaps CapsWithRandomWriteTargets(int targets)
{
    GraphicsCaps caps;
    caps.maxRandomWriteTargets = targets;
    return caps;
}

class ComputeBufferLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousCurrent = GetCurrentGfxDevice();
        SetCurrentGfxDeviceForThread(&device);
        SetExecutingGfxDevice(&device);
        // Takes an exception left by an earlier test, so the first check in this one sees only its
        // own.
        Raised();
    }
    void TearDown() override
    {
        // The device is a member and dies with the fixture, so both global pointers to it are
        // replaced first.
        SetExecutingGfxDevice(nullptr);
        SetCurrentGfxDeviceForThread(previousCurrent);
    }

    // What the last probe call raised ("Class: message"), then forgotten.
    static std::string Raised()
    {
        ScriptingInvocation take(kComputeBufferProbe, "", "Probe", "TakeRaised");
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(take.Invoke())).c_str();
    }
    static ScriptingObjectPtr NewBuffer(int count, int stride, int type)
    {
        ScriptingInvocation call(kComputeBufferProbe, "", "Probe", "NewComputeBuffer");
        call.AddInt(count);
        call.AddInt(stride);
        call.AddInt(type);
        return call.Invoke();
    }
    static ScriptingObjectPtr Call(const char* method, ScriptingObjectPtr buffer)
    {
        ScriptingInvocation call(kComputeBufferProbe, "", "Probe", method);
        call.AddObject(buffer);
        return call.Invoke();
    }
    // The probe fills an int array with 1, 2, 3 and so on, uploads it and reads it back into an
    // array of the same length. A null result, as from a released buffer, becomes an empty vector;
    // the copy is skipped then, as there is no element 0 to address.
    static std::vector<int32_t> FillAndReadBack(ScriptingObjectPtr buffer, int count)
    {
        ScriptingInvocation call(kComputeBufferProbe, "", "Probe", "FillAndReadBack");
        call.AddObject(buffer);
        call.AddInt(count);
        ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
        std::vector<int32_t> values(array != nullptr ? GetScriptingArrayLength(array) : 0);
        if (!values.empty())
            std::memcpy(values.data(), ScriptingArrayElementAddress(array, 0, 4), values.size() * 4);
        return values;
    }
    static void SetCounterValue(ScriptingObjectPtr buffer, int value)
    {
        ScriptingInvocation call(kComputeBufferProbe, "", "Probe", "SetCounterValue");
        call.AddObject(buffer);
        call.AddInt(value);
        call.Invoke();
    }
    static void CopyCount(ScriptingObjectPtr source, ScriptingObjectPtr destination, int offset)
    {
        ScriptingInvocation call(kComputeBufferProbe, "", "Probe", "CopyCount");
        call.AddObject(source);
        call.AddObject(destination);
        call.AddInt(offset);
        call.Invoke();
    }
    // With preserveCounterValue false, the counter is set to 0 before the buffer is bound; with
    // true, the bind is the only device call.
    static void SetRandomWriteTarget(int index, ScriptingObjectPtr buffer, bool preserveCounterValue)
    {
        ScriptingInvocation call(kComputeBufferProbe, "", "Probe", "SetRandomWriteTarget");
        call.AddInt(index);
        call.AddObject(buffer);
        call.AddBoolean(preserveCounterValue);
        call.Invoke();
    }

    // The binding call is named on its own because "SetRandomWriteTargetBuffer" does not contain
    // "ComputeBuffer". Calls of other kinds are left out so that they cannot disturb the
    // comparison.
    std::vector<std::string> ComputeCalls() const
    {
        std::vector<std::string> calls;
        for (const RecordingGfxDevice::Call& call : device.Calls())
            if (call.name.find("ComputeBuffer") != std::string::npos || call.name == "SetRandomWriteTargetBuffer")
                calls.push_back(call.name + "(" + call.arguments + ")");
        return calls;
    }

    ComputeDevice device{kGfxRendererNull, CapsWithRandomWriteTargets(4)};
    GfxDevice* previousCurrent = nullptr;
};

TEST_F(ComputeBufferLive, AScriptCreatesFillsReadsBindsAndReleasesABuffer)
{
    ScriptingObjectPtr buffer = NewBuffer(4, 4, kComputeBufferCounter);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Raised(), "");
    ComputeBuffer* native = ComputeBufferBindings::GetNativeBuffer(buffer);
    ASSERT_NE(native, nullptr);
    // Taken while the native buffer exists, since the release below leaves nothing to ask for its
    // ID.
    const std::string id = std::to_string(native->GetBufferHandle().m_ID);
    EXPECT_NE(id, "0");

    EXPECT_EQ(FillAndReadBack(buffer, 4), (std::vector<int32_t>{1, 2, 3, 4}));
    SetCounterValue(buffer, 7);
    SetRandomWriteTarget(1, buffer, false);
    SetRandomWriteTarget(2, buffer, true);
    EXPECT_EQ(Raised(), "");
    Call("ReleaseComputeBuffer", buffer);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(ComputeBufferBindings::GetNativeBuffer(buffer), nullptr);

    // Both transfers are 4 elements x 4 bytes = 16. The bind at index 1 does not preserve the
    // counter and so shows a reset to 0 just before it; the bind at index 2 does, and shows none.
    EXPECT_EQ(ComputeCalls(), (std::vector<std::string>{
                                  "CreateComputeBufferId()",
                                  "CreateComputeBuffer(" + id + ", 4, 4, 4)",
                                  "SetComputeBufferData(" + id + ", ptr, 16)",
                                  "GetComputeBufferData(" + id + ", ptr, 16)",
                                  "SetComputeBufferCounterValue(" + id + ", 7)",
                                  "SetComputeBufferCounterValue(" + id + ", 0)", // the counter reset
                                  "SetRandomWriteTargetBuffer(1, " + id + ")",
                                  "SetRandomWriteTargetBuffer(2, " + id + ")",
                                  "DestroyComputeBuffer(" + id + ")",
                              }));

    // A released buffer raises where a call needs its native buffer; a second release is harmless.
    device.ClearCalls();
    EXPECT_EQ(FillAndReadBack(buffer, 2), std::vector<int32_t>{});
    EXPECT_EQ(Raised(), "System.NullReferenceException: GetRef");
    SetCounterValue(buffer, 1);
    EXPECT_EQ(Raised(), "System.NullReferenceException: GetRef");
    Call("ReleaseComputeBuffer", buffer);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(ComputeCalls(), std::vector<std::string>{});
}

TEST_F(ComputeBufferLive, BindingAndCopyingCountsRaiseOrSkipAsTheScriptCallsSay)
{
    ScriptingObjectPtr counter = NewBuffer(2, 4, kComputeBufferAppend);
    ScriptingObjectPtr plain = NewBuffer(2, 4, kComputeBufferDefault);
    ASSERT_NE(counter, nullptr);
    ASSERT_NE(plain, nullptr);
    const std::string counterID = std::to_string(ComputeBufferBindings::GetRef(counter).GetBufferHandle().m_ID);
    const std::string plainID = std::to_string(ComputeBufferBindings::GetRef(plain).GetBufferHandle().m_ID);
    // Drops the two creations, so the empty list below proves that refused binds reach no device
    // call.
    device.ClearCalls();

    struct Case
    {
        int index;
        ScriptingObjectPtr buffer;
        const char* raised;
    };
    // -1 and 4 lie just outside the range 0 to 3, and the null buffer comes with a good index.
    // Each is refused before any device call, even the counter reset that a false
    // preserveCounterValue asks for.
    for (const Case& c : {Case{-1, counter, "System.IndexOutOfRangeException: index must be positive"},
                          Case{4, counter,
                               "System.IndexOutOfRangeException: index (4) must be less than the number of random "
                               "write targets (4)"},
                          Case{0, nullptr, "System.NullReferenceException: GetRef"}})
    {
        SetRandomWriteTarget(c.index, c.buffer, false);
        EXPECT_EQ(Raised(), c.raised) << c.index;
    }
    EXPECT_EQ(ComputeCalls(), std::vector<std::string>{});

    // Only the first copy has both a source with a counter and a destination. The other three are
    // skipped without an exception, so a single device call remains, with the offset passed on as
    // 12.
    CopyCount(counter, plain, 12);
    CopyCount(plain, counter, 0); // a plain source has no counter
    CopyCount(counter, nullptr, 0);
    CopyCount(nullptr, plain, 0);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(ComputeCalls(),
              (std::vector<std::string>{"CopyComputeBufferCount(" + counterID + ", " + plainID + ", 12)"}));
    Call("ReleaseComputeBuffer", counter);
    Call("ReleaseComputeBuffer", plain);
}
TEST_F(ComputeBufferLive, CopiesStopAtTheBufferAndABufferWithoutRecordRaisesWhereTheCallsNeedOne)
{
    // A larger array copies count x stride bytes; an element size that leaves part of a stride
    // copies whole strides only.
    struct Case
    {
        int count, stride, elements;
        size_t bytes;
    };
    // Six ints are 24 bytes, cut to the buffer's 4 x 4 = 16. Five ints are 20 bytes, which hold
    // two whole strides of 8, so 16 are copied and the last int is not. Two ints fill the 8 bytes
    // of the third buffer exactly.
    for (const Case& c : {Case{4, 4, 6, 16}, Case{3, 8, 5, 16}, Case{2, 4, 2, 8}})
    {
        ScriptingObjectPtr buffer = NewBuffer(c.count, c.stride, kComputeBufferDefault);
        ASSERT_NE(buffer, nullptr);
        const std::string id = std::to_string(ComputeBufferBindings::GetRef(buffer).GetBufferHandle().m_ID);
        device.ClearCalls();
        const std::vector<int32_t> back = FillAndReadBack(buffer, c.elements);
        EXPECT_EQ(Raised(), "");
        const std::string size = std::to_string(c.bytes);
        EXPECT_EQ(ComputeCalls(), (std::vector<std::string>{"SetComputeBufferData(" + id + ", ptr, " + size + ")",
                                                            "GetComputeBufferData(" + id + ", ptr, " + size + ")"}))
            << c.elements;
        ASSERT_EQ(back.size(), size_t(c.elements));
        // Values past the copied bytes read 0: in the second case elements 0 to 3 hold 1 to 4, and
        // element 4, at byte 16, stays 0.
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_EQ(back[i], i * 4 < c.bytes ? int32_t(i + 1) : 0) << c.elements << " " << i;
        Call("ReleaseComputeBuffer", buffer);
    }

    // After the release the object holds no record: the data calls raise "GetRef", the native
    // pointer its own "(null)", counter copies skip it, and further releases free nothing twice.
    ScriptingObjectPtr released = NewBuffer(2, 4, kComputeBufferCounter);
    ScriptingObjectPtr live = NewBuffer(2, 4, kComputeBufferCounter);
    ASSERT_NE(released, nullptr);
    ASSERT_NE(live, nullptr);
    Call("ReleaseComputeBuffer", released);
    EXPECT_EQ(ComputeBufferBindings::GetNativeBuffer(released), nullptr);
    // The creations and the first release are dropped here, so the empty list at the end shows
    // that no later call on the released object reached the device.
    device.ClearCalls();
    const std::string kGetRef = "System.NullReferenceException: GetRef";
    EXPECT_EQ(Call("ComputeBufferShape", released), nullptr);
    EXPECT_EQ(Raised(), kGetRef);
    FillAndReadBack(released, 2);
    EXPECT_EQ(Raised(), kGetRef);
    SetCounterValue(released, 3);
    EXPECT_EQ(Raised(), kGetRef);
    SetRandomWriteTarget(0, released, true);
    EXPECT_EQ(Raised(), kGetRef);
    Call("NativeBufferPointer", released);
    EXPECT_EQ(Raised(), "System.NullReferenceException: (null)");
    CopyCount(released, live, 0);
    CopyCount(live, released, 0);
    EXPECT_EQ(Raised(), "");
    Call("ReleaseComputeBuffer", released);
    Call("ReleaseComputeBuffer", released);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(ComputeCalls(), std::vector<std::string>{});
    // Released after the comparison, since destroying the buffer is a device call of its own.
    Call("ReleaseComputeBuffer", live);
}
} // namespace
