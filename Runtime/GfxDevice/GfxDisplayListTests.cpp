// Display lists captured on a device client and played again with other property sheets, on a
// client without a worker (played on the calling thread) and on a threaded one (played by the
// worker thread), in front of a recording real device.
#include "Runtime/GfxDevice/GfxDisplayList.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestDeadline.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <ostream>
#include <vector>

namespace
{
struct VertexProgram : GpuProgram
{
    VertexProgram() { m_Stage = kShaderVertex; }
    void ApplyGpuProgram(const GpuProgramParams&, const uint8_t*) override {}
};

// Keeps the vertex stage's parameter bytes of every program set the worker hands over.
class ListDevice : public RecordingGfxDevice
{
public:
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParams* const*,
                              const uint8_t* const* buffers) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (programs[kShaderVertex] != nullptr && buffers[kShaderVertex] != nullptr)
        {
            // The first value group entry: its word, then the vector elements.
            uint32_t word = 0;
            std::memcpy(&word, buffers[kShaderVertex], 4);
            std::vector<float> values((word >> 16) * 4);
            std::memcpy(values.data(), buffers[kShaderVertex] + 4, values.size() * 4);
            vertexValues.push_back(values);
        }
    }
    std::vector<std::vector<float>> Values()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return vertexValues;
    }

    std::mutex mutex;
    std::vector<std::vector<float>> vertexValues;
};

ListDevice* s_Device = nullptr;

struct DisplayListMode
{
    const char* name;
    uint32_t flags;
};
void PrintTo(const DisplayListMode& mode, std::ostream* out)
{
    *out << mode.name;
}
const DisplayListMode kModes[] = {{"without worker", 0}, {"threaded", kGfxCreateThreaded}};

class GfxDeviceClientDisplayList : public testing::TestWithParam<DisplayListMode>
{
protected:
    void SetUp() override
    {
        GetGfxDeviceFactories().createNull = []() -> GfxDevice*
        {
            s_Device = NIMBO_NEW(ListDevice, kMemGfxDevice);
            return s_Device;
        };
        testing::internal::CaptureStdout();
        m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererNull, GetParam().flags));
        testing::internal::GetCapturedStdout();
        ASSERT_NE(m_Client, nullptr);
        m_Current = new ScopedCurrentGfxDevice(*m_Client);
        m_Params.AddVectorParam("w12_Color", 0, 0, 0, 4, -1, nullptr);
        m_Params.CommitParams();
        m_Stages.programs[kShaderVertex] = &m_Program;
        m_Stages.params[kShaderVertex] = &m_Params;
    }
    void TearDown() override
    {
        delete m_Current;
        if (m_Client != nullptr)
            NIMBO_DELETE(m_Client, kMemGfxDevice);
        ResetGfxDeviceFactories();
        SetExecutingGfxDevice(nullptr);
        SetGfxThreadingMode(0);
    }
    // Everything recorded so far has reached the real device.
    void Sync() { m_Client->FinishRendering(); }

    // A capture of the program set whose colour comes from the sheet.
    GfxDisplayList* CaptureColorPass(const ShaderPropertySheet& sheet)
    {
        EXPECT_TRUE(m_Client->BeginRecording());
        m_Client->SetShadersMainThread(&m_Stages, &sheet, nullptr);
        GfxDisplayList* list = nullptr;
        EXPECT_TRUE(m_Client->EndRecording(&list, &sheet));
        return list;
    }

    GfxDeviceClient* m_Client = nullptr;
    ScopedCurrentGfxDevice* m_Current = nullptr;
    VertexProgram m_Program;
    GpuProgramParams m_Params;
    ClientShaderStagePrograms m_Stages;
};

std::vector<float> Color(float r, float g, float b, float a)
{
    return {r, g, b, a};
}
} // namespace

TEST_P(GfxDeviceClientDisplayList, OneCaptureDrawsWithEachSheetsColourInTurn)
{
    GfxTestDeadline deadline("GfxDeviceClientDisplayList");
    ShaderPropertySheet red(kMemTempAlloc), green(kMemTempAlloc), blue(kMemTempAlloc), other(kMemTempAlloc);
    red.SetVector(PropertyName("w12_Color"), Vector4f(1, 0, 0, 1));
    green.SetVector(PropertyName("w12_Color"), Vector4f(0, 1, 0, 1));
    // Another layout: the colour sits at another index and is found by its name.
    blue.SetFloat(PropertyName("w12_Unrelated"), 7);
    blue.SetVector(PropertyName("w12_Before"), Vector4f(9, 9, 9, 9));
    blue.SetVector(PropertyName("w12_Color"), Vector4f(0, 0, 1, 1));
    other.SetFloat(PropertyName("w12_Unrelated"), 7);

    GfxDisplayList* list = CaptureColorPass(red);
    ASSERT_NE(list, nullptr);
    list->Call(&green);
    list->Call(&blue);
    list->Call(&other); // no colour at all: zeros
    Sync();
    const std::vector<std::vector<float>> expected = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1),
                                                      Color(0, 0, 0, 0)};
    EXPECT_EQ(s_Device->Values(), expected);
    // The capture went through the stream only: the device saw no direct program set.
    EXPECT_EQ(s_Device->CountOf("SetShadersMainThread"), 0u);
    EXPECT_EQ(list->GetRefCount(), 1);
    list->Release();
}

// A material's pass recorded with the global sheet beside it: a value of the material's own is
// kept as recorded (a change to the material drops the recording), a value the material lacks
// comes from the global sheet each call is given.
TEST_P(GfxDeviceClientDisplayList, AMaterialsOwnValuesStayAndTheGlobalSheetsArePlayedEachTime)
{
    GfxTestDeadline deadline("GfxDeviceClientDisplayList");
    ShaderPropertySheet red(kMemTempAlloc), empty(kMemTempAlloc), green(kMemTempAlloc), blue(kMemTempAlloc);
    red.SetVector(PropertyName("w12_Color"), Vector4f(1, 0, 0, 1));
    empty.SetFloat(PropertyName("w12_Unrelated"), 7);
    green.SetVector(PropertyName("w12_Color"), Vector4f(0, 1, 0, 1));
    blue.SetVector(PropertyName("w12_Color"), Vector4f(0, 0, 1, 1));
    for (const ShaderPropertySheet* material : {&red, &empty})
    {
        ASSERT_TRUE(m_Client->BeginRecording());
        m_Client->SetShadersMainThread(&m_Stages, material, &green);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(m_Client->EndRecording(&list, &green));
        ASSERT_NE(list, nullptr);
        list->Call(&blue);
        list->Release();
    }
    Sync();
    const std::vector<std::vector<float>> expected = {Color(1, 0, 0, 1), Color(1, 0, 0, 1), Color(0, 1, 0, 1),
                                                      Color(0, 0, 1, 1)};
    EXPECT_EQ(s_Device->Values(), expected);
}

TEST_P(GfxDeviceClientDisplayList, AShortArrayFillsTheRecordAndZeroesTheRest)
{
    GfxTestDeadline deadline("GfxDeviceClientDisplayList");
    GpuProgramParams params;
    params.AddVectorParam("w12_Colors", 0, 4, 0, 4, -1, nullptr);
    params.CommitParams();
    m_Stages.params[kShaderVertex] = &params;
    ShaderPropertySheet capture(kMemTempAlloc), played(kMemTempAlloc);
    const float four[16] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
    capture.SetArrayProperty(PropertyName("w12_Colors"), kShaderPropertyVector, four, 16, 4);
    const float two[8] = {5, 6, 7, 8, 9, 10, 11, 12};
    played.SetArrayProperty(PropertyName("w12_Colors"), kShaderPropertyVector, two, 16, 2);
    GfxDisplayList* list = CaptureColorPass(capture);
    ASSERT_NE(list, nullptr);
    list->Call(&played);
    Sync();
    const std::vector<std::vector<float>> values = s_Device->Values();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], std::vector<float>(four, four + 16));
    const std::vector<float> expected = {5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(values[1], expected);
    list->Release();
}

// A list of more commands than the worker reads between two releases of its stream, played
// again and again: the client without a worker thread plays it with no stream of its own to
// release.
TEST_P(GfxDeviceClientDisplayList, ALongListPlaysAgainAndAgain)
{
    GfxTestDeadline deadline("GfxDeviceClientDisplayList");
    ASSERT_TRUE(m_Client->BeginRecording());
    for (int i = 0; i < 300; ++i)
        m_Client->SetViewport(RectInt{0, 0, i + 1, i + 1});
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(m_Client->EndRecording(&list, nullptr));
    ASSERT_NE(list, nullptr);
    // Every count of commands between two releases falls on the list's end at some play.
    for (int i = 0; i < 300; ++i)
        list->Call(nullptr);
    Sync();
    list->Release();
    SUCCEED();
}

TEST_P(GfxDeviceClientDisplayList, AFailedCaptureTakesEffectOnceAndIsNotKept)
{
    GfxTestDeadline deadline("GfxDeviceClientDisplayList");
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetVector(PropertyName("w12_Color"), Vector4f(1, 2, 3, 4));
    ASSERT_TRUE(m_Client->BeginRecording());
    EXPECT_FALSE(m_Client->BeginRecording()); // captures do not nest
    m_Client->SetShadersMainThread(&m_Stages, &sheet, nullptr);
    const std::vector<uint8_t> pixels(64, 3);
    m_Client->UploadTexture2D(TextureID(5), kTexDim2D, pixels.data(), pixels.size(), 4, 4, kTexFormatRGBA32, 1, 0,
                              0, 0);
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(this);
    EXPECT_FALSE(m_Client->EndRecording(&list, &sheet));
    EXPECT_EQ(list, nullptr);
    Sync();
    EXPECT_EQ(s_Device->CountOf("UploadTexture2D"), 1u);
    EXPECT_EQ(s_Device->Values().size(), 1u);
    EXPECT_FALSE(m_Client->IsCapturing());
    EXPECT_EQ(m_Client->IsSerializing(), m_Client->IsThreadedClient());

    // Each other operation that cannot be kept fails the capture the same way.
    const std::vector<uint8_t> bytes(16, 1);
    using Step = void (*)(GfxDeviceClient&, const std::vector<uint8_t>&);
    const Step failing[] = {
        [](GfxDeviceClient& c, const std::vector<uint8_t>&) { c.CreateSparseTexture(TextureID(6), 64, 64, kTexFormatRGBA32, 1, 0); },
        [](GfxDeviceClient& c, const std::vector<uint8_t>& b) { c.SetComputeBufferData(ComputeBufferID(3), b.data(), b.size()); },
        [](GfxDeviceClient& c, const std::vector<uint8_t>&) { c.DestroyGpuProgram(nullptr); },
    };
    for (Step step : failing)
    {
        ASSERT_TRUE(m_Client->BeginRecording());
        step(*m_Client, bytes);
        GfxDisplayList* failed = nullptr;
        EXPECT_FALSE(m_Client->EndRecording(&failed, nullptr));
        EXPECT_EQ(failed, nullptr);
    }
    Sync();
}

TEST_P(GfxDeviceClientDisplayList, CallsTakeTheListsStageFlagsAndStencilBits)
{
    GfxTestDeadline deadline("GfxDeviceClientDisplayList");
    ShaderPropertySheet sheet(kMemTempAlloc);
    ASSERT_TRUE(m_Client->BeginRecording());
    m_Client->SetShadersMainThread(&m_Stages, &sheet, nullptr);
    m_Client->SetStencilRefBits(0x5A);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(m_Client->EndRecording(&list, &sheet));
    ClientShaderStagePrograms none;
    m_Client->SetShadersMainThread(&none, &sheet, nullptr);
    m_Client->SetStencilRefBits(0);
    EXPECT_FALSE(m_Client->IsShaderStageActive(kShaderVertex));
    list->Call(&sheet);
    EXPECT_TRUE(m_Client->IsShaderStageActive(kShaderVertex));
    EXPECT_EQ(m_Client->GetCurrentContext().stencilRefBits, 0x5A);
    Sync();
    list->Release();
}

TEST_P(GfxDeviceClientDisplayList, NestingRunsFourDeepAndRefusesTheFifthInStep)
{
    GfxTestDeadline deadline("GfxDeviceClientDisplayList");
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetVector(PropertyName("w12_Color"), Vector4f(1, 1, 1, 1));
    std::vector<GfxDisplayList*> lists;
    lists.push_back(CaptureColorPass(sheet)); // level 1
    LogCapture log;
    for (int level = 2; level <= 5; ++level)
    {
        ASSERT_TRUE(m_Client->BeginRecording());
        m_Client->SetViewport(RectInt{0, 0, level, level});
        lists.back()->Call(&sheet);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(m_Client->EndRecording(&list, &sheet));
        lists.push_back(list);
    }
    Sync();
    // Creating level 5 played it at once: its innermost list was refused.
    std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Display list nesting deeper than 4 levels is not supported");

    s_Device->ClearCalls();
    s_Device->vertexValues.clear();
    lists[3]->Call(&sheet); // four levels
    m_Client->SetViewport(RectInt{0, 0, 99, 99});
    Sync();
    EXPECT_EQ(s_Device->Values().size(), 1u);
    std::vector<RecordingGfxDevice::Call> viewports = s_Device->CallsOf("SetViewport");
    ASSERT_EQ(viewports.size(), 4u);

    s_Device->ClearCalls();
    s_Device->vertexValues.clear();
    lists[4]->Call(&sheet); // five levels: the innermost is skipped, the rest plays
    m_Client->SetViewport(RectInt{0, 0, 99, 99});
    Sync();
    EXPECT_EQ(s_Device->Values().size(), 0u);
    EXPECT_EQ(s_Device->CountOf("SetViewport"), 5u); // four levels and the command after them
    entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].text, "Display list nesting deeper than 4 levels is not supported");

    // Every playback gave its references back: each list is held by its creator and the list
    // that calls it.
    for (size_t i = 0; i < lists.size(); ++i)
        EXPECT_EQ(lists[i]->GetRefCount(), i + 1 < lists.size() ? 2 : 1) << i;
    for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        (*it)->Release();
}

INSTANTIATE_TEST_SUITE_P(GfxDeviceClient, GfxDeviceClientDisplayList, testing::ValuesIn(kModes),
                         [](const testing::TestParamInfo<DisplayListMode>& info) {
                             return info.param.flags == 0 ? std::string("WithoutWorker")
                                                          : std::string("Threaded");
                         });

TEST(GfxDeviceClientDisplayListPatches, BuiltinRecordsTakeTheDevicesValues)
{
    RecordingGfxDevice device;
    device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(3), Vector4f(1, 2, 3, 4));
    device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(4), Vector4f(5, 6, 7, 8));
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i);
    device.GetBuiltinParamValues().SetMatrixParam(BuiltinShaderMatrixParam(2), matrix);

    GpuProgramPatchList patches;
    GpuProgramParamPatch patch;
    patch.nameId = int32_t(0x40000000u | 3u);
    patch.count = 1;
    patch.offset = 0;
    patches.patches[kPatchFloat].push_back(patch);
    patch.count = 2;
    patch.offset = 4;
    patches.patches[kPatchVector].push_back(patch);
    patch.nameId = int32_t(0x80000000u | 2u);
    patch.count = 1;
    patch.offset = 36;
    patches.patches[kPatchMatrix].push_back(patch);
    const std::vector<uint8_t> bytes(104, 0xEE);
    const bool stages[kShaderTypeCount] = {};
    auto* list = NIMBO_NEW(GfxDisplayList, kMemGfxDevice, bytes.data(), bytes.size(), patches, false, stages, 0);
    for (int kind = 0; kind < 3; ++kind)
    {
        std::vector<uint8_t> values(list->PatchValueBytes(kind));
        list->FillPatchValues(kind, nullptr, device, values.data());
        list->ApplyPatchValues(kind, values.data());
    }
    float played[25];
    std::memcpy(played, list->GetData(), sizeof(played));
    const float expected[25] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(played[i], expected[i]) << i;
    EXPECT_EQ(list->GetData()[100], 0xEE); // past the last record
    list->Release();
}

// Calls whose patched values fill the ring many times over between two of the worker's periodic
// releases, on a small ring: the worker releases what it has read before it waits for the next
// values, or the client waiting for ring space and the worker waiting for those values wait on
// each other.
TEST(GfxDeviceClientDisplayListRing, LargePatchedValuesNeverWaitOnEachOther)
{
    GfxTestDeadline deadline("GfxDeviceClientDisplayListRing");
    GetGfxDeviceFactories().createNull = []() -> GfxDevice*
    {
        s_Device = NIMBO_NEW(ListDevice, kMemGfxDevice);
        return s_Device;
    };
    SetGfxThreadingMode(1);
    constexpr uint32_t kRing = 16384;
    auto* client = NIMBO_NEW(GfxDeviceClient, kMemGfxDevice, true, kGfxCreateThreaded, kRing);
    auto* worker = NIMBO_NEW(GfxDeviceWorker, kMemGfxDevice, *client);
    GfxDevice* real = worker->Startup(kGfxRendererNull, false, false);
    ASSERT_NE(real, nullptr);
    client->SetWorker(worker);
    client->SetRealDevice(real);
    worker->StartThread();
    {
        ScopedCurrentGfxDevice current(*client);
        VertexProgram program;
        GpuProgramParams params;
        params.AddVectorParam("w12_Colors", 0, 128, 0, 4, -1, nullptr); // 2 KiB of values a call
        params.CommitParams();
        ClientShaderStagePrograms stages;
        stages.programs[kShaderVertex] = &program;
        stages.params[kShaderVertex] = &params;
        ShaderPropertySheet sheet(kMemTempAlloc);
        const std::vector<float> colors(128 * 4, 0.5f);
        sheet.SetArrayProperty(PropertyName("w12_Colors"), kShaderPropertyVector, colors.data(), 16, 128);
        ASSERT_TRUE(client->BeginRecording());
        client->SetShadersMainThread(&stages, &sheet, nullptr);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client->EndRecording(&list, &sheet));
        ASSERT_NE(list, nullptr);
        constexpr int kCalls = 200;
        for (int i = 0; i < kCalls; ++i)
            list->Call(&sheet);
        client->FinishRendering();
        EXPECT_EQ(s_Device->Values().size(), size_t(kCalls + 1));
        list->Release();
    }
    NIMBO_DELETE(client, kMemGfxDevice);
    ResetGfxDeviceFactories();
    SetExecutingGfxDevice(nullptr);
    SetGfxThreadingMode(0);
}
