/*
 * Runs WebCamTexture from Play to Stop over the fake capture back end. The fixture extends the
 * movie playback fixture, grants webcam authorization and restores the process-wide modes
 * afterwards. AddCamera attaches a camera and refreshes the device list, and Push delivers a
 * solid-colour frame that the next Update can take. The tests then check the image, the log and
 * the camera's open and close counts.
 */
#include "Runtime/Audio/WebCamTexture.h"

#include "Platform/Host/Fakes/FakeVideoCapture.h"
#include "Runtime/Audio/MovieTextureTestSupport.h"
#include "Runtime/Audio/VideoCapture.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/UserAuthorization.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{
class WebCamTextureTest : public movietests::MoviePlaybackTest
{
protected:
    void SetUp() override
    {
        MoviePlaybackTest::SetUp();
        m_SavedModes = GetUserAuthorizationState().grantedModes;
        GetUserAuthorizationState().grantedModes = 3;
        WebCamTexture::InitializeClass();
    }
    void TearDown() override
    {
        MoviePlaybackTest::TearDown();
        WebCamTexture::CleanupClass();
        GetUserAuthorizationState().grantedModes = m_SavedModes;
    }
    host::FakeCamera& AddCamera(int width, int height)
    {
        host::FakeCamera& camera = m_Cameras.emplace_back();
        camera.name = "Cam";
        host::VideoCaptureCapability cap;
        cap.minWidth = cap.maxWidth = width;
        cap.minHeight = cap.maxHeight = height;
        cap.widthStep = cap.heightStep = 1;
        camera.capabilities = {cap};
        fake.capture.cameras.push_back(&camera);
        // The device count is cached across tests in the process, so a refresh is forced to pick
        // up the new camera.
        std::vector<WebCamDeviceEntry> list;
        EnumerateWebCamDevices(list, true);
        return camera;
    }
    // The size has to match the open format, since a frame of another byte count is dropped. The
    // fourth byte of each pixel is left at 0, as the conversion does not use it.
    void Push(int width, int height, uint8_t blue, uint8_t green, uint8_t red)
    {
        std::vector<uint8_t> frame(static_cast<size_t>(width * height) * 4);
        for (size_t i = 0; i < frame.size(); i += 4)
            frame[i] = blue, frame[i + 1] = green, frame[i + 2] = red;
        ASSERT_TRUE(fake.capture.PushFrame(0, frame.data(), frame.size()));
    }

    host::ScopedFakeVideoCapture fake;
    std::deque<host::FakeCamera> m_Cameras;
    int m_SavedModes = 0;
};

TEST_F(WebCamTextureTest, WithoutACameraOrAuthorizationPlayLogsWhyAndStaysIdle)
{
    std::vector<WebCamDeviceEntry> list;
    EnumerateWebCamDevices(list, true);
    ASSERT_TRUE(list.empty());
    LogCapture log;
    WebCamTexture* scripted = Make<WebCamTexture>();
    // Writing the reported name back makes it an explicit choice, so Play reports that named
    // device as missing; the second texture, which had no name set, gets the general message.
    scripted->SetDeviceName(scripted->GetDeviceName());
    EXPECT_EQ(scripted->GetDeviceName(), "no camera available.");
    scripted->Play();
    EXPECT_TRUE(log.Contains("Cannot find webcam device no camera available.."));
    EXPECT_FALSE(scripted->IsPlaying());
    EXPECT_FALSE(scripted->IsCapturing());

    WebCamTexture* loaded = Make<WebCamTexture>();
    loaded->Play();
    EXPECT_TRUE(log.Contains("No available webcams are found. Either there is no webcam connected, or they are all in use by other applications (like Skype)."));

    // Authorization is tested on each Play, and an earlier refusal does not silence the next, so
    // two calls log twice.
    GetUserAuthorizationState().grantedModes = 2;
    log.Clear();
    loaded->Play();
    loaded->Play();
    EXPECT_EQ(log.CountContaining("Cannot use web cam, since the user has not authorized this!"), 2u);
}

TEST_F(WebCamTextureTest, FramesReachTheImageAndPixelsAreReadWhilePausedNotStopped)
{
    host::FakeCamera& camera = AddCamera(4, 2);
    WebCamTexture* texture = Make<WebCamTexture>();
    texture->Play();
    ASSERT_TRUE(texture->IsPlaying());
    EXPECT_EQ(texture->GetDataWidth(), 4);
    EXPECT_TRUE(camera.running);
    Push(4, 2, 10, 20, 200);
    texture->Update();
    texture->Pause();
    Push(4, 2, 99, 99, 99); // the device still runs; the texture keeps its last upload
    const ColorRGBAf pixel = texture->GetPixel(1, 1);
    EXPECT_NEAR(pixel.r, 200 / 255.0f, 1e-4);
    EXPECT_NEAR(pixel.b, 10 / 255.0f, 1e-4);
    std::vector<ColorRGBA32> colors(8);
    LogCapture log;
    // 4x2 pixels at 4 bytes need 32 bytes, so 28 is refused. Row 1, column 1 is element 1 * 4 + 1
    // = 5, the pixel checked below.
    EXPECT_FALSE(texture->GetPixels32(kTexFormatRGBA32, colors.data(), 7 * 4));
    EXPECT_TRUE(log.Contains("Buffer is too small to get image data"));
    ASSERT_TRUE(texture->GetPixels32(kTexFormatRGBA32, colors.data(), 8 * 4));
    EXPECT_EQ(colors[5].r, 200);
    EXPECT_EQ(colors[5].g, 20);

    texture->Stop();
    EXPECT_FALSE(camera.running);
    EXPECT_FALSE(texture->GetPixels32(kTexFormatRGBA32, colors.data(), 8 * 4));
    EXPECT_TRUE(log.Contains("Cannot get pixels when webcam is not running"));
}

TEST_F(WebCamTextureTest, AnUnpluggedCameraStopsTheTexture)
{
    host::FakeCamera& camera = AddCamera(2, 2);
    WebCamTexture* texture = Make<WebCamTexture>();
    texture->Play();
    ASSERT_TRUE(texture->IsCapturing());
    // The running stream is unaffected; the failure shows once the stalled device is to be
    // reopened. 500 updates leave room for the 402 polls that the capture test counts.
    camera.opens = false;
    LogCapture log;
    for (int i = 0; i < 500 && texture->IsCapturing(); ++i)
        texture->Update();
    EXPECT_TRUE(log.Contains("Error capturing camera feed. Maybe the camera has been disconnected?"));
    EXPECT_FALSE(texture->IsPlaying());
}

TEST_F(WebCamTextureTest, RepeatedPlayStopReusesTheDeviceAndDestroyingACapturingTextureClosesIt)
{
    host::FakeCamera& camera = AddCamera(2, 2);
    WebCamTexture* texture = Make<WebCamTexture>();
    for (int i = 0; i < 5; ++i)
    {
        texture->Play();
        ASSERT_TRUE(texture->IsCapturing());
        EXPECT_EQ(texture->GetDeviceIndex(), 0);
        texture->Stop();
    }
    EXPECT_EQ(camera.openCount, 5);
    EXPECT_EQ(camera.closeCount, 5);

    texture->Play();
    ASSERT_TRUE(camera.running);
    // Drops the fixture's reference first, as the texture is destroyed by hand on the next line.
    m_Objects.clear();
    DestroyObjectChecked(texture, true);
    EXPECT_FALSE(camera.running);
    // Destruction has to close the device without a Stop: this sixth close follows the five from
    // the loop.
    EXPECT_EQ(camera.closeCount, 6);
    WebCamTexture* next = Make<WebCamTexture>();
    next->Play();
    EXPECT_TRUE(next->IsCapturing()) << "the device is free for the next texture";
}
} // namespace
