#include "Runtime/Loading/SceneManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/RemapTransfer.h"

#include <algorithm>

namespace
{
SceneManager* s_SceneManager = nullptr;
} // namespace

Scene::Scene() : m_RefCount(1), m_Handle(TakeNextNegativeInstanceID()), m_LoadingState(kNotLoaded)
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

void Scene::InstallLevelManagers(const AwakeFromLoadQueue& loaded)
{
    const ManagerContext& context = GetManagerContext();
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        m_LevelManagers[i] = 0;
        const TypeRecord* slotType = context.slotTypes[kFirstLevelManagerSlot + i];
        if (slotType == nullptr)
            continue;
        for (const AwakeFromLoadQueue::Item& item : loaded.GetItems(0))
            if (item.type != nullptr && item.type->IsDerivedFrom(*slotType))
            {
                m_LevelManagers[i] = item.instanceID;
                break;
            }
    }
}

void Scene::ActivateLevelManagers()
{
    ManagerContext& context = GetManagerContext();
    for (int i = 0; i < kLevelManagerCount; ++i)
        context.SetManager(kFirstLevelManagerSlot + i, Object::IDToPointer(m_LevelManagers[i]));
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
    : m_Scenes(kMemDynamicArray), m_LoadingScenes(kMemDynamicArray), m_ActiveScene(nullptr),
      m_IntegratingScenes(kMemDynamicArray), m_DontDestroyOnLoad(kMemDynamicArray)
{
}

SceneManager::~SceneManager()
{
    for (Scene* scene : m_LoadingScenes)
        scene->Release();
    for (Scene* scene : m_Scenes)
        scene->Release();
}

Scene* SceneManager::GetSceneByHandle(int32_t handle) const
{
    for (Scene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    return nullptr;
}

Scene* SceneManager::CreateLoadingScene()
{
    Scene* scene = NIMBO_NEW(Scene, kMemSceneManager);
    if (scene == nullptr)
        return nullptr;
    scene->SetLoadingState(kLoading);
    m_Scenes.push_back(scene);
    scene->Retain();
    m_LoadingScenes.push_back(scene);
    return scene;
}

void SceneManager::FinishIntegratingScene(Scene* scene)
{
    if (!m_IntegratingScenes.empty())
        m_IntegratingScenes.back()->SetLoadingState(kLoaded);
    auto it = std::find(m_LoadingScenes.begin(), m_LoadingScenes.end(), scene);
    if (it != m_LoadingScenes.end())
    {
        m_LoadingScenes.erase(it);
        scene->Release();
    }
    Scene* popped = m_IntegratingScenes.empty() ? nullptr : m_IntegratingScenes.back();
    PopIntegratingScene();
    if (m_ActiveScene == nullptr && popped != nullptr && popped->GetLoadingState() == kLoaded)
    {
        m_ActiveScene = popped;
        popped->ActivateLevelManagers();
    }
}

void SceneManager::UnloadAllLoadedScenes()
{
    dynamic_array<Scene*> kept(kMemDynamicArray);
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetLoadingState() == kLoading)
        {
            kept.push_back(scene);
            continue;
        }
        if (scene->GetLoadingState() == kLoaded)
            while (scene->GetRootsHead().next != &scene->GetRootsHead())
                RemoveRootFromScene(*scene->GetRootsHead().next->owner);
        m_IntegratingScenes.erase(std::remove(m_IntegratingScenes.begin(), m_IntegratingScenes.end(), scene),
                                  m_IntegratingScenes.end());
        scene->Release();
    }
    m_Scenes.swap(kept);
    m_ActiveScene = nullptr;
}

void SceneManager::CollectDontDestroyOnLoadObjects(std::set<Object*>& out)
{
    for (size_t i = 0; i < m_DontDestroyOnLoad.size();)
    {
        Object* object = m_DontDestroyOnLoad[i] != 0 ? InstanceIDToObject(m_DontDestroyOnLoad[i]) : nullptr;
        if (object == nullptr)
        {
            // The last id takes the gap and is examined next.
            m_DontDestroyOnLoad[i] = m_DontDestroyOnLoad.back();
            m_DontDestroyOnLoad.pop_back();
            continue;
        }
        // With everything it reaches: the hierarchy and what it references.
        std::set<InstanceID> reached;
        CollectPPtrsRecursive(object, reached);
        out.insert(object);
        for (InstanceID id : reached)
            if (Object* other = InstanceIDToObject(id))
                out.insert(other);
        ++i;
    }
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
