#pragma once
// The asynchronous upload of streamed texture pixels: requests issued when a texture is loaded,
// read from their resource files into one staging ring through the asynchronous read thread,
// decrunched or converted, and uploaded in request order until each frame's time slice is spent.
// The loading and device layers below reach it through the hooks of AsyncUploadManager.h, which
// InstallAsyncUploadHooks fills. Issue (AcquireRequest, SubmitRequest) runs on any thread; the
// step runs on the thread that executes device commands.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Loading/AsyncUploadManager.h"

#include <atomic>
#include <cstdint>

class Texture2D;

// One converted or unscaled copy a request builds (with the needs-conversion bit only).
struct AsyncUploadCopy
{
    uint8_t* data = nullptr;
    int32_t imageSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    int32_t format = 0;
    int32_t mipCount = 0;
};

enum AsyncUploadPackedBits : uint32_t
{
    kAsyncMipCountMask = 0xFF,
    kAsyncNeedsConversion = 1u << 29,
    kAsyncUploadUnscaled = 1u << 30,
    kAsyncHasMipMaps = 1u << 31,
};

struct AsyncUploadRequest
{
    TextureID textureID;
    TextureID unscaledTextureID;
    int32_t imageSize = 0;
    int32_t imageSizePerFace = 0;
    int32_t imageCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t uploadFlags = 1;
    float mipBias = 0.0f;
    int32_t format = 0;
    uint32_t packed = 0;
    uint8_t* staging = nullptr;
    uint8_t* decrunched = nullptr;
    AsyncUploadCopy unscaled;
    AsyncUploadCopy converted;
    Texture2D* texture = nullptr;
    uint32_t streamOffset = 0;
    std::atomic<uint32_t> generation{0};
    uint32_t stagingSize = 0;
    core::string path;
    core::string name;
    uint8_t jobState = 0; // 0 none, 1 conversion, 2 decrunch
    bool jobFailed = false;

    int MipCount() const { return int(packed & kAsyncMipCountMask); }
    int AnisoLevel() const { return int((packed >> 8) & 0x3F); }
    int Dimension() const { return int((packed >> 14) & 0xF); }
    int LightmapFormat() const { return int((packed >> 18) & 0xF); }
    int FilterMode() const { return int((packed >> 22) & 0x7); }
    int WrapMode() const { return int((packed >> 25) & 0x3); }
    int ColorSpace() const { return int((packed >> 27) & 0x3); }
    void SetField(int shift, uint32_t mask, uint32_t value) { packed = (packed & ~(mask << shift)) | ((value & mask) << shift); }
};

AsyncUploadRequest* AcquireAsyncUploadRequest();
AsyncUploadHandle SubmitAsyncUploadRequest(AsyncUploadRequest* request);
bool IsAsyncUploadDone(const AsyncUploadHandle& handle);
void UpdateAsyncUploads(GfxDevice& device, int timeSliceMs, int bufferSizeMB, uint32_t stopTextureId);
void WaitForCurrentAsyncUploadRead();
// The player-loop step: one queued device command with the quality level's slice and buffer.
void IntegrateAsyncTextureUploadsNow();
void InstallAsyncUploadHooks();

// The quality level's "asyncUploadTimeSlice" and "asyncUploadBufferSize"; 2 and 4 until the
// settings install their own answer.
struct AsyncUploadSettings
{
    int timeSliceMs = 2;
    int bufferSizeMB = 4;
};
void SetAsyncUploadSettingsProvider(AsyncUploadSettings (*provider)());
AsyncUploadSettings GetAsyncUploadSettings();

// Stream paths are read only inside this folder or from a mounted archive. By default the local
// file system's data folder.
void SetAsyncUploadDataFolderProvider(core::string (*provider)());
bool IsAsyncUploadPathAllowed(const core::string& absolutePath);

// The clock the time slice is measured by, in nanoseconds; null puts the real one back.
void SetAsyncUploadClockForTests(uint64_t (*clock)());
// Staging capacity in bytes, 0 while idle.
size_t GetAsyncUploadStagingCapacity();
