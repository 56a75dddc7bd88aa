/*
 * Exercises WebCamCapture, the device name list and ConvertCaptureFrame against a fake capture
 * back end, so no hardware is needed. The fixture registers FakeCamera objects with the fake; a
 * test opens a record by index, pushes frames through the fake and reads them back with
 * HasNewFrame and CopyFrame. The camera's counters and flags show what reached the device, and the
 * captured log shows which message went out. Frames are expected only from an open record, whose
 * format is settled when it opens.
 */
#include "Runtime/Audio/VideoCapture.h"

#include "Platform/Host/Fakes/FakeVideoCapture.h"
#include "Runtime/Audio/WebCamTexture.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

namespace
{
// Equal minimum and maximum make the range a single size. The steps are still 1, because the
// chooser skips a capability whose step is 0.
host::VideoCaptureCapability Discrete(int width, int height, int64_t minInterval = 333333, int64_t maxInterval = 333333)
{
    host::VideoCaptureCapability cap;
    cap.minWidth = cap.maxWidth = width;
    cap.minHeight = cap.maxHeight = height;
    cap.widthStep = cap.heightStep = 1;
    cap.minFrameInterval = minInterval;
    cap.maxFrameInterval = maxInterval;
    return cap;
}

class VideoCaptureTest : public ::testing::Test
{
protected:
    host::FakeCamera& AddCamera(const std::string& name, std::vector<host::VideoCaptureCapability> caps = {Discrete(4, 2)})
    {
        m_Cameras.emplace_back();
        host::FakeCamera& camera = m_Cameras.back();
        camera.name = name;
        camera.capabilities = std::move(caps);
        fake.capture.cameras.push_back(&camera);
        return camera;
    }

    host::ScopedFakeVideoCapture fake;

private:
    // The fake keeps pointers to these cameras. A deque's emplace_back leaves references to
    // existing elements valid, so adding a camera does not disturb the earlier ones; a vector
    // could reallocate.
    std::deque<host::FakeCamera> m_Cameras;
};

TEST_F(VideoCaptureTest, DeviceListMakesNamesUniqueCutsLongNamesAndHoldsTwenty)
{
    AddCamera("Cam");
    AddCamera("Cam");
    AddCamera("Cam");
    std::vector<WebCamDeviceEntry> list;
    EnumerateWebCamDevices(list, true);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Cam");
    EXPECT_EQ(list[1].name, "Cam 1");
    EXPECT_EQ(list[2].name, "Cam 1 2");
    for (const WebCamDeviceEntry& entry : list)
        EXPECT_EQ(entry.flags, 1);

    // Earlier cameras take indices 0 to 2, so the 300-character name sits at index 3 and comes
    // back cut to 253. With the 20 extras there are 24 cameras, of which the table holds 20: the
    // last valid index is 19 and index 20 answers null.
    AddCamera(std::string(300, 'n'));
    for (int i = 0; i < 20; ++i)
        AddCamera("Extra");
    EXPECT_EQ(WebCamCapture::EnumerateDeviceNames(), 20);
    EXPECT_EQ(WebCamCapture::CountDevices(), 20);
    EXPECT_EQ(std::string(WebCamCapture::GetDeviceName(3)), std::string(253, 'n'));
    EXPECT_EQ(WebCamCapture::GetDeviceName(20), nullptr);
}

TEST_F(VideoCaptureTest, OpeningAMissingOrBusyDeviceFailsWithItsMessage)
{
    host::FakeCamera& camera = AddCamera("Cam");
    WebCamCapture capture;
    LogCapture log;
    EXPECT_FALSE(capture.OpenDevice(3, 0, 0));
    EXPECT_TRUE(log.Contains("Device 3 not found - you have 1 devices available"));
    ASSERT_TRUE(capture.OpenDevice(0, 0, 0));
    // The record is already open, so the second attempt fails before it reaches the device:
    // openCount stays at 1.
    EXPECT_FALSE(capture.OpenDevice(0, 0, 0));
    EXPECT_TRUE(log.Contains("Can't setup, device 0 is currently being used"));
    EXPECT_EQ(camera.openCount, 1);
    capture.CloseDevice(0);
    EXPECT_FALSE(camera.running);
    EXPECT_EQ(camera.closeCount, 1);
    EXPECT_TRUE(capture.OpenDevice(0, 0, 0)) << "a closed record can be opened again";
}

TEST_F(VideoCaptureTest, FormatChoiceTakesTheNearestSizeAndClampsTheFrameInterval)
{
    const std::vector<host::VideoCaptureCapability> caps = {Discrete(640, 480, 400000, 2000000), Discrete(1280, 720, 100000, 300000)};
    struct Case
    {
        int width, height;
        int64_t frameTime;
        int chosenWidth, chosenHeight;
        int64_t chosenTime;
    };
    // Distance is the width difference plus the height difference. 700x500 is 60 + 20 = 80 from
    // 640x480 and 580 + 220 = 800 from 1280x720; 960x600 is 320 + 120 = 440 from both, which makes
    // it the tie.
    const Case cases[] = {
        {0, 0, 333333, 640, 480, 400000},     // first capability at its maximum, interval raised to its minimum
        {700, 500, -1, 640, 480, -1},         // nearest sum of distances; no interval requested
        {1280, 720, 333333, 1280, 720, 300000}, // exact match, interval lowered to the maximum
        {960, 600, 333333, 640, 480, 400000},  // a tie keeps the earlier capability
    };
    for (const Case& c : cases)
    {
        const WebCamCapture::FormatChoice choice = WebCamCapture::ChooseCaptureFormat(caps, c.width, c.height, c.frameTime);
        EXPECT_EQ(choice.width, c.chosenWidth) << c.width << "x" << c.height;
        EXPECT_EQ(choice.height, c.chosenHeight) << c.width << "x" << c.height;
        EXPECT_EQ(choice.frameTime, c.chosenTime) << c.width << "x" << c.height;
    }
    // Sizes are counted in steps from the minimum: 650 lies 30.6 steps of 16 above 160 and becomes
    // 160 + 31 * 16 = 656; 485 lies 45.6 steps of 8 above 120 and becomes 120 + 46 * 8 = 488.
    host::VideoCaptureCapability stepped = Discrete(0, 0);
    stepped.minWidth = 160, stepped.maxWidth = 1920, stepped.widthStep = 16;
    stepped.minHeight = 120, stepped.maxHeight = 1080, stepped.heightStep = 8;
    const WebCamCapture::FormatChoice steps = WebCamCapture::ChooseCaptureFormat({stepped}, 650, 485, -1);
    EXPECT_EQ(steps.width, 656);
    EXPECT_EQ(steps.height, 488);
    host::VideoCaptureCapability broken = Discrete(640, 480);
    broken.widthStep = 0;
    EXPECT_EQ(WebCamCapture::ChooseCaptureFormat({broken}, 640, 480, -1).width, -1) << "a capability without steps is skipped";
}

TEST_F(VideoCaptureTest, RequestedRateBecomesAClampedIntervalOnTheDevice)
{
    host::FakeCamera& camera = AddCamera("Cam", {Discrete(640, 480, 400000, 2000000), Discrete(1280, 720, 100000, 300000)});
    WebCamCapture capture;
    capture.SetRequestedFrameRate(0, 0);
    EXPECT_EQ(capture.GetRequestedFrameTime(0), -1) << "a rate that rounds to 0 requests nothing";
    capture.SetRequestedFrameRate(0, 30);
    // Intervals count units of 100 nanoseconds: 10,000,000 / 30 = 333333.
    EXPECT_EQ(capture.GetRequestedFrameTime(0), 333333);
    // 1280x720 selects the second capability, whose longest interval is 300000, so the requested
    // 333333 is lowered. The record then answers the clamped value, and asking for 60 while it is
    // open does not change it.
    ASSERT_TRUE(capture.OpenDevice(0, 1280, 720));
    EXPECT_EQ(camera.setFrameInterval, 300000);
    EXPECT_EQ(capture.GetFrameWidth(0), 1280);
    EXPECT_EQ(capture.GetFrameHeight(0), 720);
    capture.SetRequestedFrameRate(0, 60);
    EXPECT_EQ(capture.GetRequestedFrameTime(0), 300000) << "an open device keeps its rate";
    capture.CloseDevice(0);

    host::FakeCamera& failing = AddCamera("Plain", {Discrete(1280, 720)});
    failing.formatFails = true;
    failing.currentWidth = 320, failing.currentHeight = 240;
    ASSERT_TRUE(capture.OpenDevice(1, 1280, 720));
    EXPECT_EQ(capture.GetFrameWidth(1), 320) << "a refused format keeps the device's own";
    EXPECT_EQ(capture.GetFrameHeight(1), 240);
}

TEST(ConvertCaptureFrame, SwizzlesBgrxIntoArgbLeavingAlphaAndRowPadding)
{
    // Source pixels are blue, green, red, unused; the destination is alpha, red, green, blue. So
    // 10, 20, 30, 99 becomes 30, 20, 10 behind an untouched alpha byte. The 0xEE fill exposes a
    // write to alpha or padding.
    const uint8_t source[2 * 2 * 4] = {10, 20, 30, 99, 11, 21, 31, 99, 12, 22, 32, 99, 13, 23, 33, 99};
    std::vector<uint8_t> dest(2 * 12, 0xEE); // rows of 12 bytes: 8 of pixels, 4 of padding
    ConvertCaptureFrame(source, 2, 2, dest.data(), 12);
    const std::vector<uint8_t> expected = {0xEE, 30, 20, 10, 0xEE, 31, 21, 11, 0xEE, 0xEE, 0xEE, 0xEE,
                                           0xEE, 32, 22, 12, 0xEE, 33, 23, 13, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(dest, expected);
}

TEST_F(VideoCaptureTest, FramesAreHandedOverOneAtATimeAndWrongSizesDropped)
{
    AddCamera("Cam", {Discrete(2, 1)});
    WebCamCapture capture;
    ASSERT_TRUE(capture.OpenDevice(0, 2, 1));
    uint8_t image[8] = {};
    EXPECT_EQ(capture.HasNewFrame(0), 0);

    const uint8_t first[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    const uint8_t second[8] = {7, 8, 9, 0, 7, 8, 9, 0};
    const uint8_t small[4] = {};
    LogCapture log;
    // Frames come from a second thread, as from a streaming driver; joining it before the checks
    // makes the outcome deterministic. A 2x1 frame is 8 bytes, so the 4-byte one is refused. The
    // first good frame fills the slot and the second finds it still unread.
    std::thread streaming([&] {
        fake.capture.PushFrame(0, small, sizeof small);
        fake.capture.PushFrame(0, first, sizeof first);
        fake.capture.PushFrame(0, second, sizeof second); // arrives before the first was read
    });
    streaming.join();
    EXPECT_EQ(log.CountContaining("SampleCB() - buffer sizes do not match"), 1u);
    EXPECT_EQ(capture.HasNewFrame(0), 1);
    ASSERT_TRUE(capture.CopyFrame(0, image, 8));
    EXPECT_EQ(image[1], 3);
    EXPECT_EQ(image[3], 1);
    EXPECT_EQ(image[5], 6);
    EXPECT_EQ(capture.HasNewFrame(0), 0) << "the second frame was dropped";
    EXPECT_EQ(capture.GetReceivedFrameCount(0), 1);
    EXPECT_EQ(capture.GetConvertedFrameCount(), 1);

    const auto start = std::chrono::steady_clock::now();
    // With nothing pending, CopyFrame blocks for about a second before it gives up. The 990 ms
    // bound leaves a margin for timer granularity.
    EXPECT_FALSE(capture.CopyFrame(0, image, 8));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(990));
    EXPECT_EQ(capture.GetConvertedFrameCount(), 1);

    // A frame pushed while the main thread waits wakes it.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        fake.capture.PushFrame(0, second, sizeof second);
    });
    EXPECT_TRUE(capture.CopyFrame(0, image, 8));
    late.join();
    EXPECT_EQ(image[1], 9);
}

TEST_F(VideoCaptureTest, AStalledDeviceIsReopenedAndAnUnpluggedOneAnswersMinusOne)
{
    host::FakeCamera& camera = AddCamera("Cam", {Discrete(2, 1)});
    WebCamCapture capture;
    ASSERT_TRUE(capture.OpenDevice(0, 2, 1));
    LogCapture log;
    int polls = 0;
    while (camera.openCount == 1 && polls < 1000)
    {
        EXPECT_EQ(capture.HasNewFrame(0), 0);
        ++polls;
    }
    EXPECT_EQ(polls, 402) << "the 402nd poll sees more than 400 polls and more than 60 without a frame";
    EXPECT_EQ(camera.closeCount, 1);
    EXPECT_TRUE(camera.running);
    EXPECT_EQ(capture.GetFrameWidth(0), 2);
    EXPECT_TRUE(log.Contains("Didn't find specified Physical Connection type. Using Default.")) << "re-opening routes the default connector";

    // This affects the next opening, not the running stream: polling goes on answering 0 until the
    // stall triggers a reopen, which now fails and answers -1.
    camera.opens = false; // unplugged
    int answer = 0;
    for (polls = 0; answer == 0 && polls < 1000; ++polls)
        answer = capture.HasNewFrame(0);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(capture.HasNewFrame(0), 0) << "the failed record is closed";
}

TEST_F(VideoCaptureTest, AConnectionIndexSelectsTheDevicesInput)
{
    host::FakeCamera& camera = AddCamera("Cam");
    camera.inputs = 3;
    WebCamCapture capture;
    ASSERT_TRUE(capture.OpenDeviceWithConnector(0, 0, 0, 2));
    EXPECT_EQ(camera.selectedInput, 2);
}
} // namespace
