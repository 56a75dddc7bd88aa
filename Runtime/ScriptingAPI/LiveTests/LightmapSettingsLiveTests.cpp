// The lightmap settings' script calls over the real runtime: managed LightmapData arrays turned
// into the active settings' lightmaps and back, and "Invalid value for lightmaps mode" raised as
// System.ArgumentException for mode 3 without changing the mode.
#include "Runtime/Core/Allocator/LiveBlockCounterTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Filled in by the environment's SetUp; the root is needed again in TearDown to close the folder.
std::string s_LightmapRoot;
std::string s_LightmapData;
FileSystem* s_LightmapFileSystem = nullptr;

// Handed over by address as a plain function, so it takes no argument and answers with whatever
// s_LightmapData holds at the time of the call.
core::string LightmapDataFolder()
{
    return s_LightmapData.c_str();
}

// Prepares the data folder and the global managers around the tests, so a test only has to swap in
// its own settings object.
class LightmapSettingsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // A fatal failure inside a helper returns from that helper alone. The macro carries it out
        // to SetUp, so the managers are not loaded from a folder that failed to open.
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(
            TemporaryPath("nimbo-lightmapcalls-XXXXXX"), LIGHTMAP_PROBE_ASSEMBLY_PATH, {},
            &LightmapDataFolder, s_LightmapRoot, s_LightmapData, s_LightmapFileSystem));
        ASSERT_NO_FATAL_FAILURE(LoadLiveGlobalManagers());
    }
    void TearDown() override { CloseLiveDataFolder(s_LightmapRoot); }
};
// The initialiser runs during static initialisation, which registers the environment before any
// test starts.
const ::testing::Environment* const s_LightmapEnvironment =
    AddLiveFileEnvironment(__FILE__, new LightmapSettingsEnvironment);

// Gives an object that has not been reset; the caller calls Reset before use and destroys it at
// the end of the test.
template <typename T>
T* ProduceLightmapObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}
} // namespace

TEST(LightmapSettingsLive, ScriptsSetAndReadTheLightmapsAndAModeAboveTwoRaises)
{
    ASSERT_NE(s_LightmapEnvironment, nullptr);
    auto* settings = ProduceLightmapObject<LightmapSettings>();
    settings->Reset();
    // The script is handed only textures and reaches the settings through the global manager slot.
    // The old occupant is kept so that it can be put back.
    Object* previous = GetManagerFromContext(kManagerLightmapSettings);
    GetManagerContext().SetManager(kManagerLightmapSettings, settings);
    auto* color = ProduceLightmapObject<Texture2D>();
    auto* dir = ProduceLightmapObject<Texture2D>();
    color->Reset();
    dir->Reset();

    ScriptingInvocation call("Assembly - LightmapProbe.dll", "", "LightmapSettingsProbe", "Lightmaps");
    // Both arguments are textures, so a swapped order would not fail by type; the instance ID
    // checks below would reveal it.
    call.AddObject(ScriptingWrapperFor(color));
    call.AddObject(ScriptingWrapperFor(dir));
    ScriptingObjectPtr result = call.Invoke();
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    // The exception appears as a line in the middle of the answer, so the script catches it and
    // carries on to report the last 0.
    EXPECT_EQ(text, "2\nsame\nsame\nnull\n0\nSystem.ArgumentException: Invalid value for lightmaps mode\n0");
    // Fatal on a mismatch, because the lines below index elements 0 and 1.
    ASSERT_EQ(settings->GetLightmaps().size(), 2u);
    EXPECT_EQ(settings->GetLightmaps()[0].m_Lightmap.GetInstanceID(), color->GetInstanceID());
    EXPECT_EQ(settings->GetLightmaps()[0].m_IndirectLightmap.GetInstanceID(), dir->GetInstanceID());
    // An element without a colour texture is stored with a null reference and not dropped, which
    // is why the size is 2.
    EXPECT_TRUE(settings->GetLightmaps()[1].m_Lightmap.IsNull());
    EXPECT_EQ(settings->GetLightmapsMode(), kLightmapsModeNonDirectional);

    // The slot is restored before the settings are destroyed; otherwise the global context would
    // be left pointing at a dead object.
    GetManagerContext().SetManager(kManagerLightmapSettings, previous);
    DestroyObjectChecked(color, true);
    DestroyObjectChecked(dir, true);
    DestroyObjectChecked(settings, true);
}

TEST(LightmapSettingsLive, ANullElementRaisesWithItsIndexAndKeepsTheStoredLightmaps)
{
    auto* settings = ProduceLightmapObject<LightmapSettings>();
    settings->Reset();
    Object* previous = GetManagerFromContext(kManagerLightmapSettings);
    GetManagerContext().SetManager(kManagerLightmapSettings, settings);
    auto* color = ProduceLightmapObject<Texture2D>();
    auto* kept = ProduceLightmapObject<Texture2D>();
    color->Reset();
    kept->Reset();
    dynamic_array<LightmapData> stored(kMemTempAlloc);
    stored.resize_initialized(1);
    stored[0].m_Lightmap = PPtr<Texture2D>(kept);
    // Stored natively beforehand, so the test can tell a refused call that keeps the old lightmaps
    // from one that clears them.
    settings->SetLightmaps(stored);

    ScriptingInvocation call("Assembly - LightmapProbe.dll", "", "LightmapSettingsProbe", "NullElement");
    call.AddObject(ScriptingWrapperFor(color));
    ScriptingObjectPtr result = call.Invoke();
    const std::string text =
        result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    // The index in the message counts from zero, so the second element is the null one. The valid
    // element before it is not stored either: the whole array is refused, and the native list
    // still holds only the kept texture.
    EXPECT_EQ(text, "System.NullReferenceException: Element 1 is null\n1\nother\nnew\n012");
    ASSERT_EQ(settings->GetLightmaps().size(), 1u);
    EXPECT_EQ(settings->GetLightmaps()[0].m_Lightmap.GetInstanceID(), kept->GetInstanceID());

    // The refusal is checked before the binding allocates: a raise unwinds past its frame
    // without destructors, so nothing it held may be left behind (20,000 refusals once kept
    // some 127 MB).
    const auto refuse = [&](int times) {
        // Built anew on each call, so the arguments of an earlier run do not pile up.
        ScriptingInvocation repeated("Assembly - LightmapProbe.dll", "", "LightmapSettingsProbe",
                                     "NullElementRepeated");
        repeated.AddObject(ScriptingWrapperFor(color));
        repeated.AddInt(times);
        ScriptingObjectPtr refused = repeated.Invoke();
        return refused != nullptr ? std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(refused)).c_str())
                                  : std::string();
    };
    // Runs before the counter exists, so memory that is allocated once on the first calls is not
    // taken for a leak.
    EXPECT_EQ(refuse(10), "10");
    {
        LiveBlockCounter left;
        EXPECT_EQ(refuse(200), "200");
        // 4096 bytes over 200 refusals allow about 20 bytes each: a leak of 21 bytes per refusal
        // would give 4200 and fail, while small unrelated allocations pass.
        EXPECT_LT(left.LiveBytes(), 4096u) << "bytes left behind by 200 refusals";
    }
    EXPECT_EQ(settings->GetLightmaps().size(), 1u);

    GetManagerContext().SetManager(kManagerLightmapSettings, previous);
    DestroyObjectChecked(color, true);
    DestroyObjectChecked(kept, true);
    DestroyObjectChecked(settings, true);
}
