/*
 * Checks module registration by swapping in one recording function per module, so that a
 * registration pass leaves a readable list of names in s_Events. The fixture empties that list and
 * installs the recorders before a test, and puts the earlier function table back afterwards. The
 * tests compare the list with the expected order for a plain pass, for modules added out of order
 * and for the one-shot initialization. The added-module table and the registry belong to the whole
 * process, so the tests that change them also undo their changes by hand. Symbol lookup is tested
 * without the fixture, on libraries already loaded in the process.
 */
#include "Runtime/Core/Utilities/ModuleRegistry.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"

#include <gtest/gtest.h>

#include <array>
#include <dlfcn.h>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Generated from the same list as the kModuleIndex_ values, so entry i names module i. The table
// of the same name in ModuleRegistry.cpp has internal linkage and cannot be reached from here.
const char* const kModuleNames[] = {
#define ENGINE_MODULE(name) #name,
#include "Runtime/Core/Utilities/ModuleRegistry.inc"
#undef ENGINE_MODULE
};

// Shared log of every stub and hook below. It is a global because registration functions are plain
// function pointers and cannot carry a reference to a test's own data.
std::vector<std::string> s_Events;

// A registration function takes no arguments, so the module index is a template argument: each
// index yields its own function with its own address.
template <int Index>
void RecordingRegistration()
{
    s_Events.push_back(kModuleNames[Index]);
}

// Expands the sequence 0 to kModuleCount - 1 into one function address per index. Entry 3, for
// instance, points to RecordingRegistration<3>, which logs "NNet".
template <int... Indices>
constexpr std::array<ModuleRegistrationFunction, sizeof...(Indices)>
MakeRecordingStubs(std::integer_sequence<int, Indices...>)
{
    return {&RecordingRegistration<Indices>...};
}
constexpr auto kRecordingStubs = MakeRecordingStubs(std::make_integer_sequence<int, kModuleCount>());

// Swaps the recording stubs in for the life of a test.
class ModuleRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Events.clear();
        // Keeps the table that was in use, since TearDown needs it to undo the swap.
        m_Previous = SetModuleRegistrationFunctionsForTests(kRecordingStubs.data());
    }
    // Runs after the test body, so it also replaces a table the test installed itself, even one
    // that was a local of that body.
    void TearDown() override { SetModuleRegistrationFunctionsForTests(m_Previous); }

    const ModuleRegistrationFunction* m_Previous = nullptr;
};

TEST_F(ModuleRegistryTest, RegisterAllModulesCallsTheModulesInTheirFixedOrder)
{
    RegisterAllModules();
    // Written out instead of generated from the module list, so reordering, renaming or dropping
    // an entry there fails here.
    const std::vector<std::string> expected = {"ClusterNetworking",
                                               "ClusterInput",
                                               "CanvasUI",
                                               "NNet",
                                               "NScreen",
                                               "WebRequest",
                                               "Animation",
                                               "ParticleSystem",
                                               "LegacyParticles",
                                               "Terrain",
                                               "Navigation",
                                               "TerrainPhysics",
                                               "Physics",
                                               "Physics2D",
                                               "HardwareStatistics",
                                               "Ads",
                                               "CloudWebServices",
                                               "Analytics",
                                               "CrashReporting",
                                               "Audio",
                                               "TextRendering",
                                               "OcclusionCulling",
                                               "VR",
                                               "ImmediateModeGUI",
                                               "JSONSerialization",
                                               "AnalyticsDataUpload",
                                               "Vehicles",
                                               "Cloth"};
    EXPECT_EQ(s_Events, expected);
}

// Added modules run in module order whatever order they were added in; a module not added is
// skipped; a second add of a module and an index outside the list change nothing.
TEST_F(ModuleRegistryTest, AddedModulesRunInModuleOrderAndTheFirstAddOfEachStays)
{
    // Null selects the table that AddEngineModule fills. With the recording stubs still in place
    // the adds below would have no visible effect.
    SetModuleRegistrationFunctionsForTests(nullptr);
    const ModuleRegistrationFunction saved[] = {GetAddedModuleRegistrations()[kModuleIndex_Cloth],
                                                GetAddedModuleRegistrations()[kModuleIndex_NNet]};
    // Both slots have to start empty: AddEngineModule ignores a slot that is already filled, so
    // the recorders would not get in. Stopping here leaves nothing to undo.
    ASSERT_EQ(saved[0], nullptr);
    ASSERT_EQ(saved[1], nullptr);
    // Cloth is the last module and NNet comes early in the list, so adding them in this order
    // shows that the pass follows the index and not the order of adding.
    AddEngineModule(kModuleIndex_Cloth, kRecordingStubs[kModuleIndex_Cloth]);
    AddEngineModule(kModuleIndex_NNet, kRecordingStubs[kModuleIndex_NNet]);
    // If this second add replaced the first, the log would show "ClusterNetworking" in place of
    // "NNet".
    AddEngineModule(kModuleIndex_NNet, kRecordingStubs[0]);
    // The nearest invalid index on each side of the range.
    AddEngineModule(-1, kRecordingStubs[0]);
    AddEngineModule(kModuleCount, kRecordingStubs[0]);

    RegisterAllModules();

    // Put back as the process started (the registry's table is process-wide).
    const_cast<ModuleRegistrationFunction*>(GetAddedModuleRegistrations())[kModuleIndex_Cloth] = nullptr;
    // AddEngineModule cannot empty a slot, as it returns early on a filled one, so the table is
    // written directly. The cast is valid because the array itself is not const.
    const_cast<ModuleRegistrationFunction*>(GetAddedModuleRegistrations())[kModuleIndex_NNet] = nullptr;
    EXPECT_EQ(s_Events, (std::vector<std::string>{"NNet", "Cloth"}));
    EXPECT_STREQ(GetModuleName(kModuleIndex_Physics2D), "Physics2D");
    EXPECT_EQ(GetModuleName(kModuleCount), nullptr);
}

void StaticAddedByAModule(void*)
{
    s_Events.push_back("static added by a module");
}
// Stands in for a module that adds a runtime static while it registers. The static logs its own
// line only when the pending initializers run, which shows whether that happens after the last
// module.
void AddingRegistration()
{
    s_Events.push_back("adding module");
    RegisterRuntimeStatic(&StaticAddedByAModule, nullptr, 0, nullptr);
}
// Compares addresses, so being handed anything but the process-wide registry shows up as a
// different line in the log.
void AfterRegistration(ModuleRegistry& registry)
{
    s_Events.push_back(&registry == &GetModuleRegistry() ? "after registration" : "wrong registry");
}

// The only test that runs the process-wide initialization.
TEST_F(ModuleRegistryTest, InitializeRegistersOnceThenRunsStaticsThenTheAfterRegistrationArray)
{
    ModuleRegistry& registry = GetModuleRegistry();
    // On an initialised registry InitializeModuleRegistry returns at once and nothing would be
    // logged. This check stands before the restore object, so a failure leaves the registry as it
    // was found.
    ASSERT_FALSE(registry.initialized) << "another test of this process initialised the registry";
    // The initialization is one-shot: afterwards the registry is put back as the process started
    // it, so a repeated run finds it uninitialised.
    struct Restore
    {
        ModuleRegistry& registry;
        // Done in a destructor so that it also happens when the ASSERT_EQ below leaves the test
        // early.
        ~Restore()
        {
            registry.afterRegistrationCallbacks.Unregister(&AfterRegistration);
            registry.initialized = false;
        }
    } restore{registry};
    // A modifiable copy of the constexpr table, in which only module 0 is replaced.
    auto stubs = kRecordingStubs;
    stubs[0] = &AddingRegistration;
    SetModuleRegistrationFunctionsForTests(stubs.data());
    registry.afterRegistrationCallbacks.Register(&AfterRegistration);

    InitializeModuleRegistry();
    // The second call has to add nothing; a repeated pass would make the log longer than the size
    // checked below.
    InitializeModuleRegistry();

    // 28 modules, one runtime static and one after-registration callback make 30 events. A fatal
    // check, because the lines below index up to the last of them.
    ASSERT_EQ(s_Events.size(), kModuleCount + 2u);
    EXPECT_EQ(s_Events[0], "adding module");
    EXPECT_EQ(s_Events[1], "ClusterInput");
    EXPECT_EQ(s_Events[kModuleCount - 1], "Cloth");
    EXPECT_EQ(s_Events[kModuleCount], "static added by a module");
    EXPECT_EQ(s_Events[kModuleCount + 1], "after registration");
    EXPECT_TRUE(registry.initialized);
}

TEST(GetLibrarySymbol, NullLibraryAnswersNullWithoutAskingTheSystem)
{
    // To the system a null handle would mean "search every library", which finds this.
    ASSERT_NE(dlsym(RTLD_DEFAULT, "malloc"), nullptr);
    EXPECT_EQ(GetLibrarySymbol(nullptr, core::string("malloc")), nullptr);
}

TEST(GetLibrarySymbol, LooksUpSymbolsOfALoadedLibrary)
{
    // RTLD_NOLOAD yields a handle only if the library is already in the process. It still takes a
    // reference, which the dlclose at the end gives back.
    void* library = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(GetLibrarySymbol(library, core::string("strlen")), dlsym(library, "strlen"));
    // The comparison above would also hold if both lookups gave null; this rules that out.
    EXPECT_NE(GetLibrarySymbol(library, core::string("strlen")), nullptr);
    EXPECT_EQ(GetLibrarySymbol(library, core::string("NoSuchSymbolAnywhere")), nullptr);
    dlclose(library);
}
} // namespace
