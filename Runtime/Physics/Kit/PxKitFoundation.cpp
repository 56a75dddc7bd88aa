// Foundation, memory routing, tasks, the physics object and materials.
#include "Runtime/Physics/Kit/PxKitInternal.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstdio>

namespace
{
// Guards the process-wide singletons: one foundation, one physics object and one extensions owner,
// each held in a file-local pointer that doubles as the sign that it is alive. Creation runs from
// foundation to physics to extensions, and release runs the other way, because the helpers reach
// the user's callbacks through the live foundation. Bullet's allocations are routed to the same
// allocator for as long as the foundation lives. Materials sit in an indexed slot table with
// reused slots, and tasks are chained by atomic reference counts.
PxFoundation* g_KitFoundation = nullptr;
PxPhysics* g_KitPhysics = nullptr;
PxPhysics* g_KitExtensionsPhysics = nullptr;
PxKitCallCounts g_KitCallCounts;

// Bullet's blocks: the callback's 16-byte aligned block, with the callback's pointer stored just
// below the aligned address Bullet gets, so any alignment Bullet asks for can be served.
void* KitBulletAlignedAlloc(size_t size, int alignment)
{
    // The mask below works only for a power-of-two alignment. With 8-byte pointers, raw 0x1010 and
    // alignment 64 give 0x1010 + 8 + 63 = 0x1057, masked to 0x1040, and raw is stored at 0x1038.
    // The extra align + 16 bytes cover the largest shift, so neither the stored pointer nor the
    // block's end leaves the allocation.
    size_t align = alignment > 16 ? static_cast<size_t>(alignment) : 16;
    void* raw = pxkit::Allocate(size + align + 16, "btAlignedAlloc", __FILE__, __LINE__);
    if (raw == nullptr)
        return nullptr;
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + align - 1) & ~(uintptr_t(align) - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void KitBulletAlignedFree(void* block)
{
    // The callback must get back the address it handed out, not the aligned one Bullet knows, so
    // the stored pointer is read from just below the block.
    if (block != nullptr)
        pxkit::Free(static_cast<void**>(block)[-1]);
}
} // namespace

namespace pxkit
{
PxU32 g_SimulatingSceneCount = 0;
BodyHandleReads g_BodyHandleReads;

PxFoundation* GetFoundation()
{
    return g_KitFoundation;
}

PxPhysics* GetPhysics()
{
    return g_KitPhysics;
}

// Returns null without a report when no foundation is alive, since there is no callback to ask or
// to tell. A null answer to a zero-size request does not count as an error.
void* Allocate(size_t size, const char* typeName, const char* file, int line)
{
    if (g_KitFoundation == nullptr)
        return nullptr;
    void* p = g_KitFoundation->getAllocatorCallback().allocate(size, typeName, file, line);
    if (p == nullptr && size != 0)
        Report(PxErrorCode::eOUT_OF_MEMORY, "The allocator callback returned no memory", file, line);
    return p;
}

void Free(void* ptr)
{
    if (ptr != nullptr && g_KitFoundation != nullptr)
        g_KitFoundation->getAllocatorCallback().deallocate(ptr);
}

void Report(PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    // The error level is a bit mask: a code gets through only when it shares a bit with the mask,
    // and without a foundation the message is dropped.
    if (g_KitFoundation != nullptr && (static_cast<int32_t>(code) & static_cast<int32_t>(g_KitFoundation->getErrorLevel())))
        g_KitFoundation->getErrorCallback().reportError(code, message, file, line);
}
} // namespace pxkit

// ---------------------------------------------------------------------------------------------

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
{
    // Failures here go straight to the caller's callback, because pxkit::Report stays silent until
    // a foundation exists.
    if (version != PX_PHYSICS_VERSION)
    {
        char text[128];
        snprintf(text, sizeof(text), "Wrong version: physics kit version is 0x%08x, tried to create 0x%08x",
                 PX_PHYSICS_VERSION, version);
        errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER, text, __FILE__, __LINE__);
        return nullptr;
    }
    if (g_KitFoundation != nullptr)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION,
                                  "Foundation object exists already. Only one instance per process can be created.",
                                  __FILE__, __LINE__);
        return nullptr;
    }
    // Taken from the allocator directly: pxkit::Allocate needs the very foundation being built.
    void* p = allocator.allocate(sizeof(PxFoundation), "PxFoundation", __FILE__, __LINE__);
    if (p == nullptr)
    {
        errorCallback.reportError(PxErrorCode::eOUT_OF_MEMORY, "The allocator callback returned no memory", __FILE__,
                                  __LINE__);
        return nullptr;
    }
    // The global is set before Bullet's hooks are installed, because the hooks allocate through it
    // and would return null without it.
    g_KitFoundation = ::new (p) PxFoundation(allocator, errorCallback);
    btAlignedAllocSetCustomAligned(&KitBulletAlignedAlloc, &KitBulletAlignedFree);
    return g_KitFoundation;
}

void PxFoundation::setErrorLevel(PxErrorCode::Enum mask)
{
    m_ErrorLevel = mask;
}

// Refused while a physics object lives, since that object's blocks are freed through this
// foundation's allocator.
void PxFoundation::release()
{
    if (g_KitPhysics != nullptr)
    {
        pxkit::Report(PxErrorCode::eINVALID_OPERATION,
                      "PxFoundation::release: the physics object must be released first", __FILE__, __LINE__);
        return;
    }
    // Copied out first: the member can't be read once the destructor has run, and pxkit::Free does
    // nothing after the global is cleared.
    PxAllocatorCallback* allocator = m_Allocator;
    // Bullet falls back to its own heap; nothing of it is left in ours.
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    g_KitFoundation = nullptr;
    this->~PxFoundation();
    allocator->deallocate(this);
}

// ---------------------------------------------------------------------------------------------
// Tasks

void PxLightCpuTask::setContinuation(PxTaskManager& taskManager, PxBaseTask* continuation)
{
    // The count starts at 1, the caller's own reference, so the task isn't submitted before the
    // caller drops it. The store overwrites any earlier count, so a light task used as a
    // continuation needs its own setContinuation call before others name it. With two predecessors
    // it then stands at 1 + 2 = 3 and is submitted when the third reference goes.
    m_TaskManager = &taskManager;
    __atomic_store_n(&m_RefCount, 1, __ATOMIC_RELEASE);
    // The dispatcher may still be inside release() of the task's previous use (its owner saw run()
    // finish): the continuation word is exchanged atomically.
    __atomic_store_n(&m_Continuation, continuation, __ATOMIC_RELEASE);
    if (continuation != nullptr)
        continuation->addReference();
}

void PxLightCpuTask::addReference()
{
    __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL);
}

void PxLightCpuTask::removeReference()
{
    // The decrement and the read of its result are one atomic step, so when several threads drop
    // references together only one sees zero and submits the task.
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) == 0 && m_TaskManager != nullptr)
        m_TaskManager->submitTask(*this);
}

int32_t PxLightCpuTask::getReference() const
{
    return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE);
}

// Drops the reference that setContinuation took on the continuation, which may submit it at once.
void PxLightCpuTask::release()
{
    if (PxBaseTask* continuation = __atomic_load_n(&m_Continuation, __ATOMIC_ACQUIRE))
        continuation->removeReference();
}

// ---------------------------------------------------------------------------------------------
// Materials

void PxMaterial::setFrictionCombineMode(PxCombineMode::Enum mode)
{
    if (mode < PxCombineMode::eAVERAGE || mode >= PxCombineMode::eN_VALUES)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setFrictionCombineMode: invalid combine mode",
                      __FILE__, __LINE__);
        return;
    }
    m_FrictionCombine = mode;
}

void PxMaterial::setRestitutionCombineMode(PxCombineMode::Enum mode)
{
    if (mode < PxCombineMode::eAVERAGE || mode >= PxCombineMode::eN_VALUES)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setRestitutionCombineMode: invalid combine mode",
                      __FILE__, __LINE__);
        return;
    }
    m_RestitutionCombine = mode;
}

// Gives up the slot at once, but the object itself goes only when its count reaches zero.
// Comparing the slot with this makes a repeated call harmless while the object still lives, even
// if a newer material has taken the index.
void PxMaterial::release()
{
    PxKitPhysicsImpl& physics = *m_Physics->m_Impl;
    if (m_Index < physics.materials.size() && physics.materials[m_Index] == this)
    {
        physics.materials[m_Index] = nullptr;
        physics.freeMaterialSlots.push_back(m_Index);
        --physics.materialCount;
        RemoveShapeReference();
    }
}

void PxMaterial::RemoveShapeReference()
{
    if (--m_References == 0)
        pxkit::Delete(this);
}

// ---------------------------------------------------------------------------------------------
// Physics object

PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale)
{
    if (version != PX_PHYSICS_VERSION)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCreatePhysics: wrong kit version", __FILE__, __LINE__);
        return nullptr;
    }
    if (&foundation != g_KitFoundation)
    {
        // Not the live foundation: a released one is never touched.
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCreatePhysics: not the live foundation", __FILE__, __LINE__);
        return nullptr;
    }
    if (g_KitPhysics != nullptr)
    {
        pxkit::Report(PxErrorCode::eINVALID_OPERATION, "PxCreatePhysics: a physics object exists already", __FILE__,
                      __LINE__);
        return nullptr;
    }
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(scale.length > 0.0f) || !(scale.mass > 0.0f) || !(scale.speed > 0.0f))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCreatePhysics: invalid tolerances scale", __FILE__,
                      __LINE__);
        return nullptr;
    }
    PxPhysics* physics = pxkit::New<PxPhysics>("PxPhysics");
    PxKitPhysicsImpl* impl = pxkit::New<PxKitPhysicsImpl>("PxPhysics");
    // Either allocation may have failed alone; Delete skips the null one and frees the other.
    if (physics == nullptr || impl == nullptr)
    {
        pxkit::Delete(physics);
        pxkit::Delete(impl);
        return nullptr;
    }
    impl->physics = physics;
    impl->foundation = &foundation;
    impl->scale = scale;
    // One empty compound shared by the actors without simulation shapes. Bullet's class-level
    // operator new sends it through the allocation hooks, so it must be deleted before the
    // foundation goes.
    impl->emptyShape = new btCompoundShape(false, 0);
    physics->m_Impl = impl;
    g_KitPhysics = physics;
    return physics;
}

PxMaterial* PxPhysics::createMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    PxKitPhysicsImpl& impl = *m_Impl;
    // Compares live materials, not slots, so releasing one makes room again.
    if (impl.materialCount >= kPxMaxMaterialCount)
    {
        pxkit::Report(PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createMaterial: the limit of 65535 materials is reached",
                      __FILE__, __LINE__);
        return nullptr;
    }
    PxU32 index;
    if (!impl.freeMaterialSlots.empty())
    {
        // The most recently freed index is reused first, which keeps the table from growing while
        // holes remain.
        index = impl.freeMaterialSlots.back();
        impl.freeMaterialSlots.pop_back();
    }
    else
    {
        index = static_cast<PxU32>(impl.materials.size());
        impl.materials.push_back(nullptr);
    }
    PxMaterial* material = pxkit::New<PxMaterial>("PxMaterial", *this, index);
    if (material == nullptr)
    {
        // The slot still holds null at this point, so handing the index back leaves the table
        // consistent.
        impl.freeMaterialSlots.push_back(index);
        return nullptr;
    }
    material->setStaticFriction(staticFriction);
    material->setDynamicFriction(dynamicFriction);
    material->setRestitution(restitution);
    impl.materials[index] = material;
    ++impl.materialCount;
    return material;
}

PxU32 PxPhysics::getNbMaterials() const
{
    return m_Impl->materialCount;
}

// Pages over live materials, with startIndex counting those and not slots. For slots A, null, B, C
// with startIndex 1 and bufferSize 1, A is skipped, the hole isn't counted, B is written and the
// loop stops at C, returning 1.
PxU32 PxPhysics::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 seen = 0, written = 0;
    for (PxMaterial* material : m_Impl->materials)
    {
        if (material == nullptr)
            continue;
        if (seen++ < startIndex)
            continue;
        if (written == bufferSize)
            break;
        buffer[written++] = material;
    }
    return written;
}

const PxTolerancesScale& PxPhysics::getTolerancesScale() const
{
    return m_Impl->scale;
}

PxFoundation& PxPhysics::getFoundation() const
{
    return *m_Impl->foundation;
}

// Dependents go before what they use: joints name actors, and actors' shapes hold materials,
// meshes and height fields. Each while loop rereads the list's end and relies on release() taking
// the object out of that list.
void PxPhysics::release()
{
    PxKitPhysicsImpl* impl = m_Impl;
    while (!impl->joints.empty())
        impl->joints.back()->release();
    while (!impl->scenes.empty())
        impl->scenes.back()->release();
    while (!impl->actors.empty())
        impl->actors.back()->release();
    // Iterating is valid here because PxMaterial::release only nulls its slot and adds to the free
    // list; it never resizes this vector.
    for (PxMaterial* material : impl->materials)
        if (material != nullptr)
            material->release();
    PxKitReleaseMeshes(*impl);
    PxKitReleaseHeightFields(*impl);
    delete impl->emptyShape;
    // Closes the extensions if they were opened on this object, so their pointer doesn't dangle.
    if (g_KitExtensionsPhysics == this)
        g_KitExtensionsPhysics = nullptr;
    g_KitPhysics = nullptr;
    pxkit::Delete(impl);
    pxkit::Delete(this);
}

// Until this is called, createHeightField reports an invalid operation and returns null.
void PxRegisterHeightFields(PxPhysics& physics)
{
    physics.m_Impl->heightFieldsRegistered = true;
}

bool PxHeightFieldsRegistered(const PxPhysics& physics)
{
    return physics.m_Impl->heightFieldsRegistered;
}

// ---------------------------------------------------------------------------------------------
// Extensions

bool PxInitExtensions(PxPhysics& physics)
{
    // A second opening is refused even for the same physics object; PxCloseExtensions has to come
    // first.
    if (g_KitExtensionsPhysics != nullptr)
    {
        pxkit::Report(PxErrorCode::eINVALID_OPERATION, "PxInitExtensions: the extensions are open already", __FILE__,
                      __LINE__);
        return false;
    }
    if (&physics != g_KitPhysics)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxInitExtensions: not the live physics object", __FILE__,
                      __LINE__);
        return false;
    }
    g_KitExtensionsPhysics = &physics;
    return true;
}

void PxCloseExtensions()
{
    g_KitExtensionsPhysics = nullptr;
}

bool PxExtensionsOpen()
{
    return g_KitExtensionsPhysics != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Cooking

namespace
{
// The scale must be strictly positive while the skin width and area epsilon may be zero. NaN fails
// each comparison and is refused.
bool ValidCookingParams(const PxCookingParams& params)
{
    return params.scale.length > 0.0f && params.scale.mass > 0.0f && params.scale.speed > 0.0f &&
           params.skinWidth >= 0.0f && params.areaTestEpsilon >= 0.0f;
}
} // namespace

// Needs only the live foundation, not a physics object. The result is released by its owner, while
// the foundation still lives, as its block goes back through that allocator.
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params)
{
    if (version != PX_PHYSICS_VERSION)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCreateCooking: wrong kit version", __FILE__, __LINE__);
        return nullptr;
    }
    if (&foundation != g_KitFoundation)
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCreateCooking: not the live foundation", __FILE__, __LINE__);
        return nullptr;
    }
    if (!ValidCookingParams(params))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCreateCooking: invalid cooking parameters", __FILE__,
                      __LINE__);
        return nullptr;
    }
    return pxkit::New<PxCooking>("PxCooking", params);
}

// All or nothing: on invalid input the earlier parameters stay in force.
void PxCooking::setParams(const PxCookingParams& params)
{
    if (!ValidCookingParams(params))
    {
        pxkit::Report(PxErrorCode::eINVALID_PARAMETER, "PxCooking::setParams: invalid cooking parameters", __FILE__,
                      __LINE__);
        return;
    }
    m_Params = params;
}

void PxCooking::release()
{
    pxkit::Delete(this);
}

// Hands out the counters themselves, not a copy, so callers can also write to them.
PxKitCallCounts& PxKitGetCallCounts()
{
    return g_KitCallCounts;
}
