/*
 * Keeps the 2D physics tuning in plain members and passes it on by two routes. ApplyGravity and
 * ApplyTunables push gravity and the solver tunables into the engine, while the switches, colours
 * and collision matrix stay here to be read through the getters. Stored values enter through
 * Transfer, which bypasses the setters, so CheckConsistency and AwakeFromLoad are overridden to
 * deal with them after a load.
 */
#pragma once
// The project-wide 2D physics settings (manager slot 16): gravity, the solver's iteration counts,
// the engine tunables, the query and callback switches, the 32-layer collision matrix and the
// display settings only scripts touch. Its class initialisation makes the 2D world and installs
// the module's two player-loop hooks. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class PhysicsMaterial2D;

// Equals the number of bits in one uint32_t matrix row. Raising it would also need a wider row
// type, because a layer is both a row index and a bit position.
inline constexpr int32_t kPhysics2DLayerCount = 32;

class Physics2DSettings : public GlobalGameManager
{
public:
    Physics2DSettings(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static void InitializeClass();
    static void CleanupClass();

    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity);
    int32_t GetVelocityIterations() const { return m_VelocityIterations; }
    int32_t GetPositionIterations() const { return m_PositionIterations; }
    void SetVelocityIterations(int32_t count);
    void SetPositionIterations(int32_t count);

    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    float GetMaxLinearCorrection() const { return m_MaxLinearCorrection; }
    float GetMaxAngularCorrection() const { return m_MaxAngularCorrection; }
    float GetMaxTranslationSpeed() const { return m_MaxTranslationSpeed; }
    float GetMaxRotationSpeed() const { return m_MaxRotationSpeed; }
    float GetMinPenetrationForPenalty() const { return m_MinPenetrationForPenalty; }
    float GetBaumgarteScale() const { return m_BaumgarteScale; }
    float GetBaumgarteTimeOfImpactScale() const { return m_BaumgarteTimeOfImpactScale; }
    float GetTimeToSleep() const { return m_TimeToSleep; }
    float GetLinearSleepTolerance() const { return m_LinearSleepTolerance; }
    float GetAngularSleepTolerance() const { return m_AngularSleepTolerance; }
    // The members are the stored copy of the tunables, while the solver works from the engine's
    // globals. A member written directly would therefore not affect the simulation until
    // ApplyTunables copies it.
    void SetVelocityThreshold(float value);
    void SetMaxLinearCorrection(float value);
    void SetMaxAngularCorrection(float value);
    void SetMaxTranslationSpeed(float value);
    void SetMaxRotationSpeed(float value);
    void SetMinPenetrationForPenalty(float value);
    void SetBaumgarteScale(float value);
    void SetBaumgarteTimeOfImpactScale(float value);
    void SetTimeToSleep(float value);
    void SetLinearSleepTolerance(float value);
    void SetAngularSleepTolerance(float value);

    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    // These switches are stored and nothing more: no engine state is touched, so the new value
    // counts from the next time somebody reads it.
    void SetQueriesHitTriggers(bool on) { m_QueriesHitTriggers = on; }
    void SetQueriesStartInColliders(bool on) { m_QueriesStartInColliders = on; }
    void SetChangeStopsCallbacks(bool on) { m_ChangeStopsCallbacks = on; }

    bool GetAlwaysShowColliders() const { return m_AlwaysShowColliders; }
    bool GetShowColliderSleep() const { return m_ShowColliderSleep; }
    bool GetShowColliderContacts() const { return m_ShowColliderContacts; }
    bool GetShowColliderAABB() const { return m_ShowColliderAABB; }
    float GetContactArrowScale() const { return m_ContactArrowScale; }
    void SetAlwaysShowColliders(bool on) { m_AlwaysShowColliders = on; }
    void SetShowColliderSleep(bool on) { m_ShowColliderSleep = on; }
    void SetShowColliderContacts(bool on) { m_ShowColliderContacts = on; }
    void SetShowColliderAABB(bool on) { m_ShowColliderAABB = on; }
    void SetContactArrowScale(float scale);
    const ColorRGBAf& GetColliderAwakeColor() const { return m_ColliderAwakeColor; }
    const ColorRGBAf& GetColliderAsleepColor() const { return m_ColliderAsleepColor; }
    const ColorRGBAf& GetColliderContactColor() const { return m_ColliderContactColor; }
    const ColorRGBAf& GetColliderAABBColor() const { return m_ColliderAABBColor; }
    void SetColliderAwakeColor(const ColorRGBAf& color) { m_ColliderAwakeColor = color; }
    void SetColliderAsleepColor(const ColorRGBAf& color) { m_ColliderAsleepColor = color; }
    void SetColliderContactColor(const ColorRGBAf& color) { m_ColliderContactColor = color; }
    void SetColliderAABBColor(const ColorRGBAf& color) { m_ColliderAABBColor = color; }

    PPtr<PhysicsMaterial2D> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<PhysicsMaterial2D> material) { m_DefaultMaterial = material; }

    // The layer collision matrix: bit j of row i set means layers i and j collide.
    void IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore);
    // Ignoring is the opposite sense of the stored bit, which is set when two layers collide. A
    // pair also occupies two places: layers 3 and 8 are bit 8 of row 3 and bit 3 of row 8, and
    // both must agree.
    bool GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const;
    void SetLayerCollisionMask(int32_t layer, uint32_t mask);
    uint32_t GetLayerCollisionMask(int32_t layer) const;
    // Hands out the live array, not a snapshot: later edits show through the reference, which must
    // not outlive the settings object.
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    // Writes gravity into the world, waking what a non-zero gravity moves; copies the tunables
    // into the engine's globals.
    void ApplyGravity();
    void ApplyTunables();

    static TypeRecord s_TypeRecord;

private:
    void PadLayerCollisionMatrix();

    // Refers to nothing until a material is assigned, so readers must cope with a null reference.
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    Vector2f m_Gravity{0.0f, -9.81f};
    int32_t m_VelocityIterations = 8;
    int32_t m_PositionIterations = 3;
    // In Box2D, contacts closing more slowly than this are treated as inelastic, which keeps
    // resting bodies from jittering on small bounces.
    float m_VelocityThreshold = 1.0f;
    float m_MaxLinearCorrection = 0.2f;
    // In degrees, whereas Box2D's own angular limits are in radians: 8 degrees is about 0.14.
    float m_MaxAngularCorrection = 8.0f;
    float m_MaxTranslationSpeed = 100.0f;
    float m_MaxRotationSpeed = 360.0f;
    float m_MinPenetrationForPenalty = 0.01f;
    // The share of an overlap that Box2D removes in one position pass, capped by the maximum
    // linear correction. With the defaults, an excess of 0.5 is reduced by 0.1, while an excess of
    // 2 would ask for 0.4 and is held to 0.2. Values near 1 tend to overshoot.
    float m_BaumgarteScale = 0.2f;
    float m_BaumgarteTimeOfImpactScale = 0.75f;
    // How many seconds a body must stay below both the linear and the angular tolerance before
    // Box2D lets it sleep. One faster step starts the count again.
    float m_TimeToSleep = 0.5f;
    float m_LinearSleepTolerance = 0.01f;
    float m_AngularSleepTolerance = 2.0f;
    bool m_QueriesHitTriggers = true;
    bool m_QueriesStartInColliders = true;
    bool m_ChangeStopsCallbacks = false;
    bool m_AlwaysShowColliders = false;
    bool m_ShowColliderSleep = true;
    bool m_ShowColliderContacts = false;
    bool m_ShowColliderAABB = false;
    float m_ContactArrowScale = 0.2f;
    // Unlike the fields above, the four colours have no default in their declarations.
    ColorRGBAf m_ColliderAwakeColor;
    ColorRGBAf m_ColliderAsleepColor;
    ColorRGBAf m_ColliderContactColor;
    ColorRGBAf m_ColliderAABBColor;
    // One row per layer. The initialiser passes just a memory label, so the array starts without
    // rows and must be filled to 32 before a layer number may index it.
    dynamic_array<uint32_t> m_LayerCollisionMatrix{kMemPhysics2D};
};

// The manager in slot 16, or null.
Physics2DSettings* GetPhysics2DSettings();
