#pragma once
// The host's video capture devices. The real back-end is V4L2 through libv4l2 (the /dev/video*
// nodes that capture video, in name order); a device streams on a thread of its own and hands each
// frame, converted to 32-bit BGRx with rows packed, to a callback. The fake in Fakes/ lists the
// cameras a test describes and lets the test push frames from a thread of its own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host
{
// One range of sizes a device offers, with the frame intervals (100-ns units) it allows there.
struct VideoCaptureCapability
{
    int minWidth = 0, maxWidth = 0, widthStep = 0;
    int minHeight = 0, maxHeight = 0, heightStep = 0;
    int64_t minFrameInterval = 0, maxFrameInterval = 0;
    uint32_t pixelFormat = 0; // the device's own format code (a V4L2 four-character code)
};

// Called on the device's streaming thread with one frame of BGRx bytes.
using VideoFrameCallback = std::function<void(const uint8_t* bytes, size_t length)>;

class VideoCaptureDevice
{
public:
    virtual ~VideoCaptureDevice() = default;
    virtual std::vector<VideoCaptureCapability> GetCapabilities() = 0;
    virtual void GetCurrentSize(int& width, int& height) = 0;
    // A frame interval below 0 keeps the device's own.
    virtual bool SetFormat(int width, int height, uint32_t pixelFormat, int64_t frameInterval) = 0;
    virtual bool SetFrameInterval(int64_t frameInterval) = 0;
    // The physical inputs (V4L2 inputs) the device routes between.
    virtual int CountInputs() = 0;
    virtual bool SelectInput(int input) = 0;
    virtual bool Start(VideoFrameCallback callback) = 0;
    // Once it returns the callback is never called again.
    virtual void Stop() = 0;
};

class VideoCapture
{
public:
    virtual ~VideoCapture() = default;
    // The device names in index order.
    virtual std::vector<std::string> ListDevices() = 0;
    // Null when the index-th device cannot be opened.
    virtual std::unique_ptr<VideoCaptureDevice> OpenDevice(int index) = 0;
};

VideoCapture& GetVideoCapture();
// Null restores the real back-end; answers the one before.
VideoCapture* SetVideoCapture(VideoCapture* capture);
} // namespace host
