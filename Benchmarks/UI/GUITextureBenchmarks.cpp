// DrawGUITexture of 1,000 textured rectangles without borders on a device whose dynamic geometry
// is plain memory (each draw's vertices reach the buffer, nothing is copied out), beside Dear
// ImGui 1.86 building the same 1,000 textured rectangles with ImDrawList::AddImage in one run.
// Both write 4 vertices and 6 indices per rectangle; ours also binds the texture and sets the
// material's pass for each one, as a draw of Graphics.DrawTexture must. Figure: within 1.5 times.
#include "Benchmarks/UI/UIBenchmarkSupport.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/TextureTestSupport.h"
#include "Runtime/UI/GUITextureTestSupport.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <vector>

namespace
{
constexpr int kRectangles = 1000;

class PlainGeometry final : public DynamicGeometryBuffer
{
public:
    void* AllocVertexMemory(DynamicGeometryChunkRecord&, size_t bytes) override
    {
        if (vertices.size() < bytes)
            vertices.resize(bytes);
        return vertices.data();
    }
    void* AllocIndexMemory(DynamicGeometryChunkRecord&, size_t bytes) override
    {
        if (indices.size() < bytes)
            indices.resize(bytes);
        return indices.data();
    }
    void DrawChunkInternal(const DynamicGeometryChunkRecord& record, uint32_t, uint32_t, VertexDeclaration*,
                           DrawBuffersRange*, int) override
    {
        drawnVertices += record.vertexCount;
    }
    void ReleaseChunkInternal(DynamicGeometryChunkRecord&, uint32_t, uint32_t) override {}
    std::vector<uint8_t> vertices, indices;
    uint64_t drawnVertices = 0;
};

class PlainGeometryDevice final : public NullGfxDevice
{
public:
    ~PlainGeometryDevice() override { DestroyDynamicGeometryBuffer(); }
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override { return NIMBO_NEW(PlainGeometry, kMemGfxDevice); }
};

Rectf RectangleAt(int i)
{
    return Rectf(float(i % 40) * 16.0f + 0.3f, float(i / 40) * 16.0f + 0.6f, 14.2f, 14.7f);
}

void BM_DrawGUITexture(benchmark::State& state)
{
    uibench::StartEngine();
    PlainGeometryDevice device;
    ScopedCurrentGfxDevice current(device);
    const bool ownState = GetGlobalShaderState() == nullptr;
    if (ownState)
        CreateGlobalShaderState();
    ScriptMapper* mapper = GetScriptMapperPtr();
    ScriptMapper* ownMapper = nullptr;
    if (mapper == nullptr)
    {
        ownMapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, ownMapper);
        mapper = ownMapper;
    }
    ForgetGUITextureMaterial();
    Shader* shader = MakeGUITextureTestShader(*mapper);
    TestTexture* texture = TestTexture::Create();
    const ColorRGBA32 white(255, 255, 255, 255);
    auto* geometry = static_cast<PlainGeometry*>(device.GetDynamicGeometryBuffer());
    for (auto _ : state)
    {
        for (int i = 0; i < kRectangles; ++i)
            DrawGUITexture(RectangleAt(i), texture, white, nullptr, -1);
        benchmark::ClobberMemory();
        // A frame's chunks end with the frame, as the player loop ends them.
        device.AdvanceDynamicBufferFrame(AdvanceDynamicGeometryFrame());
    }
    state.counters["vertices"] = double(geometry->drawnVertices) / double(state.iterations());
    ForgetGUITextureMaterial();
    DeleteObjectImmediate(texture);
    DeleteObjectImmediate(shader);
    if (ownMapper != nullptr)
    {
        GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
        DeleteObjectImmediate(ownMapper);
    }
    if (ownState)
        DestroyGlobalShaderState();
    state.SetItemsProcessed(state.iterations() * kRectangles);
}
BENCHMARK(BM_DrawGUITexture)->Unit(benchmark::kMicrosecond);

void BM_ImGuiAddImage(benchmark::State& state)
{
    ImDrawListSharedData shared;
    ImDrawList list(&shared);
    int texture = 0;
    uint64_t vertices = 0;
    for (auto _ : state)
    {
        list._ResetForNewFrame();
        list.PushTextureID(&texture);
        for (int i = 0; i < kRectangles; ++i)
        {
            const Rectf r = RectangleAt(i);
            list.AddImage(&texture, ImVec2(r.x, r.y), ImVec2(r.x + r.width, r.y + r.height));
        }
        vertices += uint64_t(list.VtxBuffer.Size);
        benchmark::DoNotOptimize(list.VtxBuffer.Data);
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = double(vertices) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRectangles);
}
BENCHMARK(BM_ImGuiAddImage)->Unit(benchmark::kMicrosecond);
} // namespace
