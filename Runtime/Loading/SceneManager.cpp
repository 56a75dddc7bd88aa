#include "Runtime/Loading/SceneManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>

namespace
{
SceneManager* s_SceneManager = nullptr;
} // namespace

Scene::Scene() : m_RefCount(1), m_LoadingState(kNotLoaded)
{
    m_Roots.next = &m_Roots;
    m_Roots.prev = &m_Roots;
}

Scene::~Scene()
{
    // A dying scene must not leave transforms pointing at it.
    while (m_Roots.next != &m_Roots)
        RemoveRootFromScene(*m_Roots.next->owner);
}

void Scene::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        NIMBO_DELETE(this, kMemSceneManager);
}

void Scene::AddRootTransform(Transform& t)
{
    SceneRootNode& node = t.GetSceneRootNodeInternal();
    if (node.IsInList())
        return;
    node.prev = m_Roots.prev;
    node.next = &m_Roots;
    m_Roots.prev->next = &node;
    m_Roots.prev = &node;
    t.SetSceneInternal(this);
}

void Scene::RemoveRootTransform(Transform& t, bool)
{
    RemoveRootFromScene(t);
}

int Scene::GetRootCount() const
{
    int count = 0;
    for (const SceneRootNode* node = m_Roots.next; node != &m_Roots; node = node->next)
        ++count;
    return count;
}

void RemoveRootFromScene(Transform& t)
{
    SceneRootNode& node = t.GetSceneRootNodeInternal();
    if (node.IsInList())
    {
        node.prev->next = node.next;
        node.next->prev = node.prev;
        node.next = nullptr;
        node.prev = nullptr;
    }
    t.SetSceneInternal(nullptr);
}

SceneManager::SceneManager()
    : m_Scenes(kMemDynamicArray), m_ActiveScene(nullptr), m_IntegratingScenes(kMemDynamicArray)
{
}

SceneManager::~SceneManager()
{
    for (Scene* scene : m_Scenes)
        scene->Release();
}

Scene* SceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return m_IntegratingScenes.empty() ? nullptr : m_IntegratingScenes.back();
}

bool SceneManager::SetActiveScene(Scene* scene)
{
    if (scene == nullptr || scene->GetLoadingState() != kLoaded || scene == m_ActiveScene)
        return false;
    m_ActiveScene = scene;
    return true;
}

Scene* SceneManager::CreateScene()
{
    Scene* scene = NIMBO_NEW(Scene, kMemSceneManager);
    if (scene == nullptr)
        return nullptr;
    scene->SetLoadingState(kLoaded);
    m_Scenes.push_back(scene);
    return scene;
}

void SceneManager::RemoveScene(Scene* scene)
{
    auto it = std::find(m_Scenes.begin(), m_Scenes.end(), scene);
    if (it == m_Scenes.end())
        return;
    m_Scenes.erase(it);
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
    m_IntegratingScenes.erase(std::remove(m_IntegratingScenes.begin(), m_IntegratingScenes.end(), scene),
                              m_IntegratingScenes.end());
    scene->Release();
}

void SceneManager::PopIntegratingScene()
{
    if (!m_IntegratingScenes.empty())
        m_IntegratingScenes.pop_back();
}

void CreateSceneManager()
{
    if (s_SceneManager == nullptr)
        s_SceneManager = NIMBO_NEW(SceneManager, kMemSceneManager);
}

void DestroySceneManager()
{
    NIMBO_DELETE(s_SceneManager, kMemSceneManager);
    s_SceneManager = nullptr;
}

SceneManager* GetSceneManager()
{
    return s_SceneManager;
}
