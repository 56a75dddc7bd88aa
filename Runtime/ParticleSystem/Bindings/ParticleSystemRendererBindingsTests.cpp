// The particle renderer's script calls entered natively through the one call table on real
// renderers, with wrappers of a test double (a box holding the native object): modes keep their
// low 16 bits and refuse values outside their lists, the other settings are stored as given, the
// mesh references follow the size rules and pack on the way out, the first mesh refreshes the
// cache at once, the stream switch never touches the position bit, the trail material grows the
// material list, and a null renderer raises the null-reference exception.
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemRendererBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/Shaders/Material.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Self = ScriptingObjectPtr;

struct RendererCallBox
{
    Object* native = nullptr;
};

template <typename Function>
Function RendererCall(const char* name)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetParticleSystemInternalCalls(count);
    const std::string full = std::string("NimboEngine.ParticleSystemRenderer::") + name;
    for (size_t i = 0; i < count; ++i)
        if (full == calls[i].name)
            return reinterpret_cast<Function>(const_cast<void*>(calls[i].function));
    ADD_FAILURE() << "no call " << full;
    return nullptr;
}
} // namespace

class ParticleRendererCallsTest : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        m_Previous = GetScriptingWrapperRuntime();
        GetScriptingWrapperRuntime().getWrapperNativeObject = [](ScriptingObjectPtr wrapper)
        { return reinterpret_cast<RendererCallBox*>(wrapper)->native; };
    }
    void TearDown() override
    {
        GetScriptingWrapperRuntime() = m_Previous;
        for (Object* object : m_Assets)
            DestroyObjectChecked(object, true);
        ParticleSystemTest::TearDown();
    }
    Self Wrap(Object* object)
    {
        m_Boxes.push_back(RendererCallBox{object});
        return reinterpret_cast<Self>(&m_Boxes.back());
    }
    // A renderer woken as a loaded one is: two material slots.
    ParticleSystemRenderer* MakeRenderer(const char* name)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", "ParticleSystemRenderer", nullptr);
        objects.push_back(object);
        return static_cast<ParticleSystemRenderer*>(object->QueryComponentByType(*TypeOf<ParticleSystemRenderer>()));
    }
    // A one-triangle mesh of one sub-mesh, which the mesh cache accepts.
    Mesh* MakeMesh()
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        mesh->Reset();
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->SetVertices(positions, 3);
        mesh->SetSubMeshCount(1, false);
        const uint16_t triangle[3] = {0, 1, 2};
        mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, 0);
        mesh->RecalculateBounds();
        m_Assets.push_back(mesh);
        return mesh;
    }
    static std::array<InstanceID, 4> MeshIDs(const ParticleSystemRenderer& renderer)
    {
        return {renderer.meshes[0].GetInstanceID(), renderer.meshes[1].GetInstanceID(),
                renderer.meshes[2].GetInstanceID(), renderer.meshes[3].GetInstanceID()};
    }

    ScriptingWrapperRuntime m_Previous;
    std::deque<RendererCallBox> m_Boxes;
    std::vector<Object*> m_Assets;
};

TEST_F(ParticleRendererCallsTest, ModesKeepTheirLow16BitsAndRefuseValuesOutsideTheirListsOtherSettingsAreStoredAsGiven)
{
    ParticleSystemRenderer* renderer = MakeRenderer("Settings");
    const Self self = Wrap(renderer);
    struct Case
    {
        const char* set;
        const char* get;
        int32_t value;
        int32_t expected;
    };
    // Each case follows the one before it, so a refused value shows the previous one.
    const Case cases[] = {
        {"set_renderMode", "get_renderMode", 65540, 4},  {"set_renderMode", "get_renderMode", 6, 4},
        {"set_renderMode", "get_renderMode", -1, 4},     {"set_renderMode", "get_renderMode", 5, 5},
        {"set_sortMode", "get_sortMode", 65539, 3},      {"set_sortMode", "get_sortMode", 4, 3},
        {"set_alignment", "get_alignment", 2, 2},        {"set_alignment", "get_alignment", 65536 + 1, 2},
        {"set_alignment", "get_alignment", -3, 2},
    };
    for (const Case& c : cases)
    {
        RendererCall<void (*)(Self, int32_t)>(c.set)(self, c.value);
        EXPECT_EQ(RendererCall<int32_t (*)(Self)>(c.get)(self), c.expected) << c.set << " " << c.value;
    }
    EXPECT_EQ(renderer->renderMode, kParticleRenderNone);

    // The load-time clamps are not applied: a maximum below the minimum and a normal bend past 1 stay.
    const std::pair<const char*, float ParticleSystemRenderer::*> floats[] = {
        {"MinParticleSize", &ParticleSystemRenderer::minParticleSize},
        {"MaxParticleSize", &ParticleSystemRenderer::maxParticleSize},
        {"CameraVelocityScale", &ParticleSystemRenderer::cameraVelocityScale},
        {"VelocityScale", &ParticleSystemRenderer::velocityScale},
        {"LengthScale", &ParticleSystemRenderer::lengthScale},
        {"SortingFudge", &ParticleSystemRenderer::sortingFudge},
        {"NormalDirection", &ParticleSystemRenderer::normalDirection}};
    float value = 0.75f;
    for (const auto& [setting, member] : floats)
    {
        std::string name(setting);
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
        value += 0.5f;
        RendererCall<void (*)(Self, float)>(("set_" + name).c_str())(self, value);
        EXPECT_EQ(renderer->*member, value) << name;
        EXPECT_EQ(RendererCall<float (*)(Self)>(("get_" + name).c_str())(self), value) << name;
    }
    EXPECT_LT(renderer->maxParticleSize, 2.0f);
    EXPECT_GT(renderer->normalDirection, 1.0f);
    const Vector3f pivot(1.0f, -2.0f, 3.5f);
    RendererCall<void (*)(Self, const Vector3f*)>("INTERNAL_set_pivot")(self, &pivot);
    Vector3f read(0.0f, 0.0f, 0.0f);
    RendererCall<void (*)(Self, Vector3f*)>("INTERNAL_get_pivot")(self, &read);
    EXPECT_EQ(read, pivot);
}

TEST_F(ParticleRendererCallsTest, MeshReferencesFollowTheSizeRulesAndPackOnTheWayOut)
{
    ParticleSystemRenderer* renderer = MakeRenderer("Meshes");
    Mesh* m[6] = {MakeMesh(), MakeMesh(), MakeMesh(), MakeMesh(), MakeMesh(), MakeMesh()};
    const Object* six[6] = {m[0], m[1], m[2], m[3], m[4], m[5]};
    struct Case
    {
        size_t length;
        int32_t size;
        std::array<InstanceID, 4> expected;
    };
    const InstanceID a = m[0]->GetInstanceID(), b = m[1]->GetInstanceID(), c = m[2]->GetInstanceID(),
                     d = m[3]->GetInstanceID();
    const Case cases[] = {
        {3, -1, {a, b, c, 0}}, // three meshes and size -1: the fourth is cleared
        {6, -1, {a, b, c, d}}, // six store four
        {6, 2, {a, b, 0, 0}},  {3, 7, {a, b, c, 0}}, // a size past the array reads to its length
        {2, 0, {0, 0, 0, 0}},
    };
    for (const Case& test : cases)
    {
        renderer->meshes[3] = m[5];
        SetParticleRendererMeshes(*renderer, std::span<const Object* const>(six, test.length), test.size);
        EXPECT_EQ(MeshIDs(*renderer), test.expected) << test.length << " " << test.size;
    }

    // [a, null, b]: the null element stores 0, the count skips it and the read packs a and b.
    const Object* gap[3] = {m[0], nullptr, m[1]};
    SetParticleRendererMeshes(*renderer, gap, -1);
    EXPECT_EQ(MeshIDs(*renderer), (std::array<InstanceID, 4>{a, 0, b, 0}));
    EXPECT_EQ(renderer->GetCachedMesh(0), nullptr) << "storing references leaves the cache alone";
    EXPECT_EQ(RendererCall<int32_t (*)(Self)>("Internal_GetMeshCount")(Wrap(renderer)), 2);
    std::array<Mesh*, 4> out{};
    EXPECT_EQ(CollectParticleRendererMeshes(*renderer, out), 2u);
    EXPECT_EQ(out[0], m[0]);
    EXPECT_EQ(out[1], m[1]);
    EXPECT_EQ(out[2], nullptr);
    std::array<Mesh*, 1> one{};
    EXPECT_EQ(CollectParticleRendererMeshes(*renderer, one), 1u) << "at most the array's length";
    EXPECT_EQ(one[0], m[0]);

    // A destroyed mesh no longer counts.
    DestroyObjectChecked(m[0], true);
    m_Assets.erase(m_Assets.begin());
    EXPECT_EQ(CollectParticleRendererMeshes(*renderer, out), 1u);
    EXPECT_EQ(out[0], m[1]);
}

TEST_F(ParticleRendererCallsTest, TheFirstMeshRefreshesTheCacheAtOnce)
{
    ParticleSystemRenderer* renderer = MakeRenderer("First");
    Mesh* first = MakeMesh();
    Mesh* second = MakeMesh();
    renderer->meshes[1] = second;
    const Self self = Wrap(renderer);
    RendererCall<void (*)(Self, Self)>("set_mesh")(self, Wrap(first));
    EXPECT_EQ(renderer->meshes[0].GetInstanceID(), first->GetInstanceID());
    EXPECT_EQ(renderer->GetCachedMesh(0), first);
    EXPECT_EQ(renderer->GetCachedMesh(1), second);
    RendererCall<void (*)(Self, Self)>("set_mesh")(self, nullptr);
    EXPECT_EQ(renderer->meshes[0].GetInstanceID(), 0);
    EXPECT_EQ(renderer->GetCachedMesh(0), second);
    EXPECT_EQ(RendererCall<Self (*)(Self)>("get_mesh")(self), nullptr);
}

TEST_F(ParticleRendererCallsTest, StreamSwitchesTurnCustomStreamsOnAndNeverTouchThePositionBit)
{
    ParticleSystemRenderer* renderer = MakeRenderer("Streams");
    const Self self = Wrap(renderer);
    auto set = RendererCall<void (*)(Self, int32_t, uint8_t)>("Internal_SetVertexStreams");
    auto enabled = RendererCall<int32_t (*)(Self, int32_t)>("Internal_GetEnabledVertexStreams");
    ASSERT_FALSE(renderer->useCustomVertexStreams);
    set(self, kParticleStreamPosition, 0);
    EXPECT_TRUE(renderer->useCustomVertexStreams);
    EXPECT_EQ(renderer->vertexStreamMask, kParticleStreamsBillboardDefault) << "the mask is unchanged";
    set(self, kParticleStreamPosition | kParticleStreamNormal | kParticleStreamColor, 0);
    EXPECT_EQ(renderer->vertexStreamMask, kParticleStreamPosition | kParticleStreamUV);
    set(self, kParticleStreamVelocity | kParticleStreamCustom1, 1);
    EXPECT_EQ(enabled(self, kParticleStreamVelocity | kParticleStreamNormal), kParticleStreamVelocity);
    EXPECT_EQ(enabled(self, -1), kParticleStreamPosition | kParticleStreamUV | kParticleStreamVelocity |
                                     kParticleStreamCustom1);
    // The renderer's layout follows at its next use: position, uv, velocity, custom 1.
    renderer->UpdateVertexFormat();
    EXPECT_EQ(renderer->GetVertexStride(), 12 + 8 + 12 + 16);
}

TEST_F(ParticleRendererCallsTest, TheTrailMaterialGrowsAOneSlotRendererToTwoSlots)
{
    ParticleSystemRenderer* renderer = MakeRenderer("Trails");
    auto* material = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    m_Assets.push_back(material);
    const Self self = Wrap(renderer);
    ASSERT_EQ(renderer->GetMaterialCount(), 2);
    EXPECT_EQ(RendererCall<Self (*)(Self)>("get_trailMaterial")(self), nullptr) << "an empty slot 1";
    renderer->SetMaterialCount(1);
    EXPECT_EQ(RendererCall<Self (*)(Self)>("get_trailMaterial")(self), nullptr) << "no slot 1";
    RendererCall<void (*)(Self, Self)>("set_trailMaterial")(self, Wrap(material));
    ASSERT_EQ(renderer->GetMaterialCount(), 2);
    EXPECT_EQ(renderer->GetMaterial(1).GetInstanceID(), material->GetInstanceID());
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), 0);
    RendererCall<void (*)(Self, Self)>("set_trailMaterial")(self, nullptr);
    EXPECT_EQ(renderer->GetMaterialCount(), 2);
    EXPECT_EQ(renderer->GetMaterial(1).GetInstanceID(), 0);
}

TEST_F(ParticleRendererCallsTest, EveryCallRaisesTheNullReferenceExceptionForANullRenderer)
{
    // Each call with its own signature; the arguments after the renderer are never reached.
    Vector3f scratch(0.0f, 0.0f, 0.0f);
    std::vector<std::pair<std::string, std::function<void()>>> calls;
    for (const char* name : {"get_renderMode", "get_sortMode", "get_alignment", "Internal_GetMeshCount"})
        calls.emplace_back(name, [name] { RendererCall<int32_t (*)(Self)>(name)(nullptr); });
    for (const char* name : {"set_renderMode", "set_sortMode", "set_alignment"})
        calls.emplace_back(name, [name] { RendererCall<void (*)(Self, int32_t)>(name)(nullptr, 1); });
    for (const char* setting : {"minParticleSize", "maxParticleSize", "cameraVelocityScale", "velocityScale",
                                "lengthScale", "sortingFudge", "normalDirection"})
    {
        const std::string get = std::string("get_") + setting, set = std::string("set_") + setting;
        calls.emplace_back(get, [get] { RendererCall<float (*)(Self)>(get.c_str())(nullptr); });
        calls.emplace_back(set, [set] { RendererCall<void (*)(Self, float)>(set.c_str())(nullptr, 1.0f); });
    }
    calls.emplace_back("INTERNAL_get_pivot",
                       [&scratch] { RendererCall<void (*)(Self, Vector3f*)>("INTERNAL_get_pivot")(nullptr, &scratch); });
    calls.emplace_back("INTERNAL_set_pivot", [&scratch]
                       { RendererCall<void (*)(Self, const Vector3f*)>("INTERNAL_set_pivot")(nullptr, &scratch); });
    for (const char* name : {"get_mesh", "get_trailMaterial"})
        calls.emplace_back(name, [name] { RendererCall<Self (*)(Self)>(name)(nullptr); });
    for (const char* name : {"set_mesh", "set_trailMaterial"})
        calls.emplace_back(name, [name] { RendererCall<void (*)(Self, Self)>(name)(nullptr, nullptr); });
    calls.emplace_back("SetMeshes",
                       [] { RendererCall<void (*)(Self, ScriptingArrayPtr, int32_t)>("SetMeshes")(nullptr, nullptr, -1); });
    calls.emplace_back("GetMeshes",
                       [] { RendererCall<int32_t (*)(Self, ScriptingArrayPtr)>("GetMeshes")(nullptr, nullptr); });
    calls.emplace_back("Internal_SetVertexStreams", []
                       { RendererCall<void (*)(Self, int32_t, uint8_t)>("Internal_SetVertexStreams")(nullptr, 2, 1); });
    calls.emplace_back("Internal_GetEnabledVertexStreams", []
                       { RendererCall<int32_t (*)(Self, int32_t)>("Internal_GetEnabledVertexStreams")(nullptr, 2); });

    // The table holds exactly these renderer calls.
    size_t count = 0;
    const ScriptingInternalCall* table = GetParticleSystemInternalCalls(count);
    size_t rows = 0;
    for (size_t i = 0; i < count; ++i)
        rows += std::string(table[i].name).rfind("NimboEngine.ParticleSystemRenderer::", 0) == 0 ? 1 : 0;
    EXPECT_EQ(rows, calls.size());
    for (const auto& [name, call] : calls)
    {
        try
        {
            call();
            ADD_FAILURE() << name << " raises";
        }
        catch (const ScriptingExceptionRaised& raised)
        {
            EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kNullReference) << name;
            EXPECT_TRUE(raised.GetMessage().empty()) << name;
        }
    }
}
