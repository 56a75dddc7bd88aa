// The compute shader and graphics script calls over the real runtime: a ComputeShader asset
// written by our writer into a file of the data folder is loaded through the persistent manager
// on a recording device playing Direct3D 11 (so the stored buffer layout is used as it is), and a
// script finds its kernel, sets values, binds a buffer and dispatches; then the graphics calls
// that take fixed arguments or refuse theirs.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Bindings/ComputeBufferBindings.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ComputeShaderTestSupport.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Builds a compute shader in memory, saves it, loads it back and lets probe methods use it, then
// checks the constant data, the bound buffer and the dispatch size that reach the device.
// WriteAndLoad supplies the shader, while Raised and Ints turn what the probe kept or returned
// into values to compare. The second test passes render buffers to the script as structs and looks
// at the target setups the device kept. The fixture makes a new device for each test but reuses a
// global shader state that already exists.
constexpr const char* kComputeShaderProbe = "Assembly - Probe.dll";

// Render textures are covered too, since one test creates a 16 x 16 one with a depth buffer: every
// format is marked as supported and the size limit is 4096.
GraphicsCaps ComputeCaps()
{
    GraphicsCaps caps;
    caps.maxRenderTextureSize = 4096;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.npotSupport = 2;
    caps.npotRenderTextureLevel = 1;
    caps.supportsComputeShaders = true;
    caps.supportsInstancing = true;
    caps.hasNonFullscreenClear = true;
    return caps;
}

// Takes the exception text the probe holds and leaves it empty, so each check concerns only the
// calls since the last one. The text is empty if nothing was raised.
std::string Raised()
{
    ScriptingInvocation take(kComputeShaderProbe, "", "Probe", "TakeRaised");
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(take.Invoke())).c_str();
}

// A null result gives an empty vector; otherwise the array must hold 4-byte elements, as the copy
// takes 4 bytes for each.
std::vector<int32_t> Ints(ScriptingObjectPtr result)
{
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(result);
    std::vector<int32_t> values(array != nullptr ? GetScriptingArrayLength(array) : 0);
    if (!values.empty())
        std::memcpy(values.data(), ScriptingArrayElementAddress(array, 0, 4), values.size() * 4);
    return values;
}

// Keeps a copy of each target setup, because a test compares single load and store actions and
// surface pointers after the script call has returned.
class TargetComputeDevice : public ComputeTestDevice
{
public:
    using ComputeTestDevice::ComputeTestDevice;
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        setups.push_back(setup);
        ComputeTestDevice::SetRenderTargets(setup);
    }
    std::vector<RenderTargetSetup> setups;
};

class ComputeShaderLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousCurrent = GetCurrentGfxDevice();
        SetCurrentGfxDeviceForThread(&device);
        SetExecutingGfxDevice(&device);
        // An existing global state is kept and TearDown leaves it in place, so it carries over
        // from one test to the next.
        if (GetGlobalShaderState() == nullptr)
            CreateGlobalShaderState();
        Raised();
    }
    void TearDown() override
    {
        SetExecutingGfxDevice(nullptr);
        SetCurrentGfxDeviceForThread(previousCurrent);
    }

    // One D3D11 variant: kernel "CSMain" (64, 1, 1) writing "result", buffer "Params" with
    // "scale" at 16 and a 4-element float array "weights" at 32.
    ComputeShader* WriteAndLoad()
    {
        auto* written = static_cast<ComputeShader*>(
            Object::Produce(TypeOf<ComputeShader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        written->SetName("Live/Compute");
        ComputeShaderVariant variant;
        variant.targetRenderer = kGfxRendererD3D11;
        ComputeShaderKernel kernel;
        kernel.name = PropertyName("CSMain");
        kernel.code.push_back(1);
        kernel.threadGroupSize[0] = 64;
        kernel.threadGroupSize[1] = kernel.threadGroupSize[2] = 1;
        kernel.cbs.push_back({PropertyName("Params"), PropertyName("Params"), 0, {}});
        kernel.outBuffers.push_back({PropertyName("result"), PropertyName("result"), 0, {}});
        variant.kernels.push_back(kernel);
        ComputeShaderCB params;
        params.name = PropertyName("Params");
        // weights starts at 32, and each array element takes a 16-byte register in a Direct3D 11
        // constant buffer: 32 + 4 x 16 = 96.
        params.byteSize = 96;
        ComputeShaderParam scale;
        scale.name = PropertyName("scale");
        scale.offset = 16;
        scale.rowCount = scale.colCount = 1;
        // Copied from scale to take over its single row and column; the name, offset and array
        // size are then set.
        ComputeShaderParam weights = scale;
        weights.name = PropertyName("weights");
        weights.offset = 32;
        weights.arraySize = 4;
        params.params = {scale, weights};
        variant.constantBuffers.push_back(params);
        variant.resourcesResolved = true;
        written->GetVariants().push_back(variant);

        const core::string path = GetScriptingDataFolder() + "/compute.assets";
        SerializedFileBuilder file;
        // File ID 1 ties saving and loading together: the object is stored under it here, and its
        // instance ID is asked for with the same number below.
        file.AddObject(1, *written);
        core::string error;
        EXPECT_TRUE(file.WriteToFile(path, &error)) << error.c_str();
        // The object built in memory is gone before the load, so what the caller gets comes from
        // the file.
        DestroyObjectChecked(written, true);

        PathTablePersistentManager& manager = *GetPersistentManager();
        // The cast gives null if nothing or an object of another type was loaded; the caller has
        // to check.
        return dynamic_cast<ComputeShader*>(manager.LoadObject(manager.GetInstanceIDFromPathAndFileID(path.c_str(), 1)));
    }

    TargetComputeDevice device{kGfxRendererD3D11, ComputeCaps()};
    GfxDevice* previousCurrent = nullptr;
};

TEST_F(ComputeShaderLive, AScriptDispatchesALoadedComputeShader)
{
    ComputeShader* shader = WriteAndLoad();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetKernelCount(), 1u) << "built when loaded";
    ScriptingObjectPtr script = ScriptingWrapperFor(shader);

    ScriptingInvocation kernel(kComputeShaderProbe, "", "Probe", "ComputeKernel");
    kernel.AddObject(script);
    kernel.AddString("CSMain");
    EXPECT_EQ(Ints(kernel.Invoke()), (std::vector<int32_t>{0, 64, 1, 1}));
    EXPECT_EQ(Raised(), "");

    ScriptingInvocation missing(kComputeShaderProbe, "", "Probe", "ComputeKernel");
    missing.AddObject(script);
    missing.AddString("Missing");
    missing.Invoke();
    EXPECT_EQ(Raised(), "NimboEngine.NimboException: FindKernel failed");

    // The shader has one kernel, so index 1 is the first invalid one. The sizes come back as 0
    // along with the exception.
    ScriptingInvocation bad(kComputeShaderProbe, "", "Probe", "ComputeBadGroupSizes");
    bad.AddObject(script);
    bad.AddInt(1);
    EXPECT_EQ(Ints(bad.Invoke()), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(Raised(), "NimboEngine.NimboException: Invalid kernel index passed.");

    ScriptingInvocation create(kComputeShaderProbe, "", "Probe", "NewComputeBuffer");
    create.AddInt(256);
    create.AddInt(4);
    create.AddInt(0);
    ScriptingObjectPtr buffer = create.Invoke();
    ASSERT_NE(buffer, nullptr);
    ScriptingInvocation shape(kComputeShaderProbe, "", "Probe", "ComputeBufferShape");
    shape.AddObject(buffer);
    EXPECT_EQ(Ints(shape.Invoke()), (std::vector<int32_t>{256, 4}));

    ScriptingInvocation dispatch(kComputeShaderProbe, "", "Probe", "ComputeDispatch");
    dispatch.AddObject(script);
    dispatch.AddString("CSMain");
    dispatch.AddObject(buffer);
    dispatch.AddFloat(3.0f);
    dispatch.Invoke();
    EXPECT_EQ(Raised(), "");
    ASSERT_EQ(device.cbUpdates.size(), 1u);
    const std::vector<uint8_t>& data = device.cbUpdates[0].data;
    ASSERT_EQ(data.size(), 96u);
    // values[0] is scale from byte 16, and values[1] to values[4] are the 16 bytes from 32 on. The
    // fourth weight therefore sits at byte 44; with a register for each float it would be at byte
    // 80.
    float values[5];
    std::memcpy(&values[0], data.data() + 16, 4);
    std::memcpy(&values[1], data.data() + 32, 16);
    EXPECT_EQ(values[0], 3.0f);
    EXPECT_EQ(values[4], 4.0f) << "the four floats land tightly in the first register";
    EXPECT_EQ(device.cbUpdates[0].dirtyMask, 1u);
    EXPECT_EQ(device.lastResources.outputCount, 1);
    EXPECT_EQ(device.lastResources.outputBuffers[0], ComputeBufferBindings::GetNativeBuffer(buffer)->GetBufferHandle());
    // 4 groups of 64 threads make 256, one for each element of the buffer. The first argument is
    // recorded as "?" and tells nothing about its value.
    EXPECT_EQ(device.CallsOf("DispatchCompute").at(0).arguments, "?, 4, 1, 1");

    ScriptingInvocation release(kComputeShaderProbe, "", "Probe", "ReleaseComputeBuffer");
    release.AddObject(buffer);
    release.Invoke();
    // A released buffer or none is refused before the kernel is looked at.
    ScriptingInvocation releasedDispatch(kComputeShaderProbe, "", "Probe", "ComputeDispatch");
    releasedDispatch.AddObject(script);
    releasedDispatch.AddString("CSMain");
    releasedDispatch.AddObject(buffer);
    releasedDispatch.AddFloat(1.0f);
    releasedDispatch.Invoke();
    EXPECT_EQ(Raised(), "System.NullReferenceException: GetRef");
    ScriptingInvocation indirect(kComputeShaderProbe, "", "Probe", "ComputeDispatchIndirect");
    indirect.AddObject(script);
    indirect.AddObject(nullptr);
    indirect.Invoke();
    EXPECT_EQ(Raised(), "System.NullReferenceException: GetRef");
    // Still the one dispatch from before: neither refused call reached the device.
    EXPECT_EQ(device.CallsOf("DispatchCompute").size(), 1u);
    DestroyObjectChecked(shader, true);
}

TEST_F(ComputeShaderLive, GraphicsCallsPassFixedArgumentsAndRefuseBadOnes)
{
    device.ClearCalls();
    ScriptingInvocation clear(kComputeShaderProbe, "", "Probe", "ClearDepthOnly");
    clear.Invoke();
    EXPECT_EQ(Raised(), "");
    ASSERT_EQ(device.CountOf("Clear"), 1u);
    EXPECT_EQ(device.CallsOf("Clear")[0].arguments, "6, ?, 0.5, 0");

    ScriptingInvocation indirect(kComputeShaderProbe, "", "Probe", "DrawProceduralIndirect");
    indirect.AddObject(nullptr);
    indirect.Invoke();
    EXPECT_EQ(device.CountOf("DrawNullGeometryIndirect"), 0u);

    // A screen colour buffer with a depth buffer that names no surface at all.
    ScriptingInvocation target(kComputeShaderProbe, "", "Probe", "SetScreenTargetWithTextureDepth");
    // The screen is passed as instance ID 0 with the back buffer's surface: no texture, but a real
    // surface pointer. The second struct has neither, which is why the exception names the depth
    // buffer and not the colour one.
    RenderBuffer screen{0, device.GetBackBufferColorSurface().object};
    RenderBuffer none{};
    target.AddStruct(&screen);
    target.AddStruct(&none);
    target.Invoke();
    EXPECT_EQ(Raised(), "System.ArgumentException: Graphics.SetRenderTarget called with bad depth RenderBuffer.");

    // The full setup passes the low byte of each action and leaves the surfaces' own bytes.
    auto* texture = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
    texture->SetWidth(16);
    texture->SetHeight(16);
    texture->SetDepthFormat(kDepthFormat24);
    ASSERT_TRUE(texture->Create());
    RenderBuffer color{texture->GetInstanceID(), texture->GetColorSurface().object};
    RenderBuffer depth{texture->GetInstanceID(), texture->GetDepthSurface().object};
    // Set beforehand so that the last check can tell that the script call left the surface's own
    // action alone; the actions it asked for show up in the recorded setup instead.
    color.m_BufferPtr->loadAction = 2;
    // Drops setups recorded so far, so the single one expected below belongs to the script call.
    device.setups.clear();
    ScriptingInvocation full(kComputeShaderProbe, "", "Probe", "SetFullSetup");
    full.AddStruct(&color);
    full.AddStruct(&depth);
    full.Invoke();
    EXPECT_EQ(Raised(), "");
    ASSERT_EQ(device.setups.size(), 1u);
    EXPECT_EQ(device.setups[0].colorLoadAction[0], 0x02);
    EXPECT_EQ(device.setups[0].colorStoreAction[0], 0x01);
    EXPECT_EQ(device.setups[0].depthLoadAction, 2);
    EXPECT_EQ(device.setups[0].color[0], color.m_BufferPtr);
    EXPECT_EQ(color.m_BufferPtr->loadAction, 2);
    // The script made this texture's surfaces the render target, so the active target is reset
    // before the texture is destroyed.
    RenderTexture::SetActive(nullptr);
    DestroyObjectChecked(texture, true);
}
} // namespace
