#pragma once
// The Cloth component: the mesh of the SkinnedMeshRenderer on its game object turned into a kit
// cloth in the cloth module's scene. Each frame the renderer's CPU-skinned vertices set the cloth's
// pose and its motion and separation constraints (from the per-vertex coefficients); after the
// cloth step the particles are written back into the renderer's skinned vertex array with fresh
// normals. Sphere and capsule colliders listed on the component collide with the cloth.
//
// Setters clamp what scripts and files give (with the range messages) and apply it to a live kit
// cloth. The kit cloth is released under the cloth lock, the lock the module's scene release takes.
// Main thread only; the kit steps the cloth on a job between simulate and fetchResults only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

#include <cfloat>
#include <cstdint>
#include <vector>

class CapsuleCollider;
class PxCloth;
class PxClothScene;
class SkinnedMeshRenderer;
class SphereCollider;
class Transform;

// One particle's constraint coefficients; the largest float means no constraint.
struct ClothConstrainCoefficients
{
    float maxDistance = FLT_MAX;
    float collisionSphereDistance = FLT_MAX;
    static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxDistance, "maxDistance");
        transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
    }
};

struct ClothSphereColliderPair
{
    PPtr<SphereCollider> first;
    PPtr<SphereCollider> second;
    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// The process's cloth random generator: xorshift128 from (1, 1812433254, 1900727103, 3690981084).
struct ClothRandom
{
    uint32_t x = 1, y = 1812433254u, z = 1900727103u, w = 3690981084u;
    // A draw in [0, 1]: the low 23 bits of the next word over 8388607.
    float Draw();
};
ClothRandom& GetClothRandom();

class Cloth final : public Behaviour
{
public:
    Cloth(MemoryLabel label, ObjectCreationMode mode);
    ~Cloth() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;
    void Reset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    void SetEnabled(bool value) override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    static void InitializeClass();
    static TypeRecord s_TypeRecord;

    void Create();
    void Release();
    void ComputeNormals();
    void ApplySettings();
    void ApplyColliders();
    void UpdateColliderSpheres();
    void SetSkinnedVertices(const void* vertices, const void* normals, int stride);
    void WriteBack();
    void SetEnabledFading(bool enabled, float interpolationTime);
    void ClearTransformMotion();

    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetStretchingStiffness(float value);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetBendingStiffness(float value);
    bool GetUseTethers() const { return m_UseTethers; }
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool value);
    float GetDamping() const { return m_Damping; }
    void SetDamping(float value);
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetExternalAcceleration(const Vector3f& value);
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    void SetRandomAcceleration(const Vector3f& value);
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    void SetWorldVelocityScale(float value);
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    void SetWorldAccelerationScale(float value);
    float GetFriction() const { return m_Friction; }
    void SetFriction(float value);
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    void SetCollisionMassScale(float value);
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision; }
    void SetUseContinuousCollision(bool value);
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    void SetUseVirtualParticles(bool value);
    float GetSolverFrequency() const { return m_SolverFrequency; }
    void SetSolverFrequency(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float value);

    const dynamic_array<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
    // Copied in when the count matches the stored one; otherwise logged and nothing changes.
    bool SetCoefficients(const ClothConstrainCoefficients* coefficients, size_t count);
    const dynamic_array<PPtr<CapsuleCollider>>& GetCapsuleColliders() const { return m_CapsuleColliders; }
    void SetCapsuleColliders(const dynamic_array<PPtr<CapsuleCollider>>& colliders);
    const dynamic_array<ClothSphereColliderPair>& GetSphereColliders() const { return m_SphereColliders; }
    void SetSphereColliders(const dynamic_array<ClothSphereColliderPair>& pairs);

    // Run-time views.
    PxCloth* GetKitCloth() const { return m_KitCloth; }
    const std::vector<Vector3f>& GetParticlePositions() const { return m_ParticlePositions; }
    const std::vector<Vector3f>& GetParticleNormals() const { return m_ParticleNormals; }
    const std::vector<Vector4f>& GetCollisionSpheres() const { return m_CollisionSpheres; }
    uint32_t GetParticleCount() const { return m_ParticleCount; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    // World bounds of the kit cloth (centre and extent), as the last creation or write-back left them.
    const Vector3f& GetBoundsCenter() const { return m_BoundsCenter; }
    const Vector3f& GetBoundsExtent() const { return m_BoundsExtent; }
    float GetFadeCurrent() const { return m_FadeCurrent; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetFadeTime() const { return m_FadeTime; }
    bool IsResetPending() const { return m_ResetPending; }

private:
    SkinnedMeshRenderer* FindRenderer() const;
    Transform* ClothFrame() const;
    void UpdateSleepState(bool enabling);
    void ApplyStretchStiffness();
    void ApplyBendingStiffness();
    void LogContext(const char* message, int mode) const;

    float m_StretchingStiffness = 1.0f;
    float m_BendingStiffness = 0.0f;
    bool m_UseTethers = true;
    bool m_UseGravity = true;
    float m_Damping = 0.0f;
    Vector3f m_ExternalAcceleration{0.0f, 0.0f, 0.0f};
    Vector3f m_RandomAcceleration{0.0f, 0.0f, 0.0f};
    float m_WorldVelocityScale = 0.5f;
    float m_WorldAccelerationScale = 1.0f;
    float m_Friction = 0.5f;
    float m_CollisionMassScale = 0.0f;
    bool m_UseContinuousCollision = true;
    bool m_UseVirtualParticles = true;
    float m_SolverFrequency = 120.0f;
    float m_SleepThreshold = 0.1f;
    dynamic_array<ClothConstrainCoefficients> m_Coefficients{kMemPhysics};
    dynamic_array<PPtr<CapsuleCollider>> m_CapsuleColliders{kMemPhysics};
    dynamic_array<ClothSphereColliderPair> m_SphereColliders{kMemPhysics};

    PxCloth* m_KitCloth = nullptr;
    PxClothScene* m_ClothScene = nullptr;
    InstanceID m_MeshReference = 0;
    std::vector<Vector3f> m_ParticlePositions;
    std::vector<Vector3f> m_ParticleNormals;
    std::vector<uint16_t> m_Triangles;
    std::vector<uint16_t> m_VertexToParticle;
    uint32_t m_ParticleCount = 0;
    uint32_t m_VertexCount = 0;
    std::vector<Vector4f> m_CollisionSpheres;
    std::vector<InstanceID> m_ResolvedSpheres;
    std::vector<uint32_t> m_Capsules; // pairs of sphere indices
    uint8_t* m_OutVertices = nullptr;
    uint8_t* m_OutNormals = nullptr;
    int m_OutStride = 0;
    Vector3f m_BoundsCenter{0.0f, 0.0f, 0.0f};
    Vector3f m_BoundsExtent{0.0f, 0.0f, 0.0f};
    float m_FadeCurrent = 0.0f;
    float m_FadeTarget = 1.0f;
    float m_FadeTime = 0.1f;
    int m_DisableCount = 0;
    bool m_PutToSleepByDisabling = false;
    bool m_WakeUpPending = false;
    bool m_ResetPending = true;
    bool m_HasFixedParticles = false;
    Vector3f m_LastPosition{0.0f, 0.0f, 0.0f};
    BehaviourListNode m_LateUpdateNode{this};
};

// The cloth module's classes and their registration.
void RegisterClasses_Cloth();
