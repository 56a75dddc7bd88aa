/*
 * Exercises the quality manager from its bare state to its effect on the rest of the player. The
 * plain tests use only the object itself: its defaults, the consistency check that repairs
 * out-of-range fields, and reading from the current and from older stored layouts. The fixture
 * tests add a preference store in a temporary folder, a player settings object and a screen that
 * counts refreshes. They then follow a selected level out to the texture state, the LOD manager,
 * the preferences and the screen. Much of that state is global, so the fixture installs it before
 * each test and takes its own pieces out afterwards.
 */
#include "Runtime/Player/PlayerPrefs.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/LODGroupManager.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/SettingsLayoutsTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureTestSupport.h"
#include "Runtime/VR/VRDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Engine objects are released through DeleteObjectLocked instead of a plain delete, so this
// deleter is what lets a unique_ptr own them.
struct QualityObjectDeleter
{
    void operator()(Object* object) const { DeleteObjectLocked(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, QualityObjectDeleter>;

// Produces an engine object owned by the returned pointer. The classes are initialized first
// because the production looks the class up by its type. Reset is not called here, so a test that
// wants the default levels has to call it itself.
template <typename T>
ObjectPtr<T> Make()
{
    EnsurePlayerClassesInitialized();
    return ObjectPtr<T>(
        static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked)));
}

// Quality levels as loading leaves them: the defaults, with player settings in slot 0 so the
// preferences have a key, the preference store in a temporary folder; the global LOD manager
// receives their LOD settings.
class QualityLevels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name in the folder name keep test processes that run side by
        // side from sharing preferences.
        m_Folder = std::filesystem::temp_directory_path() /
                   ("nimbo-quality-prefs-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Folder);
        // From here on preferences go below the temporary folder, so this has to precede the first
        // preference access of a test.
        RegistryRootOverride() = m_Folder.string();
        m_Player = Make<PlayerSettings>();
        m_Player->Reset();
        // The two names become part of the preference path, Software\Tests\Quality, which the
        // switching test reads directly. Changing one here breaks that test.
        m_Player->companyName = "Tests";
        m_Player->productName = "Quality";
        // The context gets a plain pointer while m_Player keeps the ownership, so TearDown has to
        // unregister it before the member is destroyed.
        GetManagerContext().SetManager(kManagerPlayerSettings, m_Player.get());
        m_Quality = Make<QualitySettings>();
        m_Quality->Reset();
        m_PreviousScreen = SetScreenManagerForTests(&m_Screen);
    }
    // The fixture's members are destroyed only after TearDown returns. Taking the screen and the
    // player settings out of the global state here keeps those globals from pointing at dead
    // members.
    void TearDown() override
    {
        SetScreenManagerForTests(m_PreviousScreen);
        SetVRDevice(nullptr);
        GetManagerContext().SetManager(kManagerPlayerSettings, nullptr);
        RegistryRootOverride().clear();
        std::filesystem::remove_all(m_Folder);
    }
    // Counts the back-buffer refreshes the quality settings ask for.
    struct CountingScreen : ScreenManager
    {
        int GetWidth() const override { return 640; }
        int GetHeight() const override { return 480; }
        // Only counts, so a test can tell how often an expensive change reached the screen without
        // resizing anything.
        void RequestResolutionRefresh() override { ++refreshes; }
        int refreshes = 0;
    };
    int ReapplyCalls() const { return m_Screen.refreshes; }

    CountingScreen m_Screen;
    ScreenManager* m_PreviousScreen = nullptr;

    std::filesystem::path m_Folder;
    ObjectPtr<PlayerSettings> m_Player;
    ObjectPtr<QualitySettings> m_Quality;
};

struct RecordingVRDevice final : VRDevice
{
    // Counts the requests for a new window, which are expected together with a resolution refresh.
    int recreates = 0;
    void RequestWindowRecreate() override { ++recreates; }
};

// Checks the object as produced, without Reset: an empty level list is a legal state that other
// code has to cope with until the consistency check or a read fills it.
TEST(QualitySettings, AFreshManagerHasNoLevelsAndCurrentIndexZero)
{
    ObjectPtr<QualitySettings> quality = Make<QualitySettings>();
    EXPECT_TRUE(quality->m_QualitySettings.empty());
    EXPECT_EQ(quality->m_CurrentQuality, 0);
    EXPECT_EQ(quality->m_StrippedMaximumLODLevel, 0);
}

// Reset replaces the level list and selects the last level, index 5 of six. The stripped LOD level
// is set to 2 beforehand to show that Reset leaves this field alone.
TEST(QualitySettings, ResetGivesTheSixDefaultLevelsWithFantasticCurrent)
{
    ObjectPtr<QualitySettings> quality = Make<QualitySettings>();
    quality->m_StrippedMaximumLODLevel = 2;
    quality->Reset();
    EXPECT_EQ(quality->GetQualitySettingsNames(),
              (std::vector<core::string>{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}));
    EXPECT_EQ(quality->m_CurrentQuality, 5);
    EXPECT_EQ(quality->m_StrippedMaximumLODLevel, 2);
    const QualitySetting& fantastic = quality->GetCurrent();
    EXPECT_EQ(fantastic.shadowCascades, 4);
    EXPECT_EQ(fantastic.shadowDistance, 150.0f);
    EXPECT_EQ(fantastic.particleRaycastBudget, 4096);
    EXPECT_EQ(fantastic.lodBias, 2.0f);
    const QualitySetting& fastest = quality->m_QualitySettings[0];
    EXPECT_EQ(fastest.textureQuality, 1);
    // Thirds and fifteenths have no exact float form, so the splits are compared with a tolerance,
    // while values such as 150 and 4096 are compared exactly.
    EXPECT_FLOAT_EQ(fastest.shadowCascade2Split, 0.33333334f);
    EXPECT_FLOAT_EQ(fastest.shadowCascade4Split.x, 0.06666667f);
    EXPECT_FLOAT_EQ(fastest.shadowCascade4Split.z, 0.46666667f);
    EXPECT_EQ(fastest.m_UnusedBudget, 512.0f);
}

// Puts one bad value at a time into a single level and runs the check. The check repairs the level
// in place, so the reference taken to element 0 stays valid throughout, and each repaired value is
// a legal starting point for the next case.
TEST(QualitySettings, ConsistencyRepairsEveryLevel)
{
    ObjectPtr<QualitySettings> quality = Make<QualitySettings>();
    quality->m_QualitySettings.resize(1);
    QualitySetting& level = quality->m_QualitySettings[0];
    struct IntCase
    {
        // A pointer to member lets one table and one loop cover many integer fields; c.field picks
        // the field in the level under test.
        int32_t QualitySetting::*field;
        int stored;
        int repaired;
    };
    // Fields with a fixed set of values fall to the next lower legal one: anti-aliasing 3 becomes
    // 2, 5 becomes 4 and 1 becomes 0, and three cascades become 2. Values past either end go to
    // that end, so 16 samples become 8 and zero cascades become 1. The case 8 to 8 shows that a
    // legal value is left alone.
    for (const IntCase& c :
         {IntCase{&QualitySetting::antiAliasing, 3, 2}, IntCase{&QualitySetting::antiAliasing, 5, 4},
          IntCase{&QualitySetting::antiAliasing, 16, 8}, IntCase{&QualitySetting::antiAliasing, 1, 0},
          IntCase{&QualitySetting::antiAliasing, 8, 8}, IntCase{&QualitySetting::shadowCascades, 3, 2},
          IntCase{&QualitySetting::shadowCascades, 0, 1}, IntCase{&QualitySetting::shadowCascades, 9, 4},
          IntCase{&QualitySetting::blendWeights, 3, 2}, IntCase{&QualitySetting::blendWeights, 0, 1},
          IntCase{&QualitySetting::pixelLightCount, -2, 0}, IntCase{&QualitySetting::shadows, 7, 2},
          IntCase{&QualitySetting::textureQuality, 11, 10}, IntCase{&QualitySetting::vSyncCount, 3, 2},
          IntCase{&QualitySetting::maximumLODLevel, 8, 7}})
    {
        level.*c.field = c.stored;
        quality->CheckConsistency();
        EXPECT_EQ(level.*c.field, c.repaired) << c.stored;
    }
    // The LOD bias has a floor of 0.01 instead of zero: 0 and -1 are both raised to it, while 0.02
    // lies above it and stays.
    for (float bias : {0.0f, 0.02f, -1.0f})
    {
        level.lodBias = bias;
        quality->CheckConsistency();
        EXPECT_EQ(level.lodBias, bias > 0.01f ? bias : 0.01f) << bias;
    }
    // With a single level the only valid index is 0, so 4 is pulled back to it.
    quality->m_CurrentQuality = 4;
    quality->CheckConsistency();
    EXPECT_EQ(quality->m_CurrentQuality, 0);
}

// The check must leave at least one level, because the current level is looked up by index. An
// empty list gets one level named Good, and the index -3 is then brought to 0, the only entry.
TEST(QualitySettings, AnEmptyListBecomesTheGoodLevel)
{
    ObjectPtr<QualitySettings> quality = Make<QualitySettings>();
    quality->m_CurrentQuality = -3;
    quality->CheckConsistency();
    ASSERT_EQ(quality->m_QualitySettings.size(), 1u);
    const QualitySetting& good = quality->m_QualitySettings[0];
    EXPECT_EQ(good.name, "Good");
    EXPECT_EQ(good.pixelLightCount, 2);
    EXPECT_EQ(good.shadowDistance, 40.0f);
    EXPECT_EQ(good.particleRaycastBudget, 256);
    EXPECT_TRUE(good.softVegetation && !good.softParticles);
    EXPECT_EQ(quality->m_CurrentQuality, 0);
}

// The first half is a round trip: the fields changed on levels 1 and 4 must come back on the same
// levels, and level 5 must keep its default. The second half looks at the type tree that the same
// transfer generates, since versions and flags found there are part of the stored format.
TEST(QualitySettings, StoredLevelsReadBackAndTheSoftVegetationFlagIsMarked)
{
    ObjectPtr<QualitySettings> written = Make<QualitySettings>();
    written->Reset();
    written->m_CurrentQuality = 2;
    written->m_StrippedMaximumLODLevel = 3;
    written->m_QualitySettings[1].name = "Renamed level";
    written->m_QualitySettings[4].asyncUploadBufferSize = 64;

    // The target is never Reset, so the six levels found in it can come only from the stored
    // bytes.
    ObjectPtr<QualitySettings> read = Make<QualitySettings>();
    ReadObject<StreamReadTransfer>(WriteObject(*written), *read);
    EXPECT_EQ(read->m_CurrentQuality, 2);
    EXPECT_EQ(read->m_StrippedMaximumLODLevel, 3);
    ASSERT_EQ(read->m_QualitySettings.size(), 6u);
    EXPECT_EQ(read->m_QualitySettings[1].name, "Renamed level");
    EXPECT_EQ(read->m_QualitySettings[4].asyncUploadBufferSize, 64);
    EXPECT_EQ(read->m_QualitySettings[5].lodBias, 2.0f);

    // Running the object's own transfer with a tree-building transfer records the layout of its
    // fields instead of their values.
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, written.get(), sizeof(QualitySettings));
    written->VirtualTransfer(generate);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 5);
    // Steps past the first field to the level list, down into its array, and past the array's
    // first child to the description of one level. A field inserted before the list would break
    // this path.
    TypeTreeIterator level = tree.Root().Children().Next().Children().Children().Next();
    ASSERT_TRUE(level);
    EXPECT_STREQ(level.Type(), "QualitySetting");
    EXPECT_EQ(level.GetNode().m_Version, 2);
    // Walks the fields of one level and checks the lowest meta flag bit on each: it must be set on
    // softVegetation and clear on the others, so a flag added to another field fails here under
    // that field's name.
    for (TypeTreeIterator field = level.Children(); field; field = field.Next())
    {
        const bool vegetation = std::string(field.Name()) == "softVegetation";
        EXPECT_EQ(field.GetNode().m_MetaFlags & 1u, vegetation ? 1u : 0u) << field.Name();
    }
}

// Overwrites the stored level count with one that the data cannot hold. The read has to end with
// an empty list and a logged error instead of trying to build forty million levels.
TEST(QualitySettings, AStoredLevelCountBeyondTheBytesReadsNoLevelsAndReportsTheCorruption)
{
    ObjectPtr<QualitySettings> written = Make<QualitySettings>();
    written->Reset();
    std::vector<uint8_t> bytes = Bytes(WriteObject(*written));
    const uint32_t huge = 40000000;
    std::memcpy(&bytes[4], &huge, 4); // after "m_CurrentQuality"
    // The capture begins after the write and before the read, so a message it finds belongs to the
    // damaged data.
    LogCapture capture;
    ObjectPtr<QualitySettings> read = Make<QualitySettings>();
    ReadObject<StreamReadTransfer>(ToMemory(bytes), *read);
    EXPECT_TRUE(read->m_QualitySettings.empty());
    EXPECT_GE(capture.CountContaining("[Position out of bounds!]"), 1u);
    // The empty list that a failed read leaves behind is made usable by the same check as in the
    // empty list test, which adds one level.
    read->CheckConsistency();
    EXPECT_EQ(read->m_QualitySettings.size(), 1u);
}

// Reads a stored form through the tolerant reader against its own stored tree.
void SafeReadInto(QualitySettings& settings, const StoredForm& stored)
{
    // Only the transfer is called on the settings. The awake step and the consistency check are
    // not called here, so the tests look at the values as the transfer left them.
    MemoryCacheReader source(stored.bytes);
    SafeReadTransfer transfer;
    transfer.Init(stored.tree.Root(), 0, stored.bytes.size(), 0, kMemSerialization)
        .InitRead(source, 0, stored.bytes.size());
    settings.VirtualTransfer(transfer);
}

TEST(QualitySettings, AVersion4ManagerStartsAtItsStandaloneLevelWithTheStandardNames)
{
    Version4QualitySettingsLayout old;
    StoredForm stored;
    MakeStoredForm(old, stored);
    // The object starts with no levels and index 0. The six names, the index 2 and the budget of
    // 256 on level 3 must therefore all come out of the read.
    ObjectPtr<QualitySettings> read = Make<QualitySettings>();
    SafeReadInto(*read, stored);
    EXPECT_EQ(read->m_CurrentQuality, 2);
    EXPECT_EQ(read->GetQualitySettingsNames(),
              (std::vector<core::string>{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}));
    EXPECT_EQ(read->m_QualitySettings[3].particleRaycastBudget, 256);
}

// One layout serves both versions, with only the version number changed. The old boolean sync flag
// turns into a count: level 1, stored as false, gets 0, and level 0 gets 1. Level 4 carries a
// light count of 9 to show that each named level lands at its own index.
TEST(QualitySettings, AVersion3ManagerReadsItsNamedLevelsAndSyncFlags)
{
    for (int version : {3, 2})
    {
        Version3QualitySettingsLayout old;
        old.version = version;
        old.levels[1].syncToVBL = false;
        old.levels[4].pixelLightCount = 9;
        StoredForm stored;
        MakeStoredForm(old, stored);
        ObjectPtr<QualitySettings> read = Make<QualitySettings>();
        read->m_QualitySettings.resize(2); // replaced whole by the six named levels
        SafeReadInto(*read, stored);
        // Adds the version to the failure messages below, which would otherwise look the same for
        // both passes.
        SCOPED_TRACE(version);
        ASSERT_EQ(read->m_QualitySettings.size(), 6u);
        EXPECT_EQ(read->GetQualitySettingsNames()[4], "Beautiful");
        EXPECT_EQ(read->m_QualitySettings[4].pixelLightCount, 9);
        EXPECT_EQ(read->m_QualitySettings[0].vSyncCount, 1);
        EXPECT_EQ(read->m_QualitySettings[1].vSyncCount, 0);
        EXPECT_EQ(read->m_QualitySettings[2].lodBias, 1.25f);
        // Fields the old levels did not store keep the defaults of their level.
        EXPECT_EQ(read->m_QualitySettings[5].particleRaycastBudget, 4096);
        // The one expectation here that depends on the version: the same layout gives projection 0
        // when read as version 2 and 1 when read as version 3.
        EXPECT_EQ(read->m_QualitySettings[3].shadowProjection, version == 2 ? 0 : 1);
        // A fresh object has zero in both fields, so 1 and 2 show that the read filled them.
        EXPECT_EQ(read->m_CurrentQuality, 1);
        EXPECT_EQ(read->m_StrippedMaximumLODLevel, 2);
    }
}

TEST_F(QualityLevels, StartUpSelectsThePreferenceClampedAndDoesNotWriteItBack)
{
    struct Case
    {
        bool stored;
        int preference;
        int storedIndex;
        int selected;
    };
    // A stored preference wins over the index kept in the manager, and either is clamped to the
    // six levels: preference 17 selects 5 and -2 selects 0. Without a preference the manager's own
    // index counts, so 4 stays 4 and 9 becomes 5.
    for (const Case& c : {Case{true, 17, 1, 5}, Case{true, -2, 3, 0}, Case{true, 3, 1, 3},
                          Case{false, 0, 4, 4}, Case{false, 0, 9, 5}})
    {
        // Deleting the folder drops the preference of the previous case. Without this the two
        // cases that store nothing would still find the earlier value.
        std::filesystem::remove_all(m_Folder);
        if (c.stored)
        {
            ASSERT_TRUE(PlayerPrefs::SetInt(kGraphicsQualityPreference, c.preference));
        }
        m_Quality->m_CurrentQuality = c.storedIndex;
        m_Quality->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(m_Quality->m_CurrentQuality, c.selected) << c.preference << " " << c.storedIndex;
        // Start-up must not create the key, nor replace a stored 17 by the clamped 5, so the
        // preference is read back exactly as the case stored it.
        EXPECT_EQ(PlayerPrefs::HasKey(kGraphicsQualityPreference), c.stored);
        if (c.stored)
        {
            EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, 99), c.preference);
        }
    }
    // The selected level reached the texture and LOD state.
    EXPECT_EQ(Texture::GetAnisotropicFiltering(), m_Quality->GetCurrent().anisotropicTextures);
    EXPECT_EQ(GetLODGroupManager()->GetLODBias(), m_Quality->GetCurrent().lodBias);
}

TEST_F(QualityLevels, SwitchingClampsStoresThePreferenceAndAppliesTheLevel)
{
    // Level 0 gets values that differ from those of level 5, so the switch has a visible effect on
    // both texture settings.
    m_Quality->m_QualitySettings[0].anisotropicTextures = 0;
    m_Quality->m_QualitySettings[0].textureQuality = 3;
    // The texture has to exist before the switch, because the test expects the new limit to reload
    // textures that are already alive.
    TestTexture* texture = TestTexture::Create();
    // Index -4 is clamped to 0 before it is stored, so unlike at start-up the preference holds the
    // clamped value.
    m_Quality->SetCurrentIndex(-4, false);
    EXPECT_EQ(m_Quality->m_CurrentQuality, 0);
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, 99), 0);
    EXPECT_EQ(Texture::GetAnisotropicFiltering(), 0);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 3);
    // The new limit reloaded the live texture.
    EXPECT_EQ(texture->events, (std::vector<std::string>{"unload", "upload"}));
    // The texture is removed before the next switch, which changes the limit from 3 back to 0.
    DeleteObjectImmediate(texture);
    EXPECT_EQ(GetLODGroupManager()->GetLODBias(), 0.3f);

    m_Quality->SetCurrentIndex(12, false);
    EXPECT_EQ(m_Quality->m_CurrentQuality, 5);
    EXPECT_EQ(PlayerPrefs::GetInt(kGraphicsQualityPreference, 99), 5);
    // Stored where other tools look: the product's key, the value named after the key's hash.
    EXPECT_EQ(PlayerPrefs::ValueName("abc"), "abc_h193409669");
    PreferenceValue stored;
    // Goes past PlayerPrefs to the raw value, so a change to the path, the value name or the type
    // shows up even if writing and reading still agree with each other.
    ASSERT_TRUE(PreferenceReadValue("Software\\Tests\\Quality",
                                    PlayerPrefs::ValueName(kGraphicsQualityPreference).c_str(), stored));
    EXPECT_EQ(stored.type, REG_DWORD);
    // The number 5 as four bytes, lowest first. The explicit length is needed because a string
    // built from the literal alone would end at the first zero byte.
    EXPECT_EQ(stored.bytes, std::string("\x05\0\0\0", 4));
    EXPECT_EQ(Texture::GetAnisotropicFiltering(), 2);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 0);
    EXPECT_EQ(GetLODGroupManager()->GetLODBias(), 2.0f);
    EXPECT_EQ(ReapplyCalls(), 0); // never without applyExpensiveChanges, though multisampling changed
}

// With expensive changes allowed, a switch asks for a refresh only if multisampling or vertical
// sync differs between the old and the new level. The counter is cumulative, so each expected
// number includes the earlier switches.
TEST_F(QualityLevels, OnlyADifferentMultisamplingOrVerticalSyncReappliesTheResolution)
{
    RecordingVRDevice vr;
    SetVRDevice(&vr);
    m_Quality->SetCurrentIndex(4, true); // from Fantastic: same multisampling and sync
    EXPECT_EQ(ReapplyCalls(), 0);
    m_Quality->m_QualitySettings[3].antiAliasing = 2; // Good like Beautiful but for the sync
    m_Quality->m_QualitySettings[3].vSyncCount = 2;
    m_Quality->SetCurrentIndex(3, true);
    EXPECT_EQ(ReapplyCalls(), 1);
    // The VR device hears of the same change once, alongside the screen refresh.
    EXPECT_EQ(vr.recreates, 1);
    m_Quality->SetCurrentIndex(2, true); // multisampling 2 -> 0
    EXPECT_EQ(ReapplyCalls(), 2);
    m_Quality->SetCurrentIndex(2, true); // the same level again
    EXPECT_EQ(ReapplyCalls(), 2);
    // Multisampling differs here, 0 against 2, but the flag is false, so the count stays at 2.
    m_Quality->SetCurrentIndex(5, false);
    EXPECT_EQ(ReapplyCalls(), 2);
}

// The maximum LOD applied is the larger of the level's value and the stripped one: 1 and 3 give 3,
// then 1 and 0 give 1. Passing -1 as the previous index means that no refresh is requested, even
// with expensive changes allowed.
TEST_F(QualityLevels, TheStrippedMaximumLODLevelIsALowerBound)
{
    m_Quality->m_QualitySettings[5].maximumLODLevel = 1;
    m_Quality->m_StrippedMaximumLODLevel = 3;
    m_Quality->ApplySettings(-1, false);
    EXPECT_EQ(GetLODGroupManager()->GetMaximumLOD(), 3u);
    m_Quality->m_StrippedMaximumLODLevel = 0;
    m_Quality->ApplySettings(-1, true); // no previous level to compare with
    EXPECT_EQ(GetLODGroupManager()->GetMaximumLOD(), 1u);
    EXPECT_EQ(ReapplyCalls(), 0);
}

// The setters work on the current level, which is Fantastic after Reset. Each brings its argument
// into range: 40 becomes 33, -5 becomes 0, and the split components are limited to 0 to 1. Those
// whose field lives outside the level also pass the result on.
TEST_F(QualityLevels, SettersClampAndApplyWhatTheirFieldNeeds)
{
    m_Quality->SetShadowCascades(3);
    EXPECT_EQ(m_Quality->GetCurrent().shadowCascades, 2);
    m_Quality->SetAsyncUploadTimeSlice(40);
    EXPECT_EQ(m_Quality->GetCurrent().asyncUploadTimeSlice, 33);
    m_Quality->SetAsyncUploadBufferSize(1);
    EXPECT_EQ(m_Quality->GetCurrent().asyncUploadBufferSize, 2);
    m_Quality->SetShadowProjection(-5);
    EXPECT_EQ(m_Quality->GetCurrent().shadowProjection, 0);
    m_Quality->SetShadowCascade4Split(Vector3f(-1.0f, 0.5f, 2.0f));
    EXPECT_EQ(m_Quality->GetCurrent().shadowCascade4Split.x, 0.0f);
    EXPECT_EQ(m_Quality->GetCurrent().shadowCascade4Split.z, 1.0f);
    m_Quality->SetShadowDistance(-3.0f);
    EXPECT_EQ(m_Quality->GetShadowDistance(), 0.0f);

    m_Quality->SetAntiAliasing(2); // unchanged: nothing happens
    EXPECT_EQ(ReapplyCalls(), 0);
    // The setter compares the requested 3 with the current 2 before the repair. The value ends up
    // as 2 again, yet the change still counts as one and a refresh is requested.
    m_Quality->SetAntiAliasing(3); // repaired by the consistency check
    EXPECT_EQ(m_Quality->GetCurrent().antiAliasing, 2);
    EXPECT_EQ(ReapplyCalls(), 1);
    m_Quality->SetVSyncCount(0);
    EXPECT_EQ(ReapplyCalls(), 2);

    m_Quality->SetLODBias(0.0f);
    EXPECT_EQ(m_Quality->GetCurrent().lodBias, 0.01f);
    // The LOD manager receives the repaired bias of 0.01 and not the requested 0.
    EXPECT_EQ(GetLODGroupManager()->GetLODBias(), 0.01f);
    m_Quality->SetTextureQuality(14);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 10);
}
} // namespace

// The camera reads the current level's anti-aliasing and the player's stereo path through the
// hooks the two settings install when their classes initialize; neutral answers without them.
TEST_F(QualityLevels, TheCameraHooksReadTheCurrentLevelAndThePlayersStereoPath)
{
    // The hooks were installed when SetUp produced its first object, because Make initializes the
    // player classes.
    CameraEnvironmentHooks& hooks = GetCameraEnvironmentHooks();
    ASSERT_NE(hooks.qualityAntiAliasing, nullptr);
    ASSERT_NE(hooks.stereoRenderingPath, nullptr);
    // The fixture does not register m_Quality with the manager context, so at this point the hook
    // has no quality manager to ask and answers 0.
    EXPECT_EQ(hooks.qualityAntiAliasing(), 0);
    m_Quality->m_QualitySettings[m_Quality->m_CurrentQuality].antiAliasing = 4;
    GetManagerContext().SetManager(kManagerQualitySettings, m_Quality.get());
    EXPECT_EQ(hooks.qualityAntiAliasing(), 4);
    // A registered manager without levels must give 0 as well; its current index, still 5, would
    // lie outside the empty list.
    m_Quality->m_QualitySettings.clear();
    EXPECT_EQ(hooks.qualityAntiAliasing(), 0);
    // SetUp did not register this manager and TearDown does not remove it, so the test has to do
    // so before the fixture destroys it.
    GetManagerContext().SetManager(kManagerQualitySettings, nullptr);

    m_Player->m_StereoRenderingPath = 2;
    EXPECT_EQ(hooks.stereoRenderingPath(), 2);
    GetManagerContext().SetManager(kManagerPlayerSettings, nullptr);
    EXPECT_EQ(hooks.stereoRenderingPath(), 0);
}
