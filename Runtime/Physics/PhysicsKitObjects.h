#pragma once
// The process-wide kit objects the physics Parts reach (foundation, physics object, scene,
// cooking object, default material) and what the engine hands the kit: the allocator callback
// ("Physics" label, 16-byte blocks), the error callback into the log, the CPU dispatcher that
// makes each kit task one engine job, the filter shader and the completion task the fixed step
// waits on. The objects exist from the physics manager's class initialisation to its clean-up;
// every getter answers null outside that life or when the kit failed to start. Main thread,
// except the allocator and error callbacks, the dispatcher and the filter shader, which the
// step's worker calls.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/Kit/PxKit.h"

#include <atomic>

// Engine and kit vectors hold the same three floats.
inline PxVec3 ToKit(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}
inline Vector3f FromKit(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

PxFoundation* GetPhysicsFoundation();
PxPhysics* GetPhysicsSDK();
PxScene* GetPhysicsScene();
PxCooking* GetPhysicsCooking();

class PhysicsAllocatorCallback : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

// Debug and performance warnings are dropped; a debug-information report is logged once as a
// plain message; everything else is an error with the kit's file and line.
class PhysicsErrorCallback : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};

class PhysicsCpuDispatcher : public PxCpuDispatcher
{
public:
    void submitTask(PxBaseTask& task) override;
    PxU32 getWorkerCount() const override;
};

// The light task the fixed step hangs after the scene's step: running it sets m_Finished.
class PhysicsCompletionTask : public PxLightCpuTask
{
public:
    void Prepare(PxScene& scene);
    void run() override { m_Finished.store(true, std::memory_order_release); }
    const char* getName() const override { return "Completion Task"; }
    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }

private:
    PxScene* m_Scene = nullptr;
    std::atomic<bool> m_Finished{false};
};

// The class initialisation's kit steps with the given allocator callback: foundation (error
// level set), physics object with height fields, extensions, cooking, then the scene. A missing
// foundation or physics object logs "Couldn't load physics" and leaves every object null.
void CreatePhysicsKitObjects(PxAllocatorCallback& allocator);
// Releases the cooking object, extensions, scene, physics object and foundation, and clears
// every handle (the scene's actors and materials go with the physics object).
void ReleasePhysicsKitObjects();

// The scene description of the kit's tolerance scale (every callback, dispatcher, limit and
// user field zero).
PxSceneDesc BuildPhysicsSceneDesc(const PxTolerancesScale& scale);
// Creates and stores the one scene, and creates kit material 0 the first time (else resets it)
// to static friction 1, dynamic friction 1, restitution 0.01.
void CreatePhysicsScene(bool adaptiveForce, bool pcm);
void ReleasePhysicsScene();

PxFilterFlags PhysicsFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                  PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                  PxPairFlags& pairFlags, const void* constantBlock, PxU32 constantBlockSize);
