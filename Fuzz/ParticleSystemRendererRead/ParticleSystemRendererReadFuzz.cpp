// A ParticleSystemRenderer (with the common renderer fields) as a scene file stores it, read with
// the stream readers (either byte order) or the tolerant reader over a stored tree (native or
// byte-swapped data), then the other transfers (type tree, write, reference remapping) and what a
// frame runs next: the checks, the awake with its mesh cache, the vertex layout, a render node and
// both draw callbacks through the recording device. The first byte picks the reader (its low two
// bits: 0 native stream, 1 swapped stream, 2 a tree blob and data, 3 the same with swapped data).
// Whatever was stored, the checked sizes are in range, the layout's stride is the sum of its
// channels and never more than four texture coordinates are used.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemRendererLayoutsTestSupport.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"

#include <bit>
#include <cstdio>
#include <string>

namespace
{
void WriteOldestSeed(const std::string& folder, const std::string& name, OldestParticleRendererLayout& layout)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(kSkipOwnerReferences);
    writer.SetupWrite(sink);
    TransferObjectRoot(writer, layout, "ParticleSystemRenderer");
    writer.CompleteWriting();
    TypeTree tree;
    TypeTreeTransfer generate(tree, kSkipOwnerReferences);
    TransferObjectRoot(generate, layout, "ParticleSystemRenderer");
    WriteSeedFile(folder, name + "-tree", FuzzTreeSeed(tree, bytes));
}

ParticleSystemRenderer* MakeFuzzedRenderer(GameObject*& owner)
{
    owner = CreateGameObject("Fuzzed", true, 0, "Transform", nullptr);
    return static_cast<ParticleSystemRenderer*>(
        AddComponentByName(*owner, "ParticleSystemRenderer", nullptr));
}

struct CountingRemap final : IdRemapFunctor
{
    InstanceID RemapInstanceID(InstanceID id, uint32_t) override { return id; }
};
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    GameObject* owner = CreateGameObject("Seeded", true, 0, "Transform", nullptr);
    auto* system = static_cast<ParticleSystem*>(AddComponentByName(*owner, "ParticleSystem", nullptr));
    ParticleSystemRenderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    if (renderer == nullptr)
        return;
    WriteObjectFuzzSeeds(folder, "default", *renderer, sizeof(ParticleSystemRenderer));
    // The draw settings away from their defaults, by their serialized names.
    core::string error;
    if (!ReadObjectDescriptionText(*renderer, R"({"m_RenderMode": 1, "m_LengthScale": 4, "m_VelocityScale": 0.5,
                                                  "m_MinParticleSize": 0.1, "m_MaxParticleSize": 0.05})",
                                   error))
        std::fprintf(stderr, "The particle renderer seed's text does not read: %s\n", error.c_str());
    renderer->useCustomVertexStreams = true;
    renderer->vertexStreamMask = 1 | 8 | 16 | 32 | 64 | 128 | 256 | 512;
    renderer->renderAlignment = 7;
    renderer->sortMode = 9;
    WriteObjectFuzzSeeds(folder, "custom-streams", *renderer, sizeof(ParticleSystemRenderer));
    // Mesh mode with four meshes.
    Mesh* made[4];
    for (int i = 0; i < 4; ++i)
    {
        made[i] = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        made[i]->Reset();
        renderer->meshes[i] = made[i];
    }
    renderer->renderMode = kParticleRenderMesh;
    renderer->useCustomVertexStreams = false;
    WriteObjectFuzzSeeds(folder, "four-meshes", *renderer, sizeof(ParticleSystemRenderer));
    for (Mesh* mesh : made)
        DestroyObjectChecked(mesh, false);
    DestroyObjectChecked(owner, false);
    OldestParticleRendererLayout oldest;
    for (const int32_t mask : {27, 31})
    {
        oldest.vertexStreamMask = mask;
        WriteOldestSeed(folder, "version1-mask" + std::to_string(mask), oldest);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    GameObject* owner = nullptr;
    ParticleSystemRenderer* renderer = MakeFuzzedRenderer(owner);
    if (renderer == nullptr)
    {
        DestroyObjectChecked(owner, false);
        return 0;
    }
    FuzzReadObjectEitherOrder(*renderer, data[0] & 3, data + 1, data + size);
    {
        TypeTree tree;
        TypeTreeTransfer generate(tree, 0, renderer, static_cast<int>(sizeof(ParticleSystemRenderer)));
        renderer->VirtualTransfer(generate);
        dynamic_array<uint8_t> bytes(kMemSerialization);
        MemoryCacheWriter sink(bytes);
        StreamWriteTransfer write(0);
        write.SetupWrite(sink);
        renderer->VirtualTransfer(write);
        write.CompleteWriting();
        CountingRemap identity;
        RemapTransfer remap(0, true);
        remap.SetFunctor(&identity);
        renderer->VirtualTransfer(remap);
    }
    renderer->CheckConsistency();
    if (!(renderer->minParticleSize >= 0.0f) || !(renderer->maxParticleSize >= renderer->minParticleSize) ||
        !(renderer->normalDirection >= 0.0f && renderer->normalDirection <= 1.0f))
        __builtin_trap();
    renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
    renderer->UpdateVertexFormat();
    uint32_t bytes = 0;
    for (const ChannelFormat& channel : renderer->GetChannelFormats())
        bytes += channel.dimension * (channel.format == kChannelFormatColor ? 1u : 4u);
    if (bytes != renderer->GetVertexStride() ||
        std::popcount(uint32_t(renderer->GetEffectiveStreamMask() & kParticleStreamTexCoordBits)) > 4)
        __builtin_trap();

    RecordingGfxDevice device;
    ScopedCurrentGfxDevice current(device);
    RenderNodeQueue queue;
    RenderNodeAddRequest request;
    request.renderer = renderer;
    const int node = renderer->AddAsRenderNode(queue, request);
    const uint32_t channels = 0xFF;
    const RenderNodeBatchEntry entries[] = {{node, 0}, {node, 1}};
    ParticleSystemRenderer::DrawBillboardParticles(queue, entries, 2, &channels);
    ParticleSystemRenderer::DrawMeshParticles(queue, entries, 2, &channels);
    DestroyObjectChecked(owner, false);
    return 0;
}
