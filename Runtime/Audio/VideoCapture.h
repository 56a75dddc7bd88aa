#pragma once
// The process-wide video capture back end behind webcam textures. Devices come from the host's
// capture service; each opened device keeps one frame buffer that its streaming thread fills and
// the main thread converts into a texture image. A frame arriving before the last one was read is
// dropped, so at most one frame waits. Every call comes from the main thread except the frame
// callback.
#include "Platform/Host/HostVideoCapture.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The pixel conversion of a captured frame: source pixels B, G, R, x with rows packed become
// destination bytes 1..3 = R, G, B at the same position, rows `destRowBytes` apart; byte 0 (alpha)
// is left as it was.
void ConvertCaptureFrame(const uint8_t* source, int width, int height, uint8_t* dest, int destRowBytes);

class WebCamCapture
{
public:
    static constexpr int kMaxDevices = 20;
    static constexpr int kNameBytes = 255;
    static constexpr int kMaxNameChars = 253;

    WebCamCapture();
    ~WebCamCapture();
    WebCamCapture(const WebCamCapture&) = delete;
    WebCamCapture& operator=(const WebCamCapture&) = delete;

    // Fills the process-wide name table and answers the number of devices (at most 20).
    static int EnumerateDeviceNames();
    // The table's name, or null for index >= 20.
    static const char* GetDeviceName(int index);
    static int CountDevices();

    void SetRequestedFrameRate(int index, int framesPerSecond);
    bool OpenDevice(int index, int width, int height);
    bool OpenDeviceWithConnector(int index, int width, int height, int connection);
    // 1 a new frame waits, 0 none, -1 the device stalled and re-opening it failed.
    int HasNewFrame(int index);
    bool CopyFrame(int index, uint8_t* dest, int destRowBytes);
    int GetFrameWidth(int index) const;
    int GetFrameHeight(int index) const;
    void CloseDevice(int index);
    bool ReopenDevice(int index);

    // The converting copies made by CopyFrame and the frame copies made by callbacks, for the
    // one-copy-each rule.
    int GetConvertedFrameCount() const { return m_ConvertedFrames; }
    int GetReceivedFrameCount(int index) const;
    // The requested frame interval (100-ns units, -1 none) of a record.
    int64_t GetRequestedFrameTime(int index) const;

    struct FormatChoice
    {
        int width = -1, height = -1;
        uint32_t pixelFormat = 0;
        int64_t frameTime = -1;
    };
    // The nearest-size rule over a device's capabilities; the frame time is clamped into the
    // chosen capability's range (a time of -1 stays -1).
    static FormatChoice ChooseCaptureFormat(const std::vector<host::VideoCaptureCapability>& caps, int width, int height, int64_t frameTime);

    struct FrameGrabberCallback;
    struct CaptureDevice;

private:
    bool SetUpDevice(int index);
    bool Valid(int index) const { return index >= 0 && index < kMaxDevices; }

    int m_DevicesFound = 0;
    int m_ConvertedFrames = 0;
    std::unique_ptr<CaptureDevice> m_Devices[kMaxDevices];
};
