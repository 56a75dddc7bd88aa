/*
 * These tests drive the FreeType start and stop, the choice of load flags and the generator purge
 * through the module's public functions. The fixture supplies a started canvas engine and a time
 * manager, whose frame number is what moves the purge along. The library, the new-library hook,
 * the registry root, the remembered desktop setting and the generator cache are all process-wide.
 * A test that changes one therefore puts it back before it ends, or later tests would run on its
 * leftovers.
 */
#include "Runtime/UI/TextRenderingModule.h"

#include "Platform/Host/PreferenceRegistry.h"
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceResetEvent.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TextRenderingInterface.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/UI/CanvasTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
struct FreeTypeCounts
{
    int allocations = 0;
    int frees = 0;
    bool wrongLabelOrAlignment = false;
};

// Only events under the font label count. A reallocation is checked for alignment but not counted,
// because it replaces a block already counted once; allocations and frees can then be compared
// directly.
void CountFontEvents(void* userData, const MemoryTestEvent& event)
{
    auto& counts = *static_cast<FreeTypeCounts*>(userData);
    if (event.label != kMemFont)
        return;
    if (event.kind == MemoryTestEvent::kFree)
        ++counts.frees;
    else
    {
        if (event.kind == MemoryTestEvent::kAllocate)
            ++counts.allocations;
        if (event.alignment != 16)
            counts.wrongLabelOrAlignment = true;
    }
}

// Takes the place of FT_New_Library and reports failure with a null library, which sends
// InitializeFontEngine down its error path.
int FailingNewLibrary(FT_MemoryRec_*, FT_LibraryRec_** library)
{
    *library = nullptr;
    return FT_Err_Out_Of_Memory;
}

// The destroy callback receives nothing but the generator pointer, so the record it writes to has
// to be static. It outlives a test, hence the clear before use.
std::vector<int>& DestroyedGenerators()
{
    static std::vector<int> destroyed;
    return destroyed;
}

// The pointer is a small number in disguise and is never dereferenced; converting it back gives
// the entry's number.
void DestroyTestGenerator(void* generator)
{
    DestroyedGenerators().push_back(static_cast<int>(reinterpret_cast<intptr_t>(generator)));
}

class TextModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartCanvasEngineOnce());
        // A time manager that already exists is used as it is. m_Time then stays null, which tells
        // TearDown to leave that manager alone.
        if (GetTimeManager() == nullptr)
        {
            m_Time = static_cast<TimeManager*>(
                Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            m_Time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, m_Time);
        }
    }
    void TearDown() override
    {
        FlushTextMeshGenerators();
        if (m_Time != nullptr)
        {
            // The slot is emptied before the object is deleted, so the context never holds a
            // dangling manager.
            GetManagerContext().SetManager(kManagerTimeManager, nullptr);
            DeleteObjectImmediate(m_Time);
        }
    }
    static void SetFrame(int32_t frame) { GetTimeManager()->SetClocksForTests(0.0, 0.0, false, frame); }

    TimeManager* m_Time = nullptr;
};
} // namespace

TEST_F(TextModuleTest, FreeTypeAllocatesThroughTheEngineHooksAndGivesEveryBlockBack)
{
    ASSERT_TRUE(IsFontEngineStarted());
    ASSERT_NE(GetFreeTypeLibrary(), nullptr);
    FreeTypeCounts counts;
    // The observer covers just the life of a second library. The engine's own was created earlier,
    // so its blocks stay out of the balance.
    SetMemoryTestObserver(&CountFontEvents, &counts);
    FT_MemoryRec_ memory{nullptr, &FreeTypeAlloc, &FreeTypeFree, &FreeTypeRealloc};
    FT_Library library = nullptr;
    ASSERT_EQ(InitFreeTypeLibrary(&library, memory), 0);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(DoneFreeTypeLibrary(library), 0);
    SetMemoryTestObserver(nullptr, nullptr);
    // One allocation is the kept copy of the memory record; more than one shows that FreeType
    // itself came through the hooks.
    EXPECT_GT(counts.allocations, 1);
    EXPECT_EQ(counts.allocations, counts.frees);
    EXPECT_FALSE(counts.wrongLabelOrAlignment);
}

TEST_F(TextModuleTest, AFailedFreeTypeStartIsLoggedAndTheEngineGoesOn)
{
    // The running library is stopped first, so that the next start has to call the replaced
    // function.
    CleanupFontEngine();
    const FreeTypeNewLibraryFunction previous = SetFreeTypeNewLibraryForTests(&FailingNewLibrary);
    {
        LogCapture log;
        InitializeFontEngine();
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Could not initialize FreeType");
    }
    // Started and having a library are separate states: after a failed start the engine counts as
    // started while the library is null.
    EXPECT_TRUE(IsFontEngineStarted());
    EXPECT_EQ(GetFreeTypeLibrary(), nullptr);
    // A later FreeType call fails softly.
    FT_Face face = nullptr;
    EXPECT_NE(FT_New_Memory_Face(GetFreeTypeLibrary(), nullptr, 0, 0, &face), 0);
    // The failed start is cleaned up too before the real function returns, and the last start
    // leaves a working library for the tests that follow.
    CleanupFontEngine();
    SetFreeTypeNewLibraryForTests(previous);
    InitializeFontEngine();
    EXPECT_NE(GetFreeTypeLibrary(), nullptr);
}

TEST_F(TextModuleTest, RenderingModesGiveTheirLoadFlagsAndTheDesktopSettingIsReadOnce)
{
    // mkdtemp writes the folder's final name over the X characters, so it needs this writable
    // string. The fresh folder then serves as an empty registry.
    std::string pattern = TemporaryPath("nimbo-font-registry-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    RegistryRootOverride() = pattern;
    struct Case
    {
        int mode;
        int flags;
    };
    // In FreeType's terms 2 is FT_LOAD_NO_HINTING, 0 is FT_LOAD_DEFAULT and 0x20000 is
    // FT_LOAD_TARGET_MONO.
    for (const Case& c : {Case{0, 2}, Case{1, 0}, Case{2, 0x20000}})
        EXPECT_EQ(FontRenderingModeToLoadFlags(16, c.mode), c.flags) << c.mode;

    // An earlier caller may already have read the setting, so it is dropped before the first
    // check.
    ForgetFontSmoothingForTests();
    EXPECT_EQ(FontRenderingModeToLoadFlags(16, 3), 0); // absent: "2"
    ASSERT_TRUE(SetRegistryString("Control Panel\\Desktop", "FontSmoothing", "0"));
    EXPECT_EQ(FontRenderingModeToLoadFlags(16, 3), 0); // read once
    ForgetFontSmoothingForTests();
    EXPECT_EQ(FontRenderingModeToLoadFlags(16, 3), 0x20000);
    ASSERT_TRUE(SetRegistryString("Control Panel\\Desktop", "FontSmoothing", "2"));
    // The remembered "0" still decides here; the new "2" shows only after the next forget, when
    // the flags go back to 0.
    EXPECT_EQ(FontRenderingModeToLoadFlags(16, 3), 0x20000);
    ForgetFontSmoothingForTests();
    EXPECT_EQ(FontRenderingModeToLoadFlags(16, 3), 0);

    LogCapture log;
    // An unknown mode gets the flags of mode 0 and logs on every call, so two calls leave two
    // entries.
    EXPECT_EQ(FontRenderingModeToLoadFlags(16, 7), 2);
    EXPECT_EQ(FontRenderingModeToLoadFlags(16, 7), 2);
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[1].text, "Unknown font rendering mode.");
    // Drops the value read from the temporary registry, so that the next reader consults the real
    // one.
    ForgetFontSmoothingForTests();
    RegistryRootOverride().clear();
    std::filesystem::remove_all(pattern);
}

TEST_F(TextModuleTest, TheModulePublishesItsInterfaceAndPurgesGeneratorsUnusedForMoreThanFiveFrames)
{
    ASSERT_NE(GetTextRenderingModule(), nullptr);
    EXPECT_EQ(GetPlayerLoopExtensionCallbacks().textGeneratorPurge, &PurgeUnusedTextGenerators);
    EXPECT_TRUE(GetEngineEventCallbacks().resetAfterSceneLoad.IsRegistered(&FlushTextMeshGenerators));
    EXPECT_TRUE(GetRebuildFontTexturesCallbacks().IsRegistered(&RebuildAllFontTextures));
    EXPECT_TRUE(GetFlushTextGeneratorsCallbacks().IsRegistered(&FlushTextMeshGenerators));

    DestroyedGenerators().clear();
    dynamic_array<TextGeneratorCacheEntry>& cache = GetTextGeneratorCache();
    // Entries 1 and 3 were last used in frame 103, entry 2 in frame 100.
    for (int i = 1; i <= 3; ++i)
        cache.push_back(TextGeneratorCacheEntry{reinterpret_cast<void*>(intptr_t(i)), i == 2 ? 100 : 103,
                                                &DestroyTestGenerator});
    // At frame 105 entry 2 has been idle for 105 - 100 = 5 frames, which is not yet more than 5,
    // so nothing goes.
    for (int frame = 101; frame <= 105; ++frame)
    {
        SetFrame(frame);
        PurgeUnusedTextGenerators();
        EXPECT_EQ(cache.size(), 3u) << frame;
    }
    // Now entry 2 is idle for 6 frames and goes, while the others stand at 3 and keep their order.
    SetFrame(106);
    PurgeUnusedTextGenerators();
    ASSERT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache[0].generator, reinterpret_cast<void*>(intptr_t(1)));
    EXPECT_EQ(cache[1].generator, reinterpret_cast<void*>(intptr_t(3)));
    EXPECT_EQ(DestroyedGenerators(), std::vector<int>{2});
    // Walking backwards: the later entry goes first.
    SetFrame(200);
    PurgeUnusedTextGenerators();
    EXPECT_EQ(DestroyedGenerators(), (std::vector<int>{2, 3, 1}));
    EXPECT_TRUE(cache.empty());
}
