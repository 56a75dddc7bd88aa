/*
 * Holds the 2D physics settings and pushes them into the engine: gravity goes to the world, the
 * solver tunables to Box2D's global variables. Values arrive from Reset, from loading or from a
 * setter, are limited by the setters or by CheckConsistency, and take effect through ApplyGravity
 * and ApplyTunables. Angles are kept in degrees and converted to radians only when pushed. The
 * layer matrix stays here as one 32-bit row per layer, where a set bit means that the two layers
 * collide. Class setup and cleanup also start and shut down the 2D physics module.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics2D/Engine/Common/b2Settings.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <type_traits>

namespace
{
// Files of version 1 used other names for the two query flags; Transfer picks the names by this
// version.
constexpr int kPhysics2DSettingsVersion = 2;
// Keeps the tunables above zero: a stored or assigned 0 becomes 0.0001.
constexpr float kTunableMin = 0.0001f;
constexpr float kTunableMax = 1000000.0f;
constexpr float kDegreesToRadians = 0.017453292f;

float ClampTo(float value, float low, float high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

bool IsLayer(int32_t layer)
{
    // The unsigned cast lets one comparison reject negative layers too, as -1 becomes 4294967295.
    return static_cast<uint32_t>(layer) < static_cast<uint32_t>(kPhysics2DLayerCount);
}

void LayerError(const char* call)
{
    const core::string text =
        Format("Failed %s : layer numbers must be between 0 and %d", call, kPhysics2DLayerCount - 1);
    ReportLogMessage(text, 0, "", 0, kLogModeError, 0, 0, 0);
}
} // namespace

TypeRecord Physics2DSettings::s_TypeRecord{};

Physics2DSettings::Physics2DSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

void Physics2DSettings::Reset()
{
    GlobalGameManager::Reset();
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    m_AlwaysShowColliders = false;
    m_ShowColliderSleep = true;
    m_ShowColliderContacts = false;
    m_ShowColliderAABB = false;
    m_ContactArrowScale = 0.2f;
    m_ColliderAwakeColor = ColorRGBAf(0.5686275f, 0.95686275f, 0.54509807f, 0.7529412f);
    m_ColliderAsleepColor = ColorRGBAf(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 92.0f / 255.0f);
    m_ColliderContactColor = ColorRGBAf(1.0f, 0.0f, 1.0f, 0.6862745f);
    m_ColliderAABBColor = ColorRGBAf(1.0f, 1.0f, 0.0f, 0.2509804f);
    // Pushed at once so the engine globals match the defaults even before anything is loaded.
    // Gravity waits for AwakeFromLoad or SetGravity.
    ApplyTunables();
    // Resizing sets only newly added rows, so the loop then writes every row. All bits set means
    // that every pair of layers collides.
    m_LayerCollisionMatrix.resize_initialized(kPhysics2DLayerCount, 0u);
    for (uint32_t& row : m_LayerCollisionMatrix)
        row = 0xFFFFFFFFu;
}

// Loading changes only the members, so the engine is brought up to date here. Applying gravity may
// also wake sleeping bodies.
void Physics2DSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    ApplyGravity();
    ApplyTunables();
}

// Brings loaded values into the ranges the setters enforce. It changes only the members; the
// engine sees the result at the next ApplyTunables.
void Physics2DSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    if (m_VelocityIterations < 1)
        m_VelocityIterations = 1;
    if (m_PositionIterations < 1)
        m_PositionIterations = 1;
    // Pointers to the members let one loop limit the ten values that share a range. The
    // penetration and arrow scale values follow separately because their upper limit is 1.
    float* tunables[] = {&m_VelocityThreshold,    &m_MaxLinearCorrection, &m_MaxAngularCorrection,
                         &m_MaxTranslationSpeed,  &m_MaxRotationSpeed,    &m_BaumgarteScale,
                         &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep,  &m_LinearSleepTolerance,
                         &m_AngularSleepTolerance};
    for (float* value : tunables)
        *value = ClampTo(*value, kTunableMin, kTunableMax);
    m_MinPenetrationForPenalty = ClampTo(m_MinPenetrationForPenalty, kTunableMin, 1.0f);
    m_ContactArrowScale = ClampTo(m_ContactArrowScale, 0.1f, 1.0f);
}

// Rows 0..31 are read by every layer query and the contact filter: stored matrices with fewer
// rows are filled up with rows that collide with everything.
void Physics2DSettings::PadLayerCollisionMatrix()
{
    while (m_LayerCollisionMatrix.size() < static_cast<size_t>(kPhysics2DLayerCount))
        m_LayerCollisionMatrix.push_back(0xFFFFFFFFu);
}

// The collider display options and colors are not transferred, so loading leaves them as they
// were.
template <typename TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kPhysics2DSettingsVersion);
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    // Only SafeReadTransfer is asked for the file's version, and if constexpr keeps that call out
    // of the other instantiations, which use the current names. For a version 1 file,
    // m_QueriesHitTriggers is read from "m_RaycastsHitTriggers".
    bool oldNames = false;
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        oldNames = transfer.IsFileVersionAtMost(1);
    transfer.Transfer(m_QueriesHitTriggers, oldNames ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
    transfer.Transfer(m_QueriesStartInColliders,
                      oldNames ? "m_RaycastsStartInColliders" : "m_QueriesStartInColliders");
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks", kMetaFlagAlignBytes);
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    // Needed only after reading: a stored matrix of 20 rows gets 12 more, so that indexing by any
    // valid layer stays in bounds.
    if constexpr (TransferFunction::IsReading())
        PadLayerCollisionMatrix();
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Physics2DSettings, "Physics2DSettings")

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    m_Gravity = gravity;
    ApplyGravity();
}

void Physics2DSettings::SetVelocityIterations(int32_t count)
{
    // Zero or a negative count becomes 1. The count is kept in the member only; no engine global
    // is written, unlike for the tunables.
    m_VelocityIterations = count < 1 ? 1 : count;
}

void Physics2DSettings::SetPositionIterations(int32_t count)
{
    m_PositionIterations = count < 1 ? 1 : count;
}

// Defines one setter per tunable, pasting Name into both the method and the member. The upper
// limit is a parameter because MinPenetrationForPenalty stops at 1. Each setter pushes the whole
// set again, which keeps derived values such as the squares in step: SetMaxTranslationSpeed(50)
// also makes the squared limit 2500.
#define PHYSICS2D_TUNABLE_SETTER(Name, High)                                                                \
    void Physics2DSettings::Set##Name(float value)                                                           \
    {                                                                                                        \
        m_##Name = ClampTo(value, kTunableMin, High);                                                        \
        ApplyTunables();                                                                                     \
    }
PHYSICS2D_TUNABLE_SETTER(VelocityThreshold, kTunableMax)
PHYSICS2D_TUNABLE_SETTER(MaxLinearCorrection, kTunableMax)
PHYSICS2D_TUNABLE_SETTER(MaxAngularCorrection, kTunableMax)
PHYSICS2D_TUNABLE_SETTER(MaxTranslationSpeed, kTunableMax)
PHYSICS2D_TUNABLE_SETTER(MaxRotationSpeed, kTunableMax)
PHYSICS2D_TUNABLE_SETTER(MinPenetrationForPenalty, 1.0f)
PHYSICS2D_TUNABLE_SETTER(BaumgarteScale, kTunableMax)
PHYSICS2D_TUNABLE_SETTER(BaumgarteTimeOfImpactScale, kTunableMax)
PHYSICS2D_TUNABLE_SETTER(TimeToSleep, kTunableMax)
PHYSICS2D_TUNABLE_SETTER(LinearSleepTolerance, kTunableMax)
PHYSICS2D_TUNABLE_SETTER(AngularSleepTolerance, kTunableMax)
#undef PHYSICS2D_TUNABLE_SETTER

void Physics2DSettings::SetContactArrowScale(float scale)
{
    m_ContactArrowScale = ClampTo(scale, 0.1f, 1.0f);
}

// Does nothing without a world; the value then just stays in the member. Box2D does not integrate
// sleeping bodies, so without the wake-up a resting body would ignore the new gravity until
// something else disturbed it.
void Physics2DSettings::ApplyGravity()
{
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
    // Zero gravity pulls on nothing, so sleeping bodies are left asleep.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    // Static and kinematic bodies do not respond to gravity, and neither does a dynamic body with
    // a gravity scale of 0, so these are not woken.
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f)
            body->SetAwake(true);
}

// The targets are globals, so the values hold for every world in the process. The default angular
// correction of 8 degrees becomes about 0.14 radians.
void Physics2DSettings::ApplyTunables()
{
    b2_velocityThreshold = m_VelocityThreshold;
    b2_maxLinearCorrection = m_MaxLinearCorrection;
    b2_maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    b2_maxTranslation = m_MaxTranslationSpeed;
    // The squares are stored beside their limits so the solver can compare squared lengths without
    // a root; each must change together with its limit.
    b2_maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    b2_maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
    // Squares the value already converted to radians: 360 degrees gives about 6.283, and the
    // square about 39.48. Squaring the member would give degrees.
    b2_maxRotationSquared = b2_maxRotation * b2_maxRotation;
    b2_polygonRadius = m_MinPenetrationForPenalty;
    b2_baumgarte = m_BaumgarteScale;
    b2_toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    b2_timeToSleep = m_TimeToSleep;
    b2_linearSleepTolerance = m_LinearSleepTolerance;
    b2_angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;
}

// Changes both rows so that the pair reads the same in either order. A layer outside the range is
// reported and leaves the matrix as it was.
void Physics2DSettings::IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore)
{
    if (!IsLayer(layerA) || !IsLayer(layerB))
    {
        LayerError("IgnoreLayerCollision");
        return;
    }
    if (ignore)
    {
        // For layers 3 and 5, row 3 loses bit 5 (0x20) and row 5 loses bit 3 (0x08). With two
        // equal layers, both statements clear the same bit.
        m_LayerCollisionMatrix[layerA] &= ~(1u << layerB);
        m_LayerCollisionMatrix[layerB] &= ~(1u << layerA);
    }
    else
    {
        m_LayerCollisionMatrix[layerA] |= 1u << layerB;
        m_LayerCollisionMatrix[layerB] |= 1u << layerA;
    }
}

// Looks only at the row of layerA. Pairs set through IgnoreLayerCollision give the same answer in
// either order, but a mask set for a single row may not.
bool Physics2DSettings::GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const
{
    if (!IsLayer(layerA) || !IsLayer(layerB))
    {
        LayerError("GetIgnoreLayerCollision");
        // A bad layer is answered as not ignored, in line with the full mask that
        // GetLayerCollisionMask returns for one.
        return false;
    }
    return (m_LayerCollisionMatrix[layerA] & (1u << layerB)) == 0;
}

// Replaces one whole row and does not mirror it: a mask of 0 for layer 2 leaves bit 2 set in the
// other rows that had it.
void Physics2DSettings::SetLayerCollisionMask(int32_t layer, uint32_t mask)
{
    if (!IsLayer(layer))
    {
        LayerError("SetLayerCollisionMask");
        return;
    }
    m_LayerCollisionMatrix[layer] = mask;
}

uint32_t Physics2DSettings::GetLayerCollisionMask(int32_t layer) const
{
    if (!IsLayer(layer))
    {
        LayerError("GetLayerCollisionMask");
        return 0xFFFFFFFFu;
    }
    return m_LayerCollisionMatrix[layer];
}

void Physics2DSettings::InitializeClass()
{
    // Lets data stored under the older name load into m_ChangeStopsCallbacks. Unlike the query
    // flags, this rename does not depend on the file version.
    RegisterRenamedFieldForDescendants("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    InitializePhysics2D();
}

void Physics2DSettings::CleanupClass()
{
    ShutdownPhysics2D();
}

Physics2DSettings* GetPhysics2DSettings()
{
    // The context hands back a plain Object, so its type is checked before the cast. An empty slot
    // or an object of another type gives null, which callers must expect.
    Object* manager = GetManagerFromContext(kManagerPhysics2DSettings);
    return manager != nullptr && manager->IsDerivedFrom(*TypeOf<Physics2DSettings>())
               ? static_cast<Physics2DSettings*>(manager)
               : nullptr;
}
