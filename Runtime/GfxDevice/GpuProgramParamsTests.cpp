/*
 * Checks the byte stream that GpuProgramParams builds from property sheets, the choice of program
 * types per device, and a few OpenGL helpers. The buffer tests declare parameters, call
 * CommitParams, fill one or two sheets, write the buffer and compare it with expected words. The
 * stream holds value records, closed by 0xFFFF for the globals and again for each constant buffer,
 * then a texture count with its bindings, then buffer records closed by 0xFFFFFFFF. The program
 * type tests instead work on shared state (current device, caps, factories), which their fixture
 * resets after each test.
 */
#include "Runtime/GfxDevice/GpuProgramParams.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Lets the tests address the byte buffer by 32-bit word. The copy avoids reading bytes through a
// wider pointer, and a tail shorter than four bytes is dropped, so a check on the words alone
// would not notice one.
std::vector<uint32_t> Words(const dynamic_array<uint8_t>& buffer)
{
    std::vector<uint32_t> words(buffer.size() / 4);
    std::memcpy(words.data(), buffer.data(), words.size() * 4);
    return words;
}

// Gives the raw bit pattern of a float. Comparing bits lets a NaN equal itself and tells 0.0 from
// -0.0, which a float comparison cannot do.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Adds a texture property by hand: a 32-byte value, zeroed first so that only the id in its
// leading four bytes is set. A failed ASSERT_GE leaves this helper, not the test that called it.
void SetTexture(ShaderPropertySheet& sheet, FastPropertyName name, uint32_t textureId)
{
    const ShaderPropertySheet::AddedProperty added = sheet.AddNewProperty(name, kShaderPropertyTexture, 32, 0, 0);
    ASSERT_GE(added.index, 0);
    std::memset(sheet.GetWritableValueData(added.index), 0, 32);
    std::memcpy(sheet.GetWritableValueData(added.index), &textureId, sizeof(textureId));
}

// Names bind through the registry the player starts before any shader loads.
struct GpuProgramParamsTest : testing::Test
{
    void SetUp() override { ExecutePendingRuntimeStaticInitializers(); }
};

// Takes the renderer as a plain int so that the table-driven test can list renderers by number.
class RendererDevice : public DeviceOnlyTestDevice
{
public:
    explicit RendererDevice(int renderer) { m_Renderer = static_cast<GfxDeviceRenderer>(renderer); }
};

// The device pointer, caps and factories outlive a test, while the devices are often locals of the
// test body. TearDown must therefore drop the pointer and restore the defaults, or the next test
// would start from leftovers.
class GpuProgramTypes : public testing::Test
{
protected:
    void TearDown() override
    {
        SetCurrentGfxDeviceForThread(nullptr);
        GetGraphicsCaps() = GraphicsCaps();
        GetGpuProgramFactories() = GpuProgramFactories();
    }
    void UseDevice(GfxDevice& device) { SetCurrentGfxDeviceForThread(&device); }
    // Replaces the list of program kinds in the caps. The count goes back to zero first, so a
    // second call overwrites the earlier entries instead of appending to them.
    static void SetProgramKinds(std::initializer_list<int> kinds)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.gpuProgramKindCount = 0;
        for (int kind : kinds)
            caps.gpuProgramKinds[caps.gpuProgramKindCount++] = kind;
    }
};
} // namespace

// ---- Parameter buffer

TEST_F(GpuProgramParamsTest, WriteParameterBufferWritesFoundValuesPadsArraysAndClosesEveryBlock)
{
    GpuProgramParams params;
    // Declared with room for 4 elements in the globals (buffer index -1), while the sheet below
    // supplies only 2.
    params.AddVectorParam("w10_Colors", 16, 4, 0, 4, -1, nullptr);
    params.AddValueParam("w10_Missing", 0, 0, 0, 1, 1, -1, 0, nullptr);
    const int filledElsewhere = params.AddConstantBuffer("w10_Elsewhere", 64, 1, kConstantBufferFilledElsewhere, nullptr);
    params.AddVectorParam("w10_InElsewhere", 0, 0, 0, 4, filledElsewhere, nullptr);
    params.AddTextureParam("w10_MissingTex", 0, 0, 2, nullptr);
    params.AddBufferParam("w10_MissingBuffer", 0, 0, nullptr);
    params.CommitParams();

    ShaderPropertySheet sheet(kMemShader);
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    sheet.SetArrayProperty(PropertyName("w10_Colors"), kShaderPropertyVector, values, 16, 2);
    // The sheet does hold a value for this name, but its constant buffer is filled elsewhere, so
    // the value must not appear in the output.
    sheet.SetVector(PropertyName("w10_InElsewhere"), Vector4f(9, 9, 9, 9));

    dynamic_array<uint8_t> buffer;
    params.WriteParameterBuffer(sheet, buffer);

    // The float sorts before the vector, so the vector sits at position 1.
    std::vector<uint32_t> expected = {1u | (2u << 16)};
    // The first word packs the position into the low 16 bits and the element count into the high
    // 16: position 1 with 2 elements gives 0x00020001.
    for (float v : values)
        expected.push_back(Bits(v));
    // Two of the four declared vectors were given, so the other 2 * 4 floats are zeros.
    expected.insert(expected.end(), 8, 0u);
    expected.push_back(0xFFFF); // globals
    expected.push_back(0xFFFF); // the buffer filled elsewhere, nothing else
    expected.push_back(0);      // no texture found
    // Ends the list of buffer parameters; none was found, so no record comes before it.
    expected.push_back(0xFFFFFFFFu);
    EXPECT_EQ(Words(buffer), expected);
    EXPECT_LE(buffer.size(), params.GetMaxBufferSize());
}

TEST_F(GpuProgramParamsTest, FoundTexturesAndBuffersAndConstantBufferValuesAreWritten)
{
    GpuProgramParams params;
    const int cb = params.AddConstantBuffer("w10_Buffer", 80, 3, kConstantBufferOrdinary, nullptr);
    params.AddMatrixParam("w10_Matrix", 0, 0, 0, 4, 4, cb, nullptr);
    // The absent texture and buffer are declared ahead of the found ones. The output then shows
    // that a missing entry is left out and that a found buffer still carries its index in the
    // declared list.
    params.AddTextureParam("w10_Absent", 1, 1, 2, nullptr);
    params.AddTextureParam("w10_Tex", 5, 6, 2, nullptr);
    params.AddBufferParam("w10_Absent2", 0, 0, nullptr);
    params.AddBufferParam("w10_Data", 2, 0, nullptr);
    params.CommitParams();

    ShaderPropertySheet sheet(kMemShader);
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i);
    sheet.SetMatrix(PropertyName("w10_Matrix"), matrix);
    SetTexture(sheet, PropertyName("w10_Tex"), 77);
    sheet.SetComputeBuffer(PropertyName("w10_Data"), 1234);

    dynamic_array<uint8_t> buffer;
    params.WriteParameterBuffer(sheet, buffer);
    const std::vector<uint32_t> words = Words(buffer);
    // In order: end of globals, matrix header, 16 floats, end of the constant buffer, texture
    // count, a 12-byte binding, a buffer index with its 8-byte handle, and the end mark, 27 words
    // in all.
    ASSERT_EQ(words.size(), 1u + 1 + 16 + 1 + 1 + 3 + 3 + 1);
    EXPECT_EQ(words[0], 0xFFFFu); // no globals
    EXPECT_EQ(words[1], 0u | (1u << 16));
    // The matrix data starts at word 2, so its element 5 is word 7.
    EXPECT_EQ(words[2 + 5], Bits(5.0f));
    EXPECT_EQ(words[18], 0xFFFFu);
    EXPECT_EQ(words[19], 1u);
    GfxTextureParam binding;
    std::memcpy(static_cast<void*>(&binding), &words[20], sizeof(binding));
    EXPECT_EQ(binding.texture, TextureID(77));
    EXPECT_EQ(binding.textureUnit, 5);
    EXPECT_EQ(binding.samplerUnit, 6);
    EXPECT_EQ(words[23], 1u); // the second buffer parameter
    // The handle follows a 4-byte index and need not lie on an 8-byte boundary in general, so it
    // is copied out rather than read in place.
    uint64_t handle;
    std::memcpy(&handle, &words[24], sizeof(handle));
    EXPECT_EQ(handle, 1234u);
    EXPECT_EQ(words[26], 0xFFFFFFFFu);
    EXPECT_LE(buffer.size(), params.GetMaxBufferSize());

    // The texture block read back: one binding goes to the device, an empty block does not.
    RecordingTestDevice device;
    // Word 19, at byte 76, is the texture count. Reading consumes that count and one 12-byte
    // binding, so the returned offset is 76 + 16 = 92.
    const size_t textureBlock = 19 * 4;
    EXPECT_EQ(ApplyTextureBindingsFromBuffer(buffer.data(), buffer.size(), textureBlock, device, kShaderFragment),
              textureBlock + 16);
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), kGfxDeviceOpSetTextures), 1);

    device.ClearCalls();
    // A zero count uses up just its own 4 bytes. The word after it is the end mark of the buffer
    // list and is left for the next reader.
    const uint32_t empty[2] = {0, 0xFFFFFFFFu};
    EXPECT_EQ(ApplyTextureBindingsFromBuffer(reinterpret_cast<const uint8_t*>(empty), 8, 0, device, kShaderVertex),
              4u);
    // A count that runs past the buffer is not read.
    const uint32_t truncated[2] = {5, 0};
    // Five bindings would need 60 bytes, but only 4 follow the count. The result equals the offset
    // passed in, and no call reaches the device.
    EXPECT_EQ(ApplyTextureBindingsFromBuffer(reinterpret_cast<const uint8_t*>(truncated), 8, 0, device, kShaderVertex),
              0u);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(GpuProgramParamsTest, PatchedBuffersPatchPerDrawAndMissingValuesAndKeepFixedOnes)
{
    GpuProgramParams params;
    params.AddValueParam("w10p_Fixed", 0, 0, 0, 1, 1, -1, 0, nullptr);
    params.AddVectorParam("w10p_Tint", 4, 4, 0, 4, -1, nullptr);
    params.AddMatrixParam("w10p_Absent", 8, 0, 0, 4, 4, -1, nullptr);
    params.AddTextureParam("w10p_Tex", 3, 5, 2, nullptr);
    params.AddTextureParam("w10p_FixedTex", 1, 1, 2, nullptr);
    params.AddBufferParam("w10p_Buf", 0, 0, nullptr);
    params.AddRandomWriteParam("w10p_Target", 0, 0, 0, nullptr);
    params.CommitParams();

    ShaderPropertySheet perDraw(kMemShader);
    // No parameter has this name, so the float must not lead to a patch; the empty kPatchFloat
    // list below confirms it.
    perDraw.SetFloat(PropertyName("w10p_Other"), 1.0f);
    const float tint[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    perDraw.SetArrayProperty(PropertyName("w10p_Tint"), kShaderPropertyVector, tint, 16, 2);
    SetTexture(perDraw, PropertyName("w10p_Tex"), 77);
    ShaderPropertySheet fixed(kMemShader);
    fixed.SetFloat(PropertyName("w10p_Fixed"), 2.5f);
    fixed.SetVector(PropertyName("w10p_Tint"), Vector4f(9, 9, 9, 9)); // the per-draw sheet wins
    SetTexture(fixed, PropertyName("w10p_FixedTex"), 12);
    fixed.SetComputeBuffer(PropertyName("w10p_Buf"), 44);

    // The order decides the outcome: the sheet at index 0 is the per-draw one, whose values are
    // patched, and it wins over the sheet after it, whose values are baked.
    const ShaderPropertySheet* sheets[] = {&perDraw, &fixed};
    dynamic_array<uint8_t> buffer;
    GpuProgramPatchList patches;
    bool missingRandomWrite = false;
    ASSERT_TRUE(params.WriteParameterBufferWithPatches(sheets, 2, buffer, patches, missingRandomWrite));
    // Neither sheet holds w10p_Target, so the flag is raised even though the write itself
    // succeeds.
    EXPECT_TRUE(missingRandomWrite);
    EXPECT_LE(buffer.size(), params.GetMaxBufferSize());

    // The fixed float is baked and not patched.
    const std::vector<uint32_t> words = Words(buffer);
    ASSERT_GE(words.size(), 2u);
    EXPECT_EQ(words[0], 0u | (1u << 16));
    EXPECT_EQ(words[1], Bits(2.5f));
    EXPECT_TRUE(patches.patches[kPatchFloat].empty());

    // The per-draw vector keeps room for its declared 4 elements and is patched by its index.
    ASSERT_EQ(patches.patches[kPatchVector].size(), 1u);
    const GpuProgramParamPatch& vector = patches.patches[kPatchVector][0];
    EXPECT_EQ(vector.sheetIndex, perDraw.FindVector(PropertyName("w10p_Tint")));
    EXPECT_EQ(vector.nameId, PropertyName("w10p_Tint").index);
    EXPECT_EQ(vector.count, 4);
    // The float's header and value take 8 bytes and the vector's own header 4, so the data starts
    // at byte 12. The patch points at the data, not at the header.
    EXPECT_EQ(vector.offset, 12u);
    // The header carries the declared count of 4 although the sheet holds 2 elements.
    // WriteParameterBuffer differs here: it stores the count it found.
    EXPECT_EQ(words[2], 1u | (4u << 16));
    float written[16];
    std::memcpy(written, buffer.data() + vector.offset, sizeof(written));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(written[i], i < 8 ? tint[i] : 0.0f) << i;

    // The absent matrix is written as zeros and found by name at playback.
    ASSERT_EQ(patches.patches[kPatchMatrix].size(), 1u);
    EXPECT_EQ(patches.patches[kPatchMatrix][0].sheetIndex, -1);
    EXPECT_EQ(patches.patches[kPatchMatrix][0].count, 1);
    // Totals count elements, not patches: a single vector patch of 4 elements adds 4.
    EXPECT_EQ(patches.elementTotals[kPatchVector], 4u);
    EXPECT_EQ(patches.elementTotals[kPatchMatrix], 1u);

    // Both textures are in the block; only the per-draw one is patched, with its units.
    ASSERT_EQ(patches.patches[kPatchTexture].size(), 1u);
    const GpuProgramParamPatch& texture = patches.patches[kPatchTexture][0];
    // The texture unit goes into the low half and the sampler unit into the high half.
    EXPECT_EQ(texture.unitWord, 3u | (5u << 16));
    GfxTextureParam binding;
    std::memcpy(&binding, buffer.data() + texture.offset, sizeof(binding));
    EXPECT_EQ(binding.texture, TextureID(77));
    uint32_t textureCount = 0;
    // Stepping back 4 bytes reaches the count only because w10p_Tex is the first binding in the
    // block.
    std::memcpy(&textureCount, buffer.data() + texture.offset - 4, 4);
    EXPECT_EQ(textureCount, 2u);

    // The buffer comes from the fixed sheet: written, not patched.
    EXPECT_TRUE(patches.patches[kPatchBuffer].empty());
    EXPECT_EQ(words.back(), 0xFFFFFFFFu);
    uint64_t handle = 0;
    // The stream ends with an 8-byte handle and a 4-byte end mark, so the last handle starts 12
    // bytes before the end.
    std::memcpy(&handle, buffer.data() + buffer.size() - 12, sizeof(handle));
    EXPECT_EQ(handle, 44u);

    // A bound random-write target clears the flag; without a per-draw sheet everything is patched.
    fixed.SetComputeBuffer(PropertyName("w10p_Target"), 5);
    // Emptied so that the counts below describe the second write alone.
    patches.Clear();
    // The per-draw slot may be null, but it keeps its place: the fixed sheet must stay at index 1
    // to be treated as fixed.
    const ShaderPropertySheet* none[] = {nullptr, &fixed};
    ASSERT_TRUE(params.WriteParameterBufferWithPatches(none, 2, buffer, patches, missingRandomWrite));
    // The first write left the flag true, so this also shows that the call itself sets it to
    // false.
    EXPECT_FALSE(missingRandomWrite);
    EXPECT_EQ(patches.patches[kPatchVector].size(), 0u); // the fixed sheet's tint is baked
    EXPECT_EQ(patches.PatchCount(), 2u);                 // the matrix and the per-draw texture
}

TEST_F(GpuProgramParamsTest, CommitSortsIntoScalarsVectorsAndMatricesAndBoundsTheBuffer)
{
    GpuProgramParams params;
    params.AddMatrixParam("w10_M", 0, 3, 0, 4, 4, -1, nullptr);
    // One row of four columns, but the matrix flag decides: it lands in the matrix group and takes
    // a full 64 bytes.
    params.AddValueParam("w10_RowMatrix", 0, 0, 0, 1, 4, -1, kValueParamMatrix, nullptr);
    params.AddVectorParam("w10_V4", 0, 0, 0, 4, -1, nullptr);
    // A vector parameter with one component is grouped as a scalar, and its elements take 4 bytes
    // each, so two of them need 8 bytes plus the header.
    params.AddVectorParam("w10_F", 0, 2, 0, 1, -1, nullptr);
    params.AddVectorParam("w10_V2", 0, 0, 0, 2, -1, nullptr);
    params.AddTextureParam("w10_T", 0, 0, 2, nullptr);
    params.AddBufferParam("w10_B", 0, 0, nullptr);
    params.CommitParams();

    const ValueParameterGroups& groups = params.GetValueParams();
    std::vector<int32_t> order;
    for (const ValueParameter& p : groups.params)
        order.push_back(p.nameId);
    // Declaration order was M, RowMatrix, V4, F, V2. The scalar moves to the front, and both the
    // vectors and the matrices come out in reverse of how they were added.
    const std::vector<int32_t> expected = {PropertyName("w10_F").index, PropertyName("w10_V2").index,
                                           PropertyName("w10_V4").index, PropertyName("w10_RowMatrix").index,
                                           PropertyName("w10_M").index};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(groups.scalarCount, 1);
    EXPECT_EQ(groups.vectorCount, 2);
    EXPECT_EQ(groups.matrixCount, 2);
    // (2*4+4) + (16+4) + (16+4) + (64+4) + (3*64+4) + 4 for the group set, 20 per texture,
    // 12 per buffer, 8.
    EXPECT_EQ(params.GetMaxBufferSize(), size_t(12 + 20 + 20 + 68 + 196 + 4 + 20 + 12 + 8));

    // Oversized properties are cut to the declared size, so the bound holds.
    ShaderPropertySheet sheet(kMemShader);
    // 1024 floats are more than any call below needs: 40 vectors or 10 matrices come to 160
    // floats.
    std::vector<float> many(64 * 16, 1.0f);
    sheet.SetArrayProperty(PropertyName("w10_F"), kShaderPropertyFloat, many.data(), 4, 40);
    sheet.SetArrayProperty(PropertyName("w10_V2"), kShaderPropertyVector, many.data(), 16, 40);
    sheet.SetVector(PropertyName("w10_V4"), Vector4f(1, 1, 1, 1));
    sheet.SetArrayProperty(PropertyName("w10_RowMatrix"), kShaderPropertyMatrix, many.data(), 64, 10);
    sheet.SetArrayProperty(PropertyName("w10_M"), kShaderPropertyMatrix, many.data(), 64, 10);
    SetTexture(sheet, PropertyName("w10_T"), 3);
    sheet.SetComputeBuffer(PropertyName("w10_B"), 4);
    dynamic_array<uint8_t> buffer;
    params.WriteParameterBuffer(sheet, buffer);
    // The values use their whole share of the bound, 320 bytes. A count and a binding add 4 + 12,
    // a buffer record and the end mark 12 + 4, giving 352 against a bound of 360.
    EXPECT_EQ(buffer.size(), size_t(12 + 20 + 20 + 68 + 196 + 4) + 4 + 12 + 12 + 4);
    EXPECT_LE(buffer.size(), params.GetMaxBufferSize());
}

TEST_F(GpuProgramParamsTest, PerDrawNamesGoToTheSlotsAndHoldersGetOrdinaryIds)
{
    GpuProgramParamsHolder holder;
    GpuProgramParams& params = holder.GetParams();
    // This name is recognised as a per-draw matrix, so only its slot is filled: no value parameter
    // is added and the holder gets no id.
    params.AddMatrixParam("glstate_matrix_mvp", 12, 0, 0, 4, 4, -1, &holder);
    EXPECT_TRUE(params.GetValueParams().params.empty());
    EXPECT_EQ(params.GetPerDrawMatrixSlots().GetSlot(kShaderInstanceMatMatrixMVP).location, 12);
    EXPECT_EQ(params.GetPerDrawMatrixSlots().GetSlot(kShaderInstanceMatMatrixMVP).rowCount, 4);
    EXPECT_TRUE(holder.GetPropertyIds().empty());

    params.AddVectorParam("w10_Ordinary", 0, 0, 0, 4, -1, &holder);
    params.AddVectorParam("nimbo_LightColor0", 0, 0, 0, 4, -1, &holder); // built-in vector id
    params.AddTextureParam("<noninit>", 0, 0, 2, &holder);               // id -1
    params.AddTextureParam("w10_Ordinary", 0, 0, 2, &holder);            // registered once
    // All four are stored as parameters, two values and two textures, yet the holder lists a
    // single id: the built-in and the -1 are kept out, and the repeated name is not added again.
    EXPECT_EQ(params.GetValueParams().params.size(), 2u);
    EXPECT_EQ(params.GetTextureParams().size(), 2u);
    ASSERT_EQ(holder.GetPropertyIds().size(), 1u);
    EXPECT_EQ(holder.GetPropertyIds()[0], PropertyName("w10_Ordinary").index);
}

// ---- Program types

TEST_F(GpuProgramTypes, TheNullDeviceTakesEveryType)
{
    GfxDevice* device = CreateNullGfxDevice();
    UseDevice(*device);
    // A result of 0 means the type is accepted.
    for (int type = 0; type <= 30; ++type)
        EXPECT_EQ(CheckGpuProgramType(type), 0) << type;
    // The thread's pointer is cleared before the device is deleted, so it does not outlive its
    // target.
    SetCurrentGfxDeviceForThread(nullptr);
    NIMBO_DELETE(device, kMemGfxDevice);
}

TEST_F(GpuProgramTypes, EachDeviceTakesItsOwnTypes)
{
    struct Case
    {
        int renderer;
        int featureLevel;
        int type;
        int expected;
    };
    // Each row is renderer, feature level, type and expected result, where 1 means refused. For
    // renderer 2 the level decides: type 13 is accepted at level 2 and refused at level 3, where
    // 22 is accepted.
    const Case cases[] = {
        {17, 0, 6, 0},  {17, 0, 2, 1},  {17, 0, 9, 1},  {17, 0, 25, 1}, {17, 0, 1, 1}, {17, 0, 23, 1},
        {17, 0, 24, 1}, {17, 0, 26, 0}, {8, 0, 7, 0},   {1, 0, 9, 0},   {1, 0, 12, 0}, {1, 0, 13, 1},
        {2, 2, 13, 0},  {2, 2, 15, 1},  {2, 3, 13, 1},  {2, 3, 22, 0},  {14, 0, 17, 0}, {18, 0, 19, 0},
        {18, 0, 13, 1}, {21, 0, 25, 0}, {21, 0, 6, 1},
    };
    // On renderer 17 the listed type 6 passes and the unlisted 2 is refused. The list is not the
    // whole rule, though: 26 passes there without being listed, and 6 is refused on renderer 21.
    SetProgramKinds({6, 7, 8});
    for (const Case& c : cases)
    {
        RendererDevice device(c.renderer);
        UseDevice(device);
        // The caps are shared, so the level is set again for each row; otherwise a row would run
        // with the level of the one before.
        GetGraphicsCaps().d3d11FeatureLevel = c.featureLevel;
        EXPECT_EQ(CheckGpuProgramType(c.type), c.expected)
            << "renderer " << c.renderer << " level " << c.featureLevel << " type " << c.type;
    }
}

TEST_F(GpuProgramTypes, CreationLogsUnknownTypesAndHandsOutProgramsThatFailedToBuild)
{
    RendererDevice device(kGfxRendererOpenGLCore);
    UseDevice(device);
    SetProgramKinds({6, 7, 8});
    CreateGpuProgramOutput output;
    {
        // Scoped so that this capture ends, with its one expected error, before the quiet capture
        // below begins.
        LogCapture capture;
        EXPECT_EQ(device.CreateGpuProgram(26, GpuProgramSource("x", 1), output), nullptr);
        const std::vector<LogCapture::Entry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].text, "GpuProgram creation error: shader program type is unrecognised. You might have "
                                   "a precompiled shader asset from an old Nimbo version.");
    }
    // No OpenGL program classes installed yet, and nothing for the other families here.
    LogCapture quiet;
    // Type 6 is in the caps list, but without a factory the result is still null. None of these
    // types may log, which the check on quiet at the end covers.
    for (int type : {1, 6, 9, 15, 23, 25})
        EXPECT_EQ(device.CreateGpuProgram(type, GpuProgramSource("x", 1), output), nullptr) << type;

    // Stands in for a program whose build failed: it exists as an object but reports itself as
    // unsupported.
    class FailedProgram : public GpuProgram
    {
    public:
        FailedProgram() { SetNotSupported(); }
        void ApplyGpuProgram(const GpuProgramParams&, const uint8_t*) override {}
    };
    // Static so that the lambda, which captures nothing, can reach it. It is reset by hand because
    // a static keeps its value if the test runs again in the same process.
    static int s_Asked;
    s_Asked = 0;
    GetGpuProgramFactories().openGL = [](int, const GpuProgramSource&, CreateGpuProgramOutput&) -> GpuProgram* {
        ++s_Asked;
        return NIMBO_NEW(FailedProgram, kMemGfxDevice);
    };
    // Refused before the factory is asked, which is why s_Asked ends at 1 after two requests.
    EXPECT_EQ(device.CreateGpuProgram(2, GpuProgramSource("x", 1), output), nullptr); // not in the caps list
    GpuProgram* program = device.CreateGpuProgram(7, GpuProgramSource("x", 1), output);
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(s_Asked, 1);
    // The caller owns the returned program, even a failed one, and frees it under the label it was
    // allocated with.
    NIMBO_DELETE(program, kMemGfxDevice);
    EXPECT_TRUE(quiet.Entries().empty());
}

// ---- OpenGL helpers

TEST(GpuProgramGLHelpers, UniformLayoutGivesFloatOffsetsAndMarksNewValuesNeverSet)
{
    GpuProgramParams params;
    params.AddVectorParam("w10_A", 0, 3, 0, 4, -1, nullptr);
    params.AddMatrixParam("w10_B", 0, 0, 0, 4, 4, -1, nullptr);
    const int cb = params.AddConstantBuffer("w10_CB", 16, 0, kConstantBufferOrdinary, nullptr);
    params.AddVectorParam("w10_C", 0, 0, 0, 1, cb, nullptr);
    params.CommitParams();

    dynamic_array<float> values;
    // Two values exist beforehand, to show that growing the array keeps them and marks only the
    // added ones.
    values.resize_initialized(2, 1.0f);
    dynamic_array<int32_t> offsets;
    ComputeUniformLayout(values, offsets, params);
    ASSERT_EQ(offsets.size(), 3u);
    // Offsets count floats: 3 vectors take 12, the matrix 16 more, so the scalar in the constant
    // buffer sits at 28 and the total is 29.
    EXPECT_EQ(offsets[0], 0);
    EXPECT_EQ(offsets[1], 12);
    EXPECT_EQ(offsets[2], 28);
    ASSERT_EQ(values.size(), 29u);
    EXPECT_EQ(values[1], 1.0f);
    // The marker is a NaN, which compares unequal to every float, itself included, so the check
    // has to go through Bits.
    for (size_t i = 2; i < values.size(); ++i)
        EXPECT_EQ(Bits(values[i]), 0x7FC00000u) << i;
}

TEST(GpuProgramGLHelpers, ArrayUniformNames)
{
    struct Case
    {
        const char* name;
        int arraySize;
        bool flag;
        bool answer;
    };
    // The flag reports a trailing "[0]", while the answer is also true for a plain name with an
    // array size above 1. A bare "[0]" has no name before it and fails both.
    const Case cases[] = {
        {"x[0]", 1, true, true}, {"x", 1, false, false}, {"x", 4, false, true},
        {"[0]", 1, false, false}, {"x[1]", 1, false, false}, {"", 0, false, false},
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected value, so a function that left the flag unwritten
        // would fail.
        bool flag = !c.flag;
        EXPECT_EQ(IsArrayUniformName(c.name, std::strlen(c.name), c.arraySize, &flag), c.answer) << c.name;
        EXPECT_EQ(flag, c.flag) << c.name;
    }
}

TEST(GpuProgramGLHelpers, ExtractIfdefBlock)
{
    struct Case
    {
        const char* source;
        const char* block;
        const char* rest;
    };
    // The rows cover the edge cases: the name must match as a whole word, inner conditionals stay
    // in the block with their own #endif, repeated blocks are joined, and an unclosed block runs
    // to the end of the source. A directive without a line end is not taken as a block.
    const Case cases[] = {
        {"a\n#ifdef VERTEX\nv\n#endif\nb\n", "v\n", "a\nb\n"},
        {"#ifdef VERTEXFOO\nx\n#endif\n", "", "#ifdef VERTEXFOO\nx\n#endif\n"},
        {"#ifdef VERTEX\n#if A\n#ifdef B\ni\n#endif\n#endif\nv\n#endif\nr", "#if A\n#ifdef B\ni\n#endif\n#endif\nv\n",
         "r"},
        {"#ifdef VERTEX\n1\n#endif\nmid\n#ifdef FRAGMENT\nf\n#endif\n#ifdef VERTEX\n2\n#endif\n", "1\n2\n",
         "mid\n#ifdef FRAGMENT\nf\n#endif\n"},
        {"s\n#ifdef VERTEX\nopen\n#if X\n", "open\n#if X\n", "s\n"},
        {"#ifdef VERTEX", "", "#ifdef VERTEX"},
        {"#ifdef VERTEX\t\nv\n#endif", "v\n", ""},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        // Both outputs start with old text, so the test fails if the function appends to them or
        // leaves them alone.
        core::string block("stale");
        core::string rest("stale");
        ExtractIfdefBlock(block, "VERTEX", core::string(c.source), &rest);
        EXPECT_EQ(block, c.block) << c.source;
        EXPECT_EQ(rest, c.rest) << c.source;
    }
    core::string block;
    // The remaining source is optional; null asks for the block alone.
    ExtractIfdefBlock(block, "VERTEX", core::string("#ifdef VERTEX\nv\n#endif\n"), nullptr);
    EXPECT_EQ(block, "v\n");
}
