/*
 * Checks the null device through its public interface: what creation prints and reports, which
 * state is kept or ignored, and that a whole frame runs. A fixture builds a new device for each
 * test, makes it current for the thread and resets the global capability record on both sides, so
 * tests don't depend on their order. Expectations often start from values that differ from the
 * fixed answers, so that an ignored setter or an unwritten buffer can be told from a lucky match.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Owns the device and keeps the text that its creation printed, which only the first test
// compares.
class NullDevice : public testing::Test
{
protected:
    void SetUp() override
    {
        // Creation leaves some capability fields alone, so the record must start from its defaults
        // for the checks on them to mean anything.
        GetGraphicsCaps() = GraphicsCaps();
        // Capture covers only the creation call; the text has to be fetched right after it to
        // restore normal output.
        testing::internal::CaptureStdout();
        m_Device = CreateNullGfxDevice();
        m_Console = testing::internal::GetCapturedStdout();
        SetCurrentGfxDeviceForThread(m_Device);
    }
    void TearDown() override
    {
        // The thread lets go of the device before it is deleted, so no lookup of the current
        // device can return a dead pointer.
        SetCurrentGfxDeviceForThread(nullptr);
        // The label matches the one CreateNullGfxDevice allocated with.
        NIMBO_DELETE(m_Device, kMemGfxDevice);
        GetGraphicsCaps() = GraphicsCaps();
    }

    GfxDevice* m_Device = nullptr;
    std::string m_Console;
};

TEST_F(NullDevice, CreationDescribesTheDeviceAndFillsTheCapabilities)
{
    // Compares the whole text, so a change in spacing, order or line breaks in the creation output
    // fails here.
    EXPECT_EQ(m_Console, "NullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n    Renderer: Null Device\n"
                         "    Vendor:   Nimbo Technologies\n");
    // Placement at a multiple of 32 comes from the explicit aligned allocation, not from the type.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_Device) % 32, 0u);
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererNull);
    EXPECT_EQ(m_Device->GetMaxBufferedFrames(), -1);

    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.rendererString, "Null Device");
    EXPECT_FALSE(caps.hasGPUSkinning);
    EXPECT_EQ(caps.vendorString, "Nimbo Technologies");
    EXPECT_EQ(caps.driverVersionString, "1.0");
    EXPECT_EQ(caps.fixedVersionString, "NULL 1.0 [1.0]");
    EXPECT_EQ(caps.driverLibraryString, "(null)");
    EXPECT_EQ(caps.videoMemoryMB, 128.0f);
    EXPECT_EQ(caps.shaderCaps, 30);
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.maxRenderTextureSize, 4096);
    // Comparing vectors checks the four words at once and shows all of them on a failure.
    EXPECT_EQ((std::vector<int>{caps.capsWord1, caps.capsWord2, caps.capsWord3, caps.capsWord4}),
              (std::vector<int>{0, 8, 16, 512}));
    // The bytes around the multisampling flags: four false before, the flags and two after
    // false, the next two true, the twelfth after the auto-resolve flag false.
    EXPECT_FALSE(caps.capsFlag1 || caps.capsFlag2 || caps.capsFlag3 || caps.capsFlag4 ||
                 caps.hasMultiSample || caps.hasMultiSampleAutoResolve || caps.capsFlag5 || caps.capsFlag6 ||
                 caps.capsFlag16);
    EXPECT_TRUE(caps.capsFlag7 && caps.capsFlag8);
    // Creation never assigns this flag, so its value comes from the reset in SetUp.
    EXPECT_TRUE(caps.capsFlag14) << "the other bytes keep their defaults";
    for (int i = 0; i < kGraphicsCapsTextureFormatCount; ++i)
        EXPECT_TRUE(caps.supportsTextureFormat[i]) << i;
    // Index 0 must be true and every other index false, which also catches a format enabled by
    // mistake.
    for (int i = 0; i < kGraphicsCapsRenderTextureFormatCount; ++i)
        EXPECT_EQ(caps.supportsRenderTextureFormat[i], i == 0) << i;
    EXPECT_EQ(caps.npotSupport, 1);
    EXPECT_EQ(caps.imageEffectsSupport, 1);
    EXPECT_FALSE(caps.supports3DTextures || caps.supportsRenderToCubemap || caps.vertexColorsBGRA);
}

TEST_F(NullDevice, KeepsOnlyTheStateCallersReadBack)
{
    Matrix4x4f moved;
    moved.SetIdentity();
    // Element 12 is 0 in an identity matrix, so a setter that stored this matrix would make the
    // check below fail.
    moved.m_Data[12] = 5.0f;
    m_Device->SetWorldMatrix(moved);
    m_Device->SetViewMatrix(moved);
    m_Device->SetProjectionMatrix(moved);
    // The tolerance of 0 demands an exact identity from all five getters.
    for (const Matrix4x4f* matrix :
         {&m_Device->GetWorldMatrix(), &m_Device->GetViewMatrix(), &m_Device->GetProjectionMatrix(),
          &m_Device->GetDeviceProjectionMatrix(), &m_Device->GetWorldViewMatrix()})
        EXPECT_TRUE(matrix->IsIdentity(0.0f));

    // One variable is both input and output. It starts as 4, 4, 64, 64, so reading 0, 0, 1, 1
    // afterwards proves that the getter wrote it and that the setter was ignored.
    RectInt viewport{4, 4, 64, 64};
    m_Device->SetViewport(viewport);
    m_Device->GetViewport(viewport);
    RectInt scissor;
    m_Device->GetScissorRect(scissor);
    for (const RectInt& rect : {viewport, scissor})
        EXPECT_TRUE(rect.x == 0 && rect.y == 0 && rect.width == 1 && rect.height == 1);

    // Culling is the exception among these setters: its value is read back, while the wireframe
    // and sRGB flags set next must still read false.
    m_Device->SetInvertCulling(true);
    EXPECT_TRUE(m_Device->GetInvertCulling());
    m_Device->SetWireframe(true);
    m_Device->SetSRGBWrite(true);
    EXPECT_FALSE(m_Device->GetWireframe() || m_Device->GetSRGBWrite() || m_Device->IsScissorEnabled() ||
                 m_Device->IsShaderStageActive(kShaderVertex) || m_Device->IsThreaded());
    EXPECT_TRUE(m_Device->IsValidState());

    // One state object of each kind serves every description.
    BlendStateDesc blendA{};
    BlendStateDesc blendB{};
    // Makes the two descriptions differ, so equal pointers show that the description plays no
    // part.
    blendB.flags = BlendStateDesc::kSeparateMRTBlend;
    EXPECT_EQ(m_Device->CreateBlendState(blendA), m_Device->CreateBlendState(blendB));
    EXPECT_NE(m_Device->CreateDepthState(DepthStateDesc{}), nullptr);
    EXPECT_NE(m_Device->CreateStencilState(StencilStateDesc{}), nullptr);
    EXPECT_NE(m_Device->CreateRasterState(RasterStateDesc{}), nullptr);
}

TEST_F(NullDevice, UnsetRenderTargetsAnswerTheBackBuffer)
{
    // Taken first as the reference values for every fallback checked below.
    const RenderSurfaceHandle backColor = m_Device->GetBackBufferColorSurface();
    const RenderSurfaceHandle backDepth = m_Device->GetBackBufferDepthSurface();
    ASSERT_TRUE(backColor.IsValid() && backDepth.IsValid());
    EXPECT_TRUE(backColor.object->backBuffer && backColor.object->colorSurface);
    EXPECT_TRUE(backDepth.object->backBuffer && !backDepth.object->colorSurface);
    EXPECT_EQ(backColor.object->samples, 1);
    EXPECT_EQ(backColor.object->dim, kTexDim2D);
    // No setup has been made yet, so this is the member's initial value.
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 1);

    RenderSurfaceHandle color =
        m_Device->CreateRenderColorSurface(TextureID(3), 16, 16, 1, 1, kTexDim2D, kRTFormatRGBA8, 0);
    RenderSurfaceHandle depth =
        m_Device->CreateRenderDepthSurface(TextureID(3), 16, 16, 1, kTexDim2D, kDepthFormat24, 0);
    RenderTargetSetup setup;
    setup.color[0] = color.object;
    setup.color[1] = color.object; // beyond the count: not stored
    setup.depth = depth.object;
    setup.colorCount = 1;
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), color);
    // The count of 1 stops the copy after slot 0, so slot 1 was stored as null although the setup
    // had a surface there.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(1), backColor);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(3), backColor);
    // The fallback is the same whether an index names an empty slot or lies past the array.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(8), backColor);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), depth);
    EXPECT_EQ(m_Device->GetActiveRenderTargetWidth(), 16);

    // A default setup unbinds everything: the count drops to 0, not back to the initial 1, and the
    // depth getter falls back again.
    m_Device->SetRenderTargets(RenderTargetSetup());
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 0);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), backDepth);
    // Destroyed only after the empty setup, because the device holds plain pointers to the bound
    // surfaces.
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(NullDevice, EveryProgramTypeGivesAnEmptyProgram)
{
    // Runs through 26 type values; the device ignores the type, so each must give a program.
    for (int type = 0; type <= 25; ++type)
    {
        // The null device never writes the output description.
        alignas(16) unsigned char outputStorage[64] = {};
        // The 6 is the length of the source text without its terminator.
        GpuProgram* program = m_Device->CreateGpuProgram(
            type, GpuProgramSource("source", 6), reinterpret_cast<CreateGpuProgramOutput&>(outputStorage));
        ASSERT_NE(program, nullptr) << type;
        EXPECT_TRUE(program->IsSupported());
        // Programs go back through the device, which frees them with the label they were allocated
        // with.
        m_Device->DestroyGpuProgram(program);
    }
}

TEST_F(NullDevice, TheDynamicGeometryBufferIsBufferBackedInModeOne)
{
    // Not deleted here: the device destroys this buffer in its destructor during TearDown.
    DynamicGeometryBuffer* buffer = m_Device->GetDynamicGeometryBuffer();
    // The cast gives null for any other implementation, so the assertion checks the type before
    // the mode is read.
    auto* backed = dynamic_cast<BufferBackedDynamicGeometryBuffer*>(buffer);
    ASSERT_NE(backed, nullptr);
    EXPECT_EQ(backed->GetMode(), 1);
    // The device's buffers store nothing, so a chunk with vertices gets no memory.
    DynamicGeometryChunk chunk;
    EXPECT_FALSE(buffer->GetChunk(16, 4, 6, kPrimitiveTriangles, chunk));
    EXPECT_EQ(chunk.vertexData, nullptr);
}

TEST_F(NullDevice, PassesTheGPUCheckAlsoForALinearProject)
{
    CorePlayerSettings settings;
    settings.m_ActiveColorSpace = 1;
    // The settings object is local, so the pointer is reset before the test returns. The check in
    // between is an EXPECT, which lets the reset run even when it fails.
    SetPlayerSettingsForTests(&settings);
    EXPECT_EQ(GetGraphicsCaps().CheckGPUSupport(), "");
    SetPlayerSettingsForTests(nullptr);
    EXPECT_EQ(GetGraphicsCaps().CheckGPUSupport(), "");
}

TEST_F(NullDevice, AFrameOfStateDrawsAndPresentRunsWithoutAGraphicsAPI)
{
    // The downcast is valid because SetUp always creates a NullGfxDevice.
    auto* device = static_cast<NullGfxDevice*>(m_Device);
    device->BeginFrame();
    EXPECT_TRUE(device->IsInsideFrame());
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device->SetBlendState(device->CreateBlendState(BlendStateDesc{}));
    device->SetDepthState(device->CreateDepthState(DepthStateDesc{}));
    device->SetStencilState(device->CreateStencilState(StencilStateDesc{}), 1);
    device->SetRasterState(device->CreateRasterState(RasterStateDesc{}));

    GfxBuffer* vertices = device->CreateVertexBuffer();
    GfxBuffer* indices = device->CreateIndexBuffer();
    ASSERT_TRUE(vertices != nullptr && indices != nullptr);
    EXPECT_EQ(vertices->m_Kind, kGfxBufferKindVertex);
    EXPECT_EQ(indices->m_Kind, kGfxBufferKindIndex);
    const float data[12] = {};
    // Passes 48 bytes, twelve floats of four bytes; the null buffer has nowhere to keep them.
    device->UpdateBuffer(vertices, 0, 1, sizeof(data), data, 0);
    VertexStreamSource stream{vertices, 12};
    DrawBuffersRange range;
    range.indexCount = 3;
    range.vertexCount = 3;
    // Goes through the inherited DrawBuffers with real buffer objects, so the shared drawing code
    // runs even though nothing is drawn.
    device->DrawBuffers(indices, &stream, 1, &range, 1, nullptr, 1);
    device->ImmediateBegin(kPrimitiveTriangles, nullptr);
    device->ImmediateVertex(0, 0, 0);
    device->ImmediateEnd();
    // Filled with 7 so that any write by the screenshot call would show, even one of zeros.
    uint8_t pixels[4] = {7, 7, 7, 7};
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, 1, 1, pixels));
    EXPECT_EQ(pixels[0], 7) << "no data written";

    device->EndFrame();
    EXPECT_FALSE(device->IsInsideFrame());
    // Presenting and advancing the dynamic buffers come after EndFrame, once the frame flag is
    // down.
    device->PresentFrame(0);
    device->AdvanceDynamicBufferFrame(1);
    // Deleted while the device still lives, since TearDown removes it right after the test.
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(indices);
}
} // namespace
