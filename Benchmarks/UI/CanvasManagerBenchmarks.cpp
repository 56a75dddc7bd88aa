// The canvas manager's two per-frame list walks at 1,000 canvases, each beside a plain peer in
// the same run:
// - CanvasManager::SortCanvases over 1,000 listed canvases of mixed modes (overlay with orders,
//   camera canvases on one camera with plane distances, world canvases), the list shuffled before
//   every sort, beside std::stable_sort of the same (mode, order, distance, id) keys in a plain
//   array shuffled the same way. Target: ours within 2 times the plain sort.
// - CanvasManager::UpdateCanvasRects over 1,000 root overlay canvases on a fixed screen, beside a
//   plain loop writing the same size, anchored position, world position and scale into the same
//   RectTransforms. The ratio is reported.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasDisplay.h"
#include "Runtime/UI/CanvasManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr int kCanvasCount = 1000;

void BenchmarkScreen(int& width, int& height)
{
    width = 1920;
    height = 1080;
}

void StartCanvasEngine()
{
    static const bool started = [] {
        InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        GetCanvasDisplayHooks().getScreenSize = &BenchmarkScreen;
        return true;
    }();
    (void)started;
}

Canvas* MakeCanvas(const CanvasStoredFields& fields)
{
    GameObject* object = CreateGameObject("Canvas", false, 0, "RectTransform", "Canvas", nullptr);
    auto* canvas = static_cast<Canvas*>(object->QueryComponentByType(Canvas::s_TypeRecord));
    canvas->SetStoredFields(fields);
    object->SetActive(true);
    return canvas;
}

void DestroyCanvases(std::vector<Canvas*>& canvases)
{
    for (Canvas* canvas : canvases)
        DestroyObjectChecked(&canvas->GetGameObject(), true);
    canvases.clear();
}

// A third of each mode; orders and distances drawn from a fixed seed.
std::vector<Canvas*> MakeMixedCanvases(Camera& camera)
{
    std::mt19937 random(12345);
    std::vector<Canvas*> canvases;
    for (int i = 0; i < kCanvasCount; ++i)
    {
        CanvasStoredFields fields;
        fields.renderMode = i % 3;
        fields.sortingOrder = static_cast<int16_t>(static_cast<int>(random() % 64) - 32);
        fields.planeDistance = static_cast<float>(1 + random() % 500);
        if (fields.renderMode == kCanvasScreenSpaceCamera)
            fields.camera = camera.GetInstanceID();
        canvases.push_back(MakeCanvas(fields));
    }
    return canvases;
}

void ShuffleManagerList(std::vector<Canvas*>& order, std::mt19937& random)
{
    CanvasManager& manager = *GetCanvasManager();
    std::shuffle(order.begin(), order.end(), random);
    for (Canvas* canvas : order)
        manager.RemoveCanvas(*canvas);
    // Appended as listed: the sort sees them in shuffled order.
    for (Canvas* canvas : order)
        manager.AddCanvas(*canvas);
}

void BM_CanvasManagerSortCanvases(benchmark::State& state)
{
    StartCanvasEngine();
    GameObject* eye = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
    auto* camera = static_cast<Camera*>(eye->QueryComponentByType(Camera::s_TypeRecord));
    std::vector<Canvas*> canvases = MakeMixedCanvases(*camera);
    std::vector<Canvas*> order = canvases;
    std::mt19937 random(7);
    for (auto _ : state)
    {
        state.PauseTiming();
        ShuffleManagerList(order, random);
        state.ResumeTiming();
        GetCanvasManager()->SortCanvases();
        benchmark::DoNotOptimize(GetCanvasManager()->GetCanvases().data());
    }
    state.SetItemsProcessed(state.iterations() * kCanvasCount);
    DestroyCanvases(canvases);
    DestroyObjectChecked(eye, true);
}
BENCHMARK(BM_CanvasManagerSortCanvases);

struct PlainCanvasKey
{
    int32_t mode;
    int16_t order;
    float distance;
    int32_t id;
};

void BM_PlainStableSortOfCanvasKeys(benchmark::State& state)
{
    std::mt19937 keys(12345);
    std::vector<PlainCanvasKey> plain;
    for (int i = 0; i < kCanvasCount; ++i)
    {
        PlainCanvasKey key;
        key.mode = i % 3;
        key.order = static_cast<int16_t>(static_cast<int>(keys() % 64) - 32);
        key.distance = static_cast<float>(1 + keys() % 500);
        key.id = i;
        plain.push_back(key);
    }
    std::mt19937 random(7);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::shuffle(plain.begin(), plain.end(), random);
        state.ResumeTiming();
        std::stable_sort(plain.begin(), plain.end(), [](const PlainCanvasKey& a, const PlainCanvasKey& b) {
            if (a.mode != b.mode)
                return a.mode < b.mode;
            if (a.mode == 0 && a.order != b.order)
                return a.order < b.order;
            if (a.mode == 1 && a.distance != b.distance)
                return a.distance > b.distance;
            return a.id < b.id;
        });
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetItemsProcessed(state.iterations() * kCanvasCount);
}
BENCHMARK(BM_PlainStableSortOfCanvasKeys);

std::vector<Canvas*> MakeOverlayCanvases()
{
    std::vector<Canvas*> canvases;
    for (int i = 0; i < kCanvasCount; ++i)
    {
        CanvasStoredFields fields;
        fields.renderMode = kCanvasScreenSpaceOverlay;
        canvases.push_back(MakeCanvas(fields));
    }
    return canvases;
}

void BM_CanvasManagerUpdateCanvasRects(benchmark::State& state)
{
    StartCanvasEngine();
    std::vector<Canvas*> canvases = MakeOverlayCanvases();
    for (auto _ : state)
        GetCanvasManager()->UpdateCanvasRects();
    state.SetItemsProcessed(state.iterations() * kCanvasCount);
    DestroyCanvases(canvases);
}
BENCHMARK(BM_CanvasManagerUpdateCanvasRects);

void BM_PlainLoopWritingCanvasRects(benchmark::State& state)
{
    StartCanvasEngine();
    std::vector<Canvas*> canvases = MakeOverlayCanvases();
    std::vector<RectTransform*> rects;
    for (Canvas* canvas : canvases)
        rects.push_back(
            static_cast<RectTransform*>(canvas->GetGameObject().QueryComponentByType(RectTransform::s_TypeRecord)));
    const Vector2f size(1920.0f, 1080.0f);
    const Vector3f centre(960.0f, 540.0f, 0.0f);
    const Vector3f unit(1.0f, 1.0f, 1.0f);
    for (auto _ : state)
        for (RectTransform* rect : rects)
        {
            rect->SetSizeDelta(size);
            rect->SetAnchoredPosition(Vector2f(centre.x, centre.y));
            rect->SetWorldTRSNoNotify(centre, Quaternionf::identity(), unit);
        }
    state.SetItemsProcessed(state.iterations() * kCanvasCount);
    DestroyCanvases(canvases);
}
BENCHMARK(BM_PlainLoopWritingCanvasRects);
} // namespace
