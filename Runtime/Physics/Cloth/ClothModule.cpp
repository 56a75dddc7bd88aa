/*
 * Steps one shared cloth scene from a player loop hook and moves data between skinning, the kit
 * and the components that own the cloths. Each step smooths the frame time, runs skinning, which
 * collects the renderers with cloth, then simulates, fetches and has each owner write its
 * particles back before the collected renderers are uploaded. The owners are reached through a
 * table of function pointers, and actors through their user data. The scene, step time, table and
 * renderer list are file-level state, so the interface object holds none of its own.
 */
#include "Runtime/Physics/Cloth/ClothModule.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Physics/Bindings/ClothBindings.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Kit/PxKitCloth.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <new>
#include <vector>

namespace
{
constexpr int kClothPlayerLoopSlot = 70;

PxClothScene* s_ClothScene = nullptr;
// Zero also means no history yet, so the next step takes its dt unblended.
float s_ClothStepTime = 0.0f;
ClothComponentCalls s_ComponentCalls;
std::vector<SkinnedMeshRenderer*> s_ClothRenderers;

void ReleaseClothSceneLocked()
{
    // Taken before the pointer is tested, so that test, wait and release are one unit to a thread
    // destroying a cloth under this lock.
    Mutex::AutoLock lock(GetClothLock());
    if (s_ClothScene == nullptr)
        return;
    s_ClothScene->fetchResults(true); // a step still running must end before the scene goes
    s_ClothScene->release();
    s_ClothScene = nullptr;
}

class ClothModule final : public ICloth
{
public:
    PxClothScene* GetClothScene() override
    {
        if (s_ClothScene == nullptr)
        {
            Vector3f gravity(0.0f, -9.81f, 0.0f);
            // The fallback gravity serves only while no manager exists. SetGravity can ignore a
            // missing scene because creation reads the manager's current value here.
            if (PhysicsManager* manager = GetPhysicsManager())
                gravity = manager->GetGravity();
            s_ClothScene = PxCreateClothScene(PxVec3(gravity.x, gravity.y, gravity.z));
        }
        return s_ClothScene;
    }
    void SetGravity(const Vector3f& gravity) override
    {
        if (s_ClothScene != nullptr)
            s_ClothScene->setGravity(PxVec3(gravity.x, gravity.y, gravity.z));
    }
    void SetSkinnedVertices(Component& cloth, void* vertices, void* normals, void* unused, int stride,
                            bool writeBackNow) override
    {
        (void)unused;
        // The arrays go over first, so that an immediate write-back finds the new ones.
        if (s_ComponentCalls.setSkinnedVertices != nullptr)
            s_ComponentCalls.setSkinnedVertices(cloth, vertices, normals, stride);
        if (writeBackNow && s_ComponentCalls.writeBack != nullptr)
            s_ComponentCalls.writeBack(cloth);
    }
    void Init() override
    {
        // The kit's cloth needs nothing registered on the physics object.
        GetPlayerLoopHooks()[kClothPlayerLoopSlot] = &ClothUpdateAll;
    }
    // Drops the pointer without waiting or releasing; the next GetClothScene makes a new scene.
    void ForgetScene() override { s_ClothScene = nullptr; }
    void ReleaseScene() override { ReleaseClothSceneLocked(); }
    AABB GetClothBounds(Component& cloth) override
    {
        return s_ComponentCalls.worldBounds != nullptr ? s_ComponentCalls.worldBounds(cloth) : AABB();
    }
};

ClothModule* s_ClothModule = nullptr;
} // namespace

void SetClothComponentCalls(const ClothComponentCalls& calls)
{
    // Replaces the whole table: an entry left null in calls is cleared, not kept.
    s_ComponentCalls = calls;
}

const ClothComponentCalls& GetClothComponentCalls()
{
    return s_ComponentCalls;
}

Mutex& GetClothLock()
{
    // Never destroyed: the batch-delete thread may still be destroying a cloth (taking this
    // lock) when the process's static objects are torn down.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* lock = new (storage) Mutex();
    return *lock;
}

float GetClothStepTime()
{
    return s_ClothStepTime;
}

PxClothScene* PeekClothScene()
{
    return s_ClothScene;
}

void ClothUpdateAll()
{
    if (!HasPlayerLoopStarted())
        return;
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || !device->IsValidState())
        return;
    const TimeManager* time = GetTimeManager();
    ClothStartSimulation(time != nullptr ? time->GetDeltaTime() : 0.0f, IsWorldPlayingThisFrame());
    ClothFinishSimulation();
}

void ClothStartSimulation(float dt, bool playing)
{
    // Runs before the scene test, so smoothing goes on without cloth. A 0.1 hitch after a steady
    // 0.02 gives 0.006 + 0.07 = 0.076.
    s_ClothStepTime = s_ClothStepTime == 0.0f ? dt : s_ClothStepTime * 0.3f + dt * 0.7f;
    if (s_ClothScene == nullptr)
        return;
    s_ClothRenderers.clear();
    // Must precede the simulation, since the skinned vertices set the pose and constraints the
    // cloths are stepped with.
    UpdateAllSkinnedMeshes(0, &s_ClothRenderers);
    if (s_ClothScene->getNbActors() > 0)
        ClothSimulateAndWriteBack(dt, playing);
    else
        ReleaseClothSceneLocked();
}

void ClothSimulateAndWriteBack(float dt, bool playing)
{
    if (s_ClothScene == nullptr)
        return;
    // dt only decides whether to simulate; the length of the step is the smoothed time.
    if (playing && dt > 0.0f)
        s_ClothScene->simulate(s_ClothStepTime);
    s_ClothScene->fetchResults(true);
    // Copied: a write-back may not change the scene's list, but stay safe if it does.
    const std::vector<PxCloth*> cloths = s_ClothScene->m_Cloths;
    // An actor without user data has no owner to write to and is skipped.
    for (PxCloth* cloth : cloths)
        if (cloth->userData != nullptr && s_ComponentCalls.writeBack != nullptr)
            s_ComponentCalls.writeBack(*static_cast<Component*>(cloth->userData));
}

void ClothFinishSimulation()
{
    if (!s_ClothRenderers.empty())
        UploadClothVertices(s_ClothRenderers);
    s_ClothRenderers.clear();
}

ICloth& GetClothModuleObject()
{
    // Usable before publication; it works on the same file-level state as the published object.
    static ClothModule object;
    return s_ClothModule != nullptr ? *s_ClothModule : object;
}

void CreateClothModuleInterface()
{
    if (s_ClothModule == nullptr)
        s_ClothModule = NIMBO_NEW(ClothModule, kMemPhysics);
    SetClothModule(s_ClothModule);
}

void DestroyClothModuleInterface()
{
    // Unpublished before deletion so that no caller gets a dangling interface; another module's
    // interface stays in place.
    if (GetClothModule() == s_ClothModule)
        SetClothModule(nullptr);
    NIMBO_DELETE(s_ClothModule, kMemPhysics);
    s_ClothModule = nullptr;
}

void RegisterModule_Cloth()
{
    RegisterClasses_Cloth();
    ModuleRegistry& registry = GetModuleRegistry();
    registry.internalCallCallbacks.Register(&RegisterICalls_Cloth);
    registry.initializeCallbacks.Register(&CreateClothModuleInterface);
    registry.cleanupCallbacks.Register(&DestroyClothModuleInterface);
}
