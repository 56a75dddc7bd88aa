/*
 * Opens cameras by index, picks a format for each, and hands their frames from a streaming thread
 * to the polling thread. Set-up goes through OpenDevice into SetUpDevice, which sizes the frame
 * buffer before the stream starts. SampleCB then stores a frame and raises `signalled`, and
 * CopyFrame converts that frame and lowers it again, which lets the next one in. A frame rate has
 * to be requested before opening, since a running device ignores it. HasNewFrame doubles as the
 * stall detector, so it is meant to be polled regularly.
 */
#include "Runtime/Audio/VideoCapture.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Each enumeration overwrites this table from the start, and slots past the returned count keep
// what they held, so read only indices below that count.
char s_DeviceNames[WebCamCapture::kMaxDevices][WebCamCapture::kNameBytes];

// The physical connectors a connection index 0..4 names: composite, S-Video, tuner, USB, 1394.
constexpr int kConnectorTypes[5] = {2, 3, 1, 11, 10};
} // namespace

// Source bytes 10, 20, 30, x leave dest[0] alone and give dest[1..3] = 30, 20, 10. The row offset
// is computed signed, so a negative `destRowBytes` walks upwards from `dest`.
void ConvertCaptureFrame(const uint8_t* source, int width, int height, uint8_t* dest, int destRowBytes)
{
    const size_t w = static_cast<size_t>(width);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* src = source + static_cast<size_t>(y) * w * 4;
        uint8_t* dst = dest + static_cast<ptrdiff_t>(y) * destRowBytes;
        for (size_t x = 0; x < w; ++x, src += 4, dst += 4)
        {
            dst[1] = src[2];
            dst[2] = src[1];
            dst[3] = src[0];
        }
    }
}

// Receives frames on the device's streaming thread. `signalled` stands for the manual-reset event:
// set while an unread frame waits.
struct WebCamCapture::FrameGrabberCallback
{
    // Guards the frame state shared by SampleCB and the polling side. `expectedBytes` and the size
    // of `pixels` are set before the stream starts, so SampleCB can compare lengths without
    // holding it.
    std::mutex lock;
    std::condition_variable frameReady;
    bool signalled = false;
    // Polls since the last stored frame: SampleCB sets it to 1 and each HasNewFrame adds one.
    int freezeCheck = 0;
    size_t lastLength = 0;
    size_t expectedBytes = 0;
    bool newFrame = false;
    bool bufferReady = false;
    int receivedFrames = 0;
    std::vector<uint8_t> pixels;

    // Drops the frame if one is still unread or if its length is not exactly `expectedBytes`. The
    // length check also keeps the memcpy within `pixels`, which has that same size.
    void SampleCB(const uint8_t* bytes, size_t length)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (signalled)
                return; // the previous frame is still unread
        }
        lastLength = length;
        if (length != expectedBytes || bytes == nullptr)
        {
            ErrorString("SampleCB() - buffer sizes do not match");
            return;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            std::memcpy(pixels.data(), bytes, length);
            ++receivedFrames;
            newFrame = true;
            freezeCheck = 1;
            signalled = true;
        }
        // Notified after the lock is released, so a waiting CopyFrame does not wake up only to
        // block on the mutex.
        frameReady.notify_all();
    }
};

// Everything known about one slot, from the requests made before opening to the running stream.
// Closing replaces the whole record, so each field falls back to the default given here.
struct WebCamCapture::CaptureDevice
{
    int frameBytes = 0, width = 0, height = 0;
    int requestedWidth = 0, requestedHeight = 0;
    bool useRequestedSize = false;
    bool useCrossbar = false;
    int connectorType = 2;
    int connection = 0;
    bool isSetUp = false, buffersAllocated = false, graphStarted = false;
    bool autoReconnect = true;
    int framesForReconnect = 60;
    int framesPolled = 0;
    int deviceId = -1;
    int64_t requestedFrameTime = -1;
    std::unique_ptr<FrameGrabberCallback> callback = std::make_unique<FrameGrabberCallback>();
    std::unique_ptr<host::VideoCaptureDevice> device;

    ~CaptureDevice()
    {
        // Stopping first means no callback can still be running when it is destroyed.
        if (device)
            device->Stop();
        device.reset();
        callback.reset();
    }

    // Fixes the frame size once per record and allocates the buffer, 4 bytes per pixel: 640 x 480
    // gives 1228800 bytes. It must run before Start, because SampleCB reads these values as soon
    // as frames arrive. A second call logs an error and keeps the first size.
    void SetFrameSize(int w, int h)
    {
        if (buffersAllocated)
        {
            ErrorString("Error camera size should not be set more than once");
            return;
        }
        width = w;
        height = h;
        frameBytes = w * h * 4;
        buffersAllocated = true;
        if (!callback->bufferReady)
        {
            callback->expectedBytes = static_cast<size_t>(frameBytes);
            callback->pixels.assign(static_cast<size_t>(frameBytes), 0);
            callback->newFrame = false;
            callback->bufferReady = true;
            callback->lastLength = 0;
        }
    }
};

WebCamCapture::WebCamCapture()
{
    // Every slot holds a record from the start, so Valid(index) is enough to dereference it even
    // if nothing was opened.
    for (auto& device : m_Devices)
        device = std::make_unique<CaptureDevice>();
}

// Defined here because CaptureDevice is incomplete in the header, and unique_ptr needs the full
// type to delete it.
WebCamCapture::~WebCamCapture() = default;

int WebCamCapture::EnumerateDeviceNames()
{
    const std::vector<std::string> names = host::GetVideoCapture().ListDevices();
    const int count = static_cast<int>(std::min<size_t>(names.size(), kMaxDevices));
    for (int i = 0; i < count; ++i)
    {
        const std::string& name = names[static_cast<size_t>(i)];
        // At most 253 characters are copied, so the terminator lands at index 253 at the latest,
        // inside the 255-byte slot.
        const size_t length = std::min<size_t>(name.size(), kMaxNameChars);
        std::memcpy(s_DeviceNames[i], name.data(), length);
        s_DeviceNames[i][length] = '\0';
    }
    return count;
}

// The pointer refers to the shared table, so the next EnumerateDeviceNames can change the text
// behind it.
const char* WebCamCapture::GetDeviceName(int index)
{
    if (index < 0 || index >= kMaxDevices)
        return nullptr;
    return s_DeviceNames[index];
}

int WebCamCapture::CountDevices()
{
    return static_cast<int>(std::min<size_t>(host::GetVideoCapture().ListDevices().size(), kMaxDevices));
}

void WebCamCapture::SetRequestedFrameRate(int index, int framesPerSecond)
{
    if (!Valid(index) || m_Devices[index]->isSetUp || framesPerSecond <= 0)
        return;
    // Interval in 100-ns units, rounded down: 30 frames per second gives 333333.
    m_Devices[index]->requestedFrameTime = 10000000 / framesPerSecond;
}

bool WebCamCapture::OpenDevice(int index, int width, int height)
{
    // An invalid index fails silently; a device already in use is reported and keeps running.
    if (!Valid(index) || m_Devices[index]->isSetUp)
    {
        if (Valid(index))
            ErrorString(("Can't setup, device " + std::to_string(m_Devices[index]->deviceId) + " is currently being used").c_str());
        return false;
    }
    m_Devices[index]->requestedWidth = width;
    m_Devices[index]->requestedHeight = height;
    m_Devices[index]->useRequestedSize = true;
    return SetUpDevice(index);
}

// A connection outside 0..4 is ignored and the device still opens. The choice must be stored
// before OpenDevice, which runs the whole set-up.
bool WebCamCapture::OpenDeviceWithConnector(int index, int width, int height, int connection)
{
    if (Valid(index) && connection >= 0 && connection < 5)
    {
        m_Devices[index]->connection = connection;
        m_Devices[index]->connectorType = kConnectorTypes[connection];
        m_Devices[index]->useCrossbar = true;
    }
    return OpenDevice(index, width, height);
}

bool WebCamCapture::SetUpDevice(int index)
{
    // Kept for the later range checks in HasNewFrame, CopyFrame and the size getters, which use
    // this count instead of listing the devices again.
    m_DevicesFound = CountDevices();
    // This failure leaves the record as it is, so a requested frame rate survives for another
    // attempt. The later failures go through CloseDevice, which discards it and leaves `record`
    // dangling, hence their immediate returns.
    if (index > m_DevicesFound - 1)
    {
        ErrorString(("Device " + std::to_string(index) + " not found - you have " + std::to_string(m_DevicesFound) + " devices available").c_str());
        return false;
    }
    CaptureDevice& record = *m_Devices[index];
    record.deviceId = index;
    record.graphStarted = true;
    record.device = host::GetVideoCapture().OpenDevice(index);
    if (!record.device)
    {
        ErrorString("ERROR - Could not find specified video device");
        CloseDevice(index);
        return false;
    }
    if (record.useCrossbar)
    {
        // Connectors are the device's V4L2 inputs; a single input has nothing to route.
        if (record.device->CountInputs() > 1 && record.connection < record.device->CountInputs())
            record.device->SelectInput(record.connection);
        else
            ErrorString("Didn't find specified Physical Connection type. Using Default.");
    }
    int currentWidth = 0, currentHeight = 0;
    // Read before a format is applied, so the device's own size is at hand if the requested one
    // cannot be used.
    record.device->GetCurrentSize(currentWidth, currentHeight);
    bool sized = false;
    if (record.useRequestedSize)
    {
        const FormatChoice choice = ChooseCaptureFormat(record.device->GetCapabilities(), record.requestedWidth, record.requestedHeight, record.requestedFrameTime);
        // Stores the clamped interval, which is also the one ReopenDevice carries over.
        if (record.requestedFrameTime != -1)
            record.requestedFrameTime = choice.frameTime;
        if (choice.width != -1 && record.device->SetFormat(choice.width, choice.height, choice.pixelFormat, record.requestedFrameTime))
        {
            record.SetFrameSize(choice.width, choice.height);
            sized = true;
        }
    }
    // Reached when no capability was usable or the device refused the format. The frame rate
    // request is still passed on, at the device's current size.
    if (!sized)
    {
        if (record.requestedFrameTime != -1)
            record.device->SetFrameInterval(record.requestedFrameTime);
        record.SetFrameSize(currentWidth, currentHeight);
    }
    // The lambda keeps a raw pointer. It stays valid because the record owns both objects and its
    // destructor stops the device before freeing the grabber.
    FrameGrabberCallback* callback = record.callback.get();
    if (!record.device->Start([callback](const uint8_t* bytes, size_t length) { callback->SampleCB(bytes, length); }))
    {
        ErrorString("Could not start graph");
        CloseDevice(index);
        return false;
    }
    // Set last, since the frame and size methods treat a record without it as closed.
    record.isSetUp = true;
    return true;
}

// Takes the first capability that offers the exact size, otherwise the one with the smallest width
// distance plus height distance. For 700 x 500, a fixed 640 x 480 scores 60 + 20 = 80 and beats
// 800 x 600 at 100 + 100 = 200. With no usable capability the width stays -1, which SetUpDevice
// takes as the cue to fall back.
WebCamCapture::FormatChoice WebCamCapture::ChooseCaptureFormat(const std::vector<host::VideoCaptureCapability>& caps, int width, int height, int64_t frameTime)
{
    FormatChoice choice;
    choice.frameTime = frameTime;
    auto clamp = [&choice, frameTime](const host::VideoCaptureCapability& cap) {
        if (frameTime == -1)
            return;
        // A wanted 333333 in a range of 400000 to 1000000 becomes 400000.
        choice.frameTime = frameTime < cap.minFrameInterval ? cap.minFrameInterval : frameTime > cap.maxFrameInterval ? cap.maxFrameInterval : frameTime;
    };
    int bestWidthDistance = 9999999, bestHeightDistance = 9999999;
    for (const host::VideoCaptureCapability& cap : caps)
    {
        // A request of 0 x 0 means no preference and takes the first capability's largest size.
        // This comes before the step test, so it works for capabilities without steps too.
        if (width == 0 && height == 0)
        {
            choice.width = cap.maxWidth;
            choice.height = cap.maxHeight;
            choice.pixelFormat = cap.pixelFormat;
            clamp(cap);
            return choice;
        }
        // A step of zero or less would keep the search loop below from ever reaching its upper
        // bound.
        if (cap.widthStep <= 0 || cap.heightStep <= 0)
            continue;
        // Walks the sizes from `low` in steps. For 160..640 by 160 and a wanted 500 it answers
        // 480; for 400, equally far from 320 and 480, the strict comparison keeps 320. The 64-bit
        // counter cannot overflow when `high` is near the int limit.
        auto nearest = [](int low, int high, int step, int wanted, bool& exact) {
            int best = low;
            exact = false;
            for (int64_t v = low; v <= high; v += step)
            {
                if (v == wanted)
                {
                    exact = true;
                    return wanted;
                }
                if (std::llabs(v - wanted) < std::llabs(static_cast<int64_t>(best) - wanted))
                    best = static_cast<int>(v);
            }
            return best;
        };
        bool exactWidth = false, exactHeight = false;
        const int nearestWidth = nearest(cap.minWidth, cap.maxWidth, cap.widthStep, width, exactWidth);
        const int nearestHeight = nearest(cap.minHeight, cap.maxHeight, cap.heightStep, height, exactHeight);
        if (exactWidth && exactHeight)
        {
            choice.width = width;
            choice.height = height;
            choice.pixelFormat = cap.pixelFormat;
            clamp(cap);
            return choice;
        }
        const int64_t widthDistance = std::llabs(static_cast<int64_t>(width) - nearestWidth);
        const int64_t heightDistance = std::llabs(static_cast<int64_t>(height) - nearestHeight);
        // Strictly smaller, so the earlier capability wins a tie.
        if (widthDistance + heightDistance < static_cast<int64_t>(bestWidthDistance) + bestHeightDistance)
        {
            bestWidthDistance = static_cast<int>(widthDistance);
            bestHeightDistance = static_cast<int>(heightDistance);
            choice.width = nearestWidth;
            choice.height = nearestHeight;
            choice.pixelFormat = cap.pixelFormat;
            clamp(cap);
        }
    }
    return choice;
}

int WebCamCapture::HasNewFrame(int index)
{
    if (!Valid(index) || index >= m_DevicesFound || !m_Devices[index]->isSetUp)
        return 0;
    CaptureDevice& record = *m_Devices[index];
    bool newFrame, stalled;
    {
        std::lock_guard<std::mutex> guard(record.callback->lock);
        newFrame = record.callback->newFrame;
        // Both limits must be passed: the 402nd poll is the first that can report a stall, and by
        // default the count must have reached 61 since the last stored frame. A re-opened device
        // starts both counts again, which gives it time to deliver.
        stalled = record.framesPolled > 400 && record.callback->freezeCheck > record.framesForReconnect;
        record.callback->freezeCheck++;
    }
    record.framesPolled++;
    if (stalled && record.autoReconnect)
    {
        // ReopenDevice destroys the object behind `record`, so it must not be touched after this
        // call. If re-opening fails, the slot is no longer set up and later polls answer 0, so -1
        // is reported once.
        if (!ReopenDevice(record.deviceId))
            return -1;
    }
    return newFrame ? 1 : 0;
}

bool WebCamCapture::CopyFrame(int index, uint8_t* dest, int destRowBytes)
{
    if (!Valid(index) || index >= m_DevicesFound || !m_Devices[index]->isSetUp)
        return false;
    CaptureDevice& record = *m_Devices[index];
    FrameGrabberCallback& callback = *record.callback;
    std::unique_lock<std::mutex> guard(callback.lock);
    // Waits up to one second with the lock released, and returns at once if a frame is already
    // there. On a timeout `dest` is untouched.
    if (!callback.frameReady.wait_for(guard, std::chrono::milliseconds(1000), [&callback] { return callback.signalled; }))
        return false;
    // Converted under the lock, so SampleCB cannot overwrite `pixels` midway; the streaming thread
    // may block for that long.
    ConvertCaptureFrame(callback.pixels.data(), record.width, record.height, dest, destRowBytes);
    ++m_ConvertedFrames;
    callback.newFrame = false;
    callback.signalled = false;
    return true;
}

int WebCamCapture::GetFrameWidth(int index) const
{
    return Valid(index) && index < m_DevicesFound && m_Devices[index]->isSetUp ? m_Devices[index]->width : 0;
}

int WebCamCapture::GetFrameHeight(int index) const
{
    return Valid(index) && index < m_DevicesFound && m_Devices[index]->isSetUp ? m_Devices[index]->height : 0;
}

int WebCamCapture::GetReceivedFrameCount(int index) const
{
    if (!Valid(index))
        return 0;
    // Locked because the streaming thread increments the count. Dropped and wrongly sized frames
    // are not in it, and closing the device restarts it at 0.
    std::lock_guard<std::mutex> guard(m_Devices[index]->callback->lock);
    return m_Devices[index]->callback->receivedFrames;
}

int64_t WebCamCapture::GetRequestedFrameTime(int index) const
{
    return Valid(index) ? m_Devices[index]->requestedFrameTime : -1;
}

void WebCamCapture::CloseDevice(int index)
{
    if (!Valid(index))
        return;
    // Assigning a fresh record destroys the old one, which stops its stream. The slot is never
    // left null, and closing an unopened device just resets its settings.
    m_Devices[index] = std::make_unique<CaptureDevice>();
}

bool WebCamCapture::ReopenDevice(int index)
{
    if (!Valid(index) || index >= m_DevicesFound || !m_Devices[index]->isSetUp)
        return false;
    const CaptureDevice& old = *m_Devices[index];
    // Copied out by value first, because CloseDevice destroys the record `old` refers to.
    const int connection = old.connection, width = old.width, height = old.height;
    const bool autoReconnect = old.autoReconnect;
    const int64_t frameTime = old.requestedFrameTime;
    const int framesForReconnect = old.framesForReconnect;
    CloseDevice(index);
    // Restored before opening, since set-up uses it to choose the format. The reconnect settings
    // matter only to later polls and follow once the open has succeeded.
    if (frameTime != -1)
        m_Devices[index]->requestedFrameTime = frameTime;
    if (!OpenDeviceWithConnector(index, width, height, connection))
        return false;
    m_Devices[index]->autoReconnect = autoReconnect;
    m_Devices[index]->framesForReconnect = framesForReconnect;
    return true;
}
