// BillboardAsset and BillboardRenderer over the real runtime: a script-made asset takes its size
// and arrays, a null array raises System.ArgumentNullException naming the parameter and changes
// nothing, and the renderer caches the asset a script gives it.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(BillboardLive, ScriptArraysGoThroughAndNullArraysRaiseNamingTheirParameter)
{
    GameObject* go = CreateGameObject("Billboard", true, 0, "Transform", "BillboardRenderer", nullptr);
    ASSERT_NE(go, nullptr);
    auto* renderer = static_cast<BillboardRenderer*>(go->QueryComponentByType(BillboardRenderer::s_TypeRecord));
    ScriptingInvocation call("Assembly - Probe.dll", "", "BillboardProbe", "Run");
    call.AddObject(ScriptingWrapperFor(renderer));
    ScriptingObjectPtr result = call.Invoke();
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    EXPECT_EQ(text, "2 3 1 2 3 3 -1 2 1\n"
                    "imageTexCoords\n"
                    "vertices\n"
                    "indices\n"
                    "vertices\n"
                    "3 True\n"
                    "1 1 -1 3\n"
                    "True");
    BillboardAsset* asset = renderer->GetCachedBillboard();
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetUserCount(), 1);
    EXPECT_EQ(asset->GetBounds().m_Center.y, 2.5f);
    DestroyObjectChecked(go, false);
    DestroyObjectChecked(asset, false);
}
} // namespace
