// Warming shader variants up on the recording device: which programs and variants are drawn, the
// warm-up triangle, the frame bracket, and the whole-run line.
#include "Runtime/Shaders/ShaderWarmup.h"

#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Shaders/ShaderWarmupTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

namespace
{
using ShaderWarmupTest = ShaderWarmupFixture;
} // namespace

// A case passes when the pass draws once per variant of the program with more variants. The vertex
// program wins only with strictly more: 5 against 4 draws 5, while 4 against 4 and 3 against 4
// each draw the 4 fragment variants.
TEST_F(ShaderWarmupTest, TheProgramWithMoreVariantsIsWarmedAndTiesGoToTheFragmentProgram)
{
    struct Case
    {
        int vertexVariants, fragmentVariants;
        bool fragmentChosen;
    };
    for (const Case& c : {Case{4, 4, true}, Case{5, 4, false}, Case{3, 4, true}})
    {
        SCOPED_TRACE(testing::Message()
                     << c.vertexVariants << " vertex, " << c.fragmentVariants << " fragment");
        Shader* shader = MakeShader("Custom/Count", {MakeWarmupPass("Base", nullptr)});
        ShaderPass& pass = FirstPass(*shader);
        // SetVariants has already dropped its own reference, so these pointers stay valid only
        // while the pass holds the programs. They serve below as keys into the seen set.
        ShaderProgram* vertex = SetVariants(pass, kShaderProgramSlotVertex, c.vertexVariants, 0x9);
        ShaderProgram* fragment = SetVariants(pass, kShaderProgramSlotFragment, c.fragmentVariants, 0);

        DynamicGeometryChunk chunk;
        DynamicGeometryBuffer* buffer = CreateWarmupGeometry(chunk);
        ASSERT_NE(buffer, nullptr);
        // A new set for each case, because a program already in it would be skipped and the count
        // would be 0.
        WarmupSeenSets seen;
        m_Device->ClearCalls();
        const int drawn =
            WarmupPassPrograms(pass, nullptr, shader, *buffer, chunk, seen, *GetGlobalShaderState());
        const int expected = c.fragmentChosen ? c.fragmentVariants : c.vertexVariants;
        EXPECT_EQ(drawn, expected);
        EXPECT_EQ(m_Device->CountOf("DrawBuffers"), static_cast<size_t>(expected));
        // Only the program that was drawn is entered; the one passed over stays unseen and could
        // still be warmed through another pass.
        EXPECT_EQ(seen.programs.count(fragment), c.fragmentChosen ? 1u : 0u);
        EXPECT_EQ(seen.programs.count(vertex), c.fragmentChosen ? 0u : 1u);
        // The same pass again in this run draws nothing.
        EXPECT_EQ(WarmupPassPrograms(pass, nullptr, shader, *buffer, chunk, seen, *GetGlobalShaderState()),
                  0);
    }
}

// Two vertex variants against one fragment variant make the vertex program the chosen one, so two
// draws are expected, both with its channel mask 0x9 (bits 0 and 3).
TEST_F(ShaderWarmupTest, EachDrawIsTheZeroedTriangleWithTheDeclarationOfTheVertexChannels)
{
    Shader* shader = MakeShader("Custom/Draw", {MakeWarmupPass("Base", nullptr)});
    ShaderPass& pass = FirstPass(*shader);
    SetVariants(pass, kShaderProgramSlotVertex, 2, 0x9);
    SetVariants(pass, kShaderProgramSlotFragment, 1, 0);

    DynamicGeometryChunk chunk;
    DynamicGeometryBuffer* buffer = CreateWarmupGeometry(chunk);
    ASSERT_NE(buffer, nullptr);
    const DynamicGeometryChunkRecord* record = buffer->GetChunkRecord(chunk, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->stride, 60u);
    EXPECT_EQ(record->vertexCount, 3u);
    EXPECT_EQ(record->indexCount, 0u);
    EXPECT_FALSE(record->hasIndices);
    EXPECT_EQ(record->topology, kPrimitiveTriangles);

    // Drops requests recorded so far, leaving only those the warm-up itself makes.
    m_Declarations.clear();
    WarmupSeenSets seen;
    EXPECT_EQ(WarmupPassPrograms(pass, nullptr, shader, *buffer, chunk, seen, *GetGlobalShaderState()), 2);
    // The format keeps the declaration of its channels: asked of the device at most once.
    EXPECT_LE(m_Declarations.size(), 1u);
    // An empty list passes here as well; the checks on each draw below are what require a
    // declaration to be present.
    for (uint32_t mask : m_Declarations)
        EXPECT_EQ(mask, 0x9u);
    const auto& draws = m_Device->Geometry()->draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].declaration, draws[1].declaration);
    for (const auto& draw : draws)
    {
        // Three vertices of 60 bytes each give 180 bytes, all zero.
        EXPECT_EQ(draw.vertices, std::vector<uint8_t>(180, 0));
        EXPECT_EQ(draw.channels, 0x9u);
        EXPECT_NE(draw.declaration, nullptr);
        EXPECT_EQ(draw.record.indexCount, 0u);
    }
}

// Neither pass belongs to a shader, so the shader argument is null and no variant exists to draw.
// The two return values differ all the same: 0 for the grab pass and 1 for the bare one, so the
// result is not a draw count for a pass without programs.
TEST_F(ShaderWarmupTest, GrabPassesAndPassesWithoutProgramsDrawNothing)
{
    DynamicGeometryChunk chunk;
    DynamicGeometryBuffer* buffer = CreateWarmupGeometry(chunk);
    ASSERT_NE(buffer, nullptr);
    WarmupSeenSets seen;
    SerializedPass grabSerialized;
    grabSerialized.m_Type = kSerializedPassGrab;
    ShaderPass* grab = ShaderPass::CreateGrabPass(grabSerialized);
    auto* bare = new ShaderPass();
    m_Device->ClearCalls();
    EXPECT_EQ(WarmupPassPrograms(*grab, nullptr, nullptr, *buffer, chunk, seen, *GetGlobalShaderState()), 0);
    EXPECT_EQ(WarmupPassPrograms(*bare, nullptr, nullptr, *buffer, chunk, seen, *GetGlobalShaderState()), 1);
    EXPECT_EQ(m_Device->CountOf("DrawBuffers"), 0u);
    // The test made both passes itself and attached them to nothing, so it gives up its own
    // references.
    grab->Release();
    bare->Release();
}

// Covers both ways a run skips work: the same pass object reached through two shaders, and a
// different pass whose chosen program was already drawn.
TEST_F(ShaderWarmupTest, UsedPassesAndSharedProgramsAreWarmedOncePerRun)
{
    // Made before the user, so that the mapper can find the owner by name when the use pass is
    // resolved.
    Shader* owner = MakeShader("Custom/Owner", {MakeWarmupPass("BASE", nullptr)});
    SetVariants(FirstPass(*owner), kShaderProgramSlotVertex, 1, 0x1);
    ShaderProgram* shared = SetVariants(FirstPass(*owner), kShaderProgramSlotFragment, 3, 0);
    SerializedPass use;
    use.m_Type = kSerializedPassUse;
    use.m_UseName = "Custom/Owner/BASE";
    Shader* user = MakeShader("Custom/User", {use, MakeWarmupPass("Own", nullptr)});
    ASSERT_EQ(user->GetRuntimeShader()->GetSubShader(0).GetPassCount(), 2);
    ASSERT_EQ(user->GetRuntimeShader()->GetSubShader(0).GetPass(0), &FirstPass(*owner));
    // The user's own pass shares the owner's fragment program.
    ShaderPass& own = *user->GetRuntimeShader()->GetSubShader(0).GetPass(1);
    SetVariants(own, kShaderProgramSlotVertex, 1, 0x1);
    own.SetProgram(kShaderProgramSlotFragment, shared);

    DynamicGeometryChunk chunk;
    DynamicGeometryBuffer* buffer = CreateWarmupGeometry(chunk);
    ASSERT_NE(buffer, nullptr);
    WarmupSeenSets seen;
    EXPECT_EQ(WarmupRuntimeShader(*owner->GetRuntimeShader(), owner, *buffer, chunk, seen), 3);
    // The first pass is the owner's own object and is already seen. The second has 3 fragment
    // variants against 1 vertex variant, so it picks the shared fragment program, which is seen
    // too; hence 0 draws, although the pass itself is new and brings the set to two.
    EXPECT_EQ(WarmupRuntimeShader(*user->GetRuntimeShader(), user, *buffer, chunk, seen), 0);
    EXPECT_EQ(seen.passes.size(), 2u);
}

TEST_F(ShaderWarmupTest, OnTheNullDeviceThereIsNoGeometryAndNothingIsPrinted)
{
    Shader* shader = MakeShader("Custom/Null", {MakeWarmupPass("Base", nullptr)});
    SetVariants(FirstPass(*shader), kShaderProgramSlotVertex, 2, 0x1);
    // The shader is made on the earlier device; replacing the device here means the call counts
    // below start from nothing.
    Use(kGfxRendererNull);
    DynamicGeometryChunk chunk;
    EXPECT_EQ(CreateWarmupGeometry(chunk), nullptr);
    testing::internal::CaptureStdout();
    WarmupAllShaders();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(m_Device->CountOf("DrawBuffers"), 0u);
    // The frame it began is ended.
    EXPECT_EQ(m_Device->CountOf("BeginFrame"), 1u);
    EXPECT_EQ(m_Device->CountOf("EndFrame"), 1u);
}

// Pass A has 2 vertex variants against 1 and gives 2 draws, pass B has 3 fragment variants against
// 1 and gives 3, and the error shader's tie gives 1: 6 combinations from 2 shaders.
TEST_F(ShaderWarmupTest, WarmingAllShadersPrintsTheCountsAndBracketsOnlyAFrameItBegan)
{
    Shader* first = MakeShader("Custom/First", {MakeWarmupPass("A", nullptr), MakeWarmupPass("B", nullptr)});
    SetVariants(FirstPass(*first), kShaderProgramSlotVertex, 2, 0x1);
    SetVariants(FirstPass(*first), kShaderProgramSlotFragment, 1, 0);
    ShaderPass& second = *first->GetRuntimeShader()->GetSubShader(0).GetPass(1);
    SetVariants(second, kShaderProgramSlotFragment, 3, 0);
    SetVariants(second, kShaderProgramSlotVertex, 1, 0x1);
    // The error shader (one pass of one variant per stage) is loaded too.
    const int errorCombinations = 1;

    // Both rounds expect the full 6 draws, so what one whole run has seen must not carry over into
    // the next.
    for (const bool insideFrame : {false, true})
    {
        SCOPED_TRACE(insideFrame ? "inside a frame" : "outside a frame");
        if (insideFrame)
            m_Device->BeginFrame();
        // Cleared after the test's own BeginFrame, which would otherwise be counted as one the
        // warm-up began.
        m_Device->ClearCalls();
        testing::internal::CaptureStdout();
        WarmupAllShaders();
        const std::string printed = testing::internal::GetCapturedStdout();
        // The elapsed time varies, so the pattern fixes only its form: digits, a point and exactly
        // three decimals.
        EXPECT_TRUE(std::regex_match(printed, std::regex("Shader warmup: 2 shaders " +
                                                         std::to_string(2 + 3 + errorCombinations) +
                                                         " combinations [0-9]+\\.[0-9]{3}s\n")))
            << printed;
        EXPECT_EQ(m_Device->CountOf("BeginFrame"), insideFrame ? 0u : 1u);
        EXPECT_EQ(m_Device->CountOf("EndFrame"), insideFrame ? 0u : 1u);
        EXPECT_EQ(m_Device->CountOf("DrawBuffers"), static_cast<size_t>(2 + 3 + errorCombinations));
        EXPECT_EQ(m_Device->IsInsideFrame(), insideFrame);
        if (insideFrame)
            m_Device->EndFrame();
    }
}

TEST_F(ShaderWarmupTest, TheMatricesAreRestoredAfterTheUnitSquareProjection)
{
    Shader* shader = MakeShader("Custom/Matrices", {MakeWarmupPass("Base", nullptr)});
    SetVariants(FirstPass(*shader), kShaderProgramSlotVertex, 1, 0x1);
    Matrix4x4f view;
    view.SetIdentity();
    // A value the identity does not have, so a view left reset after the warm-up would show up in
    // the last check.
    view.m_Data[12] = 5.0f;
    m_Device->SetViewMatrix(view);
    Matrix4x4f projectionSeen;
    // The projection has to be copied during a draw, while the warm-up's own matrix is in force.
    // With several draws the last one is kept. The lambda refers to a local, so it must not run
    // after the test body ends.
    m_OnDraw = [&] { projectionSeen = m_Device->GetProjectionMatrix(); };
    WarmupAllShaders();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(projectionSeen.m_Data[i], ortho.m_Data[i]) << i;
    EXPECT_FLOAT_EQ(m_Device->GetViewMatrix().m_Data[12], 5.0f);
}
