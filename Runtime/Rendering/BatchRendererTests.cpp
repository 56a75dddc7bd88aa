// The batch renderer on the recording device with a shader made by the shader builder: which
// node draws it makes (nodes record their single and batched draws), when runs break, and that
// per-run state is re-applied only when it changes.
#include "Runtime/Rendering/BatchRenderer.h"

#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Rendering/RenderNodeStateSetters.h"
#include "Runtime/Rendering/RenderingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RecordedShaderTestSupport.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace batch_renderer_tests
{
// What the nodes were asked to draw, in order: "single 3", "other 4", "batch 0 1 2".
std::vector<std::string>& Draws()
{
    // A function-local static, because the draw callbacks are plain functions that cannot reach
    // the fixture. It outlives each test, so SetUp empties it.
    static std::vector<std::string> draws;
    return draws;
}
// The device's LOD fade x and whether dynamic batching was allowed, at each batched draw.
std::vector<std::pair<float, bool>>& BatchStates()
{
    // Filled only by DrawBatched, so its size counts the batched draws and leaves out the single
    // ones.
    static std::vector<std::pair<float, bool>> states;
    return states;
}

// Marks the text when no vertex channels came in, so an expected "single 0" also proves that the
// node was drawn with an applied pass.
void DrawSingle(RenderNodeQueue&, int nodeIndex, const uint32_t* channels, int)
{
    Draws().push_back("single " + std::to_string(nodeIndex) + (channels == nullptr ? " without pass" : ""));
}
// Differs from DrawSingle mainly by its address: two nodes with different single-draw callbacks
// must not end up in one run.
void DrawOther(RenderNodeQueue&, int nodeIndex, const uint32_t*, int)
{
    Draws().push_back("other " + std::to_string(nodeIndex));
}
// Writes the entries in run order, so nodes 0, 1 and 2 give "batch 0 1 2" and the text checks both
// membership and order.
void DrawBatched(RenderNodeQueue&, const RenderNodeBatchEntry* entries, int count, const uint32_t*)
{
    std::string text = "batch";
    for (int i = 0; i < count; ++i)
        text += " " + std::to_string(entries[i].nodeIndex);
    Draws().push_back(text);
    // Sampled inside the draw, since both values may have changed by the time the test looks: a
    // later setter moves the fade, and the dynamic-batching flag is on only while a run is drawn.
    BatchStates().emplace_back(GetCurrentGfxDevice()->GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade).x,
                               GetCurrentBatchRendererPass().allowDynamicBatching);
}

// Gives each test a fresh queue, one loaded shader without a batching tag and one material. Tests
// add nodes, apply the shader's first pass and compare the recorded draws.
class BatchRendererTest : public RecordedShaderFixture<MatrixRecordingDevice>
{
protected:
    void SetUp() override
    {
        RecordedShaderFixture::SetUp();
        Draws().clear();
        BatchStates().clear();
        m_Shader = LoadTestShader("Test/Batched", nullptr);
        // Takes a reference to the shared data, which TearDown gives back with Release.
        m_Material = MakeMaterial(m_Shader)->AcquireSharedData();
        ASSERT_NE(m_Material, nullptr);
    }
    void TearDown() override
    {
        // The material reference and the queue go before the base fixture is torn down, the
        // reverse of the order in which SetUp built things.
        m_Material->Release(kMemMaterial);
        m_Queue.reset();
        RecordedShaderFixture::TearDown();
    }

    // A null disableBatching leaves the tag out altogether; any other text becomes the tag's value
    // on the first subshader.
    Shader* LoadTestShader(const char* name, const char* disableBatching)
    {
        ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(name, ShaderBuilder::ErrorShaderGLSL());
        // The tag has to be in the parsed form before Load turns that form into a shader.
        if (disableBatching != nullptr)
            ShaderBuilder::AddTag(built.parsedForm.m_SubShaders[0].m_Tags, "DisableBatching", disableBatching);
        return Load(built, name);
    }
    static ShaderPass* PassOf(Shader* shader) { return shader->GetRuntimeShader()->GetSubShader(0).GetPass(0); }

    // Answers the node's queue index. The queue starts empty in each test, so the first node is 0
    // and the tests can write indices as literals.
    int AddNode(float lodFade = 0.0f, RenderNodeDrawCallback draw = &DrawSingle, uint32_t transformType = 0)
    {
        const int index = m_Queue->Add();
        RenderNode& node = m_Queue->GetNode(index);
        node.rendererData.worldMatrix.SetIdentity();
        node.rendererData.transformType = transformType;
        node.lodFade = lodFade;
        node.drawCallback = draw;
        node.batchedDrawCallback = &DrawBatched;
        // Mergeable but not instanced, so the node can join a run without instancing; a test
        // clears the flags to force a single draw.
        node.batchingFlags = kRenderNodeBatchMergeable;
        return index;
    }
    // Passes the same flags that AddNode gives its nodes and no grab map; the result is null when
    // the pass could not be applied.
    const uint32_t* Apply(BatchRenderer& batcher, Shader* shader, bool forbidDynamic = false)
    {
        return batcher.ApplyPass(m_Context, *m_Material, shader, PassOf(shader), 0, kRenderNodeBatchMergeable,
                                 forbidDynamic, nullptr);
    }

    Shader* m_Shader = nullptr;
    SharedMaterialData* m_Material = nullptr;
    ShaderStateContext m_Context;
    // Held by pointer so that TearDown can destroy it while the base fixture is still up.
    std::unique_ptr<RenderNodeQueue> m_Queue = std::make_unique<RenderNodeQueue>();
};

using Strings = std::vector<std::string>;

TEST_F(BatchRendererTest, AddBeforeAnyPassDrawsNothing)
{
    const int node = AddNode();
    BatchRenderer batcher(m_Context, *m_Queue, true, false);
    batcher.Add(node, 0);
    batcher.Flush();
    EXPECT_TRUE(Draws().empty());
    EXPECT_FALSE(batcher.CanBatch(m_Queue->GetNode(node), kRenderNodeBatchMergeable));
    // A pass that cannot be applied leaves nothing applied either.
    EXPECT_EQ(batcher.ApplyPass(m_Context, *m_Material, m_Shader, nullptr, 0, kRenderNodeBatchMergeable, false, nullptr),
              nullptr);
    batcher.Add(node, 0);
    // The null pass must stop this draw too, even though drawNow is true.
    batcher.ApplyPassAndDraw(m_Context, *m_Material, m_Shader, nullptr, 0, nullptr, node, 0, true);
    batcher.Flush();
    EXPECT_TRUE(Draws().empty());
}

TEST_F(BatchRendererTest, RunsGoToTheBatchedDrawAndARunOfOneToTheSingleDraw)
{
    for (int i = 0; i < 4; ++i)
        AddNode();
    BatchRenderer batcher(m_Context, *m_Queue, true, false);
    ASSERT_NE(Apply(batcher, m_Shader), nullptr);
    batcher.Add(0, 0);
    batcher.Add(1, 0);
    batcher.Add(2, 0);
    EXPECT_TRUE(Draws().empty()) << "a run waits for its flush";
    batcher.Flush();
    batcher.Add(3, 0);
    batcher.Flush();
    // A second flush finds an empty run and must add no draw.
    batcher.Flush();
    EXPECT_EQ(Draws(), (Strings{"batch 0 1 2", "single 3"}));
    ASSERT_EQ(BatchStates().size(), 1u);
    EXPECT_TRUE(BatchStates()[0].second) << "dynamic batching allowed by the renderer and the pass";

    // The same pass again, now with dynamic batching forbidden: the nodes still form a run, and
    // only the published flag differs.
    Apply(batcher, m_Shader, true);
    batcher.Add(0, 0);
    batcher.Add(1, 0);
    batcher.Flush();
    ASSERT_EQ(BatchStates().size(), 2u);
    EXPECT_FALSE(BatchStates()[1].second) << "the caller forbade dynamic batching for the pass";
    EXPECT_FALSE(GetCurrentBatchRendererPass().allowDynamicBatching) << "only while a run is drawn";
}

// Node 1 breaks node 0's run, node 2 joins node 1, and node 3 breaks that run. Dynamic batching
// and instancing are both off, which shows that runs form without either.
TEST_F(BatchRendererTest, NodesWithDifferentSingleDrawsNeverShareARun)
{
    AddNode(0.0f, &DrawSingle);
    AddNode(0.0f, &DrawOther);
    AddNode(0.0f, &DrawOther);
    AddNode(0.0f, &DrawSingle);
    BatchRenderer batcher(m_Context, *m_Queue, false, false);
    Apply(batcher, m_Shader);
    for (int i = 0; i < 4; ++i)
        batcher.Add(i, 0);
    batcher.Flush();
    EXPECT_EQ(Draws(), (Strings{"single 0", "batch 1 2", "single 3"}));
}

TEST_F(BatchRendererTest, BatchingModesDecideWhoIsDrawnAlone)
{
    struct Case
    {
        const char* tag;
        Strings expected;
    };
    // The third node has fade 0.5. Under "LodFading" it flushes nodes 0 and 1 and is drawn alone,
    // and node 3 then remains as a run of one; under "True" no node joins a run.
    const Case cases[] = {
        {nullptr, {"batch 0 1 2 3"}},
        {"LodFading", {"batch 0 1", "single 2", "single 3"}},
        {"True", {"single 0", "single 1", "single 2", "single 3"}},
    };
    AddNode(0.0f);
    AddNode(0.0f);
    AddNode(0.5f);
    AddNode(0.0f);
    for (const Case& c : cases)
    {
        Draws().clear();
        // The tag is worked into the name, so each case loads a shader with a name of its own.
        Shader* shader = LoadTestShader((std::string("Test/Batching ") + (c.tag ? c.tag : "none")).c_str(), c.tag);
        BatchRenderer batcher(m_Context, *m_Queue, false, false);
        Apply(batcher, shader);
        for (int i = 0; i < 4; ++i)
            batcher.Add(i, 0);
        batcher.Flush();
        EXPECT_EQ(Draws(), c.expected) << (c.tag ? c.tag : "none");
    }
}

TEST_F(BatchRendererTest, ANodeThatCannotJoinARunIsDrawnAloneWithItsMirroredWorldMatrix)
{
    AddNode();
    const int mirrored = AddNode(0.0f, &DrawSingle, kTransformMirror);
    m_Queue->GetNode(mirrored).batchingFlags = 0;
    BatchRenderer batcher(m_Context, *m_Queue, false, false);
    Apply(batcher, m_Shader);
    // Forgets the calls made while applying the pass, so that the flips counted below come from
    // the two node draws.
    m_Device->ClearCalls();
    batcher.Add(0, 0);
    batcher.Add(mirrored, 0);
    // No Flush was called: adding the node without batching flags is enough to draw the pending
    // run and then the node itself.
    EXPECT_EQ(Draws(), (Strings{"single 0", "single 1"})) << "the pending run is drawn first";
    const auto flips = m_Device->CallsOf("SetFrontFaceFlipped");
    ASSERT_EQ(flips.size(), 2u);
    EXPECT_EQ(flips[0].arguments, "false");
    EXPECT_EQ(flips[1].arguments, "true") << "a mirroring transform flips the front face";

    // A reference into the device's values, so each check below reads what the call before it
    // wrote.
    const Vector4f& params = m_Device->GetBuiltinParamValues().GetVectorParam(kShaderVecWorldTransformParams);
    SetMirroredTransformSign(*m_Device, true);
    EXPECT_EQ(params.w, -1.0f);
    SetMirroredTransformSign(*m_Device, false);
    EXPECT_EQ(params.w, 1.0f);
}

TEST_F(BatchRendererTest, ApplyPassAndDrawDrawsTheNodeAtOnceWithoutInstancing)
{
    AddNode();
    BatchRenderer batcher(m_Context, *m_Queue, true, true);
    // Set beforehand so the test can see it being cleared, although this renderer is allowed to
    // instance.
    m_Context.keywords.Enable(24);
    // There is no Flush after this call, and the node must be drawn even with drawNow false.
    batcher.ApplyPassAndDraw(m_Context, *m_Material, m_Shader, PassOf(m_Shader), 0, nullptr, 0, 0, false);
    EXPECT_EQ(Draws(), (Strings{"single 0"}));
    EXPECT_FALSE(m_Context.keywords.IsEnabled(24)) << "\"INSTANCING_ON\" is cleared";
    EXPECT_EQ(GetCurrentBatchRendererPass().instancedLayout, nullptr);
}

TEST_F(BatchRendererTest, ChangedSetterValuesFlushThePendingRunBeforeTheDeviceSeesThem)
{
    AddNode(0.5f);
    AddNode(0.52f);
    AddNode(0.57f);
    BatchRenderer batcher(m_Context, *m_Queue, false, false);
    LODFadeSetter fade;
    fade.Init(batcher, *m_Device);
    Apply(batcher, m_Shader);
    for (int i = 0; i < 3; ++i)
    {
        // The fade is set before the node is added. Setting 0.57 therefore flushes nodes 0 and 1
        // while the device still holds 0.5, and node 2 starts a new run.
        fade.Set(m_Queue->GetNode(i).lodFade);
        batcher.Add(i, 0);
    }
    batcher.Flush();
    EXPECT_EQ(Draws(), (Strings{"batch 0 1", "single 2"})) << "0.52 shares 0.5's step; 0.57 does not";
    ASSERT_EQ(BatchStates().size(), 1u);
    EXPECT_FLOAT_EQ(BatchStates()[0].first, 0.5f) << "the run was drawn with its own fade";
}

TEST_F(BatchRendererTest, ReflectionProbesAreReappliedOnlyWhenARecordWordChanges)
{
    AddNode();
    AddNode();
    BatchRenderer batcher(m_Context, *m_Queue, false, false);
    const ReflectionProbeSampleData defaults = BuildDefaultReflectionProbeSampleData(7);
    // Construction alone applies the record, before any pass, so texture 7 is already on the
    // device.
    ReflectionProbeRunState state(batcher, defaults);
    BuiltinShaderParamValues& values = m_Device->GetBuiltinParamValues();
    EXPECT_EQ(values.GetTextureParam(kShaderTexSpecCube0).textureID, 7u);
    EXPECT_TRUE(std::isinf(values.GetVectorParam(kShaderVecSpecCube0BoxMax).x));

    Apply(batcher, m_Shader);
    batcher.Add(0, 0);
    batcher.Add(1, 0);
    // Written to the device behind the renderer's back: if the value survives, the equal record
    // was not applied again.
    const Vector4f sentinel(-7.0f, -7.0f, -7.0f, -7.0f);
    values.SetVectorParam(kShaderVecSpecCube0HDR, sentinel);
    EXPECT_FALSE(ApplyReflectionProbes(state, defaults));
    EXPECT_EQ(values.GetVectorParam(kShaderVecSpecCube0HDR).x, -7.0f) << "an equal record writes nothing";
    EXPECT_EQ(batcher.GetRunSize(), 2) << "and keeps the run";

    ReflectionProbeSampleData probe = defaults;
    // Centre (1, 2, 3) with extents of 1 gives a box from (0, 1, 2) to (2, 3, 4), hence the
    // maximum x of 2 and minimum z of 2 expected below.
    probe.probes[0].boxCenter = Vector3f(1.0f, 2.0f, 3.0f);
    probe.probes[0].boxExtents = Vector3f(1.0f, 1.0f, 1.0f);
    probe.probes[0].decodeValues = Vector4f(2.0f, 1.0f, 0.0f, 0.0f);
    probe.probes[0].textureID = 9;
    probe.blendFactor = 0.25f;
    EXPECT_TRUE(ApplyReflectionProbes(state, probe));
    EXPECT_EQ(Draws(), (Strings{"batch 0 1"})) << "the run is drawn with the old probe first";
    EXPECT_EQ(values.GetVectorParam(kShaderVecSpecCube0HDR).x, 2.0f);
    const Vector4f boxMax = values.GetVectorParam(kShaderVecSpecCube0BoxMax);
    const Vector4f boxMin = values.GetVectorParam(kShaderVecSpecCube0BoxMin);
    EXPECT_EQ(boxMax.x, 2.0f);
    EXPECT_EQ(boxMax.w, 1.0f);
    EXPECT_EQ(boxMin.z, 2.0f);
    EXPECT_EQ(boxMin.w, 0.25f) << "probe 0's minimum carries the blend factor";
    EXPECT_EQ(values.GetVectorParam(kShaderVecSpecCube1BoxMin).w, 1.0f);
    EXPECT_EQ(values.GetTextureParam(kShaderTexSpecCube0).textureID, 9u);

    // Bitwise, not by value: -0 differs from +0.
    ReflectionProbeSampleData negativeZero = probe;
    negativeZero.probes[1].position.x = -0.0f;
    EXPECT_TRUE(ApplyReflectionProbes(state, negativeZero));
    // The record with -0 is now the current one, so applying it again finds no differing word.
    EXPECT_FALSE(ApplyReflectionProbes(state, negativeZero));
}

TEST_F(BatchRendererTest, NodeProbeLightingAppliesTheSHOnlyWhenItChanges)
{
    AddNode();
    AddNode();
    BatchRenderer batcher(m_Context, *m_Queue, false, false);
    SHSetter sh;
    sh.Init(batcher, *m_Device);
    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    ambient.GetCoefficient(0, 0) = 0.5f;
    Apply(batcher, m_Shader);
    SetNodeProbeLighting(sh, ambient, m_Queue->GetNode(0), false);
    EXPECT_FLOAT_EQ(m_Device->GetBuiltinParamValues().GetVectorParam(kShaderVecSHAr).w, 0.5f);
    batcher.Add(0, 0);
    // The same 27 words as for node 0, so the setter must leave the pending run alone.
    SetNodeProbeLighting(sh, ambient, m_Queue->GetNode(1), false);
    batcher.Add(1, 0);
    batcher.Flush();
    EXPECT_EQ(Draws(), (Strings{"batch 0 1"})) << "equal SH keeps the run";
}
} // namespace batch_renderer_tests
