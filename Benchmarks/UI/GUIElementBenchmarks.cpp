// The GUI layer's draw and the text mesh's rebuild, each beside a plain loop doing the same work,
// in the same run:
// - GUILayer::RenderGUILayer over 1,000 enabled elements (draws counted, on the recording device)
//   beside std::sort of the same z values followed by a plain loop over them. Figure: the ratio.
// - TextMesh::ApplyToMesh of a 1,000-character text with its generator cached, beside a plain loop
//   transforming the same vertices by the same matrix into a vector. Figure: within 2 times. Both
//   print the sum of the positions they made, which must agree.
#include "Benchmarks/UI/UIBenchmarkSupport.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/GUIElementTestSupport.h"
#include "Runtime/UI/TextGenerator.h"
#include "Runtime/UI/TextMesh.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
const bool s_GUIBenchClasses = [] {
    AddClassListRegistrar(&RegisterGUIElementTestClasses);
    return true;
}();

void GUIBenchEngine()
{
    uibench::StartEngine();
    benchmark::DoNotOptimize(s_GUIBenchClasses);
}

Font* GUIBenchFont()
{
    static Font* font = uibench::MakeDejaVuFont("GUIBench");
    return font;
}

std::vector<float> GUIBenchDepths(int n)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> z(-100.0f, 100.0f);
    std::vector<float> depths(static_cast<size_t>(n));
    for (float& d : depths)
        d = z(random);
    return depths;
}

void BM_RenderGUILayer(benchmark::State& state)
{
    GUIBenchEngine();
    const std::vector<float> depths = GUIBenchDepths(int(state.range(0)));
    std::vector<GameObject*> objects;
    std::vector<FixedRectGUIElement*> elements;
    for (float z : depths)
    {
        GameObject* object = CreateGameObjectWithComponents("element", "Transform", "FixedRectGUIElement", nullptr);
        static_cast<Transform*>(object->QueryComponentByType(Transform::s_TypeRecord))->SetLocalPosition(Vector3f(0, 0, z));
        objects.push_back(object);
        elements.push_back(static_cast<FixedRectGUIElement*>(object->QueryComponentByType(FixedRectGUIElement::s_TypeRecord)));
    }
    RecordingGfxDevice device;
    ScopedCurrentGfxDevice current(device);
    ShaderStateContext context;
    for (auto _ : state)
    {
        GUILayer::RenderGUILayer(Rectf(0.0f, 0.0f, 1920.0f, 1080.0f), ~0u, context);
        device.ClearCalls();
    }
    benchmark::DoNotOptimize(elements.front()->drawCount);
    for (GameObject* object : objects)
        DestroyObjectChecked(object, true);
    GetGUIElementSet().Clear();
}

// The peer: the same z values sorted, then a loop that visits each.
void BM_SortDepthsAndLoop(benchmark::State& state)
{
    const std::vector<float> depths = GUIBenchDepths(int(state.range(0)));
    std::vector<float> work;
    int visited = 0;
    for (auto _ : state)
    {
        work = depths;
        std::sort(work.begin(), work.end());
        for (float z : work)
        {
            benchmark::DoNotOptimize(z);
            ++visited;
        }
    }
    benchmark::DoNotOptimize(visited);
}

std::string GUIBenchProse(size_t n)
{
    static const char* words[] = {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog."};
    std::string text;
    for (size_t i = 0; text.size() < n; ++i)
        text += std::string(words[i % 9]) + (i % 12 == 11 ? "\n" : " ");
    text.resize(n);
    return text;
}

// Sum of the mesh's positions: both sides print it, and equal sums say they made the same points.
double PositionSum(const Mesh& mesh)
{
    double sum = 0.0;
    const Mesh::Cursor begin = mesh.GetPositionStream();
    for (uint32_t i = 0; i < mesh.GetVertexCount() && begin.pointer != nullptr; ++i)
    {
        Vector3f p;
        std::memcpy(&p, begin.pointer + size_t(begin.stride) * i, sizeof(p));
        sum += double(p.x) + double(p.y) + double(p.z);
    }
    return sum;
}

void BM_TextMeshApplyToMesh(benchmark::State& state)
{
    Font* font = GUIBenchFont();
    GameObject* object = CreateGameObjectWithComponents("text", "Transform", "TextMesh", nullptr);
    auto* text = static_cast<TextMesh*>(object->QueryComponentByType(TextMesh::s_TypeRecord));
    text->SetFont(font->GetInstanceID());
    text->SetText(GUIBenchProse(size_t(state.range(0))).c_str());
    for (auto _ : state)
        text->ApplyToMesh();
    state.counters["vertices"] = double(text->GetMesh()->GetVertexCount());
    state.counters["checksum"] = PositionSum(*text->GetMesh());
    DestroyObjectChecked(object, true);
    FlushTextMeshGenerators();
}

// The peer: the generator's vertices (the text mesh's own settings) transformed by the matrix
// the text mesh builds, into a vector.
void BM_PlainVertexTransform(benchmark::State& state)
{
    Font* font = GUIBenchFont();
    TextMeshGeneratorSettings settings;
    settings.richText = true; // the text mesh's default
    TextMeshGenerator* g = GetTextMeshGenerator(
        UTF16String(GUIBenchProse(size_t(state.range(0))).c_str(), kMemUTF16String), font, settings);
    std::vector<Vector3f> source;
    const Mesh::Cursor begin = g->mesh->GetPositionStream();
    for (uint32_t i = 0; i < g->mesh->GetVertexCount(); ++i)
    {
        Vector3f p;
        std::memcpy(&p, begin.pointer + size_t(begin.stride) * i, sizeof(p));
        source.push_back(p);
    }
    // Anchor 0, alignment 0, character size 1, no z offset.
    const Vector2f o = g->GetRawTextOffset(Rectf(0.0f, 0.0f, -g->rect.width, 2.0f * g->rect.height));
    const float s = font->GetImpl().m_PixelScale;
    Matrix4x4f m;
    m.SetTranslate(Vector3f(s * o.x, s * o.y, 0.0f));
    Matrix4x4f scale;
    scale.SetScale(Vector3f(s, -s, s));
    m *= scale;
    std::vector<Vector3f> out(source.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < source.size(); ++i)
            out[i] = m.MultiplyPoint3(source[i]);
        benchmark::DoNotOptimize(out.data());
    }
    double sum = 0.0;
    for (const Vector3f& p : out)
        sum += double(p.x) + double(p.y) + double(p.z);
    state.counters["vertices"] = double(out.size());
    state.counters["checksum"] = sum;
    FlushTextMeshGenerators();
}

BENCHMARK(BM_RenderGUILayer)->Arg(1000);
BENCHMARK(BM_SortDepthsAndLoop)->Arg(1000);
BENCHMARK(BM_TextMeshApplyToMesh)->Arg(1000);
BENCHMARK(BM_PlainVertexTransform)->Arg(1000);
} // namespace
