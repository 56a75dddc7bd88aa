// A Canvas or a CanvasGroup as a scene file stores it, read with the stream readers (either byte
// order) or the tolerant reader over a stored tree (native or byte-swapped data) into a detached
// object, its values then copied into the live one of a small canvas tree (a root canvas with a
// nested canvas and a group below it, beside a world canvas and a camera) and taken as a load
// takes them: the consistency check, the load's change handling, the effective settings, the
// rect transform driven on a fixed 1024 x 768 screen, the canvas list sorted and every canvas
// updated. The read values must come out clamped (plane distance never NaN, scale factor at
// least 0.001, bucket size in [0, 1], group alpha in [0, 1]). The first byte picks the reader
// (its low two bits: 0 native stream, 1 swapped stream, 2 a tree blob and data, 3 the same with
// swapped data) and the component (bit 7 set: the group).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasDisplay.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Tools/DataFolderBuilder/GameFolderJson.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr uint8_t kGroupBit = 0x80;

void FixedScreen(int& width, int& height)
{
    width = 1024;
    height = 768;
}

template <typename T>
T* NewDetached()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    object->Reset();
    return object;
}

template <typename T>
T* Get(GameObject& object)
{
    return static_cast<T*>(object.QueryComponentByType(T::s_TypeRecord));
}

struct CanvasFuzzScene
{
    Canvas* root = nullptr;
    Canvas* nested = nullptr;
    Canvas* world = nullptr;
    CanvasGroup* group = nullptr;
    Transform* leaf = nullptr;
};

CanvasFuzzScene& GetScene()
{
    static CanvasFuzzScene scene = [] {
        CanvasFuzzScene made;
        GameObject* eye = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        (void)eye;
        GameObject* root = CreateGameObject("Root", true, 0, "RectTransform", "Canvas", nullptr);
        GameObject* nested = CreateGameObject("Nested", true, 0, "RectTransform", nullptr);
        static_cast<Transform*>(nested->QueryComponentByType(Transform::s_TypeRecord))
            ->SetParent(Get<Transform>(*root), Transform::kLocalPositionStays);
        AddComponentsByName(*nested, "Canvas", "CanvasGroup", nullptr);
        GameObject* leaf = CreateGameObject("Leaf", true, 0, "RectTransform", nullptr);
        Get<Transform>(*leaf)->SetParent(Get<Transform>(*nested), Transform::kLocalPositionStays);
        GameObject* world = CreateGameObject("World", true, 0, "RectTransform", "Canvas", nullptr);
        made.root = Get<Canvas>(*root);
        made.nested = Get<Canvas>(*nested);
        made.world = Get<Canvas>(*world);
        made.group = Get<CanvasGroup>(*nested);
        made.leaf = Get<Transform>(*leaf);
        return made;
    }();
    return scene;
}

void CheckCanvasValues(Canvas& canvas)
{
    if (std::isnan(canvas.GetPlaneDistance()) || !(canvas.GetStoredScaleFactor() >= 0.001f) ||
        !(canvas.GetStoredSortingBucketNormalizedSize() >= 0.0f && canvas.GetStoredSortingBucketNormalizedSize() <= 1.0f))
        std::abort();
}

void FuzzCanvas(uint8_t mode, const uint8_t* begin, const uint8_t* end)
{
    CanvasFuzzScene& scene = GetScene();
    Canvas* read = NewDetached<Canvas>();
    FuzzReadObjectEitherOrder(*read, mode, begin, end);
    Canvas& live = *scene.root;
    FuzzCopyStoredValues(*read, live);
    DestroyDetachedComponent(*read);
    live.CheckConsistency();
    live.AwakeFromLoad(static_cast<AwakeFromLoadMode>(0x10 | 1));
    CheckCanvasValues(live);
    FuzzCopyStoredValues(live, *scene.world);
    scene.world->CheckConsistency();
    scene.world->AwakeFromLoad(static_cast<AwakeFromLoadMode>(0x10 | 4));
    CheckCanvasValues(*scene.world);
    for (Canvas* canvas : {scene.root, scene.nested, scene.world})
    {
        (void)canvas->GetRenderMode();
        (void)canvas->GetSortingOrder();
        (void)canvas->GetSortingLayerID();
        (void)canvas->GetPixelPerfect();
        (void)canvas->GetTargetDisplay();
        (void)canvas->GetPixelRect();
        (void)canvas->GetCanvasGroupAlpha();
        (void)canvas->GetBounds();
        const float bucket = canvas->GetSortingBucketNormalizedSize();
        if (!(bucket > 0.0f && bucket <= 1.0f))
            std::abort();
        (void)CanvasMinCellSize(*canvas, bucket);
    }
    live.UpdateCanvasRectTransform(true);
    scene.world->UpdateCanvasRectTransform(true);
    if (CanvasManager* manager = GetCanvasManager())
    {
        manager->SortCanvases();
        manager->UpdateCanvasRects();
        manager->AlignCameraCanvases();
        for (Canvas* canvas : std::vector<Canvas*>(manager->GetCanvases().begin(), manager->GetCanvases().end()))
            canvas->UpdateCanvas(false);
    }
}

void FuzzGroup(uint8_t mode, const uint8_t* begin, const uint8_t* end)
{
    CanvasFuzzScene& scene = GetScene();
    CanvasGroup* read = NewDetached<CanvasGroup>();
    FuzzReadObjectEitherOrder(*read, mode, begin, end);
    FuzzCopyStoredValues(*read, *scene.group);
    DestroyDetachedComponent(*read);
    scene.group->CheckConsistency();
    scene.group->AwakeFromLoad(kDefaultAwakeFromLoad);
    const float alpha = scene.group->GetAlpha();
    if (!(alpha >= 0.0f && alpha <= 1.0f))
        std::abort();
    const float below = GetGroupAlpha(scene.leaf, nullptr, 1.0f);
    if (!(below >= 0.0f && below <= 1.0f))
        std::abort();
    (void)scene.nested->GetCanvasGroupAlpha();
}

} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    // As the data-folder builder writes them, from their text: a default canvas, one of each render
    // mode with every field set (the camera canvas on the camera by name), a nested canvas that
    // overrides sorting, and a group. Each owner is inactive, so reading its components wakes nothing.
    GameObject* eye = CreateGameObject("Camera", false, 0, "Transform", "Camera", nullptr);
    auto* camera = static_cast<Camera*>(eye->QueryComponentByType(Camera::s_TypeRecord));
    const GameReferenceResolver resolve = [&](const GameJsonValue& value, const char*, int32_t& id, core::string& message) {
        if (camera == nullptr || value.text != "Camera")
            return (message = "names no camera"), false;
        return (id = camera->GetInstanceID()), true;
    };
    std::vector<GameObject*> owners;
    const auto readSeed = [&](const std::string& name, const char* componentClass, const std::string& text,
                              uint8_t kindBits, size_t size) {
        GameObject* owner = CreateGameObject(name.c_str(), false, 0, "RectTransform", componentClass, nullptr);
        owners.push_back(owner);
        Component* component = owner->QueryComponentByType(*FindTypeByName(componentClass));
        GameJsonValue value;
        core::string parseError;
        GameFolderError failure;
        if (component != nullptr && ParseGameJson(text.data(), text.size(), value, parseError) &&
            ReadObjectDescription(*component, value, {}, resolve, failure))
            WriteObjectFuzzSeeds(folder, name, *component, size, kindBits);
    };
    readSeed("canvas-default", "Canvas", "{}", 0, sizeof(Canvas));
    const char* modes[] = {"overlay", "camera", "world"};
    for (int mode = 0; mode < 3; ++mode)
    {
        const std::string m = std::to_string(mode);
        readSeed(std::string("canvas-") + modes[mode], "Canvas",
                 "{\"m_RenderMode\": " + m + (mode == 1 ? ", \"m_Camera\": \"Camera\"" : "") +
                     ", \"m_PlaneDistance\": 37.5, \"m_PixelPerfect\": true, \"m_ReceivesEvents\": false,"
                     " \"m_OverridePixelPerfect\": true, \"m_SortingBucketNormalizedSize\": 0.4,"
                     " \"m_SortingLayerID\": 0, \"m_SortingOrder\": " + std::to_string(mode - 3) +
                     ", \"m_TargetDisplay\": " + m + "}",
                 0, sizeof(Canvas));
    }
    readSeed("canvas-nested", "Canvas", R"({"m_OverrideSorting": true})", 0, sizeof(Canvas));
    readSeed("group", "CanvasGroup", R"({"m_Alpha": 0.5, "m_IgnoreParentGroups": true})", kGroupBit,
             sizeof(CanvasGroup));
    for (GameObject* owner : owners)
        DestroyObjectChecked(owner, false);
    DestroyObjectChecked(eye, false);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    GetCanvasDisplayHooks().getScreenSize = &FixedScreen;
    if (size == 0)
        return 0;
    const uint8_t mode = data[0] & 3;
    if ((data[0] & kGroupBit) == 0)
        FuzzCanvas(mode, data + 1, data + size);
    else
        FuzzGroup(mode, data + 1, data + size);
    return 0;
}
