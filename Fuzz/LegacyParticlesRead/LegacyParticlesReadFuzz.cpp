// A legacy particle emitter (ellipsoid or mesh, picked by the first byte's bit 2), or with bit 3
// the animator, with bit 4 the renderer, with bit 5 the world collider (any stored mask is a
// valid one), beside an ellipsoid emitter, as a scene file stores it, read with the stream readers (either byte order) or the tolerant reader over a stored
// tree (native or byte-swapped data; the first byte's low two bits), then the other transfers
// (type tree, write, reference remapping) and what frames run next: the awake, a few updates and
// a scripted emission. Whatever was stored, the emitter never holds more than 16250 particles nor
// reserves room for more, a stored animator's damping is within [0, 1] and a stored renderer's
// sprite sheet keeps at most 65536 cells.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticlesLayoutsTestSupport.h"
#include "Runtime/ParticleSystem/Legacy/ParticleAnimator.h"
#include "Runtime/ParticleSystem/Legacy/ParticleEmitter.h"
#include "Runtime/ParticleSystem/Legacy/ParticleRenderer.h"
#include "Runtime/ParticleSystem/Legacy/WorldParticleCollider.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <string>

namespace
{
// Hands back each ID as it came, so the remapping pass visits the emitter's references and leaves
// them as they were for the updates that follow.
struct IdentityRemap final : IdRemapFunctor
{
    InstanceID RemapInstanceID(InstanceID id, uint32_t) override { return id; }
};

// The game object comes back through owner even when the component could not be added and the
// result is null, so the caller still has an object to destroy.
ParticleEmitter* MakeFuzzedEmitter(GameObject*& owner, bool mesh)
{
    owner = CreateGameObject("Fuzzed", true, 0, "Transform", nullptr);
    return static_cast<ParticleEmitter*>(
        AddComponentByName(*owner, mesh ? "MeshParticleEmitter" : "EllipsoidParticleEmitter", nullptr));
}

// Goes on the emitter's own game object. A null result passes through the cast unchanged, so
// callers test the returned pointer.
ParticleAnimator* AddFuzzedAnimator(GameObject& owner)
{
    return static_cast<ParticleAnimator*>(AddComponentByName(owner, "ParticleAnimator", nullptr));
}

ParticleRenderer* AddFuzzedRenderer(GameObject& owner)
{
    return static_cast<ParticleRenderer*>(AddComponentByName(owner, "ParticleRenderer", nullptr));
}

WorldParticleCollider* AddFuzzedCollider(GameObject& owner)
{
    return static_cast<WorldParticleCollider*>(AddComponentByName(owner, "WorldParticleCollider", nullptr));
}

// The renderer's first stored layout: a tile count where the sheet is now.
struct VersionOneRendererLayout
{
    float cameraVelocityScale = 0.0f;
    int32_t stretchParticles = 3;
    float lengthScale = 2.0f, velocityScale = 0.0f, maxParticleSize = 0.25f;
    // More than the 65536 cells a sheet may keep, so reading this old layout has to meet the limit
    // too.
    int32_t animatedTextureCount = 70000;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the layout as version 1 in the stored tree, which is how a reader can tell it from
        // the current one.
        transfer.SetVersion(1);
        transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(stretchParticles, "m_StretchParticles");
        transfer.Transfer(lengthScale, "m_LengthScale");
        transfer.Transfer(velocityScale, "m_VelocityScale");
        transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
        transfer.Transfer(animatedTextureCount, "m_AnimatedTextureCount");
    }
};

// Runs one layout through two transfers, one for the bytes and one for the tree that describes
// them. Both follow the same Transfer method, so the tree's fields match the bytes in order and
// type.
template <typename Layout>
void WriteLayoutTreeSeed(const std::string& folder, const char* name, Layout& layout, const char* root,
                         uint8_t kindBits = 0)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(kSkipOwnerReferences);
    writer.SetupWrite(sink);
    TransferObjectRoot(writer, layout, root);
    // The bytes may only be used once the writer has been completed, so this comes before the seed
    // is put together.
    writer.CompleteWriting();
    TypeTree tree;
    TypeTreeTransfer generate(tree, kSkipOwnerReferences);
    TransferObjectRoot(generate, layout, root);
    std::vector<uint8_t> seed = FuzzTreeSeed(tree, bytes);
    // The kind is ORed in because the low two bits already hold the reader. A first byte of 2 with
    // kind 16 becomes 18, which the fuzz entry splits again into reader 2 and the renderer.
    seed[0] |= kindBits;
    WriteSeedFile(folder, name, seed);
}
} // namespace

// Each component is written as created and, for most, again after its setters, so the order of
// calls decides what a seed holds. The number passed last is the kind bit the fuzz entry tests: 4
// mesh emitter, 8 animator, 16 renderer, 32 collider, and none for the ellipsoid emitter.
void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    GameObject* owner = nullptr;
    ParticleEmitter* ellipsoid = MakeFuzzedEmitter(owner, false);
    if (ellipsoid == nullptr)
        return;
    WriteObjectFuzzSeeds(folder, "ellipsoid-default", *ellipsoid, sizeof(EllipsoidParticleEmitter));
    ellipsoid->SetOneShot(true);
    // Above the 16250 particles an emitter may hold, so the one-shot burst starts out over the
    // limit.
    ellipsoid->SetMaxEmission(20000.0f);
    WriteObjectFuzzSeeds(folder, "ellipsoid-burst", *ellipsoid, sizeof(EllipsoidParticleEmitter));
    if (ParticleAnimator* animator = AddFuzzedAnimator(*owner))
    {
        WriteObjectFuzzSeeds(folder, "animator-default", *animator, sizeof(ParticleAnimator), 8);
        // Scripts store any damping; a stored one outside [0, 1] must come back clamped.
        animator->SetDamping(7.0f);
        animator->SetSizeGrow(-3.0f);
        animator->SetAutodestruct(true);
        // Finite as a float, but its square, 1e60, is far beyond the float maximum of about 3.4e38
        // and becomes infinity.
        animator->SetRndForce(Vector3f(1e30f, 0.0f, -1e30f));
        WriteObjectFuzzSeeds(folder, "animator-wild", *animator, sizeof(ParticleAnimator), 8);
    }
    if (ParticleRenderer* renderer = AddFuzzedRenderer(*owner))
    {
        WriteObjectFuzzSeeds(folder, "renderer-default", *renderer, sizeof(ParticleRenderer), 16);
        // A sheet past the cap, stretched tails and negative scales.
        renderer->SetXTile(300);
        // 300 by 300 tiles make 90000 cells.
        renderer->SetYTile(300);
        renderer->SetRenderMode(kLegacyParticleStretched);
        renderer->SetLengthScale(-4.0f);
        renderer->SetMaxParticleSize(-1.0f);
        WriteObjectFuzzSeeds(folder, "renderer-wild", *renderer, sizeof(ParticleRenderer), 16);
    }
    if (WorldParticleCollider* collider = AddFuzzedCollider(*owner))
    {
        WriteObjectFuzzSeeds(folder, "collider-default", *collider, sizeof(WorldParticleCollider), 32);
        // Messages on, a mask of one high layer and kill settings that empty the emitter.
        collider->SetSendCollisionMessage(true);
        collider->SetCollidesWith(0x80000000u);
        collider->SetBounceFactor(-2.0f);
        collider->SetCollisionEnergyLoss(1e30f);
        collider->SetMinKillVelocity(-1.0f);
        WriteObjectFuzzSeeds(folder, "collider-wild", *collider, sizeof(WorldParticleCollider), 32);
    }
    // Destroys the emitter and the components added beside it. It has to happen before owner is
    // overwritten by the next MakeFuzzedEmitter.
    DestroyObjectChecked(owner, false);

    auto* emitter = static_cast<MeshParticleEmitter*>(MakeFuzzedEmitter(owner, true));
    // No geometry is put into this mesh; it gives m_Mesh a live object to refer to while the seed
    // is written.
    auto* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    mesh->Reset();
    emitter->m_Mesh = mesh;
    emitter->m_InterpolateTriangles = true;
    emitter->m_MaxNormalVelocity = 3.0f;
    WriteObjectFuzzSeeds(folder, "mesh", *emitter, sizeof(MeshParticleEmitter), 4);
    DestroyObjectChecked(owner, false);
    // The mesh is not a component of owner, so it needs its own call, made after the emitter that
    // refers to it is gone.
    DestroyObjectChecked(mesh, false);

    VersionOneEmitterLayout first;
    WriteLayoutTreeSeed(folder, "version1-tree", first, "EllipsoidParticleEmitter");
    VersionOneRendererLayout firstRenderer;
    // The kind bit sends this seed to the renderer; the emitter layout above needs none, since
    // zero already means the ellipsoid emitter.
    WriteLayoutTreeSeed(folder, "renderer-version1-tree", firstRenderer, "ParticleRenderer", 16);
}

// Builds one game object per input, reads the bytes into a single component chosen by the first
// byte, and then runs the emitter whichever component was read. A broken limit ends in a trap,
// which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    // The kind bits can be set together. Every component asked for is created, but only one is
    // read, in the order collider, animator, renderer: 24 adds an animator and a renderer and
    // reads the animator.
    const bool animated = (data[0] & 8) != 0;
    const bool rendered = (data[0] & 16) != 0;
    const bool collides = (data[0] & 32) != 0;
    // Bit 2 is ignored beside an animator or a renderer but not beside a collider, so 36 puts the
    // collider next to a mesh emitter.
    const bool mesh = !animated && !rendered && (data[0] & 4) != 0;
    GameObject* owner = nullptr;
    ParticleEmitter* emitter = MakeFuzzedEmitter(owner, mesh);
    // The emitter is tested first, so nothing more is added to an object that failed to get one.
    ParticleAnimator* animator = animated && emitter != nullptr ? AddFuzzedAnimator(*owner) : nullptr;
    ParticleRenderer* renderer = rendered && emitter != nullptr ? AddFuzzedRenderer(*owner) : nullptr;
    WorldParticleCollider* collider = collides && emitter != nullptr ? AddFuzzedCollider(*owner) : nullptr;
    if (emitter == nullptr || (animated && animator == nullptr) || (rendered && renderer == nullptr) ||
        (collides && collider == nullptr))
    {
        DestroyObjectChecked(owner, false);
        return 0;
    }
    if (collider != nullptr)
    {
        FuzzReadObjectEitherOrder(*collider, data[0] & 3, data + 1, data + size);
        // Consistency is checked before the awake, so the awake works on values that have already
        // been through the check.
        collider->CheckConsistency();
        collider->AwakeFromLoad(kDefaultAwakeFromLoad);
        TypeTree tree;
        TypeTreeTransfer generate(tree, 0, collider, static_cast<int>(sizeof(WorldParticleCollider)));
        collider->VirtualTransfer(generate);
        dynamic_array<uint8_t> bytes(kMemSerialization);
        MemoryCacheWriter sink(bytes);
        StreamWriteTransfer write(0);
        write.SetupWrite(sink);
        collider->VirtualTransfer(write);
        write.CompleteWriting();
    }
    else if (animator != nullptr)
    {
        FuzzReadObjectEitherOrder(*animator, data[0] & 3, data + 1, data + size);
        // Looked at straight after the read and before CheckConsistency, so the clamp has to come
        // from the read itself. The 7 stored by the animator-wild seed must already be within
        // range here.
        const float damping = animator->GetDamping();
        // Written as a negated range test so that NaN, which fails both comparisons, traps as
        // well.
        if (!(damping >= 0.0f && damping <= 1.0f))
            __builtin_trap();
        TypeTree tree;
        TypeTreeTransfer generate(tree, 0, animator, static_cast<int>(sizeof(ParticleAnimator)));
        animator->VirtualTransfer(generate);
        dynamic_array<uint8_t> bytes(kMemSerialization);
        MemoryCacheWriter sink(bytes);
        StreamWriteTransfer write(0);
        write.SetupWrite(sink);
        animator->VirtualTransfer(write);
        write.CompleteWriting();
        animator->CheckConsistency();
        animator->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    else if (renderer != nullptr)
    {
        FuzzReadObjectEitherOrder(*renderer, data[0] & 3, data + 1, data + size);
        renderer->CheckConsistency();
        renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Unlike the damping, the tile count is tested after the consistency check and the awake,
        // once the tiles have been set up.
        if (renderer->GetUVTiles().size() > size_t(kMaxLegacyParticleTiles))
            __builtin_trap();
        TypeTree tree;
        TypeTreeTransfer generate(tree, 0, renderer, static_cast<int>(sizeof(ParticleRenderer)));
        renderer->VirtualTransfer(generate);
        dynamic_array<uint8_t> bytes(kMemSerialization);
        MemoryCacheWriter sink(bytes);
        StreamWriteTransfer write(0);
        write.SetupWrite(sink);
        renderer->VirtualTransfer(write);
        write.CompleteWriting();
    }
    else
        FuzzReadObjectEitherOrder(*emitter, data[0] & 3, data + 1, data + size);
    {
        // Runs for every kind of input. When the bytes went to a component beside it, the emitter
        // passes through these transfers with its defaults.
        TypeTree tree;
        // The size has to be that of the concrete class, since the pointer's static type is only
        // the common base.
        TypeTreeTransfer generate(tree, 0, emitter, static_cast<int>(mesh ? sizeof(MeshParticleEmitter)
                                                                          : sizeof(EllipsoidParticleEmitter)));
        emitter->VirtualTransfer(generate);
        dynamic_array<uint8_t> bytes(kMemSerialization);
        MemoryCacheWriter sink(bytes);
        StreamWriteTransfer write(0);
        write.SetupWrite(sink);
        emitter->VirtualTransfer(write);
        write.CompleteWriting();
        IdentityRemap identity;
        RemapTransfer remap(0, true);
        // The functor is lent by address, so identity is declared before remap and outlives it.
        remap.SetFunctor(&identity);
        emitter->VirtualTransfer(remap);
    }
    // The emitter is checked and awoken here for every kind, after any companion's awake and
    // before the first update.
    emitter->CheckConsistency();
    emitter->AwakeFromLoad(kDefaultAwakeFromLoad);
    // From an ordinary frame to a very long one. At 20000 particles a second, a step of 3 seconds
    // would ask for 60000, well past the limit.
    for (float deltaTime : {0.02f, 0.5f, 3.0f})
    {
        emitter->Update(deltaTime);
        // The count alone would miss an emitter that reserves room for a huge stored emission and
        // only then cuts the number down, so the capacity is tested too.
        if (emitter->GetParticleCount() > kMaxParticlesPerEmitter ||
            emitter->GetParticles().capacity() > size_t(kMaxParticlesPerEmitter))
            __builtin_trap();
    }
    // A script's request takes its own way in, so the limit is tried again with far more particles
    // than an emitter may hold.
    emitter->Emit(100000u, 1.0f);
    if (emitter->GetParticleCount() > kMaxParticlesPerEmitter)
        __builtin_trap();
    // Comes after the updates and the emission, so the renderer works with whatever particles they
    // left.
    if (renderer != nullptr)
    {
        // The frame's renderer steps on whatever was stored: registration, bounds, a render node.
        renderer->UpdateSceneRegistration();
        // Marks the bounds stale so that the next call has to work them out from the current
        // particles.
        renderer->SetBoundsDirty();
        (void)renderer->GetWorldAABB();
        // The queue lives only in this block and is gone before the renderer it was given is
        // destroyed.
        RenderNodeQueue queue;
        RenderNodeAddRequest request;
        request.renderer = renderer;
        (void)renderer->AddAsRenderNode(queue, request);
    }
    // Takes all components with it, so no object of this input is left on the game object when the
    // next one runs in the same process.
    DestroyObjectChecked(owner, false);
    return 0;
}
