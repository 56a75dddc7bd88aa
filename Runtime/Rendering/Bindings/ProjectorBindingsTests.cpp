// The projector's script calls entered natively, with wrappers of a test double (a box holding
// its native object): the setters' clamps, the unchecked mask, the material and a null self.
#include "Runtime/Rendering/Bindings/ProjectorBindings.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{
// The material the test sets is a shader-library class, registered here as the player does.
const bool s_ProjectorBindingClassesAdded =
    (AddClassListRegistrar(&RegisterShaderClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// Plays the part of a managed wrapper: its address is passed as a ScriptingObjectPtr, and the
// hooks set in SetUp read the native object back from it.
struct ProjectorBox
{
    Object* native = nullptr;
};
// A deque, because push_back leaves the addresses of existing elements valid. A vector could
// reallocate and leave m_Self and other wrappers dangling.
std::deque<ProjectorBox> s_ProjectorBoxes;

// Each call makes a new box, even for an object wrapped before. Wrappers of the same object
// therefore differ, and tests compare the native objects behind them.
ScriptingObjectPtr WrapProjectorObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    s_ProjectorBoxes.push_back(ProjectorBox{object});
    return reinterpret_cast<ScriptingObjectPtr>(&s_ProjectorBoxes.back());
}

class ProjectorBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ProjectorBindingClassesAdded);
        EnsureObjectModelInitialized();
        // A copy of the whole hook table, taken before the reference below is used to overwrite
        // two of its entries.
        m_PreviousWrappers = GetScriptingWrapperRuntime();
        ScriptingWrapperRuntime& wrappers = GetScriptingWrapperRuntime();
        wrappers.createWrapper = [](Object* object) { return WrapProjectorObject(object); };
        // Null in gives null out, which lets a null material argument clear the material.
        wrappers.getWrapperNativeObject = [](ScriptingObjectPtr wrapper) {
            return wrapper != nullptr ? reinterpret_cast<ProjectorBox*>(wrapper)->native : nullptr;
        };
        // The component names form a variable-length list that the final nullptr ends.
        m_Object = CreateGameObject("Projector", true, 0, "Transform", "Projector", nullptr);
        m_Projector = static_cast<Projector*>(m_Object->QueryComponentByType(*TypeOf<Projector>()));
        m_Self = WrapProjectorObject(m_Projector);
    }
    void TearDown() override
    {
        // The object goes first, while the hooks that understand its boxes are still installed.
        // The boxes go last, since wrappers are pointers into them.
        DestroyObjectChecked(m_Object, true);
        GetScriptingWrapperRuntime() = m_PreviousWrappers;
        s_ProjectorBoxes.clear();
    }

    ScriptingWrapperRuntime m_PreviousWrappers{};
    GameObject* m_Object = nullptr;
    Projector* m_Projector = nullptr;
    ScriptingObjectPtr m_Self = nullptr;
};

TEST_F(ProjectorBindingsTest, SettersKeepValuesUsableAndTheMaskAndMaterialGoThrough)
{
    using namespace ProjectorBindings;
    // With both planes set to 0, near is raised to 0.01 and far ends at 0.02, so the far plane
    // stays beyond the near one.
    set_nearClipPlane(m_Self, 0.0f);
    set_farClipPlane(m_Self, 0.0f);
    EXPECT_FLOAT_EQ(get_nearClipPlane(m_Self), 0.01f);
    EXPECT_FLOAT_EQ(get_farClipPlane(m_Self), 0.02f);
    // A field of view too close to zero is pushed away from it with its sign kept: -0.5e-08
    // becomes -1e-08. EXPECT_FLOAT_EQ compares relative to the magnitude, so it still tells such
    // tiny numbers apart.
    set_fieldOfView(m_Self, -0.5e-08f);
    EXPECT_FLOAT_EQ(get_fieldOfView(m_Self), -1e-08f);
    // Zero has no negative sign to keep and becomes +1e-08.
    set_aspectRatio(m_Self, 0.0f);
    EXPECT_FLOAT_EQ(get_aspectRatio(m_Self), 1e-08f);
    set_orthographic(m_Self, true);
    EXPECT_TRUE(get_orthographic(m_Self));
    set_orthographicSize(m_Self, 3.0f);
    EXPECT_EQ(get_orthographicSize(m_Self), 3.0f);
    // All 32 bits set must survive the trip through the unsigned native mask and back.
    set_ignoreLayers(m_Self, -1);
    EXPECT_EQ(get_ignoreLayers(m_Self), -1);

    EXPECT_EQ(get_material(m_Self), nullptr);
    Material* material = Material::CreateMaterial(nullptr, 0);
    set_material(m_Self, WrapProjectorObject(material));
    EXPECT_EQ(m_Projector->GetMaterial(), material);
    // get_material makes a second box for the same material, so the native pointers are compared
    // rather than the wrappers.
    EXPECT_EQ(ScriptingObjectToNative<Material>(get_material(m_Self)), material);
    // Besides checking that null clears the reference, this detaches the material before it is
    // destroyed below.
    set_material(m_Self, nullptr);
    EXPECT_EQ(m_Projector->GetMaterial(), nullptr);
    DestroyObjectChecked(material, true);
}

TEST_F(ProjectorBindingsTest, ANullSelfRaisesTheNullReferenceException)
{
    try
    {
        // Enters through a getter generated by the macro, so the check covers the self lookup the
        // generated functions share.
        ProjectorBindings::get_fieldOfView(nullptr);
        ADD_FAILURE() << "nothing raised";
    }
    catch (const ScriptingExceptionRaised& raised)
    {
        EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kNullReference);
    }
}
} // namespace
