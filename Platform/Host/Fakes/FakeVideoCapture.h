#pragma once
// Cameras a test describes: each lists its capabilities and current size, records the formats it
// was given, and delivers the frames a test pushes (from any thread) to the running callback,
// counting the copies it makes. Tests and fuzzers link it; the player never does.
#include "Platform/Host/HostVideoCapture.h"

#include <atomic>
#include <mutex>

namespace host
{
struct FakeCamera
{
    std::string name;
    std::vector<VideoCaptureCapability> capabilities;
    int currentWidth = 640, currentHeight = 480;
    int inputs = 1;
    bool opens = true;
    bool formatFails = false;
    // What the engine asked for, and the streaming state.
    int setWidth = -1, setHeight = -1;
    int64_t setFrameInterval = -1;
    int selectedInput = -1;
    std::atomic<int> openCount{0};
    std::atomic<int> closeCount{0};
    std::atomic<bool> running{false};
};

class FakeVideoCapture final : public VideoCapture
{
public:
    std::vector<FakeCamera*> cameras;
    // One per frame a callback received: the frames handed over.
    std::atomic<int> deliveredFrames{0};

    std::vector<std::string> ListDevices() override;
    std::unique_ptr<VideoCaptureDevice> OpenDevice(int index) override;

    // Hands the bytes to the index-th camera's callback when it streams; false when it does not.
    bool PushFrame(int index, const uint8_t* bytes, size_t length);

private:
    friend class FakeVideoCaptureDevice;
    std::mutex m_Lock;
    std::vector<VideoFrameCallback> m_Callbacks;
};

class ScopedFakeVideoCapture
{
public:
    ScopedFakeVideoCapture() : m_Previous(SetVideoCapture(&capture)) {}
    ~ScopedFakeVideoCapture() { SetVideoCapture(m_Previous); }
    ScopedFakeVideoCapture(const ScopedFakeVideoCapture&) = delete;
    ScopedFakeVideoCapture& operator=(const ScopedFakeVideoCapture&) = delete;

    FakeVideoCapture capture;

private:
    VideoCapture* m_Previous;
};
} // namespace host
