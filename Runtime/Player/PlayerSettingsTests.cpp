/*
 * Builds settings managers in memory and checks their defaults, their repair of out-of-range
 * values, the exact layout of their stored bytes and what they do once loaded. Most tests take one
 * path: a helper makes a manager with defaults, the test changes some fields, the manager is
 * written to a byte buffer, and a second manager reads that buffer and is compared. The stream
 * reader relies on field order alone, while the tolerant reader also takes a type tree generated
 * by the same transfer code. The main device, the default cursor record, the stack trace policies
 * and the manager slot outlive a single test, so tests that fill the slot empty it again for those
 * that expect it empty.
 */
#include "Runtime/Player/Cursors.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/SettingsLayoutsTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Makes a main device exist (a neutral test device), or none.
void SetHasMainGfxDeviceForTests(bool exists)
{
    // Static because SetMainGfxDevice is given its address, which must stay valid after this
    // function returns. Repeated calls hand over the same device.
    static DeviceOnlyTestDevice s_Device;
    SetMainGfxDevice(exists ? &s_Device : nullptr);
}
} // namespace

namespace
{
// Lets unique_ptr release objects made by Object::Produce through DeleteObjectLocked instead of a
// plain delete. An ASSERT that leaves a test early therefore still destroys its managers.
struct ObjectDeleter
{
    void operator()(Object* object) const { DeleteObjectLocked(object); }
};
using PlayerSettingsPtr = std::unique_ptr<PlayerSettings, ObjectDeleter>;

// A manager as loading makes it: constructed, then given its defaults.
PlayerSettingsPtr MakePlayerSettings()
{
    // The class must be registered before Produce is asked for its type. Calling this in the
    // helper lets a test run alone or in any order.
    EnsurePlayerClassesInitialized();
    PlayerSettingsPtr settings(static_cast<PlayerSettings*>(
        Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked)));
    settings->Reset();
    return settings;
}

// Lists the names of the root's direct children in stored order, without going deeper. A nested
// record would show up as one name, so finding its fields here means that they are stored inline.
std::vector<std::string> ChildNames(const TypeTree& tree)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
        names.push_back(child.Name());
    return names;
}

// Runs the manager's own VirtualTransfer with a transfer that records the layout instead of moving
// data. The tree thus comes from the same code that writes the bytes, and the two describe the
// same fields in the same order.
void GenerateTree(PlayerSettings& settings, TypeTree& tree)
{
    TypeTreeTransfer generate(tree, 0, &settings, sizeof(settings));
    settings.VirtualTransfer(generate);
}

// Reads stored bytes through the tolerant reader against the stored tree.
void SafeReadInto(PlayerSettings& settings, const TypeTree& tree, const dynamic_array<uint8_t>& bytes)
{
    // Declared before the transfer that reads from it, so it is destroyed after it.
    MemoryCacheReader source(bytes);
    SafeReadTransfer transfer;
    // Opens the cached reader over the whole buffer, from 0 to bytes.size(). The End() call below
    // closes it once the transfer is done.
    transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
    settings.VirtualTransfer(transfer);
    transfer.GetCachedReader().End();
}

using ObjectPtrQuality = std::unique_ptr<QualitySettings, ObjectDeleter>;
// Counterpart of MakePlayerSettings for the quality manager, with the same order of registration,
// production and Reset.
ObjectPtrQuality MakeQuality()
{
    EnsurePlayerClassesInitialized();
    ObjectPtrQuality quality(static_cast<QualitySettings*>(
        Object::Produce(TypeOf<QualitySettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked)));
    quality->Reset();
    return quality;
}

// Reads into a newly made manager, so a field that the stream failed to carry shows its default
// rather than the written value. A test proves something about a field only if it writes a value
// other than the default.
PlayerSettingsPtr RoundTrip(PlayerSettings& written)
{
    PlayerSettingsPtr read = MakePlayerSettings();
    ReadObject<StreamReadTransfer>(WriteObject(written), *read);
    return read;
}

TEST(PlayerSettings, BothSettingsManagersAreRegisteredGlobalManagers)
{
    EnsurePlayerClassesInitialized();
    struct Case
    {
        const TypeRecord* type;
        int id;
        const char* name;
    };
    for (const Case& c : {Case{TypeOf<PlayerSettings>(), 129, "PlayerSettings"},
                          Case{TypeOf<QualitySettings>(), 47, "QualitySettings"}})
    {
        EXPECT_EQ(c.type->persistentTypeID, c.id);
        EXPECT_STREQ(c.type->className, c.name);
        // Compares with the direct parent, so a class put in between would fail here.
        EXPECT_EQ(c.type->baseType, TypeOf<GlobalGameManager>());
        // The lookup by number must give the very same record, as pointers are compared and not
        // contents.
        EXPECT_EQ(FindTypeByPersistentID(c.id), c.type);
    }
}

TEST(PlayerSettings, ResetGivesTheDefaultsAndKeepsNamesAndAspectRatios)
{
    PlayerSettingsPtr settings = MakePlayerSettings();
    settings->companyName = "Acme";
    settings->productName = "Rocket";
    settings->m_SupportedAspectRatios.m_Ratios[2] = false;
    settings->bundleIdentifier = "org.other";
    settings->defaultScreenWidth = 1;
    // Two entries too many, and the kept ones are 2 where the default is 1. Six 2s afterwards show
    // both that the list was cut and that the kept entries were not overwritten.
    const int eight[] = {2, 2, 2, 2, 2, 2, 0, 0};
    settings->m_StackTraceTypes.assign(std::begin(eight), std::end(eight));
    settings->Reset();

    EXPECT_EQ(settings->bundleIdentifier, "com.Company.ProductName");
    EXPECT_EQ(settings->bundleVersion, "1.0");
    EXPECT_EQ(settings->defaultScreenWidth, 1024);
    EXPECT_EQ(settings->defaultScreenHeight, 768);
    // Existing entries stay, those beyond the sixth go.
    EXPECT_EQ(std::vector<int>(settings->m_StackTraceTypes.begin(), settings->m_StackTraceTypes.end()),
              std::vector<int>(6, 2));
    EXPECT_EQ(settings->companyName, "Acme");
    EXPECT_EQ(settings->productName, "Rocket");
    EXPECT_FALSE(settings->m_SupportedAspectRatios.m_Ratios[2]);

    // An unchanged manager shows the default entry, 1, which the check above cannot show because
    // all its kept places held 2.
    PlayerSettingsPtr fresh = MakePlayerSettings();
    EXPECT_EQ(std::vector<int>(fresh->m_StackTraceTypes.begin(), fresh->m_StackTraceTypes.end()),
              std::vector<int>(6, 1));
    EXPECT_EQ(fresh->macFullscreenMode, 2);
    EXPECT_TRUE(fresh->usePlayerLog && fresh->submitAnalytics && fresh->defaultIsFullScreen);
}

TEST(PlayerSettings, ConsistencyClampsColorSpaceAndMakesSixStackTraceEntries)
{
    PlayerSettingsPtr settings = MakePlayerSettings();
    struct Case
    {
        int colorSpace;
        int expected;
    };
    // 5 lies above the range and comes down to 1, -3 lies below it and comes up to 0, and the two
    // valid values stay as they are.
    for (const Case& c : {Case{5, 1}, Case{-3, 0}, Case{1, 1}, Case{0, 0}})
    {
        settings->m_ActiveColorSpace = c.colorSpace;
        settings->CheckConsistency();
        EXPECT_EQ(settings->m_ActiveColorSpace, c.expected) << c.colorSpace;
    }

    // A short list keeps its entries in place and is filled up at the end with 1: 2, 0, 2 becomes
    // 2, 0, 2, 1, 1, 1.
    const int three[] = {2, 0, 2};
    settings->m_StackTraceTypes.assign(std::begin(three), std::end(three));
    settings->CheckConsistency();
    EXPECT_EQ(std::vector<int>(settings->m_StackTraceTypes.begin(), settings->m_StackTraceTypes.end()),
              (std::vector<int>{2, 0, 2, 1, 1, 1}));

    // A long list loses its tail, here the last 0 and 1. Neighbouring entries differ, so a cut at
    // the front would show.
    const int eight[] = {0, 1, 2, 0, 1, 2, 0, 1};
    settings->m_StackTraceTypes.assign(std::begin(eight), std::end(eight));
    settings->CheckConsistency();
    EXPECT_EQ(std::vector<int>(settings->m_StackTraceTypes.begin(), settings->m_StackTraceTypes.end()),
              (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

TEST(PlayerSettings, AStoredMacFullscreenModeOfZeroReadsBackAsOne)
{
    PlayerSettingsPtr written = MakePlayerSettings();
    // Zero is the one value that changes. 3 and -4 come back untouched, so this is a replacement
    // of zero and not a clamp to a range.
    for (int mode : {0, 1, 2, 3, -4})
    {
        written->macFullscreenMode = mode;
        PlayerSettingsPtr read = RoundTrip(*written);
        EXPECT_EQ(read->macFullscreenMode, mode == 0 ? 1 : mode) << mode;
    }
}

TEST(PlayerSettings, StreamReadsGiveBackEveryStoredField)
{
    // The fields set below run from productGUID, the first stored, to cloudEnabled, the last. A
    // stream has no names to find its place by, so a field of the wrong size shifts what follows,
    // and a correct cloudEnabled shows that the position held to the end.
    PlayerSettingsPtr written = MakePlayerSettings();
    written->productGUID.data[2] = 0xABCDEF01u;
    written->companyName = "Acme";
    written->productName = "Rocket Game";
    // 4.5, like 0.25 and 2.5 below, has an exact binary form, so the floats can be compared with
    // EXPECT_EQ.
    written->cursorHotspot = Vector2f(3.0f, 4.5f);
    written->defaultScreenWidth = 1920;
    written->m_StackTraceTypes[4] = 2;
    written->runInBackground = true;
    written->xboxSpeechDB = 77;
    written->m_SupportedAspectRatios.m_Ratios[0] = false;
    written->bundleVersion = "2.3.4";
    written->metroInputSource = 2;
    written->protectGraphicsMemory = true;
    written->cloudProjectId = "cloud";
    written->organizationId = "org";
    written->cloudEnabled = true;
    written->m_SplashScreen.m_SplashScreenOverlayOpacity = 0.25f;
    // Gives the stream a list of variable length in its middle. The fields stored after it are
    // found only if the count and the entry are read with the right size.
    written->m_SplashScreen.m_SplashScreenLogos.push_back({PPtr<Object>(), 2.5f});

    PlayerSettingsPtr read = RoundTrip(*written);
    EXPECT_EQ(read->productGUID.data[2], 0xABCDEF01u);
    EXPECT_EQ(read->companyName, "Acme");
    EXPECT_EQ(read->productName, "Rocket Game");
    EXPECT_EQ(read->cursorHotspot.y, 4.5f);
    EXPECT_EQ(read->defaultScreenWidth, 1920);
    EXPECT_EQ(read->m_StackTraceTypes[4], 2);
    EXPECT_TRUE(read->runInBackground);
    EXPECT_EQ(read->xboxSpeechDB, 77u);
    EXPECT_FALSE(read->m_SupportedAspectRatios.m_Ratios[0]);
    // The neighbouring flag was left on, so this catches a read that applies one flag to several
    // ratios.
    EXPECT_TRUE(read->m_SupportedAspectRatios.m_Ratios[1]);
    EXPECT_EQ(read->bundleVersion, "2.3.4");
    EXPECT_EQ(read->metroInputSource, 2);
    EXPECT_TRUE(read->protectGraphicsMemory);
    EXPECT_EQ(read->cloudProjectId, "cloud");
    EXPECT_EQ(read->organizationId, "org");
    EXPECT_TRUE(read->cloudEnabled);
    EXPECT_EQ(read->m_SplashScreen.m_SplashScreenOverlayOpacity, 0.25f);
    // ASSERT, because the next line indexes the first logo.
    ASSERT_EQ(read->m_SplashScreen.m_SplashScreenLogos.size(), 1u);
    EXPECT_EQ(read->m_SplashScreen.m_SplashScreenLogos[0].duration, 2.5f);

    // The tolerant reader against the generated tree finds the same values.
    TypeTree tree;
    GenerateTree(*written, tree);
    PlayerSettingsPtr safe = MakePlayerSettings();
    SafeReadInto(*safe, tree, WriteObject(*written));
    EXPECT_EQ(safe->productName, "Rocket Game");
    EXPECT_EQ(safe->bundleVersion, "2.3.4");
    EXPECT_TRUE(safe->cloudEnabled);
    EXPECT_EQ(safe->m_SplashScreen.m_SplashScreenLogos.size(), 1u);
}

TEST(PlayerSettings, AspectRatiosTakeFiveFlagBytesAndThreeOfAlignment)
{
    AspectRatios ratios;
    ratios.m_Ratios[0] = false; // Others
    ratios.m_Ratios[3] = false; // 16:10
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    writer.Transfer(ratios, "m_SupportedAspectRatios");
    writer.CompleteWriting();
    // Flags 0 and 3 are off, so array order would give 0, 1, 1, 0, 1. The zeros are expected third
    // and fifth instead, which fits the four named ratios stored first and Others last. The final
    // three zeros are padding up to eight bytes.
    EXPECT_EQ(Bytes(memory), (std::vector<uint8_t>{1, 1, 0, 1, 0, 0, 0, 0}));
}

TEST(PlayerSettings, TheStreamAlignsAfterEveryStringAlsoWhenNoPaddingIsNeeded)
{
    PlayerSettingsPtr settings = MakePlayerSettings();
    // Measures the whole stored manager. Only companyName differs between calls, so a change in
    // size comes from that string alone.
    auto sizeWith = [&](const char* name)
    {
        settings->companyName = name;
        return WriteObject(*settings).size();
    };
    // Four characters fill their word and need no padding. "abc" takes 3 + 1 bytes and gives the
    // same size, "abcde" takes 5 + 3 and adds four, and the empty string takes none and saves
    // four.
    const size_t four = sizeWith("abcd");
    EXPECT_EQ(sizeWith("abc"), four);
    EXPECT_EQ(sizeWith("abcde"), four + 4);
    EXPECT_EQ(sizeWith(""), four - 4);

    TypeTree tree;
    GenerateTree(*settings, tree);
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
    {
        // A string carries the flag on its "Array" child.
        if (std::string(child.Type()) == "string")
        {
            EXPECT_NE(child.Children().GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u) << child.Name();
        }
    }
}

TEST(PlayerSettings, TheSplashFieldsLieInlineBetweenCursorHotspotAndTrackingLossScreen)
{
    PlayerSettingsPtr settings = MakePlayerSettings();
    TypeTree tree;
    GenerateTree(*settings, tree);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 10);
    const std::vector<std::string> names = ChildNames(tree);
    // Counts direct children, so adding or removing a stored field changes this number. ASSERT,
    // because front() and back() need a list that is not empty.
    ASSERT_EQ(names.size(), 110u); // 17 of them the splash record's
    EXPECT_EQ(names.front(), "productGUID");
    EXPECT_EQ(names.back(), "cloudEnabled");
    // A name that is not found gives 110, one past the last position, which makes the neighbour
    // comparisons below fail.
    const auto at = [&](const char* name)
    { return std::find(names.begin(), names.end(), name) - names.begin(); };
    // This and the next check pin both ends of the splash record; the third pins the logo list
    // inside it.
    EXPECT_EQ(at("m_SplashScreenBackgroundColor"), at("cursorHotspot") + 1);
    EXPECT_EQ(at("m_VirtualRealitySplashScreen") + 1, at("m_HolographicTrackingLossScreen"));
    EXPECT_EQ(at("m_SplashScreenLogos") + 1, at("m_SplashScreenBackgroundLandscape"));

    TypeTreeIterator child = tree.Root().Children();
    // Stops at the field or at the end of the children, so the iterator has to be checked before
    // its type is read.
    while (child && std::string(child.Name()) != "defaultCursor")
        child = child.Next();
    ASSERT_TRUE(child);
    // Other tests assign a PPtr<Object> to this field, yet the type name in the tree must be that
    // of a texture reference.
    EXPECT_STREQ(child.Type(), "PPtr<Texture2D>");
}

TEST(PlayerSettings, TheRemapVisitsTheCursorSplashTrackingLossAndPreloadedAssetsInOrder)
{
    // Notes the ids in the order they arrive and answers with id + 1000. The order of the visits
    // and the writing back of the answers can then be checked separately.
    struct Recorder final : IdRemapFunctor
    {
        std::vector<InstanceID> seen;
        InstanceID RemapInstanceID(InstanceID id, uint32_t) override
        {
            seen.push_back(id);
            return id + 1000;
        }
    };
    PlayerSettingsPtr settings = MakePlayerSettings();
    // Each reference gets its own id, with the tens digit marking its group, so comparing one list
    // settles the whole order: cursor 11, logos 21 and 22, backgrounds and virtual reality screen
    // 31 to 33, tracking loss 41, preloaded assets 51 and 52.
    settings->defaultCursor.SetInstanceID(11);
    SplashScreenSettings& splash = settings->m_SplashScreen;
    splash.m_SplashScreenLogos.push_back({PPtr<Object>::FromInstanceID(21), 1.0f});
    splash.m_SplashScreenLogos.push_back({PPtr<Object>::FromInstanceID(22), 1.0f});
    splash.m_SplashScreenBackgroundLandscape.SetInstanceID(31);
    splash.m_SplashScreenBackgroundPortrait.SetInstanceID(32);
    splash.m_VirtualRealitySplashScreen.SetInstanceID(33);
    settings->m_HolographicTrackingLossScreen.SetInstanceID(41);
    settings->preloadedAssets.push_back(PPtr<Object>::FromInstanceID(51));
    settings->preloadedAssets.push_back(PPtr<Object>::FromInstanceID(52));

    Recorder recorder;
    RemapTransfer remap(0, true);
    remap.SetFunctor(&recorder);
    settings->VirtualTransfer(remap);
    EXPECT_EQ(recorder.seen, (std::vector<InstanceID>{11, 21, 22, 31, 32, 33, 41, 51, 52}));
    // The second asset held 52, so 1052 shows that the functor's answer was stored in the right
    // element. The first logo goes from 21 to 1021 in the same way.
    EXPECT_EQ(settings->preloadedAssets[1].GetInstanceID(), 1052);
    EXPECT_EQ(splash.m_SplashScreenLogos[0].logo.GetInstanceID(), 1021);
}

TEST(PlayerSettings, FormerFieldNamesFillTheirCurrentFields)
{
    FormerNamesPlayerSettingsLayout old;
    StoredForm stored;
    // Fills both the tree and the bytes from the layout with former names. The tree is essential
    // here, since the tolerant reader needs the stored names to match them to current fields.
    MakeStoredForm(old, stored);
    PlayerSettingsPtr settings = MakePlayerSettings();
    // Checks that the default is true, so the false found after the read must have come from the
    // stored data.
    ASSERT_TRUE(settings->submitAnalytics);
    settings->companyName = "kept";
    SafeReadInto(*settings, stored.tree, stored.bytes);
    EXPECT_FALSE(settings->submitAnalytics);
    EXPECT_EQ(settings->bundleVersion, "0.9.1");
    EXPECT_EQ(settings->bundleIdentifier, "com.old.Game");
    EXPECT_EQ(settings->defaultScreenWidthWeb, 640);
    EXPECT_EQ(settings->companyName, "kept"); // absent fields keep their values
}

TEST(PlayerSettings, AspectRatioSupportFollowsTheNearestEnabledRatioOrOthers)
{
    PlayerSettingsPtr settings = MakePlayerSettings();
    // Flags: Others, 4:3, 5:4, 16:10, 16:9.
    struct Case
    {
        int width, height;
        int flag; // the flag the answer follows
    };
    // 1920/1080 is about 1.78 and follows 16:9, 1280/1024 is 1.25 and follows 5:4, 1024/768 is
    // about 1.33 and follows 4:3, and 1680/1050 is 1.6 and follows 16:10. 2560/1080 is about 2.37,
    // near none of them, and follows Others, as does a width or height of zero.
    for (const Case& c : {Case{1920, 1080, 4}, Case{1280, 1024, 2}, Case{1024, 768, 1}, Case{1680, 1050, 3},
                          Case{2560, 1080, 0}, Case{0, 768, 0}, Case{1024, 0, 0}})
        for (bool enabled : {true, false})
        {
            // Starts again from the default flags, which are all on, so that in the false pass a
            // single flag is off and the answer can only have come from it.
            settings->m_SupportedAspectRatios = AspectRatios();
            settings->m_SupportedAspectRatios.m_Ratios[c.flag] = enabled;
            EXPECT_EQ(settings->IsAspectRatioSupported(c.width, c.height), enabled)
                << c.width << "x" << c.height << " flag " << c.flag;
        }

    settings->m_SupportedAspectRatios = AspectRatios();
    // 1440/1080 is 4:3, which is off while Others is still on. The answer must be false, as a
    // recognised ratio does not fall back to Others.
    settings->m_SupportedAspectRatios.m_Ratios[1] = false;
    EXPECT_FALSE(settings->IsAspectRatioSupported(1440, 1080)); // 4:3, not Others
}

TEST(PlayerSettings, AwakeSetsTheStackTracePoliciesInTypeOrder)
{
    PlayerSettingsPtr settings = MakePlayerSettings();
    // Neighbouring policies differ, so applying them shifted by one type would be noticed.
    const int policies[kStackTraceLogTypeEntries] = {2, 0, 1, 2, 0, 2};
    settings->m_StackTraceTypes.assign(std::begin(policies), std::end(policies));
    int saved[kStackTraceLogTypeEntries];
    // The policies are global, so the current ones are saved here and put back at the end. The
    // checks in between are EXPECTs, which let the test run on to that last loop even when one
    // fails.
    for (int i = 0; i < kStackTraceLogTypeEntries; ++i)
        saved[i] = GetStackTraceLogType(i);
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    for (int i = 0; i < kStackTraceLogTypeEntries; ++i)
        EXPECT_EQ(GetStackTraceLogType(i), policies[i]) << i;
    for (int i = 0; i < kStackTraceLogTypeEntries; ++i)
        SetStackTraceLogType(i, static_cast<StackTraceLogType>(saved[i]));
}

TEST(PlayerSettings, AwakeSetsTheDefaultCursorOnlyInModesOneAndTwoWithADevice)
{
    PlayerSettingsPtr settings = MakePlayerSettings();
    PlayerSettingsPtr cursorTexture = MakePlayerSettings(); // any live object serves as the texture
    settings->defaultCursor = PPtr<Object>(cursorTexture.get());
    settings->cursorHotspot = Vector2f(2.0f, 3.0f);
    // A reference to the shared record, so assigning a new DefaultCursorRecord to it below clears
    // the record itself.
    DefaultCursorRecord& cursor = GetDefaultCursorRecord();

    struct Case
    {
        int mode;
        bool device;
        bool sets;
    };
    // Modes 1 and 2 set the cursor when a device exists, while 0 and 4 do not even with one. The
    // last case repeats mode 1 without a device and expects no call.
    for (const Case& c : {Case{1, true, true}, Case{2, true, true}, Case{0, true, false},
                          Case{4, true, false}, Case{1, false, false}})
    {
        SetHasMainGfxDeviceForTests(c.device);
        // The call count would otherwise carry over from the previous case.
        cursor = DefaultCursorRecord();
        settings->AwakeFromLoad(static_cast<AwakeFromLoadMode>(c.mode));
        EXPECT_EQ(cursor.calls, c.sets ? 1 : 0) << c.mode << " " << c.device;
        if (c.sets)
        {
            EXPECT_EQ(cursor.texture, cursorTexture.get());
            EXPECT_EQ(cursor.hotspotX, 2.0f);
            EXPECT_EQ(cursor.hotspotY, 3.0f);
        }
    }

    SetHasMainGfxDeviceForTests(true);
    settings->defaultCursor = PPtr<Object>();
    cursor = DefaultCursorRecord();
    // An empty cursor reference still leads to one call, with a null texture, rather than to no
    // call at all.
    settings->AwakeFromLoad(static_cast<AwakeFromLoadMode>(2));
    EXPECT_EQ(cursor.calls, 1);
    EXPECT_EQ(cursor.texture, nullptr); // the system arrow
    // Leaves no main device behind for the tests that follow.
    SetHasMainGfxDeviceForTests(false);
}

TEST(PlayerSettings, PostInitializationSetsTheCursorOfTheLoadedSettingsWithoutADevice)
{
    DefaultCursorRecord& cursor = GetDefaultCursorRecord();
    // Clears what an earlier test may have left in the shared record, since the next check expects
    // a count of zero.
    cursor = DefaultCursorRecord();
    PlayerSettings::PostInitializeClass();
    EXPECT_EQ(cursor.calls, 0); // no settings loaded yet

    PlayerSettingsPtr settings = MakePlayerSettings();
    PlayerSettingsPtr cursorTexture = MakePlayerSettings();
    settings->defaultCursor = PPtr<Object>(cursorTexture.get());
    settings->cursorHotspot = Vector2f(5.0f, 6.0f);
    GetManagerContext().SetManager(kManagerPlayerSettings, settings.get());
    // Unlike AwakeFromLoad, which makes no call in mode 1 without a device, PostInitializeClass is
    // expected to set the cursor here.
    SetHasMainGfxDeviceForTests(false);
    PlayerSettings::PostInitializeClass();
    EXPECT_EQ(cursor.calls, 1);
    EXPECT_EQ(cursor.texture, cursorTexture.get());
    EXPECT_EQ(cursor.hotspotX, 5.0f);
    // The slot holds a plain pointer while the unique_ptr still owns the manager, so it must be
    // emptied before the manager is destroyed at the end of the test.
    GetManagerContext().SetManager(kManagerPlayerSettings, nullptr);
}

// Every prefix of a stored manager, read by both stream readers, ends in defined values.
TEST(PlayerSettings, TruncatedOrSwappedStoredManagersReadWithoutFault)
{
    PlayerSettingsPtr player = MakePlayerSettings();
    player->companyName = "Truncated Company";
    player->m_SplashScreen.m_SplashScreenLogos.push_back({PPtr<Object>(), 1.0f});
    player->preloadedAssets.push_back(PPtr<Object>());
    ObjectPtrQuality quality = MakeQuality();
    const std::vector<uint8_t> stored[] = {Bytes(WriteObject(*player)), Bytes(WriteObject(*quality))};

    // Holds back what the many reads of cut data print; the text is fetched after the loops and
    // dropped.
    testing::internal::CaptureStdout();
    for (size_t which = 0; which < 2; ++which)
        for (size_t length = 0; length <= stored[which].size(); length += 3)
        {
            // Lengths grow by 3, so the cuts at 0, 3, 6 and 9 fall at offsets 0, 3, 2 and 1 of a
            // four-byte word. Length 0 covers empty input.
            const dynamic_array<uint8_t> prefix =
                ToMemory(std::vector<uint8_t>(stored[which].begin(), stored[which].begin() + length));
            if (which == 0)
            {
                PlayerSettingsPtr read = MakePlayerSettings();
                ReadObject<StreamReadTransfer>(prefix, *read);
                // Reads the same bytes with their order swapped, on top of what the first read
                // left. A stored count of 1 then becomes 0x01000000, or 16777216, far more than
                // the buffer can hold.
                ReadObject<SwappedStreamReadTransfer>(prefix, *read);
                read->CheckConsistency();
                // However many entries the damaged data gave, CheckConsistency has to bring the
                // list back to six.
                ASSERT_EQ(read->m_StackTraceTypes.size(), 6u);
            }
            else
            {
                ObjectPtrQuality read = MakeQuality();
                ReadObject<StreamReadTransfer>(prefix, *read);
                ReadObject<SwappedStreamReadTransfer>(prefix, *read);
                read->CheckConsistency();
                ASSERT_FALSE(read->m_QualitySettings.empty());
                // The cast turns a negative index into a very large number, so this one comparison
                // checks both ends of the range.
                ASSERT_LT(static_cast<size_t>(read->m_CurrentQuality), read->m_QualitySettings.size());
            }
        }
    testing::internal::GetCapturedStdout();
}

TEST(PlayerSettings, TheLowerLibrariesSeeTheManagerOfSlotZero)
{
    PlayerSettingsPtr settings = MakePlayerSettings();
    settings->bundleVersion = "7.0";
    // Relies on the slot being empty at the start, which is why tests that fill it clear it again.
    EXPECT_EQ(GetPlayerSettings(), nullptr);
    EXPECT_EQ(GetCorePlayerSettings(), nullptr);
    GetManagerContext().SetManager(kManagerPlayerSettings, settings.get());
    EXPECT_EQ(GetPlayerSettings(), settings.get());
    ASSERT_NE(GetCorePlayerSettings(), nullptr);
    EXPECT_EQ(GetCorePlayerSettings()->bundleVersion, "7.0");
    GetManagerContext().SetManager(kManagerPlayerSettings, nullptr);
    // The answer follows the slot at the time of the call; a pointer remembered from the earlier
    // call would fail here.
    EXPECT_EQ(GetCorePlayerSettings(), nullptr);
}

TEST(SplashScreenSettings, DefaultsAccessorsAndTheNegativeAspectRepair)
{
    PlayerSettingsPtr written = MakePlayerSettings();
    SplashScreenSettings& splash = written->m_SplashScreen;
    // The record points back to the manager that contains it.
    EXPECT_EQ(splash.m_Owner, written.get());
    // The three channels are 34, 44 and 54 divided by 255, hence the comparison that allows for
    // rounding. Alpha is exactly 1.
    EXPECT_FLOAT_EQ(splash.m_SplashScreenBackgroundColor.r, 0.13333334f);
    EXPECT_FLOAT_EQ(splash.m_SplashScreenBackgroundColor.g, 0.17254902f);
    EXPECT_FLOAT_EQ(splash.m_SplashScreenBackgroundColor.b, 0.21176471f);
    EXPECT_EQ(splash.m_SplashScreenBackgroundColor.a, 1.0f);
    EXPECT_EQ(splash.GetBackgroundPortraitUvs().width, 1.0f);
    EXPECT_TRUE(splash.ShouldShowSplash());

    // A negative opacity is reported as 0, and 0.4 comes back unchanged.
    for (float opacity : {-1.0f, 0.4f})
    {
        splash.m_SplashScreenOverlayOpacity = opacity;
        EXPECT_EQ(splash.GetOverlayOpacity(), opacity < 0.0f ? 0.0f : opacity);
    }
    splash.m_ShowNimboSplashScreen = false;
    // Having a logo in the list is not enough to show the splash once the flag above is off.
    splash.m_SplashScreenLogos.push_back({PPtr<Object>(), 3.0f});
    EXPECT_FALSE(splash.ShouldShowSplash());

    // The two aspects get opposite signs, so each pass has one to repair and one to keep. With
    // -0.5 the portrait aspect becomes 0 and the landscape one stays 0.5; with 0.75 the portrait
    // one stays and the landscape one becomes 0.
    for (float aspect : {-0.5f, 0.75f})
    {
        splash.m_SplashScreenBackgroundPortraitAspect = aspect;
        splash.m_SplashScreenBackgroundLandscapeAspect = -aspect;
        PlayerSettingsPtr read = RoundTrip(*written);
        EXPECT_EQ(read->m_SplashScreen.GetBackgroundPortraitAspect(), aspect < 0.0f ? 0.0f : aspect);
        EXPECT_EQ(read->m_SplashScreen.GetBackgroundLandscapeAspect(), aspect < 0.0f ? 0.5f : 0.0f);
    }
}

TEST(SplashScreenSettings, AnEmptyLogoListIsACountOfZeroAndNothingElse)
{
    PlayerSettingsPtr settings = MakePlayerSettings();
    // Writes the splash record alone, so offsets count from its own start. The manager is captured
    // by reference, and the second call therefore includes the logo added in between.
    auto splashBytes = [&]
    {
        dynamic_array<uint8_t> memory(kMemSerialization);
        MemoryCacheWriter sink(memory);
        StreamWriteTransfer writer;
        writer.SetupWrite(sink);
        settings->m_SplashScreen.Transfer(writer);
        writer.CompleteWriting();
        return Bytes(memory);
    };
    // Colour 16, two flags and padding 4, three ints and a float 16, four floats 16, two
    // rectangles 32, then the logo count and three 12-byte references.
    const std::vector<uint8_t> empty = splashBytes();
    ASSERT_EQ(empty.size(), 84u + 4u + 36u);
    EXPECT_EQ(std::vector<uint8_t>(empty.begin() + 84, empty.begin() + 88),
              (std::vector<uint8_t>{0, 0, 0, 0}));
    settings->m_SplashScreen.m_SplashScreenLogos.push_back({PPtr<Object>(), 1.0f});
    // One logo adds a 12-byte reference and a 4-byte duration. The count was already there when
    // the list was empty.
    EXPECT_EQ(splashBytes().size(), empty.size() + 16u);
}

TEST(SplashScreenSettings, AHugeStoredLogoCountReadsAsNoLogosAndReportsTheCorruption)
{
    PlayerSettingsPtr settings = MakePlayerSettings();
    std::vector<uint8_t> bytes = Bytes(WriteObject(*settings));
    // The logo count follows the fixed part of the record, which starts after the cursor.
    PlayerSettingsPtr probe = MakePlayerSettings();
    // Makes the probe differ from the first manager by one logo, so the two byte streams agree up
    // to the count, where 0 meets 1. On a little-endian machine the first differing byte is also
    // the first byte of the count.
    probe->m_SplashScreen.m_SplashScreenLogos.push_back({PPtr<Object>(), 1.0f});
    const std::vector<uint8_t> withOne = Bytes(WriteObject(*probe));
    size_t countOffset = 0;
    while (countOffset + 4 <= bytes.size() && bytes[countOffset] == withOne[countOffset])
        ++countOffset;
    ASSERT_LT(countOffset, bytes.size());
    const uint32_t huge = 0x7FFFFFFF;
    // Overwrites just the four count bytes and leaves the length of the data as it was, so the
    // stream now promises 2147483647 logos that it does not contain.
    std::memcpy(&bytes[countOffset], &huge, 4);

    // Must exist before the read, so that the message logged during it is caught.
    LogCapture capture;
    PlayerSettingsPtr read = MakePlayerSettings();
    ReadObject<StreamReadTransfer>(ToMemory(bytes), *read);
    EXPECT_TRUE(read->m_SplashScreen.m_SplashScreenLogos.empty());
    // Asks for at least one report, so the test does not depend on how many times the message is
    // logged.
    EXPECT_GE(capture.CountContaining("[Position out of bounds!]"), 1u);
}
} // namespace
