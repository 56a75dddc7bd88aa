// The Cloth component, as Cloth.h describes.
#include "Runtime/Physics/Cloth/Cloth.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/Kit/PxKitCloth.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
// Keeps a simulated cloth in step with a skinned mesh. Create welds the mesh into particles and
// builds the kit cloth, and Release undoes it. In a frame, SetSkinnedVertices feeds in the skinned
// pose, constraints and collider spheres and keeps the buffer pointers, then WriteBack puts the
// simulated result into the same buffers and drops the pointers. LateUpdate hands over
// accelerations and moves the fade. Setters clamp and store a value, and pass it on at once if a
// kit cloth exists or leave it for ApplySettings or the next frame.
constexpr uint32_t kSolverFrequencyMetaFlags = 0x800000;
constexpr float kZeroScale = 1.1920929e-7f;

const char* const kClothAtLeastZero = "value must be greater than or equal to 0";
const char* const kClothAtLeastOne = "value must be greater than or equal to 1";
const char* const kClothAboveZero = "value must be greater than 0";
const char* const kClothAtMostOne = "value must be smaller than or equal to 1";

// Reports with object id 0, because the free helpers that call it do not know their cloth.
// LogContext is the variant that names the component.
void LogClothRange(const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

// A non-finite script or file value is refused: the old value stays, so no NaN reaches the solver.
float ClothKeptInUnit(float value, float old)
{
    // NaN must be tested first, since it fails both comparisons below and would be returned
    // unchanged. An infinity is not caught here: it goes through the range tests, so +infinity
    // becomes 1 and -infinity becomes 0, each with a log line.
    if (std::isnan(value))
        return old;
    if (value < 0.0f)
    {
        LogClothRange(kClothAtLeastZero);
        return 0.0f;
    }
    if (value > 1.0f)
    {
        LogClothRange(kClothAtMostOne);
        return 1.0f;
    }
    return value;
}

// Raises a value to a lower bound and logs when it had to, with no upper bound except that
// +infinity returns the old value silently. With a floor of 1, an input of 0.5 logs the message
// and gives 1, while 240 passes unchanged.
float ClothKeptAtLeast(float value, float floor, const char* message, float old)
{
    // Not a number, or an infinite rate the solver cannot count steps of: refused.
    if (std::isnan(value) || value == INFINITY)
        return old;
    if (value < floor)
    {
        LogClothRange(message);
        return floor;
    }
    return value;
}

bool ClothIsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

PxVec3 ClothToPx(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}

Vector3f ClothFromPx(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Only position and rotation go into the pose, as a PxTransform has no scale. Code that needs the
// frame's scale applies it separately.
PxTransform ClothPoseOf(const Transform& frame)
{
    const Vector3f p = frame.GetPosition();
    const Quaternionf q = frame.GetRotation();
    return PxTransform(ClothToPx(p), PxQuat(q.x, q.y, q.z, q.w));
}

// True for exactly the two stream readers, plain and byte-swapped. Transfer uses it to pick the
// branch that reads the coefficient count by hand.
template <typename T>
constexpr bool kIsClothStreamReader = std::is_same_v<T, StreamReadTransfer> || std::is_same_v<T, SwappedStreamReadTransfer>;

// This and the next two functions are plain-function adapters for the call table filled in
// InitializeClass. The cast is unchecked, so the component passed must really be a Cloth.
void ClothSetSkinnedVertices(Component& cloth, void* vertices, void* normals, int stride)
{
    static_cast<Cloth&>(cloth).SetSkinnedVertices(vertices, normals, stride);
}

void ClothWriteBack(Component& cloth)
{
    static_cast<Cloth&>(cloth).WriteBack();
}

// Returns the box cached by Create and WriteBack and does not ask the kit, so between write-backs
// it describes the last written shape.
AABB ClothWorldBounds(Component& cloth)
{
    const Cloth& c = static_cast<Cloth&>(cloth);
    return AABB(c.GetBoundsCenter(), c.GetBoundsExtent());
}
} // namespace

// ---- The cloth random generator

float ClothRandom::Draw()
{
    // One step of a xorshift generator over four words: the oldest word is mixed with the newest
    // and the others move down one place. The state must not be all zero, because every later word
    // would then be zero too.
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    // The low 23 bits divided by 2^23 - 1 give a value from 0 to 1 with both ends possible. For
    // example, low bits of 4194304 give about 0.5, and all 23 bits set give exactly 1.
    return static_cast<float>(w & 0x7FFFFFu) / 8388607.0f;
}

ClothRandom& GetClothRandom()
{
    // One generator serves all cloths, so the numbers a cloth gets depend on how many draws the
    // others made before it.
    static ClothRandom random;
    return random;
}

// ---- Object

TypeRecord Cloth::s_TypeRecord{};

Cloth::Cloth(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Cloth::~Cloth()
{
    // The lock is held while the kit objects go. This repeats the kit part of Release without its
    // renderer lookup through the game object.
    Mutex::AutoLock lock(GetClothLock());
    if (m_KitCloth != nullptr)
    {
        // The fabric pointer has to be fetched before the cloth is released, as the cloth cannot
        // be asked afterwards. The cloth uses the fabric, so it goes first.
        PxClothFabric* fabric = m_KitCloth->getFabric();
        m_KitCloth->release();
        if (fabric != nullptr)
            fabric->release();
        m_KitCloth = nullptr;
    }
}

void Cloth::CleanupOnMainThread()
{
    {
        // The inner scope ends the lock before the base class cleanup runs, so the base code is
        // not called with the cloth lock held.
        Mutex::AutoLock lock(GetClothLock());
        Release();
    }
    Behaviour::CleanupOnMainThread();
}

void Cloth::InitializeClass()
{
    // Publishes the three adapters as function pointers, so that callers can drive a cloth through
    // a Component reference without knowing this class.
    ClothComponentCalls calls;
    calls.setSkinnedVertices = &ClothSetSkinnedVertices;
    calls.writeBack = &ClothWriteBack;
    calls.worldBounds = &ClothWorldBounds;
    SetClothComponentCalls(calls);
}

// The order, names and alignment flags of these calls are the stored layout. Moving, adding or
// dropping one changes how existing data is read.
template <typename TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_UseTethers, "m_UseTethers");
    // The two bools before this point take single bytes, so the stream is aligned again before the
    // next float. The flag on m_UseVirtualParticles does the same for the second pair.
    transfer.Transfer(m_UseGravity, "m_UseGravity", kMetaFlagAlignBytes);
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_ExternalAcceleration, "m_ExternalAcceleration");
    transfer.Transfer(m_RandomAcceleration, "m_RandomAcceleration");
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_CollisionMassScale, "m_CollisionMassScale");
    transfer.Transfer(m_UseContinuousCollision, "m_UseContinuousCollision");
    transfer.Transfer(m_UseVirtualParticles, "m_UseVirtualParticles", kMetaFlagAlignBytes);
    transfer.Transfer(m_SolverFrequency, "m_SolverFrequency", kSolverFrequencyMetaFlags);
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    if constexpr (kIsClothStreamReader<TransferFunction>)
    {
        // The stored count is checked against the bytes left (8 per element) before the resize.
        const uint32_t count = ReadCheckedCount(transfer.GetCachedReader(),
                                                std::is_same_v<TransferFunction, SwappedStreamReadTransfer>,
                                                sizeof(ClothConstrainCoefficients));
        if (!m_Coefficients.resize_initialized(count))
            m_Coefficients.clear();
        for (ClothConstrainCoefficients& coefficient : m_Coefficients)
            coefficient.Transfer(transfer);
        // Does by hand what kMetaFlagAlignBytes does in the other branch, so the collider lists
        // start at the same offset on both paths.
        transfer.Align();
    }
    else
        transfer.Transfer(m_Coefficients, "m_Coefficients", kMetaFlagAlignBytes);
    transfer.Transfer(m_CapsuleColliders, "m_CapsuleColliders");
    transfer.Transfer(m_SphereColliders, "m_SphereColliders");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Cloth, "Cloth")

void Cloth::Reset()
{
    Behaviour::Reset();
    // The coefficients go back to none: a cloth built over the old ones is built again on Awake.
    if (m_KitCloth != nullptr)
        Release();
    // The fields are written directly and not through the setters: any kit cloth was released just
    // above, so there is nothing to update until Create calls ApplySettings.
    m_StretchingStiffness = 1.0f;
    m_BendingStiffness = 0.0f;
    m_UseTethers = true;
    m_UseGravity = true;
    m_Damping = 0.0f;
    m_ExternalAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    m_RandomAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
    m_Friction = 0.5f;
    m_CollisionMassScale = 0.0f;
    m_UseContinuousCollision = true;
    m_UseVirtualParticles = true;
    m_SolverFrequency = 120.0f;
    m_SleepThreshold = 0.1f;
    m_Coefficients.clear();
    m_CapsuleColliders.clear();
    m_SphereColliders.clear();
}

// Brings the component in line with freshly loaded fields: repair the values that have no clamping
// setter, push the settings, then release, keep or build the kit cloth according to the active and
// enabled state.
void Cloth::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // What a file stores reaches the kit only through the setters' clamps.
    if (!ClothIsFinite(m_ExternalAcceleration))
        m_ExternalAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    if (!ClothIsFinite(m_RandomAcceleration))
        m_RandomAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    if (!std::isfinite(m_WorldVelocityScale))
        m_WorldVelocityScale = 0.5f;
    if (!std::isfinite(m_WorldAccelerationScale))
        m_WorldAccelerationScale = 1.0f;
    // Runs before the cloth may exist, so that the stored fields are clamped either way. Create
    // calls it again at its end, when there is a kit cloth to receive them.
    ApplySettings();
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    // Only an active and enabled component keeps a kit cloth here. One that already exists is kept
    // and just marked for waking in the next LateUpdate, which avoids rebuilding the fabric.
    if (!active || !GetEnabled())
        Release();
    else if (m_KitCloth != nullptr)
        m_WakeUpPending = true;
    else
        Create();
    if (!GetEnabled())
    {
        m_DisableCount = 1;
        if (m_KitCloth != nullptr && !m_KitCloth->isSleeping())
        {
            m_KitCloth->putToSleep();
            m_PutToSleepByDisabling = true;
        }
    }
    else
    {
        // The count is set outright here, whereas UpdateSleepState steps it up and down.
        m_DisableCount = 0;
        if (m_KitCloth != nullptr && m_PutToSleepByDisabling)
            m_KitCloth->wakeUp();
        m_PutToSleepByDisabling = false;
    }
}

void Cloth::AddToManager()
{
    // Registration is what makes LateUpdate run, and RemoveFromManager takes the same node out
    // again. The pending reset makes the next skinned frame put the particles straight onto the
    // skinned pose.
    GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, 0);
    m_ResetPending = true;
}

void Cloth::RemoveFromManager()
{
    BehaviourManager::RemoveBehaviour(m_LateUpdateNode);
}

void Cloth::LogContext(const char* message, int mode) const
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, mode, GetInstanceID(), 0, 0);
}

// ---- The renderer and the frame

SkinnedMeshRenderer* Cloth::FindRenderer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr
               ? static_cast<SkinnedMeshRenderer*>(gameObject->QueryComponentByType(SkinnedMeshRenderer::s_TypeRecord))
               : nullptr;
}

// The transform whose space the particles live in: the renderer's root bone. It is null without a
// renderer or a root bone, so callers must test it. The bone is looked up first because
// GetActualRootBone returns a reference.
Transform* Cloth::ClothFrame() const
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    return renderer != nullptr && renderer->FindActualRootBone() != nullptr ? &renderer->GetActualRootBone() : nullptr;
}

// ---- Creation and release

void Cloth::Create()
{
    // Calling this with a cloth already built does nothing, so SetEnabled can call it freely. To
    // rebuild, call Release first, as SetSkinnedVertices does.
    if (m_KitCloth != nullptr)
        return;
    // There is no kit cloth at this point, but an earlier attempt may have stopped halfway. This
    // clears the counts and the renderer link it left.
    Release();
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
    {
        LogContext("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", kLogModeError);
        return;
    }
    // The link is made before the checks that follow and stays if one of them fails, until Release
    // removes it.
    renderer->SetCloth(this);
    Mesh* mesh = renderer->GetSharedMesh();
    Transform* frame = ClothFrame();
    if (mesh == nullptr || frame == nullptr)
        return;
    // The test takes the length of the whole scale vector, so only a scale near zero on all three
    // axes stops here. A scale of (0, 1, 1) has length 1.41 and goes on.
    if (Magnitude(frame->GetLossyScale()) < kZeroScale)
    {
        LogContext("Cannot initialise Cloth: scale is zero!", kLogModeWarning);
        return;
    }
    // LateUpdate derives the frame's velocity from this position. Starting at the current place
    // keeps the first update from seeing a jump.
    m_LastPosition = frame->GetPosition();
    // Coefficients are stored by particle index and mean nothing on another mesh, so a changed
    // mesh id drops them. A reference of 0 means no mesh was recorded yet, and loaded coefficients
    // are then kept.
    if ((m_MeshReference != 0 && m_MeshReference != mesh->GetInstanceID()) ||
        (m_VertexCount != 0 && m_VertexCount != mesh->GetVertexCount()))
        m_Coefficients.clear();
    m_MeshReference = mesh->GetInstanceID();

    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> triangles(kMemTempAlloc), remap(kMemTempAlloc);
    // The remap gives the particle index for each mesh vertex, so vertices at one place can share
    // a particle. It needs one entry per vertex, because the per-frame loops index it by vertex.
    if (!ExtractCollisionMeshData(*mesh, positions, triangles, remap) || remap.size() != mesh->GetVertexCount())
    {
        LogContext("Cannot initialize Cloth: Unable to extract collision mesh", kLogModeError);
        return;
    }
    m_ParticlePositions.assign(positions.begin(), positions.end());
    m_Triangles.assign(triangles.begin(), triangles.end());
    m_VertexToParticle.assign(remap.begin(), remap.end());
    m_ParticleCount = static_cast<uint32_t>(m_ParticlePositions.size());
    m_VertexCount = static_cast<uint32_t>(m_VertexToParticle.size());
    for (size_t t = 0; t + 2 < m_Triangles.size();)
    {
        const uint16_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        if (a == b || b == c || a == c)
        {
            // A triangle that repeats a particle has no area. The last triangle is copied over it,
            // the list shrinks by three, and the same slot is tested again. With four triangles
            // and a bad one at index 3, the one at 9 moves to 3 and the size drops from 12 to 9.
            // Triangle order is not kept.
            std::copy(m_Triangles.end() - 3, m_Triangles.end(), m_Triangles.begin() + static_cast<ptrdiff_t>(t));
            m_Triangles.resize(m_Triangles.size() - 3);
            continue;
        }
        t += 3;
    }
    ComputeNormals();

    ICloth* module = GetClothModule();
    PxClothScene* scene = module != nullptr ? module->GetClothScene() : nullptr;
    if (scene == nullptr)
        return;
    const Quaternionf rotation = frame->GetRotation();
    const Vector3f gravity = RotateByQuaternion(Conjugate(rotation), ClothFromPx(scene->getGravity()));

    // From here on there is one coefficient per particle, not per mesh vertex. The per-frame code
    // indexes them by particle.
    if (!m_Coefficients.resize_initialized(m_ParticleCount))
        return;
    Matrix4x4f rotationScale = frame->GetLocalToWorldMatrix();
    // Elements 12 to 14 are the translation. With them at zero, MultiplyPoint3 applies only
    // rotation and scale and the particles stay around the frame's origin.
    rotationScale[12] = rotationScale[13] = rotationScale[14] = 0.0f;
    std::vector<PxClothParticle> particles(m_ParticleCount);
    bool anyFree = false;
    m_HasFixedParticles = false;
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
    {
        m_ParticlePositions[i] = rotationScale.MultiplyPoint3(m_ParticlePositions[i]);
        // A maxDistance of 0 or less pins the particle: an inverse weight of 0 means infinite mass
        // to the solver, so forces cannot move it. Any positive distance gives weight 1.
        const bool free = m_Coefficients[i].maxDistance > 0.0f;
        particles[i].pos = ClothToPx(m_ParticlePositions[i]);
        particles[i].invWeight = free ? 1.0f : 0.0f;
        anyFree = anyFree || free;
        m_HasFixedParticles = m_HasFixedParticles || !free;
    }
    // With every particle pinned there is nothing to simulate, so no kit cloth is made. This is
    // logged as information, not as an error.
    if (!anyFree)
    {
        LogContext("All cloth particles are fixed so the Cloth component is not initialized", kLogModeLog);
        return;
    }
    PxClothMeshDesc desc;
    desc.points = particles.data();
    desc.pointStride = sizeof(PxClothParticle);
    desc.pointCount = m_ParticleCount;
    desc.triangles = m_Triangles.data();
    desc.triangleCount = static_cast<PxU32>(m_Triangles.size() / 3);
    PxClothFabric* fabric = PxClothFabricCreate(desc, ClothToPx(gravity), true);
    PxCloth* cloth = fabric != nullptr ? PxCreateCloth(PxTransform(), *fabric, particles.data(), 0) : nullptr;
    if (cloth == nullptr)
    {
        // If only the cloth failed, the fabric exists without an owner and has to be released
        // here.
        if (fabric != nullptr)
            fabric->release();
        LogContext("Cannot initialize Cloth: Could not create PhysX PxClothFabric", kLogModeError);
        return;
    }
    m_KitCloth = cloth;
    // Needs m_KitCloth, which is why the member is set first. Collider lists set while there was
    // no cloth reach the kit here.
    ApplyColliders();
    m_KitCloth->userData = this;
    scene->addActor(*m_KitCloth);
    m_ClothScene = scene;
    // No skinned buffer belongs to the new cloth yet, so WriteBack returns early until
    // SetSkinnedVertices has run.
    m_OutVertices = m_OutNormals = nullptr;
    m_OutStride = 0;
    // Gives the component bounds to report before the first write-back. The centre is half the sum
    // of the corners and the extent half their difference: corners at 1 and 5 give centre 3 and
    // extent 2.
    const PxBounds3 bounds = m_KitCloth->getWorldBounds(1.0f);
    m_BoundsCenter = ClothFromPx((bounds.minimum + bounds.maximum) * 0.5f);
    m_BoundsExtent = ClothFromPx((bounds.maximum - bounds.minimum) * 0.5f);
    // Comes last because it needs the kit cloth, m_HasFixedParticles for the tethers and
    // m_Triangles for the virtual particles, all settled above.
    ApplySettings();
}

// May be called with nothing built. The coefficients and m_MeshReference are left alone, so a
// later Create on the same mesh can use them again. It takes no lock itself.
void Cloth::Release()
{
    if (m_KitCloth != nullptr)
    {
        PxClothFabric* fabric = m_KitCloth->getFabric();
        m_KitCloth->release();
        if (fabric != nullptr)
            fabric->release();
        m_KitCloth = nullptr;
    }
    m_ClothScene = nullptr;
    // The renderer is unlinked only if it still points at this cloth, so a link to another cloth
    // survives.
    if (SkinnedMeshRenderer* renderer = FindRenderer(); renderer != nullptr && renderer->GetCloth() == this)
        renderer->SetCloth(nullptr);
    m_ParticleCount = 0;
    m_VertexCount = 0;
    // The buffers belong to the renderer, so they are forgotten and not freed.
    m_OutVertices = m_OutNormals = nullptr;
}

// Each triangle's cross product is added to its three particles before normalizing. Its length is
// twice the triangle's area, so large triangles weigh more in the shared normal.
void Cloth::ComputeNormals()
{
    m_ParticleNormals.assign(m_ParticlePositions.size(), Vector3f(0.0f, 0.0f, 0.0f));
    const size_t count = m_ParticlePositions.size();
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        const uint16_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        if (a >= count || b >= count || c >= count)
            continue;
        const Vector3f& pa = m_ParticlePositions[a];
        const Vector3f n = Cross(m_ParticlePositions[b] - pa, m_ParticlePositions[c] - pa);
        m_ParticleNormals[a] += n;
        m_ParticleNormals[b] += n;
        m_ParticleNormals[c] += n;
    }
    for (Vector3f& n : m_ParticleNormals)
    {
        const float length = Magnitude(n);
        // Particles with no triangle, or whose triangles cancel out, have a sum near zero. They
        // get a zero normal instead of a division by almost nothing.
        n = length > 0.00001f ? n / length : Vector3f(0.0f, 0.0f, 0.0f);
    }
}

// ---- Settings

void Cloth::ApplySettings()
{
    // Passing each field through its own setter both clamps the stored value and sends it to the
    // kit. The setters accept a missing kit cloth, so this works before Create as well.
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    if (m_KitCloth != nullptr)
    {
        PxClothTetherConfig tether;
        // Tethers hold free particles within reach of fixed ones. With no fixed particle there is
        // nothing to tie to, so the stiffness is 0 even if tethers are switched on.
        tether.stiffness = m_UseTethers && m_HasFixedParticles ? 1.0f : 0.0f;
        tether.stretchLimit = 1.0f;
        m_KitCloth->setTetherConfig(tether);
        // The kit flag switches gravity off, hence the negation. SetUseGravity has to negate in
        // the same way.
        m_KitCloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        m_KitCloth->setInertiaScale(m_WorldAccelerationScale);
        m_KitCloth->setClothFlag(PxClothFlag::eSWEPT_CONTACT, m_UseContinuousCollision);
    }
    SetDamping(m_Damping);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

void Cloth::ApplyStretchStiffness()
{
    if (m_KitCloth == nullptr)
        return;
    for (PxClothFabricPhaseType::Enum phase : {PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL})
    {
        // The config is read, changed and written back so that only the stiffness changes and the
        // phase's other values stay. Only the vertical and horizontal phases count as stretching
        // here; bending has its own method.
        PxClothStretchConfig config = m_KitCloth->getStretchConfig(phase);
        config.stiffness = m_StretchingStiffness;
        m_KitCloth->setStretchConfig(phase, config);
    }
}

void Cloth::ApplyBendingStiffness()
{
    if (m_KitCloth == nullptr)
        return;
    PxClothStretchConfig config = m_KitCloth->getStretchConfig(PxClothFabricPhaseType::eBENDING);
    config.stiffness = m_BendingStiffness;
    m_KitCloth->setStretchConfig(PxClothFabricPhaseType::eBENDING, config);
}

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = ClothKeptInUnit(value, m_BendingStiffness);
    ApplyBendingStiffness();
}

void Cloth::SetStretchingStiffness(float value)
{
    if (std::isnan(value))
        value = m_StretchingStiffness;
    if (value <= 0.0f)
    {
        LogClothRange(kClothAboveZero);
        value = 0.0f;
    }
    else if (value > 1.0f)
    {
        LogClothRange(kClothAtMostOne);
        value = 1.0f;
    }
    m_StretchingStiffness = value;
    ApplyStretchStiffness();
}

void Cloth::SetDamping(float value)
{
    m_Damping = ClothKeptInUnit(value, m_Damping);
    // The kit takes a coefficient per axis, and the single stored value is used for all three.
    if (m_KitCloth != nullptr)
        m_KitCloth->setDampingCoefficient(PxVec3(m_Damping, m_Damping, m_Damping));
}

void Cloth::SetFriction(float value)
{
    m_Friction = ClothKeptInUnit(value, m_Friction);
    if (m_KitCloth != nullptr)
        m_KitCloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = ClothKeptAtLeast(value, 0.0f, kClothAtLeastZero, m_CollisionMassScale);
    if (m_KitCloth != nullptr)
        m_KitCloth->setCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetSolverFrequency(float value)
{
    m_SolverFrequency = ClothKeptAtLeast(value, 1.0f, kClothAtLeastOne, m_SolverFrequency);
    if (m_KitCloth != nullptr)
        m_KitCloth->setSolverFrequency(m_SolverFrequency);
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = ClothKeptAtLeast(value, 0.0f, kClothAtLeastZero, m_SleepThreshold);
    if (m_KitCloth != nullptr)
        m_KitCloth->setSleepLinearVelocity(m_SleepThreshold);
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !value);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->setClothFlag(PxClothFlag::eSWEPT_CONTACT, value);
}

void Cloth::SetWorldAccelerationScale(float value)
{
    // Non-finite input is ignored without a log line. Negative and large values are accepted,
    // since no range is enforced here.
    if (!std::isfinite(value))
        return;
    m_WorldAccelerationScale = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->setInertiaScale(value);
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    // An unchanged value returns early, so a script that sets the same vector each frame does not
    // keep waking the cloth. Otherwise the value is only stored: LateUpdate sends it to the kit
    // and acts on the wake-up flag.
    if (!ClothIsFinite(value) || value == m_ExternalAcceleration)
        return;
    m_ExternalAcceleration = value;
    m_WakeUpPending = true;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (!ClothIsFinite(value) || value == m_RandomAcceleration)
        return;
    m_RandomAcceleration = value;
    m_WakeUpPending = true;
}

void Cloth::SetWorldVelocityScale(float value)
{
    if (!std::isfinite(value) || value == m_WorldVelocityScale)
        return;
    // Like the two accelerations above, this is used in LateUpdate when it works out the air drag,
    // so there is no kit call here.
    m_WorldVelocityScale = value;
    m_WakeUpPending = true;
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    if (m_KitCloth == nullptr)
        return;
    if (!value)
    {
        // Zero counts take away any virtual particles set earlier.
        m_KitCloth->setVirtualParticles(0, nullptr, 0, nullptr);
        return;
    }
    // One virtual particle is made per triangle, as four indices: its three corners and the row of
    // the weight table. The table has one row of thirds, so index 0 puts each at the triangle's
    // centre. Two triangles give eight indices.
    const PxU32 count = static_cast<PxU32>(m_Triangles.size() / 3);
    std::vector<PxU32> indices(size_t(count) * 4);
    for (PxU32 t = 0; t < count; ++t)
    {
        indices[t * 4 + 0] = m_Triangles[t * 3 + 0];
        indices[t * 4 + 1] = m_Triangles[t * 3 + 1];
        indices[t * 4 + 2] = m_Triangles[t * 3 + 2];
        indices[t * 4 + 3] = 0;
    }
    const PxVec3 weight(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    m_KitCloth->setVirtualParticles(count, indices.data(), 1, &weight);
}

bool Cloth::SetCoefficients(const ClothConstrainCoefficients* coefficients, size_t count)
{
    // The count must equal the present array size, which is the particle count once a cloth was
    // built, and a mismatch changes nothing. New distances reach the kit with the next
    // SetSkinnedVertices, while the inverse weights stay as Create set them.
    if (count != m_Coefficients.size())
    {
        ReportLogMessage("Number of coefficients must match number of vertices!", 0, __FILE__, __LINE__, kLogModeError,
                         GetInstanceID(), 0, 0);
        return false;
    }
    std::copy(coefficients, coefficients + count, m_Coefficients.begin());
    return true;
}

void Cloth::SetCapsuleColliders(const dynamic_array<PPtr<CapsuleCollider>>& colliders)
{
    m_CapsuleColliders = colliders;
    // Without a kit cloth this returns at once. The list is stored already, and Create applies it
    // later.
    ApplyColliders();
}

void Cloth::SetSphereColliders(const dynamic_array<ClothSphereColliderPair>& pairs)
{
    m_SphereColliders = pairs;
    ApplyColliders();
}

// ---- Colliders

void Cloth::ApplyColliders()
{
    if (m_KitCloth == nullptr)
        return;
    m_ResolvedSpheres.clear();
    m_Capsules.clear();
    // Returns the sphere's slot, adding it on first sight, or -1 for none. A sphere shared by
    // pairs gets one slot: pairs (A, B) and (B, C) give spheres A, B, C and capsules 0-1 and 1-2.
    const auto indexOf = [this](SphereCollider* sphere) -> int {
        if (sphere == nullptr)
            return -1;
        const InstanceID id = sphere->GetInstanceID();
        const auto found = std::find(m_ResolvedSpheres.begin(), m_ResolvedSpheres.end(), id);
        if (found != m_ResolvedSpheres.end())
            return static_cast<int>(found - m_ResolvedSpheres.begin());
        m_ResolvedSpheres.push_back(id);
        return static_cast<int>(m_ResolvedSpheres.size() - 1);
    };
    for (const ClothSphereColliderPair& pair : m_SphereColliders)
    {
        const int first = indexOf(pair.first);
        const int second = indexOf(pair.second);
        // A capsule needs two different spheres. A pair with one side empty, or with the same
        // sphere twice, still leaves its sphere in the list as a plain collision sphere.
        if (first >= 0 && second >= 0 && second != first)
        {
            m_Capsules.push_back(static_cast<uint32_t>(first));
            m_Capsules.push_back(static_cast<uint32_t>(second));
        }
    }
    // Each capsule collider takes two slots after all the resolved spheres. With three spheres,
    // the first capsule gets 3 and 4 and the next 5 and 6. UpdateColliderSpheres must append its
    // spheres in this same order, because the pairs are only indices.
    uint32_t next = static_cast<uint32_t>(m_ResolvedSpheres.size());
    for (const PPtr<CapsuleCollider>& capsule : m_CapsuleColliders)
    {
        if (static_cast<CapsuleCollider*>(capsule) == nullptr)
            continue;
        m_Capsules.push_back(next);
        m_Capsules.push_back(next + 1);
        next += 2;
    }
    UpdateColliderSpheres();
    std::vector<PxClothCollisionSphere> spheres(m_CollisionSpheres.size());
    for (size_t i = 0; i < spheres.size(); ++i)
    {
        spheres[i].pos = PxVec3(m_CollisionSpheres[i].x, m_CollisionSpheres[i].y, m_CollisionSpheres[i].z);
        spheres[i].radius = m_CollisionSpheres[i].w;
    }
    m_KitCloth->setCollisionSpheres(spheres.data(), static_cast<PxU32>(spheres.size()));
    for (size_t i = 0; i + 1 < m_Capsules.size(); i += 2)
        m_KitCloth->addCollisionCapsule(m_Capsules[i], m_Capsules[i + 1]);
}

// Recomputes the positions and radii in the cloth's frame from the lists ApplyColliders resolved.
// It runs for each skinned frame, since both the colliders and the frame may move.
void Cloth::UpdateColliderSpheres()
{
    m_CollisionSpheres.clear();
    Transform* frame = ClothFrame();
    if (frame == nullptr)
        return;
    const Matrix4x4f toCloth = frame->GetWorldToLocalMatrixNoScale();
    const Vector3f unit(1.0f, 1.0f, 1.0f);
    for (InstanceID id : m_ResolvedSpheres)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !object->IsDerivedFrom(*TypeOf<SphereCollider>()))
        {
            // Keep the indices the capsules name: a sphere gone since gives an empty one.
            m_CollisionSpheres.push_back(Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
            continue;
        }
        const SphereCollider& sphere = *static_cast<SphereCollider*>(object);
        const Vector3f centre = toCloth.MultiplyPoint3(sphere.GetWorldCenter());
        m_CollisionSpheres.push_back(Vector4f(centre.x, centre.y, centre.z, sphere.GetScaledRadius(unit)));
    }
    for (const PPtr<CapsuleCollider>& reference : m_CapsuleColliders)
    {
        CapsuleCollider* capsule = reference;
        GameObject* owner = capsule != nullptr ? capsule->GetGameObjectPtr() : nullptr;
        const Transform* transform = owner != nullptr ? static_cast<Transform*>(owner->FindTransform()) : nullptr;
        if (transform == nullptr)
            continue;
        float radius = 0.0f, height = 0.0f;
        capsule->GetScaledSize(unit, radius, height);
        const ColliderFrame shape = capsule->GetShapeFrame(*transform);
        // A kit capsule lies along its local x axis, so the two end spheres sit half the height
        // either way along the rotated x axis.
        const Vector3f axis = RotateByQuaternion(shape.rotation, Vector3f(height * 0.5f, 0.0f, 0.0f));
        for (const Vector3f& end : {shape.position + axis, shape.position - axis})
        {
            const Vector3f centre = toCloth.MultiplyPoint3(end);
            m_CollisionSpheres.push_back(Vector4f(centre.x, centre.y, centre.z, radius));
        }
    }
}

// ---- Per frame

void Cloth::SetSkinnedVertices(const void* vertices, const void* normals, int stride)
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetSharedMesh() : nullptr;
    // The stride must at least hold one position. Checking it here protects the pointer arithmetic
    // and copies below.
    if (mesh == nullptr || vertices == nullptr || stride < static_cast<int>(sizeof(Vector3f)))
        return;
    if (mesh->GetInstanceID() != m_MeshReference || mesh->GetVertexCount() != m_VertexCount)
    {
        // A new mesh builds a new cloth: the old one is released first.
        Release();
        Create();
    }
    Transform* frame = ClothFrame();
    if (m_KitCloth == nullptr || frame == nullptr)
        return;
    // A read or reset since creation may have changed the count: one coefficient per particle.
    if (m_Coefficients.size() != m_ParticleCount && !m_Coefficients.resize_initialized(m_ParticleCount))
        return;
    // The vertex data may be interleaved, so elements are found by byte offset and copied out with
    // memcpy, which makes no demand on alignment.
    const uint8_t* skinned = static_cast<const uint8_t*>(vertices);
    const uint8_t* skinnedNormals = static_cast<const uint8_t*>(normals);
    const auto positionOf = [&](uint32_t i) {
        Vector3f p;
        std::memcpy(&p, skinned + size_t(i) * size_t(stride), sizeof(p));
        return p;
    };
    const PxTransform pose = ClothPoseOf(*frame);
    m_KitCloth->setTargetPose(pose);
    // Outside play this branch is taken on every call, so the cloth simply follows the skinned
    // mesh there. In play it runs once after a reset was requested.
    if (m_ResetPending || !IsWorldPlayingThisFrame())
    {
        m_ResetPending = false;
        PxClothParticleData* data = m_KitCloth->lockParticleData();
        // Copying the current particles first keeps their inverse weights; only the positions are
        // then replaced.
        std::vector<PxClothParticle> particles(data->particles, data->particles + m_ParticleCount);
        data->unlock();
        for (uint32_t i = 0; i < m_VertexCount; ++i)
            particles[m_VertexToParticle[i]].pos = ClothToPx(positionOf(i));
        // The same array is given as current and previous particles, so they start with no
        // velocity. The pose is then set outright and the interpolation cleared, so that the move
        // to the new place is not simulated as motion.
        m_KitCloth->setParticles(particles.data(), particles.data());
        m_KitCloth->setGlobalPose(pose);
        m_KitCloth->clearInterpolation();
    }

    const Vector3f lossy = frame->GetLossyScale();
    // The kit takes one radius per constraint, so an uneven scale is averaged: (1, 2, 3) gives 2,
    // and a maxDistance of 0.5 becomes a radius of 1.
    const float s = (lossy.x + lossy.y + lossy.z) / 3.0f;
    std::vector<PxClothParticleMotionConstraint> motion(m_ParticleCount);
    bool anyMotion = false;
    for (uint32_t i = 0; i < m_VertexCount; ++i)
    {
        const uint16_t p = m_VertexToParticle[i];
        const float maxDistance = m_Coefficients[p].maxDistance;
        motion[p].pos = ClothToPx(positionOf(i));
        // FLT_MAX stands for no limit and is passed on unscaled, as a scale above 1 would turn it
        // into infinity. Vertices that share a particle write the same entry, and the last one
        // stays.
        motion[p].radius = maxDistance < FLT_MAX ? maxDistance * s : maxDistance;
        anyMotion = anyMotion || maxDistance < FLT_MAX;
    }
    // During a fade the constraints are set even if no particle is limited, because WriteBack
    // reads the skinned positions back from them to blend.
    if (anyMotion || m_FadeCurrent != 1.0f)
        m_KitCloth->setMotionConstraints(motion.data());
    else if (m_KitCloth->getNbMotionConstraints() != 0)
        m_KitCloth->setMotionConstraints(nullptr);

    bool anySeparation = false;
    if (skinnedNormals != nullptr)
    {
        const float m = Magnitude(mesh->GetLocalAABB().m_Extent);
        std::vector<PxClothParticleSeparationConstraint> separation(m_ParticleCount);
        for (uint32_t i = 0; i < m_VertexCount; ++i)
        {
            const uint16_t p = m_VertexToParticle[i];
            const ClothConstrainCoefficients& coefficient = m_Coefficients[p];
            // The particle is kept out of a sphere behind the skinned surface. With maxDistance
            // 0.1, collisionSphereDistance 0.05, a mesh extent of length 1 and scale 1, c is 0.2
            // and e is 0.25: the sphere's near side lies 0.05 behind the surface. The extent caps
            // the sphere when maxDistance is huge.
            const float c = std::min(2.0f * coefficient.maxDistance, m);
            const float e = coefficient.collisionSphereDistance + c;
            const Vector3f position = positionOf(i);
            if (e < FLT_MAX)
            {
                Vector3f normal;
                std::memcpy(&normal, skinnedNormals + size_t(i) * size_t(stride), sizeof(normal));
                separation[p].pos = ClothToPx(position - normal * e);
                separation[p].radius = c * s;
                anySeparation = true;
            }
            else
            {
                // A distance of FLT_MAX means no separation limit. The entry must still be filled,
                // as the kit takes one per particle, and a radius of 0 excludes nothing.
                separation[p].pos = ClothToPx(position);
                separation[p].radius = 0.0f;
            }
        }
        if (anySeparation)
            m_KitCloth->setSeparationConstraints(separation.data());
    }
    // Constraints from an earlier frame would stay in force, so they are removed once no particle
    // needs one or no normals were given.
    if (!anySeparation && m_KitCloth->getNbSeparationConstraints() != 0)
        m_KitCloth->setSeparationConstraints(nullptr);

    // WriteBack writes into these same buffers, hence the const_cast. They must stay valid until
    // it has run.
    m_OutVertices = const_cast<uint8_t*>(skinned);
    m_OutNormals = const_cast<uint8_t*>(skinnedNormals);
    m_OutStride = stride;
    UpdateColliderSpheres();
    if (!m_CollisionSpheres.empty())
    {
        std::vector<PxClothCollisionSphere> spheres(m_CollisionSpheres.size());
        for (size_t i = 0; i < spheres.size(); ++i)
        {
            spheres[i].pos = PxVec3(m_CollisionSpheres[i].x, m_CollisionSpheres[i].y, m_CollisionSpheres[i].z);
            spheres[i].radius = m_CollisionSpheres[i].w;
        }
        // The kit drops the capsules with the spheres: they are added again over the new spheres.
        m_KitCloth->setCollisionSpheres(spheres.data(), static_cast<PxU32>(spheres.size()));
        for (size_t i = 0; i + 1 < m_Capsules.size(); i += 2)
            m_KitCloth->addCollisionCapsule(m_Capsules[i], m_Capsules[i + 1]);
    }
}

void Cloth::WriteBack()
{
    // Without buffers from a skinned frame, or while disabled, the skinned vertices are left as
    // they are.
    if (m_OutVertices == nullptr || m_KitCloth == nullptr || !GetEnabled())
        return;
    PxClothParticleData* data = m_KitCloth->lockParticleData();
    const float f = m_FadeCurrent;
    std::vector<PxClothParticleMotionConstraint> motion;
    // The blend is only needed during a fade and needs one constraint per particle. If the count
    // differs, the simulated positions are used unblended.
    if (f != 1.0f && m_KitCloth->getNbMotionConstraints() == m_ParticleCount)
    {
        motion.resize(m_ParticleCount);
        m_KitCloth->getMotionConstraints(motion.data());
    }
    for (uint32_t p = 0; p < m_ParticleCount; ++p)
    {
        const Vector3f particle = ClothFromPx(data->particles[p].pos);
        // Mixes simulated and skinned position by the fade: at 0.25, a simulated 4 and a skinned 8
        // give 1 + 6 = 7. At 0 the mesh is purely skinned.
        m_ParticlePositions[p] = motion.empty() ? particle : particle * f + ClothFromPx(motion[p].pos) * (1.0f - f);
    }
    // All vertices that map to one particle receive the same position, so seams in the mesh stay
    // closed.
    for (uint32_t i = 0; i < m_VertexCount; ++i)
        std::memcpy(m_OutVertices + size_t(i) * size_t(m_OutStride), &m_ParticlePositions[m_VertexToParticle[i]],
                    sizeof(Vector3f));
    if (m_OutNormals != nullptr)
    {
        // Uses the positions just blended, so the normals match the written surface during a fade
        // too.
        ComputeNormals();
        for (uint32_t i = 0; i < m_VertexCount; ++i)
            std::memcpy(m_OutNormals + size_t(i) * size_t(m_OutStride), &m_ParticleNormals[m_VertexToParticle[i]],
                        sizeof(Vector3f));
    }
    data->unlock();
    const PxBounds3 bounds = m_KitCloth->getWorldBounds(1.0f);
    m_BoundsCenter = ClothFromPx((bounds.minimum + bounds.maximum) * 0.5f);
    m_BoundsExtent = ClothFromPx((bounds.maximum - bounds.minimum) * 0.5f);
    // The buffers are the renderer's of this frame: the next write-back waits for the next skin.
    m_OutVertices = m_OutNormals = nullptr;
}

void Cloth::LateUpdate()
{
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (m_KitCloth != nullptr)
    {
        ClothRandom& random = GetClothRandom();
        Vector3f randomPart;
        // The axes are drawn from z to x. As the generator is shared and sequential, another order
        // would give different values for the same state.
        for (int axis = 2; axis >= 0; --axis)
        {
            const float u = random.Draw();
            const float r = m_RandomAcceleration[axis];
            // Maps a draw from 0..1 onto r down to -r: with r = 2, a draw of 0.25 gives 1.5 - 0.5
            // = 1. Each axis ranges on its own.
            randomPart[axis] = (1.0f - u) * r + u * (-r);
        }
        Vector3f acceleration = m_ExternalAcceleration + randomPart;
        Transform* frame = ClothFrame();
        const Vector3f position = frame != nullptr ? frame->GetPosition() : m_LastPosition;
        if (m_HasFixedParticles && time != nullptr)
        {
            // The difference points against the frame's motion, so the result acts like air drag
            // and grows with the square of the speed. Moving 0.1 in 0.02 seconds gives v = -5, and
            // at a scale of 0.5 an acceleration of -12.5.
            const Vector3f v = (m_LastPosition - position) * time->GetInvDeltaTime();
            const Vector3f extra = v * Magnitude(v) * m_WorldVelocityScale;
            // A huge jump or time factor can overflow the product. The drag is then left out for
            // this frame and the rest still applies.
            if (ClothIsFinite(extra))
                acceleration += extra;
        }
        m_LastPosition = position;
        m_KitCloth->setExternalAcceleration(ClothToPx(acceleration));
    }
    // This tests the fade left by the previous call, so a fade-out that reaches 0 below disables
    // the component one update later.
    if (m_FadeCurrent == 0.0f && m_FadeTarget == 0.0f)
        SetEnabled(false);
    else if (m_FadeCurrent != m_FadeTarget)
    {
        if (m_FadeTime == 0.0f)
            m_FadeCurrent = m_FadeTarget;
        else
        {
            // The fade moves in equal steps and is held at the target, which lets the equality
            // tests above work. With a frame of 0.02 and a fade time of 0.1 the step is 0.2, about
            // five updates for a full fade.
            const float step = dt / m_FadeTime;
            m_FadeCurrent = m_FadeCurrent < m_FadeTarget ? std::min(m_FadeCurrent + step, m_FadeTarget)
                                                         : std::max(m_FadeCurrent - step, m_FadeTarget);
        }
    }
    // A wake-up asked for by a setter must not rouse a cloth that disabling put to sleep. The
    // request is dropped in that case, since the flag is cleared either way.
    if (m_KitCloth != nullptr && m_WakeUpPending && !m_PutToSleepByDisabling)
        m_KitCloth->wakeUp();
    m_WakeUpPending = false;
}

// ---- Enabling and fading

void Cloth::UpdateSleepState(bool enabling)
{
    if (!enabling)
    {
        ++m_DisableCount;
        // The flag is set only if the cloth was awake. A cloth that had already come to rest is
        // therefore not woken by the next enable.
        if (m_KitCloth != nullptr && !m_KitCloth->isSleeping())
        {
            m_KitCloth->putToSleep();
            m_PutToSleepByDisabling = true;
        }
        return;
    }
    if (m_DisableCount > 0)
        --m_DisableCount;
    if (m_KitCloth != nullptr && m_PutToSleepByDisabling)
        m_KitCloth->wakeUp();
    m_PutToSleepByDisabling = false;
}

void Cloth::SetEnabled(bool value)
{
    // An unchanged state returns early, so each step of the disable count belongs to a real
    // change.
    if (value == GetEnabled())
        return;
    Behaviour::SetEnabled(value);
    UpdateSleepState(value);
    if (value)
    {
        // The cloth starts at the skinned pose and blends to the simulation over 0.1 seconds. The
        // target must be raised here, since after a fade-out both values are 0 and LateUpdate
        // would disable the component again.
        m_FadeCurrent = 0.0f;
        m_FadeTarget = 1.0f;
        m_FadeTime = 0.1f;
        m_ResetPending = true;
        // Builds the cloth if there is none. Disabling does not release it but only puts it to
        // sleep, so this often has nothing to do.
        Create();
    }
}

void Cloth::SetEnabledFading(bool enabled, float interpolationTime)
{
    if (enabled)
    {
        // SetEnabled sets its own fade time of 0.1, so it has to come before the caller's time is
        // stored at the end.
        if (!GetEnabled())
            SetEnabled(true);
        m_FadeTarget = 1.0f;
    }
    else
        m_FadeTarget = 0.0f;
    // A script's time: negative or not a number fades at once.
    m_FadeTime = std::isfinite(interpolationTime) && interpolationTime > 0.0f ? interpolationTime : 0.0f;
}

void Cloth::ClearTransformMotion()
{
    Transform* frame = ClothFrame();
    if (m_KitCloth == nullptr || frame == nullptr)
        return;
    // Moves the cloth with its frame without inertia, as for a teleport. The last position has to
    // follow, or LateUpdate would turn the jump into a burst of drag.
    m_KitCloth->setGlobalPose(ClothPoseOf(*frame));
    m_LastPosition = frame->GetPosition();
}

void RegisterClasses_Cloth()
{
// The included list is expanded with this macro, so each entry becomes one registration call
// linked to its base's type record. The macro is undefined afterwards so that other lists can
// define their own.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Physics/Cloth/ClothClasses.inc"
#undef ENGINE_CLASS
}
