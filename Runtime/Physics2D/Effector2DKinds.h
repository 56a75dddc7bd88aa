/*
 * Declares the five kinds on top of the shared effector base, each as a set of tuning values plus
 * the overrides that the contact hooks and the per-step work call. Control enters a kind at two
 * points: when one of its contacts begins, where only the platform and the surface do anything,
 * and in UpdateEffector, which the platform leaves empty. The other four answer true to
 * TracksContacts, because their per-step work starts from the contacts the base has recorded. A
 * setter written inline only stores its value, clamped if it is a float; it wakes no body and
 * re-filters no contact.
 */
#pragma once
// The five effector kinds. Area, buoyancy and point effectors are meant for trigger colliders and
// push the dynamic bodies touching them once per step; the platform and surface effectors are
// meant for solid colliders: the platform decides at each contact's beginning whether it passes
// through or which friction and bounce it keeps, the surface drives touching bodies along its
// tangent once per step. Every force made in the per-step work acts in the next world step;
// drags change velocities at once. Main thread only.
#include "Runtime/Physics2D/Effector2D.h"

// What every kind declares: construction, its type, the loaded-data check, defaults and transfers.
#define EFFECTOR2D_KIND_BODY(Class)                                                                         \
    Class(MemoryLabel label, ObjectCreationMode mode) : Effector2D(label, mode) {}                           \
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }                              \
    void CheckConsistency() override;                                                                        \
    void Reset() override;                                                                                   \
    template <typename TransferFunction>                                                                     \
    void Transfer(TransferFunction& transfer);                                                               \
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();                                                                      \
    static TypeRecord s_TypeRecord;

// Forward declarations are enough, since the submerged-area functions take these types only by
// reference or pointer; a caller needs the engine's own headers.
struct b2MassData;
struct b2Transform;
struct b2Vec2;

// Gives each touched body the same force along one angle. The magnitude is the base value plus one
// random draw per step times the variation, so 10 with a variation of 5 lands between 10 and 15. A
// body touched through two of the effector's colliders has two records but still gets a single
// push.
class AreaEffector2D : public Effector2D
{
public:
    // The macro holds no access label, so it must stand in the public section. Its constructor
    // only forwards to the base, which leaves the starting values to the member initialisers
    // below.
    EFFECTOR2D_KIND_BODY(AreaEffector2D)
    static void InitializeClass();

    void OnContactBegin(EffectorContact&) override {}
    void OnContactPreSolve(EffectorContact&) override {}
    // Draws from m_Random only in a step in which something is touched, so an effector that idled
    // for many steps still begins with the first number of its sequence.
    void UpdateEffector(float timeStep) override;
    bool TracksContacts() const override { return true; }
    bool DesignedForTrigger() const override { return true; }
    bool DesignedForNonTrigger() const override { return false; }

    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    void SetUseGlobalAngle(bool on) { m_UseGlobalAngle = on; }
    float GetForceAngle() const { return m_ForceAngle; }
    // Clamped, not wrapped: 720 becomes 359.9999 rather than 0, and NaN becomes -359.9999.
    void SetForceAngle(float degrees) { m_ForceAngle = ClampEffector2D(degrees, -kEffector2DMaxAngle, kEffector2DMaxAngle); }
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float value) { m_ForceMagnitude = ClampEffector2D(value, -kEffector2DMaxValue, kEffector2DMaxValue); }
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float value) { m_ForceVariation = ClampEffector2D(value, -kEffector2DMaxValue, kEffector2DMaxValue); }
    int32_t GetForceTarget() const { return m_ForceTarget; }
    // Keeps any integer. An out-of-range target such as 5 survives here and becomes 0 only when
    // CheckConsistency runs.
    void SetForceTarget(int32_t target) { m_ForceTarget = target; }
    float GetDrag() const { return m_Drag; }
    // A negative or NaN drag becomes 0. Velocities are multiplied by 1 / (1 + drag * timeStep), so
    // a drag of 0 or more can slow a body but can neither speed it up nor turn it round.
    void SetDrag(float drag) { m_Drag = ClampEffector2D(drag, 0.0f, kEffector2DMaxValue); }
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag) { m_AngularDrag = ClampEffector2D(drag, 0.0f, kEffector2DMaxValue); }

private:
    // Off means the angle turns with the effector's own rotation. Version 1 data knew world angles
    // only, so reading it switches this on.
    bool m_UseGlobalAngle = false;
    float m_ForceAngle = 0.0f;
    float m_ForceMagnitude = 10.0f;
    float m_ForceVariation = 0.0f;
    // 0 pushes at the body's centre of mass, which causes no spin; 1 pushes at the centre of the
    // touching collider's bounds, which can turn the body.
    int32_t m_ForceTarget = 0;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
    // Each effector owns its state and all start from the same seed, so two effectors that have
    // drawn equally often get equal numbers.
    Effector2DRandom m_Random;
};

// The submerged part of a shape below the horizontal surface y = h, at a body transform: its area,
// and its world centroid in centroid.
float ComputeSubmergedCircleArea(const b2Transform& xf, float h, const b2Vec2& centre, float radius, b2Vec2& centroid);
float ComputeSubmergedPolygonArea(const b2Transform& xf, float h, int count, const b2Vec2* vertices,
                                  const b2MassData& massData, b2Vec2& centroid);
// A level capsule with both centres on the surface is half submerged: with centres 2 apart and
// radius 1 that is (4 + pi) / 2, about 3.57.
float ComputeSubmergedCapsuleArea(const b2Transform& xf, float h, const b2Vec2& centre1, const b2Vec2& centre2,
                                  float radius, const b2MassData& massData, b2Vec2& centroid);

// In a fluid the displaced area times the density is the displaced mass, and the lift acts at the
// centroid of that area, which is why the functions above yield both. With the default density of
// 2, a submerged area of 0.5 displaces a mass of 1.
class BuoyancyEffector2D : public Effector2D
{
public:
    EFFECTOR2D_KIND_BODY(BuoyancyEffector2D)

    void OnContactBegin(EffectorContact&) override {}
    void OnContactPreSolve(EffectorContact&) override {}
    void UpdateEffector(float timeStep) override;
    bool TracksContacts() const override { return true; }
    bool DesignedForTrigger() const override { return true; }
    bool DesignedForNonTrigger() const override { return false; }

    float GetSurfaceLevel() const { return m_SurfaceLevel; }
    void SetSurfaceLevel(float level) { m_SurfaceLevel = ClampEffector2D(level, -kEffector2DMaxValue, kEffector2DMaxValue); }
    float GetDensity() const { return m_Density; }
    void SetDensity(float density);
    float GetLinearDrag() const { return m_LinearDrag; }
    void SetLinearDrag(float drag) { m_LinearDrag = ClampEffector2D(drag, 0.0f, kEffector2DMaxValue); }
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag) { m_AngularDrag = ClampEffector2D(drag, 0.0f, kEffector2DMaxValue); }
    float GetFlowAngle() const { return m_FlowAngle; }
    void SetFlowAngle(float degrees) { m_FlowAngle = ClampEffector2D(degrees, -kEffector2DMaxAngle, kEffector2DMaxAngle); }
    float GetFlowMagnitude() const { return m_FlowMagnitude; }
    void SetFlowMagnitude(float value) { m_FlowMagnitude = ClampEffector2D(value, -kEffector2DMaxValue, kEffector2DMaxValue); }
    float GetFlowVariation() const { return m_FlowVariation; }
    void SetFlowVariation(float value) { m_FlowVariation = ClampEffector2D(value, -kEffector2DMaxValue, kEffector2DMaxValue); }

private:
    float m_SurfaceLevel = 0.0f;
    float m_Density = 2.0f;
    float m_LinearDrag = 5.0f;
    float m_AngularDrag = 5.0f;
    float m_FlowAngle = 0.0f;
    float m_FlowMagnitude = 0.0f;
    float m_FlowVariation = 0.0f;
    Effector2DRandom m_Random;
};

// Acts along the line from the source to the target: a negative magnitude pulls towards the
// source, a positive one pushes away. When several fixtures of one body touch, their forces are
// averaged, not summed, and applied at the mean of their target points.
class PointEffector2D : public Effector2D
{
public:
    // Used for the source and for the target. Both are held as plain int32_t, so code that reads
    // them must cope with values outside this enum.
    enum Selection : int32_t
    {
        kRigidbody = 0,
        kCollider = 1,
    };
    // The force is divided by distance times scale, taken as 1 when smaller, to the power 0, 1 or
    // 2. At distance 4 and scale 1, a magnitude of -10 gives -10, -2.5 and -0.625. A stored value
    // that is none of these, such as 7, acts as kConstant.
    enum ForceMode : int32_t
    {
        kConstant = 0,
        kInverseLinear = 1,
        kInverseSquared = 2,
    };

    EFFECTOR2D_KIND_BODY(PointEffector2D)

    void OnContactBegin(EffectorContact&) override {}
    void OnContactPreSolve(EffectorContact&) override {}
    // A target exactly at the source has no direction to be pushed in, so it gets no force, but
    // the drags still apply to it.
    void UpdateEffector(float timeStep) override;
    bool TracksContacts() const override { return true; }
    bool DesignedForTrigger() const override { return true; }
    bool DesignedForNonTrigger() const override { return false; }

    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float value) { m_ForceMagnitude = ClampEffector2D(value, -kEffector2DMaxValue, kEffector2DMaxValue); }
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float value) { m_ForceVariation = ClampEffector2D(value, -kEffector2DMaxValue, kEffector2DMaxValue); }
    float GetDistanceScale() const { return m_DistanceScale; }
    // The low end stays above 0, because a scale of 0 would make each scaled distance 0 and so
    // switch the falloff off.
    void SetDistanceScale(float scale) { m_DistanceScale = ClampEffector2D(scale, 0.0001f, kEffector2DMaxValue); }
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag) { m_Drag = ClampEffector2D(drag, 0.0f, kEffector2DMaxValue); }
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag) { m_AngularDrag = ClampEffector2D(drag, 0.0f, kEffector2DMaxValue); }
    // Stored as given, whatever the value.
    int32_t GetForceSource() const { return m_ForceSource; }
    void SetForceSource(int32_t source) { m_ForceSource = source; }
    int32_t GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(int32_t target) { m_ForceTarget = target; }
    int32_t GetForceMode() const { return m_ForceMode; }
    void SetForceMode(int32_t mode) { m_ForceMode = mode; }

private:
    Effector2DRandom m_Random;
    float m_ForceMagnitude = -10.0f;
    // Added with its sign, so a magnitude of -10 with a variation of 5 gives -10 to -5: a positive
    // variation weakens a pull.
    float m_ForceVariation = 0.0f;
    float m_DistanceScale = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
    int32_t m_ForceSource = kRigidbody;
    int32_t m_ForceTarget = kRigidbody;
    int32_t m_ForceMode = kConstant;
};

// Everything is settled in OnContactBegin. Nothing is repeated in pre-solve or per step, so a
// contact keeps its outcome until something makes it be decided again.
class PlatformEffector2D : public Effector2D
{
public:
    EFFECTOR2D_KIND_BODY(PlatformEffector2D)
    static void InitializeClass();

    void OnContactBegin(EffectorContact& record) override;
    void OnContactPreSolve(EffectorContact&) override {}
    void UpdateEffector(float) override {}
    // With an empty UpdateEffector nothing would read the records, so GetContacts stays empty for
    // this kind.
    bool TracksContacts() const override { return false; }
    bool DesignedForTrigger() const override { return false; }
    bool DesignedForNonTrigger() const override { return true; }
    // Keeps no records: only the own colliders are re-filtered.
    void RefreshEffector() override;

    bool GetUseOneWay() const { return m_UseOneWay; }
    void SetUseOneWay(bool on);
    bool GetUseOneWayGrouping() const { return m_UseOneWayGrouping; }
    void SetUseOneWayGrouping(bool on);
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    void SetUseSideFriction(bool on);
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    void SetUseSideBounce(bool on);
    float GetSurfaceArc() const { return m_SurfaceArc; }
    void SetSurfaceArc(float degrees);
    float GetSideArc() const { return m_SideArc; }
    void SetSideArc(float degrees);
    float GetRotationalOffset() const { return m_RotationalOffset; }
    void SetRotationalOffset(float degrees);

private:
    bool m_UseOneWay = true;
    bool m_UseOneWayGrouping = false;
    bool m_UseSideFriction = false;
    bool m_UseSideBounce = false;
    float m_SurfaceArc = 180.0f;
    float m_SideArc = 1.0f;
    float m_RotationalOffset = 0.0f;
};

// The one kind with work both at a contact's beginning and in each step. Its records also let
// UpdateContactMaterials reach contacts that began before a friction or bounce switch changed.
class SurfaceEffector2D : public Effector2D
{
public:
    EFFECTOR2D_KIND_BODY(SurfaceEffector2D)

    void OnContactBegin(EffectorContact& record) override;
    void OnContactPreSolve(EffectorContact&) override {}
    void UpdateEffector(float timeStep) override;
    bool TracksContacts() const override { return true; }
    bool DesignedForTrigger() const override { return false; }
    bool DesignedForNonTrigger() const override { return true; }

    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = ClampEffector2D(speed, -kEffector2DMaxValue, kEffector2DMaxValue); }
    float GetSpeedVariation() const { return m_SpeedVariation; }
    void SetSpeedVariation(float value) { m_SpeedVariation = ClampEffector2D(value, -kEffector2DMaxValue, kEffector2DMaxValue); }
    float GetForceScale() const { return m_ForceScale; }
    // A fraction: 1.5 is stored as 1, and a negative value or NaN as 0.
    void SetForceScale(float scale) { m_ForceScale = ClampEffector2D(scale, 0.0f, 1.0f); }
    bool GetUseContactForce() const { return m_UseContactForce; }
    void SetUseContactForce(bool on) { m_UseContactForce = on; }
    bool GetUseFriction() const { return m_UseFriction; }
    void SetUseFriction(bool on);
    bool GetUseBounce() const { return m_UseBounce; }
    void SetUseBounce(bool on);
    // Every recorded contact's friction and restitution mixed again, or 0 where switched off.
    void UpdateContactMaterials();

private:
    Effector2DRandom m_Random;
    float m_Speed = 1.0f;
    float m_SpeedVariation = 0.0f;
    float m_ForceScale = 0.1f;
    bool m_UseContactForce = false;
    bool m_UseFriction = true;
    bool m_UseBounce = true;
};
