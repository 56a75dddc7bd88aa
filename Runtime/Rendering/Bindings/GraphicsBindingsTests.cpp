/*
 * Calls the graphics bindings natively and checks what they leave behind: device calls recorded as
 * text, log lines, a raised exception, or renderers queued for the frame. The first test makes a
 * recording device current for its scope and reads its call list. The second sets up no device and
 * inspects the global intermediate renderer list, which it empties before and after.
 */
#include "Runtime/Rendering/Bindings/GraphicsBindings.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST(GraphicsBindings, ScriptCallsPassTheirFixedArguments)
{
    InitShaderTestGlobals();
    GraphicsCaps caps;
    caps.hasNonFullscreenClear = true;
    caps.supportsInstancing = true;
    caps.supportsComputeShaders = true;
    RecordingGfxDevice device(kGfxRendererNull, caps);
    // The bindings take no device argument, so the recorder has to be the current device while
    // they run.
    ScopedCurrentGfxDevice current(device);

    const ColorRGBAf color(0, 1, 0, 1);
    GraphicsBindings::INTERNAL_CALL_Internal_Clear(1, 0, &color, 0.5f);
    ASSERT_EQ(device.CountOf("Clear"), 1u);
    // Depth without colour gives 0 | 6 = 6; the last two arguments are the depth 0.5 and stencil
    // 0.
    EXPECT_EQ(device.CallsOf("Clear")[0].arguments, "6, ?, 0.5, 0");
    EXPECT_EQ(GraphicsBindings::InternalClearFlags(false, true), 1u);

    LogCapture log;
    // A null buffer is reported in the log rather than raised, and nothing reaches the device.
    GraphicsBindings::DrawProceduralIndirect(0, nullptr, 0);
    EXPECT_TRUE(log.Contains("Graphics.DrawProceduralIndirect with null buffer"));
    EXPECT_EQ(device.CountOf("DrawNullGeometryIndirect"), 0u);

    try
    {
        SetRenderTargetChecked(0, nullptr, RenderBuffer());
        ADD_FAILURE() << "nothing raised";
    }
    catch (const ScriptingExceptionRaised& raised)
    {
        EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kArgument);
        EXPECT_STREQ(raised.GetMessage().c_str(),
                     "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.");
    }
}
} // namespace

namespace
{
// Without a camera the draw joins the scene-wide list, on layer 0 for a layer past 31, with its
// probe anchor and light probes only when asked; without a mesh it adds no node.
TEST(GraphicsBindings, DrawMeshMakesAnIntermediateRendererForTheFrame)
{
    // The list is global, so entries left by earlier code would upset the count of 2 and the
    // indices 0 and 1 used below.
    GetGlobalIntermediateRenderers().Clear();
    GraphicsBindings::InternalDrawMeshMatrixArguments arguments{};
    arguments.layer = 40;
    arguments.submeshIndex = 7;
    arguments.matrix.SetTranslate(Vector3f(1, 2, 3));
    arguments.castShadows = 1;
    GraphicsBindings::Internal_DrawMeshMatrix(&arguments, nullptr, nullptr, nullptr, nullptr);
    arguments.reflectionProbeAnchorInstanceID = 1234;
    arguments.useLightProbes = 1;
    GraphicsBindings::Internal_DrawMeshMatrix(&arguments, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(GetGlobalIntermediateRenderers().GetCount(), 2);
    const BaseRenderer& asked = *GetGlobalIntermediateRenderers().Get(1);
    EXPECT_EQ(asked.m_ProbeAnchor.GetInstanceID(), 1234);
    EXPECT_EQ(asked.GetLightProbeUsage(), 1);
    EXPECT_EQ(asked.GetReflectionProbeUsage(), 3);
    auto& renderer = *static_cast<MeshIntermediateRenderer*>(GetGlobalIntermediateRenderers().Get(0));
    // The first draw ran while the zero-initialised anchor id and light probe flag were still 0.
    EXPECT_TRUE(renderer.m_ProbeAnchor.IsNull());
    EXPECT_EQ(renderer.GetLightProbeUsage(), 0);
    EXPECT_EQ(renderer.GetLayer(), 0u);
    // The translation sits in column 3, so row 1 holds y, which is 2.
    EXPECT_EQ(renderer.GetMatrix().Get(1, 3), 2.0f);
    RenderNodeQueue queue;
    EXPECT_EQ(renderer.AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
    GetGlobalIntermediateRenderers().Clear();
}
} // namespace
