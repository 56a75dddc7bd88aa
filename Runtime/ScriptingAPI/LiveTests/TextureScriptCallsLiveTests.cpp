// The texture family's script calls over the real runtime, as TextureProbe's scenarios make them
// on a recording device that is the current device: creation and the readable test, the pixel
// checks with their logged refusals, render textures and the temporary pool, the active target,
// and cubemaps, volumes and arrays by face, slice and level. Sparse tiles with null arrays are in
// TexturePixelsLiveTests.cpp, beside the other tile calls.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Bindings/RenderTextureBindings.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureCapsTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
// Runs named scenarios of a script probe and compares the text they return, line by line, with a
// complete expected list, so a missing, extra or reordered line fails just as a wrong value does.
// The fixture makes its own recording device current for the thread before a test and puts the
// earlier one back afterwards. Effects that the returned text does not show, such as log messages
// and the number of live textures, are checked natively around the same call. The depth
// conversions are also called directly, without a script, to reach values the scenario leaves out.
constexpr const char* kTextureScriptCallsProbe = "Assembly - Probe.dll";
// The leading type name and colon belong to the expected text because the probe's lines give an
// exception as its type followed by its message. The %s is a placeholder for NotReadable and never
// reaches a printf-style function.
constexpr const char* kNotReadable =
    "NimboEngine.NimboException: Texture '%s' is not readable, the texture memory can not be accessed from "
    "scripts. You can make the texture readable in the Texture Import Settings.";

// Puts the name in place of the two characters of the placeholder, so "locked" gives "Texture
// 'locked' is not readable" and an empty name leaves two quotes side by side. The constant has to
// keep its %s: without it find returns npos and replace throws std::out_of_range.
std::string NotReadable(const std::string& name)
{
    std::string text = kNotReadable;
    return text.replace(text.find("%s"), 2, name);
}

// Splits the probe's answer at line feeds. The stream copies the converted text, so the temporary
// UTF-8 string may die at the end of its statement. A final line feed adds no empty element
// ("a\nb\n" gives two lines), while a blank line in the middle is kept and would show up in the
// comparison.
std::vector<std::string> Lines(ScriptingObjectPtr text)
{
    std::vector<std::string> lines;
    std::istringstream stream(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(text)).c_str());
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Counts the live objects of a type at this moment. Callers compare two counts taken around a
// scenario, not one count with a fixed number, so objects that already existed do not matter.
size_t LiveObjects(const TypeRecord& type)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(type, objects);
    return objects.size();
}

// Every texture format, and render textures of every format but 5 up to 8192.
GraphicsCaps TextureAndRenderCaps()
{
    GraphicsCaps caps = FullTextureCaps();
    caps.maxRenderTextureSize = 8192;
    // The reference is what makes the loop write into the array; a plain bool would change a copy
    // and leave the support flags as they were.
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    // Has to follow the loop, which would otherwise switch this format on again.
    caps.supportsRenderTextureFormat[kRTFormatARGB4444] = false;
    caps.npotRenderTextureLevel = 1;
    caps.supportsRenderTargetMips = true;
    caps.supportsRenderToCubemap = true;
    return caps;
}

class TextureScriptCallsLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The earlier device is remembered before it is replaced, because TearDown hands this same
        // pointer back. A null pointer is restored like any other.
        m_Previous = GetCurrentGfxDevice();
        SetCurrentGfxDeviceForThread(&m_Device);
    }
    // m_Device is a member and dies with the fixture after this call, so the thread must stop
    // pointing at it here.
    void TearDown() override { SetCurrentGfxDeviceForThread(m_Previous); }

    // Passes the scenario's name as the one argument and returns the answer in lines. It touches
    // no fixture member, but the scenario works on whichever device is current, so it belongs
    // after SetUp.
    static std::vector<std::string> Run(const char* scenario)
    {
        ScriptingInvocation call(kTextureScriptCallsProbe, "", "TextureProbe", "Run");
        call.AddString(scenario);
        return Lines(call.Invoke());
    }

    RecordingGfxDevice m_Device{kGfxRendererNull, TextureAndRenderCaps()};
    GfxDevice* m_Previous = nullptr;
};

TEST_F(TextureScriptCallsLive, InvalidFormatsLeaveNoTextureAndUnreadableTexturesRaiseWithTheirName)
{
    // Taken before the scenario so that the equal count at the end shows two things: the refused
    // texture left no object behind, and the textures the scenario did make are gone again.
    const size_t before = LiveObjects(*TypeOf<Texture2D>());
    LogCapture log;
    const std::vector<std::string> lines = Run("Creation");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "invalid format=NimboEngine.NimboException: Failed to create texture because of invalid "
                         "parameters.",
                         "GetPixel=" + NotReadable("locked"),
                         "SetPixels32=" + NotReadable("locked"),
                         "GetPixels=" + NotReadable("locked"),
                         "EncodeToPNG=" + NotReadable("locked"),
                         "Apply=" + NotReadable("locked"),
                         "raw length=0",
                         "PackTextures into a destroyed atlas=System.NullReferenceException: ",
                     }));
    // The elements are checked before self.
    EXPECT_EQ(log.CountContaining("Texture atlas needs textures to have Readable flag set!"), 1u);
    // Asks for at least one such message without fixing how often it comes, unlike the counted
    // messages beside it.
    EXPECT_TRUE(log.Contains("TextureFormat is invalid!"));
    // This is the other half of the "raw length=0" line: reading raw data from the unreadable
    // texture is refused with a log message and a length of zero, whereas the pixel calls above
    // raise an exception.
    EXPECT_EQ(log.CountContaining("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player"),
              1u);
    EXPECT_EQ(LiveObjects(*TypeOf<Texture2D>()), before);
}

TEST_F(TextureScriptCallsLive, BasePropertiesReadTheTextureAndItsSampler)
{
    LogCapture log;
    // The sizes can be worked out by hand. A 16x8 texture has levels 16, 8, 4, 2 and 1 wide, so
    // five. After the resize to 4x2 there are three, of 8, 2 and 1 pixels, and at four bytes each
    // the 11 pixels make the raw length of 44. The texel size fits 1/16 and 1/8 in thousandths, 62
    // (without its half) and 125.
    EXPECT_EQ(Run("Base"), (std::vector<std::string>{
                               "size=16x8",
                               "dimension=Tex2D",
                               "format=RGBA32",
                               "mipmapCount=5",
                               "sampler=Point 5 Clamp 500",
                               "texelSize=62 125",
                               "native=0",
                               "nativeID=0",
                               "Resize=True",
                               "resized=4x2 3",
                               "raw length=44",
                               "Resize format=True",
                               "resized format=Alpha8 4",
                               "null width=System.NullReferenceException: Object reference not set to an instance "
                               "of an object",
                           }));
}

TEST_F(TextureScriptCallsLive, PixelChecksLogTheirRefusalsAndAnswerNull)
{
    LogCapture log;
    // The large areas sit where a 32-bit product fails: 65536 times 32768 is 2147483648, one above
    // the largest signed value, and -65536 times 65536 has 32 zero low bits, so it would pass for
    // an empty area. Those answer null. The plain negative area -3x4 answers 0 instead, and a
    // change to the size check must keep the two apart.
    EXPECT_EQ(Run("Pixels"), (std::vector<std::string>{
                                 "SetPixels32 at mip count=none",
                                 "SetPixels32 short block=none",
                                 "SetPixels32 empty block=none",
                                 "GetPixels 65536=null",
                                 "GetPixels 65536x32768=null",
                                 "GetPixels -65536x65536=null",
                                 "GetPixels -3x4=0",
                                 "GetPixels32 past mips=null",
                                 "GetPixels level 1=4",
                                 "LoadRawTextureData null=none",
                                 "DXT5 mip 3=16",
                                 "LoadRawTextureData short=NimboEngine.NimboException: LoadRawTextureData: not "
                                 "enough data provided (will result in overread).",
                                 "jpg 150 is 100=True",
                                 "jpg -5 is 0=True",
                                 "jpg 0 is not 100=True",
                             }));
    // Pairs a message with the exact number of times it may appear. The row with count 0 is a real
    // check: an empty block is passed over in silence, while a block of 3 for a 2x2 area, which
    // needs 4, is logged once.
    struct Logged
    {
        const char* text;
        size_t count;
    } const logged[] = {
        {"SetPixels32 failed: invalid miplevel, must be between 0 and 3", 1},
        {"SetPixels32 failed: array of size 3 cannot contain 2x2 area", 1},
        {"SetPixels32 failed: array of size 0", 0},
        {"GetPixels32 failed: invalid miplevel, must be between 0 and 3", 1},
        {"No texture data provided to LoadRawTextureData", 1},
        {"Width and height must be positive", 1},
    };
    for (const Logged& expected : logged)
        EXPECT_EQ(log.CountContaining(expected.text), expected.count) << expected.text;
}

TEST_F(TextureScriptCallsLive, RenderTexturesConvertDepthBitsPoolTemporariesAndGiveUpTheActiveTarget)
{
    LogCapture log;
    // Requested depth bits are rounded up to a supported size: 8 reads back as 16 and 17 as 24,
    // while 32 comes down to 24 and negative values give none. A refused antiAliasing of 3 leaves
    // the value at 1, and 4 is then accepted. Reading colorBuffer is enough to create the texture,
    // and releasing it leaves it not created even though it was the active target.
    EXPECT_EQ(Run("RenderTextures"), (std::vector<std::string>{
                                         "depth 8=16",
                                         "depth 16=16",
                                         "depth 17=24",
                                         "depth 24=24",
                                         "depth 32=24",
                                         "depth 0=0",
                                         "depth -3=0",
                                         "pow2 256x128=True",
                                         "pow2 100x128=False",
                                         "pow2 after set=False",
                                         "antiAliasing after 3=1",
                                         "antiAliasing after 4=4",
                                         "volume=Tex3D True 4",
                                         "volume as cube false=Tex2D False",
                                         "created before=False",
                                         "created by colorBuffer=True",
                                         "stencil=True False",
                                         "enabled=True",
                                         "temporary aa 3=null",
                                         "temporary=64x32 16 False",
                                         "active=True",
                                         "active after release=True",
                                         "created after release=False",
                                     }));
    // A sample count of 3 is tried on the property and for a temporary texture, yet this message
    // may come just once over both.
    EXPECT_EQ(log.CountContaining("Invalid antiAliasing value (must be 1, 2, 4 or 8)"), 1u);
    EXPECT_EQ(log.CountContaining("Attempting to release RenderTexture that were not gotten as a temp buffer"), 1u);
    // Fatal on purpose: with no matching entry the loop below would compare nothing and the test
    // would pass without having checked the severity.
    ASSERT_EQ(log.CountContaining("Releasing render texture that is set to be RenderTexture.active!"), 1u);
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.text.find("Releasing render texture") != std::string::npos)
        {
            EXPECT_EQ(entry.type, LogType_Error) << "logged as an error";
        }
    }
}

TEST_F(TextureScriptCallsLive, DepthBitsAndCodesConvertAtTheirBoundaries)
{
    // The values sit on both sides of each step: 0 and 1, then 16 and 17. INT32_MAX shows that
    // there is no upper limit past which the code falls back to 0.
    struct Case
    {
        int bits, code;
    } const cases[] = {{-1, 0}, {0, 0}, {1, 1}, {16, 1}, {17, 2}, {24, 2}, {INT32_MAX, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(RenderTextureBindings::DepthCodeFromBits(c.bits), c.code) << c.bits;
    // The way back gives the size of the code and not the bits first asked for: 1 bit becomes code
    // 1, which reads as 16. A code outside the known ones, such as 7, reads as 0 bits.
    EXPECT_EQ(RenderTextureBindings::DepthBitsFromCode(1), 16);
    EXPECT_EQ(RenderTextureBindings::DepthBitsFromCode(2), 24);
    EXPECT_EQ(RenderTextureBindings::DepthBitsFromCode(7), 0);
}

TEST_F(TextureScriptCallsLive, CubemapsVolumesAndArraysSizeTheirArraysPerLevelAndRaiseOnceUnreadable)
{
    LogCapture log;
    // Level 7 answers 1 just as level 6 does, so asking one level deeper gives neither an empty
    // array nor an exception. The textures carry no name, hence the empty quotes in the unreadable
    // messages after Apply. The creation errors differ by kind of texture, which shows that each
    // constructor reports its own failure.
    EXPECT_EQ(Run("Cubes"), (std::vector<std::string>{
                                "cube=7 RGBA32 Cube",
                                "cube mip 6=1",
                                "cube mip 7=1",
                                "cube pixel=1000 0 other face kept",
                                "cube level 1=1000",
                                "cube GetPixel after Apply=" + NotReadable(""),
                                "cube GetPixels after Apply=" + NotReadable(""),
                                "cube SetPixels after Apply=" + NotReadable(""),
                                "volume=2 RGBA32 Tex3D",
                                "volume mip 2=2 2",
                                "volume voxel=9",
                                "array=3 RGBA32 Tex2DArray",
                                "array slice 2=60 16",
                                "cube array=2 RGBA32 CubeArray",
                                "cube array face=1000 64",
                                "cube array after Apply=" + NotReadable(""),
                                "array bad format=NimboEngine.NimboException: Failed to create 2D array texture "
                                "because of invalid parameters.",
                                "cube array bad format=NimboEngine.NimboException: Failed to create cubemap array "
                                "texture because of invalid parameters.",
                                "sparse bad format=NimboEngine.NimboException: Failed to create sparse texture "
                                "because of invalid parameters.",
                            }));
}
} // namespace
