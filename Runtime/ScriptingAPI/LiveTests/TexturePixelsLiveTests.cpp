// Texture2D pixel access, image loading and encoding, Graphics.CopyTexture and SparseTexture as a
// script calls them over the real runtime, on a recording device that is the current device.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureCapsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// These tests call texture methods through a managed probe and compare what the script gets back
// with the native object, the log and the calls recorded by the device. Small helpers turn vectors
// into managed arrays and back, so that a test can write pixels, run an operation and read them
// again in a few lines. Failures reach a test in two ways, as an exception fetched with Raised or
// as a logged message with no exception, and many checks pin down which of the two applies. Raised
// takes the pending text away, so it must directly follow the calls it covers.
constexpr const char* kTexturePixelsProbe = "Assembly - Probe.dll";
// The quotes are empty because the textures in these tests are not given a name.
constexpr const char* kPixelsNotReadable = "NimboEngine.NimboException: Texture '' is not readable, the texture "
                                     "memory can not be accessed from scripts. "
                                     "You can make the texture readable in the Texture Import Settings.";

// The element class must have the size of T, as the values are copied as raw bytes: Byte with
// uint8_t, Single with float, Int32 with int. An empty vector gives an array of length zero, not a
// null one, and the copy is skipped because there is no element 0 to take the address of.
template <typename T>
ScriptingArrayPtr ManagedArray(const char* elementClass, const std::vector<T>& values)
{
    ScriptingArrayPtr array = ScriptingArrayNew(
        ScriptingClassFromName(ScriptingGetCorlib(), "System", elementClass), sizeof(T), values.size());
    if (!values.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(T)), values.data(),
                    values.size() * sizeof(T));
    return array;
}

// T is not checked against the managed element type, so the caller must pick the matching one. The
// tests also rely on a call that raised coming out as an empty vector, as with GetPixels32 on a
// non-readable texture.
template <typename T>
std::vector<T> NativeArray(ScriptingObjectPtr result)
{
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(result);
    std::vector<T> values(GetScriptingArrayLength(array));
    if (!values.empty())
        std::memcpy(values.data(), ScriptingArrayElementAddress(array, 0, sizeof(T)),
                    values.size() * sizeof(T));
    return values;
}

// Commits tiles of 128 x 128, as the recording device itself reports none.
class TiledDevice : public RecordingGfxDevice
{
public:
    explicit TiledDevice(const GraphicsCaps& caps) : RecordingGfxDevice(kGfxRendererNull, caps) {}
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format,
                                          int mips, uint32_t word) override
    {
        // Still called so that the creation is recorded; only its answer is replaced.
        RecordingGfxDevice::CreateSparseTexture(texture, width, height, format, mips, word);
        return SparseTextureInfo{128, 128};
    }
};

class TexturePixelsLive : public ::testing::Test
{
protected:
    // Discards an exception text left over from an earlier test.
    void SetUp() override { Raised(); }

    // Fetching the text also clears it: after a refused call has been checked, the next Raised
    // gives an empty string unless something new was raised.
    static std::string Raised()
    {
        ScriptingInvocation take(kTexturePixelsProbe, "", "Probe", "TakeRaised");
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(take.Invoke())).c_str();
    }
    static ScriptingObjectPtr NewTexture(int width, int height, int format, bool mipmap)
    {
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "NewTexture2D");
        call.AddInt(width);
        call.AddInt(height);
        call.AddInt(format);
        call.AddBoolean(mipmap);
        call.AddBoolean(false);
        return call.Invoke();
    }
    // The quality matters for JPEG; callers that want PNG pass 0. A refused call gives an empty
    // vector and leaves its exception for Raised.
    static std::vector<uint8_t> Encode(ScriptingObjectPtr texture, bool png, int quality)
    {
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "EncodeTexture");
        call.AddObject(texture);
        call.AddBoolean(png);
        call.AddInt(quality);
        return NativeArray<uint8_t>(call.Invoke());
    }
    static bool LoadImage(ScriptingObjectPtr texture, const std::vector<uint8_t>& bytes, bool markNonReadable)
    {
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "LoadImage");
        call.AddObject(texture);
        call.AddArray(ManagedArray("Byte", bytes));
        call.AddBoolean(markNonReadable);
        return call.InvokeReturningBool();
    }
    // Whole level when width is -1; bytes go to SetPixels32, floats to SetPixels.
    template <typename T>
    static void SetLevelOrBlock(ScriptingObjectPtr texture, const std::vector<T>& rgba, int mip, int x = 0,
                                int y = 0, int width = -1, int height = -1)
    {
        // The element size picks both the script method and the managed array type, so the two
        // cannot get out of step.
        constexpr bool bytes = sizeof(T) == 1;
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", bytes ? "SetPixels32" : "SetPixels");
        call.AddObject(texture);
        call.AddArray(ManagedArray(bytes ? "Byte" : "Single", rgba));
        // The probe takes the level last, whereas this helper takes it before the block, so that
        // whole-level calls can leave the block out.
        for (int value : {x, y, width, height, mip})
            call.AddInt(value);
        call.Invoke();
    }
    static std::vector<uint8_t> GetPixels32(ScriptingObjectPtr texture, int mip)
    {
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "GetPixels32");
        call.AddObject(texture);
        call.AddInt(mip);
        return NativeArray<uint8_t>(call.Invoke());
    }
    static std::vector<float> GetPixels(ScriptingObjectPtr texture, int mip, int x = 0, int y = 0,
                                        int width = -1, int height = -1)
    {
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "GetPixels");
        call.AddObject(texture);
        // Same order as in SetLevelOrBlock: the block first, then the level. A width of -1 asks
        // for the whole level.
        for (int value : {x, y, width, height, mip})
            call.AddInt(value);
        return NativeArray<float>(call.Invoke());
    }
    static void SetPixel(ScriptingObjectPtr texture, int x, int y, const std::vector<float>& color)
    {
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "SetPixel");
        call.AddObject(texture);
        call.AddInt(x);
        call.AddInt(y);
        // Each component becomes an argument of its own, so the colour must have exactly four of
        // them to fill the probe's parameters.
        for (float component : color)
            call.AddFloat(component);
        call.Invoke();
    }
    static std::vector<float> GetPixel(ScriptingObjectPtr texture, int x, int y)
    {
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "GetPixel");
        call.AddObject(texture);
        call.AddInt(x);
        call.AddInt(y);
        return NativeArray<float>(call.Invoke());
    }
    static void Compress(ScriptingObjectPtr texture)
    {
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "Compress");
        call.AddObject(texture);
        call.AddBoolean(false);
        call.Invoke();
    }
    // kind 0 whole, 1 element, 2 region; a holds source element, mip, x, y, width, height and
    // destination element, mip, x, y.
    static void CopyTexture(int kind, ScriptingObjectPtr source, ScriptingObjectPtr destination,
                            std::vector<int> a = std::vector<int>(10, 0))
    {
        // The array is passed whole for each kind, which is why the default holds ten zeros even
        // though a whole copy has no use for them.
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "CopyTexture");
        call.AddInt(kind);
        call.AddObject(source);
        call.AddObject(destination);
        call.AddArray(ManagedArray("Int32", a));
        call.Invoke();
    }
    static Texture2D* Native(ScriptingObjectPtr wrapper)
    {
        return ScriptingObjectToNative<Texture2D>(wrapper);
    }

    // Must be declared before m_Current: members are built in this order and destroyed in reverse,
    // so the device exists for as long as it is current.
    RecordingGfxDevice m_Device{kGfxRendererNull, FullTextureCaps()};
    ScopedCurrentGfxDevice m_Current{m_Device};
};

// Gives four bytes per pixel, different for each one, so a shifted, flipped or swapped copy shows
// up. Pixel 1 is 20, 245, 10, 129. The cast wraps larger counts: at pixel 13 the first byte is 260
// - 256 = 4, and at pixel 26 the second is -5 + 256 = 251. The fourth byte, 128 + i, stays unique
// up to 128 pixels, and being mostly below 255 it also reveals a lost alpha.
std::vector<uint8_t> Pattern(int count)
{
    std::vector<uint8_t> rgba;
    for (int i = 0; i < count; ++i)
        for (int c : {i * 20, 255 - i * 10, i * 7 + 3, 128 + i})
            rgba.push_back(static_cast<uint8_t>(c));
    return rgba;
}

TEST_F(TexturePixelsLive, EncodedPNGLoadsBackIntoAnotherTextureWithTheSamePixels)
{
    // Width and height differ so that mixing them up would be noticed; 4 x 3 needs the 12 pixels
    // of the pattern.
    ScriptingObjectPtr source = NewTexture(4, 3, kTexFormatRGBA32, false);
    const std::vector<uint8_t> pattern = Pattern(12);
    SetLevelOrBlock(source, pattern, 0);
    const std::vector<uint8_t> png = Encode(source, true, 0);
    ASSERT_EQ(Raised(), "");
    ASSERT_GT(png.size(), 8u);
    // A PNG starts with a signature of eight bytes whose first is not a letter, so the name is
    // read from bytes 1 to 3.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");

    // Made smaller than the image on purpose: loading has to resize the texture to 4 x 3 and
    // replace its format as well.
    ScriptingObjectPtr target = NewTexture(2, 2, kTexFormatRGBA32, false);
    EXPECT_TRUE(LoadImage(target, png, false));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Native(target)->GetDataWidth(), 4);
    EXPECT_EQ(Native(target)->GetDataHeight(), 3);
    EXPECT_EQ(Native(target)->GetTextureFormat(), kTexFormatARGB32);
    // The storage is now ARGB32, but GetPixels32 hands out bytes in RGBA order whatever the
    // format, so the pattern compares equal without reordering.
    EXPECT_EQ(GetPixels32(target, 0), pattern);

    // A JPEG loads as RGB24; marking non-readable takes the pixels away from scripts.
    const std::vector<uint8_t> jpg = Encode(source, false, 90);
    ASSERT_GT(jpg.size(), 2u);
    // FF D8 is the marker that opens each JPEG stream.
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);
    EXPECT_TRUE(LoadImage(target, jpg, true));
    EXPECT_EQ(Native(target)->GetTextureFormat(), kTexFormatRGB24);
    // The load itself succeeds and only later access is refused. The read comes before Raised
    // because it is what raises the exception.
    EXPECT_TRUE(GetPixels32(target, 0).empty());
    EXPECT_EQ(Raised(), kPixelsNotReadable);
    // Encoding needs the pixels too and is refused with the same message; the empty result is of
    // no interest.
    Encode(target, true, 0);
    EXPECT_EQ(Raised(), kPixelsNotReadable);

    LoadImage(nullptr, png, false);
    // Only the start is compared, as the rest of the text is the runtime's own wording. Finding
    // the name at position 0 means that the string begins with it.
    EXPECT_EQ(Raised().rfind("System.NullReferenceException", 0), 0u);
    DestroyObjectChecked(Native(source), true);
    DestroyObjectChecked(Native(target), true);
}

TEST_F(TexturePixelsLive, PixelsSetFromScriptsReadBackPerPixelPerLevelAndPerBlock)
{
    ScriptingObjectPtr wrapper = NewTexture(4, 4, kTexFormatRGBA32, true);
    // The levels are 4 x 4, 2 x 2 and 1 x 1.
    ASSERT_EQ(Native(wrapper)->CountMipmaps(), 3);

    // Components of 0 and 1 map to the bytes 0 and 255, so they come back exactly and can be
    // compared without a tolerance.
    SetPixel(wrapper, 1, 2, {1.f, 0.f, 0.f, 1.f});
    EXPECT_EQ(GetPixel(wrapper, 1, 2), (std::vector<float>{1.f, 0.f, 0.f, 1.f}));

    // Level 1 is 2 x 2; colours in 1/255 steps survive the bytes exactly.
    std::vector<float> level1;
    // Sixteen floats are the four pixels of the level. The values run from 0 to 15 * 17 = 255, so
    // both ends of the byte range are covered.
    for (int i = 0; i < 16; ++i)
        level1.push_back(static_cast<float>(i * 17) / 255.f);
    SetLevelOrBlock(wrapper, level1, 1);
    const std::vector<float> read1 = GetPixels(wrapper, 1);
    ASSERT_EQ(read1.size(), level1.size());
    // The tolerance only allows for float rounding. It is far below one byte step of about 0.0039,
    // so a value that is off by one step still fails.
    for (size_t i = 0; i < read1.size(); ++i)
        EXPECT_NEAR(read1[i], level1[i], 1e-6f) << i;

    // A 2 x 2 block at (1, 1) of level 0, read back both ways.
    const std::vector<uint8_t> block = Pattern(4);
    SetLevelOrBlock(wrapper, block, 0, 1, 1, 2, 2);
    EXPECT_EQ(Raised(), "");
    const std::vector<uint8_t> level0 = GetPixels32(wrapper, 0);
    ASSERT_EQ(level0.size(), 64u);
    // The level is 4 pixels wide and the block 2, hence the two strides. Block pixel (1, 0) starts
    // at byte 4 of the block and lands at (2, 1), which is byte (1 * 4 + 2) * 4 = 24 of the level.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(0, std::memcmp(&level0[((y + 1) * 4 + x + 1) * 4], &block[(y * 2 + x) * 4], 4))
                << x << y;
    const std::vector<float> blockFloats = GetPixels(wrapper, 0, 1, 1, 2, 2);
    // Four pixels with four components each: the size follows the block asked for, not the level.
    ASSERT_EQ(blockFloats.size(), 16u);
    EXPECT_NEAR(blockFloats[0], block[0] / 255.f, 1e-6f);

    {
        LogCapture log;
        // Three pixels for an area that needs four. The size in the message counts colours, not
        // the 12 bytes passed, and the call is refused by logging only, without an exception.
        SetLevelOrBlock(wrapper, Pattern(3), 0, 0, 0, 2, 2);
        EXPECT_EQ(Raised(), "");
        EXPECT_EQ(log.CountContaining("SetPixels32 failed: array of size 3 cannot contain 2x2 area"), 1u);
    }

    // Compression keeps scripts reading the level, now decoded from DXT5 blocks.
    Compress(wrapper);
    EXPECT_EQ(Native(wrapper)->GetTextureFormat(), kTexFormatDXT5);
    // 4 x 4 pixels at four bytes each: the caller gets plain colours, not the 16 bytes that the
    // single DXT5 block takes.
    EXPECT_EQ(GetPixels32(wrapper, 0).size(), 64u);
    EXPECT_EQ(GetPixels32(wrapper, 2).size(), 64u) << "a 1 x 1 level is returned as its 4 x 4 block";
    EXPECT_EQ(Raised(), "");
    DestroyObjectChecked(Native(wrapper), true);
}

TEST_F(TexturePixelsLive, RawDataBilinearReadsAndReadPixelsFromScripts)
{
    auto loadRaw = [](ScriptingObjectPtr texture, const std::vector<uint8_t>& bytes, bool pointer)
    {
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "LoadRawTextureData");
        call.AddObject(texture);
        call.AddArray(ManagedArray("Byte", bytes));
        call.AddBoolean(pointer);
        call.Invoke();
    };
    auto bilinear = [](ScriptingObjectPtr texture, float u, float v)
    {
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "GetPixelBilinear");
        call.AddObject(texture);
        call.AddFloat(u);
        call.AddFloat(v);
        return NativeArray<float>(call.Invoke());
    };
    // The rect must hold four floats in the order x, y, width, height, since each is added as an
    // argument of its own.
    auto readPixels = [](ScriptingObjectPtr texture, std::vector<float> rect, int destX, int destY)
    {
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "ReadPixels");
        call.AddObject(texture);
        for (float value : rect)
            call.AddFloat(value);
        call.AddInt(destX);
        call.AddInt(destY);
        call.Invoke();
    };
    // Row 0 black and white, row 1 red and blue.
    const std::vector<uint8_t> rows = {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255};
    ScriptingObjectPtr wrapper = NewTexture(2, 2, kTexFormatRGBA32, false);
    loadRaw(wrapper, rows, false);
    EXPECT_EQ(GetPixels32(wrapper, 0), rows);
    // Half-way between the two pixels of row 0.
    const std::vector<float> grey = bilinear(wrapper, 0.25f, 0.0f);
    ASSERT_EQ(grey.size(), 4u);
    // The coordinate is scaled by the width with no half-pixel shift: 0.25 * 2 = 0.5 lies midway
    // between pixel 0 (black) and pixel 1 (white), which gives 0.5. Were pixel centres taken into
    // account, the same coordinate would hit pixel 0 and give black.
    EXPECT_NEAR(grey[0], 0.5f, 1e-6f);
    EXPECT_NEAR(grey[3], 1.0f, 1e-6f);

    // Reversing all 16 bytes gives data that differs from what is already there, so the second
    // form of the call cannot pass by doing nothing.
    std::vector<uint8_t> reversed(rows.rbegin(), rows.rend());
    loadRaw(wrapper, reversed, true);
    EXPECT_EQ(GetPixels32(wrapper, 0), reversed);
    EXPECT_EQ(Raised(), "");
    {
        LogCapture log;
        // One byte short of the 2 * 2 * 4 = 16 that the texture needs. This form raises an
        // exception, while the empty data given to the other form below is only logged.
        loadRaw(wrapper, std::vector<uint8_t>(15, 1), false);
        EXPECT_EQ(Raised(), "NimboEngine.NimboException: LoadRawTextureData: not enough data provided (will result "
                            "in overread).");
        loadRaw(wrapper, {}, true);
        EXPECT_EQ(Raised(), "");
        EXPECT_TRUE(log.Contains("No texture data provided to LoadRawTextureData"));
        EXPECT_EQ(GetPixels32(wrapper, 0), reversed) << "neither touched the pixels";
    }

    // Fractions truncate toward zero: (-10.7, 0.9, 100.2, 2.5) reads from (0, 0), 90 columns
    // clipped to the texture's 2, 2 rows. Rendering into a texture flips what was read.
    loadRaw(wrapper, rows, false);
    // Drops the calls recorded so far, so that the single readback counted below belongs to this
    // ReadPixels.
    m_Device.ClearCalls();
    readPixels(wrapper, {-10.7f, 0.9f, 100.2f, 2.5f}, 0, 0);
    ASSERT_EQ(m_Device.CountOf("ReadbackImage"), 1u);
    // The recorded arguments show the clipped source rectangle, followed by the destination (0,
    // 0).
    EXPECT_NE(m_Device.CallsOf("ReadbackImage")[0].arguments.find("0, 0, 2, 2, 0, 0"), std::string::npos)
        << m_Device.CallsOf("ReadbackImage")[0].arguments;
    // The recording device writes nothing into the image, so the old pixels stay. That makes the
    // flip below visible on known data.
    EXPECT_EQ(GetPixels32(wrapper, 0), rows);
    m_Device.SetInvertProjectionMatrix(true);
    readPixels(wrapper, {0, 0, 2, 2}, 0, 0);
    // Reset at once, so later reads on this device are not flipped as well.
    m_Device.SetInvertProjectionMatrix(false);
    // A row is 2 * 4 = 8 bytes, so the expected image is the second half of rows followed by the
    // first.
    std::vector<uint8_t> flipped(rows.begin() + 8, rows.end());
    flipped.insert(flipped.end(), rows.begin(), rows.begin() + 8);
    EXPECT_EQ(GetPixels32(wrapper, 0), flipped);
    EXPECT_EQ(Raised(), "");

    // Set on the native object, which shows that the script call looks at the texture's current
    // state.
    Native(wrapper)->SetIsReadable(false);
    readPixels(wrapper, {0, 0, 2, 2}, 0, 0);
    EXPECT_EQ(Raised(), kPixelsNotReadable);
    DestroyObjectChecked(Native(wrapper), true);
}

TEST_F(TexturePixelsLive, CopyTextureReachesTheDeviceAndTheReadablePixels)
{
    ScriptingObjectPtr source = NewTexture(8, 8, kTexFormatRGBA32, false);
    ScriptingObjectPtr whole = NewTexture(8, 8, kTexFormatRGBA32, false);
    ScriptingObjectPtr region = NewTexture(8, 8, kTexFormatRGBA32, false);
    const std::vector<uint8_t> pattern = Pattern(64);
    SetLevelOrBlock(source, pattern, 0);
    // Creating and filling the textures has already reached the device; only the copies are to be
    // counted.
    m_Device.ClearCalls();

    CopyTexture(0, source, whole);
    EXPECT_EQ(m_Device.CountOf("CopyTexture"), 1u);
    // The recording device copies no pixels, so a match here shows that the readable copy in
    // memory was updated alongside the device call.
    EXPECT_EQ(GetPixels32(whole, 0), pattern);

    // 4 x 4 from (2, 2) lands at (1, 1).
    CopyTexture(2, source, region, {0, 0, 2, 2, 4, 4, 0, 0, 1, 1});
    EXPECT_EQ(m_Device.CountOf("CopyTextureRegion"), 1u);
    const std::vector<uint8_t> copied = GetPixels32(region, 0);
    ASSERT_EQ(copied.size(), pattern.size());
    // Checks the first pixel of the region: (1, 1) in the destination is byte 36, and (2, 2) in
    // the source is byte 72, both with rows of 8 pixels.
    EXPECT_EQ(0, std::memcmp(&copied[(1 * 8 + 1) * 4], &pattern[(2 * 8 + 2) * 4], 4));
    EXPECT_EQ(Raised(), "");

    struct Case
    {
        int kind;
        bool nullSource;
        std::vector<int> arguments;
        const char* logged;
    };
    // The second case asks for source element 1 of a plain 2D texture, which has only element 0.
    // Both are refused by logging and do not throw.
    const Case refusals[] = {
        {0, true, std::vector<int>(10, 0), "Graphics.CopyTexture called with null source texture"},
        {1,
         false,
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)"},
    };
    for (const Case& c : refusals)
    {
        LogCapture log;
        // Without this the copies made above, or in the previous case, would be counted too.
        m_Device.ClearCalls();
        CopyTexture(c.kind, c.nullSource ? nullptr : source, whole, c.arguments);
        EXPECT_EQ(Raised(), "") << c.logged;
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        // The two kinds of copy used here are recorded under different names, so adding the counts
        // covers both with a single check.
        EXPECT_EQ(m_Device.CountOf("CopyTexture") + m_Device.CountOf("CopyTextureElement"), 0u) << c.logged;
    }
    for (ScriptingObjectPtr wrapper : {source, whole, region})
        DestroyObjectChecked(Native(wrapper), true);
}

TEST_F(TexturePixelsLive, SparseTextureIsRefusedWithoutDeviceSupportAndUploadsTilesWithIt)
{
    // Counts the live native objects. Comparing the count before and after a refused creation
    // shows that no half-made texture is left behind, which the null wrapper alone would not tell.
    auto liveSparseTextures = []
    {
        dynamic_array<Object*> textures(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<SparseTexture>(), textures);
        return textures.size();
    };
    auto make = []
    {
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "NewSparseTexture");
        for (int value : {256, 200, static_cast<int>(kTexFormatRGBA32), 1})
            call.AddInt(value);
        return call.Invoke();
    };
    auto tile = [](ScriptingObjectPtr texture, int kind, int tileX, const std::vector<uint8_t>& data)
    {
        ScriptingInvocation call(kTexturePixelsProbe, "", "Probe", "SparseTile");
        call.AddObject(texture);
        for (int value : {kind, tileX, 0, 0})
            call.AddInt(value);
        call.AddArray(ManagedArray("Byte", data));
        call.Invoke();
    };
    {
        // The fixture's own device is current in this block and has no sparse support, so the
        // creation must fail.
        LogCapture log;
        const size_t before = liveSparseTextures();
        EXPECT_EQ(make(), nullptr);
        EXPECT_EQ(
            Raised(),
            "NimboEngine.NimboException: Failed to create sparse texture because of invalid parameters.");
        EXPECT_TRUE(log.Contains("Sparse textures are not supported"));
        EXPECT_EQ(liveSparseTextures(), before);
    }

    GraphicsCaps caps = FullTextureCaps();
    caps.sparseTextureSupport = 1;
    // Declared before the scope that makes it current, so that it is destroyed after it. When the
    // test ends, the device set by the fixture is current again.
    TiledDevice tiled(caps);
    ScopedCurrentGfxDevice current(tiled);
    ScriptingObjectPtr texture = make();
    ASSERT_NE(texture, nullptr);
    ScriptingInvocation state(kTexturePixelsProbe, "", "Probe", "SparseState");
    state.AddObject(texture);
    // The 128 x 128 comes from the device's answer in CreateSparseTexture and not from anything
    // the script passed.
    EXPECT_EQ(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(state.Invoke())), "128 128 1");

    // Started after the texture is created, so the count of zero below speaks for the two tile
    // calls alone.
    LogCapture log;
    // One full tile of RGBA32 is 128 * 128 * 4 = 65536 bytes.
    tile(texture, 0, 1, std::vector<uint8_t>(128 * 128 * 4, 7));
    tile(texture, 2, 1, {});
    EXPECT_EQ(tiled.CountOf("UploadSparseTextureTile"), 2u);
    EXPECT_EQ(log.Count(), 0u) << "unloading passes no data without complaint";
    // A width of 256 gives two columns of 128, so the valid X indices are 0 and 1. Index 2 is
    // turned down before the device is reached, and the upload count stays at 2.
    tile(texture, 1, 2, std::vector<uint8_t>(16, 0));
    EXPECT_TRUE(log.Contains("Invalid tile X index for sparse texture tile upload"));
    EXPECT_EQ(tiled.CountOf("UploadSparseTextureTile"), 2u);
    EXPECT_EQ(Raised(), "");

    // Null arrays raise nothing: the texture gets no data, which unloads the tile.
    ScriptingInvocation nulls(kTexturePixelsProbe, "", "TextureProbe", "UpdateTileWithNull");
    nulls.AddObject(texture);
    EXPECT_EQ(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(nulls.Invoke())),
              "UpdateTile null=none\nUpdateTileRaw null=none");
    // Both update calls with null went through to the device, adding two to the earlier two.
    EXPECT_EQ(tiled.CountOf("UploadSparseTextureTile"), 4u);
    // Destroyed here because the tiled device that it was created on goes away with the test.
    DestroyObjectChecked(ScriptingObjectToNative<SparseTexture>(texture), true);

    // A compressed texture refuses the colours of UpdateTile with its own message.
    ScriptingInvocation makeCompressed(kTexturePixelsProbe, "", "Probe", "NewSparseTexture");
    for (int value : {256, 256, static_cast<int>(kTexFormatDXT5), 1})
        makeCompressed.AddInt(value);
    ScriptingObjectPtr compressed = makeCompressed.Invoke();
    ASSERT_NE(compressed, nullptr);
    ScriptingInvocation compressedNulls(kTexturePixelsProbe, "", "TextureProbe", "UpdateTileWithNull");
    compressedNulls.AddObject(compressed);
    compressedNulls.Invoke();
    // The probe makes two calls, but only the one that takes colours is turned down with this
    // message, hence exactly one. The capture has been running since before the first tile upload,
    // so the count covers those calls as well.
    EXPECT_EQ(log.CountContaining("Can't upload color data into a compressed sparse texture"), 1u);
    DestroyObjectChecked(ScriptingObjectToNative<SparseTexture>(compressed), true);
}
} // namespace
