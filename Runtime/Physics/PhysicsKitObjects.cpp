/*
 * Holds the kit's process-wide objects in file statics and gives the kit its engine-side
 * callbacks. CreatePhysicsKitObjects builds foundation, physics object, cooking object and scene
 * in that order, since each needs the foundation or the physics object, and
 * ReleasePhysicsKitObjects takes them down with the scene first and the foundation last. In
 * between, ReleasePhysicsScene followed by CreatePhysicsScene replaces the scene alone, while the
 * default material lives on. During a step the kit hands tasks to the dispatcher, which turns each
 * into an engine job, and asks the filter shader how to treat a pair of shapes.
 */
#include "Runtime/Physics/PhysicsKitObjects.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"

namespace
{
PxFoundation* s_Foundation = nullptr;
PxPhysics* s_Physics = nullptr;
PxScene* s_Scene = nullptr;
PxCooking* s_Cooking = nullptr;
PxMaterial* s_DefaultMaterial = nullptr;
PhysicsErrorCallback s_ErrorCallback;
PhysicsCpuDispatcher s_Dispatcher;

constexpr float kSanityBound = 8.5070587e37f;

// Release comes last because it is what lets the task's continuation count down and start; the kit
// may reuse the task from then on, so nothing touches it afterwards.
void RunKitTask(void* data)
{
    PxBaseTask* task = static_cast<PxBaseTask*>(data);
    task->run();
    task->release();
}

void CouldNotLoadPhysics()
{
    ErrorString("Couldn't load physics");
}
} // namespace

PxFoundation* GetPhysicsFoundation()
{
    return s_Foundation;
}
PxPhysics* GetPhysicsSDK()
{
    return s_Physics;
}
PxScene* GetPhysicsScene()
{
    return s_Scene;
}
PxCooking* GetPhysicsCooking()
{
    return s_Cooking;
}

void* PhysicsAllocatorCallback::allocate(size_t size, const char*, const char* filename, int line)
{
    return AllocateWithLabelAndOptions(size, 16, kMemPhysics, kAllocateOptionNone, filename, line);
}

void PhysicsAllocatorCallback::deallocate(void* ptr)
{
    FreeWithLabel(ptr, kMemPhysics);
}

void PhysicsErrorCallback::reportError(PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    // CreatePhysicsKitObjects masks these two codes at the foundation as well, so this test only
    // matters for a report that arrives in spite of the mask.
    if (code == PxErrorCode::eDEBUG_WARNING || code == PxErrorCode::ePERF_WARNING)
        return;
    if (code == PxErrorCode::eDEBUG_INFO)
    {
        ReportLogMessageOnce(core::string(message), kLogModeLog, 0);
        return;
    }
    ReportLogMessage(message, 0, file, line, kLogModeError, 0, 0, 0);
}

void PhysicsCpuDispatcher::submitTask(PxBaseTask& task)
{
    // The job releases the task itself: nobody waits on the fence.
    JobGroupFence fence;
    SubmitJob(fence, &RunKitTask, &task, 1);
    ClearFence(fence);
}

PxU32 PhysicsCpuDispatcher::getWorkerCount() const
{
    return static_cast<PxU32>(GetWorkerThreadCount());
}

// FixedUpdate reuses one task for its steps, so the flag must go back to false before each
// simulate. Relaxed order is enough because the kit has not been given the task yet.
// setContinuation leaves the task holding a reference, which keeps it from running until
// FixedUpdate removes it.
void PhysicsCompletionTask::Prepare(PxScene& scene)
{
    m_Scene = &scene;
    m_Finished.store(false, std::memory_order_relaxed);
    setContinuation(*scene.getTaskManager(), nullptr);
}

PxSceneDesc BuildPhysicsSceneDesc(const PxTolerancesScale& scale)
{
    PxSceneDesc desc(scale);
    desc.gravity = PxVec3(0.0f, 0.0f, 0.0f);
    desc.filterShader = nullptr;
    desc.filterShaderData = nullptr;
    desc.filterShaderDataSize = 0;
    desc.simulationEventCallback = nullptr;
    desc.cpuDispatcher = nullptr;
    desc.contactModifyCallback = nullptr;
    desc.ccdContactModifyCallback = nullptr;
    desc.filterCallback = nullptr;
    desc.broadPhaseCallback = nullptr;
    desc.gpuDispatcher = nullptr;
    desc.spuDispatcher = nullptr;
    desc.limits = PxSceneLimits();
    desc.userData = nullptr;
    // With the scale CreatePhysicsKitObjects uses (length 1, speed 10) the four scaled values
    // below come to 0.01, 0.025, 2 and 0.04; the 2 equals the bounce threshold
    // PhysicsManager::Reset stores.
    desc.meshContactMargin = 0.01f * scale.length;
    desc.frictionType = PxFrictionType::ePATCH;
    desc.contactCorrelationDistance = 0.025f * scale.length;
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    desc.frictionOffsetThreshold = 0.04f * scale.length;
    desc.flags = 0;
    desc.staticStructure = PxPruningStructure::eDYNAMIC_AABB_TREE;
    desc.dynamicStructure = PxPruningStructure::eDYNAMIC_AABB_TREE;
    desc.dynamicTreeRebuildRateHint = 100;
    desc.solverBatchSize = 32;
    desc.nbContactDataBlocks = 0;
    desc.maxNbContactDataBlocks = 65536;
    desc.contactReportStreamBufferSize = 8192;
    desc.ccdMaxPasses = 1;
    desc.simulationOrder = PxSimulationOrder::eCOLLIDE_SOLVE;
    desc.wakeCounterResetValue = 0.4f;
    desc.sanityBounds.minimum = PxVec3(-kSanityBound);
    desc.sanityBounds.maximum = PxVec3(kSanityBound);
    desc.tolerancesScale = scale;
    return desc;
}

// The previous scene must already be released, because s_Scene is simply overwritten.
void CreatePhysicsScene(bool adaptiveForce, bool pcm)
{
    if (s_Physics == nullptr)
        return;
    PxSceneDesc desc = BuildPhysicsSceneDesc(s_Physics->getTolerancesScale());
    desc.gravity = PxVec3(0.0f, -9.81f, 0.0f);
    // createScene refuses a description without a CPU dispatcher or a filter shader, and the one
    // built above leaves both null.
    if (desc.cpuDispatcher == nullptr)
        desc.cpuDispatcher = &s_Dispatcher;
    if (desc.filterShader == nullptr)
        desc.filterShader = &PhysicsFilterShader;
    // The scene must allow continuous detection, or the eDETECT_CCD_CONTACT flag the filter shader
    // sets on a pair has no effect.
    desc.flags |= PxSceneFlag::eENABLE_CCD;
    if (adaptiveForce)
        desc.flags |= PxSceneFlag::eADAPTIVE_FORCE;
    if (pcm)
        desc.flags |= PxSceneFlag::eENABLE_PCM;
    s_Scene = s_Physics->createScene(desc);
    if (s_Scene == nullptr)
        return;
    s_Scene->setGravity(PxVec3(0.0f, -9.81f, 0.0f));
    // The material belongs to the physics object, not the scene, so it outlives a scene swap and
    // only needs its values put back.
    if (s_DefaultMaterial == nullptr)
        s_DefaultMaterial = s_Physics->createMaterial(1.0f, 1.0f, 0.01f);
    else
    {
        s_DefaultMaterial->setStaticFriction(1.0f);
        s_DefaultMaterial->setDynamicFriction(1.0f);
        s_DefaultMaterial->setRestitution(0.01f);
    }
    if (IVehicles* vehicles = GetVehiclesModule())
        vehicles->CreateState();
    if (ICloth* cloth = GetClothModule())
        cloth->ForgetScene();
}

void ReleasePhysicsScene()
{
    if (s_Scene == nullptr)
        return;
    // The modules drop what they keep in the scene while it still exists.
    if (IVehicles* vehicles = GetVehiclesModule())
        vehicles->DestroyState();
    if (ICloth* cloth = GetClothModule())
        cloth->ReleaseScene();
    s_Scene->release();
    s_Scene = nullptr;
}

void CreatePhysicsKitObjects(PxAllocatorCallback& allocator)
{
    if (s_Foundation != nullptr)
        return;
    s_Foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, s_ErrorCallback);
    if (s_Foundation == nullptr)
    {
        CouldNotLoadPhysics();
        return;
    }
    s_Foundation->setErrorLevel(static_cast<PxErrorCode::Enum>(PxErrorCode::eMASK_ALL & ~PxErrorCode::eDEBUG_WARNING &
                                                              ~PxErrorCode::ePERF_WARNING));
    // One scale goes to the physics object, the cooking parameters and, through
    // getTolerancesScale, the scene description, so their tolerances agree.
    PxTolerancesScale scale;
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    s_Physics = PxCreatePhysics(PX_PHYSICS_VERSION, *s_Foundation, scale);
    if (s_Physics == nullptr)
    {
        CouldNotLoadPhysics();
        // Clearing the foundation also lets a later call try again, since the guard at the top
        // tests only that pointer.
        s_Foundation->release();
        s_Foundation = nullptr;
        return;
    }
    PxRegisterHeightFields(*s_Physics);
    if (!PxInitExtensions(*s_Physics))
        ErrorString("PxInitExtensions failed!");
    s_Cooking = PxCreateCooking(PX_PHYSICS_VERSION, *s_Foundation, PxCookingParams(scale));
    CreatePhysicsScene(false, true);
}

void ReleasePhysicsKitObjects()
{
    ReleasePhysicsScene();
    if (s_Cooking != nullptr)
        s_Cooking->release();
    s_Cooking = nullptr;
    PxCloseExtensions();
    if (s_Physics != nullptr)
        s_Physics->release();
    s_Physics = nullptr;
    // Without this, the next CreatePhysicsScene would reset a material that went with the old
    // physics object instead of making a new one.
    s_DefaultMaterial = nullptr;
    if (s_Foundation != nullptr)
        s_Foundation->release();
    s_Foundation = nullptr;
}

PxFilterFlags PhysicsFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                  PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                  PxPairFlags& pairFlags, const void*, PxU32)
{
    const PhysicsManager* manager = GetPhysicsManager();
    const bool layersIgnored =
        manager != nullptr && manager->GetIgnoreLayerCollision(static_cast<int32_t>(filterData0.word0 & 0xff),
                                                                static_cast<int32_t>(filterData1.word0 & 0xff));
    if (layersIgnored || ((filterData0.word2 | filterData1.word2) & 0x10) != 0 ||
        (manager != nullptr && manager->GetIgnoreCollision(filterData0, filterData1)))
        return PxFilterFlag::eSUPPRESS;
    // The low byte of word0 is the layer and the bits above it are pair flags the shape asks for.
    // A word0 of 0x0405 is layer 5 asking for 0x4; if the other shape asks for 0x8, the pair
    // starts with 0xc.
    pairFlags = (filterData0.word0 >> 8) | (filterData1.word0 >> 8);
    if (PxFilterObjectIsTrigger(attributes0) || PxFilterObjectIsTrigger(attributes1))
        pairFlags |= PxPairFlag::eTRIGGER_DEFAULT;
    else
        pairFlags |= PxPairFlag::eCONTACT_DEFAULT;
    // Each shape's word2 is moved down two bits and matched against the other's, in both
    // directions, so the order of the shapes doesn't matter. With word2 values 0x4 and 0x1, 0x4 >>
    // 2 is 0x1, which meets the other's 0x1 and turns continuous contacts on.
    if ((((filterData0.word2 >> 2) & filterData1.word2) | ((filterData1.word2 >> 2) & filterData0.word2)) & 0x3ff3)
        pairFlags |= PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_CCD_CONTACT;
    return PxFilterFlag::eDEFAULT;
}
