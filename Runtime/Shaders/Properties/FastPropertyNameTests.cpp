#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Shaders/Properties/BuiltinShaderPropertyNames.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/Bindings/ShaderPropertyBindings.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The process-wide registry as the player has it: the runtime statics ran and the device
// layer's tables answer the built-in names.
class PropertyNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ExecutePendingRuntimeStaticInitializers();
        ASSERT_NE(GetBuiltinShaderParamNames(), nullptr);
    }
};

struct FreshRegistry
{
    FreshRegistry() : registry(std::make_unique<FastPropertyNameRegistry>()) {}
    ~FreshRegistry() { registry->Destroy(); }
    FastPropertyNameRegistry* operator->() { return registry.get(); }
    std::unique_ptr<FastPropertyNameRegistry> registry;
};
} // namespace

TEST_F(PropertyNames, BuiltinNamesBindToTheirKindBitsAndReadBackTheirOwnNames)
{
    struct Case
    {
        const char* name;
        uint32_t id;
        const char* readBack;
    };
    for (const Case& c : {Case{"nimbo_LightColor0", 0x40000000u, "nimbo_LightColor0"},
                          Case{"glstate_matrix_projection", 0x80000000u, "glstate_matrix_projection"},
                          Case{"white", 0xC0000000u, "white"},
                          Case{"glstate_light0_diffuse", 0x40000000u, "nimbo_LightColor0"}})
    {
        FastPropertyName handle;
        handle.Init(c.name);
        EXPECT_EQ(static_cast<uint32_t>(handle.index), c.id) << c.name;
        EXPECT_STREQ(handle.GetName(), c.readBack) << c.name;
        EXPECT_EQ(static_cast<uint32_t>(PropertyToID(c.name)), c.id) << c.name;
    }
    FastPropertyName eye;
    eye.index = 0x40000000 + 109;
    EXPECT_STREQ(eye.GetName(), "nimbo_StereoEyeIndex");
    eye.index = static_cast<int32_t>(0x80000003u);
    EXPECT_STREQ(eye.GetName(), GetBuiltinMatrixParamName(3));
}

TEST_F(PropertyNames, UnboundAndUnknownIdsReadNonInitAndBindingNonInitAddsNothing)
{
    FastPropertyName handle;
    EXPECT_STREQ(handle.GetName(), "<noninit>");
    handle.index = static_cast<int32_t>(g_FastPropertyNameRegistry.GetDynamicNameCount()) + 1000;
    EXPECT_STREQ(handle.GetName(), "<noninit>");

    const size_t names = g_FastPropertyNameRegistry.GetNameCount();
    EXPECT_EQ(PropertyToID("<noninit>"), -1);
    EXPECT_EQ(g_FastPropertyNameRegistry.GetNameCount(), names);

    const int32_t id = PropertyToID("_ReadBackThisName");
    EXPECT_GE(id, 0);
    handle.index = id;
    EXPECT_STREQ(handle.GetName(), "_ReadBackThisName");
}

TEST_F(PropertyNames, EngineStaticInitializersLeaveAmpleRoomInTheEarlyQueue)
{
    // Every handle of the engine's own table went through the queue before start-up.
    ASSERT_NE(g_BuiltinShaderProperties[0].index, -1);
    const int queued = g_FastPropertyNameRegistry.GetPendingCount();
    EXPECT_GE(queued, kBuiltinShaderPropertyCount);
    // Half the queue stays free for the modules still to come.
    EXPECT_LE(queued, FastPropertyNameRegistry::kMaxPendingNames / 2);
}

namespace
{
// Binds through handles that live on this frame only, as PropertyToID and the program
// reflection do; noinline so the frame is gone when the caller goes on.
[[gnu::noinline]] int32_t BindOnThisFrame(const char* name)
{
    FastPropertyName handle;
    handle.Init(name);
    return handle.index == PropertyToID(name) ? handle.index : -2;
}

// In a fresh process, before the runtime statics run: the exit code says what went wrong.
[[noreturn]] void BindStackHandlesBeforeStartUp()
{
    if (g_FastPropertyNameRegistry.Exists())
        std::exit(2); // nothing to show: something made the registry already
    const int queued = g_FastPropertyNameRegistry.GetPendingCount();
    const int32_t id = BindOnThisFrame("_BoundBeforeStartUp");
    if (id < 0)
        std::exit(3); // left unbound for a queue that would write into the dead frame
    if (g_FastPropertyNameRegistry.GetPendingCount() != queued)
        std::exit(4);
    // The registry made for it replayed the engine's queued handles first.
    if (g_BuiltinShaderProperties[0].index == -1)
        std::exit(5);
    ExecutePendingRuntimeStaticInitializers(); // finds the registry there and keeps the ids
    std::exit(PropertyToID("_BoundBeforeStartUp") == id ? 0 : 6);
}
} // namespace

// A handle on the stack never enters the early-binding queue: before start-up Init makes the
// registry and binds at once.
TEST(PropertyNameRegistryDeathTest, StackHandlesBoundBeforeStartUpAreBoundAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(BindStackHandlesBeforeStartUp(), testing::ExitedWithCode(0), "");
}

TEST(PropertyNameRegistry, QueuedHandlesTakeIdsInQueueOrderAtStartUp)
{
    FreshRegistry registry;
    FastPropertyName first, second, again;
    registry->Bind(first, "_MainTex");
    registry->Bind(second, "_Color");
    registry->Bind(again, "_MainTex");
    EXPECT_EQ(first.index, -1);
    EXPECT_EQ(second.index, -1);
    registry->Create();
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(second.index, 1);
    EXPECT_EQ(again.index, 0);
    EXPECT_STREQ(registry->GetName(1), "_Color");
    EXPECT_STREQ(registry->GetName(2), "<noninit>");
}

TEST(PropertyNameRegistry, ThreadsRacingOnOneNewNameShareOneIdAndTheNextNameFollows)
{
    FreshRegistry registry;
    registry->Create();
    constexpr int kThreads = 8;
    std::vector<int32_t> ids(kThreads, -2);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                ready.fetch_add(1);
                while (ready.load() < kThreads)
                {
                }
                FastPropertyName h;
                registry->Bind(h, "_RacedName");
                ids[t] = h.index;
            });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(ids[t], 0) << t;
    FastPropertyName next;
    registry->Bind(next, "_AfterTheRace");
    EXPECT_EQ(next.index, 1);
    EXPECT_EQ(registry->GetDynamicNameCount(), 2u);
}

TEST(PropertyNameRegistry, HashIsTheMaskedCrcAndCollisionsResolveToTheLastNameByteWise)
{
    EXPECT_EQ(ComputeCRC32OfString("_MainTex"), 0x6D6A83C9u);
    EXPECT_EQ(ComputePropertyNameHash("_MainTex"), 0x0D6A83C9u);
    for (const char* name : {"", "_Color", "nimbo_LightColor0", "a much longer property name than usual"})
        EXPECT_EQ(ComputePropertyNameHash(name),
                  crc32(0, reinterpret_cast<const Bytef*>(name), strlen(name)) & 0x0FFFFFFFu)
            << name;

    // Two names whose CRCs differ only in the top four bits share a hash.
    const std::string low = "_P3985819", high = "_P4420602";
    ASSERT_EQ(ComputePropertyNameHash(low.c_str()), ComputePropertyNameHash(high.c_str()));
    ASSERT_NE(ComputeCRC32OfString(low.c_str()), ComputeCRC32OfString(high.c_str()));
    const uint32_t shared = ComputePropertyNameHash(low.c_str());

    FreshRegistry registry;
    registry->Create();
    FastPropertyName a, b;
    registry->Bind(b, high.c_str()); // bound first, but sorts last
    registry->Bind(a, low.c_str());
    EXPECT_EQ(registry->FindIdByHash(shared), b.index);
    EXPECT_NE(a.index, b.index);
    EXPECT_EQ(registry->FindIdByHash(ComputePropertyNameHash("_NeverBound")), -1);
}

namespace
{
// A managed string as the runtime hands it over: UTF-16 units and their count.
struct FakeManagedString
{
    std::u16string units;
};

class ManagedStrings
{
public:
    ManagedStrings()
    {
        m_Saved = GetScriptingStringRuntime();
        GetScriptingStringRuntime().stringChars = [](ScriptingStringPtr s)
        { return reinterpret_cast<const uint16_t*>(reinterpret_cast<FakeManagedString*>(s)->units.data()); };
        GetScriptingStringRuntime().stringLength = [](ScriptingStringPtr s)
        { return static_cast<int32_t>(reinterpret_cast<FakeManagedString*>(s)->units.size()); };
    }
    ~ManagedStrings() { GetScriptingStringRuntime() = m_Saved; }

private:
    ScriptingStringRuntime m_Saved;
};
} // namespace

TEST_F(PropertyNames, ScriptPropertyToIDSharesTheEngineIdsUnderItsManagedName)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetShaderPropertyInternalCalls(count);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(calls[0].name, "NimboEngine.Shader::PropertyToID");
    EXPECT_EQ(calls[0].function, reinterpret_cast<const void*>(&ShaderPropertyBindings::PropertyToID));

    ManagedStrings strings;
    FakeManagedString color{u"_ScriptColor\u00e9"}, white{u"white"};
    const int32_t id =
        ShaderPropertyBindings::PropertyToID(ICallString{reinterpret_cast<ScriptingStringPtr>(&color)});
    EXPECT_EQ(id, PropertyToID("_ScriptColor\xc3\xa9"));
    EXPECT_GE(id, 0);
    EXPECT_EQ(static_cast<uint32_t>(ShaderPropertyBindings::PropertyToID(
                  ICallString{reinterpret_cast<ScriptingStringPtr>(&white)})),
              0xC0000000u);
}

TEST_F(PropertyNames, StoredFormCarriesTheNameAndReadingBindsIt)
{
    FastPropertyName written;
    written.Init("_StoredName");
    const dynamic_array<uint8_t> bytes = WriteField(written);
    const std::vector<uint8_t> expected = {11,  0,   0,   0,   '_', 'S', 't', 'o',
                                           'r', 'e', 'd', 'N', 'a', 'm', 'e'};
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + expected.size()), expected);

    FastPropertyName read;
    read.index = 12345;
    ReadField<StreamReadTransfer>(bytes, read);
    EXPECT_EQ(read.index, written.index);

    FastPropertyName builtin;
    builtin.Init("white");
    FastPropertyName readBuiltin;
    ReadField<StreamReadTransfer>(WriteField(builtin), readBuiltin);
    EXPECT_EQ(static_cast<uint32_t>(readBuiltin.index), 0xC0000000u);
}

namespace
{
int s_ScriptUTF8Conversions = 0;
}

// Short ASCII names are narrowed in place; longer or wider ones go through the runtime's UTF-8
// conversion. Both give the id the engine's own binding gives the UTF-8 text.
TEST_F(PropertyNames, ScriptPropertyToIDTakesTheStackPathOnlyForShortASCIINames)
{
    ManagedStrings strings;
    GetScriptingStringRuntime().stringToUTF8 = [](ScriptingStringPtr s)
    {
        ++s_ScriptUTF8Conversions;
        core::string text;
        const std::u16string& units = reinterpret_cast<FakeManagedString*>(s)->units;
        AppendWideAsUTF8(reinterpret_cast<const uint16_t*>(units.data()), units.size(), text);
        return text;
    };
    EXPECT_EQ(ShaderPropertyBindings::PropertyToID(ICallString{nullptr}), -1);

    const std::u16string wide300 = u"\u00e9" + std::u16string(299, u'w');
    struct Case
    {
        std::u16string name;
        bool converted;
    } cases[] = {
        {u"_TwelveChars", false},
        {std::u16string(255, u'a'), false},
        {std::u16string(256, u'a'), true},
        {wide300, true},
        {u"_Caf\u00e9", true},
        {u"", false},
    };
    for (const Case& c : cases)
    {
        FakeManagedString managed{c.name};
        core::string utf8;
        AppendWideAsUTF8(reinterpret_cast<const uint16_t*>(c.name.data()), c.name.size(), utf8);
        s_ScriptUTF8Conversions = 0;
        const int32_t id =
            ShaderPropertyBindings::PropertyToID(ICallString{reinterpret_cast<ScriptingStringPtr>(&managed)});
        EXPECT_EQ(s_ScriptUTF8Conversions, c.converted ? 1 : 0) << c.name.size();
        EXPECT_EQ(id, PropertyToID(utf8.c_str())) << c.name.size();
        EXPECT_NE(id, -1);
    }
    // The wide name and its ASCII tail are two names.
    FakeManagedString tail{wide300.substr(1)};
    FakeManagedString wide{wide300};
    EXPECT_NE(ShaderPropertyBindings::PropertyToID(ICallString{reinterpret_cast<ScriptingStringPtr>(&tail)}),
              ShaderPropertyBindings::PropertyToID(ICallString{reinterpret_cast<ScriptingStringPtr>(&wide)}));
}
