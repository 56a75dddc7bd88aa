// A legacy particle emitter (ellipsoid or mesh, picked by the first byte's bit 2) as a scene file
// stores it, read with the stream readers (either byte order) or the tolerant reader over a stored
// tree (native or byte-swapped data; the first byte's low two bits), then the other transfers
// (type tree, write, reference remapping) and what frames run next: the awake, a few updates and
// a scripted emission. Whatever was stored, the emitter never holds more than 16250 particles nor
// reserves room for more.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticlesLayoutsTestSupport.h"
#include "Runtime/ParticleSystem/Legacy/ParticleEmitter.h"

#include <string>

namespace
{
struct IdentityRemap final : IdRemapFunctor
{
    InstanceID RemapInstanceID(InstanceID id, uint32_t) override { return id; }
};

ParticleEmitter* MakeFuzzedEmitter(GameObject*& owner, bool mesh)
{
    owner = CreateGameObject("Fuzzed", true, 0, "Transform", nullptr);
    return static_cast<ParticleEmitter*>(
        AddComponentByName(*owner, mesh ? "MeshParticleEmitter" : "EllipsoidParticleEmitter", nullptr));
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    GameObject* owner = nullptr;
    ParticleEmitter* ellipsoid = MakeFuzzedEmitter(owner, false);
    if (ellipsoid == nullptr)
        return;
    WriteObjectFuzzSeeds(folder, "ellipsoid-default", *ellipsoid, sizeof(EllipsoidParticleEmitter));
    ellipsoid->SetOneShot(true);
    ellipsoid->SetMaxEmission(20000.0f);
    WriteObjectFuzzSeeds(folder, "ellipsoid-burst", *ellipsoid, sizeof(EllipsoidParticleEmitter));
    DestroyObjectChecked(owner, false);

    auto* emitter = static_cast<MeshParticleEmitter*>(MakeFuzzedEmitter(owner, true));
    auto* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    mesh->Reset();
    emitter->m_Mesh = mesh;
    emitter->m_InterpolateTriangles = true;
    emitter->m_MaxNormalVelocity = 3.0f;
    WriteObjectFuzzSeeds(folder, "mesh", *emitter, sizeof(MeshParticleEmitter));
    DestroyObjectChecked(owner, false);
    DestroyObjectChecked(mesh, false);

    VersionOneEmitterLayout first;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(kSkipOwnerReferences);
    writer.SetupWrite(sink);
    TransferObjectRoot(writer, first, "EllipsoidParticleEmitter");
    writer.CompleteWriting();
    TypeTree tree;
    TypeTreeTransfer generate(tree, kSkipOwnerReferences);
    TransferObjectRoot(generate, first, "EllipsoidParticleEmitter");
    WriteSeedFile(folder, "version1-tree", FuzzTreeSeed(tree, bytes));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    const bool mesh = (data[0] & 4) != 0;
    GameObject* owner = nullptr;
    ParticleEmitter* emitter = MakeFuzzedEmitter(owner, mesh);
    if (emitter == nullptr)
    {
        DestroyObjectChecked(owner, false);
        return 0;
    }
    FuzzReadObjectEitherOrder(*emitter, data[0] & 3, data + 1, data + size);
    {
        TypeTree tree;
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
        remap.SetFunctor(&identity);
        emitter->VirtualTransfer(remap);
    }
    emitter->CheckConsistency();
    emitter->AwakeFromLoad(kDefaultAwakeFromLoad);
    for (float deltaTime : {0.02f, 0.5f, 3.0f})
    {
        emitter->Update(deltaTime);
        if (emitter->GetParticleCount() > kMaxParticlesPerEmitter ||
            emitter->GetParticles().capacity() > size_t(kMaxParticlesPerEmitter))
            __builtin_trap();
    }
    emitter->Emit(100000u, 1.0f);
    if (emitter->GetParticleCount() > kMaxParticlesPerEmitter)
        __builtin_trap();
    DestroyObjectChecked(owner, false);
    return 0;
}
