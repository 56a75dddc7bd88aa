// A script's "new Texture2D" and its external-texture call over the real runtime (the
// environment of this executable starts it and binds the internal calls), on a recording device
// that is the current device.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Creates textures and attaches external ones through probe script methods while a recording
// device is the thread's current device. This lets the tests check the native texture, the
// exception the script saw and the device calls made. The probe keeps an exception for later
// instead of passing it through Invoke, so a test asks Raised() after the call it is checking. The
// recorded calls add up within a test until ClearCalls.
constexpr const char* kTexture2DProbe = "Assembly - Probe.dll";

// The test size 100x60 is not a power of two and must be kept as it is, which needs this support.
// The size limit makes 16385 the first width to be refused.
GraphicsCaps FullNonPowerOfTwoCaps()
{
    GraphicsCaps caps;
    caps.npotSupport = 2;
    caps.maxTextureSize = 16384;
    return caps;
}

// Swaps the recording device in for each test and restores the earlier one. googletest builds a
// new fixture per test, so no recorded calls carry over.
class Texture2DLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetCurrentGfxDevice();
        SetCurrentGfxDeviceForThread(&m_Device);
        // Drops an exception left by an earlier test, so that the first check starts from an empty
        // string.
        Raised();
    }
    // Runs before the fixture's members are destroyed, so the thread never keeps a pointer to a
    // dead m_Device.
    void TearDown() override { SetCurrentGfxDeviceForThread(m_Previous); }

    // What the last probe call raised ("Class: message"), then forgotten.
    static std::string Raised()
    {
        ScriptingInvocation take(kTexture2DProbe, "", "Probe", "TakeRaised");
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(take.Invoke())).c_str();
    }
    // The format is a plain int so that a test can pass a value that is no valid format. The
    // result is null when the constructor raised.
    static ScriptingObjectPtr NewTexture(int width, int height, int format, bool mipmap, bool linear)
    {
        ScriptingInvocation call(kTexture2DProbe, "", "Probe", "NewTexture2D");
        call.AddInt(width);
        call.AddInt(height);
        call.AddInt(format);
        call.AddBoolean(mipmap);
        call.AddBoolean(linear);
        return call.Invoke();
    }
    static void UpdateExternal(ScriptingObjectPtr texture, int64_t nativeTexture)
    {
        ScriptingInvocation call(kTexture2DProbe, "", "Probe", "UpdateExternalTexture");
        call.AddObject(texture);
        call.AddInt64(nativeTexture);
        call.Invoke();
    }
    // Counts every live Texture2D, including those made elsewhere in the process, so a caller
    // compares it with an earlier count and not with zero.
    static size_t LiveTextureCount()
    {
        dynamic_array<Object*> textures(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Texture2D>(), textures);
        return textures.size();
    }

    RecordingGfxDevice m_Device{kGfxRendererNull, FullNonPowerOfTwoCaps()};
    GfxDevice* m_Previous = nullptr;
};

TEST_F(Texture2DLive, ANewTextureIsBoundInitializedAndUploaded)
{
    struct Case
    {
        bool mipmap;
        bool linear;
        int mipCount;
        int colorSpace;
    };
    // The full chain for 100x60 halves the larger side, rounding down: 100, 50, 25, 12, 6, 3, 1,
    // which is 7 levels. The linear flag is the inverse of the stored colour space: false gives 1
    // and true gives 0.
    for (const Case& c : {Case{true, false, 7, 1}, Case{false, true, 1, 0}})
    {
        m_Device.ClearCalls();
        ScriptingObjectPtr wrapper = NewTexture(100, 60, kTexFormatRGBA32, c.mipmap, c.linear);
        ASSERT_EQ(Raised(), "");
        Texture2D* texture = ScriptingObjectToNative<Texture2D>(wrapper);
        ASSERT_NE(texture, nullptr);
        // The link must hold both ways: the wrapper leads to the native texture, and the texture
        // remembers that same wrapper.
        EXPECT_EQ(texture->GetCachedScriptingObject(), wrapper);
        EXPECT_EQ(Object::IDToPointer(texture->GetInstanceID()), texture);
        EXPECT_FALSE(texture->IsPersistent());
        EXPECT_EQ(texture->GetDataWidth(), 100);
        EXPECT_EQ(texture->GetGLWidth(), 100);
        EXPECT_EQ(texture->CountMipmaps(), c.mipCount);
        EXPECT_EQ(texture->GetStoredColorSpace(), c.colorSpace);
        // Awakened as made from code: the fresh pixels go to the device at once.
        EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 1u);
        DestroyObjectChecked(texture, true);
    }
}

TEST_F(Texture2DLive, RefusedParametersRaiseAndLeaveNoTexture)
{
    struct Case
    {
        int width;
        int height;
        int format;
        const char* logged;
    };
    // The cases are a width one past the limit, a negative width, a number that is no format, and
    // a known format that this device does not support.
    const Case cases[] = {
        {16385, 1, kTexFormatRGBA32, "Texture has out of range width / height"},
        {-1, 4, kTexFormatRGBA32, "Texture has out of range width / height"},
        {4, 4, 40, "TextureFormat is invalid!"},
        {4, 4, kTexFormatRGBAHalf, "TextureFormat 17 is not supported on this platform"},
    };
    const size_t before = LiveTextureCount();
    for (const Case& c : cases)
    {
        // A fresh capture per case keeps an earlier case's message from satisfying the check.
        LogCapture log;
        EXPECT_EQ(NewTexture(c.width, c.height, c.format, true, false), nullptr);
        EXPECT_EQ(Raised(), "NimboEngine.NimboException: Failed to create texture because of invalid parameters.")
            << c.logged;
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        EXPECT_EQ(LiveTextureCount(), before) << c.logged;
    }
    // Checked after all the cases: a refusal has to come before anything is sent to the device.
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 0u);
}

TEST_F(Texture2DLive, AnExternalTextureIsRegisteredUnderTheTextureIdAndNeedsALiveTexture)
{
    ScriptingObjectPtr wrapper = NewTexture(8, 8, kTexFormatRGBA32, false, false);
    Texture2D* texture = ScriptingObjectToNative<Texture2D>(wrapper);
    ASSERT_NE(texture, nullptr);
    // Forgets the upload made by the creation itself, so the zero uploads expected below concern
    // only the external call.
    m_Device.ClearCalls();
    UpdateExternal(wrapper, 0x1234);
    EXPECT_EQ(Raised(), "");
    const auto calls = m_Device.CallsOf("RegisterNativeTexture");
    ASSERT_EQ(calls.size(), 1u);
    // The handle 0x1234 is recorded in decimal, as 4660.
    EXPECT_EQ(calls[0].arguments, std::to_string(texture->GetMainTextureID().m_ID) + ", 4660, 2");
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 0u) << "the CPU pixels stay as they are";

    UpdateExternal(nullptr, 0x1234);
    EXPECT_EQ(Raised().rfind("System.NullReferenceException", 0), 0u);
    DestroyObjectChecked(texture, true);
    // The wrapper outlives its native texture, and using it must raise just as a null reference
    // does.
    UpdateExternal(wrapper, 0x1234);
    EXPECT_EQ(Raised().rfind("System.NullReferenceException", 0), 0u);
    // Still the one call from the first update, so neither refused update reached the device.
    EXPECT_EQ(m_Device.CountOf("RegisterNativeTexture"), 1u);
}
} // namespace
