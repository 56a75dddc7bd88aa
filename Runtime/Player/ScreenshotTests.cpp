// Screenshots through the player loop's hook on a device that answers read-backs with a known
// pattern: the size factors, the last request winning, the stored PNG read back with libpng,
// the interleaving of a supersized capture, and the failures.
#include "Runtime/Player/Screenshot.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Player/FrameRendering.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Player/SplashScreenTestSupport.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/Texture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Pixel (x, y) of read-back number k: r = x, g = y, b = k, a = 7.
class PatternDevice final : public DeviceOnlyTestDevice
{
public:
    // Counts failed read-backs too. Its value before the increment goes into the blue channel,
    // which lets a test tell which pass a pixel came from.
    int captures = 0;
    bool failCapture = false;
    bool srgb = true;
    std::vector<int> sizes; // width, height of each read-back

    // With failCapture set the call is still counted, but the buffer is left untouched.
    bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
    {
        sizes.push_back(width);
        sizes.push_back(height);
        const int k = captures++;
        if (failCapture)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Rows are tightly packed at 4 bytes a pixel, the layout that
                // CaptureScreenshotImage assumes when it copies from its tile.
                uint8_t* p = rgba32 + (static_cast<size_t>(y) * width + x) * 4;
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = static_cast<uint8_t>(k);
                p[3] = 7;
            }
        return true;
    }
    void SetSRGBWrite(bool enable) override { srgb = enable; }
    bool GetSRGBWrite() override { return srgb; }
};

// The ok flag turns true only after the last row has been decoded, so a missing, damaged or
// truncated file leaves it false.
struct Png
{
    bool ok = false;
    int width = 0, height = 0, bitDepth = 0, colorType = -1;
    std::vector<std::vector<uint8_t>> rows; // top row first
};

Png ReadPng(const std::string& path)
{
    Png result;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handler was given to libpng, so its default one jumps back here on a decoding
    // error. The setjmp value is then nonzero, the reading is skipped and the clean-up below still
    // runs.
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_read_info(png, info);
        result.width = static_cast<int>(png_get_image_width(png, info));
        result.height = static_cast<int>(png_get_image_height(png, info));
        result.bitDepth = png_get_bit_depth(png, info);
        result.colorType = png_get_color_type(png, info);
        // No transformations are requested, so the rows hold the file's own layout: 6 RGB pixels
        // of 8 bits take 18 bytes.
        result.rows.assign(result.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
        for (auto& row : result.rows)
            png_read_row(png, row.data(), nullptr);
        result.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return result;
}

bool FileThere(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Makes ScreenshotImage::Create return null, as it does when memory runs out.
void* FailingAllocate(size_t)
{
    return nullptr;
}

// Gives each test its own device, file system and temporary folder, and puts the player loop's
// global tables back afterwards, so tests do not see each other's requests to the loop.
class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        m_SavedHooks = GetPlayerLoopHooks();
        m_SavedServices = GetPlayerLoopServices();
        m_SavedFlags = GetPlayerLoopFlags();
        // Starts from blank services because InstallScreenshots leaves an entry that is already
        // set alone.
        GetPlayerLoopServices() = PlayerLoopServices();
        GetPlayerLoopFlags() = PlayerLoopFlags();
        RegisterPlayerLoopHooks();
        // The lambdas capture nothing and read static members, so a test can change the window
        // size after SetUp and the next capture sees it.
        GetFrameRenderingHooks().getScreenWidth = [] { return s_Width; };
        GetFrameRenderingHooks().getScreenHeight = [] { return s_Height; };
        // Statics outlive the fixture object, so the size a previous test chose has to be reset
        // here.
        s_Width = 6;
        s_Height = 4;
        SetCurrentGfxDeviceForThread(&device);
        // The writer goes through the file system, as in the player.
        m_PreviousFileSystem = GetFileSystem();
        m_FileSystem = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(m_FileSystem);
        std::string folder = TemporaryPath("nimbo-screenshot-XXXXXX");
        // mkdtemp replaces the X characters within the string itself, so the folder's name is
        // stored only after the call.
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_Folder = folder;
    }
    void TearDown() override
    {
        // Has to come first: a write still running uses the file system and the folder that are
        // removed below.
        WaitForScreenshotWriter();
        SetScreenshotAllocator(nullptr);
        SetCurrentGfxDeviceForThread(nullptr);
        GetFrameRenderingHooks() = FrameRenderingHooks();
        GetPlayerLoopHooks() = m_SavedHooks;
        GetPlayerLoopServices() = m_SavedServices;
        GetPlayerLoopFlags() = m_SavedFlags;
        // The previous file system goes back in before this one is deleted, so the global pointer
        // never refers to a deleted object.
        SetFileSystem(m_PreviousFileSystem);
        NIMBO_DELETE(m_FileSystem, kMemFile);
        std::system(("rm -rf '" + m_Folder + "'").c_str());
    }
    std::string Path(const char* name) const { return m_Folder + "/" + name; }
    // The hook of slot 84, as the loop calls it.
    static void Slot84() { GetPlayerLoopHooks()[84](); }

    static inline int s_Width = 6;
    static inline int s_Height = 4;
    PatternDevice device;
    std::string m_Folder;
    FileSystem* m_FileSystem = nullptr;
    FileSystem* m_PreviousFileSystem = nullptr;
    PlayerLoopHookTable m_SavedHooks;
    PlayerLoopServices m_SavedServices;
    PlayerLoopFlags m_SavedFlags;
};
} // namespace

TEST_F(ScreenshotTest, SizeFactorsAreClampedAndGiveTheWindowSizeOrItsMultiple)
{
    // In the first loop the second number is the stored factor; in the second loop it is the
    // multiple of the window size that the capture should have.
    struct Case
    {
        int requested;
        int kept;
    };
    // Nothing is captured here, each request simply replaces the one before. 40 is cut to 16 and
    // -3 is raised to 0.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{16, 16}, Case{40, 16}, Case{-3, 0}})
    {
        RequestScreenshot(Path("a.png").c_str(), c.requested);
        EXPECT_EQ(GetPendingScreenshotSuperSize(), c.kept) << c.requested;
    }
    // Calls the capture directly, without a request. Factors 0 and 1 both give 6 x 4 pixels, while
    // 3 gives 18 x 12.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 3}})
    {
        ScreenshotImage* image = CaptureScreenshotImage(c.requested);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 6 * c.kept) << c.requested;
        EXPECT_EQ(image->height, 4 * c.kept) << c.requested;
        ScreenshotImage::Destroy(image);
    }
}

TEST_F(ScreenshotTest, LastRequestOfARenderedFrameIsStoredAsAnRgbPngWithoutAlpha)
{
    RequestScreenshot(core::string(Path("first.png").c_str()), 0);
    RequestScreenshot(core::string(Path("second.png").c_str()), 1);
    // Not in a frame that does not render.
    SetRenderThisFrame(false);
    // The frame is marked as not rendering, so the hook must leave the request in place and take
    // no read-back.
    Slot84();
    EXPECT_TRUE(HasPendingScreenshot());
    EXPECT_EQ(device.captures, 0);
    SetRenderThisFrame(true);
    LogCapture log;
    Slot84();
    EXPECT_FALSE(HasPendingScreenshot());
    // The hook only starts the write. Without this join the file could be absent or half written
    // when it is read below.
    WaitForScreenshotWriter();
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(FileThere(Path("first.png")));
    const Png png = ReadPng(Path("second.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 6);
    EXPECT_EQ(png.height, 4);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB);
    // The read-back's bottom row is the file's last row.
    for (int fileRow = 0; fileRow < 4; ++fileRow)
        for (int x = 0; x < 6; ++x)
        {
            // Three bytes a pixel, the alpha of 7 being gone. File row 0 must show y = 3, the top
            // of a read-back that starts at the bottom, and blue is 0 because this was the
            // device's first read-back.
            const uint8_t* p = &png.rows[fileRow][x * 3];
            EXPECT_EQ(p[0], x);
            EXPECT_EQ(p[1], 3 - fileRow);
            EXPECT_EQ(p[2], 0);
        }
    // Nothing more without a new request.
    Slot84();
    EXPECT_EQ(device.captures, 1);
}

TEST_F(ScreenshotTest, SupersizedCaptureInterleavesItsPassesAndRestoresTheSrgbState)
{
    // Width and height differ, so a mix-up of rows and columns in the interleaving would show.
    s_Width = 3;
    s_Height = 2;
    device.srgb = true;
    ScreenshotImage* image = CaptureScreenshotImage(2);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 6);
    ASSERT_EQ(image->height, 4);
    // Factor 2 takes 2 x 2 passes with one read-back each.
    EXPECT_EQ(device.captures, 4);
    // Pass k = 2i + j; its tile pixel (px, py) lands at (j + 2px, i + 2py).
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int py = 0; py < 2; ++py)
                for (int px = 0; px < 3; ++px)
                {
                    // Indexes the 6-wide result. For i = 1, j = 0, px = 2, py = 1 this is pixel 3
                    // * 6 + 4 = 22, which must hold x = 2, y = 1 and pass number 2.
                    const uint8_t* p = image->pixels + ((i + 2 * py) * 6 + (j + 2 * px)) * 4;
                    EXPECT_EQ(p[0], px);
                    EXPECT_EQ(p[1], py);
                    EXPECT_EQ(p[2], 2 * i + j);
                }
    // Each pass switches sRGB writing off for the GUI, so this checks that the state from before
    // the capture is back.
    EXPECT_TRUE(device.srgb);
    ScreenshotImage::Destroy(image);
}

TEST_F(ScreenshotTest, SupersizedPassesSharpenMipmappedTexturesAndRaiseAnisotropyThenRestoreThem)
{
    SplashTestTexture* mipmapped = MakeSplashTestObject<SplashTestTexture>("mipmapped");
    mipmapped->mips = true;
    // A bias other than zero shows that the capture adds to it instead of replacing it: 0.5 - 2 =
    // -1.5 during the passes.
    mipmapped->GetSettings().m_MipBias = 0.5f;
    // Its mips flag is not set, so its bias must stay at 0.25 throughout.
    SplashTestTexture* flat = MakeSplashTestObject<SplashTestTexture>("flat");
    flat->GetSettings().m_MipBias = 0.25f;
    int minAniso = 0, maxAniso = 0;
    GetGlobalAnisoLimits(minAniso, maxAniso);
    // Two different limits, neither of them 16, so both the raising and the exact restoring can be
    // seen.
    SetGlobalAnisoLimits(2, 8);
    // Static, like the two texture pointers below, because the callback's lambda captures nothing.
    // It is cleared first so that a repeated run starts empty.
    static std::vector<std::vector<float>> s_Seen; // per pass: both biases and both limits
    s_Seen.clear();
    static SplashTestTexture* s_Mipmapped;
    static SplashTestTexture* s_Flat;
    s_Mipmapped = mipmapped;
    s_Flat = flat;
    const PlayerLoopExtensionCallbacks saved = GetPlayerLoopExtensionCallbacks();
    // Runs once in each pass, after the biases and limits were changed and before they are put
    // back, so it records what the rendering sees.
    GetPlayerLoopExtensionCallbacks().guiRepaintPerDisplay = [](int) {
        int low = 0, high = 0;
        GetGlobalAnisoLimits(low, high);
        s_Seen.push_back({s_Mipmapped->GetSettings().m_MipBias, s_Flat->GetSettings().m_MipBias,
                          static_cast<float>(low), static_cast<float>(high)});
    };
    ScreenshotImage::Destroy(CaptureScreenshotImage(2));
    GetPlayerLoopExtensionCallbacks() = saved;

    // One record for each of the 2 x 2 passes.
    ASSERT_EQ(s_Seen.size(), 4u);
    // -log2(2) - 1 added to the mipmapped 2D texture only, the limits at 16 for every pass.
    for (const std::vector<float>& pass : s_Seen)
        EXPECT_EQ(pass, (std::vector<float>{-1.5f, 0.25f, 16.0f, 16.0f}));
    EXPECT_FLOAT_EQ(mipmapped->GetSettings().m_MipBias, 0.5f);
    EXPECT_FLOAT_EQ(flat->GetSettings().m_MipBias, 0.25f);
    int low = 0, high = 0;
    GetGlobalAnisoLimits(low, high);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 8);
    // The limits are global and would otherwise carry over into later tests.
    SetGlobalAnisoLimits(minAniso, maxAniso);
    DeleteObjectImmediate(mipmapped);
    DeleteObjectImmediate(flat);
}

TEST_F(ScreenshotTest, SupersizedPassesOffsetEveryCameraBySubPixelsThenRestoreViewportsAndProjections)
{
    s_Width = 3;
    s_Height = 2;
    // An implicit perspective camera, and an orthographic one with a script's own projection, 3 x 2
    // and 4 x 2 pixels of an 8 x 2 screen.
    ScopedCameraTestScreen screen(8, 2);
    TestCamera perspective, ortho;
    static Camera* s_Perspective;
    static Camera* s_Ortho;
    s_Perspective = &perspective;
    s_Ortho = &ortho;
    // 0.375 of the 8-pixel screen is 3 pixels, the same as the window's width here.
    perspective.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.375f, 1.0f));
    ortho.SetOrthographic(true);
    Matrix4x4f scripted;
    scripted.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.1f, 50.0f);
    // Setting a matrix makes the projection explicit, so the capture has to offset this very
    // matrix and not one derived from the camera's settings.
    ortho.SetProjectionMatrix(scripted);
    // Half of 8 pixels gives a width of 4, unlike the other camera's 3, so an offset computed with
    // the wrong camera's size would be noticed.
    ortho.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    // Taken before the capture, as the base for the offsets and for the comparison after
    // restoring.
    const Matrix4x4f implicitBefore = perspective.GetProjectionMatrix();
    GetRenderManager().AddCamera(&perspective);
    GetRenderManager().AddCamera(&ortho);

    static std::vector<std::vector<float>> s_Offsets; // per pass: perspective 8, 9; ortho 12, 13
    static Matrix4x4f s_ImplicitBase, s_ScriptedBase;
    s_Offsets.clear();
    s_ImplicitBase = implicitBefore;
    s_ScriptedBase = scripted;
    const PlayerLoopExtensionCallbacks saved = GetPlayerLoopExtensionCallbacks();
    GetPlayerLoopExtensionCallbacks().guiRepaintPerDisplay = [](int) {
        const Matrix4x4f p = s_Perspective->GetProjectionMatrix();
        const Matrix4x4f o = s_Ortho->GetProjectionMatrix();
        // Stores differences from the base matrices. Offsets that piled up from pass to pass would
        // appear here as growing values.
        s_Offsets.push_back({p[8] - s_ImplicitBase[8], p[9] - s_ImplicitBase[9], o[12] - s_ScriptedBase[12],
                             o[13] - s_ScriptedBase[13]});
        // A script moves a viewport during the capture (keeping its 3 x 2 pixels); the capture
        // puts it back.
        s_Perspective->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.375f, 1.0f));
    };
    ScreenshotImage::Destroy(CaptureScreenshotImage(2));
    GetPlayerLoopExtensionCallbacks() = saved;
    GetRenderManager().RemoveCamera(&perspective);
    GetRenderManager().RemoveCamera(&ortho);

    // Pass (i, j): dx = (j / 2 - 0.5) / (pw / 2), dy = (i / 2 - 0.5) / (ph / 2); added to a
    // perspective projection's elements 8 and 9, taken from an orthographic one's 12 and 13.
    ASSERT_EQ(s_Offsets.size(), 4u);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
        {
            // The passes run with i outside and j inside, so pass (1, 0) is record 2.
            const std::vector<float>& pass = s_Offsets[2 * i + j];
            const float shiftX = j / 2.0f - 0.5f, shiftY = i / 2.0f - 0.5f;
            // The divisors are half the pixel sizes: 1.5 for a width of 3, 2 for a width of 4 and
            // 1 for the height of 2. At j = 0 the shift of -0.5 gives -0.333 for the perspective
            // camera and +0.25 for the orthographic one.
            EXPECT_FLOAT_EQ(pass[0], shiftX / 1.5f) << i << j;
            EXPECT_FLOAT_EQ(pass[1], shiftY / 1.0f) << i << j;
            EXPECT_FLOAT_EQ(pass[2], -shiftX / 2.0f) << i << j;
            EXPECT_FLOAT_EQ(pass[3], -shiftY / 1.0f) << i << j;
        }

    const Rectf perspectiveRect = perspective.GetNormalizedViewportRect();
    EXPECT_EQ(std::vector<float>({perspectiveRect.x, perspectiveRect.y, perspectiveRect.width, perspectiveRect.height}),
              std::vector<float>({0.0f, 0.0f, 0.375f, 1.0f}));
    const Rectf orthoRect = ortho.GetNormalizedViewportRect();
    EXPECT_EQ(std::vector<float>({orthoRect.x, orthoRect.y, orthoRect.width, orthoRect.height}),
              std::vector<float>({0.5f, 0.0f, 0.5f, 1.0f}));
    // The kind of projection must survive as well as its values: the implicit camera was given
    // explicit matrices during the passes and has to be reset, not merely set back.
    EXPECT_TRUE(perspective.IsImplicitProjectionMatrix());
    EXPECT_FALSE(ortho.IsImplicitProjectionMatrix());
    // Compared exactly, since the matrices are put back from the saved copy or derived anew, not
    // by subtracting the offsets again.
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ(perspective.GetProjectionMatrix()[k], implicitBefore[k]) << k;
        EXPECT_EQ(ortho.GetProjectionMatrix()[k], scripted[k]) << k;
    }
    // Still implicit: it follows the camera's settings again.
    perspective.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.75f, 1.0f));
    // The viewport doubled from 3 to 6 pixels in width, so the aspect ratio changed and element 0
    // of a derived perspective matrix must change with it.
    EXPECT_NE(perspective.GetProjectionMatrix()[0], implicitBefore[0]);
}

TEST_F(ScreenshotTest, FailuresAreLoggedAndConsumeTheRequest)
{
    SetRenderThisFrame(true);
    {
        LogCapture log;
        // The image is allocated but the read-back fails, so the hook logs the error itself and no
        // write is started.
        device.failCapture = true;
        RequestScreenshot(core::string(Path("lost.png").c_str()), 1);
        Slot84();
        EXPECT_FALSE(HasPendingScreenshot());
        EXPECT_EQ(log.CountContaining("Failed to capture screen shot"), 1u);
        device.failCapture = false;
    }
    {
        // A capture whose memory cannot be had is dropped, however large the factor.
        LogCapture log;
        SetScreenshotAllocator(&FailingAllocate);
        // Factor 0 fails in the plain read-back's allocation and 16 in that of the supersized
        // result, so both branches are covered and two errors are expected.
        for (int factor : {0, 16})
        {
            RequestScreenshot(core::string(Path("big.png").c_str()), factor);
            Slot84();
            EXPECT_FALSE(HasPendingScreenshot());
        }
        SetScreenshotAllocator(nullptr);
        EXPECT_EQ(log.CountContaining("Failed to capture screen shot"), 2u);
    }
    {
        LogCapture log;
        // The capture itself succeeds and the request is consumed; only the writer fails, because
        // the folder does not exist. Its message comes from the other thread, so the join has to
        // precede the count.
        RequestScreenshot(core::string(Path("missing-folder/shot.png").c_str()), 0);
        Slot84();
        EXPECT_FALSE(HasPendingScreenshot());
        WaitForScreenshotWriter();
        EXPECT_EQ(log.CountContaining("Failed to store screen shot"), 1u);
    }
    // Neither failed capture may leave a file behind, not even an empty one.
    EXPECT_FALSE(FileThere(Path("lost.png")));
    EXPECT_FALSE(FileThere(Path("big.png")));
}

// Three requests in a row go through the one writer thread, which shows that it can be started
// again after a join and that no job is lost.
TEST_F(ScreenshotTest, RequestsWrittenOneAfterAnotherAllArrive)
{
    SetRenderThisFrame(true);
    for (const char* name : {"one.png", "two.png", "three.png"})
    {
        RequestScreenshot(core::string(Path(name).c_str()), 0);
        Slot84(); // joins the previous write before starting its own
    }
    // Only the last write can still be running here, as each hook call joined the one before it.
    WaitForScreenshotWriter();
    for (const char* name : {"one.png", "two.png", "three.png"})
        EXPECT_TRUE(ReadPng(Path(name)).ok) << name;
}

TEST_F(ScreenshotTest, ARequestMadeWhileAFileIsBeingWrittenWaitsForThatWrite)
{
    SetRenderThisFrame(true);
    // The writer's open of a pipe blocks until someone reads it, so the first write is still
    // running when the second request reaches the hook.
    const std::string pipe = Path("pipe.png");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    RequestScreenshot(core::string(pipe.c_str()), 0);
    // Returns while the writer is still blocked on the pipe, since the hook starts the write
    // without waiting for it.
    Slot84();
    std::atomic<bool> readerStarted{false};
    // Reads from a thread of its own, because the main thread will be blocked in the hook and
    // could not empty the pipe itself.
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Set before the pipe is opened, and the first write cannot finish until then. A hook that
        // waits for that write therefore returns only after the flag is true.
        readerStarted = true;
        std::vector<char> drained;
        if (FILE* file = std::fopen(pipe.c_str(), "rb"))
        {
            char buffer[4096];
            // Reads on until the writer closes its end; a reader that stopped early could make the
            // write fail.
            while (size_t n = std::fread(buffer, 1, sizeof(buffer), file))
                drained.insert(drained.end(), buffer, buffer + n);
            std::fclose(file);
        }
    });
    RequestScreenshot(core::string(Path("after.png").c_str()), 0);
    Slot84(); // joins the first write, which needs the reader
    // Would be false if the hook had returned without waiting, as the reader sleeps for 200 ms
    // before it sets the flag.
    EXPECT_TRUE(readerStarted.load());
    reader.join();
    WaitForScreenshotWriter();
    EXPECT_TRUE(ReadPng(Path("after.png")).ok);
}
