/*
 * Checks the start-up services with every outside dependency replaced. Feature detection reads a
 * fake CPUID table, the debugger prompt goes to a recording presenter, and the registration pass
 * runs against fake registrars, modules and binder that append to shared event lists. These
 * replacements are process-wide, so the fixtures set them up before each test and put the previous
 * ones back afterwards.
 */
#include "Runtime/Objects/StartupServices.h"

#include "Platform/Host/MessageBox.h"
#include "Runtime/Core/Utilities/ApplicationInfo.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/Bindings/GameObjectBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Bindings/RectTransformBindings.h"
#include "Runtime/Objects/Bindings/TransformBindings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// ---- processor features from an injected CPUID table -------------------------------------

struct FakeProcessor
{
    // Each leaf holds EAX, EBX, ECX and EDX at indices 0 to 3, the order in which detection
    // receives them.
    uint32_t leaf0[4] = {};
    uint32_t leaf1[4] = {};
    uint32_t leaf7[4] = {};
    uint64_t xcr0 = 0;
    // Leaves in the order they were asked for, so a test can prove that a leaf was not read at
    // all.
    std::vector<uint32_t> leavesRead;
    int xgetbvCalls = 0;
};
// The CPUID and XGETBV hooks are plain function pointers without user data, so the processor under
// test reaches them through this pointer. It is set only while Detect runs.
FakeProcessor* s_Processor = nullptr;

void FakeCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4])
{
    s_Processor->leavesRead.push_back(leaf);
    // Anything outside the table reads as zeros. Leaf 7 answers for subleaf 0 alone, so asking for
    // the wrong subleaf would show up as missing features.
    const uint32_t* source = leaf == 0                   ? s_Processor->leaf0
                             : leaf == 1                 ? s_Processor->leaf1
                             : leaf == 7 && subleaf == 0 ? s_Processor->leaf7
                                                         : nullptr;
    for (int i = 0; i < 4; ++i)
        regs[i] = source != nullptr ? source[i] : 0;
}
uint64_t FakeXgetbv(uint32_t)
{
    ++s_Processor->xgetbvCalls;
    return s_Processor->xcr0;
}

ProcessorFeatures Detect(FakeProcessor& processor)
{
    s_Processor = &processor;
    const ProcessorFeatures features = DetectProcessorFeatures({&FakeCpuid, &FakeXgetbv});
    s_Processor = nullptr;
    return features;
}

// Leaf 1 ECX with bit 27 (OSXSAVE) and bit 28 (AVX), both required before the register state is
// looked at.
constexpr uint32_t kEcxOsxsaveAvx = (1u << 27) | (1u << 28);
constexpr uint32_t kEbxAvx2Avx512f = (1u << 5) | (1u << 16);

// Reads the result of the real static initializer, not of a fake. SSE2 is part of the x86-64
// baseline, so on that architecture it must be present.
TEST(ProcessorFeatures, DetectedAtStartUpWithSse2OnThisProcessor)
{
    const ProcessorFeatures& features = GetProcessorFeatures();
    EXPECT_EQ(features.detected, 1);
#if defined(__x86_64__)
    EXPECT_EQ(features.sse2, 1);
#endif
}

// Sets one CPUID bit at a time and checks all the flags, so two swapped bit numbers would fail
// twice: once for the flag that is missing and once for the one wrongly set.
TEST(ProcessorFeatures, EachFlagComesFromItsOwnBit)
{
    struct Case
    {
        const char* name;
        int reg; // 2 ECX, 3 EDX of leaf 1
        int bit;
        uint8_t ProcessorFeatures::*flag;
    };
    const Case cases[] = {
        {"SSE2", 3, 26, &ProcessorFeatures::sse2},    {"SSE3", 2, 0, &ProcessorFeatures::sse3},
        {"SSSE3", 2, 9, &ProcessorFeatures::ssse3},   {"SSE4.1", 2, 19, &ProcessorFeatures::sse41},
        {"SSE4.2", 2, 20, &ProcessorFeatures::sse42}, {"F16C", 2, 29, &ProcessorFeatures::f16c},
        {"FMA", 2, 12, &ProcessorFeatures::fma},
    };
    // The AVX family is listed here but has no case above, because a single bit cannot turn it on;
    // these flags must stay 0 throughout.
    uint8_t ProcessorFeatures::*const allFlags[] = {
        &ProcessorFeatures::sse2,  &ProcessorFeatures::sse3,    &ProcessorFeatures::ssse3,
        &ProcessorFeatures::sse41, &ProcessorFeatures::sse42,   &ProcessorFeatures::avx,
        &ProcessorFeatures::avx2,  &ProcessorFeatures::avx512f, &ProcessorFeatures::f16c,
        &ProcessorFeatures::fma,
    };
    for (const Case& c : cases)
    {
        FakeProcessor processor;
        processor.leaf0[0] = 7;
        // For SSE2 this sets EDX to 1 << 26 and leaves the other registers at zero.
        processor.leaf1[c.reg] = 1u << c.bit;
        const ProcessorFeatures features = Detect(processor);
        EXPECT_EQ(features.detected, 1) << c.name;
        for (auto flag : allFlags)
            EXPECT_EQ(features.*flag, flag == c.flag ? 1 : 0) << c.name;
    }
}

// Each case withholds one condition for AVX. The xgetbvCalls column matters as much as the flags,
// because executing XGETBV without OSXSAVE faults on a real processor.
TEST(ProcessorFeatures, AvxFamilyNeedsOsxsaveAndTheSystemsRegisterState)
{
    struct Case
    {
        const char* name;
        uint32_t maxLeaf;
        uint32_t ecx;
        uint64_t xcr0;
        uint8_t avx, avx2, avx512f;
        int xgetbvCalls;
    };
    // In the second case 0x2 & 0x6 is 0x2, not 0x6, so AVX is off although the register was read
    // once. In the last case AVX itself is on, but a maximum leaf of 6 keeps leaf 7, and with it
    // AVX2 and AVX-512F, out of reach.
    const Case cases[] = {
        {"all confirmed", 7, kEcxOsxsaveAvx, 0x6, 1, 1, 1, 1},
        {"system saves no YMM state", 7, kEcxOsxsaveAvx, 0x2, 0, 0, 0, 1},
        {"system saves no XMM state", 7, kEcxOsxsaveAvx, 0x4, 0, 0, 0, 1},
        {"no OSXSAVE: register never read", 7, 1u << 28, 0x6, 0, 0, 0, 0},
        {"OSXSAVE without AVX", 7, 1u << 27, 0x6, 0, 0, 0, 0},
        {"leaf 7 beyond the maximum", 6, kEcxOsxsaveAvx, 0x6, 1, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        FakeProcessor processor;
        processor.leaf0[0] = c.maxLeaf;
        processor.leaf1[2] = c.ecx;
        processor.leaf7[1] = kEbxAvx2Avx512f; // reported even where it must not count
        processor.xcr0 = c.xcr0;
        const ProcessorFeatures features = Detect(processor);
        EXPECT_EQ(features.avx, c.avx) << c.name;
        EXPECT_EQ(features.avx2, c.avx2) << c.name;
        EXPECT_EQ(features.avx512f, c.avx512f) << c.name;
        EXPECT_EQ(processor.xgetbvCalls, c.xgetbvCalls) << c.name;
    }
}

TEST(ProcessorFeatures, MaximumLeafZeroLeavesEveryFlagClear)
{
    FakeProcessor processor;
    // Every feature bit is set, so any read past leaf 0 would turn flags on.
    processor.leaf1[2] = 0xFFFFFFFF;
    processor.leaf1[3] = 0xFFFFFFFF;
    processor.leaf7[1] = 0xFFFFFFFF;
    processor.xcr0 = ~0ull;
    const ProcessorFeatures features = Detect(processor);
    EXPECT_EQ(processor.leavesRead, std::vector<uint32_t>{0});
    EXPECT_EQ(processor.xgetbvCalls, 0);
    ProcessorFeatures expected{};
    expected.detected = 1;
    // A bytewise comparison is valid because the structure consists of uint8_t flags and has no
    // padding; it also covers flags added later.
    EXPECT_EQ(std::memcmp(&features, &expected, sizeof features), 0);
}

// ---- debugger prompt --------------------------------------------------------------------

struct ShownBox
{
    void* owner;
    std::string text;
    std::string caption;
    uint32_t type;
};
std::vector<ShownBox> s_Boxes;

// Takes the place of the real message box, so the test neither blocks nor needs a display.
int RecordBox(void* owner, const char* text, const char* caption, uint32_t type)
{
    s_Boxes.push_back({owner, text, caption, type});
    return IDOK;
}

class DebuggerPromptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Boxes.clear();
        m_Previous = SetMessageBoxPresenter(&RecordBox);
        // The shown flag lasts for the whole process, so it is cleared on both sides of a test;
        // otherwise the result would depend on which test ran first.
        ResetDebuggerAttachPromptForTests();
        unsetenv(kVariable);
    }
    void TearDown() override
    {
        unsetenv(kVariable);
        ResetDebuggerAttachPromptForTests();
        SetMessageBoxPresenter(m_Previous);
    }

    static constexpr const char* kVariable = "NIMBO_GIVE_CHANCE_TO_ATTACH_DEBUGGER";
    MessageBoxPresenter m_Previous = nullptr;
};

TEST_F(DebuggerPromptTest, ShownOnceAcrossBothStartUpCallers)
{
    // This first call also proves that a skipped prompt is not remembered, since the box must
    // still appear once the variable is set.
    ShowDebuggerAttachPrompt(); // variable absent: nothing, and nothing remembered
    EXPECT_TRUE(s_Boxes.empty());

    setenv(kVariable, "", 1);   // any value counts, the empty one too
    ShowDebuggerAttachPrompt(); // engine initialization
    ShowDebuggerAttachPrompt(); // root domain start
    ASSERT_EQ(s_Boxes.size(), 1u);
    EXPECT_EQ(s_Boxes[0].owner, nullptr);
    EXPECT_EQ(s_Boxes[0].text, "You can attach a debugger now if you want");
    EXPECT_EQ(s_Boxes[0].caption, "Debug");
    EXPECT_EQ(s_Boxes[0].type, static_cast<uint32_t>(MB_OK));
}

// ---- the internal-call registration pass ------------------------------------------------

std::vector<std::string> s_Events;

void FirstRegistrar()
{
    s_Events.push_back("binding file 1");
}
void SecondRegistrar()
{
    s_Events.push_back("binding file 2");
}
void LibraryRegistrar()
{
    s_Events.push_back("a library's binding files");
}

void ModuleInternalCalls()
{
    s_Events.push_back("module calls");
}
// The user data must be a terminated string, because it is appended to the event text.
void ModuleInternalCallsWithData(void* userData)
{
    s_Events.push_back(std::string("module calls with ") + static_cast<const char*>(userData));
}
char s_ModuleData[] = "its data";

// Instantiated once per module index to fill a whole registration table. Just index 0 does
// anything, so "modules registered" appears once per pass.
template <int Index>
void ModuleRegistration()
{
    if (Index == 0)
    {
        s_Events.push_back("modules registered");
        // These callbacks are added while the registry initializes and run later, when
        // RegisterAllInternalCalls invokes the list.
        GetModuleRegistry().internalCallCallbacks.Register(&ModuleInternalCalls);
        GetModuleRegistry().internalCallCallbacks.RegisterWithUserData(&ModuleInternalCallsWithData,
                                                                       s_ModuleData);
    }
}
// Expands the index sequence into one function pointer per index, so the table's length follows
// kModuleCount by itself.
template <int... Indices>
constexpr std::array<ModuleRegistrationFunction, sizeof...(Indices)>
MakeModuleRegistrations(std::integer_sequence<int, Indices...>)
{
    return {&ModuleRegistration<Indices>...};
}
constexpr auto kModuleRegistrations =
    MakeModuleRegistrations(std::make_integer_sequence<int, kModuleCount>());

void AfterRegistration(ModuleRegistry&)
{
    s_Events.push_back("after registration");
}

std::vector<std::pair<std::string, const void*>> s_Bound;
// Receives each binding in place of the scripting host, keeping name and function address in call
// order.
void RecordBinding(const ScriptingInternalCall& call)
{
    s_Bound.emplace_back(call.name, call.function);
}

// Runs each test on a fresh module registry and puts the process's own back afterwards.
class RegisterAllInternalCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Events.clear();
        s_Bound.clear();
        // The registry is saved by value and then replaced with an empty one, so callbacks
        // registered by a test cannot pile up in the process's own registry.
        m_SavedRegistry = GetModuleRegistry();
        GetModuleRegistry() = ModuleRegistry{};
        m_PreviousModules = SetModuleRegistrationFunctionsForTests(kModuleRegistrations.data());
        m_PreviousBinder = SetScriptingInternalCallBinder(&RecordBinding);
    }
    void TearDown() override
    {
        // Passing null drops LibraryRegistrar as well as the test's table. The table is an array
        // local to the test and no longer exists here, so the pointer to it must not stay in use.
        SetInternalCallRegistrarsForTests(nullptr, 0);
        SetScriptingInternalCallBinder(m_PreviousBinder);
        SetModuleRegistrationFunctionsForTests(m_PreviousModules);
        GetModuleRegistry() = m_SavedRegistry;
    }

    ModuleRegistry m_SavedRegistry{};
    const ModuleRegistrationFunction* m_PreviousModules = nullptr;
    ScriptingInternalCallBinder m_PreviousBinder = nullptr;
};

TEST_F(RegisterAllInternalCallsTest, BindingFilesThenModuleRegistryThenModuleEntries)
{
    const InternalCallRegistrar registrars[] = {&FirstRegistrar, &SecondRegistrar};
    SetInternalCallRegistrarsForTests(registrars, 2);
    // A library above the object model, added twice at start-up: it runs once, after the
    // object model's own binding files.
    AddInternalCallRegistrar(&LibraryRegistrar);
    // The second add finds the same function pointer in the list and does nothing, which is why
    // the expected events name the library once.
    AddInternalCallRegistrar(&LibraryRegistrar);
    // Runs as part of the registry's initialization, so its event comes before those of the
    // modules' internal-call callbacks.
    GetModuleRegistry().afterRegistrationCallbacks.Register(&AfterRegistration);

    RegisterAllInternalCalls();

    const std::vector<std::string> expected = {
        "binding file 1",     "binding file 2", "a library's binding files",  "modules registered",
        "after registration", "module calls",   "module calls with its data",
    };
    EXPECT_EQ(s_Events, expected);
    EXPECT_TRUE(GetModuleRegistry().initialized);
}

TEST_F(RegisterAllInternalCallsTest, EveryBindingFileBindsItsTableInOrder)
{
    // Marks the registry as initialized beforehand, so the fake modules do not register and
    // s_Events must stay empty.
    GetModuleRegistry().initialized = true; // only the binding files' part is under test

    RegisterAllInternalCalls();

    std::vector<std::pair<std::string, const void*>> expected;
    // The getters are listed in the order of the registrar table. A binding file added to or moved
    // in that table needs the same change here.
    for (auto getTable :
         {&GetApplicationInfoInternalCalls, &GetCloneObjectInternalCalls, &GetGameObjectInternalCalls,
          &GetRectTransformInternalCalls, &GetTransformInternalCalls})
    {
        size_t count = 0;
        const ScriptingInternalCall* calls = getTable(count);
        // Guards against an empty table, which would make the comparison pass without checking
        // that file.
        ASSERT_GT(count, 0u);
        for (size_t i = 0; i < count; ++i)
            expected.emplace_back(calls[i].name, calls[i].function);
    }
    EXPECT_EQ(s_Bound, expected);
    EXPECT_TRUE(s_Events.empty());
}
} // namespace
