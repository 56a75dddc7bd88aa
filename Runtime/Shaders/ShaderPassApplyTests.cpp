/*
 * Checks pass application against a recording device. A test typically builds a pass from
 * serialized data, applies it with a material sheet and the shader state context, and then
 * compares the recorded device calls, the chosen sub-programs and the scheduled shader counts. The
 * fixture owns the device, the passes and the shaders and tears them down in a fixed order, since
 * passes and sub-programs use objects the device made. Tests of failing variants install the error
 * shader first, then switch the renderer, and only then build their pass.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassApply.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The comma expression makes the registrar call during static initialization and yields true, so
// the shader classes are on the list before a test runs. SetUp checks the flag.
const bool s_ShaderClassesAddedShaderPassApply = (AddClassListRegistrar(&RegisterShaderClasses), true);

// Programs of this type come back from the device unusable.
constexpr int kRefusedProgramType = 30;
// The device program type of a fragment stage that needs a vertex stage.
constexpr int kVertexBoundType = 6;

// Keywords({40, 41}) enables those two bits; an empty list gives the set of a variant without
// keywords.
ShaderKeywordSet Keywords(std::initializer_list<int> bits)
{
    ShaderKeywordSet set;
    for (int bit : bits)
        set.Enable(bit);
    return set;
}

// The fragment stage is present in each pass made here and the vertex stage is optional, which
// gives the tests a pass without a channel mask. The comparison value 8 equals the default of the
// runtime stencil groups.
SerializedPass MakeApplyPass(const char* name, bool withVertex = true)
{
    SerializedPass pass;
    pass.m_State.m_Name = name;
    for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        op->comp = SerializedShaderFloatValue(8);
    SerializedSubProgram record;
    record.m_GpuProgramType = 0;
    if (withVertex)
        ShaderBuilder::AddSubProgram(pass, kShaderProgramSlotVertex, record);
    ShaderBuilder::AddSubProgram(pass, kShaderProgramSlotFragment, record);
    return pass;
}

// Records like its base, hands out programs it can mark unusable and keeps the state objects
// it was given.
class ApplyTestDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;

    class Program : public GpuProgram
    {
    public:
        // The base's stage field carries the program type here, because SelectSubPrograms reads
        // GetStage to recognize a vertex-bound fragment.
        explicit Program(int stage) { m_Stage = stage; }
        // Does nothing: the tests look at what reaches the device, not at what a program does with
        // it.
        void ApplyGpuProgram(const GpuProgramParams&, const uint8_t*) override {}
        void MarkUnusable() { SetNotSupported(); }
    };

    // The base is called so that the creation is recorded, but its program is deleted at once and
    // replaced by one the test can mark unusable. The replacement reports type 6 for a
    // vertex-bound request and 1 for the others, and a request of type 30 comes back refused.
    GpuProgram* CreateGpuProgram(int programType, const GpuProgramSource& source,
                                 CreateGpuProgramOutput& output) override
    {
        GpuProgram* recorded = RecordingGfxDevice::CreateGpuProgram(programType, source, output);
        if (recorded != nullptr)
            NIMBO_DELETE(recorded, kMemGfxDevice);
        auto* program = new Program(programType == kVertexBoundType ? kVertexBoundType : 1);
        if (programType == kRefusedProgramType)
            program->MarkUnusable();
        return program;
    }
    // Pairs with the plain new in CreateGpuProgram; the base's own program was already freed
    // there.
    void DestroyGpuProgram(GpuProgram* program) override { delete program; }
    // One object per distinct description, as real devices cache them.
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override
    {
        // The call is recorded but its result is dropped. The pointer returned instead stands for
        // the description, so tests can tell equal from different blend states by comparing
        // addresses.
        RecordingGfxDevice::CreateBlendState(desc);
        return reinterpret_cast<DeviceBlendState*>(ObjectFor(&desc, sizeof(desc)));
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        blend = state;
        RecordingGfxDevice::SetBlendState(state);
    }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        stencil = state;
        RecordingGfxDevice::SetStencilState(state, stencilRef);
    }

    // The objects most recently handed to the device, null until the first call. They are compared
    // with the entries of a pass's state cache.
    const DeviceBlendState* blend = nullptr;
    const DeviceStencilState* stencil = nullptr;

private:
    // The key is the raw bytes of the description: equal bytes give the same address and a
    // differing byte gives another. The integers exist only to have distinct addresses.
    void* ObjectFor(const void* desc, size_t size)
    {
        std::unique_ptr<int>& object = m_Objects[std::string(static_cast<const char*>(desc), size)];
        if (!object)
            object = std::make_unique<int>(0);
        return object.get();
    }
    // Each object has its own allocation, so its address stays the same while the map grows, and
    // it lives as long as the device.
    std::map<std::string, std::unique_ptr<int>> m_Objects;
};

class ShaderPassApplyTest : public ::testing::Test
{
protected:
    // The scheduled lists are emptied up front because the tests compare exact counts, and
    // leftovers from another test would be added to them.
    void SetUp() override
    {
        ASSERT_TRUE(s_ShaderClassesAddedShaderPassApply);
        InitShaderTestGlobals();
        ReleaseScheduledShaderLists();
        Use(kGfxRendererNull);
    }
    // Order matters. Passes and shaders go while the device is still current, the error shader's
    // runtime goes before the previous resource manager returns, and the device goes after
    // everything that may hold its objects.
    void TearDown() override
    {
        for (ShaderPass* pass : m_Passes)
            pass->Release();
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        // Either condition shows that InstallErrorShader ran. The previous manager alone is not
        // enough, because it is null when none was installed before.
        if (m_Previous != nullptr || m_Builtins.errorShader != nullptr)
        {
            ReleaseErrorShaderRuntime();
            SetBuiltinResourceManager(m_Previous);
        }
        ReleaseScheduledShaderLists();
        // The scope refers to the device, so it ends first; Use keeps the same order.
        m_Scope.reset();
        m_Device.reset();
        DestroyGlobalShaderState();
    }
    // Replaces the current device, so recorded calls and the last state pointers start empty. A
    // test that needs another renderer calls this before it builds its pass, since the pass takes
    // its state objects from the device current at that time.
    void Use(GfxDeviceRenderer renderer)
    {
        m_Scope.reset();
        m_Device.reset();
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        caps.npotSupport = 2;
        m_Device = std::make_unique<ApplyTestDevice>(renderer, caps);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
    }
    ShaderPass* Build(const SerializedPass& serialized)
    {
        ShaderPass* pass = ShaderPass::CreateFromSerialized(serialized, m_Source);
        // The fixture keeps the creation reference and gives it up in TearDown, so tests do not
        // release the passes they build.
        m_Passes.push_back(pass);
        return pass;
    }
    // A stage program made at draw time from variants of the given types and keyword sets.
    ShaderProgram* Variants(ShaderPass& pass, int stage, const std::vector<std::pair<int, ShaderKeywordSet>>& list)
    {
        // The new program starts with one reference and the pass takes its own, so after the
        // release below the returned pointer is borrowed. A test that must read a program for
        // longer adds a reference. The sub-programs also point at the property ids of the pass,
        // which ties them to it.
        auto* program = new ShaderProgram();
        for (const auto& [type, keywords] : list)
            program->AddSubProgram(new SubProgram("T", type, dynamic_array<uint8_t>(kMemTempAlloc),
                                                  &pass.GetProgramPropertyIds(), keywords));
        pass.SetProgram(stage, program);
        program->Release(); // the pass holds it
        return program;
    }
    // The error shader as the built-in resource, one pass of two stages.
    Shader* InstallErrorShader()
    {
        // The previous manager is kept so that TearDown can put it back.
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        InitShaderGlobals();
        Shader* error = static_cast<Shader*>(
            Object::Produce(TypeOf<Shader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // The parsed form is filled by hand and then taken through the two loading steps below,
        // after which the runtime shader that ErrorPass reads exists.
        error->GetParsedForm()->m_Name = "Hidden/InternalErrorShader";
        error->SetName("Hidden/InternalErrorShader");
        SerializedSubShader subShader;
        subShader.m_Passes.push_back(MakeApplyPass("Error"));
        error->GetParsedForm()->m_SubShaders.push_back(std::move(subShader));
        error->PostLoadThreaded();
        error->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Listed with the other shaders, so TearDown deletes it and the resource manager does not
        // own it.
        m_Shaders.push_back(error);
        m_Builtins.errorShader = error;
        EXPECT_EQ(Shader::GetErrorShader(), error);
        return error;
    }
    ShaderPass* ErrorPass() { return Shader::GetErrorShader()->GetRuntimeShader()->GetSubShader(0).GetPass(0); }
    // Keeps the calls that set programs or state, in the order they were made. A name counts if it
    // starts with Set and contains State, or starts with SetShaders, so SetBlendState passes and
    // SetCurrentPassIndex does not.
    std::vector<std::string> StateCalls() const
    {
        std::vector<std::string> names;
        for (const auto& call : m_Device->Calls())
            if (call.name.rfind("Set", 0) == 0 && call.name.find("State") != std::string::npos)
                names.push_back(call.name);
            else if (call.name.rfind("SetShaders", 0) == 0)
                names.push_back(call.name);
        return names;
    }
    // The first number is the recheck queue and the second the fallback queue, so {1, 0} means one
    // shader waiting for a recheck.
    static std::pair<size_t, size_t> Scheduled()
    {
        size_t recheck = 0, fallBack = 0;
        GetScheduledShaderCounts(recheck, fallBack);
        return {recheck, fallBack};
    }

    std::unique_ptr<ApplyTestDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    ShaderBuildSource m_Source{"Custom/Apply", nullptr};
    // Holds one reference to each pass.
    std::vector<ShaderPass*> m_Passes;
    std::vector<Shader*> m_Shaders;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
};
} // namespace

TEST_F(ShaderPassApplyTest, ANormalPassSetsProgramsThenTheFourStatesInOrder)
{
    ShaderPass* pass = Build(MakeApplyPass("Base"));
    ShaderStateContext& context = *GetGlobalShaderState();
    ShaderPropertySheet material(kMemShader);
    SubProgram* chosen[6];
    const uint32_t* channels = pass->ApplyPass(0, &material, context, nullptr, nullptr, chosen);
    ASSERT_NE(chosen[kShaderVertex], nullptr);
    EXPECT_NE(chosen[kShaderFragment], nullptr);
    // Slot 0 has no program in this pass, and its entry must be written as null and not left
    // unset.
    EXPECT_EQ(chosen[0], nullptr);
    EXPECT_EQ(channels, chosen[kShaderVertex]->GetChannelMaskAddress());
    EXPECT_EQ(m_Device->GetPassChangeCount(), 1);
    // The programs come before the state objects, and the stencil state is last.
    EXPECT_EQ(StateCalls(), (std::vector<std::string>{"SetShadersMainThread", "SetBlendState", "SetDepthState",
                                                      "SetRasterState", "SetStencilState"}));

    // Without a vertex program there is no channel mask to answer.
    ShaderPass* fragmentOnly = Build(MakeApplyPass("FragmentOnly", false));
    EXPECT_EQ(fragmentOnly->ApplyPass(0, &material, context, nullptr, nullptr, chosen), nullptr);
    EXPECT_NE(chosen[kShaderFragment], nullptr);
    // The count runs on from the first pass, so the second application makes it 2.
    EXPECT_EQ(m_Device->GetPassChangeCount(), 2);
}

TEST_F(ShaderPassApplyTest, AGrabPassClearsTheChosenProgramsAndWithoutACameraGrabsNothing)
{
    SerializedPass serialized = MakeApplyPass("Grab");
    ShaderPass* pass = ShaderPass::CreateGrabPass(serialized);
    m_Passes.push_back(pass);
    SubProgram* chosen[6];
    // Fills the array with a non-null address that is never followed, so the nulls checked below
    // must have been written by ApplyPass.
    for (SubProgram*& stage : chosen)
        stage = reinterpret_cast<SubProgram*>(&chosen);
    EXPECT_EQ(pass->ApplyPass(0, nullptr, *GetGlobalShaderState(), nullptr, nullptr, chosen), nullptr);
    for (SubProgram* stage : chosen)
        EXPECT_EQ(stage, nullptr);
    // The pass change is counted although nothing was grabbed.
    EXPECT_EQ(m_Device->GetPassChangeCount(), 1);
    EXPECT_EQ(m_Device->CountOf("GrabIntoRenderTexture"), 0u);
    EXPECT_TRUE(StateCalls().empty());
}

TEST_F(ShaderPassApplyTest, StateObjectsComeFromTheCacheUnlessTheStateReadsGlobals)
{
    SerializedPass serialized = MakeApplyPass("State");
    SerializedShaderFloatValue src;
    // A name turns the blend factor from a literal into a property reference, so the value depends
    // on the sheets.
    src.name = PropertyName("_Src");
    serialized.m_State.rtBlend[0].srcBlend = src;
    ShaderPass* pass = Build(serialized);
    ShaderStateContext& context = *GetGlobalShaderState();
    ShaderPropertySheet material(kMemShader);
    material.SetFloat(PropertyName("_Src"), 5.0f);
    // Entry 77 is resolved with _Src = 5 from the material, while entry 0 was made without that
    // material. The two blend objects must therefore differ, as the last check of this block
    // confirms.
    ASSERT_TRUE(pass->AddStateCacheEntry(77, &material, nullptr));

    // A hash without an entry draws with entry 0's objects; a known hash with its own.
    pass->ApplyPass(12345, &material, context, nullptr, nullptr, nullptr);
    EXPECT_EQ(m_Device->blend, pass->GetStateCacheEntry(0).blend);
    EXPECT_EQ(m_Device->stencil, pass->GetStateCacheEntry(0).stencil);
    pass->ApplyPass(77, &material, context, nullptr, nullptr, nullptr);
    EXPECT_EQ(m_Device->blend, pass->GetStateCacheEntry(77).blend);
    EXPECT_NE(pass->GetStateCacheEntry(77).blend, pass->GetStateCacheEntry(0).blend);

    // Read from the global sheet, the objects are resolved on every call.
    dynamic_array<int32_t> declared(kMemTempAlloc), ids(kMemTempAlloc);
    // The list of declared float properties is empty, so _Src is not known as a property of the
    // shader and the state counts as reading globals.
    pass->CollectStateProperties(declared, ids);
    ASSERT_TRUE(pass->StateReadsGlobalProperties());
    context.properties.SetFloat(PropertyName("_Src"), 2.0f);
    // Both calls use hash 0 and no material, so the global value, 2 and then 3, is the only
    // difference between them. Equal objects would mean that a cached entry was used.
    pass->ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr);
    const DeviceBlendState* first = m_Device->blend;
    context.properties.SetFloat(PropertyName("_Src"), 3.0f);
    pass->ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr);
    EXPECT_NE(m_Device->blend, first);
    EXPECT_NE(m_Device->blend, pass->GetStateCacheEntry(0).blend);
}

TEST_F(ShaderPassApplyTest, TheStencilReferenceIsTruncatedAndGoesWhereTheContextSays)
{
    SerializedPass serialized = MakeApplyPass("Stencil");
    serialized.m_State.stencilRef.name = PropertyName("_Ref");
    ShaderPass* pass = Build(serialized);
    // A copy, so switching stencil on and off does not touch the global state.
    ShaderStateContext context = *GetGlobalShaderState();
    ShaderPropertySheet material(kMemShader);
    material.SetFloat(PropertyName("_Ref"), 3.9f);

    context.stencilEnabled = false;
    pass->ApplyPass(0, &material, context, nullptr, nullptr, nullptr);
    // 3.9 arrives as 3, cut and not rounded.
    EXPECT_EQ(m_Device->GetCurrentPassIndex(), 3);
    EXPECT_EQ(m_Device->CountOf("SetStencilState"), 0u);

    context.stencilEnabled = true;
    material.SetFloat(PropertyName("_Ref"), 7.2f);
    pass->ApplyPass(0, &material, context, nullptr, nullptr, nullptr);
    const auto calls = m_Device->CallsOf("SetStencilState");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, "ptr, 7");
    // Still 3 from the first call: with stencil on, the reference 7 goes along with the stencil
    // state and the pass index is left alone.
    EXPECT_EQ(m_Device->GetCurrentPassIndex(), 3);
}

TEST_F(ShaderPassApplyTest, AThreadableDeviceGetsValuesWrittenOnTheCallingThread)
{
    ShaderPass* pass = Build(MakeApplyPass("Threaded"));
    m_Device->SetThreadable(true);
    ShaderStateContext& context = *GetGlobalShaderState();
    context.properties.SetVector(PropertyName("_Color"), Vector4f(1, 0, 0, 1));
    ShaderPropertySheet material(kMemShader);
    material.SetFloat(PropertyName("_Gloss"), 0.5f);
    SubProgram* chosen[6];
    // This first application only serves to find the chosen vertex sub-program. Its parameters are
    // added afterwards, so the second application is the one with values to write.
    ASSERT_NE(pass->ApplyPass(0, &material, context, nullptr, nullptr, chosen), nullptr);
    GpuProgramParamsHolder& holder = chosen[kShaderVertex]->GetParamsHolder();
    holder.GetParams().AddVectorParam("_Color", 0, 1, 0, 4, -1, &holder);
    holder.GetParams().AddValueParam("_Gloss", 16, 1, 0, 1, 1, -1, 0, &holder);
    holder.GetParams().CommitParams();

    std::vector<uint8_t> seen;
    std::string stages;
    m_Device->onSetShadersThreadable = [&](GpuProgram* const* programs, const GpuProgramParams* const* params,
                                           const uint8_t* const* values) {
        for (int stage = 0; stage < 6; ++stage)
        {
            stages += values[stage] != nullptr ? '1' : '0';
            // Program, description and values of a stage are either all present or all null.
            EXPECT_EQ(programs[stage] != nullptr, values[stage] != nullptr);
            EXPECT_EQ(params[stage] != nullptr, values[stage] != nullptr);
        }
        // The vertex stage's values: both sheets are sources.
        dynamic_array<uint8_t> expected(kMemTempAlloc);
        params[kShaderVertex]->AppendParameterBuffer(material, &context.properties, expected);
        // Copied because the values lie in a buffer that is gone once the application returns.
        seen.assign(values[kShaderVertex], values[kShaderVertex] + expected.size());
        EXPECT_EQ(0, std::memcmp(values[kShaderVertex], expected.data(), expected.size()));
    };
    pass->ApplyPass(0, &material, context, nullptr, nullptr, nullptr);
    EXPECT_EQ(m_Device->CountOf("SetShadersMainThread"), 0u);
    // Two calls, one per application; the callback was set in between and saw just the second.
    EXPECT_EQ(m_Device->CountOf("SetShadersThreadable"), 2u);
    // One digit per stage in slot order: the vertex and fragment slots are filled and the other
    // four are null.
    EXPECT_EQ(stages, "011000");
    // The colour from the global sheet is in the vertex values.
    const float red[4] = {1, 0, 0, 1};
    bool found = false;
    // Searches at each byte offset, so the check does not depend on where the layout puts the
    // colour. The bound also covers a buffer shorter than the sixteen bytes looked for.
    for (size_t i = 0; i + sizeof(red) <= seen.size(); ++i)
        found |= std::memcmp(seen.data() + i, red, sizeof(red)) == 0;
    EXPECT_TRUE(found);
}

// The client takes the main-thread form; without a worker it writes the values itself and hands
// the real device, which refuses that form, the threadable one.
TEST_F(ShaderPassApplyTest, TheDeviceClientTakesTheProgramsThroughSetShadersMainThread)
{
    m_Device->SetThreadable(true); // the real device behind the client
    GfxDeviceClient client(false, 0);
    client.SetRealDevice(m_Device.get());
    // From here to the end of the test the client is the current device, in place of the one the
    // fixture made.
    ScopedCurrentGfxDevice current(client);
    // Built through the client, as the player builds it: its state objects are the client's.
    ShaderPass* pass = Build(MakeApplyPass("Client"));
    ShaderStateContext& context = *GetGlobalShaderState();
    context.properties.SetVector(PropertyName("_Color"), Vector4f(0, 1, 0, 1));
    // Starts false so that the test fails if the callback is not reached or an assertion inside it
    // returns early.
    bool matches = false;
    m_Device->onSetShadersThreadable = [&](GpuProgram* const* programs, const GpuProgramParams* const* params,
                                           const uint8_t* const* values) {
        ASSERT_NE(programs[kShaderVertex], nullptr);
        ASSERT_NE(values[kShaderVertex], nullptr);
        dynamic_array<uint8_t> expected(kMemTempAlloc);
        // There is no material, so the global sheet is the primary source and the extra one is
        // null.
        params[kShaderVertex]->AppendParameterBuffer(context.properties, nullptr, expected);
        matches = std::memcmp(values[kShaderVertex], expected.data(), expected.size()) == 0;
    };
    SubProgram* chosen[6];
    ASSERT_NE(pass->ApplyPass(0, nullptr, context, nullptr, nullptr, chosen), nullptr);
    // The change is counted on the client because it is the current device, while the program call
    // shows up on the device behind it.
    EXPECT_EQ(client.GetPassChangeCount(), 1);
    EXPECT_EQ(m_Device->CountOf("SetShadersMainThread"), 0u);
    EXPECT_EQ(m_Device->CountOf("SetShadersThreadable"), 1u);
    EXPECT_TRUE(matches);
    EXPECT_TRUE(client.IsShaderStageActive(kShaderVertex));
}

TEST_F(ShaderPassApplyTest, StageValuePointersAreTakenFromTheFinalBuffer)
{
    ShaderPassPropertyIds ids;
    SubProgram vertex("T", 0, dynamic_array<uint8_t>(kMemTempAlloc), &ids, ShaderKeywordSet());
    SubProgram fragment("T", 0, dynamic_array<uint8_t>(kMemTempAlloc), &ids, ShaderKeywordSet());
    // A large array makes the buffer move while the vertex stage is written.
    GpuProgramParamsHolder& holder = vertex.GetParamsHolder();
    // 512 vectors of 16 bytes are 8192 bytes, which is why the size check further down can ask for
    // more than 8000.
    holder.GetParams().AddVectorParam("_Big", 0, 512, 0, 4, -1, &holder);
    holder.GetParams().CommitParams();
    ShaderPropertySheet sheet(kMemShader);
    std::vector<Vector4f> big(512, Vector4f(2, 3, 4, 5));
    sheet.SetArrayProperty(PropertyName("_Big"), kShaderPropertyVector, big.data(), sizeof(Vector4f), 512);

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.push_back(0xEE); // what the buffer held stays in front
    // Slots 1 and 2 are the vertex and fragment stages.
    SubProgram* stages[6] = {nullptr, &vertex, &fragment, nullptr, nullptr, nullptr};
    GpuProgram* programs[6];
    const GpuProgramParams* params[6];
    const uint8_t* values[6];
    WriteStageParameterBuffers(buffer, programs, params, values, stages, sheet, nullptr);

    // The vertex stage written alone gives the expected bytes and also the distance to where the
    // fragment values must begin.
    dynamic_array<uint8_t> alone(kMemTempAlloc);
    vertex.GetParams().WriteParameterBuffer(sheet, alone);
    ASSERT_GT(alone.size(), 8000u);
    EXPECT_EQ(values[kShaderVertex], buffer.data() + 1);
    EXPECT_EQ(0, std::memcmp(values[kShaderVertex], alone.data(), alone.size()));
    // One byte was in the buffer before, so the fragment values start after it and the whole
    // vertex block.
    EXPECT_EQ(values[kShaderFragment], buffer.data() + 1 + alone.size());
    EXPECT_EQ(params[kShaderVertex], &vertex.GetParams());
    // The function must write null into the slots of missing stages, since these arrays were not
    // initialized.
    for (int stage : {0, 3, 4, 5})
    {
        EXPECT_EQ(programs[stage], nullptr);
        EXPECT_EQ(params[stage], nullptr);
        EXPECT_EQ(values[stage], nullptr);
    }
}

TEST_F(ShaderPassApplyTest, EveryVertexVariantFailingDrawsWithTheErrorShaderAndQueuesARecheck)
{
    InstallErrorShader();
    Use(kGfxRendererOpenGLCore);
    Shader* shader = static_cast<Shader*>(
        Object::Produce(TypeOf<Shader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    m_Shaders.push_back(shader);
    ShaderPass* pass = Build(MakeApplyPass("Failing"));
    // Both keywords are requested but no variant has the pair, so the requested set differs from
    // the set of any chosen variant and the two can be told apart in the failed list.
    const int A = 40, B = 41;
    ShaderProgram* vertex =
        Variants(*pass, kShaderVertex, {{kRefusedProgramType, Keywords({A})}, {kRefusedProgramType, Keywords({})}});
    ShaderProgram* fragment = pass->GetProgram(kShaderFragment);
    // This reference keeps the fragment program readable after the pass has dealt with its failed
    // variants.
    fragment->AddRef();
    ShaderStateContext context = *GetGlobalShaderState();
    context.keywords = Keywords({A, B});

    SubProgram* chosen[6];
    pass->ApplyPass(0, nullptr, context, shader, nullptr, chosen);
    // Requested and chosen sets were failed on every stage's program before removal emptied
    // the vertex program.
    EXPECT_TRUE(pass->IsUnsupported());
    EXPECT_EQ(vertex->GetVariantCount(), 0);
    const auto failed = fragment->GetFailedKeywordSets();
    EXPECT_NE(std::find(failed.begin(), failed.end(), Keywords({A, B})), failed.end());
    EXPECT_NE(std::find(failed.begin(), failed.end(), Keywords({A})), failed.end());
    fragment->Release();
    ShaderPass* error = ErrorPass();
    EXPECT_EQ(chosen[kShaderVertex], error->GetProgram(kShaderVertex)->GetVariant(0));
    EXPECT_EQ(chosen[kShaderFragment], error->GetProgram(kShaderFragment)->GetVariant(0));
    EXPECT_NE(chosen[kShaderVertex]->GetGpuProgram(), nullptr);
    // The device refused variants, so the shader waits for a recheck and not for the fallback.
    EXPECT_EQ(Scheduled(), std::make_pair(size_t(1), size_t(0)));
}

TEST_F(ShaderPassApplyTest, WithGraphicsJobsNothingIsRemovedAndNoApplicationSelectsMoreThanTenTimes)
{
    InstallErrorShader();
    Use(kGfxRendererOpenGLCore);
    ShaderPass* pass = Build(MakeApplyPass("Jobs"));
    std::vector<std::pair<int, ShaderKeywordSet>> refused;
    // Fourteen variants with one keyword each, 40 to 53, all requested and all refused. That is
    // more than the limit of ten, so the limit ends the search and not a lack of variants.
    for (int i = 0; i < 14; ++i)
        refused.push_back({kRefusedProgramType, Keywords({40 + i})});
    ShaderProgram* vertex = Variants(*pass, kShaderVertex, refused);
    ShaderStateContext context = *GetGlobalShaderState();
    context.graphicsJobs = true;
    context.keywords = Keywords({40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53});

    LogCapture log;
    SubProgram* chosen[6];
    pass->ApplyPass(0, nullptr, context, nullptr, nullptr, chosen);
    // The program was asked ten times, and the tenth refusal ended the loop.
    EXPECT_EQ(vertex->GetScoringCount(), 10);
    // Removal is skipped while graphics jobs are on, so the variants are still there and the pass
    // stays supported.
    EXPECT_EQ(vertex->GetVariantCount(), 14);
    EXPECT_FALSE(pass->IsUnsupported());
    EXPECT_TRUE(log.Contains(
        "ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be removed."));
    EXPECT_EQ(chosen[kShaderVertex], ErrorPass()->GetProgram(kShaderVertex)->GetVariant(0));
    EXPECT_EQ(Scheduled(), std::make_pair(size_t(1), size_t(0)));
}

TEST_F(ShaderPassApplyTest, RemovingAFailingVariantThatLeavesAUsableOneDrawsWithItAndQueuesNothing)
{
    InstallErrorShader();
    Use(kGfxRendererOpenGLCore);
    ShaderPass* pass = Build(MakeApplyPass("Fallback"));
    // The variant for keyword 40 is refused and the one without keywords works. The refused one is
    // removed, and a fresh selection then finds the other.
    ShaderProgram* vertex =
        Variants(*pass, kShaderVertex, {{kRefusedProgramType, Keywords({40})}, {0, Keywords({})}});
    ShaderStateContext context = *GetGlobalShaderState();
    context.keywords = Keywords({40});
    SubProgram* chosen[6];
    pass->ApplyPass(0, nullptr, context, nullptr, nullptr, chosen);
    // One variant is left, so index 0 is now the usable one.
    ASSERT_EQ(vertex->GetVariantCount(), 1);
    EXPECT_EQ(chosen[kShaderVertex], vertex->GetVariant(0));
    EXPECT_FALSE(pass->IsUnsupported());
    // A refusal alone queues nothing; the call must also end without a usable program.
    EXPECT_EQ(Scheduled(), std::make_pair(size_t(0), size_t(0)));
}

TEST_F(ShaderPassApplyTest, AVertexBoundFragmentWithoutVertexFallsBackWithoutARecheck)
{
    InstallErrorShader();
    ShaderPass* pass = Build(MakeApplyPass("FragmentOnly", false));
    // Replaces the fragment program from the serialized pass with one that needs a vertex stage,
    // which this pass lacks.
    Variants(*pass, kShaderFragment, {{kVertexBoundType, Keywords({})}});
    SubProgram* chosen[6];
    pass->ApplyPass(0, nullptr, *GetGlobalShaderState(), nullptr, nullptr, chosen);
    EXPECT_EQ(chosen[kShaderVertex], ErrorPass()->GetProgram(kShaderVertex)->GetVariant(0));
    // No variant was refused, so the shader goes into the fallback queue.
    EXPECT_EQ(Scheduled(), std::make_pair(size_t(0), size_t(1)));
}

TEST_F(ShaderPassApplyTest, TimeValuesFollowTheirFormulas)
{
    const BuiltinShaderParamValues& values = m_Device->GetBuiltinParamValues();
    // Compares with the float tolerance of the test library, and the name tells which vector was
    // wrong.
    auto expectVector = [&](BuiltinShaderVectorParam param, Vector4f expected, const char* what) {
        const Vector4f& v = values.GetVectorParam(param);
        EXPECT_FLOAT_EQ(v.x, expected.x) << what;
        EXPECT_FLOAT_EQ(v.y, expected.y) << what;
        EXPECT_FLOAT_EQ(v.z, expected.z) << what;
        EXPECT_FLOAT_EQ(v.w, expected.w) << what;
    };
    SetBuiltinShaderTimeValues(2.0f);
    // For t = 2 the vector is 2/20, 2, 2 * 2 and 3 * 2.
    expectVector(kShaderVecTime, Vector4f(0.1f, 2, 4, 6), "_Time");
    expectVector(kShaderVecSinTime, Vector4f(std::sin(0.25f), std::sin(0.5f), std::sin(1.0f), std::sin(2.0f)),
                 "_SinTime");
    expectVector(kShaderVecCosTime, Vector4f(std::cos(0.25f), std::cos(0.5f), std::cos(1.0f), std::cos(2.0f)),
                 "_CosTime");
    // No time manager: a delta of 0 is used as 0.005.
    expectVector(kShaderVecDeltaTime, Vector4f(0.005f, 200, 0.005f, 200), "nimbo_DeltaTime");

    // At 4 each of the multiples 4, 8, 12 and 16 is beyond pi, so the wrap affects all four
    // components.
    SetBuiltinShaderTimeValues(4.0f);
    const float pi = 3.1415927f;
    expectVector(kShaderVecPiTime,
                 Vector4f(std::fmod(4.0f, pi), std::fmod(8.0f, pi), std::fmod(12.0f, pi), std::fmod(16.0f, pi)),
                 "_PiTime");

    // Negative and NaN times take the time manager's (0 without one).
    for (float time : {-1.0f, std::nanf("")})
    {
        // A valid time is written first, so the zeros expected below must come from the second
        // call and not from values that were never set.
        SetBuiltinShaderTimeValues(4.0f);
        SetBuiltinShaderTimeValues(time);
        expectVector(kShaderVecTime, Vector4f(0, 0, 0, 0), "_Time from the manager");
    }
}
