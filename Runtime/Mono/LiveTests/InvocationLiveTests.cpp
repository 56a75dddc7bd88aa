// Managed calls, wrappers and runtime services over the real runtime, started the way the player
// starts it: a data folder our builder writes (engine assembly and a game assembly of test
// classes), the manager read from "globalgamemanagers" and its awake loading the assemblies.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LogRecordObserver.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <execinfo.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace invocation_live
{
namespace
{
namespace fs = std::filesystem;

// The second argument to the lookups is an empty namespace, so the test classes named here sit in
// the global namespace of this assembly, and the name carries its .dll extension.
constexpr const char* kScripts = "Assembly - Invocation.dll";
std::string s_Root;
// Filled in by reference during WriteAndOpenLiveDataFolder, before the builder loads the runtime,
// because DataFolder answers from it whenever the runtime asks.
std::string s_Data;
MonoManager* s_Manager = nullptr;
FileSystem* s_FileSystem = nullptr;

ScriptingFunctionTable& Rt()
{
    return GetScriptingFunctionTable();
}

// Handed over as a plain function with no context argument, which is why the path has to live in a
// variable of the unit.
core::string DataFolder()
{
    return s_Data.c_str();
}

// Builds the folder, loads the manager from it and then creates the attribute manager; TearDown
// releases these in the reverse order. The tests share this one runtime, so managed static fields
// and cached classes outlive a single test.
class ManagerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // A failed assertion inside the helper returns from the helper alone. The wrapper makes
        // SetUp stop too; otherwise it would go on to use a persistent manager that the helper
        // creates as its very last step.
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(TemporaryPath("nimbo-invocation-XXXXXX"),
                                                           INVOCATION_ASSEMBLY_PATH, {}, &DataFolder, s_Root,
                                                           s_Data, s_FileSystem));
        // Output of the load is captured and thrown away. The capture ends before the next
        // assertion, since an early return would leave stdout redirected and googletest allows one
        // stdout capture at a time.
        testing::internal::CaptureStdout();
        const InstanceID id = GetPersistentManager()->GetInstanceIDFromPathAndFileID(
            (s_Data + "/globalgamemanagers").c_str(), kMonoManagerLocalIdentifier);
        Object* object = InstanceIDToObject(id);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(object, nullptr);
        // The cast checks nothing at run time. Comparing the result with GetMonoManager just below
        // is what confirms that the loaded object is the registered manager.
        s_Manager = static_cast<MonoManager*>(object);
        ASSERT_EQ(GetMonoManager(), s_Manager);
        CreateManagedAttributeManager();
    }

    void TearDown() override
    {
        // Goes before the runtime, because its questions are answered by managed calls.
        DestroyManagedAttributeManager();
        // Set-up may have stopped before the runtime was loaded, and then there is nothing to shut
        // down.
        if (IsScriptingRuntimeLoaded())
        {
            ShutdownScriptingRuntime();
            UnloadScriptingRuntime();
        }
        SetScriptingDataFolderFunction(nullptr);
        // Comes last, as the runtime was loaded from files under this root.
        fs::remove_all(s_Root);
    }
};
// The initialiser runs during static initialisation, so the environment is registered before main
// starts; the pointer itself exists to give that call a place.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(__FILE__, new ManagerEnvironment);

// The records the exception logging dispatches, forwarded to the log as usual.
std::vector<LogMessage> s_Records;
// The text is copied while the record is being dispatched, so tests compare this copy instead of
// reading the message of a stored record later. Entry i here belongs to entry i of s_Records.
std::vector<std::string> s_RecordTexts;
void ObserveRecord(const LogMessage& record)
{
    s_Records.push_back(record);
    s_RecordTexts.emplace_back(record.message);
    DispatchLogMessage(record);
}

// Each test starts with empty records and with ObserveRecord installed, so a count such as
// s_Records.size() == 1 refers to exceptions logged by that test alone.
class InvocationLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(s_Manager, nullptr);
        s_Records.clear();
        s_RecordTexts.clear();
        SetScriptingExceptionDispatch(&ObserveRecord);
    }
    void TearDown() override { SetScriptingExceptionDispatch(nullptr); }

    // Uses EXPECT because googletest's ASSERT macros need a function returning void. A missing
    // class is therefore reported by name and the null handle still goes back to the caller.
    static ScriptingClassHandle Class(const char* name)
    {
        ScriptingClassHandle klass = GetScriptingClass(kScripts, "", name);
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    }
    static ScriptingMethodHandle Method(const char* klass, const char* name)
    {
        ScriptingMethodHandle method = ScriptingFindMethodInAssembly(kScripts, "", klass, name);
        EXPECT_FALSE(method.IsNull()) << klass << "." << name;
        return method;
    }
    static ScriptingObjectPtr New(const char* name) { return ScriptingObjectNew(Class(name)); }
    // Copies sizeof(T) bytes out of the box, so T must have the size of the managed value: one
    // byte for bool, four for int32_t. A null result gives T{}, so a call that returned nothing
    // reads as 0 or false instead of being dereferenced.
    template <typename T>
    static T Unboxed(ScriptingObjectPtr boxed)
    {
        T value{};
        if (boxed != nullptr)
            std::memcpy(&value, Rt().mono_object_unbox(reinterpret_cast<MonoObject*>(boxed)), sizeof(T));
        return value;
    }
    // Static fields are stored per domain, hence the vtable of the class in the current domain.
    // The fixture does not reset the field: what one test leaves there is what the next one reads.
    static std::string LastReceived()
    {
        MonoClass* klass = reinterpret_cast<MonoClass*>(Class("Receiver"));
        MonoClassField* field = Rt().mono_class_get_field_from_name(klass, "last");
        ScriptingStringPtr value = nullptr;
        Rt().mono_field_static_get_value(Rt().mono_class_vtable(Rt().mono_domain_get(), klass), field,
                                         &value);
        return ScriptingStringToUTF8(value).c_str();
    }
};

// InvokeChecked compares the arguments with the parameters first and, on a mismatch, returns null
// without running the method or logging. The static field read by LastReceived shows whether the
// body ran: empty after the refusal, "One" after the accepted call.
TEST_F(InvocationLive, ArgumentsMustMatchTheParametersBeforeACheckedCall)
{
    ScriptingMethodHandle one = Method("Receiver", "One");
    LogCapture log;
    ScriptingInvocation extra(one);
    extra.AddObject(New("Receiver"));
    extra.AddInt(9);
    EXPECT_FALSE(extra.ArgumentsMatch());
    EXPECT_EQ(extra.InvokeChecked(), nullptr);
    EXPECT_EQ(LastReceived(), "");
    EXPECT_EQ(log.Count(), 0u);

    // Drops arguments beyond the method's parameter count: One takes a single parameter, so of the
    // object and the 9 the object stays, and the call now matches. Given another method, it trims
    // to that method's count instead, which is 0 for Static.
    extra.TrimArguments();
    EXPECT_EQ(extra.GetArgumentCount(), 1);
    EXPECT_EQ(Unboxed<int32_t>(extra.InvokeChecked()), 1);
    EXPECT_EQ(LastReceived(), "One");
    extra.TrimArguments(Method("Receiver", "Static"));
    EXPECT_EQ(extra.GetArgumentCount(), 0);

    // The parameter's class or a class deriving from it; anything else is refused silently.
    ScriptingInvocation derived(one);
    derived.AddObject(New("Derived"));
    EXPECT_TRUE(derived.ArgumentsMatch());
    ScriptingInvocation unrelated(one);
    unrelated.AddObject(New("Unrelated"));
    EXPECT_FALSE(unrelated.ArgumentsMatch());
    EXPECT_EQ(unrelated.InvokeChecked(), nullptr);
    EXPECT_EQ(log.Count(), 0u);
}

// Check and InvokeChecked apply the same three rules: a method must be set, an instance method
// needs an object, and a static method must not have one. A refusal here is logged as an error,
// unlike an argument mismatch.
TEST_F(InvocationLive, CheckRefusesAndLogsWhatCannotBeCalled)
{
    struct Case
    {
        const char* method; // null: no method
        bool withObject;
        const char* message;
    } cases[] = {
        {nullptr, false, "Failed to call function because it was null"},
        {"Instance", false, "Failed to call instance function Instance because the no object was provided"},
        {"Static", true, "Failed to call static function Static because an object was provided"},
    };
    for (const Case& c : cases)
    {
        ScriptingInvocation invocation(c.method ? Method("Receiver", c.method) : ScriptingMethodHandle{});
        if (c.withObject)
            invocation.object = New("Receiver");
        invocation.contextInstanceID = 77;
        LogCapture log;
        LogRecordObserver records;
        EXPECT_FALSE(invocation.Check()) << c.message;
        // A non-null marker that is never dereferenced. Finding null afterwards proves that
        // InvokeChecked writes the out parameter even when it refuses the call.
        ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(1);
        EXPECT_EQ(invocation.InvokeChecked(&exception), nullptr);
        EXPECT_EQ(exception, nullptr);
        // One entry comes from the direct Check and one from the check inside InvokeChecked, which
        // makes two for each case.
        ASSERT_EQ(log.Count(), 2u) << c.message;
        EXPECT_EQ(log.Entries()[0].text, c.message);
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
        // The two refusals of an invocation name the object the call was made for.
        ASSERT_EQ(records.Get().size(), 2u) << c.message;
        for (const LogRecordObserver::Record& record : records.Get())
        {
            EXPECT_EQ(record.mode, 1) << c.message;
            // With no method, the refusal is logged with ID 0 although contextInstanceID was set
            // to 77; the other two cases carry the 77.
            EXPECT_EQ(record.instanceID, c.method ? 77 : 0) << c.message;
        }
    }
    ScriptingInvocation allowed(New("Receiver"), Method("Receiver", "Instance"));
    EXPECT_TRUE(allowed.Check());
    EXPECT_EQ(Unboxed<int32_t>(allowed.InvokeChecked()), 3);
}

// An exception is returned through the out parameter and, unless logException is false, logged
// once with the invocation's contextInstanceID. The typed result falls back to 0 or false.
TEST_F(InvocationLive, AThrownExceptionComesBackAndIsLoggedOnceWithItsContext)
{
    ScriptingInvocation throws(Method("Receiver", "Throws"));
    throws.contextInstanceID = 1234;
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(throws.InvokeReturningInt(&exception), 0);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "InvalidOperationException");
    ScriptingExceptionInfo info;
    ExtractExceptionInfo(exception, info);
    ASSERT_EQ(s_Records.size(), 1u);
    EXPECT_EQ(s_Records[0].mode, 0x20104);
    EXPECT_EQ(s_Records[0].instanceID, 1234);
    EXPECT_EQ(s_Records[0].errorNum, 0);
    EXPECT_EQ(s_RecordTexts[0], info.message.c_str());
    EXPECT_NE(s_RecordTexts[0].find("thrown on purpose"), std::string::npos);

    ScriptingInvocation quiet(Method("Receiver", "ThrowsBool"));
    // Suppresses the record alone, so the count below stays at 1 from the first call.
    quiet.logException = false;
    EXPECT_FALSE(quiet.InvokeReturningBool(&exception));
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(s_Records.size(), 1u);

    // Logging directly does not depend on any invocation's flag, so this adds the second record.
    // Searching backwards from position 0 can match only at the start, which makes the rfind below
    // a starts-with test.
    LogScriptingException(exception, 5, "Prefix: ");
    ASSERT_EQ(s_Records.size(), 2u);
    EXPECT_EQ(s_RecordTexts[1].rfind("Prefix: ", 0), 0u);
    EXPECT_EQ(s_Records[1].instanceID, 5);
}

TEST_F(InvocationLive, EveryArgumentKindReachesTheMethodWithItsValue)
{
    // Builds one invocation per call and lets the passed lambda add its argument. It uses the
    // unchecked Invoke, so ArgumentsMatch is tested beforehand, which also covers the matching
    // rule for each argument kind.
    auto call = [](const char* name, auto add)
    {
        ScriptingInvocation invocation(Method("Receiver", name));
        add(invocation);
        EXPECT_TRUE(invocation.ArgumentsMatch()) << name;
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << name;
        return result;
    };
    EXPECT_TRUE(Unboxed<bool>(call("TakeBool", [](ScriptingInvocation& i) { i.AddBoolean(true); })));
    EXPECT_FALSE(Unboxed<bool>(call("TakeBool", [](ScriptingInvocation& i) { i.AddBoolean(false); })));
    EXPECT_EQ(Unboxed<int32_t>(call("TakeInt", [](ScriptingInvocation& i) { i.AddInt(-42); })), -42);
    // The method returns twice its argument, so 1.25 comes back as 2.5; both are exact in binary
    // floating point.
    EXPECT_FLOAT_EQ(Unboxed<float>(call("TakeFloat", [](ScriptingInvocation& i) { i.AddFloat(1.25f); })),
                    2.5f);
    EXPECT_EQ(Unboxed<int32_t>(call("TakeEnum", [](ScriptingInvocation& i) { i.AddEnum(2); })), 2);
    // The low 32 bits of this value are all zero, so an argument cut to 32 bits would come back as
    // 0.
    EXPECT_EQ(
        Unboxed<int64_t>(call("TakeInt64", [](ScriptingInvocation& i) { i.AddInt64(int64_t{1} << 40); })),
        int64_t{1} << 40);
    // Static storage lets the lambda without captures take its address.
    static int s_Pointee = 0;
    EXPECT_EQ(Unboxed<int64_t>(call("TakePointer", [](ScriptingInvocation& i) { i.AddPointer(&s_Pointee); })),
              reinterpret_cast<int64_t>(&s_Pointee));

    auto text = [](ScriptingObjectPtr s)
    { return std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(s)).c_str()); };
    EXPECT_EQ(text(call("TakeString", [](ScriptingInvocation& i) { i.AddString("from C"); })), "from C");
    ScriptingStringPtr existing = ScriptingStringNew("managed");
    // AddStringObject passes the reference itself, so the very same managed string comes back.
    // AddString above starts from C text, and there the contents are compared instead.
    EXPECT_EQ(call("TakeString", [&](ScriptingInvocation& i) { i.AddStringObject(existing); }),
              reinterpret_cast<ScriptingObjectPtr>(existing));

    // A null reference counts as a match for an object parameter, as the ArgumentsMatch test
    // inside call confirms.
    EXPECT_TRUE(Unboxed<bool>(call("IsNull", [](ScriptingInvocation& i) { i.AddObject(nullptr); })));
    EXPECT_FALSE(Unboxed<bool>(call("IsNull", [](ScriptingInvocation& i) { i.AddObject(New("Plain")); })));
    int32_t pair[2] = {20, 22};
    // The struct is given as the address of its raw data, two consecutive 32-bit integers, so pair
    // has to stay alive until the call returns: 20 + 22 = 42.
    EXPECT_EQ(Unboxed<int32_t>(call("SumPair", [&](ScriptingInvocation& i) { i.AddStruct(pair); })), 42);
    ScriptingArrayPtr array = ScriptingArrayNew(s_Manager->GetCoreClasses().int32, 4, 7);
    EXPECT_EQ(Unboxed<int32_t>(call("Length", [&](ScriptingInvocation& i) { i.AddArray(array); })), 7);
    ScriptingStringPtr filled = nullptr;
    // The managed method writes its string reference straight into the native variable whose
    // address is passed here.
    call("Fill", [&](ScriptingInvocation& i) { i.AddOutArgument(&filled); });
    EXPECT_EQ(ScriptingStringToUTF8(filled), "filled");

    // A struct inside another object: its method runs on the data in place.
    ScriptingObjectPtr holder = New("Holder");
    MonoClassField* field =
        Rt().mono_class_get_field_from_name(reinterpret_cast<MonoClass*>(Class("Holder")), "pair");
    // The field offset counts from the start of the object, header included, so it is added to the
    // object pointer itself and not to the unboxed data.
    char* data =
        reinterpret_cast<char*>(holder) + ScriptingFieldGetOffset(reinterpret_cast<ScriptingFieldPtr>(field));
    std::memcpy(data, pair, sizeof(pair));
    ScriptingInvocation sum(Method("Pair", "Sum"));
    // For a method of a struct, the target is the address of the bare data, not a boxed object.
    // The sum 20 + 22 is thus read from inside holder without a copy being boxed.
    sum.valueTarget = data;
    EXPECT_EQ(sum.InvokeReturningInt(), 42);
}

TEST_F(InvocationLive, AWrapperIsMadeOnceAndBoundUnderTheObjectLock)
{
    GameObject* go = CreateGameObjectWithComponents("Wrapped", "Transform", nullptr);
    ScriptingClassHandle managedGameObject = FindEngineClassByName("GameObject");
    EXPECT_EQ(GetScriptingClassForNativeType(go->GetTypeRecord()), managedGameObject);
    EXPECT_EQ(GetScriptingClassForNativeType(TypeOf<Object>()), nullptr);
    EXPECT_EQ(GetScriptingClassForExactNativeType(go->GetTypeRecord()), managedGameObject);

    // Two threads, attached through the table, bind at once: one wrapper, both get it.
    std::atomic<int> ready{0};
    ScriptingObjectPtr seen[2] = {};
    ScriptingDomainPtr domain = ScriptingDomainGet();
    auto bind = [&](int slot)
    {
        // A thread must be attached before it touches managed objects; a token of 0 means the
        // attach failed.
        const uint32_t token = AttachCurrentThreadToScripting(domain);
        ASSERT_NE(token, 0u);
        // Each thread counts itself and spins until both have arrived, so the two wrapper requests
        // overlap as closely as possible. The results are read after the joins, when neither
        // thread writes to seen any more.
        ++ready;
        while (ready.load() < 2)
        {
        }
        seen[slot] = ScriptingWrapperFor(go);
        EXPECT_TRUE(DetachCurrentThreadFromScripting());
    };
    std::thread first(bind, 0), second(bind, 1);
    first.join();
    second.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(go->GetCachedScriptingObject(), seen[0]);
    EXPECT_EQ(ScriptingObjectGetClass(seen[0]), managedGameObject);
    EXPECT_EQ(ScriptingWrapperFor(go), seen[0]);
    EXPECT_EQ(ScriptingWrapperGetNativeObject(seen[0]), go);
    EXPECT_EQ(ScriptingObjectToNative<GameObject>(seen[0]), go);
    // The native pointer lies in the first instance field, after the two-word header.
    EXPECT_EQ(ScriptingObjectHandle(seen[0]).GetTargetWord(), reinterpret_cast<uintptr_t>(go));
    // With 8-byte pointers this is 16, the offset at which the target word checked above is found.
    EXPECT_EQ(GetScriptingObjectLayout().headerSize, 2 * sizeof(void*));
    EXPECT_EQ(ScriptingWrapperForInstanceID(go->GetInstanceID()), seen[0]);

    // Taken now because go may not be read once it is destroyed. The managed wrapper outlives the
    // native object: afterwards it answers ID 0, and a lookup by the old ID gives no wrapper.
    const InstanceID id = go->GetInstanceID();
    EXPECT_EQ(ScriptingObjectToInstanceID(seen[0]), id);
    EXPECT_EQ(ScriptingObjectToInstanceID(nullptr), 0);
    ScriptingObjectPtr wrapper = seen[0];
    DestroyObjectChecked(go, false);
    EXPECT_EQ(ScriptingObjectToInstanceID(wrapper), 0);
    EXPECT_EQ(ScriptingWrapperForInstanceID(id), nullptr);
}

TEST_F(InvocationLive, ABehaviourGetsNoWrapperOfItsOwn)
{
    GameObject* go = CreateGameObjectWithComponents("Scripted", "Transform", "MonoBehaviour", nullptr);
    Object* behaviour = nullptr;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (go->GetComponentAtIndex(i).GetTypeRecord() == FindTypeByName("MonoBehaviour"))
            behaviour = &go->GetComponentAtIndex(i);
    ASSERT_NE(behaviour, nullptr);
    // The refusal leaves no trace: null is returned and the cached reference on the component
    // stays empty.
    EXPECT_EQ(ScriptingWrapperFor(behaviour), nullptr);
    EXPECT_EQ(behaviour->GetCachedScriptingObject(), nullptr);
    DestroyObjectChecked(go, false);
}

TEST_F(InvocationLive, ManagedClassesMapToTheirNativeTypes)
{
    const TypeRecord* behaviour = FindTypeByName("MonoBehaviour");
    const TypeRecord* transform = FindTypeByName("Transform");
    ASSERT_NE(transform, nullptr);
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    ASSERT_NE(classes, nullptr);
    // The mapping goes by the class and its ancestry, not by its bare name: the game assembly's
    // Transform is a script and maps to MonoBehaviour, while the engine's maps to the native
    // Transform. Scriptable objects share the MonoBehaviour type; an unrelated class or null maps
    // to nothing.
    struct Case
    {
        ScriptingClassHandle klass;
        const TypeRecord* expected;
    } cases[] = {
        {Class("Transform"), behaviour}, // a script named like an engine class
        {FindEngineClassByName("Transform"), transform},
        {classes->scriptableObject, behaviour},
        {Class("Asset"), behaviour},
        {Class("Script"), behaviour},
        {Class("Plain"), nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptingClassToNativeType(c.klass), c.expected) << ScriptingClassGetName(c.klass);
}

TEST_F(InvocationLive, TheAttachTableCountsAttachesAndHoldsFourThreads)
{
    ScriptingDomainPtr domain = ScriptingDomainGet();
    // Runs on a fresh thread, which starts unattached. Two attaches need two detaches: after the
    // first the thread is still current, after the second it is not, and a third has nothing to
    // undo and returns false.
    std::thread twice(
        [&]
        {
            EXPECT_NE(AttachCurrentThreadToScripting(domain), 0u);
            EXPECT_NE(AttachCurrentThreadToScripting(domain), 0u);
            EXPECT_TRUE(DetachCurrentThreadFromScripting());
            EXPECT_NE(ScriptingThreadCurrent(), nullptr);
            EXPECT_TRUE(DetachCurrentThreadFromScripting());
            EXPECT_EQ(ScriptingThreadCurrent(), nullptr);
            EXPECT_FALSE(DetachCurrentThreadFromScripting());
        });
    twice.join();

    std::atomic<int> attached{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> holders;
    for (int i = 0; i < kScriptingThreadAttachEntries; ++i)
        holders.emplace_back(
            [&]
            {
                EXPECT_NE(AttachCurrentThreadToScripting(domain), 0u);
                ++attached;
                while (!release.load())
                    std::this_thread::yield();
                EXPECT_TRUE(DetachCurrentThreadFromScripting());
            });
    // The extra thread may start only when every entry is taken, otherwise it could find a free
    // one and attach. The holders keep their entries until release is set, which happens after
    // that thread has been joined.
    while (attached.load() < kScriptingThreadAttachEntries)
        std::this_thread::yield();
    std::thread fifth(
        [&]
        {
            // A full table refuses with 0 and leaves the thread unattached, so there is nothing to
            // detach either.
            EXPECT_EQ(AttachCurrentThreadToScripting(domain), 0u);
            EXPECT_EQ(ScriptingThreadCurrent(), nullptr);
            EXPECT_FALSE(DetachCurrentThreadFromScripting());
        });
    fifth.join();
    release = true;
    for (std::thread& t : holders)
        t.join();
    // Shows that the entries given back by the holders can be used again.
    std::thread afterwards(
        [&]
        {
            EXPECT_NE(AttachCurrentThreadToScripting(domain), 0u);
            EXPECT_TRUE(DetachCurrentThreadFromScripting());
        });
    afterwards.join();
}

TEST_F(InvocationLive, AttributeQuestionsGoThroughTheInvocation)
{
    ManagedAttributeManager* attributes = GetManagedAttributeManager();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->GetDefaultExecutionOrderFor(Class("Ordered")), 5);
    EXPECT_EQ(attributes->GetDefaultExecutionOrderFor(Class("Script")), 0);
    EXPECT_EQ(attributes->GetParentTypeDisallowingMultipleInclusion(Class("Script")), nullptr);
    EXPECT_EQ(attributes->GetRequiredComponents(Class("Script")), nullptr);
    EXPECT_TRUE(s_Records.empty());

    // A question whose managed method throws answers 0 and logs the exception.
    CommonScriptingClasses& table = const_cast<CommonScriptingClasses&>(*GetCommonScriptingClasses());
    const ScriptingMethodHandle saved = table.attributeHelperEngineGetDefaultExecutionOrderFor;
    table.attributeHelperEngineGetDefaultExecutionOrderFor = Method("Receiver", "ThrowsForType");
    EXPECT_EQ(attributes->GetDefaultExecutionOrderFor(Class("Ordered")), 0);
    table.attributeHelperEngineGetDefaultExecutionOrderFor = saved;
    ASSERT_EQ(s_Records.size(), 1u);
}

TEST_F(InvocationLive, NewObjectsWithALoggedConstructor)
{
    // The constructor throws, yet the object is still returned; its exception is logged with ID 0,
    // as no native object is involved.
    ScriptingObjectPtr made = ScriptingObjectNewLogged(Class("Throwing"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(made), Class("Throwing"));
    ASSERT_EQ(s_Records.size(), 1u);
    EXPECT_EQ(s_Records[0].instanceID, 0);
    EXPECT_NE(s_RecordTexts[0].find("constructor"), std::string::npos);
}

// The slot holds a GC handle, with 0 meaning none yet, and the wrapper's target word holds the
// address of the slot. The slot must therefore stay where it is for as long as the wrapper is
// used.
TEST_F(InvocationLive, HandleSlotWrappersLiveInTheirSlot)
{
    ScriptingClassHandle klass = Class("Plain");
    EXPECT_EQ(GetOrCreateHandleWrapper(nullptr, klass), nullptr);
    uint32_t slot = 0;
    ScriptingObjectPtr made = GetOrCreateHandleWrapper(&slot, klass);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(slot, 0u);
    EXPECT_EQ(ScriptingGCHandleGetTarget(slot), made);
    EXPECT_EQ(ScriptingObjectHandle(made).GetTargetWord(), reinterpret_cast<uintptr_t>(&slot));
    EXPECT_EQ(GetOrCreateHandleWrapper(&slot, klass), made);

    // A dead handle: freed, and a new object pinned in its place.
    uint32_t dead =
        Rt().mono_gchandle_new_weakref(reinterpret_cast<MonoObject*>(ScriptingObjectNew(klass)), 0);
    // A weak handle does not keep its object alive, but a stale reference on the stack may, so up
    // to three full collections are tried. If the object still survives, the checks below are
    // skipped rather than failed.
    for (int i = 0; i < 3 && ScriptingGCHandleGetTarget(dead) != nullptr; ++i)
        ScriptingGCCollect(ScriptingGCMaxGeneration());
    if (ScriptingGCHandleGetTarget(dead) == nullptr)
    {
        uint32_t deadSlot = dead;
        ScriptingObjectPtr fresh = GetOrCreateHandleWrapper(&deadSlot, klass);
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(deadSlot, dead);
        EXPECT_EQ(ScriptingGCHandleGetTarget(deadSlot), fresh);
        EXPECT_EQ(ScriptingObjectHandle(fresh).GetTargetWord(), reinterpret_cast<uintptr_t>(&deadSlot));
        // deadSlot is about to leave scope while the new wrapper still points at it, so the handle
        // is released here.
        ScriptingGCHandleFree(deadSlot);
    }
    ScriptingGCHandleFree(slot);
}

TEST_F(InvocationLive, MethodLookupsWalkTheAncestry)
{
    ScriptingClassHandle leaf = Class("Leaf");
    ScriptingClassHandle root = Class("Root");
    // The chain is Leaf, then an inflated generic class, then Root; Leaf and Root declare Depth
    // and the class between them does not.
    ScriptingClassHandle base = ScriptingClassGetParent(leaf);
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(ScriptingClassIsInflated(base));

    EXPECT_EQ(ScriptingGetFirstNonGenericAncestor(base, nullptr), root);
    EXPECT_EQ(ScriptingGetFirstNonGenericAncestor(leaf, nullptr), leaf);
    // The second argument is a stopping point: the walk returns it when reached, even though it is
    // generic.
    EXPECT_EQ(ScriptingGetFirstNonGenericAncestor(base, base), base);

    // The limit class itself is not searched. From Leaf the method is found at once; from the
    // generic base with Root as limit nothing is left to search; with no limit the walk goes on
    // and finds Root's.
    EXPECT_EQ(ScriptingMethodGetClass(ScriptingFindMethodBelow("Depth", leaf, root)), leaf);
    EXPECT_TRUE(ScriptingFindMethodBelow("Depth", base, root).IsNull());
    EXPECT_EQ(ScriptingMethodGetClass(ScriptingFindMethodBelow("Depth", base, nullptr)), root);

    EXPECT_EQ(ScriptingMethodGetClass(
                  ScriptingFindMethodInHierarchy(Class("Derived"), "Instance", kScriptingFindInstanceOnly)),
              Class("Receiver"));
    EXPECT_TRUE(ScriptingFindMethodInHierarchy(Class("Derived"), "Instance", kScriptingFindDontSearchParents)
                    .IsNull());
    EXPECT_TRUE(
        ScriptingFindMethodInHierarchy(Class("Derived"), "Static", kScriptingFindInstanceOnly).IsNull());
    EXPECT_TRUE(ScriptingFindMethodInHierarchy(nullptr, "Static", 0).IsNull());
    EXPECT_FALSE(ScriptingFindMethodByNameInClass(Class("Receiver"), "One").IsNull());
    EXPECT_TRUE(ScriptingFindMethodByNameInClass(nullptr, "One").IsNull());
    EXPECT_TRUE(ScriptingFindMethodInAssembly(kScripts, "", "Absent", "One").IsNull());

    // The by-name constructor finds the method in the target's class and its bases.
    ScriptingInvocation named(New("Derived"), "Instance");
    EXPECT_EQ(named.InvokeReturningInt(), 3);
}

std::vector<void*> s_Frames;
void CaptureFrames()
{
    // Room for at most 64 addresses; the second resize cuts the vector to the number backtrace
    // really stored, so no null entries are left to look up.
    s_Frames.resize(64);
    s_Frames.resize(static_cast<size_t>(backtrace(s_Frames.data(), static_cast<int>(s_Frames.size()))));
}

TEST_F(InvocationLive, ManagedFramesOfANativeBacktraceAreNamed)
{
    // Registered before the managed caller runs, since the runtime has to resolve the name to this
    // function when the call is made.
    ScriptingAddInternalCall("Receiver::CaptureFrames", reinterpret_cast<const void*>(&CaptureFrames));
    ScriptingInvocation(Method("Receiver", "CallCapture")).Invoke();
    ASSERT_FALSE(s_Frames.empty());
    ManagedStackFrame frame;
    EXPECT_FALSE(GetManagedFrameInfo(s_Frames[0], frame)); // this native function
    // Without this flag the loop would pass even if no address had been recognised as managed.
    bool found = false;
    for (void* address : s_Frames)
    {
        ManagedStackFrame candidate;
        // The unwinder stops in JIT code: the last frame it sees is the internal call's managed side.
        if (GetManagedFrameInfo(address, candidate))
        {
            found = true;
            EXPECT_EQ(candidate.methodName, "CaptureFrames");
            EXPECT_EQ(candidate.fullMethodName, "(wrapper managed-to-native) Receiver:CaptureFrames ()");
            EXPECT_EQ(candidate.imageName, "Assembly - Invocation");
            EXPECT_EQ(candidate.sourceFile, "");
            EXPECT_EQ(candidate.line, 0);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(GetManagedFrameInfo(reinterpret_cast<void*>(&CaptureFrames), frame));
}

TEST_F(InvocationLive, TheLoadingStateIsPerThread)
{
    int mine = 0;
    SetLoadingStateTLS(&mine);
    // Starts as a non-null marker, so reading null shows that the new thread really stored its own
    // empty state here.
    void* other = reinterpret_cast<void*>(1);
    std::thread([&] { other = GetLoadingStateTLS(); }).join();
    EXPECT_EQ(GetLoadingStateTLS(), &mine);
    EXPECT_EQ(other, nullptr);
    // mine is a local variable, and later tests on this thread would otherwise see a pointer to a
    // dead one.
    SetLoadingStateTLS(nullptr);
}
} // namespace
} // namespace invocation_live
