/*
 * Checks the blob code from platform choice to parsed record, with containers, blobs and entries
 * built in memory. A scoped recording device decides which slice is looked for, so tests that
 * choose or decompress one set it up first. Damaged data is mostly a good copy with a small
 * change, so a failure points at one check. The parser registers keywords in a map the tests also
 * read, so names and counts there need care.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/ShaderProgramBlob.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ShaderBuilder;

namespace
{
// Makes a recording device playing a renderer the executing device for a scope.
class ScopedMainDevice
{
public:
    // Level 3 lies just above the 9.x levels, so Direct3D 11 gets its table entry unless a test
    // asks for less. The device is fully built before it is published.
    explicit ScopedMainDevice(GfxDeviceRenderer renderer, int featureLevel = 3) : m_Device(renderer, Caps(featureLevel))
    {
        SetMainGfxDevice(&m_Device);
    }
    // Withdraws the device before the member is destroyed, so the global pointer does not dangle.
    // It sets null, not the earlier device, so scopes must not nest.
    ~ScopedMainDevice() { SetMainGfxDevice(nullptr); }

private:
    static GraphicsCaps Caps(int featureLevel)
    {
        GraphicsCaps caps;
        caps.d3d11FeatureLevel = featureLevel;
        return caps;
    }
    RecordingGfxDevice m_Device;
};

dynamic_array<uint32_t> Platforms(std::initializer_list<uint32_t> values)
{
    dynamic_array<uint32_t> array(kMemTempAlloc);
    for (uint32_t v : values)
        array.push_back(v);
    return array;
}

class ShaderProgramBlobTest : public ::testing::Test
{
protected:
    // The entry tests dereference the keyword map without a null check, so it has to exist before
    // a test body starts.
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        ExecutePendingRuntimeStaticInitializers();
    }
};

std::unique_ptr<SerializedSubProgram> Parse(const std::vector<uint8_t>& entry)
{
    return std::unique_ptr<SerializedSubProgram>(ParseSubProgramBlob(entry.data(), entry.data() + entry.size()));
}

// Writes each word low byte first whatever the host's order: 0x0C044BEA becomes EA 4B 04 0C.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return bytes;
}
} // namespace

TEST_F(ShaderProgramBlobTest, RendererTableHas22EntriesAndDefaultsTo19)
{
    for (int renderer : {0, 3, 5, 6, 7, 9, 10})
        EXPECT_EQ(GetShaderCompilerPlatformForRenderer(renderer, 3), 19u) << renderer;
    // 21 is the last index of the table and 22 the first outside it; for renderer 2 the switch
    // lies between levels 2 and 3.
    EXPECT_EQ(GetShaderCompilerPlatformForRenderer(21, 3), 18u);
    EXPECT_EQ(GetShaderCompilerPlatformForRenderer(22, 3), kShaderCompilerPlatformNone);
    EXPECT_EQ(GetShaderCompilerPlatformForRenderer(2, 2), 8u);
    EXPECT_EQ(GetShaderCompilerPlatformForRenderer(2, 3), 4u);
}

TEST_F(ShaderProgramBlobTest, PlatformChoiceFollowsTheExecutingDevice)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        int featureLevel;
        std::initializer_list<uint32_t> platforms;
        uint32_t index;
        bool logs;
    };
    // Direct3D 12 wants 4 and OpenGL Core 15, found at 0 and 1. Index 0 can be a match, the
    // fallback or the null device's answer, so the logs flag is what tells the fallback apart.
    const Case cases[] = {
        {kGfxRendererD3D12, 3, {4, 15}, 0, false},
        {kGfxRendererOpenGLCore, 3, {4, 15}, 1, false},
        {kGfxRendererD3D11, 2, {4, 15}, 0, true}, // 9.3 wants 8
        {kGfxRendererD3D11, 2, {4, 8}, 1, false},
        {kGfxRendererNull, 3, {4, 15}, 0, false},
        {kGfxRendererNull, 3, {15}, 0, false},
    };
    for (const Case& c : cases)
    {
        ScopedMainDevice device(c.renderer, c.featureLevel);
        LogCapture log;
        EXPECT_EQ(GetShaderCompilerPlatformIndex(Platforms(c.platforms)), c.index) << c.renderer;
        if (c.logs)
        {
            ASSERT_EQ(log.Count(), 1u);
            EXPECT_EQ(log.Entries()[0].text, "Desired shader compiler platform 8 is not available in shader blob");
            EXPECT_EQ(log.Entries()[0].type, LogType_Error);
        }
        else
            EXPECT_EQ(log.Count(), 0u) << c.renderer;
    }
}

TEST_F(ShaderProgramBlobTest, DecompressesOnlyTheExecutingPlatformsSlice)
{
    // The slices differ in content, so decoding the wrong one cannot pass. The second need not be
    // a valid blob, as decompression does not read the entry table.
    const std::vector<uint8_t> gl = BuildProgramBlob(MakeGLPassEntries("#ifdef VERTEX\n#endif\n"));
    const std::vector<uint8_t> d3d(300, 0x5A);
    ShaderProgramContainer container = CompressProgramBlobs({{4, d3d}, {15, gl}});
    dynamic_array<uint8_t> blob(kMemShader);
    {
        ScopedMainDevice device(kGfxRendererOpenGLCore);
        DecompressProgramBlob(container, blob);
        EXPECT_EQ(std::vector<uint8_t>(blob.begin(), blob.end()), gl);
    }
    {
        // Decodes into the blob that still holds the other slice, which must be replaced and not
        // appended to.
        ScopedMainDevice device(kGfxRendererD3D12);
        DecompressProgramBlob(container, blob);
        EXPECT_EQ(std::vector<uint8_t>(blob.begin(), blob.end()), d3d);
    }
}

TEST_F(ShaderProgramBlobTest, UnusableSlicesLeaveTheBlobEmpty)
{
    ScopedMainDevice device(kGfxRendererOpenGLCore);
    const std::vector<uint8_t> gl = BuildProgramBlob(MakeGLPassEntries("void main() {}"));
    const ShaderProgramContainer good = CompressProgramBlobs({{15, gl}});
    // The offset 0xFFFFFFF0 must be added in 64 bits to be seen as too large. 0x7FFFFFFF bytes
    // exceed 255 times the small compressed block and are refused before any allocation. Ten extra
    // bytes make the decoder's output shorter than stated.
    const std::vector<std::pair<const char*, std::function<void(ShaderProgramContainer&)>>> breaks = {
        {"compressed length 0", [](ShaderProgramContainer& c) { c.compressedLengths[0] = 0; }},
        {"decompressed length 0", [](ShaderProgramContainer& c) { c.decompressedLengths[0] = 0; }},
        {"decodes short", [](ShaderProgramContainer& c) { c.decompressedLengths[0] += 10; }},
        {"garbage", [](ShaderProgramContainer& c) { c.compressedBlob[0] = 0xFF, c.compressedBlob[1] = 0xFF; }},
        {"past the data", [](ShaderProgramContainer& c) { c.offsets[0] = static_cast<uint32_t>(c.compressedBlob.size()) - 1; }},
        {"offset past the data", [](ShaderProgramContainer& c) { c.offsets[0] = 0xFFFFFFF0u; }},
        {"length past the data", [](ShaderProgramContainer& c) { c.compressedLengths[0] = 0xFFFFFFFFu; }},
        {"huge output", [](ShaderProgramContainer& c) { c.decompressedLengths[0] = 0x7FFFFFFFu; }},
        {"short lengths", [](ShaderProgramContainer& c) { c.decompressedLengths.clear(); }},
        {"short offsets", [](ShaderProgramContainer& c) { c.offsets.clear(); }},
    };
    for (const auto& [what, apply] : breaks)
    {
        ShaderProgramContainer container = good;
        apply(container);
        dynamic_array<uint8_t> blob(kMemShader);
        // Starts non-empty, so the test shows that the blob is cleared and not merely left alone.
        blob.push_back(1);
        DecompressProgramBlob(container, blob);
        EXPECT_TRUE(blob.empty()) << what;
        const uint8_t* data;
        uint32_t length;
        EXPECT_FALSE(GetProgramBlobEntry(blob, 0, data, length)) << what;
    }
}

TEST_F(ShaderProgramBlobTest, EntryLookupStaysInsideTheBlob)
{
    // The layout is a 4-byte count, 16 bytes of table, entry 0 at 20 with 8 bytes and entry 1 at
    // 28 with 4, 32 bytes in all.
    const std::vector<uint8_t> bytes = BuildProgramBlob({Words({1, 2}), Words({3})});
    dynamic_array<uint8_t> blob(kMemShader);
    blob.assign(bytes.data(), bytes.data() + bytes.size());
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(GetProgramBlobEntry(blob, 1, data, length));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(data, blob.data() + 4 + 16 + 8);
    EXPECT_FALSE(GetProgramBlobEntry(blob, 2, data, length));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);

    dynamic_array<uint8_t> broken = blob;
    // 100 entries need 4 + 800 bytes of table, far more than 32.
    broken[0] = 100; // table longer than the blob
    EXPECT_FALSE(GetProgramBlobEntry(broken, 0, data, length));
    broken = blob;
    // Byte 16 is the low byte of entry 1's length: 28 + 5 is 33, one past the end. Only the
    // requested entry is checked, so entry 0 is still found.
    broken[4 + 8 + 4] = 5; // entry 1 runs past the end
    EXPECT_FALSE(GetProgramBlobEntry(broken, 1, data, length));
    EXPECT_TRUE(GetProgramBlobEntry(broken, 0, data, length));
    dynamic_array<uint8_t> empty(kMemShader);
    EXPECT_FALSE(GetProgramBlobEntry(empty, 0, data, length));
}

TEST_F(ShaderProgramBlobTest, MinimalEntryAndTruncations)
{
    const std::vector<uint8_t> minimal = WriteBlobEntry(BlobEntry{});
    // Twelve words: tag, type, four skipped, then keyword count, code length, source map and the
    // channel, buffer and resource counts.
    ASSERT_EQ(minimal.size(), 48u);
    EXPECT_EQ(std::vector<uint8_t>(minimal.begin(), minimal.begin() + 4), Words({0x0C044BEAu}));
    std::unique_ptr<SerializedSubProgram> program = Parse(minimal);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->m_KeywordSet.IsEmpty());
    EXPECT_TRUE(program->m_Code.empty());
    EXPECT_TRUE(program->m_VectorParams.empty() && program->m_ConstantBuffers.empty() &&
                program->m_TextureParams.empty() && program->m_Channels.m_Channels.empty());
    EXPECT_EQ(program->m_BlobIndex, 4294967295u);
    EXPECT_EQ(program->m_ShaderHardwareTier, 3);

    BlobEntry full;
    full.programType = 6;
    full.keywords = {"FOG_EXP", "LONGWORD"}; // 7 and 8 characters
    full.code = TextBytes("abcde");
    full.channels = {{1, 2}};
    full.constantBuffers = {{"$Globals", 0, {{"_A", 0, 0, 4, false, 0, 0}}}, {"CB", 64, {{"_M", 0, 4, 4, true, 0, 0}}}};
    full.resources = {{"_Tex", kResourceTexture, 0, TextureResourceExtra(1, 2)}};
    const std::vector<uint8_t> entry = WriteBlobEntry(full);
    ASSERT_NE(Parse(entry), nullptr);
    LogCapture log;
    // Every shorter length must fail. The last field is a word the parser needs, so even a cut of
    // one byte is noticed.
    for (size_t size = 0; size < entry.size(); ++size)
    {
        std::vector<uint8_t> cut(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(Parse(cut), nullptr) << size;
    }
    std::vector<uint8_t> wrongTag = entry;
    wrongTag[0] ^= 1;
    EXPECT_EQ(Parse(wrongTag), nullptr);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ShaderProgramBlobTest, StringsAndCodeArePaddedToWords)
{
    // Five characters pad to 8 and eight stay at 8, so both entries grow by a 4-byte length and 8
    // bytes of text, to 60.
    for (const char* keyword : {"ABCDE", "ABCDEFGH"})
    {
        BlobEntry entry;
        entry.keywords = {keyword};
        EXPECT_EQ(WriteBlobEntry(entry).size(), 48u + 4 + 8) << keyword;
        std::unique_ptr<SerializedSubProgram> program = Parse(WriteBlobEntry(entry));
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->m_KeywordSet.IsEnabled(GetShaderKeywordMap()->Create(keyword)));
    }
}

TEST_F(ShaderProgramBlobTest, ProgramTypeWithoutParsing)
{
    BlobEntry spirv;
    spirv.programType = 25;
    const std::vector<uint8_t> entry = WriteBlobEntry(spirv);
    // Tag and type end at byte 8, so eight bytes suffice and seven do not.
    EXPECT_EQ(GetSubProgramBlobProgramType(entry.data(), entry.data() + 8), 25);
    EXPECT_EQ(GetSubProgramBlobProgramType(entry.data(), entry.data() + 7), 0);
    const std::vector<uint8_t> other = Words({1, 25});
    EXPECT_EQ(GetSubProgramBlobProgramType(other.data(), other.data() + other.size()), 0);
}

TEST_F(ShaderProgramBlobTest, EntryContents)
{
    BlobEntry entry;
    entry.programType = 6;
    // Must be unknown to the map until Parse runs, or the count below would not grow by one.
    entry.keywords = {"G3_NEVER_SEEN_BEFORE"};
    entry.code = TextBytes("void main() {}");
    entry.sourceMap = 0x100;
    entry.channels = {{1, 5}, {3, 5}, {4, -1}};
    entry.constantBuffers = {{"$Loose", 0, {{"_V", 0, 0, 4, false, 0, 16}, {"_M", 0, 4, 4, true, 2, 32}}}};
    entry.resources = {{"_NoSampler", kResourceTexture, 1, 0xFFFFFF02u},
                       {"_Cube", kResourceTexture, 2, 3 * 256 + 4},
                       {"_Skipped", 7, 9, 9},
                       {"CB", kResourceConstantBufferBinding, 3, 0},
                       {"_Buf", kResourceBuffer, 4, 0},
                       {"_UAV", kResourceUAV, 5, 6}};
    const int before = GetShaderKeywordMap()->GetKeywordCount();
    std::unique_ptr<SerializedSubProgram> program = Parse(WriteBlobEntry(entry));
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(GetShaderKeywordMap()->GetKeywordCount(), before + 1);
    EXPECT_TRUE(program->m_KeywordSet.IsEnabled(GetShaderKeywordMap()->Create("G3_NEVER_SEEN_BEFORE")));
    EXPECT_EQ(program->m_GpuProgramType, 6);
    EXPECT_EQ(std::string(program->m_Code.begin(), program->m_Code.end()), "void main() {}");

    // Channels 1 and 3 both bind target 5 and the later one stays; channel 4 has target -1 and
    // binds nothing.
    ASSERT_EQ(program->m_Channels.m_Channels.size(), 1u);
    EXPECT_EQ(program->m_Channels.m_Channels[0].source, 3);
    EXPECT_EQ(program->m_Channels.m_Channels[0].target, 5);
    // Sources count even when their channel was replaced or dropped: 2 | 8 | 0x10 gives 0x1A, and
    // the stored 0x100 makes it 0x11A.
    EXPECT_EQ(program->m_Channels.m_SourceMap, (1u << 1) | (1u << 3) | (1u << 4) | 0x100u);

    // The only record is record 0, so no buffer appears, yet its parameters are kept.
    EXPECT_TRUE(program->m_ConstantBuffers.empty());
    ASSERT_EQ(program->m_VectorParams.size(), 1u);
    EXPECT_EQ(program->m_VectorParams[0].m_Name, "_V");
    EXPECT_EQ(program->m_VectorParams[0].m_Dim, 4);
    EXPECT_EQ(program->m_VectorParams[0].m_Index, 16);
    ASSERT_EQ(program->m_MatrixParams.size(), 1u);
    EXPECT_EQ(program->m_MatrixParams[0].m_RowCount, 4);
    EXPECT_EQ(program->m_MatrixParams[0].m_ArraySize, 2);

    // 0xFFFFFF02 has all sampler bits set, hence -1 with dimension 2; 3 * 256 + 4 is 772, sampler
    // 3 with dimension 4.
    ASSERT_EQ(program->m_TextureParams.size(), 2u);
    EXPECT_EQ(program->m_TextureParams[0].m_SamplerIndex, -1);
    EXPECT_EQ(program->m_TextureParams[0].m_Dim, 2);
    EXPECT_EQ(program->m_TextureParams[1].m_SamplerIndex, 3);
    EXPECT_EQ(program->m_TextureParams[1].m_Dim, 4);
    // Found although a resource of unknown kind 7 comes before it, so skipping that one kept the
    // reader in step.
    ASSERT_EQ(program->m_ConstantBufferBindings.size(), 1u);
    EXPECT_EQ(program->m_ConstantBufferBindings[0].m_Index, 3);
    ASSERT_EQ(program->m_BufferParams.size(), 1u);
    ASSERT_EQ(program->m_UAVParams.size(), 1u);
    EXPECT_EQ(program->m_UAVParams[0].m_OriginalIndex, 6);
    EXPECT_EQ(program->m_UAVParams[0].m_NameIndex, -1);
}
