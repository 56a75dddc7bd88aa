#pragma once
// The kit's vehicle library, our own (Bullet's raycast vehicle has another model: its own wheel
// info and a fixed tire friction): no-drive vehicles whose every wheel has its own drive torque,
// brake torque and steer angle, on a dynamic actor of the scene. Included by PxKit.h after the
// scene.
//
// The model:
// - Suspension: each wheel's ray runs along its travel direction from the radius above the wheel
//   centre at full compression, over compression + droop + two radii. The jounce is the
//   compression past the wheel centre offset (the rest point), in [-droop, compression]; the
//   spring pushes with the sprung mass's weight + strength x jounce + damper rate x the jounce
//   speed, never pulls, at the suspension force application point, along the contact normal, so
//   a wheel carrying its sprung mass rests at its rest point. A wheel without a hit is in
//   the air at full droop.
// - Tires: the longitudinal direction is the body's forward (+Z) turned by the steer angle about
//   the travel axis and laid on the contact plane; the lateral direction is the normal cross it.
//   Longitudinal slip = (wheel speed x radius - forward speed) / max(|forward speed|, minimum
//   denominator), lateral slip = atan2(lateral speed, the same denominator), so a vehicle at rest
//   meets a smooth tire instead of a full sideways force at every tremor. The tire force shader
//   turns the slips and the tire load (the suspension force) into forces and a wheel torque; the
//   forces act at the tire force application point. Without a shader a linear tire of the tire
//   data's stiffness, capped by friction x load, stands for it.
// - Wheels: each sub-step integrates the spin with the drive torque, the shader's wheel torque
//   and the damping rate, then the brake torque takes speed off towards 0 (never past it).
// - Sub-steps: the update's step is split into the low count while the forward speed is below
//   the threshold and the high count above it; forces reach the body as impulses per sub-step.
// - Wheel query results are filled at the end of each update, one record per wheel.
// - Batched queries: raycasts queued on the batch are run by execute() through the scene's ray
//   cast with the pre-filter shader over each candidate shape's query filter data; each keeps its
//   closest block in the preallocated result array. A ray queued past the capacity is refused.
// Main thread; never while the scene simulates.

struct PxBatchQueryStatus
{
    enum Enum : PxU8
    {
        ePENDING = 0,
        eSUCCESS = 1,
        eOVERFLOW = 2
    };
};

struct PxRaycastQueryResult
{
    PxRaycastHit block;
    PxRaycastHit* touches = nullptr;
    PxU32 nbTouches = 0;
    void* userData = nullptr;
    PxU8 queryStatus = PxBatchQueryStatus::ePENDING;
    bool hasBlock = false;
};

// The storage a batched query writes into: the caller's, sized for the query's capacity.
struct PxBatchQueryMemory
{
    PxRaycastQueryResult* userRaycastResultBuffer = nullptr;
    PxRaycastHit* userRaycastTouchBuffer = nullptr;
    PxU32 raycastTouchBufferSize = 0;
};

// Asked per candidate shape: none skips it, touch or block keep it.
using PxBatchQueryPreFilterShader = PxQueryHitType::Enum (*)(PxFilterData queryFilterData, PxFilterData objectFilterData,
                                                             const void* constantBlock, PxU32 constantBlockSize,
                                                             PxHitFlags& hitFlags);
using PxBatchQueryPostFilterShader = PxQueryHitType::Enum (*)(PxFilterData queryFilterData, PxFilterData objectFilterData,
                                                              const void* constantBlock, PxU32 constantBlockSize,
                                                              const PxQueryHit& hit);

struct PxBatchQueryDesc
{
    explicit PxBatchQueryDesc(PxU32 maxRaycasts = 0) : maxNbRaycasts(maxRaycasts) {}
    // A capacity, a result buffer and a pre-filter are required.
    bool isValid() const { return maxNbRaycasts > 0 && queryMemory.userRaycastResultBuffer != nullptr; }
    PxU32 maxNbRaycasts;
    PxBatchQueryMemory queryMemory;
    PxBatchQueryPreFilterShader preFilterShader = nullptr;
    PxBatchQueryPostFilterShader postFilterShader = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
};

struct PxKitBatchQueryImpl;

class PxBatchQuery
{
public:
    // Queues a ray (refused, reported, past the capacity); its result slot is the queue position.
    void raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxU16 maxTouchHits = 0,
                 PxHitFlags hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL,
                 const PxQueryFilterData& filterData = PxQueryFilterData(), void* userData = nullptr);
    // Runs the queued rays into the result buffer and empties the queue.
    void execute();
    const PxBatchQueryMemory& getUserMemory() const;
    PxU32 getMaxNbRaycasts() const;
    void release();

    PxKitBatchQueryImpl* m_Impl = nullptr; // layer internals
};

// Null (reported) for an invalid description.
PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc);

// ---------------------------------------------------------------------------------------------
// The library, opened once per physics object.

// False (reported) when already open. The serialization registry is not used.
bool PxInitVehicleSDK(PxPhysics& physics, void* serializationRegistry = nullptr);
void PxCloseVehicleSDK(void* serializationRegistry = nullptr);
bool PxVehicleSDKOpen();

// ---------------------------------------------------------------------------------------------
// Surfaces and tires

struct PxVehicleDrivableSurfaceType
{
    enum : PxU32
    {
        eSURFACE_TYPE_UNKNOWN = 0xffffffffu
    };
    PxU32 mType = 0;
};

// The friction of each tire type on each surface type; a hit shape's first material gives its
// surface type (a material not in the table, or none, gives the type of the null entry when the
// table has one, else the first type). New pairs have friction 1.
class PxVehicleDrivableSurfaceToTireFrictionPairs
{
public:
    // Null (reported) for zero types.
    static PxVehicleDrivableSurfaceToTireFrictionPairs* allocate(PxU32 maxNbTireTypes, PxU32 maxNbSurfaceTypes);
    void setup(PxU32 nbTireTypes, PxU32 nbSurfaceTypes, const PxMaterial** drivableSurfaceMaterials,
               const PxVehicleDrivableSurfaceType* drivableSurfaceTypes);
    // Out-of-range indices or a negative or non-finite friction are refused (reported).
    void setTypePairFriction(PxU32 surfaceType, PxU32 tireType, float value);
    float getTypePairFriction(PxU32 surfaceType, PxU32 tireType) const;
    PxU32 getNbSurfaceTypes() const { return m_NbSurfaceTypes; }
    PxU32 getNbTireTypes() const { return m_NbTireTypes; }
    // The surface type of a material (see above).
    PxU32 getSurfaceType(const PxMaterial* material) const;
    void release();

    // Layer internals (allocate makes them).
    PxU32 m_MaxNbTireTypes = 0;
    PxU32 m_MaxNbSurfaceTypes = 0;
    PxU32 m_NbTireTypes = 0;
    PxU32 m_NbSurfaceTypes = 0;
    const PxMaterial** m_Materials = nullptr;
    PxU32* m_SurfaceTypes = nullptr;
    float* m_Friction = nullptr; // surface-major
};

// ---------------------------------------------------------------------------------------------
// Wheel data

struct PxVehicleSuspensionData
{
    float mSpringStrength = 0.0f;
    float mSpringDamperRate = 0.0f;
    float mMaxCompression = 0.3f;
    float mMaxDroop = 0.1f;
    float mSprungMass = 0.0f;
    float mCamberAtRest = 0.0f;
    float mCamberAtMaxCompression = 0.0f;
    float mCamberAtMaxDroop = 0.0f;
};

struct PxVehicleWheelData
{
    float mRadius = 0.0f;
    float mWidth = 0.0f;
    float mMass = 20.0f;
    float mMOI = 0.0f;
    float mDampingRate = 0.25f;
    float mMaxBrakeTorque = 1500.0f;
    float mMaxHandBrakeTorque = 0.0f;
    float mMaxSteer = 0.0f;
    float mToeAngle = 0.0f;
};

struct PxVehicleTireData
{
    float mLatStiffX = 2.0f;
    float mLatStiffY = 17.90493f;
    float mLongitudinalStiffnessPerUnitGravity = 1000.0f;
    float mCamberStiffnessPerUnitGravity = 5.729578f;
    float mFrictionVsSlipGraph[3][2] = {{0.0f, 1.0f}, {0.1f, 1.0f}, {1.0f, 1.0f}};
    PxU32 mType = 0;
};

// The tire force callback: shader data, the tire's friction on its surface, the two slips,
// camber, wheel speed, radius and its inverse, the rest and normalised loads, the load, gravity
// and its inverse in; wheel torque, longitudinal and lateral force and aligning moment out.
using PxVehicleComputeTireForce = void (*)(const void* shaderData, float tireFriction, float longSlip, float latSlip,
                                           float camber, float wheelOmega, float wheelRadius, float recipWheelRadius,
                                           float restTireLoad, float normalisedTireLoad, float tireLoad, float gravity,
                                           float recipGravity, float& wheelTorque, float& tireLongForceMag,
                                           float& tireLatForceMag, float& tireAlignMoment);

struct PxKitWheelSim
{
    PxVehicleSuspensionData suspension;
    PxVehicleWheelData wheel;
    PxVehicleTireData tire;
    PxVec3 travelDirection{0.0f, -1.0f, 0.0f};
    PxVec3 wheelCentreOffset;
    PxVec3 suspForceAppPointOffset;
    PxVec3 tireForceAppPointOffset;
    PxFilterData queryFilterData;
    int32_t shapeMapping = -1;
    bool disabled = false;
};

// Per-wheel set-up of a vehicle, in the body's centre-of-mass frame.
class PxVehicleWheelsSimData
{
public:
    // Null (reported) for more than 20 wheels or none. Wheels start enabled with default data.
    static PxVehicleWheelsSimData* allocate(PxU32 nbWheels);
    void free();
    PxU32 getNbWheels() const { return m_NbWheels; }
    // Every wheel's data of src into this (same count), and one wheel's.
    PxVehicleWheelsSimData& operator=(const PxVehicleWheelsSimData& src);
    void copy(const PxVehicleWheelsSimData& src, PxU32 srcWheel, PxU32 trgWheel);

    void setSuspensionData(PxU32 id, const PxVehicleSuspensionData& data);
    const PxVehicleSuspensionData& getSuspensionData(PxU32 id) const;
    void setWheelData(PxU32 id, const PxVehicleWheelData& data);
    const PxVehicleWheelData& getWheelData(PxU32 id) const;
    void setTireData(PxU32 id, const PxVehicleTireData& data);
    const PxVehicleTireData& getTireData(PxU32 id) const;
    void setSuspTravelDirection(PxU32 id, const PxVec3& dir);
    const PxVec3& getSuspTravelDirection(PxU32 id) const;
    void setWheelCentreOffset(PxU32 id, const PxVec3& offset);
    const PxVec3& getWheelCentreOffset(PxU32 id) const;
    void setSuspForceAppPointOffset(PxU32 id, const PxVec3& offset);
    const PxVec3& getSuspForceAppPointOffset(PxU32 id) const;
    void setTireForceAppPointOffset(PxU32 id, const PxVec3& offset);
    const PxVec3& getTireForceAppPointOffset(PxU32 id) const;
    // Recorded only: the wheels have no shapes of their own here.
    void setWheelShapeMapping(PxU32 id, int32_t shapeId);
    int32_t getWheelShapeMapping(PxU32 id) const;
    void setSceneQueryFilterData(PxU32 id, const PxFilterData& data);
    const PxFilterData& getSceneQueryFilterData(PxU32 id) const;
    // Refused (reported) unless the threshold is positive and both counts are at least 1.
    void setSubStepCount(float thresholdLongitudinalSpeed, PxU32 lowForwardSpeedSubStepCount,
                         PxU32 highForwardSpeedSubStepCount);
    float getSubStepThresholdSpeed() const { return m_SubStepThreshold; }
    PxU32 getLowForwardSpeedSubStepCount() const { return m_LowSubSteps; }
    PxU32 getHighForwardSpeedSubStepCount() const { return m_HighSubSteps; }
    void setMinLongSlipDenominator(float minLongSlipDenominator);
    float getMinLongSlipDenominator() const { return m_MinLongSlipDenominator; }
    void disableWheel(PxU32 wheel);
    void enableWheel(PxU32 wheel);
    bool getIsWheelDisabled(PxU32 wheel) const;

    // Layer internals (allocate makes them).
    PxKitWheelSim* m_Wheels = nullptr;
    PxU32 m_NbWheels = 0;
    float m_SubStepThreshold = 5.0f;
    PxU32 m_LowSubSteps = 3;
    PxU32 m_HighSubSteps = 1;
    float m_MinLongSlipDenominator = 4.0f;
};

struct PxKitWheelDyn
{
    void* userData = nullptr;
    float rotationSpeed = 0.0f;
    float rotationAngle = 0.0f;
    const void* tireForceShaderData = nullptr;
    float jounce = 0.0f;
    // The wheel's ray result of the last suspension raycasts (null: none yet).
    const PxRaycastQueryResult* raycast = nullptr;
};

// Per-wheel state of a vehicle.
class PxVehicleWheelsDynData
{
public:
    PxU32 getNbWheels() const { return m_NbWheels; }
    void setUserData(PxU32 wheel, void* userData);
    void* getUserData(PxU32 wheel) const;
    void setWheelRotationSpeed(PxU32 wheel, float speed);
    float getWheelRotationSpeed(PxU32 wheel) const;
    void setWheelRotationAngle(PxU32 wheel, float angle);
    float getWheelRotationAngle(PxU32 wheel) const;
    void setTireForceShaderData(PxU32 wheel, const void* data);
    const void* getTireForceShaderData(PxU32 wheel) const;
    void setTireForceShaderFunction(PxVehicleComputeTireForce shader) { m_Shader = shader; }
    PxVehicleComputeTireForce getTireForceShaderFunction() const { return m_Shader; }
    void setToRestState();

    PxKitWheelDyn* m_Wheels = nullptr; // layer internals
    PxU32 m_NbWheels = 0;
    PxVehicleComputeTireForce m_Shader = nullptr;
};

class PxRigidDynamic;

class PxVehicleWheels
{
public:
    PxU32 getNbWheels() const { return mWheelsSimData.getNbWheels(); }
    PxRigidDynamic* getRigidDynamicActor() const { return mActor; }
    // The forward speed of the actor (along its +Z) in world units per second.
    float computeForwardSpeed() const;

    PxVehicleWheelsSimData& mWheelsSimData;
    PxVehicleWheelsDynData mWheelsDynData;

protected:
    explicit PxVehicleWheels(PxVehicleWheelsSimData& simData) : mWheelsSimData(simData) {}
    ~PxVehicleWheels() = default;
    PxRigidDynamic* mActor = nullptr;
};

// A vehicle whose every wheel has its own drive torque, brake torque and steer angle (radians).
class PxVehicleNoDrive : public PxVehicleWheels
{
public:
    // Null (reported) for no wheels or more than 20.
    static PxVehicleNoDrive* allocate(PxU32 nbWheels);
    void free();
    // Copies the wheels' data (same count) and takes the actor; false (reported) without the
    // library open, without an actor or for another wheel count.
    bool setup(PxPhysics* physics, PxRigidDynamic* vehActor, const PxVehicleWheelsSimData& wheelsData);
    // Wheels still, torques and steer 0, no raycast result.
    void setToRestState();
    void setDriveTorque(PxU32 id, float driveTorque);
    void setBrakeTorque(PxU32 id, float brakeTorque);
    void setSteerAngle(PxU32 id, float steerAngle);
    float getDriveTorque(PxU32 id) const;
    float getBrakeTorque(PxU32 id) const;
    float getSteerAngle(PxU32 id) const;

    float* m_Controls = nullptr; // layer internals: drive, brake, steer per wheel

private:
    explicit PxVehicleNoDrive(PxVehicleWheelsSimData& simData) : PxVehicleWheels(simData) {}
};

// What the update tells of one wheel.
struct PxWheelQueryResult
{
    PxVec3 suspLineStart;
    PxVec3 suspLineDir;
    float suspLineLength = 0.0f;
    bool isInAir = true;
    PxRigidActor* tireContactActor = nullptr;
    PxShape* tireContactShape = nullptr;
    const PxMaterial* tireSurfaceMaterial = nullptr;
    PxU32 tireSurfaceType = PxVehicleDrivableSurfaceType::eSURFACE_TYPE_UNKNOWN;
    PxVec3 tireContactPoint;
    PxVec3 tireContactNormal;
    float tireFriction = 0.0f;
    float suspJounce = 0.0f;
    float suspSpringForce = 0.0f;
    PxVec3 tireLongitudinalDir;
    PxVec3 tireLateralDir;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    float steerAngle = 0.0f;
    PxTransform localPose;
};

struct PxVehicleWheelQueryResult
{
    PxWheelQueryResult* wheelQueryResults = nullptr;
    PxU32 nbWheelQueryResults = 0;
};

struct PxVehicleConcurrentUpdateData;

// Queues and runs one ray per wheel of each vehicle (disabled wheels take their slot with no ray);
// a vehicle takes its wheel count rounded up to 4 result slots. Vehicles past the slots get no
// rays (reported). vehiclesToRaycast (may be null) selects vehicles.
void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleWheels** vehicles,
                                 PxU32 nbSceneQueryResults, PxRaycastQueryResult* sceneQueryResults,
                                 const bool* vehiclesToRaycast = nullptr);

// Advances every vehicle by the step (see the model above); the query results (may be null)
// take one record per wheel.
void PxVehicleUpdates(float timestep, const PxVec3& gravity,
                      const PxVehicleDrivableSurfaceToTireFrictionPairs& vehicleDrivableSurfaceToTireFrictionPairs,
                      PxU32 nbVehicles, PxVehicleWheels** vehicles, PxVehicleWheelQueryResult* vehicleWheelQueryResults,
                      PxVehicleConcurrentUpdateData* vehicleConcurrentUpdates = nullptr);

// The masses above each of up to 20 points that together hold totalMass at the centre of mass:
// the least-squares split that balances the moments about the centre, in the plane normal to
// the gravity axis (0 x, 1 y, 2 z). Results may be negative for points that do not surround it.
void PxVehicleComputeSprungMasses(PxU32 nbSprungMasses, const PxVec3* sprungMassCoordinates, const PxVec3& centreOfMass,
                                  float totalMass, PxU32 gravityDirection, float* sprungMasses);
