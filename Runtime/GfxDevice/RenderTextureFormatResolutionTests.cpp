// The core's render-texture format resolution, answered by the calling thread's current device
// through the query the device layer installs.
#include "Runtime/Textures/Formats/RenderTextureFormatResolution.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// A device whose default colour format is itself a placeholder value.
class PlaceholderDefaultDevice : public NullGfxDevice
{
public:
    // Answers the plain default with the HDR placeholder, so a second pass through the resolution
    // would show up as a different format.
    RenderTextureFormat GetDefaultRTFormat() override { return kRTFormatDefaultHDR; }
};

class RenderTextureFormatResolution : public testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are process-wide, so each test starts from a fresh set and TearDown
        // leaves one behind.
        GetGraphicsCaps() = GraphicsCaps();
        testing::internal::CaptureStdout(); // the null device describes itself
        m_Device = CreateNullGfxDevice();
        testing::internal::GetCapturedStdout();
        SetCurrentGfxDeviceForThread(m_Device);
    }
    void TearDown() override
    {
        // The device leaves the thread before it is deleted, so the current-device pointer never
        // refers to freed memory.
        SetCurrentGfxDeviceForThread(nullptr);
        NIMBO_DELETE(m_Device, kMemGfxDevice);
        GetGraphicsCaps() = GraphicsCaps();
    }

    GfxDevice* m_Device = nullptr;
};
} // namespace

TEST_F(RenderTextureFormatResolution, PlaceholdersTakeTheCurrentDevicesDefaults)
{
    // Only 7 and 9 are replaced, by the device's 0 and 2. The 8 between them passes through
    // unchanged, as do -1 and 100, which is why the table holds plain ints.
    const struct
    {
        int requested;
        int resolved;
    } cases[] = {{7, 0}, {9, 2}, {8, 8}, {0, 0}, {22, 22}, {-1, -1}, {100, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(ResolveRenderTextureFormat(c.requested), c.resolved) << c.requested;
}

TEST_F(RenderTextureFormatResolution, TheDevicesAnswerIsNotResolvedAgain)
{
    testing::internal::CaptureStdout();
    PlaceholderDefaultDevice device;
    testing::internal::GetCapturedStdout();
    SetCurrentGfxDeviceForThread(&device);
    // Resolving this answer once more would give kRTFormatRGBAHalf, as the next line shows for 9.
    EXPECT_EQ(ResolveRenderTextureFormat(7), kRTFormatDefaultHDR);
    EXPECT_EQ(ResolveRenderTextureFormat(9), kRTFormatRGBAHalf);
    // The local device dies at the end of this scope, so the fixture's device has to be current
    // again before that.
    SetCurrentGfxDeviceForThread(m_Device);
}

// Named into the thread sanitizer's suite of per-thread device tests.
TEST(ThreadLocalGfxDevice, RenderTextureFormatsResolveOnlyWithTheCallingThreadsDevice)
{
    GetGraphicsCaps() = GraphicsCaps();
    testing::internal::CaptureStdout();
    GfxDevice* device = CreateNullGfxDevice();
    testing::internal::GetCapturedStdout();
    SetCurrentGfxDeviceForThread(device);

    // Starts at a value that neither outcome produces, so a thread that stored nothing fails the
    // check.
    int onOtherThread = -2;
    std::thread([&] { onOtherThread = ResolveRenderTextureFormat(7); }).join();
    EXPECT_EQ(onOtherThread, 7) << "a thread without a device gets the placeholder back";
    EXPECT_EQ(ResolveRenderTextureFormat(7), 0) << "this thread's device still answers";

    SetCurrentGfxDeviceForThread(nullptr);
    NIMBO_DELETE(device, kMemGfxDevice);
    GetGraphicsCaps() = GraphicsCaps();
}
