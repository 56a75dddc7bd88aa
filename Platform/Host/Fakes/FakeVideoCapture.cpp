/*
 * Turns the cameras a test describes into capture devices and passes pushed frames to their
 * callbacks. A device holds only its owner and an index, and reads or writes the FakeCamera at
 * that index on each call. Start and Stop set and clear the camera's slot in m_Callbacks, which
 * PushFrame reads; m_Lock guards the slots because frames may come from another thread. OpenDevice
 * has to come first, since it makes the slots.
 */
#include "Platform/Host/Fakes/FakeVideoCapture.h"

namespace host
{
class FakeVideoCaptureDevice final : public VideoCaptureDevice
{
public:
    FakeVideoCaptureDevice(FakeVideoCapture& owner, int index) : m_Owner(owner), m_Index(index)
    {
        Camera().openCount++;
    }
    ~FakeVideoCaptureDevice() override
    {
        // Stopping first means that once closeCount rises, the callback slot is already empty.
        Stop();
        Camera().closeCount++;
    }

    std::vector<VideoCaptureCapability> GetCapabilities() override { return Camera().capabilities; }
    void GetCurrentSize(int& width, int& height) override
    {
        width = Camera().currentWidth;
        height = Camera().currentHeight;
    }
    bool SetFormat(int width, int height, uint32_t, int64_t frameInterval) override
    {
        FakeCamera& camera = Camera();
        if (camera.formatFails)
            return false;
        // The current size follows the requested one, so GetCurrentSize reports the new format; a
        // refused format leaves both as they were.
        camera.setWidth = camera.currentWidth = width;
        camera.setHeight = camera.currentHeight = height;
        camera.setFrameInterval = frameInterval;
        return true;
    }
    bool SetFrameInterval(int64_t frameInterval) override
    {
        Camera().setFrameInterval = frameInterval;
        return true;
    }
    int CountInputs() override { return Camera().inputs; }
    bool SelectInput(int input) override
    {
        // Valid inputs run from 0 to inputs - 1, so the default of 1 accepts only input 0.
        if (input < 0 || input >= Camera().inputs)
            return false;
        Camera().selectedInput = input;
        return true;
    }
    bool Start(VideoFrameCallback callback) override
    {
        std::lock_guard<std::mutex> lock(m_Owner.m_Lock);
        m_Owner.m_Callbacks[static_cast<size_t>(m_Index)] = std::move(callback);
        Camera().running = true;
        return true;
    }
    void Stop() override
    {
        // Taking the lock waits out a push in progress, as joining a streaming thread would.
        std::lock_guard<std::mutex> lock(m_Owner.m_Lock);
        m_Owner.m_Callbacks[static_cast<size_t>(m_Index)] = nullptr;
        Camera().running = false;
    }

private:
    // The index is not checked again here, so the camera list must keep this entry, and the camera
    // must stay alive, until the device is destroyed.
    FakeCamera& Camera() { return *m_Owner.cameras[static_cast<size_t>(m_Index)]; }

    FakeVideoCapture& m_Owner;
    int m_Index;
};

std::vector<std::string> FakeVideoCapture::ListDevices()
{
    std::vector<std::string> names;
    for (const FakeCamera* camera : cameras)
        names.push_back(camera->name);
    return names;
}

std::unique_ptr<VideoCaptureDevice> FakeVideoCapture::OpenDevice(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= cameras.size() || !cameras[static_cast<size_t>(index)]->opens)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The slots only grow, so running callbacks are kept, and they must exist before the
        // device does because Start and Stop index them unchecked.
        if (m_Callbacks.size() < cameras.size())
            m_Callbacks.resize(cameras.size());
    }
    return std::make_unique<FakeVideoCaptureDevice>(*this, index);
}

bool FakeVideoCapture::PushFrame(int index, const uint8_t* bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // An index past the slots, or a slot with no callback, counts as not streaming and delivers
    // nothing.
    if (index < 0 || static_cast<size_t>(index) >= m_Callbacks.size() || !m_Callbacks[static_cast<size_t>(index)])
        return false;
    // The callback runs with the lock held, so it must not call Start, Stop, OpenDevice or
    // PushFrame on the same fake: the mutex is not recursive and the thread would deadlock.
    m_Callbacks[static_cast<size_t>(index)](bytes, length);
    deliveredFrames++;
    return true;
}
} // namespace host
