// The kit's vehicle library over the layer's scene ray casts and body impulses, as
// PxKitVehicles.h describes.
#include "Runtime/Physics/Kit/PxKitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The upper bound on wheels per vehicle. PxVehicleWheelsSimData::allocate refuses more, which is
// what lets UpdateVehicle index its fixed stack arrays by wheel without checks. The refusal
// message there spells the number out, so the two must change together.
constexpr PxU32 kMaxVehicleWheels = 20;
// Consulted by PxVehicleNoDrive::setup; allocation, suspension ray casts and updates run without
// looking at it.
bool s_VehicleSDKOpen = false;

void ReportVehicle(PxErrorCode::Enum code, const char* message)
{
    pxkit::Report(code, message, __FILE__, __LINE__);
}

// Elements are value-initialised, so floats start at 0, pointers at null and structs at their
// member defaults. The arrays are given back with pxkit::Free, which is handed no element count,
// so T should be a type that needs no destructor call.
template <typename T>
T* AllocateVehicleArray(PxU32 count, const char* name)
{
    void* block = pxkit::Allocate(sizeof(T) * count, name, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    T* items = static_cast<T*>(block);
    for (PxU32 i = 0; i < count; ++i)
        ::new (items + i) T();
    return items;
}

PxU32 RoundUpToFour(PxU32 n)
{
    // Adding 3 and clearing the two low bits gives 4 for 3, 4 for 4 and 8 for 5.
    return (n + 3u) & ~3u;
}
} // namespace

// ---- Batched queries

struct PxKitBatchQueryImpl
{
    // Not owned: release() leaves the scene alone, so it must outlive any execute().
    PxScene* scene = nullptr;
    // A copy of the description, but the result buffer it points to stays the caller's and must
    // remain valid as long as rays are queued or results are read.
    PxBatchQueryDesc desc;
    // Rays queued since the last execute(), and so also the next free slot in both the ray array
    // and the result buffer.
    PxU32 queued = 0;
    struct Ray
    {
        PxVec3 origin;
        PxVec3 dir;
        float distance;
        PxHitFlags flags;
        PxQueryFilterData filter;
    };
    Ray* rays = nullptr;
};

namespace
{
// Adapts the batch's pre-filter shader to the scene query's filter callback.
class BatchPreFilter final : public PxQueryFilterCallback
{
public:
    explicit BatchPreFilter(const PxBatchQueryDesc& desc) : m_Desc(desc) {}
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor*,
                                   PxHitFlags& queryFlags) override
    {
        // With no shader each candidate shape blocks the ray, the ray's own vehicle included.
        if (m_Desc.preFilterShader == nullptr)
            return PxQueryHitType::eBLOCK;
        const PxQueryHitType::Enum answer = m_Desc.preFilterShader(filterData, shape->getQueryFilterData(), m_Desc.filterShaderData,
                                                                   m_Desc.filterShaderDataSize, queryFlags);
        // Only the closest hit is kept: a touch counts as a block.
        return answer == PxQueryHitType::eNONE ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) override
    {
        // execute() requests post-filtering only when a shader exists, so the null test is a
        // fallback. A hit without a shape has no filter data to offer and counts as a block.
        if (m_Desc.postFilterShader == nullptr || hit.shape == nullptr)
            return PxQueryHitType::eBLOCK;
        return m_Desc.postFilterShader(filterData, hit.shape->getQueryFilterData(), m_Desc.filterShaderData,
                                       m_Desc.filterShaderDataSize, hit);
    }

private:
    // A reference, not a copy: the filter is built on the stack in execute() and must not outlive
    // the batch's description.
    const PxBatchQueryDesc& m_Desc;
};
} // namespace

PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc)
{
    if (!desc.isValid())
    {
        ReportVehicle(PxErrorCode::eINVALID_PARAMETER, "PxBatchQueryDesc: invalid description");
        return nullptr;
    }
    PxBatchQuery* query = pxkit::New<PxBatchQuery>("PxBatchQuery");
    PxKitBatchQueryImpl* impl = pxkit::New<PxKitBatchQueryImpl>("PxKitBatchQueryImpl");
    // The three allocations are made before any is checked, so that a single branch can hand back
    // whatever was obtained. Nothing is linked together until they have all succeeded.
    PxKitBatchQueryImpl::Ray* rays = AllocateVehicleArray<PxKitBatchQueryImpl::Ray>(desc.maxNbRaycasts, "PxBatchQueryRays");
    if (query == nullptr || impl == nullptr || rays == nullptr)
    {
        pxkit::Free(rays);
        pxkit::Delete(impl);
        pxkit::Delete(query);
        return nullptr;
    }
    impl->scene = &scene;
    impl->desc = desc;
    impl->rays = rays;
    query->m_Impl = impl;
    return query;
}

PxBatchQuery* PxScene::createBatchQuery(const PxBatchQueryDesc& desc)
{
    return PxCreateBatchQuery(*this, desc);
}

void PxBatchQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxU16, PxHitFlags hitFlags,
                           const PxQueryFilterData& filterData, void* userData)
{
    PxKitBatchQueryImpl& impl = *m_Impl;
    // A ray beyond the limit is reported and dropped. It takes no slot, so the results of rays
    // already queued keep their places.
    if (impl.queued >= impl.desc.maxNbRaycasts)
    {
        ReportVehicle(PxErrorCode::eINVALID_OPERATION, "PxBatchQuery::raycast: more rays than the query was made for");
        return;
    }
    const PxU32 slot = impl.queued++;
    impl.rays[slot] = PxKitBatchQueryImpl::Ray{origin, unitDir, distance, hitFlags, filterData};
    PxRaycastQueryResult& result = impl.desc.queryMemory.userRaycastResultBuffer[slot];
    // The slot is blanked at queue time, not in execute(), which writes the block only on a hit
    // and never touches userData. Without this reset a miss would keep the block of an earlier
    // batch.
    result = PxRaycastQueryResult();
    result.userData = userData;
}

void PxBatchQuery::execute()
{
    PxKitBatchQueryImpl& impl = *m_Impl;
    BatchPreFilter filter(impl.desc);
    for (PxU32 i = 0; i < impl.queued; ++i)
    {
        const PxKitBatchQueryImpl::Ray& ray = impl.rays[i];
        PxRaycastQueryResult& result = impl.desc.queryMemory.userRaycastResultBuffer[i];
        PxQueryFilterData data = ray.filter;
        // The callback is reached through these flags, so pre-filtering is switched on for each
        // ray whatever its caller asked for, and post-filtering only when there is a shader to
        // run. They are set on a copy, which leaves the queued ray as it was.
        data.flags |= PxQueryFlag::ePREFILTER;
        if (impl.desc.postFilterShader != nullptr)
            data.flags |= PxQueryFlag::ePOSTFILTER;
        // The buffer is given no storage for touches, which is why the result reports none and
        // carries the closest block alone.
        PxRaycastBuffer hits;
        impl.scene->raycast(ray.origin, ray.dir, ray.distance, hits, ray.flags, data, &filter);
        result.hasBlock = hits.hasBlock;
        if (hits.hasBlock)
            result.block = hits.block;
        result.touches = nullptr;
        result.nbTouches = 0;
        result.queryStatus = PxBatchQueryStatus::eSUCCESS;
    }
    // Makes the query reusable. The next raycast() starts again at slot 0 and overwrites these
    // results, so they have to be read before then.
    impl.queued = 0;
}

const PxBatchQueryMemory& PxBatchQuery::getUserMemory() const
{
    return m_Impl->desc.queryMemory;
}

PxU32 PxBatchQuery::getMaxNbRaycasts() const
{
    return m_Impl->desc.maxNbRaycasts;
}

void PxBatchQuery::release()
{
    // The ray array is reached through the implementation, so it goes first. The query deletes
    // itself last and its pointer is dead on return.
    pxkit::Free(m_Impl->rays);
    pxkit::Delete(m_Impl);
    pxkit::Delete(this);
}

// ---- The library

bool PxInitVehicleSDK(PxPhysics&, void*)
{
    // Opening does not nest: a second call without a close in between is refused and leaves the
    // library open, while closing an unopened library passes silently.
    if (s_VehicleSDKOpen)
    {
        ReportVehicle(PxErrorCode::eINVALID_OPERATION, "PxInitVehicleSDK: the vehicle library is open already");
        return false;
    }
    s_VehicleSDKOpen = true;
    return true;
}

void PxCloseVehicleSDK(void*)
{
    s_VehicleSDKOpen = false;
}

bool PxVehicleSDKOpen()
{
    return s_VehicleSDKOpen;
}

// ---- Friction pairs

PxVehicleDrivableSurfaceToTireFrictionPairs* PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(PxU32 maxNbTireTypes,
                                                                                                   PxU32 maxNbSurfaceTypes)
{
    // The 0xffff limit also keeps the table size within 32 bits: 65535 * 65535 is 4294836225, just
    // under 2^32, so the products below cannot wrap.
    if (maxNbTireTypes == 0 || maxNbSurfaceTypes == 0 || maxNbTireTypes > 0xffffu || maxNbSurfaceTypes > 0xffffu)
    {
        ReportVehicle(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDrivableSurfaceToTireFrictionPairs::allocate: bad type counts");
        return nullptr;
    }
    PxVehicleDrivableSurfaceToTireFrictionPairs* pairs =
        pxkit::New<PxVehicleDrivableSurfaceToTireFrictionPairs>("PxVehicleDrivableSurfaceToTireFrictionPairs");
    if (pairs == nullptr)
        return nullptr;
    pairs->m_MaxNbTireTypes = maxNbTireTypes;
    pairs->m_MaxNbSurfaceTypes = maxNbSurfaceTypes;
    pairs->m_Materials = AllocateVehicleArray<const PxMaterial*>(maxNbSurfaceTypes, "PxVehicleSurfaceMaterials");
    pairs->m_SurfaceTypes = AllocateVehicleArray<PxU32>(maxNbSurfaceTypes, "PxVehicleSurfaceTypes");
    pairs->m_Friction = AllocateVehicleArray<float>(maxNbSurfaceTypes * maxNbTireTypes, "PxVehicleFriction");
    if (pairs->m_Materials == nullptr || pairs->m_SurfaceTypes == nullptr || pairs->m_Friction == nullptr)
    {
        pairs->release();
        return nullptr;
    }
    // Replaces the zeros of the fresh array, so a pair nobody sets has a friction of 1 and not a
    // surface without grip.
    for (PxU32 i = 0; i < maxNbSurfaceTypes * maxNbTireTypes; ++i)
        pairs->m_Friction[i] = 1.0f;
    return pairs;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setup(PxU32 nbTireTypes, PxU32 nbSurfaceTypes,
                                                        const PxMaterial** drivableSurfaceMaterials,
                                                        const PxVehicleDrivableSurfaceType* drivableSurfaceTypes)
{
    // A refused call leaves the previous mapping in force. An accepted one changes the materials
    // and types but not the friction values, which survive repeated setups.
    if (nbTireTypes > m_MaxNbTireTypes || nbSurfaceTypes > m_MaxNbSurfaceTypes || nbSurfaceTypes == 0 || nbTireTypes == 0)
    {
        ReportVehicle(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDrivableSurfaceToTireFrictionPairs::setup: bad type counts");
        return;
    }
    m_NbTireTypes = nbTireTypes;
    m_NbSurfaceTypes = nbSurfaceTypes;
    for (PxU32 i = 0; i < nbSurfaceTypes; ++i)
    {
        // A null material entry is kept on purpose: getSurfaceType uses it as the entry for
        // materials it does not know. When no types are given, each surface takes its own index as
        // its type.
        m_Materials[i] = drivableSurfaceMaterials != nullptr ? drivableSurfaceMaterials[i] : nullptr;
        m_SurfaceTypes[i] = drivableSurfaceTypes != nullptr ? drivableSurfaceTypes[i].mType : i;
    }
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setTypePairFriction(PxU32 surfaceType, PxU32 tireType, float value)
{
    // The negated comparison refuses NaN as well as negative values. Indices are tested against
    // the allocated sizes and not the counts from setup(), so frictions can be set before it.
    if (surfaceType >= m_MaxNbSurfaceTypes || tireType >= m_MaxNbTireTypes || !(value >= 0.0f) || !std::isfinite(value))
    {
        ReportVehicle(PxErrorCode::eINVALID_PARAMETER, "PxVehicleDrivableSurfaceToTireFrictionPairs::setTypePairFriction: refused");
        return;
    }
    // Rows are surfaces and columns are tires. With room for 3 tire types, surface 2 and tire 1
    // land at 2 * 3 + 1 = 7. The stride is the allocated width, so entries do not move when
    // setup() changes the counts.
    m_Friction[surfaceType * m_MaxNbTireTypes + tireType] = value;
}

float PxVehicleDrivableSurfaceToTireFrictionPairs::getTypePairFriction(PxU32 surfaceType, PxU32 tireType) const
{
    // An unknown pair gives no friction. UpdateVehicle can get here with such a type, since
    // setup() stores surface types without comparing them to the table size.
    if (surfaceType >= m_MaxNbSurfaceTypes || tireType >= m_MaxNbTireTypes)
        return 0.0f;
    return m_Friction[surfaceType * m_MaxNbTireTypes + tireType];
}

PxU32 PxVehicleDrivableSurfaceToTireFrictionPairs::getSurfaceType(const PxMaterial* material) const
{
    // The answer for a null or unlisted material: the type of the last null entry, else that of
    // the first entry, else 0 when nothing is set up. With materials {A, null, B} and types {4, 5,
    // 6}, B gives 6 while an unlisted C gives 5. If a material is listed twice, its first entry
    // wins.
    PxU32 nullType = m_NbSurfaceTypes > 0 ? m_SurfaceTypes[0] : 0u;
    for (PxU32 i = 0; i < m_NbSurfaceTypes; ++i)
    {
        if (material != nullptr && m_Materials[i] == material)
            return m_SurfaceTypes[i];
        if (m_Materials[i] == nullptr)
            nullType = m_SurfaceTypes[i];
    }
    return nullType;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::release()
{
    pxkit::Free(m_Materials);
    pxkit::Free(m_SurfaceTypes);
    pxkit::Free(m_Friction);
    pxkit::Delete(this);
}

// ---- Wheels' simulation data

PxVehicleWheelsSimData* PxVehicleWheelsSimData::allocate(PxU32 nbWheels)
{
    if (nbWheels == 0 || nbWheels > kMaxVehicleWheels)
    {
        ReportVehicle(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheelsSimData::allocate: 1 to 20 wheels");
        return nullptr;
    }
    PxVehicleWheelsSimData* data = pxkit::New<PxVehicleWheelsSimData>("PxVehicleWheelsSimData");
    if (data == nullptr)
        return nullptr;
    data->m_Wheels = AllocateVehicleArray<PxKitWheelSim>(nbWheels, "PxKitWheelSim");
    if (data->m_Wheels == nullptr)
    {
        pxkit::Delete(data);
        return nullptr;
    }
    data->m_NbWheels = nbWheels;
    return data;
}

void PxVehicleWheelsSimData::free()
{
    pxkit::Free(m_Wheels);
    pxkit::Delete(this);
}

PxVehicleWheelsSimData& PxVehicleWheelsSimData::operator=(const PxVehicleWheelsSimData& src)
{
    if (this == &src)
        return *this;
    // The target keeps its own wheel array and wheel count; copying the pointer would leave two
    // objects freeing one block. Only the wheels both sides have are copied, so a 6-wheel target
    // assigned from a 4-wheel source keeps its wheels 4 and 5.
    const PxU32 count = std::min(m_NbWheels, src.m_NbWheels);
    for (PxU32 i = 0; i < count; ++i)
        m_Wheels[i] = src.m_Wheels[i];
    m_SubStepThreshold = src.m_SubStepThreshold;
    m_LowSubSteps = src.m_LowSubSteps;
    m_HighSubSteps = src.m_HighSubSteps;
    m_MinLongSlipDenominator = src.m_MinLongSlipDenominator;
    return *this;
}

void PxVehicleWheelsSimData::copy(const PxVehicleWheelsSimData& src, PxU32 srcWheel, PxU32 trgWheel)
{
    if (srcWheel < src.m_NbWheels && trgWheel < m_NbWheels)
        m_Wheels[trgWheel] = src.m_Wheels[srcWheel];
}

// Generates a setter and getter for one field of a wheel. A setter ignores an id out of range, and
// the getter then returns a static default object so that its reference stays valid. For a good id
// the reference points into the wheel array: it sees later writes and dies with free().
#define PX_KIT_WHEEL_FIELD(Setter, Getter, Type, field)                                                                \
    void PxVehicleWheelsSimData::Setter(PxU32 id, const Type& value)                                                   \
    {                                                                                                                  \
        if (id < m_NbWheels)                                                                                           \
            m_Wheels[id].field = value;                                                                                \
    }                                                                                                                  \
    const Type& PxVehicleWheelsSimData::Getter(PxU32 id) const                                                         \
    {                                                                                                                  \
        static const Type kNone{};                                                                                     \
        return id < m_NbWheels ? m_Wheels[id].field : kNone;                                                           \
    }
PX_KIT_WHEEL_FIELD(setSuspensionData, getSuspensionData, PxVehicleSuspensionData, suspension)
PX_KIT_WHEEL_FIELD(setWheelData, getWheelData, PxVehicleWheelData, wheel)
PX_KIT_WHEEL_FIELD(setTireData, getTireData, PxVehicleTireData, tire)
PX_KIT_WHEEL_FIELD(setSuspTravelDirection, getSuspTravelDirection, PxVec3, travelDirection)
PX_KIT_WHEEL_FIELD(setWheelCentreOffset, getWheelCentreOffset, PxVec3, wheelCentreOffset)
PX_KIT_WHEEL_FIELD(setSuspForceAppPointOffset, getSuspForceAppPointOffset, PxVec3, suspForceAppPointOffset)
PX_KIT_WHEEL_FIELD(setTireForceAppPointOffset, getTireForceAppPointOffset, PxVec3, tireForceAppPointOffset)
PX_KIT_WHEEL_FIELD(setSceneQueryFilterData, getSceneQueryFilterData, PxFilterData, queryFilterData)
#undef PX_KIT_WHEEL_FIELD

void PxVehicleWheelsSimData::setWheelShapeMapping(PxU32 id, int32_t shapeId)
{
    if (id < m_NbWheels)
        m_Wheels[id].shapeMapping = shapeId;
}

int32_t PxVehicleWheelsSimData::getWheelShapeMapping(PxU32 id) const
{
    // An id out of range reads as -1.
    return id < m_NbWheels ? m_Wheels[id].shapeMapping : -1;
}

void PxVehicleWheelsSimData::setSubStepCount(float thresholdLongitudinalSpeed, PxU32 lowForwardSpeedSubStepCount,
                                             PxU32 highForwardSpeedSubStepCount)
{
    // Neither count may be 0 because UpdateVehicle divides the timestep by the one it picks. The
    // negated test also catches a NaN threshold. A refusal changes none of the three values.
    if (!(thresholdLongitudinalSpeed > 0.0f) || !std::isfinite(thresholdLongitudinalSpeed) || lowForwardSpeedSubStepCount == 0 ||
        highForwardSpeedSubStepCount == 0 || lowForwardSpeedSubStepCount > 255 || highForwardSpeedSubStepCount > 255)
    {
        ReportVehicle(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheelsSimData::setSubStepCount: refused");
        return;
    }
    m_SubStepThreshold = thresholdLongitudinalSpeed;
    m_LowSubSteps = lowForwardSpeedSubStepCount;
    m_HighSubSteps = highForwardSpeedSubStepCount;
}

void PxVehicleWheelsSimData::setMinLongSlipDenominator(float minLongSlipDenominator)
{
    // The slip formulas divide by this value when the tire is nearly still, so it has to stay
    // above 0. A refused value leaves the old one in place.
    if (minLongSlipDenominator > 0.0f && std::isfinite(minLongSlipDenominator))
        m_MinLongSlipDenominator = minLongSlipDenominator;
    else
        ReportVehicle(PxErrorCode::eINVALID_PARAMETER, "PxVehicleWheelsSimData::setMinLongSlipDenominator: refused");
}

void PxVehicleWheelsSimData::disableWheel(PxU32 wheel)
{
    // A disabled wheel still has its ray cast, which keeps the slot count unchanged, but the
    // update gives it no contact, force or spin and reports it as in the air.
    if (wheel < m_NbWheels)
        m_Wheels[wheel].disabled = true;
}

void PxVehicleWheelsSimData::enableWheel(PxU32 wheel)
{
    if (wheel < m_NbWheels)
        m_Wheels[wheel].disabled = false;
}

bool PxVehicleWheelsSimData::getIsWheelDisabled(PxU32 wheel) const
{
    // An id out of range counts as disabled.
    return wheel >= m_NbWheels || m_Wheels[wheel].disabled;
}

// ---- Wheels' dynamic data

void PxVehicleWheelsDynData::setUserData(PxU32 wheel, void* userData)
{
    if (wheel < m_NbWheels)
        m_Wheels[wheel].userData = userData;
}

void* PxVehicleWheelsDynData::getUserData(PxU32 wheel) const
{
    return wheel < m_NbWheels ? m_Wheels[wheel].userData : nullptr;
}

void PxVehicleWheelsDynData::setWheelRotationSpeed(PxU32 wheel, float speed)
{
    // A NaN or infinite speed is ignored and the last good one stays, since the value feeds
    // straight into the slip and the tire force.
    if (wheel < m_NbWheels && std::isfinite(speed))
        m_Wheels[wheel].rotationSpeed = speed;
}

float PxVehicleWheelsDynData::getWheelRotationSpeed(PxU32 wheel) const
{
    return wheel < m_NbWheels ? m_Wheels[wheel].rotationSpeed : 0.0f;
}

void PxVehicleWheelsDynData::setWheelRotationAngle(PxU32 wheel, float angle)
{
    if (wheel < m_NbWheels && std::isfinite(angle))
        m_Wheels[wheel].rotationAngle = angle;
}

float PxVehicleWheelsDynData::getWheelRotationAngle(PxU32 wheel) const
{
    return wheel < m_NbWheels ? m_Wheels[wheel].rotationAngle : 0.0f;
}

void PxVehicleWheelsDynData::setTireForceShaderData(PxU32 wheel, const void* data)
{
    // Just the pointer is stored. It is handed to the tire shader in each sub-step, so the data
    // must live as long as the vehicle is updated.
    if (wheel < m_NbWheels)
        m_Wheels[wheel].tireForceShaderData = data;
}

const void* PxVehicleWheelsDynData::getTireForceShaderData(PxU32 wheel) const
{
    return wheel < m_NbWheels ? m_Wheels[wheel].tireForceShaderData : nullptr;
}

void PxVehicleWheelsDynData::setToRestState()
{
    for (PxU32 i = 0; i < m_NbWheels; ++i)
    {
        m_Wheels[i].rotationSpeed = 0.0f;
        m_Wheels[i].rotationAngle = 0.0f;
        m_Wheels[i].jounce = 0.0f;
        // Dropping the ray result makes the next update treat the wheel as airborne until
        // PxVehicleSuspensionRaycasts has run again. User data and shader data are kept.
        m_Wheels[i].raycast = nullptr;
    }
}

// ---- Vehicles

float PxVehicleWheels::computeForwardSpeed() const
{
    if (mActor == nullptr)
        return 0.0f;
    const btTransform pose = pxkit::ToBullet(mActor->getGlobalPose());
    // Forward is the actor's own +Z axis, and the result is signed: an unrotated actor moving at
    // (3, 0, -4) has a forward speed of -4. UpdateVehicle uses its size to choose the sub-step
    // count.
    const btVector3 forward = pose.getBasis() * btVector3(0.0f, 0.0f, 1.0f);
    return forward.dot(pxkit::ToBullet(mActor->getLinearVelocity()));
}

PxVehicleNoDrive* PxVehicleNoDrive::allocate(PxU32 nbWheels)
{
    // Done first because it validates the wheel count, which bounds the array sizes below.
    PxVehicleWheelsSimData* simData = PxVehicleWheelsSimData::allocate(nbWheels);
    if (simData == nullptr)
        return nullptr;
    void* block = pxkit::Allocate(sizeof(PxVehicleNoDrive), "PxVehicleNoDrive", __FILE__, __LINE__);
    PxKitWheelDyn* wheels = AllocateVehicleArray<PxKitWheelDyn>(nbWheels, "PxKitWheelDyn");
    // Three floats per wheel, in the order drive torque, brake torque, steer angle, starting at 0.
    float* controls = AllocateVehicleArray<float>(nbWheels * 3, "PxVehicleNoDriveControls");
    if (block == nullptr || wheels == nullptr || controls == nullptr)
    {
        pxkit::Free(controls);
        pxkit::Free(wheels);
        pxkit::Free(block);
        simData->free();
        return nullptr;
    }
    // The vehicle is constructed in place once nothing can fail any more, so the failure branch
    // has raw blocks to free and no destructor to run.
    PxVehicleNoDrive* vehicle = ::new (block) PxVehicleNoDrive(*simData);
    vehicle->mWheelsDynData.m_Wheels = wheels;
    vehicle->mWheelsDynData.m_NbWheels = nbWheels;
    vehicle->m_Controls = controls;
    return vehicle;
}

void PxVehicleNoDrive::free()
{
    // The simulation data is a separate allocation whose reference is held in the vehicle. It is
    // picked up before the vehicle's block is freed, as reading the member afterwards would touch
    // freed memory. The actor is not released here.
    PxVehicleWheelsSimData& simData = mWheelsSimData;
    pxkit::Free(m_Controls);
    pxkit::Free(mWheelsDynData.m_Wheels);
    this->~PxVehicleNoDrive();
    pxkit::Free(this);
    simData.free();
}

bool PxVehicleNoDrive::setup(PxPhysics*, PxRigidDynamic* vehActor, const PxVehicleWheelsSimData& wheelsData)
{
    // Equal wheel counts are demanded because the assignment below copies just the common wheels;
    // a mismatch would leave some with stale data.
    if (!s_VehicleSDKOpen || vehActor == nullptr || wheelsData.getNbWheels() != getNbWheels())
    {
        ReportVehicle(PxErrorCode::eINVALID_PARAMETER,
                      "PxVehicleNoDrive::setup: the library must be open, with an actor and the vehicle's wheel count");
        return false;
    }
    if (&wheelsData != &mWheelsSimData)
        mWheelsSimData = wheelsData;
    mActor = vehActor;
    return true;
}

void PxVehicleNoDrive::setToRestState()
{
    // Clears wheel motion and driver input; the actor's own velocity is left as it is.
    mWheelsDynData.setToRestState();
    for (PxU32 i = 0; i < getNbWheels() * 3; ++i)
        m_Controls[i] = 0.0f;
}

// Controls are interleaved by wheel, so the brake torque of wheel 2 sits at 2 * 3 + 1 = 7. A bad
// id or a value that is not finite is ignored on writing, and a bad id reads as 0. Signs and
// ranges are not restricted here.
#define PX_KIT_NO_DRIVE_CONTROL(Setter, Getter, index)                                                                 \
    void PxVehicleNoDrive::Setter(PxU32 id, float value)                                                               \
    {                                                                                                                  \
        if (id < getNbWheels() && std::isfinite(value))                                                                \
            m_Controls[id * 3 + index] = value;                                                                        \
    }                                                                                                                  \
    float PxVehicleNoDrive::Getter(PxU32 id) const { return id < getNbWheels() ? m_Controls[id * 3 + index] : 0.0f; }
PX_KIT_NO_DRIVE_CONTROL(setDriveTorque, getDriveTorque, 0)
PX_KIT_NO_DRIVE_CONTROL(setBrakeTorque, getBrakeTorque, 1)
PX_KIT_NO_DRIVE_CONTROL(setSteerAngle, getSteerAngle, 2)
#undef PX_KIT_NO_DRIVE_CONTROL

// ---- Suspension raycasts

namespace
{
// The ray of one wheel in world space (see the model in the header).
struct WheelRay
{
    btVector3 start;
    btVector3 dir;
    float length;
};

// The ray runs from the top of the wheel at full compression to its bottom at full droop. With
// travel (0, -1, 0), a centre offset at height 0, compression 0.1, droop 0.2 and radius 0.5, it
// starts at 0.6, is 0.1 + 0.2 + 1.0 = 1.3 long and ends at -0.7, which is one radius below the
// drooped centre at -0.2. UpdateVehicle turns the hit distance back into a jounce and depends on
// exactly this start.
WheelRay ComputeWheelRay(const PxKitWheelSim& wheel, const btTransform& massFrame)
{
    const btVector3 travel = pxkit::ToBullet(wheel.travelDirection);
    const float radius = wheel.wheel.mRadius;
    const btVector3 compressedCentre = pxkit::ToBullet(wheel.wheelCentreOffset) - travel * wheel.suspension.mMaxCompression;
    WheelRay ray;
    ray.start = massFrame * (compressedCentre - travel * radius);
    ray.dir = massFrame.getBasis() * travel;
    const float length2 = ray.dir.length2();
    // A zero travel direction cannot be normalised, so the ray then points down the world's Y
    // axis.
    ray.dir = length2 > 0.0f ? ray.dir / std::sqrt(length2) : btVector3(0.0f, -1.0f, 0.0f);
    ray.length = wheel.suspension.mMaxCompression + wheel.suspension.mMaxDroop + 2.0f * radius;
    return ray;
}

btTransform MassFrameOf(const PxRigidDynamic& actor)
{
    // Wheel offsets are measured from the centre of mass, so the actor's pose is combined with its
    // local mass pose.
    return pxkit::ToBullet(actor.getGlobalPose()) * pxkit::ToBullet(actor.getCMassLocalPose());
}
} // namespace

void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleWheels** vehicles,
                                 PxU32 nbSceneQueryResults, PxRaycastQueryResult* sceneQueryResults,
                                 const bool* vehiclesToRaycast)
{
    // The batch must arrive with no rays queued, because the results are mapped from index 0, and
    // sceneQueryResults must be the buffer the batch was created with, because execute() writes
    // there.
    if (batchQuery == nullptr || vehicles == nullptr || sceneQueryResults == nullptr)
        return;
    // Limits are counted in blocks of four slots per vehicle, though the rays are queued without
    // gaps. Vehicles with 6 and 4 wheels need 8 + 4 = 12 slots, yet their results lie in 0 to 5
    // and 6 to 9.
    PxU32 used = 0;
    bool overflow = false;
    for (PxU32 v = 0; v < nbVehicles; ++v)
    {
        PxVehicleWheels* vehicle = vehicles[v];
        const PxU32 count = vehicle->getNbWheels();
        const PxU32 slots = RoundUpToFour(count);
        const bool selected = vehiclesToRaycast == nullptr || vehiclesToRaycast[v];
        // A vehicle that does not fit gets null results, which the update reads as wheels in the
        // air. It consumes no slots, so a smaller one after it may still fit: with 8 slots and
        // vehicles of 4, 6 and 4 wheels, the first and third are cast.
        if (used + slots > nbSceneQueryResults || used + slots > batchQuery->getMaxNbRaycasts())
        {
            overflow = true;
            for (PxU32 w = 0; w < count; ++w)
                vehicle->mWheelsDynData.m_Wheels[w].raycast = nullptr;
            continue;
        }
        // An unselected vehicle queues nothing but still counts against the limits, as it does in
        // the second pass.
        if (!selected || vehicle->getRigidDynamicActor() == nullptr)
        {
            used += slots;
            continue;
        }
        const btTransform massFrame = MassFrameOf(*vehicle->getRigidDynamicActor());
        for (PxU32 w = 0; w < count; ++w)
        {
            const PxKitWheelSim& wheel = vehicle->mWheelsSimData.m_Wheels[w];
            const WheelRay ray = ComputeWheelRay(wheel, massFrame);
            // No actor is excluded here. Leaving out the vehicle's own shapes is up to the batch's
            // filter shaders, which receive the wheel's query filter data.
            PxQueryFilterData filter(wheel.queryFilterData, PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC);
            batchQuery->raycast(pxkit::FromBullet(ray.start), pxkit::FromBullet(ray.dir), ray.length, 0,
                                PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL, filter, vehicle);
        }
        used += slots;
    }
    // The batch fills its results from its first slot: map them back to the wheels.
    batchQuery->execute();
    // Counts rays, where used counts reserved slots. This pass has to repeat the skip tests of the
    // first one exactly, or wheels would be given the results of other wheels' rays.
    PxU32 next = 0;
    used = 0;
    for (PxU32 v = 0; v < nbVehicles; ++v)
    {
        PxVehicleWheels* vehicle = vehicles[v];
        const PxU32 count = vehicle->getNbWheels();
        const PxU32 slots = RoundUpToFour(count);
        if (used + slots > nbSceneQueryResults || used + slots > batchQuery->getMaxNbRaycasts())
            continue;
        used += slots;
        if ((vehiclesToRaycast != nullptr && !vehiclesToRaycast[v]) || vehicle->getRigidDynamicActor() == nullptr)
            continue;
        for (PxU32 w = 0; w < count; ++w)
            vehicle->mWheelsDynData.m_Wheels[w].raycast = &sceneQueryResults[next++];
    }
    if (overflow)
        ReportVehicle(PxErrorCode::eINVALID_PARAMETER, "PxVehicleSuspensionRaycasts: too few result slots for the vehicles");
}

// ---- The update

namespace
{
float SignOf(float v)
{
    return v >= 0.0f ? 1.0f : -1.0f;
}

// A linear tire capped by friction x load, for vehicles without a tire force shader.
void DefaultTireForce(const PxVehicleTireData& tire, float friction, float longSlip, float latSlip, float load, float gravity,
                      float radius, float& wheelTorque, float& longForce, float& latForce)
{
    // The cap is never negative, as std::clamp needs: the table refuses negative friction and the
    // spring force is floored at 0. With friction 1 and load 4000, a stiffness of 1000, gravity 10
    // and slip 0.2 give 2000, while slip 0.5 asks for 5000 and gets 4000. The two directions are
    // capped separately.
    const float cap = friction * load;
    longForce = std::clamp(tire.mLongitudinalStiffnessPerUnitGravity * gravity * longSlip, -cap, cap);
    latForce = std::clamp(-tire.mLatStiffY * load * latSlip, -cap, cap);
    // The road's reaction on the wheel: a tire pushing the car forward slows its own spin.
    wheelTorque = -longForce * radius;
}

struct WheelContact
{
    // The defaults describe a wheel in the air; the contact loop leaves them in place when it
    // skips a wheel.
    bool inAir = true;
    btVector3 point{0.0f, 0.0f, 0.0f};
    btVector3 normal{0.0f, 1.0f, 0.0f};
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    const PxMaterial* material = nullptr;
    PxU32 surfaceType = PxVehicleDrivableSurfaceType::eSURFACE_TYPE_UNKNOWN;
    float friction = 0.0f;
    float jounce = 0.0f;
};

// Works in four stages: contacts from the stored ray results, one suspension impulse per wheel,
// sub-stepped tire forces and wheel spin, then the report. The mass frame is taken once at the
// start, so the pose and contacts stay fixed over the sub-steps, while the body's velocity is read
// anew for each tire.
void UpdateVehicle(PxVehicleWheels& vehicle, float timestep, const PxVec3& gravity,
                   const PxVehicleDrivableSurfaceToTireFrictionPairs& pairs, PxVehicleWheelQueryResult* results)
{
    PxRigidDynamic* actor = vehicle.getRigidDynamicActor();
    if (actor == nullptr)
        return;
    PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    PxVehicleWheelsDynData& dyn = vehicle.mWheelsDynData;
    // The cast is unchecked, so each vehicle passed to the update has to be a PxVehicleNoDrive.
    const PxVehicleNoDrive& noDrive = static_cast<const PxVehicleNoDrive&>(vehicle);
    const PxU32 count = vehicle.getNbWheels();
    const float g = std::sqrt(gravity.dot(gravity));
    const btTransform massFrame = MassFrameOf(*actor);
    const btMatrix3x3& basis = massFrame.getBasis();
    const btTransform massLocal = pxkit::ToBullet(actor->getCMassLocalPose());

    WheelContact contacts[kMaxVehicleWheels];
    for (PxU32 w = 0; w < count; ++w)
    {
        const PxKitWheelSim& wheel = sim.m_Wheels[w];
        WheelContact& contact = contacts[w];
        contact.jounce = -wheel.suspension.mMaxDroop;
        const PxRaycastQueryResult* raycast = dyn.m_Wheels[w].raycast;
        if (wheel.disabled || raycast == nullptr || !raycast->hasBlock || raycast->block.shape == nullptr)
            continue;
        const WheelRay ray = ComputeWheelRay(wheel, massFrame);
        const float radius = wheel.wheel.mRadius;
        // Compression relative to the rest position, upwards positive. With compression 0.1, droop
        // 0.2 and radius 0.5, a hit at distance 1.1 gives 0, one at 1.0 gives 0.1 (fully
        // compressed) and one at 1.3 gives -0.2 (fully drooped).
        const float jounce = wheel.suspension.mMaxCompression + 2.0f * radius - raycast->block.distance;
        if (jounce < -wheel.suspension.mMaxDroop)
            continue;
        contact.inAir = false;
        // Ground nearer than one wheel diameter would give more travel than the suspension has, so
        // the spring is held at its maximum compression.
        contact.jounce = std::min(jounce, wheel.suspension.mMaxCompression);
        contact.point = pxkit::ToBullet(raycast->block.position);
        contact.normal = pxkit::ToBullet(raycast->block.normal);
        // Normalising a zero normal would divide by zero; the direction back along the ray stands
        // in for it.
        if (contact.normal.length2() < 1e-12f)
            contact.normal = -ray.dir;
        contact.normal.normalize();
        contact.actor = raycast->block.actor;
        contact.shape = raycast->block.shape;
        PxMaterial* material = nullptr;
        // One material is requested even if the shape has several. Should none be written, the
        // pointer stays null and getSurfaceType falls back to its default type.
        contact.shape->getMaterials(&material, 1);
        contact.material = material;
        contact.surfaceType = pairs.getSurfaceType(material);
        contact.friction = pairs.getTypePairFriction(contact.surfaceType, wheel.tire.mType);
    }

    const float forwardSpeed = vehicle.computeForwardSpeed();
    // The count is chosen once, by speed regardless of direction. With a threshold of 5, counts of
    // 3 and 1 and a timestep of 0.03, a car at speed 2 takes three sub-steps of 0.01 and one at
    // speed 8 takes a single step of 0.03.
    const PxU32 subSteps =
        std::fabs(forwardSpeed) < sim.getSubStepThresholdSpeed() ? sim.getLowForwardSpeedSubStepCount() : sim.getHighForwardSpeedSubStepCount();
    const float dt = timestep / static_cast<float>(subSteps);
    float springForce[kMaxVehicleWheels] = {};
    btVector3 suspensionImpulse[kMaxVehicleWheels];
    btVector3 suspensionPoint[kMaxVehicleWheels];
    btVector3 longDir[kMaxVehicleWheels];
    btVector3 latDir[kMaxVehicleWheels];
    // Bullet vectors are not initialised by default, and a disabled wheel never gets directions
    // below, yet they are copied into its result. The impulse arrays need no such clearing because
    // they are read under the same condition as they are written.
    for (PxU32 w = 0; w < kMaxVehicleWheels; ++w)
        longDir[w] = latDir[w] = btVector3(0.0f, 0.0f, 0.0f);
    float longSlip[kMaxVehicleWheels] = {};
    float latSlip[kMaxVehicleWheels] = {};

    // The springs act once over the whole step, from the motion the body starts it with: the
    // sub-steps below never see the step's gravity, so a damper read between them would fight it.
    for (PxU32 w = 0; w < count; ++w)
    {
        const PxKitWheelSim& wheel = sim.m_Wheels[w];
        const WheelContact& contact = contacts[w];
        if (wheel.disabled || contact.inAir)
            continue;
        const btVector3 travel = (basis * pxkit::ToBullet(wheel.travelDirection)).normalized();
        const btVector3 suspPoint = massFrame * pxkit::ToBullet(wheel.suspForceAppPointOffset);
        const btVector3 suspVelocity = pxkit::ToBullet(PxRigidBodyExt::getVelocityAtPos(*actor, pxkit::FromBullet(suspPoint)));
        // Positive while the body sinks towards the wheel, so the damper adds force in compression
        // and takes it away in rebound.
        const float jounceSpeed = suspVelocity.dot(travel);
        // The rest point (jounce 0) carries the sprung mass's weight: the car rests where its
        // wheels' centre offsets put it.
        springForce[w] = std::max(0.0f, wheel.suspension.mSprungMass * g + wheel.suspension.mSpringStrength * contact.jounce +
                                            wheel.suspension.mSpringDamperRate * jounceSpeed);
        if (!std::isfinite(springForce[w]))
            springForce[w] = 0.0f;
        suspensionImpulse[w] = contact.normal * (springForce[w] * timestep);
        suspensionPoint[w] = suspPoint;
    }
    // Applied in a loop of its own so that each damper above has read the same starting velocity;
    // within one loop, a wheel's force could depend on the wheels handled before it.
    for (PxU32 w = 0; w < count; ++w)
        if (!sim.m_Wheels[w].disabled && !contacts[w].inAir)
            PxRigidBodyExt::addForceAtPos(*actor, pxkit::FromBullet(suspensionImpulse[w]), pxkit::FromBullet(suspensionPoint[w]),
                                          PxForceMode::eIMPULSE, true);

    for (PxU32 step = 0; step < subSteps; ++step)
        for (PxU32 w = 0; w < count; ++w)
        {
            const PxKitWheelSim& wheel = sim.m_Wheels[w];
            PxKitWheelDyn& state = dyn.m_Wheels[w];
            const float drive = noDrive.getDriveTorque(w);
            const float brake = std::fabs(noDrive.getBrakeTorque(w));
            const float steer = noDrive.getSteerAngle(w);
            const float radius = wheel.wheel.mRadius;
            // Without a given moment of inertia the wheel counts as a solid cylinder: mass 20 and
            // radius 0.5 give 0.5 * 20 * 0.25 = 2.5. If that is 0 too, the spin update is skipped,
            // since it divides by it.
            const float inertia = wheel.wheel.mMOI > 0.0f ? wheel.wheel.mMOI : 0.5f * wheel.wheel.mMass * radius * radius;
            if (wheel.disabled)
                continue;
            float wheelTorque = 0.0f;
            const WheelContact& contact = contacts[w];
            const btVector3 travel = basis * pxkit::ToBullet(wheel.travelDirection);
            const btVector3 up = travel.length2() > 0.0f ? -travel.normalized() : btVector3(0.0f, 1.0f, 0.0f);
            // Steering turns the body's forward axis about the suspension's up axis; with up at
            // +Y, a positive angle turns +Z towards +X.
            const btVector3 forward = btMatrix3x3(btQuaternion(up, steer)) * (basis * btVector3(0.0f, 0.0f, 1.0f));
            if (!contact.inAir)
            {
                const btVector3 n = contact.normal;
                btVector3 lon = forward - n * forward.dot(n);
                // Forward is flattened into the contact plane. If it points straight along the
                // normal nothing is left to normalise, so the unsteered body axis is used.
                lon = lon.length2() > 1e-12f ? lon.normalized() : basis * btVector3(0.0f, 0.0f, 1.0f);
                const btVector3 lat = n.cross(lon);
                longDir[w] = lon;
                latDir[w] = lat;
                const btVector3 tirePoint = massFrame * pxkit::ToBullet(wheel.tireForceAppPointOffset);
                const float force = springForce[w];
                const btVector3 tireVelocity = pxkit::ToBullet(PxRigidBodyExt::getVelocityAtPos(*actor, pxkit::FromBullet(tirePoint)));
                const float vLong = tireVelocity.dot(lon);
                const float vLat = tireVelocity.dot(lat);
                // Keeps the division finite at a standstill. For a wheel turning at 22 with radius
                // 0.5 and a road speed of 10, the slip is (11 - 10) / 10 = 0.1. Being positive, it
                // also holds the lateral slip angle within a quarter turn either way, even in
                // reverse.
                const float denominator = std::max(std::fabs(vLong), sim.getMinLongSlipDenominator());
                longSlip[w] = (state.rotationSpeed * radius - vLong) / denominator;
                latSlip[w] = std::atan2(vLat, denominator);
                // The floor keeps the normalised load finite for a wheel that carries no sprung
                // mass.
                const float restLoad = std::max(wheel.suspension.mSprungMass * g, 1e-6f);
                float longForce = 0.0f, latForce = 0.0f, align = 0.0f;
                // A custom shader gets a camber of 0, and the aligning moment it returns is not
                // used. Its forces are not capped here, so any friction limit is its own job.
                if (dyn.m_Shader != nullptr)
                    dyn.m_Shader(state.tireForceShaderData, contact.friction, longSlip[w], latSlip[w], 0.0f, state.rotationSpeed, radius,
                                 radius > 0.0f ? 1.0f / radius : 0.0f, restLoad, force / restLoad, force, g, g > 0.0f ? 1.0f / g : 0.0f,
                                 wheelTorque, longForce, latForce, align);
                else
                    DefaultTireForce(wheel.tire, contact.friction, longSlip[w], latSlip[w], force, g, radius, wheelTorque, longForce,
                                     latForce);
                // One bad output discards the tire's whole contribution, because a NaN impulse
                // would spread into the body's velocity.
                if (!std::isfinite(longForce) || !std::isfinite(latForce) || !std::isfinite(wheelTorque))
                    longForce = latForce = wheelTorque = 0.0f;
                const btVector3 tireForce = lon * longForce + lat * latForce;
                // Scaled by the sub-step, so that the impulses add up to one full timestep.
                PxRigidBodyExt::addForceAtPos(*actor, pxkit::FromBullet(tireForce * dt), pxkit::FromBullet(tirePoint),
                                              PxForceMode::eIMPULSE, true);
            }
            else
            {
                // A wheel in the air has no slip but still spins up, slows and brakes below.
                longSlip[w] = latSlip[w] = 0.0f;
                longDir[w] = forward;
                latDir[w] = up.cross(forward);
            }
            // Spin: drive, the tire's torque and damping, then the brake towards 0.
            if (inertia > 0.0f)
            {
                float speed = state.rotationSpeed + dt * (drive + wheelTorque - wheel.wheel.mDampingRate * state.rotationSpeed) / inertia;
                const float brakeChange = dt * brake / inertia;
                // The brake can stop the wheel but not reverse it. With a brake torque of 500,
                // inertia 2.5 and a sub-step of 0.01, the change is 2: a speed of 10.4 becomes
                // 8.4, and 1.5 becomes 0 instead of -0.5.
                speed = std::fabs(speed) <= brakeChange ? 0.0f : speed - SignOf(speed) * brakeChange;
                state.rotationSpeed = std::isfinite(speed) ? speed : 0.0f;
            }
            // Wrapping at a full turn preserves precision on long drives. The remainder keeps its
            // sign, so rolling backwards gives negative angles.
            state.rotationAngle = std::fmod(state.rotationAngle + state.rotationSpeed * dt, 6.2831853f);
        }

    for (PxU32 w = 0; w < count; ++w)
    {
        // Stored even when the caller asks for no results, and before the test that skips wheels
        // beyond the caller's result array.
        dyn.m_Wheels[w].jounce = contacts[w].jounce;
        if (results == nullptr || results->wheelQueryResults == nullptr || w >= results->nbWheelQueryResults)
            continue;
        const PxKitWheelSim& wheel = sim.m_Wheels[w];
        PxWheelQueryResult& out = results->wheelQueryResults[w];
        const WheelContact& contact = contacts[w];
        const WheelRay ray = ComputeWheelRay(wheel, massFrame);
        out.suspLineStart = pxkit::FromBullet(ray.start);
        out.suspLineDir = pxkit::FromBullet(ray.dir);
        out.suspLineLength = ray.length;
        out.isInAir = contact.inAir;
        out.tireContactActor = contact.inAir ? nullptr : contact.actor;
        out.tireContactShape = contact.inAir ? nullptr : contact.shape;
        out.tireSurfaceMaterial = contact.inAir ? nullptr : contact.material;
        out.tireSurfaceType = contact.inAir ? PxVehicleDrivableSurfaceType::eSURFACE_TYPE_UNKNOWN : contact.surfaceType;
        out.tireContactPoint = contact.inAir ? PxVec3() : pxkit::FromBullet(contact.point);
        out.tireContactNormal = contact.inAir ? PxVec3() : pxkit::FromBullet(contact.normal);
        out.tireFriction = contact.inAir ? 0.0f : contact.friction;
        out.suspJounce = contact.jounce;
        out.suspSpringForce = springForce[w];
        out.tireLongitudinalDir = pxkit::FromBullet(longDir[w]);
        out.tireLateralDir = pxkit::FromBullet(latDir[w]);
        out.longitudinalSlip = longSlip[w];
        out.lateralSlip = latSlip[w];
        out.steerAngle = noDrive.getSteerAngle(w);
        // The wheel's pose in the actor's frame: centre moved by the jounce, steered, turned.
        const btVector3 travel = pxkit::ToBullet(wheel.travelDirection);
        // Travel points downwards on a normal wheel, so subtracting it lifts the centre: offset
        // -0.3 with jounce 0.05 gives -0.25.
        const btVector3 centreInMass = pxkit::ToBullet(wheel.wheelCentreOffset) - travel * contact.jounce;
        // The rightmost rotation acts first: the wheel rolls about its X axle, is steered about Y,
        // then is carried from the mass frame into the actor's frame. Swapping the first two would
        // tilt the axle as the wheel rolls.
        const btQuaternion rotation = massLocal.getRotation() * btQuaternion(btVector3(0.0f, 1.0f, 0.0f), out.steerAngle) *
                                      btQuaternion(btVector3(1.0f, 0.0f, 0.0f), dyn.m_Wheels[w].rotationAngle);
        out.localPose = pxkit::FromBullet(btTransform(rotation, massLocal * centreInMass));
    }
}
} // namespace

void PxVehicleUpdates(float timestep, const PxVec3& gravity, const PxVehicleDrivableSurfaceToTireFrictionPairs& pairs,
                      PxU32 nbVehicles, PxVehicleWheels** vehicles, PxVehicleWheelQueryResult* vehicleWheelQueryResults,
                      PxVehicleConcurrentUpdateData*)
{
    // Run this after PxVehicleSuspensionRaycasts, whose results it reads. An unusable timestep,
    // NaN included, returns silently and leaves wheels and results as they were.
    if (!(timestep > 0.0f) || !std::isfinite(timestep) || vehicles == nullptr)
        return;
    // Results run parallel to the vehicles, so a null vehicle leaves its result entry unwritten
    // and does not shift the others.
    for (PxU32 v = 0; v < nbVehicles; ++v)
        if (vehicles[v] != nullptr)
            UpdateVehicle(*vehicles[v], timestep, gravity, pairs,
                          vehicleWheelQueryResults != nullptr ? &vehicleWheelQueryResults[v] : nullptr);
}

// ---- Sprung masses

namespace
{
// Solves the symmetric system a x = b (size 1 to 3); false when singular.
bool SolveSmall(PxU32 n, double a[3][3], double b[3], double x[3])
{
    // Gauss-Jordan elimination with row pivoting, done in place, so a and b are destroyed.
    // Clearing each column above and below the pivot leaves a diagonal matrix, and one division
    // per unknown finishes the job.
    for (PxU32 col = 0; col < n; ++col)
    {
        PxU32 pivot = col;
        for (PxU32 r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // The caller relies on this answer to move on to a smaller set of equations.
        if (std::fabs(a[pivot][col]) < 1e-9)
            return false;
        for (PxU32 c = 0; c < n; ++c)
            std::swap(a[col][c], a[pivot][c]);
        std::swap(b[col], b[pivot]);
        for (PxU32 r = 0; r < n; ++r)
        {
            if (r == col)
                continue;
            const double f = a[r][col] / a[col][col];
            for (PxU32 c = 0; c < n; ++c)
                a[r][c] -= f * a[col][c];
            b[r] -= f * b[col];
        }
    }
    for (PxU32 i = 0; i < n; ++i)
        x[i] = b[i] / a[i][i];
    return true;
}
} // namespace

void PxVehicleComputeSprungMasses(PxU32 nbSprungMasses, const PxVec3* coordinates, const PxVec3& centreOfMass, float totalMass,
                                  PxU32 gravityDirection, float* sprungMasses)
{
    if (nbSprungMasses == 0 || coordinates == nullptr || sprungMasses == nullptr)
        return;
    // Entries past the twentieth are neither read nor written.
    const PxU32 n = std::min(nbSprungMasses, kMaxVehicleWheels);
    // The two axes of the plane normal to gravity.
    const PxU32 axisA = gravityDirection == 0 ? 1u : 0u;
    const PxU32 axisB = gravityDirection == 2 ? 1u : 2u;
    auto component = [](const PxVec3& v, PxU32 axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); };
    // Minimum-norm masses m = Aᵀ (A Aᵀ)⁻¹ b with rows: the sum, and the moments about the centre
    // along each axis; rows that are degenerate for the points (colinear or coincident) are dropped.
    double rows[3][kMaxVehicleWheels];
    for (PxU32 i = 0; i < n; ++i)
    {
        rows[0][i] = 1.0;
        rows[1][i] = component(coordinates[i], axisA) - component(centreOfMass, axisA);
        rows[2][i] = component(coordinates[i], axisB) - component(centreOfMass, axisB);
    }
    // Tried from the fullest set to the weakest; the zeros past each row count are padding. For
    // two wheels at z = 1 and z = -3 with gravity along Y, the x row is all zeros, so the first
    // two sets fail and {0, 2} splits 1000 into 750 and 250. The last set has just the sum, always
    // solves, and shares the mass equally.
    const PxU32 rowSets[4][3] = {{0, 1, 2}, {0, 1, 0}, {0, 2, 0}, {0, 0, 0}};
    const PxU32 rowCounts[4] = {3, 2, 2, 1};
    for (PxU32 set = 0; set < 4; ++set)
    {
        const PxU32 k = rowCounts[set];
        double a[3][3] = {}, b[3] = {}, y[3] = {};
        for (PxU32 r = 0; r < k; ++r)
        {
            for (PxU32 c = 0; c < k; ++c)
                for (PxU32 i = 0; i < n; ++i)
                    a[r][c] += rows[rowSets[set][r]][i] * rows[rowSets[set][c]][i];
            // The masses must add up to the total, and their moments about the centre of mass must
            // cancel.
            b[r] = rowSets[set][r] == 0 ? static_cast<double>(totalMass) : 0.0;
        }
        if (!SolveSmall(k, a, b, y))
            continue;
        for (PxU32 i = 0; i < n; ++i)
        {
            double m = 0.0;
            for (PxU32 r = 0; r < k; ++r)
                m += rows[rowSets[set][r]][i] * y[r];
            sprungMasses[i] = static_cast<float>(m);
        }
        return;
    }
}
