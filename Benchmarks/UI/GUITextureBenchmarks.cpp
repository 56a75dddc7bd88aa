// DrawGUITexture of 1,000 textured rectangles without borders on a device whose dynamic geometry
// is plain memory (each draw's vertices reach the buffer, nothing is copied out), beside Dear
// ImGui 1.86 building the same 1,000 textured rectangles with ImDrawList::AddImage and drawing
// them in one run. Both write 4 vertices and 6 indices per rectangle and make one draw of each:
// ours binds the texture and sets the material's pass for each one, as a draw of
// Graphics.DrawTexture must; the peer gives each rectangle its own draw command, then walks the
// commands as a renderer of its lists does, binding each command's texture and drawing its
// vertices into the same kind of sink. Figure: within 1.5 times. Ours rounds each corner to the
// pixel, and so does the peer's loop before its AddImage; both label themselves with the sum of
// the vertex positions their draws handed over, whole numbers summed exactly in any order, so
// both drew the same rectangles. BM_GUITextureWriteSetPassDrawFloor is the floor of ours: the
// same rectangles' chunks written and drawn after one SetPass each on the material as it stands
// after a first draw (no invalidation, no texture binding), the device's part of a draw alone;
// it labels itself with the same sum.
#include "Benchmarks/UI/UIBenchmarkSupport.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Meshes/VertexData/VertexFormatRequests.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/TextureTestSupport.h"
#include "Runtime/UI/GUITextureTestSupport.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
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
        ++draws;
        drawnVertices += record.vertexCount;
        // Every draw follows its own chunk's write, so its vertices are the buffer's first ones.
        const auto* drawn = reinterpret_cast<const GUITextureVertex*>(vertices.data());
        for (uint32_t k = 0; k < record.vertexCount && (k + 1) * sizeof(GUITextureVertex) <= vertices.size(); ++k)
            frameSum += double(drawn[k].x) + double(drawn[k].y);
    }
    void ReleaseChunkInternal(DynamicGeometryChunkRecord&, uint32_t, uint32_t) override {}
    std::vector<uint8_t> vertices, indices;
    uint64_t draws = 0, drawnVertices = 0;
    double frameSum = 0.0;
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

std::string SumLabel(double sum)
{
    char text[64];
    std::snprintf(text, sizeof(text), "position sum %.1f", sum);
    return text;
}

// The device, global state and script mapper the draws need, made for one benchmark.
class GUITextureBenchScope
{
public:
    GUITextureBenchScope() : current(device)
    {
        ownState = GetGlobalShaderState() == nullptr;
        if (ownState)
            CreateGlobalShaderState();
        ScriptMapper* mapper = GetScriptMapperPtr();
        if (mapper == nullptr)
        {
            ownMapper = static_cast<ScriptMapper*>(
                Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            GetManagerContext().SetManager(kManagerScriptMapper, ownMapper);
            mapper = ownMapper;
        }
        ForgetGUITextureMaterial();
        shader = MakeGUITextureTestShader(*mapper);
        texture = TestTexture::Create();
        geometry = static_cast<PlainGeometry*>(device.GetDynamicGeometryBuffer());
    }
    ~GUITextureBenchScope()
    {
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
    }
    // The engine starts before the device is made, as in BM_DrawGUITexture.
    struct Started
    {
        Started() { uibench::StartEngine(); }
    } started;
    PlainGeometryDevice device;
    ScopedCurrentGfxDevice current;
    bool ownState = false;
    ScriptMapper* ownMapper = nullptr;
    Shader* shader = nullptr;
    TestTexture* texture = nullptr;
    PlainGeometry* geometry = nullptr;
};

void BM_GUITextureWriteSetPassDrawFloor(benchmark::State& state)
{
    GUITextureBenchScope scope;
    const ColorRGBA32 white(255, 255, 255, 255);
    // One real draw builds the material's sheet and binds the texture.
    DrawGUITexture(RectangleAt(0), scope.texture, white, nullptr, -1);
    scope.device.AdvanceDynamicBufferFrame(AdvanceDynamicGeometryFrame());
    Material* material = GetGUITextureMaterial();
    ShaderStateContext* context = GetGlobalShaderState();
    const VertexFormatRuntime& formats = GetVertexFormatRuntime();
    const VertexFormat* format =
        formats.oneStreamFormat != nullptr ? formats.oneStreamFormat(kGUITextureChannelMask) : nullptr;
    if (material == nullptr || context == nullptr || material->GetShader() == nullptr)
    {
        state.SkipWithError("the GUI texture material was not made");
        return;
    }
    const int subShader = material->GetShader()->GetActiveSubShaderIndex();
    const uint32_t color = GUITextureDeviceColor(white);
    static constexpr uint16_t kQuad[6] = {0, 2, 1, 1, 2, 3};
    DynamicGeometryBuffer& buffer = *scope.device.GetDynamicGeometryBuffer();
    for (auto _ : state)
    {
        scope.geometry->frameSum = 0.0;
        for (int i = 0; i < kRectangles; ++i)
        {
            const Rectf r = RectangleAt(i);
            const float x0 = std::floor(r.x + 0.5f), x3 = std::floor(r.x + r.width + 0.5f);
            const float y0 = std::floor(r.y + 0.5f), y3 = std::floor(r.y + r.height + 0.5f);
            const GUITextureVertex vertices[4] = {{x0, y3, 0.0f, color, 0.0f, 0.0f},
                                                  {x3, y3, 0.0f, color, 1.0f, 0.0f},
                                                  {x0, y0, 0.0f, color, 0.0f, 1.0f},
                                                  {x3, y0, 0.0f, color, 1.0f, 1.0f}};
            DynamicGeometryChunk chunk;
            if (!buffer.GetChunk(sizeof(GUITextureVertex), 4, 6, kPrimitiveTriangles, chunk))
                continue;
            std::copy(vertices, vertices + 4, static_cast<GUITextureVertex*>(chunk.vertexData));
            std::copy(kQuad, kQuad + 6, chunk.indexData);
            buffer.ReleaseChunk(chunk, 4, 6);
            if (const uint32_t* channels = material->SetPass(0, *context, subShader, true))
                buffer.DrawChunk(chunk, *channels, kGUITextureChannelMask,
                                 format != nullptr ? format->GetVertexDeclaration(*channels, nullptr) : nullptr,
                                 nullptr, 0);
        }
        benchmark::ClobberMemory();
        scope.device.AdvanceDynamicBufferFrame(AdvanceDynamicGeometryFrame());
    }
    state.SetLabel(SumLabel(scope.geometry->frameSum));
    state.SetItemsProcessed(state.iterations() * kRectangles);
}
BENCHMARK(BM_GUITextureWriteSetPassDrawFloor)->Unit(benchmark::kMicrosecond);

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
        geometry->frameSum = 0.0;
        for (int i = 0; i < kRectangles; ++i)
            DrawGUITexture(RectangleAt(i), texture, white, nullptr, -1);
        benchmark::ClobberMemory();
        // A frame's chunks end with the frame, as the player loop ends them.
        device.AdvanceDynamicBufferFrame(AdvanceDynamicGeometryFrame());
    }
    state.counters["vertices"] = double(geometry->drawnVertices) / double(state.iterations());
    state.counters["draws"] = double(geometry->draws) / double(state.iterations());
    state.SetLabel(SumLabel(geometry->frameSum));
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

// What a renderer of the peer's lists hands each command to: the texture it binds and the
// vertices it draws, summed as PlainGeometry sums each drawn chunk.
class ImGuiDrawSink
{
public:
    [[gnu::noinline]] void BindTexture(ImTextureID texture) { bound = texture; }
    [[gnu::noinline]] void Draw(const ImDrawVert* drawn, uint32_t vertexCount, const ImDrawIdx* indices,
                                uint32_t indexCount)
    {
        benchmark::DoNotOptimize(indices);
        benchmark::DoNotOptimize(indexCount);
        ++draws;
        drawnVertices += vertexCount;
        for (uint32_t k = 0; k < vertexCount; ++k)
            frameSum += double(drawn[k].pos.x) + double(drawn[k].pos.y);
    }
    ImTextureID bound = nullptr;
    uint64_t draws = 0, drawnVertices = 0;
    double frameSum = 0.0;
};

void BM_ImGuiAddImage(benchmark::State& state)
{
    ImDrawListSharedData shared;
    ImDrawList list(&shared);
    int texture = 0;
    ImGuiDrawSink sink;
    for (auto _ : state)
    {
        sink.frameSum = 0.0;
        list._ResetForNewFrame();
        list.PushTextureID(&texture);
        for (int i = 0; i < kRectangles; ++i)
        {
            const Rectf r = RectangleAt(i);
            list.AddImage(&texture, ImVec2(std::floor(r.x + 0.5f), std::floor(r.y + 0.5f)),
                          ImVec2(std::floor(r.x + r.width + 0.5f), std::floor(r.y + r.height + 0.5f)));
            // One command per rectangle, as ours makes one draw per rectangle.
            list.AddDrawCmd();
        }
        list.PopTextureID();
        // Each AddImage writes its 4 vertices and then its 6 indices, the first index naming the
        // first vertex, so a command of whole rectangles draws ElemCount / 6 x 4 vertices from there.
        for (const ImDrawCmd& command : list.CmdBuffer)
        {
            if (command.ElemCount == 0)
                continue;
            const ImDrawIdx* indices = list.IdxBuffer.Data + command.IdxOffset;
            sink.BindTexture(command.GetTexID());
            sink.Draw(list.VtxBuffer.Data + command.VtxOffset + indices[0], command.ElemCount / 6 * 4,
                      indices, command.ElemCount);
        }
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = double(sink.drawnVertices) / double(state.iterations());
    state.counters["draws"] = double(sink.draws) / double(state.iterations());
    state.SetLabel(SumLabel(sink.frameSum));
    state.SetItemsProcessed(state.iterations() * kRectangles);
}
BENCHMARK(BM_ImGuiAddImage)->Unit(benchmark::kMicrosecond);
} // namespace
