// The vehicles module: registry, filter refresh, batched suspension raycasts and the per-step
// update, as VehiclesModule.h describes.
#include "Runtime/Physics/Vehicles/VehiclesModule.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Bindings/WheelColliderBindings.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"

#include <new>

namespace
{
constexpr uint32_t kInitialRaycastCapacity = 128;
constexpr uint32_t kRaycastHeadroom = 32;
constexpr uint32_t kReservedVehicles = 256;
constexpr PxU32 kNoCollisionsBit = 0x10;

// Rounds a wheel count up to a multiple of four, the block size in which PhysX vehicles store
// wheels: 4 stays 4, 6 becomes (6 + 3) & ~3 = 8.
uint32_t WheelSlotsOf(uint32_t wheels)
{
    return (wheels + 3u) & ~3u;
}

// Puts index + 1 in the upper half of word2 and keeps the lower half. Index 0 gives 0x00010000, so
// an upper half of zero is left to mean "no vehicle". The id has 16 bits, which limits usable
// indices to 65534.
PxU32 WithVehicleId(PxU32 word2, uint32_t index)
{
    return (word2 & 0xffffu) | ((index + 1u) << 16);
}

Collider* ColliderOfWord(PxU32 word1)
{
    if (word1 == 0)
        return nullptr;
    // Instance IDs are signed, so the word goes back through int32_t: 0xfffffffe is looked up as
    // -2. The type check must come before the static_cast, because an ID can belong to an object
    // of another class.
    Object* object = Object::IDToPointer(static_cast<InstanceID>(static_cast<int32_t>(word1)));
    return object != nullptr && object->IsDerivedFrom(*TypeOf<Collider>()) ? static_cast<Collider*>(object) : nullptr;
}
} // namespace

// Decides for a suspension ray (q) and a candidate shape (o) whether the shape can carry the
// wheel. The batch query calls it during PxVehicleSuspensionRaycasts, so it depends on the ids
// that RefreshFilterData wrote beforehand.
PxQueryHitType::Enum WheelRaycastPreFilter(PxFilterData q, PxFilterData o, const void*, PxU32, PxHitFlags&)
{
    // Vehicle index 4 has id 5 on its wheels and on its body's shapes, so its rays pass through
    // its own chassis. Without the test for zero, a ray with no id would skip every shape that has
    // none either.
    const PxU32 ownVehicle = q.word2 >> 16;
    if (ownVehicle != 0 && ownVehicle == (o.word2 >> 16))
        return PxQueryHitType::eNONE;
    if (q.word1 == 0 && q.word3 == 0)
        return PxQueryHitType::eNONE;
    // A candidate whose word yields no live collider is not rejected here; it goes on to the
    // remaining tests.
    Collider* candidate = ColliderOfWord(o.word1);
    if (candidate != nullptr && candidate->SupportsTrigger() && candidate->GetIsTrigger())
        return PxQueryHitType::eNONE;
    if (const PhysicsManager* manager = GetPhysicsManager())
    {
        // The low byte of word0 is used as the layer on both sides; the second test covers ignored
        // pairs rather than layers.
        if (manager->GetIgnoreLayerCollision(static_cast<int32_t>(q.word0 & 0xffu), static_cast<int32_t>(o.word0 & 0xffu)) ||
            manager->GetIgnoreCollision(q, o))
            return PxQueryHitType::eNONE;
    }
    // The bit on either side is enough to drop the pair.
    if (((q.word2 | o.word2) & kNoCollisionsBit) != 0)
        return PxQueryHitType::eNONE;
    return PxQueryHitType::eBLOCK;
}

PxWheelQueryResult MakeFreshWheelQueryResult()
{
    PxWheelQueryResult result;
    // A wheel read before its first update thus counts as touching nothing.
    result.isInAir = true;
    result.tireSurfaceType = 0xffffffffu;
    result.localPose = PxTransform(PxVec3(), PxQuat(0.0f, 0.0f, 0.0f, 1.0f));
    return result;
}

// Returns null for zero wheels, for more than 20 and when memory runs out, so callers must check.
// The array is owned by the caller, not the registry, and goes back through FreeWheelQueryResults.
PxWheelQueryResult* AllocateWheelQueryResults(uint32_t count)
{
    if (count == 0 || count > 20)
        return nullptr;
    void* block = NIMBO_MALLOC(kMemPhysics, sizeof(PxWheelQueryResult) * count);
    if (block == nullptr)
        return nullptr;
    PxWheelQueryResult* results = static_cast<PxWheelQueryResult*>(block);
    // The block is raw memory, so the results are constructed in place.
    for (uint32_t i = 0; i < count; ++i)
        ::new (results + i) PxWheelQueryResult(MakeFreshWheelQueryResult());
    return results;
}

void FreeWheelQueryResults(PxWheelQueryResult* results)
{
    if (results != nullptr)
        NIMBO_FREE(kMemPhysics, results);
}

// ---- Registry

// One block: this header, then capacity raycast results and capacity hits.
struct VehicleRegistry::RaycastBuffers
{
    // Counted in wheel slots, not vehicles; it sizes both arrays.
    uint32_t capacity;
    PxRaycastQueryResult* results;
    PxRaycastHit* touches;
};

VehicleRegistry::VehicleRegistry()
    : m_Vehicles(kMemPhysics), m_WheelResults(kMemPhysics), m_Dirty(kMemPhysics), m_DirtyBits(kMemPhysics)
{
}

VehicleRegistry::~VehicleRegistry()
{
    FreeBuffers();
}

uint32_t VehicleRegistry::GetRaycastCapacity() const
{
    return m_Buffers != nullptr ? m_Buffers->capacity : 0u;
}

// Replaces the raycast buffers and the batch query together, since the query keeps pointers into
// the block. If the allocation fails, the old pair is already gone and m_Buffers stays null, which
// makes the next Update try again.
void VehicleRegistry::AllocateBuffers(uint32_t capacity)
{
    FreeBuffers();
    // Rounded up to 16 so that the results array starts aligned; a 24-byte header, for example,
    // takes 32 bytes.
    const size_t header = (sizeof(RaycastBuffers) + 15u) & ~size_t(15u);
    const size_t bytes = header + capacity * sizeof(PxRaycastQueryResult) + capacity * sizeof(PxRaycastHit);
    void* block = NIMBO_MALLOC_ALIGNED(kMemPhysics, bytes, 16);
    if (block == nullptr)
        return;
    char* bytesAt = static_cast<char*>(block);
    RaycastBuffers* buffers = ::new (block) RaycastBuffers{capacity, nullptr, nullptr};
    buffers->results = reinterpret_cast<PxRaycastQueryResult*>(bytesAt + header);
    buffers->touches = reinterpret_cast<PxRaycastHit*>(bytesAt + header + capacity * sizeof(PxRaycastQueryResult));
    for (uint32_t i = 0; i < capacity; ++i)
    {
        ::new (buffers->results + i) PxRaycastQueryResult();
        ::new (buffers->touches + i) PxRaycastHit();
    }
    m_Buffers = buffers;
    if (PxScene* scene = GetPhysicsScene())
    {
        PxBatchQueryDesc desc(capacity);
        // The query writes straight into these arrays, and Update hands the same results to the
        // vehicle raycasts.
        desc.queryMemory.userRaycastResultBuffer = buffers->results;
        desc.queryMemory.userRaycastTouchBuffer = buffers->touches;
        desc.queryMemory.raycastTouchBufferSize = capacity;
        desc.preFilterShader = &WheelRaycastPreFilter;
        m_BatchQuery = scene->createBatchQuery(desc);
    }
}

void VehicleRegistry::FreeBuffers()
{
    // The query goes before the memory it points into. Once the SDK is gone, the pointer is only
    // dropped, as calling release through it would touch a dead object.
    if (m_BatchQuery != nullptr && GetPhysicsSDK() != nullptr)
        m_BatchQuery->release();
    m_BatchQuery = nullptr;
    if (m_Buffers != nullptr)
        NIMBO_FREE(kMemPhysics, m_Buffers);
    m_Buffers = nullptr;
}

// Queues a vehicle for a filter refresh in the next Update. The bit keeps an index from being
// queued twice, and the bit set grows for indices beyond its size.
void VehicleRegistry::MarkDirty(uint32_t index)
{
    if (index >= m_DirtyBits.GetBitCount())
        m_DirtyBits.Resize(index + 1, false);
    if (m_DirtyBits.Test(index))
        return;
    m_Dirty.push_back(index);
    m_DirtyBits.Set(index, true);
}

// Appends the vehicle and returns its index, which is also the source of its filter id. m_Vehicles
// and m_WheelResults are parallel arrays and must change together. The results pointer is kept,
// not copied from, so the array has to outlive the registration.
uint32_t VehicleRegistry::AddVehicle(PxVehicleNoDrive* vehicle, uint32_t wheelCount, PxWheelQueryResult* results)
{
    m_TotalWheelSlots += static_cast<int32_t>(WheelSlotsOf(vehicle->getNbWheels()));
    const uint32_t index = static_cast<uint32_t>(m_Vehicles.size());
    m_Vehicles.push_back(vehicle);
    PxVehicleWheelQueryResult pair;
    pair.wheelQueryResults = results;
    pair.nbWheelQueryResults = wheelCount;
    m_WheelResults.push_back(pair);
    MarkDirty(index);
    return index;
}

// Removes by moving the last vehicle into the gap, so indices stay dense but the moved vehicle
// gets a new one. An index out of range changes nothing. The vehicle must still be alive here,
// because its wheel count is read.
void VehicleRegistry::RemoveVehicle(PxVehicleNoDrive* vehicle, uint32_t index)
{
    if (index >= m_Vehicles.size())
        return;
    // The total is a multiple of four, so subtracting the real wheel count and rounding down
    // removes the same slots that AddVehicle added: 16 slots less 5 wheels is 11, rounded down to
    // 8, the same as 16 - 8.
    const int32_t remaining = m_TotalWheelSlots - static_cast<int32_t>(vehicle->getNbWheels());
    m_TotalWheelSlots = remaining > 0 ? (remaining & ~3) : 0;
    const uint32_t last = static_cast<uint32_t>(m_Vehicles.size() - 1);
    if (index < last)
    {
        m_Vehicles[index] = m_Vehicles[last];
        // The moved vehicle's shapes and wheels still carry the id of its old index, so they need
        // a refresh.
        MarkDirty(index);
        if (PxRigidDynamic* actor = m_Vehicles[index]->getRigidDynamicActor())
            if (Rigidbody* body = static_cast<Rigidbody*>(actor->userData))
                body->SetVehicleIndex(static_cast<int32_t>(index));
        m_WheelResults[index] = m_WheelResults[last];
    }
    // The last index may still be in m_Dirty. With its bit cleared, Update skips that entry, and a
    // vehicle added at this index can be queued afresh.
    if (last < m_DirtyBits.GetBitCount())
        m_DirtyBits.Set(last, false);
    m_Vehicles.pop_back();
    m_WheelResults.pop_back();
}

void VehicleRegistry::CreateState()
{
    m_Vehicles.reserve(kReservedVehicles);
    m_WheelResults.reserve(kReservedVehicles);
    m_Dirty.reserve(kReservedVehicles);
    m_DirtyBits.Resize(kReservedVehicles, false);
    m_TotalWheelSlots = 0;
    AllocateBuffers(kInitialRaycastCapacity);
    // An existing table is kept, so a second call does not leak it. The table has one tire type
    // and one surface type.
    if (m_FrictionPairs == nullptr && GetPhysicsSDK() != nullptr)
    {
        m_FrictionPairs = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
        if (m_FrictionPairs != nullptr)
        {
            const PxMaterial* noMaterial = nullptr;
            PxVehicleDrivableSurfaceType surfaceType;
            surfaceType.mType = 0;
            m_FrictionPairs->setup(1, 1, &noMaterial, &surfaceType);
        }
    }
}

// Frees the vehicles, the friction table and the raycast buffers. Kit objects are released only
// while the SDK exists; otherwise their pointers are just forgotten.
void VehicleRegistry::DestroyState()
{
    FreeBuffers();
    const bool kitLives = GetPhysicsSDK() != nullptr;
    if (m_FrictionPairs != nullptr && kitLives)
        m_FrictionPairs->release();
    m_FrictionPairs = nullptr;
    for (PxVehicleWheels* vehicle : m_Vehicles)
    {
        // The body forgets the vehicle it no longer has; its result array stays its own.
        if (PxRigidDynamic* actor = vehicle->getRigidDynamicActor())
            if (Rigidbody* body = static_cast<Rigidbody*>(actor->userData))
                body->ForgetVehicle();
        if (kitLives)
            static_cast<PxVehicleNoDrive*>(vehicle)->free();
    }
    m_Vehicles.clear_dealloc();
    m_WheelResults.clear_dealloc();
    m_Dirty.clear_dealloc();
    m_DirtyBits.Resize(0, false);
    m_TotalWheelSlots = 0;
}

// Empties the lists and closes the vehicle SDK. It frees no vehicles, which is DestroyState's part
// and has to happen while the vehicle SDK is still open.
void VehicleRegistry::Shutdown()
{
    m_Vehicles.clear_dealloc();
    m_WheelResults.clear_dealloc();
    m_Dirty.clear_dealloc();
    m_DirtyBits.Resize(0, false);
    if (PxVehicleSDKOpen())
        PxCloseVehicleSDK(nullptr);
}

// Stamps the vehicle's id on its body's shapes and on its wheels' query data. Both sides must
// carry the same id, or the pre-filter lets the rays hit their own vehicle.
void VehicleRegistry::RefreshFilterData(uint32_t index)
{
    PxVehicleWheels& vehicle = *m_Vehicles[index];
    if (PxRigidDynamic* actor = vehicle.getRigidDynamicActor())
    {
        PxShape* shapes[8];
        const PxU32 count = actor->getNbShapes();
        // Shapes are fetched in groups of eight: ten shapes take one round of 8 and one of 2. An
        // empty round ends the loop early.
        for (PxU32 start = 0; start < count; start += 8)
        {
            const PxU32 got = actor->getShapes(shapes, 8, start);
            for (PxU32 s = 0; s < got; ++s)
            {
                PxFilterData data = shapes[s]->getQueryFilterData();
                data.word2 = WithVehicleId(data.word2, index);
                shapes[s]->setQueryFilterData(data);
            }
            if (got == 0)
                break;
        }
    }
    PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    for (PxU32 w = 0; w < sim.getNbWheels(); ++w)
    {
        PxFilterData data = sim.getSceneQueryFilterData(w);
        data.word2 = WithVehicleId(data.word2, index);
        sim.setSceneQueryFilterData(w, data);
    }
}

// Runs one vehicle step: refresh the ids, make room, cast the rays, then simulate with their hits.
// The refresh has to come first because the pre-filter compares those ids during the raycasts.
void VehicleRegistry::Update(float stepTime)
{
    ++m_UpdateCount;
    for (uint32_t index : m_Dirty)
    {
        // A cleared bit marks an entry already handled or one whose vehicle was removed.
        if (index >= m_DirtyBits.GetBitCount() || !m_DirtyBits.Test(index))
            continue;
        m_DirtyBits.Set(index, false);
        // The index can lie past the end, as MarkDirty does not check it against the vehicle list.
        if (index < m_Vehicles.size())
            RefreshFilterData(index);
    }
    for (uint32_t index : m_Dirty)
        if (index < m_DirtyBits.GetBitCount())
            m_DirtyBits.Set(index, false);
    m_Dirty.resize_uninitialized(0);

    // Headroom avoids a new allocation for each added vehicle: 132 slots exceed the initial 128
    // and give a capacity of 164, enough for eight more four-wheeled vehicles.
    if (m_Buffers == nullptr || GetRaycastCapacity() < static_cast<uint32_t>(m_TotalWheelSlots))
        AllocateBuffers(static_cast<uint32_t>(m_TotalWheelSlots) + kRaycastHeadroom);
    PxScene* scene = GetPhysicsScene();
    // The dirty list has been consumed by now, so filter data is kept current even on steps that
    // simulate nothing.
    if (m_Vehicles.empty() || m_BatchQuery == nullptr || m_FrictionPairs == nullptr || scene == nullptr)
        return;
    const PxU32 count = static_cast<PxU32>(m_Vehicles.size());
    PxVehicleSuspensionRaycasts(m_BatchQuery, count, m_Vehicles.data(), m_Buffers->capacity, m_Buffers->results, nullptr);
    // Entry i of the results must belong to vehicle i, which is why adding and removing keep both
    // arrays in step.
    PxVehicleUpdates(stepTime, scene->getGravity(), *m_FrictionPairs, count, m_Vehicles.data(), m_WheelResults.data(), nullptr);
}

// Clears a shape from the stored wheel contacts so that no result keeps pointing at it after it is
// destroyed. The pointer is only compared, never followed, and the affected wheels count as
// airborne until a later update finds new ground.
void VehicleRegistry::ForgetShape(const PxShape* shape)
{
    if (shape == nullptr)
        return;
    for (PxVehicleWheelQueryResult& pair : m_WheelResults)
        for (PxU32 w = 0; w < pair.nbWheelQueryResults; ++w)
        {
            PxWheelQueryResult& result = pair.wheelQueryResults[w];
            if (result.tireContactShape != shape)
                continue;
            result.tireContactShape = nullptr;
            result.tireContactActor = nullptr;
            result.isInAir = true;
        }
}

// Spreads the body's mass over the suspensions of the enabled wheels. Disabled wheels keep their
// old value, and at most 20 wheels take part.
void UpdateVehicleSprungMasses(PxVehicleNoDrive* vehicle, float mass)
{
    if (vehicle == nullptr)
        return;
    PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    PxU32 slots[20];
    PxVec3 offsets[20];
    PxU32 count = 0;
    for (PxU32 w = 0; w < sim.getNbWheels() && count < 20; ++w)
        if (!sim.getIsWheelDisabled(w))
        {
            // Enabled wheels are packed together, and slots remembers where each came from: with
            // wheel 1 of 4 disabled it holds 0, 2, 3.
            slots[count] = w;
            offsets[count++] = sim.getWheelCentreOffset(w);
        }
    if (count == 0)
        return;
    float masses[20];
    // The 1 selects the y axis as the direction of gravity.
    PxVehicleComputeSprungMasses(count, offsets, PxVec3(), mass, 1, masses);
    bool negative = false;
    // Written as a negated comparison so that NaN is caught as well as negative values.
    for (PxU32 i = 0; i < count; ++i)
        negative = negative || !(masses[i] >= 0.0f);
    for (PxU32 i = 0; i < count; ++i)
    {
        PxVehicleSuspensionData suspension = sim.getSuspensionData(slots[i]);
        // One bad value discards the whole solution in favour of equal shares: 1200 over 4 wheels
        // gives 300 each. The floor below keeps the sprung mass above zero, which PhysX requires.
        const float m = negative ? mass / static_cast<float>(count) : masses[i];
        suspension.mSprungMass = m < 0.00001f ? 0.00001f : m;
        sim.setSuspensionData(slots[i], suspension);
    }
}

VehicleRegistry& GetVehicleRegistry()
{
    // Created on first use and never deleted, so it stays usable while other static objects are
    // being destroyed at exit.
    static VehicleRegistry* registry = new VehicleRegistry();
    return *registry;
}

// ---- The interface object

namespace
{
// Holds no state of its own; its instances work on the one registry, so it makes no difference to
// the vehicles which of them is called.
class VehiclesModule final : public IVehicles
{
public:
    bool HasWork() override { return GetVehicleRegistry().HasWork(); }
    void ForgetShape(Collider& collider) override { GetVehicleRegistry().ForgetShape(collider.GetShape()); }
    void Update(float stepTime) override { GetVehicleRegistry().Update(stepTime); }
    void UpdateSprungMasses(PxVehicleNoDrive* vehicle, float mass) override { ::UpdateWheelSprungMasses(vehicle, mass); }
    Collider* GetWheelCollider(PxVehicleNoDrive* vehicle, int wheel) override
    {
        if (vehicle == nullptr || wheel < 0)
            return nullptr;
        // User data is a void pointer, so the cast is right only if a Collider pointer was stored
        // there.
        return static_cast<Collider*>(vehicle->mWheelsDynData.getUserData(static_cast<PxU32>(wheel)));
    }
    void MarkVehicleDirty(uint32_t vehicleIndex) override { GetVehicleRegistry().MarkDirty(vehicleIndex); }
    bool InitVehicleSDK() override
    {
        PxPhysics* physics = GetPhysicsSDK();
        // Without a physics SDK this reports false and leaves the vehicle SDK uninitialized.
        return physics != nullptr && PxInitVehicleSDK(*physics, nullptr);
    }
    void CreateState() override { GetVehicleRegistry().CreateState(); }
    void DestroyState() override { GetVehicleRegistry().DestroyState(); }
    void Shutdown() override { GetVehicleRegistry().Shutdown(); }
};

VehiclesModule* s_VehiclesModule = nullptr;
} // namespace

IVehicles& GetVehiclesModuleObject()
{
    static VehiclesModule object;
    return object;
}

void CreateVehiclesModuleInterface()
{
    // Calling this again reuses the object and publishes it once more.
    if (s_VehiclesModule == nullptr)
        s_VehiclesModule = NIMBO_NEW(VehiclesModule, kMemPhysics);
    SetVehiclesModule(s_VehiclesModule);
}

void DestroyVehiclesModuleInterface()
{
    // Unpublished before it is deleted, and only if the slot still holds this object, so a
    // replacement set by other code survives.
    if (GetVehiclesModule() == s_VehiclesModule)
        SetVehiclesModule(nullptr);
    NIMBO_DELETE(s_VehiclesModule, kMemPhysics);
    s_VehiclesModule = nullptr;
}

// Classes are registered immediately; script calls and the interface object wait until the
// registry runs its callbacks.
void RegisterModule_Vehicles()
{
    RegisterClasses_Vehicles();
    ModuleRegistry& registry = GetModuleRegistry();
    registry.internalCallCallbacks.Register(&RegisterICalls_Vehicles);
    registry.initializeCallbacks.Register(&CreateVehiclesModuleInterface);
    registry.cleanupCallbacks.Register(&DestroyVehiclesModuleInterface);
}
