// A compute shader asset on the real OpenGL device (llvmpipe through EGL): our writer stores it in
// a file, the persistent manager loads it, the device reflects the GLSL kernel, and a dispatch
// writes a buffer that is read back.
#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShaderTestSupport.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Each invocation writes only the element of its own index, so no two touch the same one. The
// block names no binding, while the buffer asks for binding 0. With 64 invocations per group, n
// groups cover n * 64 elements.
const char* const kScaleKernel = R"(#version 430
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(std140) uniform Params { float scale; };
layout(std430, binding = 0) buffer result { uint v[]; };
void main() { uint i = gl_GlobalInvocationID.x; v[i] = uint(float(i) * scale); }
)";

class ComputeShaderGLESTest : public ShaderGLESFixture
{
protected:
    // Without a device the set-up returns early and leaves the body to skip itself; without
    // compute support it skips here and the body does not run. The asset folder starts only when
    // both are there.
    void SetUp() override
    {
        ShaderGLESFixture::SetUp();
        if (m_Device == nullptr)
            return;
        if (!GetGraphicsCaps().supportsComputeShaders)
            GTEST_SKIP() << "the context has no compute shaders";
        ASSERT_TRUE(m_Files.Start(TemporaryPath("nimbo-compute-XXXXXX")));
    }
    void TearDown() override
    {
        // The shader goes first, while the manager that loaded it and the fixture's device are
        // still up. The pointer is null when the test was skipped or the load failed.
        if (m_Loaded != nullptr)
            DestroyObjectChecked(m_Loaded, true);
        m_Files.Stop();
        ShaderGLESFixture::TearDown();
    }

    // The object's own write and type tree, in a version-17 file as the data-folder tool lays it out.
    void WriteFile(const std::string& path, ComputeShader& shader)
    {
        TypeTree tree;
        // The tree and the bytes below are made with the same flags, so the tree describes what is
        // written.
        GenerateTypeTree(shader, tree, kReadWriteFromSerializedFile);
        SerializedFileLayout file;
        SerializedFileLayoutType type;
        type.classID = shader.GetTypeRecord()->persistentTypeID;
        type.tree = &tree;
        file.types.push_back(type);
        dynamic_array<uint8_t> bytes(kMemSerialization);
        WriteObjectToBuffer(bytes, shader, kReadWriteFromSerializedFile);
        SerializedFileLayoutObject object;
        object.localIdentifier = 1;
        object.start = 0;
        object.size = static_cast<uint32_t>(bytes.size());
        object.type = 0;
        file.objects.push_back(object);
        file.data.assign(bytes.begin(), bytes.end());
        // Rounded up to a multiple of 8, so 81 bytes become 88; the object's size above stays the
        // unpadded length.
        file.data.resize((file.data.size() + 7) / 8 * 8, 0);
        const std::vector<uint8_t> built = file.Build();
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::fwrite(built.data(), 1, built.size(), out), built.size());
        std::fclose(out);
    }

    // One GL 4.5 variant: kernel "CSMain" of GLSL source, its resources left to the device.
    ComputeShader* WriteAndLoad()
    {
        auto* written = static_cast<ComputeShader*>(
            Object::Produce(TypeOf<ComputeShader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        written->SetName("GL/Compute");
        ComputeShaderVariant variant;
        variant.targetRenderer = kGfxRendererOpenGLCore;
        variant.targetLevel = 12;
        // The kernel's resource lists and the variant's buffers stay empty, so whatever the shader
        // binds has to come from the device's reflection.
        variant.resourcesResolved = false;
        ComputeShaderKernel kernel;
        kernel.name = PropertyName("CSMain");
        const auto* source = reinterpret_cast<const uint8_t*>(kScaleKernel);
        kernel.code.assign(source, source + std::strlen(kScaleKernel));
        variant.kernels.push_back(kernel);
        written->GetVariants().push_back(variant);
        const std::string path = m_Files.Folder() + "/compute.assets";
        WriteFile(path, *written);
        // Destroyed before the load, so what comes back is built from the file and not taken from
        // this object.
        DestroyObjectChecked(written, true);

        PathTablePersistentManager& manager = m_Files.Manager();
        // File ID 1 is the localIdentifier that WriteFile stored. A failed load or an object of
        // another class gives null, which the test checks.
        m_Loaded = dynamic_cast<ComputeShader*>(
            manager.LoadObject(manager.GetInstanceIDFromPathAndFileID(path.c_str(), 1)));
        return m_Loaded;
    }

    LocalAssetFolder m_Files;
    ComputeShader* m_Loaded = nullptr;
};

TEST_F(ComputeShaderGLESTest, ALoadedShaderScalesABufferOnTheDevice)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    ComputeShader* shader = WriteAndLoad();
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->GetKernelCount(), 1u);
    const ComputeShaderVariant& variant = shader->GetCompatibleVariant();
    EXPECT_EQ(variant.targetRenderer, kGfxRendererOpenGLCore);
    EXPECT_EQ(variant.targetLevel, 12);
    EXPECT_EQ(shader->GetConstantBufferCount(), 1u) << "the device reflected the uniform block";
    const int kernel = shader->FindKernel(PropertyName("CSMain"));
    ASSERT_EQ(kernel, 0);
    uint32_t x = 0, y = 0, z = 0;
    EXPECT_TRUE(shader->GetKernelThreadGroupSizes(kernel, x, y, z));
    EXPECT_EQ(std::vector<uint32_t>({x, y, z}), std::vector<uint32_t>({64, 1, 1}));

    ComputeBuffer buffer;
    // 256 elements of 4 bytes, matched by the dispatch of 4 groups of 64 invocations.
    buffer.Init(256, 4, 0);
    const float scale = 3.0f;
    // True is also the answer for a name that matches nothing, so only the values read back prove
    // that the scale arrived.
    EXPECT_TRUE(shader->SetValueParam(PropertyName("scale"), sizeof(scale), &scale));
    EXPECT_TRUE(shader->SetBuffer(kernel, PropertyName("result"), buffer.GetBufferHandle()));
    EXPECT_TRUE(shader->Dispatch(kernel, 4, 1, 1));

    // Filled with a value that no element should end with, so a readback that copied nothing fails
    // the comparison.
    std::vector<uint32_t> values(256, 0xFFFFFFFFu);
    buffer.GetData(values.data(), 256 * 4);
    std::vector<uint32_t> expected(256);
    // The largest product is 255 * 3 = 765, which a float holds exactly, so the kernel's
    // conversion to uint drops nothing.
    for (uint32_t i = 0; i < 256; ++i)
        expected[i] = i * 3;
    EXPECT_EQ(values, expected);
    buffer.Release();
}
} // namespace
