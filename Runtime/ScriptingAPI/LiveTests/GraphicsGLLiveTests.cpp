// The Graphics and GL script calls over the real runtime on the recording device: the immediate
// modes, the three matrix stacks at their limits, the GPU projection on an OpenGL-style device,
// the pixel matrix, instanced and immediate draws, render targets and random-write targets, and
// the copy and blit messages.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Objects/IMGUIModuleTestSupport.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Rendering/Bindings/GraphicsBindings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Shaders/Bindings/LastSetPassRecord.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Runs methods of the probe class GraphicsGLProbe by name and checks three things afterwards: the
// text the managed side returns, the calls and matrices the recording device holds, and the
// captured log. The fixture gives every test its own device and shader state, so call counts start
// from nothing; the intermediate renderers are global and are cleared by the tests that count
// them. GraphicsGLCall passes the objects first and then the number, with -1000 standing for no
// number, so 0 is still passed. Its result is cast to a string unchecked, and a null result reads
// as empty text.
std::string GraphicsGLCall(const char* method, std::initializer_list<Object*> objects = {}, int number = -1000)
{
    ScriptingInvocation call("Assembly - Probe.dll", "", "GraphicsGLProbe", method);
    for (Object* object : objects)
        call.AddObject(ScriptingWrapperFor(object));
    if (number != -1000)
        call.AddInt(number);
    ScriptingObjectPtr result = call.Invoke();
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

// The recording device with the base device's matrices, which the null device leaves fixed.
class MatrixRecordingDevice final : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    // The qualified name goes straight to GfxDevice; an unqualified call would find this same
    // override and recurse. Setters and getters are forwarded as a set, so that a matrix stored
    // here is the one the tests read back.
    void SetWorldMatrix(const Matrix4x4f& m) override { GfxDevice::SetWorldMatrix(m); }
    void SetViewMatrix(const Matrix4x4f& m) override { GfxDevice::SetViewMatrix(m); }
    void SetProjectionMatrix(const Matrix4x4f& m) override { GfxDevice::SetProjectionMatrix(m); }
    void UpdateViewProjectionMatrix() override { GfxDevice::UpdateViewProjectionMatrix(); }
    const Matrix4x4f& GetWorldViewMatrix() override { return GfxDevice::GetWorldViewMatrix(); }
    const Matrix4x4f& GetWorldMatrix() override { return GfxDevice::GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() override { return GfxDevice::GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() override { return GfxDevice::GetProjectionMatrix(); }
};

// Native calls made from the test itself raise as C++ exceptions while this lives, not into the
// managed runtime, which has no managed caller to unwind to.
class NativeRaisesScope
{
public:
    // The accessor returns a reference to the global runtime record, so assigning an empty one
    // switches it for every caller until the scope ends.
    NativeRaisesScope() : m_Saved(GetScriptingExceptionRuntime()) { GetScriptingExceptionRuntime() = {}; }
    // Runs on an early return from a failed ASSERT as well, so later tests get the managed raise
    // path back.
    ~NativeRaisesScope() { GetScriptingExceptionRuntime() = m_Saved; }
    // A copy would put the saved record back a second time, possibly after another scope has
    // installed its own.
    NativeRaisesScope(const NativeRaisesScope&) = delete;
    NativeRaisesScope& operator=(const NativeRaisesScope&) = delete;

private:
    ScriptingExceptionRuntime m_Saved;
};

// The global shader state, player settings and a recording device of an OpenGL-style device
// with eight random-write targets, for one test.
class GraphicsGLLive : public ::testing::Test
{
protected:
    static GraphicsCaps Caps()
    {
        GraphicsCaps caps;
        caps.usesOpenGLTextureCoords = true;
        // Random-write indices 0 to 7 are thus valid and 8 is the first one refused; the expected
        // message in the target test contains this number.
        caps.maxRandomWriteTargets = 8;
        // The draw test counts on this: it expects the log to refuse an instanced procedural draw.
        caps.supportsInstancing = false;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        return caps;
    }
    void SetUp() override
    {
        // The fixture's members are built before SetUp runs, so the recording device is already
        // current while the names and the shader state are set up.
        InitBuiltinShaderParamNames();
        SetPlayerSettingsForTests(&m_Settings);
        CreateGlobalShaderState();
        // The record is global. Cleared here, it cannot carry a pass set by an earlier test into a
        // test that expects draws to be refused for want of one.
        GetLastSetPassRecord() = LastSetPassRecord();
    }
    void TearDown() override
    {
        GetLastSetPassRecord() = LastSetPassRecord();
        // Still runs with the device current, because m_Scope is destroyed only after TearDown has
        // returned.
        DestroyGlobalShaderState();
        // The settings pointer refers to a member of this fixture and would dangle once the
        // fixture is gone.
        SetPlayerSettingsForTests(nullptr);
    }
    CorePlayerSettings m_Settings;
    // Must stay declared before m_Scope, which holds on to it: members are destroyed in reverse,
    // so the scope ends while the device still exists.
    MatrixRecordingDevice m_Device{kGfxRendererOpenGLCore, Caps()};
    ScopedCurrentGfxDevice m_Scope{m_Device};
};

TEST_F(GraphicsGLLive, BeginTakesTheFourImmediateModesAndRefusesTheOthers)
{
    // The refused mode 2 comes back as text in the same string: the probe catches the exception in
    // managed code and carries on.
    EXPECT_EQ(GraphicsGLCall("BeginModes"), "1 ok\n4 ok\n5 ok\n7 ok\n"
                                            "2 NimboEngine.NimboException: Invalid mode for GL.Begin");
    const std::vector<RecordingGfxDevice::Call> begins = m_Device.CallsOf("ImmediateBegin");
    // Five begins would mean that mode 2 reached the device. The check is fatal because the loop
    // below indexes the four characters of "3012" by call number.
    ASSERT_EQ(begins.size(), 4u);
    // Lines, triangles, strip, quads: device primitives 3, 0, 1, 2.
    for (size_t i = 0; i < begins.size(); ++i)
        EXPECT_EQ(begins[i].arguments.substr(0, 1), std::string(1, "3012"[i])) << begins[i].arguments;
}

TEST_F(GraphicsGLLive, EachStackKeepsFifteenSavesAndLogsItsLimitsOnce)
{
    LogCapture log;
    // Sixteen pops are listed. The first restores the fifteenth save and the fifteenth restores
    // the first; the sixteenth finds the stacks empty and leaves the value at 1, hence the
    // repeated last pair.
    EXPECT_EQ(GraphicsGLCall("MatrixStacks"), "15,15 14,14 13,13 12,12 11,11 10,10 9,9 8,8 7,7 6,6 5,5 4,4 3,3 "
                                              "2,2 1,1 1,1");
    // Three messages stand for one per stack: the push past the limit is logged, not raised, and
    // the saves already held stay as they were.
    EXPECT_EQ(log.CountContaining("Matrix stack full depth reached"), 3u);
    EXPECT_EQ(log.CountContaining("Matrix stack empty"), 3u);
    // The last pop re-applies the first save, the projection's included.
    EXPECT_EQ(m_Device.GetProjectionMatrix().Get(2, 3), 1.0f);
}

TEST_F(GraphicsGLLive, ProjectionsOnAnOpenGLDeviceAndThePixelMatrix)
{
    EXPECT_EQ(GraphicsGLCall("Projections"), "True True True");
    Matrix4x4f before;
    // A z translation of 7 serves as a marker: the projection still holding it after the next call
    // shows that the call left the device's projection alone.
    before.SetTranslate(Vector3f(0, 0, 7));
    m_Device.SetProjectionMatrix(before);
    GraphicsGLCall("PixelMatrix", {}, 0);
    EXPECT_EQ(m_Device.GetProjectionMatrix().Get(2, 3), 7.0f);
    GraphicsGLCall("PixelMatrix", {}, 1);
    // The pixel rectangle is 100 by 50 with its origin at the lower left. Its far corner maps to 2
    // * 100 / 100 - 1 = 1 in x and 2 * 50 / 50 - 1 = 1 in y, and the origin maps to -1 in both.
    const Vector3f corner = m_Device.GetProjectionMatrix().MultiplyPoint3(Vector3f(100, 50, 0));
    EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
    const Vector3f origin = m_Device.GetProjectionMatrix().MultiplyPoint3(Vector3f(0, 0, 0));
    EXPECT_NEAR(origin.x, -1.0f, 1e-5f);
    EXPECT_NEAR(origin.y, -1.0f, 1e-5f);

    GraphicsGLCall("InvalidateBetweenDraws");
    EXPECT_EQ(m_Device.CountOf("InvalidateState"), 1u);
    Matrix4x4f ortho;
    // Left 0, right 1, bottom 0, top 1, near -1, far 100. The device must end up with exactly this
    // projection, so all sixteen elements are compared, and a failure prints the element's index.
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m_Device.GetProjectionMatrix().m_Data[i], ortho.m_Data[i]) << i;
}

TEST_F(GraphicsGLLive, InstancedDrawsStopAtTheCapAndImmediateDrawsNeedAPass)
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Made from a null shader, which is enough here because the instanced draws are only queued
    // and counted, never rendered.
    Material* material = Material::CreateMaterial(nullptr, 0);
    // Entries left by an earlier test would add to the count below.
    GetGlobalIntermediateRenderers().Clear();
    GraphicsGLCall("Instanced", {mesh, material});
    // One intermediate renderer is queued per instance, so the count is the number of instances
    // let through: 1023 at most.
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 1023);
    GetGlobalIntermediateRenderers().Clear();

    Matrix4x4f view;
    // Three different values make the translation recognisable, so the check of row 1, column 3
    // after the draws shows that they leave the view matrix as it was.
    view.SetTranslate(Vector3f(4, 5, 6));
    m_Device.SetViewMatrix(view);
    LogCapture log;
    // A refused draw returns normally to the script, so all four lines read "ok" and the reasons
    // have to be looked for in the log.
    EXPECT_EQ(GraphicsGLCall("DrawsWithoutPass", {mesh}), "ok\nok\nok\nok");
    // Two of the four draws fail for want of a pass; the null buffer and the instanced procedural
    // draw account for the other two.
    EXPECT_EQ(log.CountContaining("DrawMesh requires material.SetPass before!"), 2u);
    EXPECT_TRUE(log.Contains("Graphics.DrawProceduralIndirect with null buffer"));
    EXPECT_TRUE(log.Contains("Can't do instanced Graphics.DrawProcedural"));
    EXPECT_EQ(m_Device.GetViewMatrix().Get(1, 3), 5.0f);
    // None of the four refusals may come after geometry has already been handed to the device.
    EXPECT_EQ(m_Device.CountOf("DrawBuffers"), 0u);

    DestroyObjectChecked(material, true);
    DestroyObjectChecked(mesh, true);
}

TEST_F(GraphicsGLLive, RenderTargetAndRandomWriteChecksRaiseTheirMessages)
{
    // Shared beginnings of the expected lines. Each probe call yields one line, either "ok" or the
    // exception's class and message, in the order the probe makes the calls.
    const std::string kBad = "System.ArgumentException: Graphics.SetRenderTarget called with ";
    const std::string kIndex = "System.IndexOutOfRangeException: index ";
    // The 8 passed in equals the device's limit, the smallest index that is too large. A change to
    // maxRandomWriteTargets in Caps needs a change to this argument and to both numbers in the
    // message.
    EXPECT_EQ(GraphicsGLCall("Targets", {}, 8),
              "ok\n" + kBad + "empty (or null) color RenderBuffer array.\n" + kBad +
                  "color RenderBuffer from screen and depth RenderBuffer from RenderTexture\n" + kBad +
                  "depth RenderBuffer from screen and color RenderBuffer from RenderTexture\n" + kBad +
                  "the color RenderBuffer array having both from-RT and from-Screen RenderBuffers.\n" + kIndex +
                  "(8) must be less than the number of random write targets (8)\nok\n" + kIndex + "must be positive");
    // The calls with a bad index raise before they touch the device, which leaves the single
    // accepted one.
    EXPECT_EQ(m_Device.CountOf("SetRandomWriteTargetTexture"), 1u);
}

TEST_F(GraphicsGLLive, CopiesLogWhatTheyRefuse)
{
    auto* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, 0);
    LogCapture log;
    GraphicsGLCall("Copies", {texture});
    // Both refusals are reported through the log, so the text the probe returns is not looked at.
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture(Texture, Texture) called with identical source and destination "
                             "texture."));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with null source texture"));
    DestroyObjectChecked(texture, true);
}

// The matrices are read in place, so a count past the array is refused before any is read.
TEST_F(GraphicsGLLive, AnInstancedCountPastTheArrayIsRefused)
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    Material* material = Material::CreateMaterial(nullptr, 0);
    // Invoked directly because GraphicsGLCall would read the result as a string, while an array is
    // needed here.
    ScriptingInvocation make("Assembly - Probe.dll", "", "GraphicsGLProbe", "Matrices");
    make.AddInt(2);
    ScriptingArrayPtr matrices = reinterpret_cast<ScriptingArrayPtr>(make.Invoke());
    ASSERT_NE(matrices, nullptr);
    GetGlobalIntermediateRenderers().Clear();
    // Opened after the managed call above, whose exceptions still have to take the managed way.
    NativeRaisesScope raises;
    try
    {
        // Three matrices are asked of an array of two; reading the third would run 64 bytes past
        // the array's end.
        GraphicsBindings::Internal_DrawMeshInstanced(ScriptingWrapperFor(mesh), 0, ScriptingWrapperFor(material),
                                                     matrices, 3, nullptr, 1, 1, 0, nullptr);
        // Records the failure without leaving the test, so the objects below are still destroyed.
        ADD_FAILURE() << "nothing raised";
    }
    catch (const ScriptingExceptionRaised& raised)
    {
        EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kArgument);
        EXPECT_STREQ(raised.GetMessage().c_str(), "Count 3 is outside the matrix array of length 2.");
    }
    // The two matrices that do exist must not be queued either: the count is checked before any
    // instance is added.
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 0);
    // A count equal to the array's length is the largest one accepted and queues both instances.
    GraphicsBindings::Internal_DrawMeshInstanced(ScriptingWrapperFor(mesh), 0, ScriptingWrapperFor(material),
                                                 matrices, 2, nullptr, 1, 1, 0, nullptr);
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 2);
    GetGlobalIntermediateRenderers().Clear();
    DestroyObjectChecked(material, true);
    DestroyObjectChecked(mesh, true);
}

// The surface address comes from the script: only a surface the device or a render texture
// holds is read or written. An action set on a buffer lasts for one target change.
TEST_F(GraphicsGLLive, RenderBufferActionsTouchOnlyLiveSurfacesAndLastOneTargetChange)
{
    // The runtime's own layout of the managed record: an int, then the surface address.
    const ManagedRenderBufferLayout& layout = GetManagedRenderBufferLayout();
    // The int takes 4 bytes and 4 bytes of padding follow, so that the 8-byte address lies at
    // offset 8: 16 bytes in all.
    EXPECT_EQ(layout.size, 16u);
    EXPECT_EQ(layout.instanceIDOffset, 0u);
    EXPECT_EQ(layout.surfaceOffset, 8u);

    // Id 0 together with the device's own surface address makes a record for the back buffer,
    // which has no render texture.
    const RenderBuffer color{0, m_Device.GetBackBufferColorSurface().object};
    const RenderBuffer depth{0, m_Device.GetBackBufferDepthSurface().object};
    ASSERT_NE(color.m_BufferPtr, nullptr);
    NativeRaisesScope raises;
    // 0x102 is 258 and reads back as 2, its low byte; the upper bits of what a script passes are
    // dropped.
    RenderBufferHelperBindings::SetLoadAction(&color, 0x102);
    RenderBufferHelperBindings::SetStoreAction(&color, 3);
    EXPECT_EQ(RenderBufferHelperBindings::GetLoadAction(&color), 2);
    EXPECT_EQ(RenderBufferHelperBindings::GetStoreAction(&color), 3);
    // The target change uses up the actions set above, so both read 0 afterwards and do not carry
    // over to the next change.
    GraphicsBindings::Internal_SetRTSimple(&color, &depth, 0, -1, 0);
    EXPECT_EQ(RenderBufferHelperBindings::GetLoadAction(&color), 0);
    EXPECT_EQ(RenderBufferHelperBindings::GetStoreAction(&color), 0);
    EXPECT_NE(RenderBufferHelperBindings::INTERNAL_CALL_GetNativeRenderBufferPtr(color.m_BufferPtr), nullptr);

    // Zeroed so that a store action of 1 written into it would show up in the loop at the end, and
    // aligned so that its address looks like that of a real surface.
    alignas(16) uint8_t notASurface[256] = {};
    const RenderBuffer forged{0, reinterpret_cast<RenderSurfaceBase*>(notASurface)};
    // A live surface under a texture id that does not own it: the address alone would pass, and
    // the id is what gives it away.
    const RenderBuffer stale{123456, color.m_BufferPtr};
    const RenderBuffer bads[] = {forged, stale, RenderBuffer()};
    for (const RenderBuffer& bad : bads)
    {
        int raised = 0;
        // Every call has its own try block, so a raise from one does not keep the next from being
        // made.
        for (int call = 0; call < 3; ++call)
        {
            try
            {
                if (call == 0)
                    RenderBufferHelperBindings::GetLoadAction(&bad);
                else if (call == 1)
                    RenderBufferHelperBindings::SetStoreAction(&bad, 1);
                else
                    RenderBufferHelperBindings::INTERNAL_CALL_GetNativeRenderBufferPtr(bad.m_BufferPtr);
            }
            catch (const ScriptingExceptionRaised& exception)
            {
                // Adds one for an argument exception and nothing for another kind, which then
                // makes the total fall short.
                raised += exception.GetKind() == ScriptingExceptionKind::kArgument;
            }
        }
        // The stale buffer's surface is live on its own: only the pointer call, which sees no
        // texture id, accepts it.
        EXPECT_EQ(raised, &bad == &bads[1] ? 2 : 3) << (&bad - bads);
    }
    for (const uint8_t byte : notASurface)
        ASSERT_EQ(byte, 0);
}

TEST_F(GraphicsGLLive, DrawTextureChecksItsTextureAndPassBeforeTheGUIModuleDraws)
{
    RecordingGUITextureModule gui;
    // The module pointer is global. It is put back before the local recorder goes out of scope, or
    // later code would call a destroyed object.
    IMGUIModuleInterface* previous = GetIMGUIModule();
    SetIMGUIModule(&gui);
    auto* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, 0);
    // Without a shader the material has no passes, so even pass 0 is out of range.
    Material* passless = Material::CreateMaterial(nullptr, 0);
    passless->SetName("Bare");

    LogCapture log;
    GraphicsGLCall("DrawTextures", {texture, passless});
    EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null"));
    EXPECT_TRUE(log.Contains("Invalid pass number (0) for Graphics.DrawTexture. Material=Bare, npasses=0"));
    // The calls with a null texture or a bad pass stop before the module, which leaves one
    // recorded draw. Fatal, because draws[0] is read next.
    ASSERT_EQ(gui.draws.size(), 1u);
    const GUITextureDraw& draw = gui.draws[0];
    EXPECT_EQ(draw.texture, texture);
    // A draw without a material arrives as null with pass -1, so pass -1 must not be rejected as
    // an invalid pass number.
    EXPECT_EQ(draw.material, nullptr);
    EXPECT_EQ(draw.pass, -1);
    EXPECT_EQ(draw.screenRect.x, 5.0f);
    EXPECT_EQ(draw.screenRect.height, 8.0f);
    EXPECT_EQ(draw.sourceRect.width, 0.5f);
    // Packs the four borders into one comparison: left 1, right 2, top 3 and bottom 4 give 1 + 20
    // + 300 + 4000 = 4321, so two swapped sides change the sum.
    EXPECT_EQ(draw.leftBorder + draw.rightBorder * 10 + draw.topBorder * 100 + draw.bottomBorder * 1000, 4321);
    EXPECT_EQ(draw.color.r, 10);
    EXPECT_EQ(draw.color.a, 40);

    SetIMGUIModule(previous);
    DestroyObjectChecked(passless, true);
    DestroyObjectChecked(texture, true);
}
} // namespace
