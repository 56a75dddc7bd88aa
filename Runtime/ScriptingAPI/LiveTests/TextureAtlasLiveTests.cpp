// Texture2D.PackTextures as the player reaches it: textures written by our builder into a file and
// loaded through the persistent manager, packed by a script over the real runtime into a new
// texture, and the atlas uploaded to the OpenGL device (llvmpipe through EGL) and read back.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The test runs a full round trip: textures are built, written to a temporary file, loaded back by
// instance ID, packed by a script, and the atlas is compared pixel by pixel with its sources after
// a readback from GL. The fixture sets up global state that the steps share (player settings,
// graphics caps, current device, an open frame) and undoes it in TearDown. Objects that must go
// while the device still exists are listed by ID in m_Loaded.
constexpr const char* kTextureAtlasProbe = "Assembly - Probe.dll";

class TextureAtlasLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before the device is created, as Mesa reads the variable when GL starts
        // up.
        ASSERT_EQ(setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1), 0);
        // The environment's persistent manager loads the file, as the player's loads its own.
        std::string pattern = TemporaryPath("nimbo-atlaslive-XXXXXX");
        // mkdtemp writes the chosen name over the six X characters in place, so the pattern must
        // be a writable string and is only copied to m_Folder afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        ASSERT_NE(GetPersistentManager(), nullptr);
        m_Settings.m_ActiveColorSpace = 0;
        SetPlayerSettingsForTests(&m_Settings);
        // Copied before the GLES device is created, so TearDown puts back the caps that were there
        // before this test.
        m_SavedCaps = GetGraphicsCaps();
        m_Device = CreateTestDeviceGLES(m_Arguments);
        // A fatal failure in SetUp skips the test body but still runs TearDown, which is why
        // TearDown tests m_Device for null.
        ASSERT_NE(m_Device, nullptr);
        m_Current = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        m_Device->BeginFrame();
    }
    void TearDown() override
    {
        // Objects go first, while the GL device is current and can still release their textures.
        // Going by ID rather than by pointer lets an object that is already gone be skipped.
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        if (m_Device != nullptr)
        {
            // The order matters: the frame opened in SetUp is closed, then the scope that refers
            // to *m_Device is released, and only then is the device deleted.
            m_Device->EndFrame();
            m_Current.reset();
            NIMBO_DELETE(m_Device, kMemGfxDevice);
        }
        ResetGfxDeviceFactories();
        GetGraphicsCaps() = m_SavedCaps;
        SetPlayerSettingsForTests(nullptr);
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed clean-up of the folder does
        // not fail the test.
        std::filesystem::remove_all(m_Folder.c_str(), ignored);
    }
    Texture2D* Load(const char* file, int64_t localIdentifier)
    {
        PathTablePersistentManager& manager = *GetPersistentManager();
        const InstanceID id =
            manager.GetInstanceIDFromPathAndFileID((m_Folder + "/" + file).c_str(), localIdentifier);
        // Recorded before loading, so the object is destroyed in TearDown even when the cast below
        // gives null for another type.
        m_Loaded.push_back(id);
        return dynamic_cast<Texture2D*>(manager.LoadObject(id));
    }
    static std::string Raised()
    {
        ScriptingInvocation take(kTextureAtlasProbe, "", "Probe", "TakeRaised");
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(take.Invoke())).c_str();
    }

    core::string m_Folder;
    std::vector<const char*> m_Arguments = {"player"};
    CorePlayerSettings m_Settings;
    GraphicsCaps m_SavedCaps;
    GfxDeviceGLES* m_Device = nullptr;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Current;
    std::vector<InstanceID> m_Loaded;
};
} // namespace

TEST_F(TextureAtlasLive, AScriptPacksLoadedTexturesAndTheUploadedAtlasHoldsTheirPixels)
{
    ASSERT_NE(m_Device, nullptr);
    Raised();
    {
        // These are only the means to write the file. They are deleted at the end of the block, so
        // the textures packed below can only have come from disk. The local identifiers 2, 3 and 4
        // must match those passed to Load.
        Texture2D* square = MakeBuilderTexture2D("square", 32, 32, kTexFormatRGBA32, false, true, 11);
        Texture2D* tall = MakeBuilderTexture2D("tall", 16, 64, kTexFormatRGBA32, false, true, 23);
        Texture2D* locked = MakeBuilderTexture2D("locked", 16, 16, kTexFormatRGBA32, false, false, 37);
        SerializedFileBuilder builder;
        builder.AddObject(2, *square);
        builder.AddObject(3, *tall);
        builder.AddObject(4, *locked);
        ASSERT_TRUE(builder.WriteToFile(m_Folder + "/sharedassets0.assets"));
        DeleteObjectImmediate(square);
        DeleteObjectImmediate(tall);
        DeleteObjectImmediate(locked);
    }
    Texture2D* square = Load("sharedassets0.assets", 2);
    Texture2D* tall = Load("sharedassets0.assets", 3);
    Texture2D* locked = Load("sharedassets0.assets", 4);
    ASSERT_TRUE(square != nullptr && tall != nullptr && locked != nullptr);
    ASSERT_FALSE(locked->IsReadable());

    LogCapture log;
    ScriptingInvocation call(kTextureAtlasProbe, "", "Probe", "PackTextures");
    // The order fixes the meaning of the result: rect 0 is square, 1 is locked, 2 is tall and 3 is
    // square again.
    call.AddObject(ScriptingWrapperFor(square));
    call.AddObject(ScriptingWrapperFor(locked));
    call.AddObject(ScriptingWrapperFor(tall));
    call.AddObject(ScriptingWrapperFor(square));
    call.AddInt(0);
    call.AddInt(2048);
    ScriptingArrayPtr result = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    ASSERT_EQ(Raised(), "");
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(result), 4u);
    std::vector<Rectf> rects(4);
    // One copy is enough because the managed array holds its rects back to back, with the same
    // size as Rectf.
    std::memcpy(rects.data(), ScriptingArrayElementAddress(result, 0, sizeof(Rectf)), 4 * sizeof(Rectf));
    EXPECT_EQ(log.CountContaining("Texture atlas needs textures to have Readable flag set!"), 1u);
    EXPECT_EQ(rects[1].x + rects[1].y + rects[1].width + rects[1].height, 0.0f) << "the unreadable one";
    // A texture passed twice is placed once, and both entries point to the same spot.
    EXPECT_EQ(rects[3].x, rects[0].x);
    EXPECT_EQ(rects[3].y, rects[0].y);

    ScriptingInvocation take(kTextureAtlasProbe, "", "Probe", "TakeAtlas");
    Texture2D* atlas = ScriptingObjectToNative<Texture2D>(take.Invoke());
    ASSERT_NE(atlas, nullptr);
    // The script created the atlas, so it did not pass through Load and has to be listed for
    // TearDown by hand.
    m_Loaded.push_back(atlas->GetInstanceID());
    ASSERT_TRUE(atlas->IsUploaded());
    const int width = atlas->GetGLWidth();
    const int height = atlas->GetGLHeight();
    const std::vector<uint8_t> device = ReadTextureRGBA32GLES(*m_Device, atlas->GetTextureID(), width, height, 0);
    // Entry 1 has an empty rect and entry 3 repeats entry 0, so only these two have pixels of
    // their own to compare.
    for (int i : {0, 2})
    {
        SCOPED_TRACE(i);
        const Texture2D& source = i == 0 ? *square : *tall;
        const int w = source.GetDataWidth(), h = source.GetDataHeight();
        std::vector<ColorRGBA32> expected(size_t(w) * h);
        ASSERT_TRUE(source.GetPixels(0, 0, w, h, 0, expected.data(), 0));
        // Rects are fractions of the atlas, so they are scaled back and rounded. With an atlas 128
        // wide, 0.25 gives 32.5 and then 32; without the half, a product of 31.999 would be cut to
        // 31.
        const int x0 = int(rects[i].x * width + 0.5f), y0 = int(rects[i].y * height + 0.5f);
        // The full source size shows that the textures were not scaled down to fit.
        EXPECT_EQ(int(rects[i].width * width + 0.5f), w);
        EXPECT_EQ(int(rects[i].height * height + 0.5f), h);
        // Counted instead of checked one by one, so a misplaced texture gives one failure and not
        // 1024. The device index is in bytes, hence the factor 4, while expected is indexed in
        // whole pixels.
        int mismatches = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (std::memcmp(&device[(size_t(y0 + y) * width + x0 + x) * 4], &expected[size_t(y) * w + x], 4) != 0)
                    ++mismatches;
        EXPECT_EQ(mismatches, 0);
    }
    EXPECT_TRUE(CheckGLError("atlas", "", 0));
}
