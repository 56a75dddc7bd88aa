// A script's "new Cubemap", "new CubemapArray", "new Texture2DArray" and "new Texture3D" and the
// arrays' Apply over the real runtime, on a recording device that is the current device.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/TextureArrays.h"
#include "Runtime/Textures/TextureCapsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// These tests drive texture constructors through a managed probe assembly and check three things
// together: the object returned, the exception raised and what the native side logged or recorded.
// New and Apply call into the probe, and Raised fetches the exception text that the last call left
// behind, so each Raised has to follow the call it is about. The fixture swaps its own recording
// device in for the thread and puts the former one back, since the device lives only as long as
// the fixture.
constexpr const char* kTextureArraysProbe = "Assembly - Probe.dll";

class TextureArraysLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept so that TearDown can restore it before m_Device is destroyed; otherwise the thread
        // would be left pointing at a dead device.
        m_Previous = GetCurrentGfxDevice();
        SetCurrentGfxDeviceForThread(&m_Device);
        // The result is dropped on purpose: this empties out an exception text left by an earlier
        // test, which would otherwise fail the first check here.
        Raised();
    }
    void TearDown() override { SetCurrentGfxDeviceForThread(m_Previous); }

    static std::string Raised()
    {
        ScriptingInvocation take(kTextureArraysProbe, "", "Probe", "TakeRaised");
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(take.Invoke())).c_str();
    }
    // The kind decides how many of a, b and c count: a cube uses only a (48), a cubemap array a
    // and b (64, 342), the other two all three. Callers pass 0 for the rest.
    static ScriptingObjectPtr New(int kind, int a, int b, int c, int format, bool mipmap)
    {
        ScriptingInvocation call(kTextureArraysProbe, "", "Probe", "NewMultiImageTexture");
        call.AddInt(kind);
        call.AddInt(a);
        call.AddInt(b);
        call.AddInt(c);
        call.AddInt(format);
        call.AddBoolean(mipmap);
        return call.Invoke();
    }
    static void Apply(ScriptingObjectPtr texture, bool updateMipmaps, bool makeNoLongerReadable)
    {
        ScriptingInvocation call(kTextureArraysProbe, "", "Probe", "ApplyMultiImageTexture");
        call.AddObject(texture);
        call.AddBoolean(updateMipmaps);
        call.AddBoolean(makeNoLongerReadable);
        call.Invoke();
    }

    RecordingGfxDevice m_Device{kGfxRendererNull, FullTextureCaps()};
    GfxDevice* m_Previous = nullptr;
};

TEST_F(TextureArraysLive, RefusedParametersRaiseTheClassMessage)
{
    // The cubemap limit follows from six faces per cubemap: 341 cubemaps need 2046 layers, while
    // 342 would need 2052, more than the 2048 named in the next case. A depth of 0 gets the same
    // out of range message as one that is too large.
    struct Case
    {
        int kind, a, b, c;
        const char* raised;
        const char* logged;
    } cases[] = {
        {0, 48, 0, 0, "Failed to create texture because of invalid parameters.", "Texture has non-power of two size"},
        {1, 64, 342, 0, "Failed to create cubemap array texture because of invalid parameters.",
         "TextureCubeArray has out of range cubemap count (got 342 max supported 341)"},
        {2, 256, 256, 0, "Failed to create 2D array texture because of invalid parameters.",
         "Texture2DArray has out of range depth (got 0 max supported 2048)"},
        {3, 3, 4, 4, "Failed to create texture because of invalid parameters.",
         "Texture3D has non-power of two size (3x4x4)"},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so a message logged by an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_EQ(New(c.kind, c.a, c.b, c.c, kTexFormatRGBA32, false), nullptr) << c.logged;
        EXPECT_EQ(Raised(), std::string("NimboEngine.NimboException: ") + c.raised) << c.logged;
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
}

TEST_F(TextureArraysLive, ScriptTexturesAreMadeUploadedAndMadeUnreadable)
{
    ScriptingObjectPtr cubeWrapper = New(0, 16, 0, 0, kTexFormatRGBA32, true);
    ASSERT_EQ(Raised(), "");
    Cubemap* cube = ScriptingObjectToNative<Cubemap>(cubeWrapper);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetImageCount(), 6);
    // 16, 8, 4, 2 and 1 make five levels.
    EXPECT_EQ(cube->CountMipmaps(), 5);
    EXPECT_EQ(m_Device.CountOf("UploadTextureCube"), 1u);

    ScriptingObjectPtr wrappers[] = {New(1, 4, 2, 0, kTexFormatRGBA32, false), New(2, 4, 4, 3, kTexFormatRGBA32, false),
                                     New(3, 4, 4, 4, kTexFormatRGBA32, false)};
    MultiImageTexture* textures[3];
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(Raised(), "") << i;
        textures[i] = ScriptingObjectToNative<MultiImageTexture>(wrappers[i]);
        ASSERT_NE(textures[i], nullptr) << i;
        EXPECT_TRUE(textures[i]->IsUploaded()) << "awoken from code with data";
    }
    EXPECT_EQ(textures[0]->GetStoredColorSpace(), 1) << "sRGB unless the script asks for linear";
    for (ScriptingObjectPtr wrapper : wrappers)
        Apply(wrapper, false, true);
    // Both arrays keep their pixels after being made unreadable, yet the second Apply below is
    // refused for them too: readability is a state of its own and cannot be told from GetImageData
    // being null.
    EXPECT_NE(textures[0]->GetImageData(), nullptr);
    EXPECT_NE(textures[1]->GetImageData(), nullptr);
    EXPECT_EQ(textures[2]->GetImageData(), nullptr) << "the volume frees its pixels";
    for (ScriptingObjectPtr wrapper : wrappers)
    {
        Apply(wrapper, false, false);
        EXPECT_EQ(Raised(), "NimboEngine.NimboException: Texture '' is not readable, the texture memory can not be "
                            "accessed from scripts. You can make the texture readable in the Texture Import Settings.");
    }
    // The fixture does not track what scripts create, so the test destroys the native objects
    // itself, while the recording device is still current.
    DestroyObjectChecked(cube, true);
    for (MultiImageTexture* texture : textures)
        DestroyObjectChecked(texture, true);
}
} // namespace
