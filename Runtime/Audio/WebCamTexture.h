#pragma once
// The live picture of a capture device as a video texture, and the device list scripts see. The
// texture opens its device through the one WebCamCapture when played, converts each new frame into
// its image and uploads it. Main thread only.
#include "Runtime/Audio/VideoTexture.h"
#include "Runtime/Core/Math/Color.h"

#include <string>
#include <vector>

class WebCamCapture;

struct WebCamDeviceEntry
{
    std::string name;
    int flags = 1;
};

// The device count is cached process-wide and taken again from the capture back end when it is 0
// or `refresh` is set; otherwise the names last stored in the back end's table are used. Names
// repeated in the list take " 1", then " 2" on top of that, and so on.
void EnumerateWebCamDevices(std::vector<WebCamDeviceEntry>& list, bool refresh);

// The one capture back end (null before the class hooks ran or after shutdown).
WebCamCapture* GetWebCamCapture();

class WebCamTexture final : public BaseVideoTexture
{
public:
    WebCamTexture(MemoryLabel label, ObjectCreationMode mode);
    ~WebCamTexture() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;

    void Update() override;
    void Play() override;
    void Stop() override;
    virtual bool IsCapturing() const { return m_IsCapturing; }

    void StartCapture();
    std::string GetDeviceName() const;
    void SetDeviceName(const std::string& name) { m_DeviceName = name; }
    int FindDevice(const std::string& name) const;
    int GetDeviceIndex() const { return m_DeviceIndex != nullptr ? *m_DeviceIndex : -1; }

    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    void SetRequestedWidth(int width) { m_RequestedWidth = width; }
    void SetRequestedHeight(int height) { m_RequestedHeight = height; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }

    bool CanGetPixels() const;
    ColorRGBAf GetPixel(int x, int y) const;
    bool GetPixels(int x, int y, int blockWidth, int blockHeight, ColorRGBAf* destination) const;
    bool GetPixels32(int32_t destinationFormat, void* destination, size_t destinationBytes) const;

    static void InitializeClass();
    static void CleanupClass();

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

private:
    void FreeDeviceIndex();

    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    std::string m_DeviceName;
    bool m_IsCapturing = false;
    int* m_DeviceIndex = nullptr;
};
