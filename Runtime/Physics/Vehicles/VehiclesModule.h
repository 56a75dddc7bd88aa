#pragma once
// The vehicles module: the registry of live kit vehicles (one no-drive vehicle per body that has
// wheels), the refresh of the vehicle identity in their filter data, the batched suspension
// raycasts with their pre-filter, and the per-step vehicle update. The physics core reaches it
// only through IVehicles, published in GetVehiclesModule (null while the module is absent), and
// skips every vehicle call without it.
//
// Vehicle identity: id = registry index + 1, in the high 16 bits of word 2 of the query filter
// data of every shape on the vehicle's actor and of every wheel's raycast filter data (the low
// 16 bits kept). A wheel ray never hits its own vehicle through it.
//
// Main thread only. The update runs in the fixed step before the scene simulates; the kit calls
// WheelRaycastPreFilter synchronously during the raycasts. The raycast buffers are made with
// the physics scene (CreateState) and grow, never shrink, while it lives; the update allocates
// nothing else.
#include "Runtime/Core/Containers/DynamicBitset.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Physics/Kit/PxKit.h"

#include <cstdint>

class Collider;

// The interface object: no fields, its operations in slot order.
class IVehicles
{
public:
    // 0: a dirty index is queued or a vehicle lives.
    virtual bool HasWork() = 0;
    // 1: the wheels touching the collider's shape lose their contact and are in the air.
    virtual void ForgetShape(Collider& collider) = 0;
    // 2: the per-step update (dirty filter data, buffer growth, raycasts, vehicle update).
    virtual void Update(float stepTime) = 0;
    // 3: the sprung masses of the vehicle's enabled wheels for the body's mass; each slot's wheel
    // collider refreshes its geometry first (a slot without one keeps its offsets).
    virtual void UpdateSprungMasses(PxVehicleNoDrive* vehicle, float mass) = 0;
    // 4: the wheel's user data.
    virtual Collider* GetWheelCollider(PxVehicleNoDrive* vehicle, int wheel) = 0;
    // 5: queues the index for a filter refresh once.
    virtual void MarkVehicleDirty(uint32_t vehicleIndex) = 0;
    // 6: opens the kit's vehicle library on the physics object.
    virtual bool InitVehicleSDK() = 0;
    // 7, 8: the registry's state with the physics scene.
    virtual void CreateState() = 0;
    virtual void DestroyState() = 0;
    // 9: frees the lists and closes the kit's vehicle library.
    virtual void Shutdown() = 0;

protected:
    ~IVehicles() = default;
};

// The ray's pre-filter: none (0) or block (2); see the module's Part for the rules.
PxQueryHitType::Enum WheelRaycastPreFilter(PxFilterData queryFilterData, PxFilterData objectFilterData, const void* constantBlock,
                                           PxU32 constantBlockSize, PxHitFlags& hitFlags);

// A fresh wheel query result: all zero, in the air, no surface type, identity rotation.
PxWheelQueryResult MakeFreshWheelQueryResult();
// An array of count fresh records (null for 0 or more than 20), and its release; a body owns
// its array (Rigidbody::SetWheelQueryResults).
PxWheelQueryResult* AllocateWheelQueryResults(uint32_t count);
void FreeWheelQueryResults(PxWheelQueryResult* results);

class VehicleRegistry
{
public:
    VehicleRegistry();
    ~VehicleRegistry();

    // Adds the vehicle with its result array (n records) and returns its index; queued dirty.
    uint32_t AddVehicle(PxVehicleNoDrive* vehicle, uint32_t wheelCount, PxWheelQueryResult* results);
    // Removes the vehicle at the index; the last vehicle moves into its place (its body learns
    // the new index, and it is queued dirty).
    void RemoveVehicle(PxVehicleNoDrive* vehicle, uint32_t index);
    void MarkDirty(uint32_t index);

    void CreateState();
    void DestroyState();
    void Shutdown();
    void Update(float stepTime);
    void ForgetShape(const PxShape* shape);
    bool HasWork() const { return !m_Dirty.empty() || !m_Vehicles.empty(); }

    // Views for tests and the wheel colliders.
    size_t GetVehicleCount() const { return m_Vehicles.size(); }
    PxVehicleNoDrive* GetVehicle(size_t index) const { return static_cast<PxVehicleNoDrive*>(m_Vehicles[index]); }
    int32_t GetTotalWheelSlots() const { return m_TotalWheelSlots; }
    uint32_t GetRaycastCapacity() const;
    const PxBatchQuery* GetBatchQuery() const { return m_BatchQuery; }
    size_t GetDirtyCount() const { return m_Dirty.size(); }
    bool HasState() const { return m_Buffers != nullptr; }
    const PxVehicleDrivableSurfaceToTireFrictionPairs* GetFrictionPairs() const { return m_FrictionPairs; }
    // How many updates ran in the process (a count for tests of the fixed step).
    uint64_t GetUpdateCount() const { return m_UpdateCount; }

private:
    struct RaycastBuffers;

    void AllocateBuffers(uint32_t capacity);
    void FreeBuffers();
    void RefreshFilterData(uint32_t index);

    dynamic_array<PxVehicleWheels*> m_Vehicles;
    dynamic_array<PxVehicleWheelQueryResult> m_WheelResults;
    dynamic_array<uint32_t> m_Dirty;
    DynamicBitset m_DirtyBits;
    int32_t m_TotalWheelSlots = 0;
    RaycastBuffers* m_Buffers = nullptr;
    PxBatchQuery* m_BatchQuery = nullptr;
    PxVehicleDrivableSurfaceToTireFrictionPairs* m_FrictionPairs = nullptr;
    uint64_t m_UpdateCount = 0;
};

// The kit half of IVehicles::UpdateSprungMasses: the enabled wheels' sprung masses from their
// centre offsets about the centre of mass (equal shares when the split has a negative mass),
// each raised to 0.00001. The wheel colliders refresh their offsets before they call it.
void UpdateVehicleSprungMasses(PxVehicleNoDrive* vehicle, float mass);

// The one registry of the process.
VehicleRegistry& GetVehicleRegistry();

// The module's interface object, for tests of an interface not published.
IVehicles& GetVehiclesModuleObject();

// Module registration (the WheelCollider class, its script calls and the two callbacks below)
// and its initialize and cleanup callbacks.
void RegisterModule_Vehicles();
void CreateVehiclesModuleInterface();
void DestroyVehiclesModuleInterface();
