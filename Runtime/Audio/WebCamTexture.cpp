#include "Runtime/Audio/WebCamTexture.h"

#include "Runtime/Audio/VideoCapture.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/UserAuthorization.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/PixelAccess.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace
{
int s_CachedDeviceCount = 0;
WebCamCapture* s_Capture = nullptr;
} // namespace

void EnumerateWebCamDevices(std::vector<WebCamDeviceEntry>& list, bool refresh)
{
    if (s_CachedDeviceCount == 0 || refresh)
        s_CachedDeviceCount = WebCamCapture::EnumerateDeviceNames();
    list.clear();
    for (int i = 0; i < s_CachedDeviceCount; ++i)
    {
        WebCamDeviceEntry entry;
        entry.name = WebCamCapture::GetDeviceName(i);
        auto taken = [&list](const std::string& name) {
            return std::any_of(list.begin(), list.end(), [&name](const WebCamDeviceEntry& e) { return e.name == name; });
        };
        for (int suffix = 1; taken(entry.name); ++suffix)
            entry.name += " " + std::to_string(suffix);
        list.push_back(entry);
    }
}

WebCamCapture* GetWebCamCapture()
{
    return s_Capture;
}

TypeRecord WebCamTexture::s_TypeRecord{};

void WebCamTexture::InitializeClass()
{
    if (s_Capture != nullptr)
        return;
    void* memory = AllocateWithLabel(sizeof(WebCamCapture), kMemWebCam, 16, __FILE__, __LINE__);
    s_Capture = new (memory) WebCamCapture();
}

void WebCamTexture::CleanupClass()
{
    if (s_Capture == nullptr)
        return;
    s_Capture->~WebCamCapture();
    FreeWithLabel(s_Capture, kMemWebCam);
    s_Capture = nullptr;
}

WebCamTexture::WebCamTexture(MemoryLabel label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}

WebCamTexture::~WebCamTexture()
{
    FreeDeviceIndex();
}

template <typename TransferFunction>
void WebCamTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(WebCamTexture, "WebCamTexture")
static_assert(!std::is_abstract_v<WebCamTexture>, "the factory makes instances");

void WebCamTexture::UnloadFromGfxDevice(bool)
{
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
}

void WebCamTexture::UploadToGfxDevice()
{
    if (m_Image == nullptr)
        return;
    UploadFullImage();
    ApplyVideoTextureParams();
}

void WebCamTexture::FreeDeviceIndex()
{
    if (m_DeviceIndex == nullptr)
        return;
    FreeWithLabel(m_DeviceIndex, kMemWebCam);
    m_DeviceIndex = nullptr;
}

void WebCamTexture::CleanupOnMainThread()
{
    // A texture destroyed while capturing closes its device rather than leaving it running.
    if (m_IsCapturing && s_Capture != nullptr && GetDeviceIndex() >= 0)
        s_Capture->CloseDevice(GetDeviceIndex());
    m_IsCapturing = false;
    FreeDeviceIndex();
    BaseVideoTexture::CleanupOnMainThread();
}

int WebCamTexture::FindDevice(const std::string& name) const
{
    std::vector<WebCamDeviceEntry> list;
    EnumerateWebCamDevices(list, false);
    if (name.empty())
    {
        if (!list.empty())
            return 0;
        ErrorString("No available webcams are found. Either there is no webcam connected, or they are all in use by other applications (like Skype).");
        return -1;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int>(i);
    ErrorString(("Cannot find webcam device " + name + ".").c_str());
    return -1;
}

std::string WebCamTexture::GetDeviceName() const
{
    if (!m_DeviceName.empty())
        return m_DeviceName;
    std::vector<WebCamDeviceEntry> list;
    EnumerateWebCamDevices(list, false);
    return list.empty() ? std::string("no camera available.") : list[0].name;
}

void WebCamTexture::StartCapture()
{
    if ((GetUserAuthorizationState().grantedModes & 1) == 0)
    {
        ErrorString("Cannot use web cam, since the user has not authorized this!");
        return;
    }
    if (s_Capture == nullptr)
        return;
    // Each start takes a fresh cell; the one before is freed first.
    FreeDeviceIndex();
    m_DeviceIndex = static_cast<int*>(AllocateWithLabel(sizeof(int), kMemWebCam, alignof(int), __FILE__, __LINE__));
    *m_DeviceIndex = 0;
    *m_DeviceIndex = FindDevice(m_DeviceName);
    if (*m_DeviceIndex == -1)
        return;
    if (m_RequestedFPS > 0.0f)
        s_Capture->SetRequestedFrameRate(*m_DeviceIndex, static_cast<int>(std::min(m_RequestedFPS, 1.0e9f)));
    m_IsCapturing = false;
    if (s_Capture->OpenDevice(*m_DeviceIndex, m_RequestedWidth, m_RequestedHeight))
    {
        m_IsCapturing = true;
        InitVideoMemory(s_Capture->GetFrameWidth(*m_DeviceIndex), s_Capture->GetFrameHeight(*m_DeviceIndex));
    }
    else
    {
        m_IsCapturing = false;
        *m_DeviceIndex = -1;
    }
}

void WebCamTexture::Play()
{
    if (!m_IsCapturing)
        StartCapture();
    if (!m_IsCapturing)
        return;
    m_IsPlaying = true;
}

void WebCamTexture::Stop()
{
    if (m_DeviceIndex != nullptr)
    {
        if (s_Capture != nullptr && *m_DeviceIndex >= 0)
            s_Capture->CloseDevice(*m_DeviceIndex);
        m_IsCapturing = false;
        ReleaseVideoMemory();
    }
    m_IsPlaying = false;
}

void WebCamTexture::Update()
{
    if (!m_IsCapturing || s_Capture == nullptr)
        return;
    const int answer = s_Capture->HasNewFrame(GetDeviceIndex());
    if (answer == 0)
        return;
    if (answer == -1)
    {
        ErrorString("Error capturing camera feed. Maybe the camera has been disconnected?");
        Stop();
        return;
    }
    if (uint8_t* image = GetImageBuffer())
        s_Capture->CopyFrame(GetDeviceIndex(), image, GetDataWidth() * 4);
    UploadTextureData();
}

bool WebCamTexture::CanGetPixels() const
{
    if (!m_IsCapturing)
    {
        ErrorString("Cannot get pixels when webcam is not running");
        return false;
    }
    return true;
}

ColorRGBAf WebCamTexture::GetPixel(int x, int y) const
{
    if (!CanGetPixels() || GetImageBuffer() == nullptr)
        return ColorRGBAf(0, 0, 0, 0);
    return GetImagePixel(GetImageBuffer(), GetDataWidth(), GetDataHeight(), kTexFormatARGB32, GetSettings().m_WrapMode, x, y);
}

bool WebCamTexture::GetPixels(int x, int y, int blockWidth, int blockHeight, ColorRGBAf* destination) const
{
    if (!CanGetPixels() || GetImageBuffer() == nullptr)
        return false;
    if (blockWidth > 0 && blockHeight > 0)
        GetImagePixels(GetImageBuffer(), GetDataWidth(), GetDataHeight(), kTexFormatARGB32, x, y, blockWidth, blockHeight, destination);
    return true;
}

bool WebCamTexture::GetPixels32(int32_t destinationFormat, void* destination, size_t destinationBytes) const
{
    if (!CanGetPixels())
        return false;
    const int width = GetDataWidth(), height = GetDataHeight();
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(GetImagePixelSize(destinationFormat));
    if (destinationBytes < rowBytes * static_cast<size_t>(height))
    {
        ErrorString("Buffer is too small to get image data");
        return false;
    }
    if (GetImageBuffer() == nullptr)
        return false;
    ImageReference target(width, height, static_cast<int32_t>(rowBytes), destinationFormat, destination);
    const ImageReference source(width, height, width * 4, kTexFormatARGB32, GetImageBuffer());
    target.BlitImage(source, kImageBlitConvert);
    return true;
}
