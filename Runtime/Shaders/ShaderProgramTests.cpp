/*
 * Checks how serialized shader records become variants, how a program picks among those variants,
 * and when the device programs behind them are made and dropped. Each test calls Use first, which
 * puts a fresh ProgramTestDevice in place as the current device. Record then builds a serialized
 * record and CreateSubProgramFromSerialized turns it into a variant, or the Program helper builds
 * variants directly from keyword sets. Device programs come later through EnsureGpuProgram or a
 * lookup, and the device's counters and lastSource show what reached it. Log text is compared in
 * full, so a changed message fails here.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderProgramBlob.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Type 0 is a program type every renderer accepts, so records can play any renderer.
constexpr int kAnyProgramType = 0;
// Programs of this type come back from the test device marked unusable.
constexpr int kUnusableProgramType = 30;

// A recording device whose programs can report themselves as not supported, and which counts
// programs made and destroyed. Tests read its public members directly.
class ProgramTestDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;

    // Applying does nothing, since these tests only look at creation, choice and destruction.
    class Program : public GpuProgram
    {
    public:
        void ApplyGpuProgram(const GpuProgramParams&, const uint8_t*) override {}
        // Gives the device a public way to the base class's not-supported state.
        void MarkUnusable() { SetNotSupported(); }
    };

    GpuProgram* CreateGpuProgram(int programType, const GpuProgramSource& source,
                                 CreateGpuProgramOutput& output) override
    {
        // Recorded, then the null device's program is swapped for ours, which can be marked. The
        // record is a plain vector and programs are made from several threads at once.
        GpuProgram* recorded = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_RecordLock);
            recorded = RecordingGfxDevice::CreateGpuProgram(programType, source, output);
        }
        // The recorded program goes back under the label it was made with, while ours comes from
        // plain new. The two must not be mixed up when they are freed.
        if (recorded != nullptr)
            NIMBO_DELETE(recorded, kMemGfxDevice);
        auto* program = new Program();
        // Marked before it is returned, so the first support check a caller makes already sees the
        // failure.
        if (programType == kUnusableProgramType)
            program->MarkUnusable();
        {
            // The lock is taken again only for the copy. The bytes are copied because a variant
            // drops its code once its program exists, and the tests compare them after that.
            std::lock_guard<std::mutex> lock(m_RecordLock);
            const auto* bytes = static_cast<const uint8_t*>(source.data);
            lastSource.assign(bytes, bytes + source.size);
        }
        created.fetch_add(1);
        return program;
    }
    // Naming goes into the same record as creation, so it takes the same lock.
    void SetGpuObjectName(void* object, const char* name) override
    {
        std::lock_guard<std::mutex> lock(m_RecordLock);
        RecordingGfxDevice::SetGpuObjectName(object, name);
    }
    // Not recorded: the null device would free it with its own label.
    void DestroyGpuProgram(GpuProgram* program) override
    {
        // Counted so that created minus destroyed gives the number of programs still alive.
        destroyed.fetch_add(1);
        delete program;
    }

    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
    // Source bytes of the latest program only; each creation overwrites them.
    std::vector<uint8_t> lastSource;

private:
    // Guards the base class's record and lastSource. The two counters are atomic and need no lock.
    std::mutex m_RecordLock;
};

// Builds a set from keyword bit numbers; an empty list gives the empty set, which stands for a
// variant without keywords.
ShaderKeywordSet KeywordsShaderProgram(std::initializer_list<int> bits)
{
    ShaderKeywordSet set;
    for (int bit : bits)
        set.Enable(bit);
    return set;
}

// The smallest record the tests need: a type and a keyword set. Blob index, tier, channels and
// parameters keep their defaults until a test sets them.
SerializedSubProgram Record(const ShaderKeywordSet& keywords, int programType = kAnyProgramType)
{
    SerializedSubProgram record;
    record.m_GpuProgramType = programType;
    record.m_KeywordSet = keywords;
    return record;
}

// The null device's leftover programs are not ours to free; every program here comes from
// the test device, which frees what it destroys.
class ShaderProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        ExecutePendingRuntimeStaticInitializers();
        InitBuiltinShaderParamNames();
        // Warnings that are logged once would stay silent if an earlier test had already caused
        // them, and the log counts below would then depend on test order.
        ClearLoggedOnceMessages();
    }

    // Can be called again within one test, as the table-driven tests do for each row. Variants
    // made on the old device must be gone by then.
    void Use(GfxDeviceRenderer renderer, const GraphicsCaps& caps = DefaultCaps())
    {
        // The old device puts back the capabilities it found, so it goes before the new one comes.
        m_Scope.reset();
        // Assigning the new device straight away would construct it while the old one still
        // exists, hence the explicit reset.
        m_Device.reset();
        m_Device = std::make_unique<ProgramTestDevice>(renderer, caps);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
    }
    void TearDown() override
    {
        // The scope refers to the device, so it ends first.
        m_Scope.reset();
        m_Device.reset();
    }
    // Limits roomy enough for the records here. Tests about limits or tiers copy these and change
    // only the fields they are about.
    static GraphicsCaps DefaultCaps()
    {
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        caps.maxRandomWriteTargets = 8;
        caps.d3d11FeatureLevel = 3;
        return caps;
    }

    // Adds one variant per keyword set in list order, so GetVariant(0) is the first set given. The
    // variants are handed to the program, and the test gives the program back with Release.
    ShaderProgram* Program(std::initializer_list<ShaderKeywordSet> variants)
    {
        auto* program = new ShaderProgram();
        for (const ShaderKeywordSet& keywords : variants)
            program->AddSubProgram(new SubProgram("Test", kAnyProgramType, dynamic_array<uint8_t>(kMemTempAlloc),
                                                  &m_PassIds, keywords));
        return program;
    }

    std::unique_ptr<ProgramTestDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    ShaderPassPropertyIds m_PassIds;
    // No blob here, so variants are built from the record alone. The name is the one the expected
    // warnings quote.
    ShaderBuildSource m_Shader{"Custom/Test", nullptr};
};
} // namespace

TEST_F(ShaderProgramTest, TheBestScoringVariantWinsAndTiesGoToTheFirst)
{
    Use(kGfxRendererNull);
    const int A = 40, B = 41, C = 42;
    // Asked for {A, B}, the {A} variant at index 0 beats {A, B, C}, which has a keyword nobody
    // requested, and the empty set, which matches nothing.
    ShaderProgram* program = Program({KeywordsShaderProgram({A}), KeywordsShaderProgram({A, B, C}), KeywordsShaderProgram({})});
    int status = -1;
    ShaderKeywordSet chosen;
    EXPECT_EQ(program->GetSubProgram(KeywordsShaderProgram({A, B}), &chosen, status), program->GetVariant(0));
    EXPECT_EQ(status, kSubProgramFound);
    program->Release();

    ShaderProgram* tie = Program({KeywordsShaderProgram({A}), KeywordsShaderProgram({B})});
    // Each variant carries one keyword that was not requested, so the scores are equal and index 0
    // is kept.
    EXPECT_EQ(tie->FindBestVariant(KeywordsShaderProgram({})), 0);
    // A lone variant is taken whatever its score.
    ShaderProgram* lone = Program({KeywordsShaderProgram({A, B, C})});
    EXPECT_EQ(lone->FindBestVariant(KeywordsShaderProgram({})), 0);
    tie->Release();
    lone->Release();
}

TEST_F(ShaderProgramTest, FailedSetsAreSkippedAndAnAbsentResultIsCached)
{
    Use(kGfxRendererNull);
    const int A = 40, B = 41;
    ShaderProgram* program = Program({KeywordsShaderProgram({A}), KeywordsShaderProgram({B})});
    // Failure is recorded by keyword set, not by variant. With {A} failed, a request for {A} falls
    // to the {B} variant at index 1 although they share no keyword.
    program->MarkVariantFailed(KeywordsShaderProgram({A}));
    int status = -1;
    EXPECT_EQ(program->GetSubProgram(KeywordsShaderProgram({A}), nullptr, status), program->GetVariant(1));

    program->MarkVariantFailed(KeywordsShaderProgram({B}));
    const ShaderKeywordSet requested = KeywordsShaderProgram({A, B});
    EXPECT_EQ(program->GetSubProgram(requested, nullptr, status), nullptr);
    // Read after the first empty answer. If the second lookup scored the variants again the count
    // would rise, so an equal count shows that the null itself was cached.
    const int scored = program->GetScoringCount();
    EXPECT_EQ(program->GetSubProgram(requested, nullptr, status), nullptr);
    EXPECT_EQ(program->GetScoringCount(), scored);
    program->Release();
}

TEST_F(ShaderProgramTest, HardwareTiersBelowThreeMustMatchTheActiveTier)
{
    GraphicsCaps caps = DefaultCaps();
    caps.activeTier = 2;
    Use(kGfxRendererNull, caps);
    struct Case
    {
        int tier;
        bool created;
    };
    // With active tier 2, a record for tier 1 gives no variant and one for tier 2 matches. Tiers 3
    // and 5 lie beyond the compared range and are accepted anyway.
    for (const Case& c : {Case{1, false}, Case{2, true}, Case{3, true}, Case{5, true}})
    {
        SerializedSubProgram record = Record(KeywordsShaderProgram({}));
        record.m_ShaderHardwareTier = c.tier;
        SubProgram* sub = CreateSubProgramFromSerialized(record, &m_PassIds, m_Shader);
        EXPECT_EQ(sub != nullptr, c.created) << c.tier;
        // For the refused tier this deletes null, which does nothing.
        delete sub;
    }
}

TEST_F(ShaderProgramTest, ConstantBuffersAreRoundedAnnouncedAndGivenTheirKind)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        const char* name;
        int size;
        int expectedSize;
        int kind;
        const char* warning;
    };
    // Sizes round up to a multiple of 16: 20 becomes 32 and 1000 becomes 1008, while 64 and 1088
    // stay. The warning quotes the size before rounding, so the last row says 1000 although the
    // buffer gets 1008. A wrong size only warns; the buffer is still made. The stereo buffer is
    // filled elsewhere on D3D11 but is an ordinary one on OpenGL.
    const Case cases[] = {
        {kGfxRendererNull, "Globals", 20, 32, kConstantBufferOrdinary, nullptr},
        {kGfxRendererNull, "NimboInstancingProps", 64, 64, kConstantBufferInstancing, nullptr},
        {kGfxRendererNull, "NimboDrawCallInfo", 32, 32, kConstantBufferInstancing,
         "Expected size of NimboDrawCallInfo constant buffer is 16, but found 32 in shader 'Custom/Test'. Stereo "
         "rendering may not work."},
        {kGfxRendererD3D11, "NimboStereoGlobals", 1088, 1088, kConstantBufferFilledElsewhere, nullptr},
        {kGfxRendererOpenGLCore, "NimboStereoGlobals", 1088, 1088, kConstantBufferOrdinary, nullptr},
        {kGfxRendererOpenGLCore, "NimboStereoGlobals", 1000, 1008, kConstantBufferOrdinary,
         "Expected size of NimboStereoGlobals constant buffer is 1088, but found 1000 in shader 'Custom/Test'. "
         "Stereo rendering may not work."},
    };
    for (const Case& c : cases)
    {
        // A new device per row starts with an empty call record, so exactly one
        // CreateConstantBuffer call is expected below.
        Use(c.renderer);
        SerializedSubProgram record = Record(KeywordsShaderProgram({}));
        record.AddConstantBuffer(c.name, c.size);
        record.AddVectorParam("_Color", 0, 0, 0, 4);
        LogCapture log;
        SubProgram* sub = CreateSubProgramFromSerialized(record, &m_PassIds, m_Shader);
        ASSERT_NE(sub, nullptr) << c.name;
        const auto& buffers = sub->GetParams().GetConstantBuffers();
        ASSERT_EQ(buffers.size(), 1u);
        EXPECT_EQ(buffers[0].size, c.expectedSize) << c.name;
        EXPECT_EQ(buffers[0].kind, c.kind) << c.name << " on " << c.renderer;
        // The same name gives the same index, so this is the id the loader must have announced the
        // buffer under.
        FastPropertyName bound;
        bound.Init(c.name);
        const auto announced = m_Device->CallsOf("CreateConstantBuffer");
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_EQ(announced[0].arguments, std::to_string(bound.index) + ", " + std::to_string(c.expectedSize) + ", 0");
        // Rows without a warning must log nothing at all.
        EXPECT_EQ(log.Count(), c.warning != nullptr ? 1u : 0u) << c.name;
        if (c.warning != nullptr && log.Count() == 1)
        {
            EXPECT_EQ(log.Entries()[0].text, c.warning);
        }
        delete sub;
    }
}

TEST_F(ShaderProgramTest, ChannelBindingsStayInsideTheirTables)
{
    Use(kGfxRendererNull);
    SerializedSubProgram record = Record(KeywordsShaderProgram({}));
    // Five pairs go in, with source numbers from -1 to 9. Only bit 0 of the mask and slot 3 of the
    // eight-entry table may change; the other seven slots keep -1.
    record.m_Channels.m_Channels = {{3, 14}, {1, 11}, {2, 28}, {9, 12}, {-1, 13}};
    record.m_Channels.m_SourceMap = 0;
    SubProgram* sub = CreateSubProgramFromSerialized(record, &m_PassIds, m_Shader);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetChannelMask(), 1u);
    const int32_t expected[8] = {-1, -1, -1, 2, -1, -1, -1, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sub->GetTexCoordMap()[i], expected[i]) << i;
    delete sub;

    // Renderer 15 stops before any binding or parameter.
    Use(static_cast<GfxDeviceRenderer>(15));
    // The record now has both channels and a parameter, so the empty mask and list below come from
    // the early stop and not from an empty record.
    record.AddVectorParam("_Color", 0, 0, 0, 4);
    sub = CreateSubProgramFromSerialized(record, &m_PassIds, m_Shader);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetChannelMask(), 0u);
    EXPECT_TRUE(sub->GetParams().GetValueParams().params.empty());
    delete sub;
}

TEST_F(ShaderProgramTest, ParameterCountsBeyondTheDeviceGiveNoVariantAndWarnOnce)
{
    GraphicsCaps caps = DefaultCaps();
    caps.maxTexImageUnits = 2;
    caps.maxRandomWriteTargets = 1;
    // The limits are set just under the records: three textures against two units, and two random
    // write targets against one.
    Use(kGfxRendererNull, caps);
    SerializedSubProgram textures = Record(KeywordsShaderProgram({}));
    for (int i = 0; i < 3; ++i)
        textures.AddTextureParam(("_Tex" + std::to_string(i)).c_str(), i, i, 2);
    SerializedSubProgram writes = Record(KeywordsShaderProgram({}));
    writes.AddUAVParam("_Out0", 0, 0);
    writes.AddUAVParam("_Out1", 1, 1);

    LogCapture log;
    // Four refused creations but two log entries: the second round gets null again without
    // repeating either message.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(CreateSubProgramFromSerialized(textures, &m_PassIds, m_Shader), nullptr);
        EXPECT_EQ(CreateSubProgramFromSerialized(writes, &m_PassIds, m_Shader), nullptr);
    }
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].text, "Shader 'Custom/Test' uses 3 texture parameters, more than the 2 supported by "
                                     "the current graphics device.");
    EXPECT_EQ(log.Entries()[1].text, "Shader 'Custom/Test' uses 2 random write textures, more than the 1 supported "
                                     "by the current graphics device.");
}

TEST_F(ShaderProgramTest, BrokenOrMissingBlobEntriesFallBackToTheRecord)
{
    // The blob around these bytes is well formed, so entry 0 is found and only reading the entry
    // itself fails. Index 5 lies past the single entry and gives the other message.
    const std::vector<uint8_t> broken = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> built = ShaderBuilder::BuildProgramBlob({broken});
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.assign(built.data(), built.data() + built.size());
    ShaderBuildSource shader{"Custom/Blob", &blob};

    struct Case
    {
        GfxDeviceRenderer renderer;
        uint32_t blobIndex;
        const char* warning;
    };
    // The last row asks for the same absent entry as the second, but on the null renderer, where
    // it goes unreported.
    const Case cases[] = {
        {kGfxRendererOpenGLCore, 0, "Failed to load GpuProgram from binary shader data in 'Custom/Blob'."},
        {kGfxRendererOpenGLCore, 5, "Failed to find expected binary shader data in 'Custom/Blob'."},
        {kGfxRendererNull, 5, nullptr},
    };
    for (const Case& c : cases)
    {
        Use(c.renderer);
        SerializedSubProgram record = Record(KeywordsShaderProgram({}));
        record.m_BlobIndex = c.blobIndex;
        LogCapture log;
        SubProgram* sub = CreateSubProgramFromSerialized(record, &m_PassIds, shader);
        // A variant exists in every row: a bad entry costs a warning, not the variant.
        EXPECT_NE(sub, nullptr);
        EXPECT_EQ(log.Count(), c.warning != nullptr ? 1u : 0u);
        if (c.warning != nullptr && log.Count() == 1)
        {
            EXPECT_EQ(log.Entries()[0].text, c.warning);
        }
        delete sub;
    }
}

// A variant read from a blob entry takes the parsed entry's code instead of a copy; one built
// from a record copies the record's, which stays as it was.
TEST_F(ShaderProgramTest, TheDeviceGetsTheCodeOfTheEntryOrOfTheRecord)
{
    ShaderBuilder::BlobEntry entry;
    // The final 7 follows the text, so the comparison covers the exact byte count and not just a
    // string.
    entry.code = {'v', 'o', 'i', 'd', ' ', 'm', 'a', 'i', 'n', '(', ')', ';', 7};
    const std::vector<uint8_t> built =
        ShaderBuilder::BuildProgramBlob({ShaderBuilder::WriteBlobEntry(entry)});
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.assign(built.data(), built.data() + built.size());
    const std::vector<uint8_t> recordCode = {1, 2, 3, 4, 5};

    // One blob serves both rounds; the record of the second round sets no blob index and brings
    // its own code.
    for (const bool fromBlob : {true, false})
    {
        SCOPED_TRACE(fromBlob ? "blob entry" : "record");
        Use(kGfxRendererOpenGLCore);
        SerializedSubProgram record = Record(KeywordsShaderProgram({}));
        if (fromBlob)
            record.m_BlobIndex = 0;
        else
            record.m_Code.assign(recordCode.data(), recordCode.data() + recordCode.size());
        const std::vector<uint8_t>& expected = fromBlob ? entry.code : recordCode;
        ShaderBuildSource shader{"Custom/Code", &blob};
        // Owned inside the loop body, so the variant is freed before the next round's Use replaces
        // its device.
        std::unique_ptr<SubProgram> sub(CreateSubProgramFromSerialized(record, &m_PassIds, shader));
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->GetCodeSize(), expected.size());
        // From the blob the record's code stays empty; otherwise its five bytes must still be
        // there after the copy.
        EXPECT_EQ(std::vector<uint8_t>(record.m_Code.begin(), record.m_Code.end()),
                  fromBlob ? std::vector<uint8_t>() : recordCode);
        sub->EnsureGpuProgram();
        EXPECT_EQ(m_Device->lastSource, expected);
        // Once the device has its program, the variant keeps no code.
        EXPECT_EQ(sub->GetCodeSize(), 0u);
    }
}

TEST_F(ShaderProgramTest, ConcurrentCreationKeepsOneDeviceProgramAndReleasesTheCode)
{
    Use(kGfxRendererNull);
    dynamic_array<uint8_t> code(kMemTempAlloc);
    // The code must not be empty at the start, or the size check at the end would prove nothing.
    for (uint8_t b : {1, 2, 3, 4})
        code.push_back(b);
    SubProgram sub("Custom/Threads", kAnyProgramType, code, &m_PassIds, KeywordsShaderProgram({}));
    GfxDevice* device = m_Device.get();
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // Each thread makes the device current for itself; the fixture's scope was opened on
            // the test's own thread.
            ScopedCurrentGfxDevice scope(*device);
            // Holds the threads back until all have been started, so that their calls overlap as
            // much as possible.
            while (!go.load())
                std::this_thread::yield();
            sub.EnsureGpuProgram();
        });
    go.store(true);
    // After the joins no thread touches the variant or the device, so the checks can read them
    // without locks.
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(sub.GetGpuProgram(), nullptr);
    // Racing threads may each make a program, but the losers must destroy theirs. Three created
    // and two destroyed passes, as does one and none, so the difference is checked and not the
    // count.
    EXPECT_EQ(m_Device->created.load() - m_Device->destroyed.load(), 1);
    EXPECT_EQ(sub.GetCodeSize(), 0u);
    EXPECT_TRUE(sub.GetShaderName().empty());
}

TEST_F(ShaderProgramTest, UnusableDeviceProgramsFailTheirKeywordSets)
{
    Use(kGfxRendererOpenGLCore);
    const int A = 40;
    SerializedProgram serialized;
    // The unusable record comes first on purpose, because creation tries the first variant's
    // program right away.
    serialized.m_SubPrograms.push_back(Record(KeywordsShaderProgram({A}), kUnusableProgramType));
    serialized.m_SubPrograms.push_back(Record(KeywordsShaderProgram({}), kAnyProgramType));
    ShaderProgram* program = ShaderProgram::CreateFromSerialized(serialized, 1, -1, &m_PassIds, m_Shader);
    // The first variant's program is made at once: unusable, it is dropped and remembered.
    ASSERT_EQ(program->GetVariantCount(), 1);
    // The surviving variant has moved up to index 0.
    EXPECT_EQ(program->GetVariantKeywordSets()[0], KeywordsShaderProgram({}));
    const auto failed = program->GetFailedKeywordSets();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], KeywordsShaderProgram({A}));
    program->Release();

    // Found unusable at draw time: status 2, both sets failed, nothing cached.
    auto* drawn = new ShaderProgram();
    drawn->AddSubProgram(new SubProgram("Test", kUnusableProgramType, dynamic_array<uint8_t>(kMemTempAlloc), &m_PassIds,
                                        KeywordsShaderProgram({A})));
    int status = 0;
    ShaderKeywordSet chosen;
    // The first lookup still returns the variant, and only the status tells the caller that it
    // cannot be used.
    EXPECT_NE(drawn->GetSubProgram(KeywordsShaderProgram({A, 41}), &chosen, status), nullptr);
    EXPECT_EQ(status, kSubProgramUnusable);
    // The chosen set is the variant's own {A}, not the requested {A, 41}. Both are then listed as
    // failed, which makes two.
    EXPECT_EQ(chosen, KeywordsShaderProgram({A}));
    EXPECT_EQ(drawn->GetFailedKeywordSets().size(), 2u);
    // The same request now finds nothing, because the only variant's set has failed and the
    // earlier answer was not cached.
    EXPECT_EQ(drawn->GetSubProgram(KeywordsShaderProgram({A, 41}), &chosen, status), nullptr);
    drawn->Release();
}
