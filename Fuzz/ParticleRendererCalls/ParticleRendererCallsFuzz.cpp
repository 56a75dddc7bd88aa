// The particle renderer's script setters with values a script chooses: records pick a setter of
// the call table (modes, sizes, stretching, alignment, pivot, the stream switch, mesh references
// from a fixed set with any size) and take its value from the input; then the renderer builds its
// vertex layout as its next draw does. What the setters stored must leave the renderer working:
// the modes and alignment in their lists, the position stream as it was, the stride the sum of
// the trimmed mask's streams, and only meshes that exist in the cache.
// Input: records of a setter number (one byte, modulo their count) and the value's bytes.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzInputReader.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemRendererBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Self = ScriptingObjectPtr;

// The wrapper double the calls receive: its first word is the renderer.
struct RendererBox
{
    Object* native = nullptr;
};

using RendererInput = FuzzInputReader;

template <typename Function>
Function TableCall(const char* name)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetParticleSystemInternalCalls(count);
    const std::string full = std::string("NimboEngine.ParticleSystemRenderer::") + name;
    for (size_t i = 0; i < count; ++i)
        if (full == calls[i].name)
            return reinterpret_cast<Function>(const_cast<void*>(calls[i].function));
    __builtin_trap();
}

using RendererSetter = std::function<void(Self, ParticleSystemRenderer&, RendererInput&, Mesh* const*)>;

std::vector<RendererSetter> MakeRendererSetters()
{
    std::vector<RendererSetter> setters;
    for (const char* name : {"set_renderMode", "set_sortMode", "set_alignment"})
        setters.push_back([call = TableCall<void (*)(Self, int32_t)>(name)](Self self, ParticleSystemRenderer&,
                                                                           RendererInput& input, Mesh* const*)
                          { call(self, input.Next<int32_t>()); });
    for (const char* name : {"set_minParticleSize", "set_maxParticleSize", "set_cameraVelocityScale",
                             "set_velocityScale", "set_lengthScale", "set_sortingFudge", "set_normalDirection"})
        setters.push_back([call = TableCall<void (*)(Self, float)>(name)](Self self, ParticleSystemRenderer&,
                                                                         RendererInput& input, Mesh* const*)
                          { call(self, input.Next<float>()); });
    setters.push_back([call = TableCall<void (*)(Self, const Vector3f*)>("INTERNAL_set_pivot")](
                          Self self, ParticleSystemRenderer&, RendererInput& input, Mesh* const*)
                      {
                          const Vector3f pivot = input.Next<Vector3f>();
                          call(self, &pivot);
                      });
    setters.push_back([call = TableCall<void (*)(Self, int32_t, uint8_t)>("Internal_SetVertexStreams")](
                          Self self, ParticleSystemRenderer&, RendererInput& input, Mesh* const*)
                      {
                          const int32_t streams = input.Next<int32_t>();
                          call(self, streams, input.Next<uint8_t>());
                      });
    // The array a script hands over is modelled by up to eight picks from three meshes and null.
    setters.push_back([](Self, ParticleSystemRenderer& renderer, RendererInput& input, Mesh* const* meshes)
                      {
                          const uint8_t picks = input.Next<uint8_t>();
                          std::array<const Object*, 8> elements{};
                          const size_t length = picks & 7u;
                          for (size_t i = 0; i < length; ++i)
                              elements[i] = meshes[((picks >> 3) + i) & 3u];
                          SetParticleRendererMeshes(renderer, std::span<const Object* const>(elements.data(), length),
                                                    input.Next<int8_t>());
                      });
    setters.push_back([](Self, ParticleSystemRenderer& renderer, RendererInput&, Mesh* const*)
                      { renderer.UpdateCachedMeshes(); });
    return setters;
}

const std::vector<RendererSetter>& RendererSetters()
{
    static const std::vector<RendererSetter> setters = MakeRendererSetters();
    return setters;
}

Mesh* MakeFuzzMesh(int subMeshes)
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    mesh->Reset();
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, 3);
    mesh->SetSubMeshCount(subMeshes, false);
    const uint16_t triangle[3] = {0, 1, 2};
    for (int sub = 0; sub < subMeshes; ++sub)
        mesh->SetIndices(triangle, 3, sub, kPrimitiveTriangles, 0);
    mesh->RecalculateBounds();
    return mesh;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    // Every setter once with out-of-list and extreme values, then the mesh mode with three meshes.
    std::vector<uint8_t> every;
    const auto add = [&every](uint8_t setter, const void* value, size_t size)
    {
        every.push_back(setter);
        every.insert(every.end(), static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
    };
    const int32_t modes[3] = {65540, 0x7FFFFFFF, -1};
    for (uint8_t i = 0; i < 3; ++i)
        add(i, &modes[i], sizeof(int32_t));
    const float floats[7] = {-1.0f, __builtin_nanf(""), __builtin_inff(), -1e30f, 0.0f, 1e30f, 1.5f};
    for (uint8_t i = 0; i < 7; ++i)
        add(uint8_t(3 + i), &floats[i], sizeof(float));
    const float pivot[3] = {1e30f, -1e30f, __builtin_nanf("")};
    add(10, pivot, sizeof(pivot));
    const uint8_t streams[5] = {0xFF, 0xFF, 0xFF, 0xFF, 1};
    add(11, streams, sizeof(streams));
    const uint8_t meshes[2] = {uint8_t(7 | (1 << 3)), uint8_t(-1)};
    add(12, meshes, sizeof(meshes));
    add(13, nullptr, 0);
    WriteSeedFile(folder, "every-setter", every);
    const int32_t meshMode = 4;
    std::vector<uint8_t> mesh{0};
    mesh.insert(mesh.end(), reinterpret_cast<const uint8_t*>(&meshMode), reinterpret_cast<const uint8_t*>(&meshMode) + 4);
    mesh.insert(mesh.end(), {12, uint8_t(3), uint8_t(5), 13, 11, 0x00, 0x3F, 0x00, 0x00, 1});
    WriteSeedFile(folder, "mesh-mode-streams", mesh);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    ScriptingWrapperRuntime& wrappers = GetScriptingWrapperRuntime();
    const ScriptingWrapperRuntime previous = wrappers;
    wrappers.getWrapperNativeObject = [](ScriptingObjectPtr wrapper) { return reinterpret_cast<RendererBox*>(wrapper)->native; };
    GameObject* owner = CreateGameObject("Fuzzed", true, 0, "Transform", "ParticleSystem", nullptr);
    auto* renderer = owner != nullptr ? static_cast<ParticleSystemRenderer*>(
                                            owner->QueryComponentByType(*TypeOf<ParticleSystemRenderer>()))
                                      : nullptr;
    // The system brings its renderer. Two usable meshes, one the cache refuses (two sub-meshes), and null.
    Mesh* meshes[4] = {MakeFuzzMesh(1), MakeFuzzMesh(1), MakeFuzzMesh(2), nullptr};
    if (renderer != nullptr)
    {
        RendererBox box{renderer};
        const Self self = reinterpret_cast<Self>(&box);
        const int32_t position = renderer->vertexStreamMask & kParticleStreamPosition;
        RendererInput input{data, data + size};
        const std::vector<RendererSetter>& setters = RendererSetters();
        while (input.at < input.end)
            setters[input.Next<uint8_t>() % setters.size()](self, *renderer, input, meshes);

        if (renderer->renderMode > kParticleRenderNone || renderer->sortMode > kParticleSortYoungestInFront ||
            renderer->renderAlignment < kParticleAlignView || renderer->renderAlignment > kParticleAlignFacing ||
            (renderer->vertexStreamMask & kParticleStreamPosition) != position)
            __builtin_trap();
        renderer->UpdateVertexFormat();
        uint32_t stride = 0;
        for (int bit = 0; bit < kParticleStreamCount; ++bit)
            stride += (renderer->GetEffectiveStreamMask() >> bit & 1) != 0 ? kParticleStreamBytes[bit] : 0;
        if (renderer->useCustomVertexStreams && stride != renderer->GetVertexStride())
            __builtin_trap();
        for (int slot = 0; slot < kParticleMaxMeshes; ++slot)
        {
            Mesh* cached = renderer->GetCachedMesh(slot);
            if (cached != nullptr && cached != meshes[0] && cached != meshes[1])
                __builtin_trap();
        }
    }
    DestroyObjectChecked(owner, false);
    for (Mesh* mesh : meshes)
        if (mesh != nullptr)
            DestroyObjectChecked(mesh, false);
    wrappers = previous;
    return 0;
}
