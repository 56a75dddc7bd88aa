/*
 * Drives GraphicsHelper::Clear with ClearWithQuad installed and checks what reaches a recording
 * device. The device hands out state objects that carry the colour mask or depth-write value they
 * were made from, so a test can read back which pass of the clear shader was applied. The fixture
 * builds its shaders in memory and serves them through a stand-alone built-in resource manager,
 * whose clear shader slot each test fills or leaves null.
 */
#include "Runtime/Shaders/ClearWithQuad.h"

#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The comma expression registers the class list while statics are initialised, before a test body
// runs; the bool exists to give that call a place and is checked in SetUp.
const bool s_QuadClassesAdded = (AddClassListRegistrar(&RegisterShaderClasses), true);

// Keeps which depth-write and colour-mask state each pass set, one object per description.
class ClearDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    // The base call is made for its record and its result is dropped. The pointer returned is
    // really an int holding the colour write mask of target 0.
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override
    {
        RecordingGfxDevice::CreateBlendState(desc);
        return reinterpret_cast<DeviceBlendState*>(Object(m_Masks, desc.renderTargets[0].colorWriteMask));
    }
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override
    {
        RecordingGfxDevice::CreateDepthState(desc);
        return reinterpret_cast<DeviceDepthState*>(Object(m_Writes, desc.depthWrite));
    }
    // The state must come from this device's CreateBlendState, because the pointer is read back as
    // the int made there.
    void SetBlendState(const DeviceBlendState* state) override
    {
        colorMask = *reinterpret_cast<const int*>(state);
        RecordingGfxDevice::SetBlendState(state);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        depthWrite = *reinterpret_cast<const int*>(state);
        RecordingGfxDevice::SetDepthState(state);
    }
    // The value is kept as well as recorded, since ClearWithQuad reads the setting and later
    // writes it back.
    void SetWireframe(bool enable) override
    {
        RecordingGfxDevice::SetWireframe(enable);
        m_Wireframe = enable;
    }
    bool GetWireframe() override
    {
        RecordingGfxDevice::GetWireframe();
        return m_Wireframe;
    }
    // The base call records the query; its rectangle is then overwritten with the fixed viewport.
    void GetViewport(RectInt& outRect) override
    {
        RecordingGfxDevice::GetViewport(outRect);
        outRect = viewport;
    }
    // -1 means that no state has been set yet, a value no tested case expects.
    int colorMask = -1;
    int depthWrite = -1;
    RectInt viewport{0, 0, 8, 16};

private:
    // Equal values share one object: asking twice for mask 15 gives the same pointer. The map owns
    // the ints, so the pointers stay good for the life of the device.
    static int* Object(std::map<int, std::unique_ptr<int>>& objects, int value)
    {
        std::unique_ptr<int>& object = objects[value];
        if (!object)
            object = std::make_unique<int>(value);
        return object.get();
    }
    std::map<int, std::unique_ptr<int>> m_Masks;
    std::map<int, std::unique_ptr<int>> m_Writes;
    bool m_Wireframe = false;
};

// Answers two shader names and gives null for the rest. The slots are read at each request, so a
// test can change the clear shader after SetUp.
class Builtins : public BuiltinResourceManager
{
public:
    Object* GetResource(const TypeRecord&, const char* name) override
    {
        const std::string text(name);
        return text == "Internal-Clear.shader" ? clearShader : text == "Internal-ErrorShader.shader" ? errorShader
                                                                                                     : nullptr;
    }
    Object* clearShader = nullptr;
    Object* errorShader = nullptr;
};

// Owns the device, the resource manager and the list of loaded shaders. SetUp puts the device in
// place before the shaders load, and TearDown takes things apart in the opposite direction.
class ClearWithQuadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_QuadClassesAdded);
        InitShaderTestGlobals();
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        caps.npotSupport = 2;
        // With this capability off, a clear of the partial viewport has to take the quad path.
        caps.hasNonFullscreenClear = false;
        // The OpenGL core device lists GLSL among its program kinds.
        caps.gpuProgramKinds[0] = ShaderBuilder::kGLSLProgramType;
        caps.gpuProgramKindCount = 1;
        m_Device = std::make_unique<ClearDevice>(kGfxRendererOpenGLCore, caps);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        SetMainGfxDevice(m_Device.get());
        // The former manager is kept so that TearDown can put it back before m_Builtins goes away.
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        InitShaderGlobals();
        m_Builtins.errorShader = Load(ShaderBuilder::BuildErrorShader(), "Hidden/InternalErrorShader");
        // The result is dropped; the call makes the lookup happen while m_Builtins can answer it.
        Shader::GetErrorShader();
        GraphicsHelper::SetClearWithQuadFunction(&ClearWithQuad);
    }
    void TearDown() override
    {
        // Shaders go first, while the device is still current. The scope is reset before the
        // device because it was built on a reference to it.
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_Previous);
        SetMainGfxDevice(nullptr);
        m_Scope.reset();
        m_Device.reset();
    }
    // Writes the built shader out as record bytes and loads it back from them. The fixture keeps
    // the pointer and deletes the shader in TearDown, so a test must not delete it.
    Shader* Load(const ShaderBuilder::BuiltShader& built, const char* name)
    {
        Shader* shader = LoadShaderRecordForTests(
            ShaderBuilder::WriteShaderRecordBytes(name, built.parsedForm, built.container));
        m_Shaders.push_back(shader);
        return shader;
    }
    std::vector<std::string> Vertices() const
    {
        std::vector<std::string> vertices;
        for (const auto& call : m_Device->CallsOf("ImmediateVertex"))
            vertices.push_back(call.arguments);
        return vertices;
    }

    std::unique_ptr<ClearDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    Builtins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
};

// The three cases tell the flag bits apart. Flags 7 write colour and depth (mask 15, depth 1),
// flags 1 write colour alone (15, 0), and flags 6 leave colour untouched but write depth (0, 1).
TEST_F(ClearWithQuadTest, APartialViewportDrawsTheQuadWithThePassOfTheFlags)
{
    m_Builtins.clearShader = Load(ShaderBuilder::BuildClearShader(), "Hidden/Internal-Clear");
    ASSERT_EQ(Shader::GetClearShader(), m_Builtins.clearShader);
    ASSERT_TRUE(Shader::GetClearShader()->IsSupported());
    // Wireframe starts on, so that both switching it off and putting it back show up in the
    // record.
    m_Device->SetWireframe(true);
    // An identity projection differs from the full-screen one, so the last check would notice a
    // matrix left behind.
    Matrix4x4f identity;
    identity.SetIdentity();
    m_Device->SetProjectionMatrix(identity);
    const struct
    {
        uint32_t flags;
        int colorMask;
        int depthWrite;
    } cases[] = {{7, 15, 1}, {1, 15, 0}, {6, 0, 1}};
    for (const auto& c : cases)
    {
        // Earlier records are dropped, so the at(0) lookups below refer to this case's clear.
        m_Device->ClearCalls();
        GraphicsHelper::Clear(c.flags, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        EXPECT_EQ(m_Device->CountOf("Clear"), 0u);
        EXPECT_EQ(m_Device->colorMask, c.colorMask) << c.flags;
        EXPECT_EQ(m_Device->depthWrite, c.depthWrite) << c.flags;
        // One character is compared: the primitive kind, which is kPrimitiveQuads. The channels
        // argument after it is not checked.
        EXPECT_EQ(m_Device->CallsOf("ImmediateBegin").at(0).arguments.substr(0, 1), "2");
        EXPECT_EQ(m_Device->CallsOf("ImmediateColor").at(0).arguments, "0, 1, 0, 1");
        EXPECT_EQ(Vertices(), (std::vector<std::string>{"0, 0, -100", "0, 1, -100", "1, 1, -100", "1, 0, -100"}));
        const auto wireframe = m_Device->CallsOf("SetWireframe");
        ASSERT_EQ(wireframe.size(), 2u);
        EXPECT_EQ(wireframe[0].arguments, "false");
        EXPECT_EQ(wireframe[1].arguments, "true");
    }
    EXPECT_TRUE(m_Device->GetProjectionMatrix().IsIdentity(1e-5f)) << "the matrices are put back";
}

// Two ways to lack a usable shader: the first clear finds the slot null, the second finds a shader
// whose pass count is 1 and not 8. Neither falls back to a plain device clear.
TEST_F(ClearWithQuadTest, WithoutAnEightPassClearShaderNothingIsCleared)
{
    m_Device->ClearCalls();
    GraphicsHelper::Clear(7, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    // The error shader has one pass.
    m_Builtins.clearShader = m_Builtins.errorShader;
    GraphicsHelper::Clear(7, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    EXPECT_EQ(m_Device->CountOf("Clear"), 0u);
    EXPECT_EQ(m_Device->CountOf("ImmediateBegin"), 0u);
}
} // namespace
