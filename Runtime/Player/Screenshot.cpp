/*
 * Holds one pending screenshot request, turns it into an image when the player loop's hook runs,
 * and hands the image to a writer thread that stores it as PNG. The request is static state, so
 * asking again before the hook runs overwrites it. A factor below 2 reads back the frame as it
 * stands; a larger one renders it n x n times with shifted projections and spreads the passes over
 * one result. The image passes from the capture to the job and is freed by the thread function.
 * The writer is joined before each start, so at most one write is in progress.
 */
#include "Runtime/Player/Screenshot.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/FrameRendering.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/Formats/ImageConversion.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Belongs to the writer once started. The path is held by value because the request's own path is
// cleared right after the start.
struct ScreenshotJob
{
    core::string path;
    ScreenshotImage* image;
};

struct PendingRequest
{
    bool pending = false;
    core::string path;
    // RequestScreenshot keeps this within 0 to kMaximumScreenshotSuperSize; 0 and 1 both mean a
    // plain read-back.
    int superSize = 0;
};

PendingRequest& Pending()
{
    static PendingRequest s_Request;
    return s_Request;
}

Thread& Writer()
{
    static Thread s_Writer;
    return s_Writer;
}

void* DefaultAllocate(size_t bytes)
{
    return NIMBO_MALLOC_NULL(kMemDefault, bytes);
}

// Never null, since SetScreenshotAllocator replaces null with DefaultAllocate; Create therefore
// calls it unchecked.
ScreenshotAllocateFunction s_Allocate = &DefaultAllocate;

// Thread entry point that owns the job: image and job are freed whether or not the file could be
// written.
void* WriteScreenshotJob(void* userData)
{
    ScreenshotJob* job = static_cast<ScreenshotJob*>(userData);
    // Must come before the view is built, because RowBytes depends on the format: a row of 6
    // pixels shrinks from 24 to 18 bytes.
    if (job->image->format != ScreenshotImage::kRGB24)
        job->image->ReformatToRGB24();
    const ScreenshotImage& image = *job->image;
    const ImageReference view(image.width, image.height, int32_t(image.RowBytes()), image.format, image.pixels);
    if (!WriteImageAsPNGFile(view, job->path))
        ErrorString("Failed to store screen shot");
    ScreenshotImage::Destroy(job->image);
    NIMBO_DELETE(job, kMemDefault);
    return nullptr;
}

struct CaptureRect
{
    int x, y, width, height;
};

// A hook that is not set counts as size 0, which ScreenshotImage::Create rejects, so the capture
// then returns null.
CaptureRect WindowCaptureRect()
{
    const FrameRenderingHooks& hooks = GetFrameRenderingHooks();
    const float width = hooks.getScreenWidth != nullptr ? static_cast<float>(hooks.getScreenWidth()) : 0.0f;
    const float height = hooks.getScreenHeight != nullptr ? static_cast<float>(hooks.getScreenHeight()) : 0.0f;
    // RoundToRectInt of (0, 0, width, height).
    return CaptureRect{0, 0, static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
}

// A camera's viewport and projection before a supersized capture. An explicit projection is
// kept and the passes offset it, so a script's own projection survives the capture.
struct SavedCamera
{
    Camera* camera;
    Rectf viewport;
    bool implicitProjection;
    Matrix4x4f projection;
};

std::vector<Camera*> ManagerCameras()
{
    const RenderManager& manager = GetRenderManager();
    std::vector<Camera*> cameras = manager.GetOnscreenCameras();
    cameras.insert(cameras.end(), manager.GetOffscreenCameras().begin(), manager.GetOffscreenCameras().end());
    return cameras;
}

// Compares pointers without dereferencing them. Null means the camera was listed only after the
// capture began.
const SavedCamera* FindSaved(const std::vector<SavedCamera>& saved, const Camera* camera)
{
    for (const SavedCamera& entry : saved)
        if (entry.camera == camera)
            return &entry;
    return nullptr;
}

// Shifts every camera's image by (j / n - 0.5, i / n - 0.5) pixel for pass (i, j).
void OffsetCameras(const std::vector<SavedCamera>& saved, int n, int i, int j)
{
    // The list is fetched again for each pass, so a camera added in mid-capture is offset too, as
    // if its projection were implicit.
    for (Camera* camera : ManagerCameras())
    {
        const SavedCamera* entry = FindSaved(saved, camera);
        Matrix4x4f projection;
        if (entry != nullptr && !entry->implicitProjection)
            projection = entry->projection;
        else
        {
            // Drops the offset that the previous pass set; otherwise the offsets would add up from
            // pass to pass.
            camera->ResetProjectionMatrix();
            projection = camera->GetProjectionMatrix();
        }
        const float pw = static_cast<float>(camera->GetPixelWidth());
        const float ph = static_cast<float>(camera->GetPixelHeight());
        // A camera that covers no pixel renders nothing; its offset would divide by zero.
        if (pw <= 0.0f || ph <= 0.0f)
            continue;
        // Clip space spans 2 units over pw pixels, so one pixel is 1 / (pw * 0.5). For n = 2 and
        // pw = 3, j = 0 gives -0.5 / 1.5 = -0.333 and j = 1 gives 0.
        const float dx = (static_cast<float>(j) / static_cast<float>(n) - 0.5f) / (pw * 0.5f);
        const float dy = (static_cast<float>(i) / static_cast<float>(n) - 0.5f) / (ph * 0.5f);
        // An orthographic projection leaves w at 1, so its translation moves the image directly. A
        // perspective one divides by -z, so the offset goes into the z column, with the opposite
        // sign to move the image the same way.
        if (camera->GetOrthographic())
        {
            projection[12] -= dx;
            projection[13] -= dy;
        }
        else
        {
            projection[8] += dx;
            projection[9] += dy;
        }
        camera->SetProjectionMatrix(projection);
    }
}

// Cameras removed from the render manager since are skipped, as they may be gone.
void RestoreCameras(const std::vector<SavedCamera>& saved)
{
    const std::vector<Camera*> listed = ManagerCameras();
    for (const SavedCamera& entry : saved)
    {
        if (std::find(listed.begin(), listed.end(), entry.camera) == listed.end())
            continue;
        entry.camera->SetNormalizedViewportRect(entry.viewport);
        if (entry.implicitProjection)
            entry.camera->ResetProjectionMatrix();
        else
            entry.camera->SetProjectionMatrix(entry.projection);
    }
}

// One pass of the frame for display 0, as the frame rendering draws it.
void RenderDisplayZero(GfxDevice& device)
{
    const PlayerLoopExtensionCallbacks& extensions = GetPlayerLoopExtensionCallbacks();
    // OptionalHookB and OptionalHookC.
    if (extensions.canvasB1 != nullptr)
        extensions.canvasB1();
    if (extensions.canvasB2 != nullptr)
        extensions.canvasB2();
    if (extensions.canvasC1 != nullptr)
        extensions.canvasC1();
    if (extensions.canvasC2 != nullptr)
        extensions.canvasC2();
    GetRenderManager().RenderCameras(0, nullptr);
    // sRGB writing is off for the GUI callback only; the canvas callback runs with the former
    // state again.
    const bool srgb = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    InvokePerDisplayGUICallback(0);
    device.SetSRGBWrite(srgb);
    InvokePerDisplayCanvasCallback(0);
}
} // namespace

ScreenshotImage* ScreenshotImage::Create(int width, int height, int format)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // Widened before multiplying: 40960 x 23040 pixels of 4 bytes, a 2560 x 1440 window at factor
    // 16, exceed a 32-bit int.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * (format == kRGBA32 ? 4 : 3);
    // Fetched before the image object is made, so a failed allocation leaves nothing to free.
    uint8_t* pixels = static_cast<uint8_t*>(s_Allocate(bytes));
    if (pixels == nullptr)
        return nullptr;
    ScreenshotImage* image = NIMBO_NEW(ScreenshotImage, kMemDefault);
    image->width = width;
    image->height = height;
    image->format = format;
    image->pixels = pixels;
    std::memset(pixels, 0, bytes);
    return image;
}

// Accepts null, which CaptureScreenshotImage relies on when its result could not be created.
// Pixels are freed under kMemDefault, so a replacement allocator has to supply memory that fits
// this.
void ScreenshotImage::Destroy(ScreenshotImage* image)
{
    if (image == nullptr)
        return;
    NIMBO_FREE(kMemDefault, image->pixels);
    NIMBO_DELETE(image, kMemDefault);
}

void ScreenshotImage::ReformatToRGB24()
{
    if (format == kRGB24)
        return;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Going forwards is what makes this work in place: pixel 2 is read from bytes 8 to 10 and
    // written to 6 to 8, so no unread pixel is overwritten. The buffer keeps its allocated size.
    for (size_t i = 0; i < count; ++i)
    {
        pixels[i * 3 + 0] = pixels[i * 4 + 0];
        pixels[i * 3 + 1] = pixels[i * 4 + 1];
        pixels[i * 3 + 2] = pixels[i * 4 + 2];
    }
    format = kRGB24;
}

ScreenshotAllocateFunction SetScreenshotAllocator(ScreenshotAllocateFunction allocate)
{
    ScreenshotAllocateFunction previous = s_Allocate;
    s_Allocate = allocate != nullptr ? allocate : &DefaultAllocate;
    return previous;
}

void RequestScreenshot(const core::string& path, int superSize)
{
    PendingRequest& request = Pending();
    request.path = ResolvePath(path);
    request.pending = true;
    request.superSize = superSize < 0 ? 0 : (superSize > kMaximumScreenshotSuperSize ? kMaximumScreenshotSuperSize : superSize);
}

bool HasPendingScreenshot()
{
    return Pending().pending;
}

// Refers to the live request, so the text changes with the next request and is empty once the hook
// has processed it.
const core::string& GetPendingScreenshotPath()
{
    return Pending().path;
}

int GetPendingScreenshotSuperSize()
{
    return Pending().superSize;
}

// The caller owns the returned RGBA32 image and must Destroy it. The factor is not clamped here;
// RequestScreenshot does that.
ScreenshotImage* CaptureScreenshotImage(int n)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return nullptr;
    const CaptureRect rect = WindowCaptureRect();
    if (n < 2)
    {
        ScreenshotImage* image = ScreenshotImage::Create(rect.width, rect.height, ScreenshotImage::kRGBA32);
        if (image == nullptr)
            return nullptr;
        if (!device->CaptureScreenshot(rect.x, rect.y, rect.width, rect.height, image->pixels))
        {
            ScreenshotImage::Destroy(image);
            return nullptr;
        }
        return image;
    }

    ScreenshotImage* result = ScreenshotImage::Create(rect.width * n, rect.height * n, ScreenshotImage::kRGBA32);
    // Tried only if the result exists, so the one null check below covers both allocations.
    ScreenshotImage* tile = result != nullptr ? ScreenshotImage::Create(rect.width, rect.height, ScreenshotImage::kRGBA32) : nullptr;
    if (tile == nullptr)
    {
        ScreenshotImage::Destroy(result);
        return nullptr;
    }
    const bool srgb = device->GetSRGBWrite();
    std::vector<SavedCamera> savedCameras;
    for (Camera* camera : ManagerCameras())
        savedCameras.push_back(SavedCamera{camera, camera->GetNormalizedViewportRect(),
                                           camera->IsImplicitProjectionMatrix(), camera->GetProjectionMatrix()});
    // Sharper mip levels and full anisotropy for the n x n passes, put back afterwards.
    int savedMinAniso = 1, savedMaxAniso = 1;
    GetGlobalAnisoLimits(savedMinAniso, savedMaxAniso);
    SetGlobalAnisoLimits(16, 16);
    // Textures are remembered by instance ID, not by pointer, because the passes run callbacks and
    // a texture may be gone by the time its bias is put back.
    struct SavedMipBias
    {
        InstanceID texture;
        float mipBias;
    };
    std::vector<SavedMipBias> savedBiases;
    dynamic_array<Object*> textures;
    Object::FindObjectsOfType(*TypeOf<Texture>(), textures);
    // The divisor is -ln 2, so this is -log2(n) - 1: -2 for n = 2, -3 for n = 4.
    const float extraBias = std::log(static_cast<float>(n)) / -0.6931472f - 1.0f;
    for (Object* object : textures)
    {
        Texture& texture = static_cast<Texture&>(*object);
        savedBiases.push_back(SavedMipBias{texture.GetInstanceID(), texture.GetSettings().m_MipBias});
        if (texture.HasMipMap() && texture.GetDimension() == kTexDim2D)
            texture.GetSettings().m_MipBias += extraBias;
        texture.ApplySettings();
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            OffsetCameras(savedCameras, n, i, j);
            RenderDisplayZero(*device);
            // A failed read-back leaves the tile as the previous pass left it.
            device->CaptureScreenshot(rect.x, rect.y, rect.width, rect.height, tile->pixels);
            for (int py = 0; py < rect.height; ++py)
                for (int px = 0; px < rect.width; ++px)
                {
                    const size_t from = (static_cast<size_t>(py) * rect.width + px) * 4;
                    // Pass (i, j) fills every n-th column from j and every n-th row from i. With n
                    // = 2 and a tile 3 wide, pixel (2, 1) of pass (1, 0) lands at column 4, row 3,
                    // which is pixel 3 * 6 + 4 = 22.
                    const size_t to = (static_cast<size_t>(i + py * n) * result->width + (j + px * n)) * 4;
                    std::memcpy(result->pixels + to, tile->pixels + from, 4);
                }
        }
    SetGlobalAnisoLimits(savedMinAniso, savedMaxAniso);
    for (const SavedMipBias& saved : savedBiases)
        if (Texture* texture = dynamic_cast<Texture*>(Object::IDToPointer(saved.texture)))
        {
            texture->GetSettings().m_MipBias = saved.mipBias;
            texture->ApplySettings();
        }
    RestoreCameras(savedCameras);
    device->SetSRGBWrite(srgb);
    ScreenshotImage::Destroy(tile);
    return result;
}

void ProcessScreenshotRequest()
{
    PendingRequest& request = Pending();
    if (!request.pending)
        return;
    if (ScreenshotImage* image = CaptureScreenshotImage(request.superSize))
    {
        ScreenshotJob* job = NIMBO_NEW(ScreenshotJob, kMemDefault);
        job->path = request.path;
        job->image = image;
        // A previous write must finish first, so files are written in request order.
        Thread& writer = Writer();
        writer.Join();
        writer.SetName("ScreenshotWrite");
        writer.Start(&WriteScreenshotJob, job);
    }
    else
        ErrorString("Failed to capture screen shot");
    // Cleared after a failure too, so a failed capture is not tried again every frame.
    request.pending = false;
    request.path.clear();
}

void WaitForScreenshotWriter()
{
    Writer().Join();
}

void InstallScreenshots()
{
    PlayerLoopServices& services = GetPlayerLoopServices();
    if (services.processScreenshotRequest == nullptr)
        services.processScreenshotRequest = &ProcessScreenshotRequest;
}
