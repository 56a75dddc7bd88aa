// A drawn line on the player's path: the builder writes, in "level0", a camera and a
// LineRenderer of three world-space positions (width 0.2, green) with a material over a GLSL
// shader of the shader writer that paints the vertex colour. Loaded through the persistent manager
// and stepped one frame through the player loop, the frame's camera cull hands the line to its
// type's will-render callback, which builds its strip; the camera's render makes the line's node
// and draws it through its draw callback on the OpenGL core device (llvmpipe through EGL) into a
// render texture. The pixels cover the two segments and nothing far from them.
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
constexpr int kLineTargetSize = 32;

// World positions stand in clip space: x and y as they are.
ShaderBuilder::BuiltShader BuildVertexColourShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 c;\n"
        "void main(){gl_Position=vec4(in_POSITION0.xy,0.0,1.0);c=in_COLOR0;}\n#endif\n"
        "#ifdef FRAGMENT\nin vec4 c;\nout vec4 o;\nvoid main(){o=c;}\n#endif\n";
    return ShaderBuilder::BuildGLShader("Test/VertexColour", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4},
                                        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor));
}

// What the camera's render saw and drew.
struct LineFrame
{
    // The fixture's target and read-back.
    std::function<RenderTexture*()> makeTarget;
    std::function<std::vector<uint8_t>()> read;
    int cameras = 0;
    int lineNodes = 0;
    uint32_t batchKey = 0;
    uint32_t stride = 0;
    std::vector<uint8_t> pixels;
};
LineFrame g_Frame;

void DrawLinesOfTheCull(Camera&, int)
{
    ++g_Frame.cameras;
    CullingResults* results = GetLastCameraCullingResults();
    if (results == nullptr)
        return;
    RenderNodeQueue& queue = results->GetSharedSceneRenderData().nodeQueue;
    PrepareRenderNodeQueue(*results, 3, queue);
    RenderTexture* target = g_Frame.makeTarget();
    if (!target->Create() || !RenderTexture::SetActive(target))
        return;
    GfxDevice& device = *GetCurrentGfxDevice();
    device.Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    for (int i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        if (node.renderer == nullptr || node.renderer->GetRendererType() != kRendererLine)
            continue;
        ++g_Frame.lineNodes;
        g_Frame.batchKey = uint32_t(node.meshKey);
        Material* material = node.renderer->GetMaterial(0);
        const uint32_t* channels =
            material != nullptr ? material->SetPass(0, *GetGlobalShaderState(), 0, false) : nullptr;
        if (channels == nullptr)
            continue;
        node.drawCallback(queue, i, channels, 0);
    }
    g_Frame.pixels = g_Frame.read();
}

std::vector<uint8_t> LinePixel(const std::vector<uint8_t>& pixels, int x, int y)
{
    const size_t at = size_t(y * kLineTargetSize + x) * 4;
    return std::vector<uint8_t>(pixels.begin() + long(at), pixels.begin() + long(at) + 4);
}

class LineRendererRoadTest : public ShaderGLESFixture, protected SceneRoadFolder
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ShaderGLESFixture::SetUp();
        SetUpLocalDisk(TemporaryPath("nimbo-linerendererroad-XXXXXX"));
    }
    void TearDown() override
    {
        UnloadScenes();
        DeletePersistentObjectsOf({TypeOf<Material>(), TypeOf<Shader>(), TypeOf<PreloadData>()});
        TearDownLocalDisk();
        ShaderGLESFixture::TearDown();
    }
};
} // namespace

TEST_F(LineRendererRoadTest, ABuilderWrittenLineIsBuiltByItsCameraCallbackAndDrawnOverItsTwoSegments)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    ScopedCameraTestScreen screen(640, 480);
    DataFolderDescription description;
    description.rootCount = 2;
    description.rootPositions = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    description.shaders.push_back(BuildVertexColourShader());
    description.materials.push_back(R"({"name": "Line", "shader": "Test/VertexColour"})");
    // The colour keys are opaque green (bytes 0, 255, 0, 255 as one word).
    description.describedComponents = {
        {0, R"({"class": "Camera"})"},
        {1, R"({"class": "LineRenderer", "m_Positions": [[-0.6, -0.5, 5], [0.6, -0.5, 5], [0.6, 0.5, 5]],
               "m_Parameters": {"widthCurve": {"m_Curve": [{"time": 0, "value": 0.2}]},
                                "colorGradient": {"key0": {"rgba": 4278255360}, "key1": {"rgba": 4278255360}}},
               "m_Materials": ["Line"]})"},
        {0, R"({"class": "TrailRenderer", "m_Time": 3})"}};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));

    testing::internal::CaptureStdout();
    Scene* scene = LoadFirstScene();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(scene, nullptr);
    dynamic_array<Object*> lines(kMemTempAlloc);
    Object::FindObjectsOfType(LineRenderer::s_TypeRecord, lines);
    ASSERT_EQ(lines.size(), 1u);
    const LineRenderer& loaded = *static_cast<LineRenderer*>(lines[0]);
    ASSERT_EQ(loaded.GetPositionCount(), 3);
    EXPECT_EQ(loaded.GetPosition(2), Vector3f(0.6f, 0.5f, 5.0f));
    EXPECT_TRUE(loaded.GetUseWorldSpace());
    EXPECT_FLOAT_EQ(GetLineStartWidth(loaded.GetParameters()), 0.2f);
    dynamic_array<Object*> trails(kMemTempAlloc);
    Object::FindObjectsOfType(TrailRenderer::s_TypeRecord, trails);
    ASSERT_EQ(trails.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<TrailRenderer*>(trails[0])->GetTime(), 3.0f);

    g_Frame = LineFrame();
    g_Frame.makeTarget = [this] { return MakeRenderTexture(kLineTargetSize, kLineTargetSize); };
    g_Frame.read = [this] { return ReadCurrent(kLineTargetSize, kLineTargetSize); };
    RunCameraCullFrame(DrawLinesOfTheCull);

    EXPECT_EQ(g_Frame.cameras, 1);
    ASSERT_EQ(g_Frame.lineNodes, 1);
    EXPECT_EQ(g_Frame.batchKey, kLineBatchKey);
    EXPECT_NE(loaded.GetGeometryCache().geometryFence.id, -1) << "the camera callback built the strip";
    EXPECT_EQ(loaded.GetGeometryCache().cullingMask, 0xFFFFFFFFu) << "for the camera that culled it";
    ASSERT_EQ(g_Frame.pixels.size(), size_t(kLineTargetSize * kLineTargetSize * 4));
    const std::vector<uint8_t> green = {0, 255, 0, 255}, red = {255, 0, 0, 255};
    // The horizontal segment at y = -0.5 (rows 6-9), the vertical one at x = 0.6 (columns 24-27).
    EXPECT_EQ(LinePixel(g_Frame.pixels, 10, 8), green) << "on the first segment";
    EXPECT_EQ(LinePixel(g_Frame.pixels, 20, 8), green);
    EXPECT_EQ(LinePixel(g_Frame.pixels, 25, 16), green) << "on the second segment";
    EXPECT_EQ(LinePixel(g_Frame.pixels, 25, 22), green);
    EXPECT_EQ(LinePixel(g_Frame.pixels, 12, 20), red) << "inside the corner, far from both";
    EXPECT_EQ(LinePixel(g_Frame.pixels, 3, 28), red);
    EXPECT_EQ(LinePixel(g_Frame.pixels, 10, 13), red) << "above the first segment";
    EXPECT_EQ(LinePixel(g_Frame.pixels, 30, 16), red) << "right of the second";
    EXPECT_TRUE(CheckGLError("line node draw", "", 0));
}
