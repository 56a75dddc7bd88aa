// The lightmap settings' script calls entered natively: the checked lightmaps mode, which a
// render in flight never sees change, and the legacy mode that does nothing.
#include "Runtime/Rendering/Bindings/LightmapSettingsBindings.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

namespace
{
// The comma expression runs both registrations as a side effect of initialising the constant, so
// the texture and rendering class lists are added before SetUp initialises the object model.
const bool s_LightmapBindingClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// The bindings take no settings argument and find their object through the manager context, so
// each test installs its own settings there.
class LightmapSettingsBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_LightmapBindingClassesAdded);
        EnsureObjectModelInitialized();
        // Kept so that TearDown can put back whatever the slot held, null included.
        m_Previous = GetManagerFromContext(kManagerLightmapSettings);
        m_Settings = static_cast<LightmapSettings*>(
            Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Settings->Reset();
        GetManagerContext().SetManager(kManagerLightmapSettings, m_Settings);
    }
    void TearDown() override
    {
        // The slot is restored before the settings are destroyed, so the context does not point at
        // a dead object.
        GetManagerContext().SetManager(kManagerLightmapSettings, m_Previous);
        DestroyObjectChecked(m_Settings, true);
    }

    LightmapSettings* m_Settings = nullptr;
    Object* m_Previous = nullptr;
};

TEST_F(LightmapSettingsBindingsTest, AModeAboveTwoRaisesTheArgumentExceptionAndChangesNothing)
{
    // 2 is the highest accepted mode. Storing it first gives the refused calls a known value to
    // leave untouched.
    LightmapSettingsBindings::set_lightmapsMode(2);
    EXPECT_EQ(LightmapSettingsBindings::get_lightmapsMode(), 2);
    // -1 must be refused like 3; read as unsigned it is 4294967295 and so also lies above 2.
    for (int32_t mode : {3, -1})
    {
        try
        {
            LightmapSettingsBindings::set_lightmapsMode(mode);
            ADD_FAILURE() << "nothing raised for " << mode;
        }
        catch (const ScriptingExceptionRaised& raised)
        {
            EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kArgument);
            EXPECT_EQ(raised.GetMessage(), "Invalid value for lightmaps mode");
        }
        EXPECT_EQ(LightmapSettingsBindings::get_lightmapsMode(), 2) << mode;
    }
}

TEST_F(LightmapSettingsBindingsTest, ANewModeGoesToAFreshCopyOfTheRenderDataAReaderHolds)
{
    // The reader's reference is taken before the change and has to be given back with Release.
    LightmapRenderData* held = m_Settings->AcquireRenderData();
    LightmapSettingsBindings::set_lightmapsMode(0);
    EXPECT_EQ(LightmapSettingsBindings::get_lightmapsMode(), 0);
    // The held block keeps the mode it was acquired with while the getter already answers 0, so
    // the two reads come from different blocks.
    EXPECT_EQ(held->lightmapsMode, kLightmapsModeCombinedDirectional);
    held->Release();

    // The 2 is dropped: the getter still answers 0 and the render data's own legacyMode still
    // holds 1, so neither can be inferred from the other.
    LightmapSettingsBindings::set_lightmapsModeLegacy(2);
    EXPECT_EQ(LightmapSettingsBindings::get_lightmapsModeLegacy(), 0);
    EXPECT_EQ(m_Settings->GetRenderData().legacyMode, 1);
}
} // namespace
