// Renderer script calls over the real runtime: the refused calls raise their fixed messages (a
// missing argument before a destroyed self), the accepted ones reach the native renderer, the
// lightmap scale-offset of a statically batched renderer is stored after its warning, property
// blocks are copied only when their content changes, and the closest reflection probes come
// from the probe manager's query (a double here).
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/ReflectionProbeBlendList.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Tests build game objects carrying LiveRenderer, hand their script wrappers to methods of the
// RendererProbe script class, and compare the text that comes back with a literal. Afterwards they
// read the native renderer, so a call has to be right on both sides. Log messages count only if a
// LogCapture was made before the call. The reflection probe test also swaps a process-wide query
// pointer and passes data through s_ProbeQuery, so it has to put the pointer back.
constexpr const char* kRendererProbe = "Assembly - Probe.dll";

// The first concrete renderer comes later; scripts see this one as a Renderer.
class LiveRenderer : public Renderer
{
public:
    LiveRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // The box is centred on the local origin with m_Extent as its extent. A test that changes
    // m_Extent or moves the transform calls SetBoundsDirty afterwards, so that the bounds are
    // worked out again.
    void UpdateLocalAABB() override { m_RendererData.localAABB = AABB(Vector3f(0, 0, 0), m_Extent); }
    static TypeRecord s_TypeRecord;
    Vector3f m_Extent = Vector3f(2, 2, 2);
};
TypeRecord LiveRenderer::s_TypeRecord;
void RegisterLiveRenderer()
{
    // The name given here is the one the tests pass to CreateGameObject, so the two strings have
    // to stay equal.
    RegisterClassOfType<LiveRenderer>(&Renderer::s_TypeRecord, "", 5027, false, 0, "LiveRenderer");
}
// The comma expression runs the registrar call for its side effect during static initialisation
// and leaves true in the flag.
const bool s_Registered = (AddClassListRegistrar(&RegisterLiveRenderer), true);

// Gives null when the game object could not be made or the component is not found on it, so
// callers assert before use. The component goes with its game object, which is what the tests
// destroy.
LiveRenderer* MakeLiveRenderer(const char* name)
{
    GameObject* go = CreateGameObject(name, true, 0, "Transform", "LiveRenderer", nullptr);
    return go != nullptr ? static_cast<LiveRenderer*>(go->QueryComponentByType(LiveRenderer::s_TypeRecord)) : nullptr;
}

// Arguments are added in call order: the objects first, then the number. withNumber is a separate
// flag because 0.0f is itself a valid argument. A null result becomes the empty string.
std::string RendererProbeText(const char* method, std::initializer_list<ScriptingObjectPtr> objects, float number = 0.0f,
                              bool withNumber = false)
{
    ScriptingInvocation call(kRendererProbe, "", "RendererProbe", method);
    for (ScriptingObjectPtr object : objects)
        call.AddObject(object);
    if (withNumber)
        call.AddFloat(number);
    ScriptingObjectPtr result = call.Invoke();
    // The converted string is a temporary, but the returned std::string copies its characters
    // before the temporary ends with the statement.
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

TEST(RendererLive, RefusedCallsRaiseTheirMessagesAndAcceptedOnesReachTheRenderer)
{
    ASSERT_TRUE(s_Registered);
    GameObject* go = CreateGameObject("Lit", true, 0, "Transform", "LiveRenderer", nullptr);
    ASSERT_NE(go, nullptr);
    LiveRenderer* renderer = static_cast<LiveRenderer*>(go->QueryComponentByType(LiveRenderer::s_TypeRecord));
    ASSERT_NE(renderer, nullptr);
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(renderer);
    ASSERT_NE(wrapper, nullptr);

    LogCapture log;
    // The capture is already in place here, since the warning checked below is logged while the
    // probe runs.
    ScriptingInvocation call(kRendererProbe, "", "RendererProbe", "Run");
    call.AddObject(wrapper);
    ScriptingObjectPtr result = call.Invoke();
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    // The first two lines are the refused calls, reported as exception class and message. The last
    // two are values the script read back after the accepted calls, and the native checks below
    // confirm some of them.
    EXPECT_EQ(text, "System.NullReferenceException: dest property block is null\n"
                    "System.NullReferenceException: material array is null\n"
                    "False True 7 -1 3 True 2 Default\n"
                    "True 2");
    EXPECT_EQ(log.CountContaining("The renderer Lit is a part of a static batch. Setting the lightmap scale and "
                                  "offset will not affect the rendering. The scale and offset is already burnt into "
                                  "the lightmapping UVs in the static batch."),
              1u);
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_EQ(renderer->GetShadowCastingMode(), 3);
    // The low half of the key holds the sorting order plus 32768, so an order of 7 gives 0x8007.
    EXPECT_EQ(renderer->GetSortingKey(), 0x80008007u);
    EXPECT_EQ(renderer->GetMaterialCount(), 3);
    DestroyObjectChecked(go, false);
}
TEST(RendererLive, LightmapIndicesAbove65535OrNegativeStoreNoneWithTheirError)
{
    LiveRenderer* renderer = MakeLiveRenderer("Lightmapped");
    ASSERT_NE(renderer, nullptr);
    LogCapture log;
    // 65535 is "none"; 65536, -5 and 70000 are refused; -1 is none without a message.
    EXPECT_EQ(RendererProbeText("LightmapIndices", {ScriptingWrapperFor(renderer)}), "-1 -1 -1 7 -1 -1");
    EXPECT_EQ(log.CountContaining("Lightmap index must be less than 65535"), 3u);
    // The native renderer keeps 0xFFFF, which is 65535, where the script reads -1. Both indices
    // must end there, so a refused value neither stays nor gets truncated: 65536 cut to 16 bits
    // would have been 0.
    EXPECT_EQ(renderer->GetLightmapIndex(0), 0xFFFF);
    EXPECT_EQ(renderer->GetLightmapIndex(1), 0xFFFF);
    DestroyObjectChecked(renderer->GetGameObjectPtr(), false);
}

TEST(RendererLive, SortingShadowsInstancedMaterialsAndZeroBounds)
{
    LiveRenderer* renderer = MakeLiveRenderer("Sorted");
    ASSERT_NE(renderer, nullptr);
    // A flat renderer away from the origin still reports the zero box.
    renderer->m_Extent = Vector3f(0, 0, 0);
    // Position and extent both change before SetBoundsDirty, so one recalculation takes in both.
    static_cast<Transform*>(renderer->GetGameObject().FindTransform())->SetPosition(Vector3f(5, 6, 7));
    renderer->SetBoundsDirty();
    Material* shared = Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(shared, nullptr);

    LogCapture log;
    // The first number has wrapped to signed 16 bits: 40000 - 65536 = -25536. The last line is the
    // zero box, without the position (5, 6, 7).
    EXPECT_EQ(RendererProbeText("Settings", {ScriptingWrapperFor(renderer), ScriptingWrapperFor(shared)}),
              "-25536 0\n"
              "On True\n"
              "True True True 1\n"
              "0 0 0 0");
    EXPECT_EQ(log.CountContaining("Invalid layer id. Please use the unique id of the layer (which is not the same as "
                                  "its index in the list)."),
              1u);
    // The wrapped order is stored with its offset: -25536 + 32768 = 7232 in the low 16 bits.
    EXPECT_EQ(renderer->GetSortingKey() & 0xFFFFu, uint32_t(-25536 + 32768));
    // Slot 0 holds a material other than the shared one after the probe ran. It is fetched while
    // the renderer still exists, and the test destroys it separately from the shared material.
    Material* instance = static_cast<Material*>(renderer->GetMaterial(0));
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, shared);
    DestroyObjectChecked(renderer->GetGameObjectPtr(), false);
    DestroyObjectChecked(instance, false);
    DestroyObjectChecked(shared, false);
}

TEST(RendererLive, MissingArgumentsAreReportedBeforeADestroyedSelf)
{
    LiveRenderer* renderer = MakeLiveRenderer("Gone");
    ASSERT_NE(renderer, nullptr);
    // The wrapper is taken while the renderer is alive and then outlives it, which gives the
    // script a self whose native object is gone.
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(renderer);
    DestroyObjectChecked(renderer->GetGameObjectPtr(), false);
    // The first two lines name the missing argument although the renderer is destroyed too, which
    // shows the order of the checks. The last two carry an empty message.
    EXPECT_EQ(RendererProbeText("ArgumentsBeforeSelf", {wrapper}),
              "System.NullReferenceException: material array is null\n"
              "System.NullReferenceException: dest property block is null\n"
              "System.NullReferenceException: \n"
              "System.NullReferenceException: ");
}

TEST(RendererLive, PropertyBlocksAreCopiedOnlyWhenTheirContentChanges)
{
    LiveRenderer* renderer = MakeLiveRenderer("Tinted");
    ASSERT_NE(renderer, nullptr);
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(renderer);
    RendererProbeText("SetTintBlock", {wrapper}, 0.5f, true);
    ShaderPropertySheet* first = const_cast<ShaderPropertySheet*>(renderer->GetCustomProperties());
    ASSERT_NE(first, nullptr);
    // A render node holding the sheet: a copy would have to leave it and make a new one.
    first->AddRef();
    // Same content as before, so the renderer must keep the very same sheet although somebody else
    // holds it.
    RendererProbeText("SetTintBlock", {wrapper}, 0.5f, true);
    EXPECT_EQ(renderer->GetCustomProperties(), first);
    // New content while the sheet is shared: the renderer lets go of it and takes another. Of the
    // two references only the test's remains, hence the count of 1. The added reference also keeps
    // the old sheet alive for that check.
    RendererProbeText("SetTintBlock", {wrapper}, 0.75f, true);
    EXPECT_NE(renderer->GetCustomProperties(), first);
    EXPECT_EQ(first->GetRefCount(), 1);
    first->Release();

    // Reading back replaces the destination's content; a disposed destination is refused; a
    // disposed block drops the renderer's properties, which then clear the destination.
    EXPECT_EQ(RendererProbeText("ReadTintBlock", {wrapper}),
              "75 0 False\n"
              "System.NullReferenceException: dest property block is null\n"
              "True");
    EXPECT_EQ(renderer->GetCustomProperties(), nullptr);
    DestroyObjectChecked(renderer->GetGameObjectPtr(), false);
}

// The answer is set by the test before the call, and the other fields are filled in by the query.
// A usage of -1 means the query never ran.
struct ProbeQueryRecord
{
    std::vector<ReflectionProbeBlendInfo> answer;
    AABB bounds;
    Transform* anchor = nullptr;
    int usage = -1;
};
ProbeQueryRecord s_ProbeQuery;

// Matches the query pointer's signature and has no context argument, so its data passes through
// s_ProbeQuery. It appends to the result and leaves what is already there.
void AnswerProbeQuery(const AABB& bounds, Transform* anchor, int usage, dynamic_array<ReflectionProbeBlendInfo>& result)
{
    s_ProbeQuery.bounds = bounds;
    s_ProbeQuery.anchor = anchor;
    s_ProbeQuery.usage = usage;
    for (const ReflectionProbeBlendInfo& info : s_ProbeQuery.answer)
        result.push_back(info);
}

TEST(RendererLive, ClosestReflectionProbesComeFromTheProbeQueryIntoTheScriptList)
{
    LiveRenderer* renderer = MakeLiveRenderer("Shiny");
    GameObject* near = CreateGameObject("Near Probe", true, 0, "Transform", "Light", nullptr);
    GameObject* far = CreateGameObject("Far Probe", true, 0, "Transform", "Light", nullptr);
    GameObject* anchor = CreateGameObject("Anchor", true, 0, "Transform", nullptr);
    ASSERT_TRUE(renderer != nullptr && near != nullptr && far != nullptr && anchor != nullptr);
    static_cast<Transform*>(renderer->GetGameObject().FindTransform())->SetPosition(Vector3f(1, 0, 0));
    renderer->SetBoundsDirty();
    // Components keep the order of the creation list, so index 1 is the Light behind the
    // Transform. The blend info takes a Behaviour, and the Light serves as one here.
    auto probeOf = [](GameObject* go) { return static_cast<Behaviour*>(&go->GetComponentAtIndex(1)); };
    s_ProbeQuery = ProbeQueryRecord();
    s_ProbeQuery.answer = {{probeOf(near), 0.75f}, {probeOf(far), 0.25f}};

    // The previous query is kept and put back before the expectations, so a failing check cannot
    // leave the double installed for later tests.
    ClosestReflectionProbesQuery previous = GetClosestReflectionProbesQuery();
    GetClosestReflectionProbesQuery() = &AnswerProbeQuery;
    const std::string listed = RendererProbeText(
        "ClosestProbes", {ScriptingWrapperFor(renderer), ScriptingWrapperFor(anchor->FindTransform())});
    // Without the probe manager there is nothing to blend.
    GetClosestReflectionProbesQuery() = nullptr;
    const std::string none = RendererProbeText(
        "ClosestProbes", {ScriptingWrapperFor(renderer), ScriptingWrapperFor(anchor->FindTransform())});
    GetClosestReflectionProbesQuery() = previous;

    // The weights come back as hundredths: 0.75 is listed as 75 and 0.25 as 25, in the order of
    // the answer.
    EXPECT_EQ(listed, "2 Near Probe:75 Far Probe:25");
    EXPECT_EQ(none, "0");
    EXPECT_EQ(s_ProbeQuery.usage, 3);
    EXPECT_EQ(s_ProbeQuery.anchor, anchor->FindTransform());
    // These values are still those of the first call, since the second ran without a query. The
    // centre is the local origin moved by the renderer's position (1, 0, 0).
    EXPECT_EQ(s_ProbeQuery.bounds.m_Center, Vector3f(1, 0, 0));
    for (GameObject* go : {&renderer->GetGameObject(), near, far, anchor})
        DestroyObjectChecked(go, false);
}
} // namespace
