// A ComputeShader as a serialized file stores it, read with the stream readers (either byte
// order) or the tolerant reader over a stored tree; then its runtime is built on a recording
// device playing Direct3D 11 (the stored buffer lists are used as they are) and one playing the
// OpenGL core renderer at level 12 (the lists are rebuilt), and every parameter name of the file
// is set with more bytes than any parameter takes, every kernel is bound and dispatched.
// The first input byte picks the reader (see ObjectReadFuzzing.h).
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ComputeShaderTestSupport.h"
#include "Runtime/Shaders/ShaderTestSupport.h"

#include <memory>

namespace
{
void StartUp()
{
    // The static's initializer runs once per process, so both entry points can call this freely
    // and later inputs skip the setup.
    static const bool s_Started = []
    {
        InitializeObjectModelForFuzzing();
        InitShaderTestGlobals();
        return true;
    }();
    (void)s_Started;
}

ComputeShader* NewShader()
{
    return static_cast<ComputeShader*>(
        Object::Produce(TypeOf<ComputeShader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// Drives one shader through its whole runtime life once per renderer. The names come from every
// stored variant, not just the one a device would pick, so names foreign to the running variant
// are tried as well.
void Exercise(ComputeShader& shader)
{
    std::vector<FastPropertyName> names;
    for (const ComputeShaderVariant& variant : shader.GetVariants())
    {
        for (const ComputeShaderCB& cb : variant.constantBuffers)
            for (const ComputeShaderParam& param : cb.params)
                names.push_back(param.name);
        for (const ComputeShaderKernel& kernel : variant.kernels)
        {
            // Kernel names join the list too and are later set and bound like any other. Repeats
            // stay: the seed's two variants give seven names each, so 14 in all.
            names.push_back(kernel.name);
            for (const auto* list : {&kernel.textures, &kernel.inBuffers, &kernel.outBuffers})
                for (const ComputeShaderResource& resource : *list)
                    names.push_back(resource.name);
        }
    }
    // Bounds the work of one input. With 256 names, two renderers and at most nine kernel indices,
    // the binding loop makes no more than 2 * 9 * 256 * 2 = 9216 calls.
    if (names.size() > 256)
        names.resize(256);
    for (GfxDeviceRenderer renderer : {kGfxRendererD3D11, kGfxRendererOpenGLCore})
    {
        GraphicsCaps caps;
        caps.supportsComputeShaders = true;
        // The same level as the seed's OpenGL variant has in targetLevel.
        caps.gles.glLevel = 12;
        ComputeTestDevice device(renderer, caps);
        ScopedCurrentGfxDevice current(device);
        // Runs once the device is current, and again for the second renderer, after the first pass
        // has cleaned up.
        shader.AwakeFromLoad(kDefaultAwakeFromLoad);
        static const uint8_t kValues[1024] = {1, 2, 3, 4};
        for (FastPropertyName name : names)
            shader.SetValueParam(name, sizeof(kValues), kValues);
        // Goes one index past the last kernel when there are fewer than eight: one kernel gives k
        // = 0 and 1, and none still gives k = 0. With more, it stops after index 8.
        const uint32_t kernels = std::min(shader.GetKernelCount(), 8u) + 1;
        for (uint32_t k = 0; k < kernels; ++k)
        {
            for (FastPropertyName name : names)
            {
                // Each name is bound both as a texture and as a buffer, whatever the file declares
                // it to be.
                shader.SetTexture(k, name, TextureID(1), kTexDim2D);
                shader.SetBuffer(k, name, ComputeBufferID(2));
            }
            uint32_t x, y, z;
            shader.GetKernelThreadGroupSizes(k, x, y, z);
            shader.Dispatch(k, 1, 1, 1);
            shader.DispatchIndirect(k, ComputeBufferID(3), 0);
        }
        // Has to come before the end of the loop body, where the device this runtime was built on
        // is destroyed.
        shader.CleanupOnMainThread();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartUp();
    if (size == 0)
        return 0;
    ComputeShader* shader = NewShader();
    // Nothing reports whether the read worked. If the tree blob of an input with mode 2 or above
    // does not read, the shader stays as it was created and is exercised all the same.
    FuzzReadObject(*shader, data[0], data + 1, data + size);
    Exercise(*shader);
    DeleteObjectImmediate(shader);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    StartUp();
    auto name = &PropertyName;
    ComputeShaderKernel kernel;
    kernel.name = name("CSMain");
    kernel.cbs.push_back({name("Params"), name("Params"), 0, {}});
    // The cast keeps the bit pattern, which as a signed value is -65535.
    kernel.textures.push_back({name("_Input"), name("_Input_gen"), int32_t(0xFFFF0001u), {}});
    kernel.builtinSamplers.push_back({1, 2});
    kernel.inBuffers.push_back({name("source"), name("source"), 3, {4, 8}});
    kernel.outBuffers.push_back({name("result"), name("result"), 5, {6, 0}});
    const char kCode[] = "#version 430\nlayout(local_size_x = 64) in;\nvoid main() {}\n";
    // sizeof counts the terminating zero, so the stored code ends with it.
    kernel.code.assign(reinterpret_cast<const uint8_t*>(kCode), reinterpret_cast<const uint8_t*>(kCode) + sizeof(kCode));
    kernel.threadGroupSize[0] = 64;
    kernel.threadGroupSize[1] = kernel.threadGroupSize[2] = 1;

    ComputeShaderCB params;
    params.name = name("Params");
    // Room for the three parameters below: scale at 0, the 4x4 matrix in bytes 16 to 79 (16 values
    // of 4 bytes) and weights from 80.
    params.byteSize = 96;
    ComputeShaderParam scale;
    scale.name = name("scale");
    scale.colCount = 1;
    scale.rowCount = 1;
    // Copied from scale, so fields not set again, such as the name's neighbours rowCount and
    // colCount in weights, keep its values.
    ComputeShaderParam matrix = scale;
    matrix.name = name("transform");
    matrix.offset = 16;
    matrix.rowCount = 4;
    matrix.colCount = 4;
    ComputeShaderParam array = scale;
    array.name = name("weights");
    array.offset = 80;
    array.arraySize = 1;
    params.params = {scale, matrix, array};

    ComputeShaderVariant d3d;
    d3d.targetRenderer = kGfxRendererD3D11;
    d3d.kernels = {kernel};
    d3d.constantBuffers = {params};
    d3d.resourcesResolved = true;
    // Copied only after the Direct3D variant is complete; from here on the two differ just in
    // renderer, level and resourcesResolved.
    ComputeShaderVariant gl = d3d;
    gl.targetRenderer = kGfxRendererOpenGLCore;
    gl.targetLevel = 12;
    gl.resourcesResolved = false;

    ComputeShader* shader = NewShader();
    shader->SetName("Seed");
    shader->GetVariants() = {d3d, gl};
    // Gives the seeds compute-shader-stream with mode byte 0 and compute-shader-tree with mode
    // byte 2; none starts in the byte-swapped form.
    WriteObjectFuzzSeeds(folder, "compute-shader", *shader, sizeof(ComputeShader));
    DeleteObjectImmediate(shader);
}
