// The temporary render-texture pool as rendering code meets it: requests during a camera's
// render on a recording device, reuse within a frame, and the collection by the player loop's
// frame hook after fifteen frames without a request.
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

namespace
{
// Runs the pool against a recording device and a 1280x720 camera, with the player loop reduced to
// its registered hooks. The loop's hook and service tables are global, so they are saved before
// each test and put back afterwards.
class TempRenderTexturePool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        m_SavedHooks = GetPlayerLoopHooks();
        m_SavedServices = GetPlayerLoopServices();
        // Both tables start empty, so nothing an earlier test installed runs inside PlayerLoop.
        GetPlayerLoopHooks() = PlayerLoopHookTable();
        GetPlayerLoopServices() = PlayerLoopServices();
        m_Time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // The loop finds its clock through the manager context, so the test's own TimeManager is
        // installed there before any frame runs.
        GetManagerContext().SetManager(kManagerTimeManager, m_Time);
        RegisterPlayerLoopHooks();
        // Requests with relative sizes are resolved against the current camera; without one they
        // fail.
        GetRenderManager().SetCurrentCamera(&camera);
        ASSERT_NE(GetTempBufferManager(), nullptr);
        pool = GetTempBufferManager();
    }
    void TearDown() override
    {
        // The pool outlives the test, so its textures are released here while the recording device
        // is still current; the device members are destroyed only after TearDown.
        pool->ReleaseAll();
        GetRenderManager().SetCurrentCamera(nullptr);
        // The context lets go of the manager before it is deleted, so it never holds a dangling
        // pointer.
        GetManagerContext().SetManager(kManagerTimeManager, nullptr);
        DeleteObjectImmediate(m_Time);
        GetPlayerLoopHooks() = m_SavedHooks;
        GetPlayerLoopServices() = m_SavedServices;
    }

    static TempBufferDesc Desc(int width, int height, uint32_t flags = 0)
    {
        TempBufferDesc desc;
        desc.width = width;
        desc.height = height;
        desc.depthFormat = kDepthFormat24;
        desc.flags = flags;
        return desc;
    }
    // Looks the object up by id instead of touching a pointer, so it can be asked after the
    // texture has been destroyed.
    static bool Alive(InstanceID id) { return static_cast<RenderTexture*>(PPtr<RenderTexture>::FromInstanceID(id)) != nullptr; }

    // Render textures check the caps when they are created: these allow the pool's sizes.
    static GraphicsCaps PoolCaps()
    {
        GraphicsCaps caps;
        caps.maxRenderTextureSize = 4096;
        caps.supportsRenderTextureFormat[kRTFormatRGBA8] = true;
        caps.npotRenderTextureLevel = 1;
        caps.supportsRenderToCubemap = true;
        return caps;
    }

    // Declaration order matters: the device must exist before it is made current and before the
    // camera is built, and destruction runs the other way round.
    RecordingGfxDevice device{kGfxRendererNull, PoolCaps()};
    ScopedCurrentGfxDevice current{device};
    ScopedCameraTestScreen screen{1280, 720};
    TestCamera camera;
    TempBufferManager* pool = nullptr;

private:
    PlayerLoopHookTable m_SavedHooks;
    PlayerLoopServices m_SavedServices;
    TimeManager* m_Time = nullptr;
};
} // namespace

TEST_F(TempRenderTexturePool, RelativeRequestTakesTheCamerasSizeAndANumberedName)
{
    TempBufferManager fresh; // its name counter starts at 0
    // A size of -2 means half the camera's: 1280 / 2 = 640 and 720 / 2 = 360. The request for 0
    // further down takes the full size.
    RenderTexture* texture = fresh.GetTempBuffer(Desc(-2, -2));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 640);
    EXPECT_EQ(texture->GetDataHeight(), 360);
    EXPECT_EQ(std::string(texture->GetName()), "TempBuffer 1 640x360");
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatRGBA8); // the device default
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(device.CountOf("CreateRenderColorSurface"), 1u);

    RenderTexture* full = fresh.GetTempBuffer(Desc(0, 0));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(std::string(full->GetName()), "TempBuffer 2 1280x720");
    // This pool is local to the test, so the fixture's TearDown does not empty it.
    fresh.ReleaseAll();
}

TEST_F(TempRenderTexturePool, ReleasedTextureIsHandedOutAgainAndTheFirstUseFlagSharesItsKey)
{
    RenderTexture* first = pool->GetTempBuffer(Desc(256, 256));
    ASSERT_NE(first, nullptr);
    pool->ReleaseTempBuffer(first);
    EXPECT_EQ(pool->GetTempBuffer(Desc(256, 256)), first);
    // The first texture is taken again by the line above, so an equal request has to produce a
    // second one.
    EXPECT_NE(pool->GetTempBuffer(Desc(256, 256)), first) << "a taken texture is not handed out twice";

    pool->ReleaseTempBuffer(first);
    // The recorded calls are dropped so that the count below covers this reuse alone.
    device.ClearCalls();
    // The other 256x256 texture is still taken, so only the released one can answer. The flag
    // differs from the first request, which shows that it takes no part in matching, yet it is
    // applied to the reused texture.
    EXPECT_EQ(pool->GetTempBuffer(Desc(256, 256, kTempBufferCreateOnFirstUse)), first);
    EXPECT_TRUE(first->GetCreateOnFirstUse());
    EXPECT_EQ(device.CountOf("DiscardContents"), 2u) << "colour and depth contents";

    // Created lazily: no surface until it is used.
    RenderTexture* lazy = pool->GetTempBuffer(Desc(128, 128, kTempBufferCreateOnFirstUse));
    ASSERT_NE(lazy, nullptr);
    EXPECT_FALSE(lazy->IsCreated());
    // Making the texture active counts as its first use and creates the surfaces.
    EXPECT_TRUE(RenderTexture::SetActive(lazy, 0, -1, 0, 0));
    EXPECT_TRUE(lazy->IsCreated());

    // Anything else of the key keeps textures apart.
    pool->ReleaseTempBuffer(lazy);
    TempBufferDesc other = Desc(128, 128);
    other.antiAliasing = 2;
    // The free 128x128 texture differs from this request only in its sample count, so that alone
    // must keep it from being reused.
    EXPECT_NE(pool->GetTempBuffer(other), lazy);
}

TEST_F(TempRenderTexturePool, FreeTextureSurvivesFifteenFramesAndGoesAtTheSixteenth)
{
    RenderTexture* texture = pool->GetTempBuffer(Desc(64, 64));
    ASSERT_NE(texture, nullptr);
    // The id is taken now because the pointer is no longer usable once the pool has collected the
    // texture.
    const InstanceID id = texture->GetInstanceID();
    pool->ReleaseTempBuffer(texture);
    // Each PlayerLoop call ages the free entry by one frame. Ages 1 to 15 keep it, and the call
    // after the loop is the sixteenth.
    for (int frame = 1; frame <= 15; ++frame)
    {
        PlayerLoop();
        ASSERT_TRUE(Alive(id)) << "age " << frame;
    }
    PlayerLoop();
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(pool->GetFreeCount(), 0u);
    // One colour and one depth surface, since Desc asks for a depth buffer.
    EXPECT_EQ(device.CountOf("DestroyRenderSurface"), 2u);

    // A taken texture is never collected.
    RenderTexture* taken = pool->GetTempBuffer(Desc(64, 64));
    ASSERT_NE(taken, nullptr);
    // Twenty frames is well past the sixteen that would remove a free texture.
    for (int frame = 0; frame < 20; ++frame)
        PlayerLoop();
    EXPECT_TRUE(Alive(taken->GetInstanceID()));
}

TEST_F(TempRenderTexturePool, TextureDestroyedElsewhereIsSkippedAndNeverHandedOut)
{
    RenderTexture* texture = pool->GetTempBuffer(Desc(32, 32));
    ASSERT_NE(texture, nullptr);
    pool->ReleaseTempBuffer(texture);
    // Deleted behind the pool's back: the free list still has an entry for it, which the next
    // request must pass over.
    DeleteObjectImmediate(texture);
    RenderTexture* next = pool->GetTempBuffer(Desc(32, 32));
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(Alive(next->GetInstanceID()));
    // The new texture is taken, so the one free entry counted is that of the deleted texture.
    EXPECT_EQ(pool->GetFreeCount(), 1u) << "the dead entry waits for its age";
}

TEST_F(TempRenderTexturePool, ReleasingATextureNotFromThePoolLogsAndChangesNothing)
{
    RenderTexture* texture = pool->GetTempBuffer(Desc(16, 16));
    ASSERT_NE(texture, nullptr);
    LogCapture log;
    pool->ReleaseTempBuffer(texture);
    EXPECT_TRUE(log.Entries().empty());
    // The first release already moved the texture to the free list, so it no longer counts as
    // taken. The second release logs, and the free count stays at 1 instead of listing the texture
    // twice.
    pool->ReleaseTempBuffer(texture);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Attempting to release RenderTexture that were not gotten as a temp buffer");
    EXPECT_EQ(pool->GetFreeCount(), 1u);
    // Null is ignored silently: the log still holds just the one earlier message.
    pool->ReleaseTempBuffer(nullptr);
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST_F(TempRenderTexturePool, InvalidRequestsAnswerNullWithoutAMessage)
{
    struct Case
    {
        const char* name;
        TempBufferDesc desc;
        bool camera;
    };
    TempBufferDesc antiAliasing3 = Desc(64, 64);
    antiAliasing3.antiAliasing = 3;
    // Each row breaks one rule. A cube of 300 is square and still refused, while the 256 cube
    // requested at the end succeeds, so the refusals are not about cubes as such.
    const Case cases[] = {
        {"anti-aliasing 3", antiAliasing3, true},
        {"cube of 300", Desc(300, 300, kTempBufferCube), true},
        {"cube not square", Desc(256, 128, kTempBufferCube), true},
        {"relative cube", Desc(0, 0, kTempBufferCube), true},
        {"relative without a camera", Desc(-2, -2), false},
    };
    for (const Case& c : cases)
    {
        // Only the last row runs without a camera; the others keep it, so a missing camera cannot
        // be what makes them fail.
        GetRenderManager().SetCurrentCamera(c.camera ? &camera : nullptr);
        LogCapture log;
        EXPECT_EQ(pool->GetTempBuffer(c.desc), nullptr) << c.name;
        EXPECT_TRUE(log.Entries().empty()) << c.name;
    }
    // The last row left no current camera, so it is set again before the valid request.
    GetRenderManager().SetCurrentCamera(&camera);
    RenderTexture* cube = pool->GetTempBuffer(Desc(256, 256, kTempBufferCube));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
}
