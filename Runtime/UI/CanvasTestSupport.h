#pragma once
// The canvas tests' fixture: the landed engine start (once per process, with the canvas classes
// and their manager), a fake screen through the display hooks and the screen manager (cameras
// measure against it), and game objects made and destroyed through the object model.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasDisplay.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

struct CanvasTestScreen
{
    static int& Width()
    {
        static int width = 1920;
        return width;
    }
    static int& Height()
    {
        static int height = 1080;
        return height;
    }
    static int& Displays()
    {
        static int displays = 1;
        return displays;
    }
    static void Size(int& width, int& height)
    {
        width = Width();
        height = Height();
    }
    static void DisplaySize(int, int& width, int& height)
    {
        width = 800;
        height = 600;
    }
    static int Count() { return Displays(); }
};

// A job system of this many workers for the scope; the machine's own count afterwards.
class CanvasScopedWorkers
{
public:
    explicit CanvasScopedWorkers(int workers)
    {
        ShutdownJobSystem();
        InitializeJobSystem(workers);
    }
    ~CanvasScopedWorkers()
    {
        ShutdownJobSystem();
        InitializeJobSystem();
    }
    CanvasScopedWorkers(const CanvasScopedWorkers&) = delete;
    CanvasScopedWorkers& operator=(const CanvasScopedWorkers&) = delete;
};

inline bool StartCanvasEngineOnce()
{
    static const bool started = [] {
        const bool engine = InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        return engine;
    }();
    return started;
}

class CanvasTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartCanvasEngineOnce());
        ASSERT_NE(GetCanvasManager(), nullptr);
        CanvasTestScreen::Width() = 1920;
        CanvasTestScreen::Height() = 1080;
        CanvasTestScreen::Displays() = 1;
        m_SavedHooks = GetCanvasDisplayHooks();
        GetCanvasDisplayHooks() = CanvasDisplayHooks{&CanvasTestScreen::Count, &CanvasTestScreen::DisplaySize,
                                                     &CanvasTestScreen::Size};
        m_Screen = std::make_unique<ScopedCameraTestScreen>(1920, 1080);
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectChecked(*it, true);
        m_Objects.clear();
        m_Screen.reset();
        GetCanvasDisplayHooks() = m_SavedHooks;
    }

    // An active game object with a RectTransform (or a plain Transform), under parent.
    GameObject* Make(const char* name, GameObject* parent = nullptr, bool rect = true)
    {
        GameObject* object = CreateGameObjectWithComponents(name, rect ? "RectTransform" : "Transform", nullptr);
        if (parent == nullptr)
            m_Objects.push_back(object);
        else
            TransformOf(*object)->SetParent(TransformOf(*parent), Transform::kLocalPositionStays);
        return object;
    }
    // Moves a root made above under parent: the parent's destruction then takes it, so tear-down
    // must not destroy it again.
    void Reparent(GameObject& child, GameObject& parent)
    {
        TransformOf(child)->SetParent(TransformOf(parent), Transform::kLocalPositionStays);
        m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), &child), m_Objects.end());
    }
    template <typename T>
    static T* Add(GameObject& object)
    {
        AddComponentsByName(object, T::s_TypeRecord.className, nullptr);
        return Get<T>(object);
    }
    template <typename T>
    static T* Get(GameObject& object)
    {
        return static_cast<T*>(object.QueryComponentByType(T::s_TypeRecord));
    }
    static Transform* TransformOf(GameObject& object) { return Get<Transform>(object); }
    static RectTransform* RectOf(GameObject& object) { return Get<RectTransform>(object); }
    // A canvas with the stored fields given.
    Canvas* MakeCanvas(const char* name, const CanvasStoredFields& fields, GameObject* parent = nullptr)
    {
        GameObject* object = Make(name, parent);
        object->SetActive(false);
        Canvas* canvas = Add<Canvas>(*object);
        canvas->SetStoredFields(fields);
        object->SetActive(true);
        return canvas;
    }
    static CanvasStoredFields Mode(int mode, int16_t order = 0)
    {
        CanvasStoredFields fields;
        fields.renderMode = mode;
        fields.sortingOrder = order;
        return fields;
    }
    static CanvasManager& Manager() { return *GetCanvasManager(); }

    std::vector<GameObject*> m_Objects;
    std::unique_ptr<ScopedCameraTestScreen> m_Screen;
    CanvasDisplayHooks m_SavedHooks;
};
