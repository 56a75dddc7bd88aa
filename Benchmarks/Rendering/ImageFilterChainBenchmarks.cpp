// A camera's chain of three image filters on a 1920 x 1080 target, CPU side on the recording
// device: each frame prepares the filters' targets, runs the chain (each filter one material blit,
// the intermediate target taken from and returned to the temporary pool) and releases them;
// beside the peer, the same three blits between targets made once and reused. The "perFilter"
// counter is the time per filter.
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/ImageFilters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// The comma operator runs the three registrar calls in order while this constant is initialised,
// and the closing true only gives the bool its value.
const bool s_FilterBenchmarkClasses = (AddClassListRegistrar(&RegisterTextureClasses),
                                       AddClassListRegistrar(&RegisterShaderClasses),
                                       AddClassListRegistrar(&RegisterRenderingClasses), true);
constexpr int kChainFilters = 3;

// Shared with the filter callbacks, whose signature has no room for a material. Each FilterFrame
// sets it and clears it again, so two frames must not be alive at once, and a blit outside a
// frame's lifetime would dereference null.
Material* s_ChainMaterial = nullptr;

void BlitFilter(Object*, RenderTexture* source, RenderTexture* destination)
{
    ImageFilters::BlitWithMaterial(*GetGlobalShaderState(), source, destination, *s_ChainMaterial, -1, true);
}

// Index is not used in the body. It makes each instantiation a function of its own, so the chain
// can hold three callbacks that do the same blit.
template <int Index>
void ChainBlitFilter(Object* component, RenderTexture* source, RenderTexture* destination)
{
    BlitFilter(component, source, destination);
}

// The 1920 x 1080 targets fit under the 8192 limit, and the loop marks every render texture format
// as supported, including the RGBA8 one used by MakeTexture.
GraphicsCaps FilterBenchmarkCaps()
{
    GraphicsCaps caps;
    caps.maxTexImageUnits = 16;
    caps.maxRenderTextureSize = 8192;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.npotRenderTextureLevel = 1;
    caps.npotSupport = 2;
    return caps;
}

// The device, the shader state, a one-pass material and a camera drawing into a 1080p target.
class FilterFrame
{
public:
    // The order matters: the device is made current before the shader globals are set up, and the
    // shader is loaded before the material is created from it.
    FilterFrame()
    {
        (void)s_FilterBenchmarkClasses;
        InitShaderTestGlobals();
        SetPlayerSettingsForTests(&m_Settings);
        m_Device = std::make_unique<RecordingGfxDevice>(kGfxRendererNull, FilterBenchmarkCaps());
        SetCurrentGfxDeviceForThread(m_Device.get());
        InitShaderGlobals();
        m_Shader = MakeParsedShader("Bench/Blit", {ShaderBuilder::MakeTestPass("P0")});
        // Added to the parsed form ahead of the two load calls below, so that they run on a form
        // that already has _MainTex.
        m_Shader->GetParsedForm()->m_PropInfo.m_Props.push_back(
            ShaderBuilder::MakeTextureProperty("_MainTex", "Texture", "white", 2));
        m_Shader->PostLoadThreaded();
        m_Shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        s_ChainMaterial = Material::CreateMaterial(m_Shader, 0);
        m_Object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Camera = FindCameraOfGameObject(m_Object);
        m_Target = MakeTexture();
        m_Camera->SetTargetTexture(m_Target);
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    ~FilterFrame()
    {
        // The render manager and the active target let go of the camera and textures first, so
        // neither is left pointing at a deleted object.
        GetRenderManager().SetCurrentCamera(nullptr);
        RenderTexture::SetActive(nullptr);
        GetTempBufferManager()->ReleaseAll();
        DestroyObjectChecked(m_Object, true);
        DeleteObjectImmediate(s_ChainMaterial);
        s_ChainMaterial = nullptr;
        // m_Target is in this list too, because MakeTexture made it, so it needs no delete of its
        // own.
        for (RenderTexture* texture : m_Textures)
            DeleteObjectImmediate(texture);
        DeleteObjectImmediate(m_Shader);
        SetCurrentGfxDeviceForThread(nullptr);
        m_Device.reset();
        DestroyGlobalShaderState();
        // The settings object is a member and dies right after this body, so the pointer
        // registered in the constructor is cleared here.
        SetPlayerSettingsForTests(nullptr);
    }
    // The frame keeps ownership: the texture is deleted in the destructor, and callers must not
    // delete it or use it after the frame is gone.
    RenderTexture* MakeTexture()
    {
        auto* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        texture->SetWidth(1920);
        texture->SetHeight(1080);
        texture->SetColorFormat(kRTFormatRGBA8);
        texture->Create();
        m_Textures.push_back(texture);
        return texture;
    }
    RecordingGfxDevice& Device() { return *m_Device; }
    RenderTexture* Target() { return m_Target; }

private:
    CorePlayerSettings m_Settings;
    std::unique_ptr<RecordingGfxDevice> m_Device;
    Shader* m_Shader = nullptr;
    GameObject* m_Object = nullptr;
    Camera* m_Camera = nullptr;
    RenderTexture* m_Target = nullptr;
    std::vector<RenderTexture*> m_Textures;
};

void BM_ImageFilterChainWithTemporaries(benchmark::State& state)
{
    FilterFrame frame;
    ImageFilters filters;
    const ImageFilterCallback callbacks[kChainFilters] = {&ChainBlitFilter<0>, &ChainBlitFilter<1>,
                                                          &ChainBlitFilter<2>};
    for (ImageFilterCallback callback : callbacks)
    {
        ImageFilter filter;
        filter.callback = callback;
        filters.AddImageFilter(filter);
    }
    for (auto _ : state)
    {
        filters.Prepare(false, false, 1);
        filters.DoRender(*GetGlobalShaderState(), frame.Target(), false, false, false, false);
        GetTempBufferManager()->CollectTempBuffers(8);
        // Clearing happens inside the timed loop here and in the peer, so both results include its
        // cost.
        frame.Device().ClearCalls();
    }
    // The rate flag divides the filter count by the elapsed seconds and the invert flag takes the
    // reciprocal. For example, 1000 iterations in 0.03 s give 3000 / 0.03 = 100000 filters per
    // second, reported as 0.00001 s per filter.
    state.counters["perFilter"] =
        benchmark::Counter(double(state.iterations()) * kChainFilters,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImageFilterChainWithTemporaries);

void BM_ImageFilterBlitsReusingTargets(benchmark::State& state)
{
    FilterFrame frame;
    RenderTexture* first = frame.MakeTexture();
    RenderTexture* second = frame.MakeTexture();
    // Read in pairs with the next array: first to second, second to first, first to the camera's
    // target. No blit reads the texture it writes.
    RenderTexture* const sources[kChainFilters] = {first, second, first};
    RenderTexture* const destinations[kChainFilters] = {second, first, frame.Target()};
    for (auto _ : state)
    {
        // BlitFilter ignores its component argument, so null is fine here.
        for (int i = 0; i < kChainFilters; ++i)
            BlitFilter(nullptr, sources[i], destinations[i]);
        frame.Device().ClearCalls();
    }
    state.counters["perFilter"] =
        benchmark::Counter(double(state.iterations()) * kChainFilters,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImageFilterBlitsReusingTargets);
} // namespace
