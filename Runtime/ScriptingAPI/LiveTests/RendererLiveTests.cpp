// Renderer script calls over the real runtime: the refused calls raise their fixed messages, the
// accepted ones reach the native renderer, and the lightmap scale-offset of a statically batched
// renderer is stored after its warning.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr const char* kRendererProbe = "Assembly - Probe.dll";

// The first concrete renderer comes later; scripts see this one as a Renderer.
class LiveRenderer : public Renderer
{
public:
    LiveRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void UpdateLocalAABB() override { m_RendererData.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)); }
    static TypeRecord s_TypeRecord;
};
TypeRecord LiveRenderer::s_TypeRecord;
void RegisterLiveRenderer()
{
    RegisterClassOfType<LiveRenderer>(&Renderer::s_TypeRecord, "", 5027, false, 0, "LiveRenderer");
}
const bool s_Registered = (AddClassListRegistrar(&RegisterLiveRenderer), true);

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
    ScriptingInvocation call(kRendererProbe, "", "RendererProbe", "Run");
    call.AddObject(wrapper);
    ScriptingObjectPtr result = call.Invoke();
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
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
    EXPECT_EQ(renderer->GetSortingKey(), 0x80008007u);
    EXPECT_EQ(renderer->GetMaterialCount(), 3);
    DestroyObjectChecked(go, false);
}
} // namespace
