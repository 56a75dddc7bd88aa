// The GUI layer's draw and the text mesh's rebuild, each beside a plain loop doing the same work,
// in the same run:
// - GUILayer::RenderGUILayer over 1,000 enabled elements (draws counted, on the recording device)
//   beside std::sort of the same z values followed by a plain loop over them. Figure: the ratio.
// - TextMesh::ApplyToMesh of a 1,000-character text with its generator cached, beside a plain loop
//   transforming the same vertices by the same matrix into a vector. Figure: within 2 times.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/FontFaceCache.h"
#include "Runtime/UI/GUIElementTestSupport.h"
#include "Runtime/UI/TextGenerator.h"
#include "Runtime/UI/TextMesh.h"
#include "Runtime/UI/TextRenderingModule.h"
#include "Runtime/Objects/DestroyObject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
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
    static const bool started = [] {
        InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        return s_GUIBenchClasses;
    }();
    benchmark::DoNotOptimize(started);
}

Font* GUIBenchFont()
{
    static Font* font = [] {
        GUIBenchEngine();
        GetGraphicsCaps().maxTextureSize = 4096;
        SetOSFontFoldersForTests({"/nonexistent/benchmark-font-folder"});
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        texture->Reset();
        auto* made = static_cast<Font*>(Object::Produce(TypeOf<Font>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        made->Reset();
        made->SetName("GUIBench");
        made->SetFontSize(16);
        FontImpl& impl = made->GetImpl();
        impl.m_ConvertCase = kFontConvertCaseDynamic;
        impl.m_FontNames = {"GUIBench"};
        impl.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        made->SetTexture(PPtr<Texture>(texture));
        made->AwakeFromLoad(static_cast<AwakeFromLoadMode>(1));
        return made;
    }();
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
    DestroyObjectChecked(object, true);
    FlushTextMeshGenerators();
}

// The peer: the generator's vertices transformed by the same kind of matrix into a vector.
void BM_PlainVertexTransform(benchmark::State& state)
{
    Font* font = GUIBenchFont();
    TextMeshGeneratorSettings settings;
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
    Matrix4x4f m;
    m.SetTranslate(Vector3f(-3.0f, 1.0f, 0.0f));
    Matrix4x4f s;
    s.SetScale(Vector3f(0.1f, -0.1f, 0.1f));
    m *= s;
    std::vector<Vector3f> out(source.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < source.size(); ++i)
            out[i] = m.MultiplyPoint3(source[i]);
        benchmark::DoNotOptimize(out.data());
    }
    FlushTextMeshGenerators();
}

BENCHMARK(BM_RenderGUILayer)->Arg(1000);
BENCHMARK(BM_SortDepthsAndLoop)->Arg(1000);
BENCHMARK(BM_TextMeshApplyToMesh)->Arg(1000);
BENCHMARK(BM_PlainVertexTransform)->Arg(1000);
} // namespace
