// The binding layer as the player reaches it: a child process writes a data folder with our
// builder ("level0" holds a root with a child and a script of animated fields on each, an
// animation clip goes into the shared assets), this process starts the engine from nothing,
// loads the first scene through the persistent manager and binds the clip's curves on the loaded
// objects: a transform of the hierarchy and the fields of a script, through the real runtime.
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace animation_binding_live
{
namespace
{
// The scripts entry below names this assembly for the "Animated" class, while the assembly to put
// in the folder is given separately by path, so the two have to agree.
constexpr const char* kAssembly = "Assembly - Animated.dll";
// Both strings are handed to the environment registered below. s_Data has to hold the data
// folder's path before WriteFolder or SetUpTestSuite reads it.
std::string s_Root;
std::string s_Data;
// The installed function takes no arguments, so the path it returns has to live here. Each user
// assigns it before installing the function.
core::string s_ScriptingDataFolder;
// Stands in for the real clock: the time manager reads it, and it advances in Frame alone, so
// frame times do not depend on the machine's speed.
double s_Now = 0.0;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// Adds no keys. The tests read from the clip what a curve binds to (path, class ID and attribute)
// and write the values themselves.
FloatCurve Curve(const char* path, int32_t classID, const char* attribute)
{
    FloatCurve curve;
    curve.path = path;
    curve.classID = classID;
    curve.attribute = attribute;
    return curve;
}

// Root "Root" with the script (speed 1.5), its child "Child" with another instance of it; the clip
// animates the child's local x and the root script's speed.
int WriteFolder()
{
    // The classes are set up before the clip is made and the file system before the folder is
    // written, since this function does not go through the engine start-up that SetUpTestSuite
    // runs.
    EnsurePlayerClassesInitialized();
    FileSystem* fileSystem = NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler());
    SetFileSystem(fileSystem);
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {ANIMATED_ASSEMBLY_PATH};
    description.scripting.scripts = {{"Animated", "", kAssembly}};
    description.gameObjects = {R"({"name": "Child"})"};
    // The first entry's 1.5 is the value the binding test reads back through the bound curve
    // before writing. It has an exact float representation, so comparing with equality is sound.
    description.describedComponents = {{0, R"({"class": "Animated", "speed": 1.5})"},
                                       {0, R"({"class": "Animated"})", 0}};

    BuilderClipOptions options;
    options.legacy = true;
    // Every kind of generated curve and event is turned off, so the clip holds exactly the two
    // float curves pushed below. The test asserts that size and would fail on any extra curve.
    options.rotationCurves = options.eulerCurves = options.positionCurves = options.scaleCurves = 0;
    options.floatCurves = options.pptrCurves = options.events = 0;
    options.muscleClip = false;
    AnimationClip* clip = MakeBuilderClip("Moves", options);
    // The order matters: the test indexes its results by position, expecting the child's transform
    // (class 4) first and the root's script (class 114) second.
    clip->m_FloatCurves.push_back(Curve("Child", 4, "m_LocalPosition.x"));
    clip->m_FloatCurves.push_back(Curve("", 114, "speed"));
    description.assets = {clip};
    core::string error;
    // A failed write prints the builder's message to stderr and returns 1, where success returns
    // 0.
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Registered during static initialization, before any test runs. The two path strings are defined
// earlier in this file, so they are initialized ahead of it.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-animation-binding-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

// The result is dereferenced without a check, so the component's game object must have a
// Transform.
Transform& TransformOf(const Component& component)
{
    return *static_cast<Transform*>(component.GetGameObject().QueryComponentByType(*TypeOf<Transform>()));
}

// The scene's two behaviours: the root's first.
struct Behaviours
{
    // Both stay null when no matching behaviour is found; SetUp asserts on them before a test uses
    // either.
    MonoBehaviour* root = nullptr;
    MonoBehaviour* child = nullptr;
};
Behaviours FindBehaviours()
{
    Behaviours found;
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<MonoBehaviour>(), objects);
    // A behaviour is sorted by whether its transform has a parent, so the order in which objects
    // are found does not matter. With two behaviours of the same kind the last one found would
    // win; the scene has one of each.
    for (Object* object : objects)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        (TransformOf(*behaviour).GetParent() == nullptr ? found.root : found.child) = behaviour;
    }
    return found;
}

float ManagedFloat(MonoBehaviour& behaviour, const char* name)
{
    // Reads the field straight from the managed object's memory rather than through a bound curve,
    // so a test can confirm a write independently of the binding code. The behaviour must have its
    // managed object already, and the name must be a float field of its class.
    ScriptingObjectPtr managed = behaviour.GetCachedScriptingObject();
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(managed), name);
    float value = 0.0f;
    std::memcpy(&value, reinterpret_cast<char*>(managed) + ScriptingFieldGetOffset(field), sizeof(value));
    return value;
}

class AnimationBindingLive : public ::testing::Test
{
protected:
    // The engine starts once for the whole suite and the tests share the loaded scene and the
    // registry. A value written by one test is still there in the next, so no test should assume
    // the stored value of a field that another one changes.
    static void SetUpTestSuite()
    {
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        // The screen hook and the clock are put in place before any engine start-up call, so that
        // start-up already runs with them.
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        InitializeRuntime();
        s_ScriptingDataFolder = s_Data.c_str();
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        testing::internal::CaptureStdout();
        // The chain stops at the first step that fails, so later steps never run on a half-started
        // engine. StartFirstScene counts as successful when it returns null. The captured output
        // is kept for the message in SetUp.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0) &&
                    StartFirstScene(false) == nullptr;
        s_Console = testing::internal::GetCapturedStdout();
    }
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so the bodies can use
        // both behaviours and m_Script unchecked.
        ASSERT_TRUE(s_Started) << s_Console;
        m_Behaviours = FindBehaviours();
        ASSERT_NE(m_Behaviours.root, nullptr);
        ASSERT_NE(m_Behaviours.child, nullptr);
        ASSERT_NE(m_Behaviours.root->GetCachedScriptingObject(), nullptr);
        m_Script = m_Behaviours.root->GetScriptReference();
    }
    void Frame()
    {
        // The clock moves before the loop runs, so the frame sees 0.02 seconds gone by.
        s_Now += 0.02;
        PlayerLoop();
    }
    // Class 114 gets the root script's reference and other classes get 0. A binding for another
    // object's script has to replace the script field afterwards, as the table test does for the
    // child.
    GenericBinding Binding(const char* path, int32_t classID, const char* attribute, bool pptr = false)
    {
        GenericBinding binding;
        GetAnimationBindingRegistry().CreateGenericBinding(path, classID, classID == 114 ? m_Script : 0,
                                                           attribute, pptr, binding);
        return binding;
    }

    static bool s_Started;
    static std::string s_Console;
    Behaviours m_Behaviours;
    InstanceID m_Script = 0;
};
bool AnimationBindingLive::s_Started = false;
std::string AnimationBindingLive::s_Console;

TEST_F(AnimationBindingLive, TheStartUpPublishesTheModuleThroughWhichClassesRegisterTheirHandlers)
{
    ASSERT_NE(GetAnimationInterface(), nullptr);
    const AnimationBindingRegistry& registry = GetAnimationBindingRegistry();
    std::vector<std::pair<int32_t, int32_t>> registered;
    for (const AnimationBindingRegistry::Registration& registration : registry.GetRegistrations())
        registered.push_back({registration.classID, registration.customType});
    // Pairs of class ID and custom type. Counting exactly one of each catches a missing
    // registration as well as a doubled one, while further registrations are allowed. Class 25
    // appears three times with different types, so neither the test nor the lookup below can go by
    // class alone.
    const std::pair<int32_t, int32_t> expected[] = {{25, 21},  {25, 22},  {25, 26},
                                                    {114, 24}, {137, 20}, {224, 28}};
    for (const auto& pair : expected)
    {
        EXPECT_EQ(std::count(registered.begin(), registered.end(), pair), 1)
            << pair.first << " " << pair.second;
        EXPECT_NE(registry.GetCustomBindingHandler(pair.second), nullptr);
    }
}

TEST_F(AnimationBindingLive, TheClipsCurvesBindOnTheLoadedObjectsAndWritesReachThem)
{
    // The clip is looked up by its file and local identifier and then resolved to an object. Its
    // type is checked before the cast, which does no checking itself.
    const InstanceID clipID = GetPersistentManager()->GetInstanceIDFromPathAndFileID(
        (s_Data + "/sharedassets0.assets").c_str(), kFirstAssetLocalIdentifier);
    Object* object = InstanceIDToObject(clipID);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->IsDerivedFrom(*TypeOf<AnimationClip>()));
    const AnimationClip& clip = *static_cast<AnimationClip*>(object);
    ASSERT_EQ(clip.m_FloatCurves.size(), 2u);

    // The curves find their targets through the hierarchy's path hashes, as a player of the clip
    // does; the script is the one on the root.
    Transform& root = TransformOf(*m_Behaviours.root);
    dynamic_array<TransformPathEntry> paths(kMemTempAlloc);
    CollectTransformPathHashes(root, paths, nullptr, false);
    AnimationBindingRegistry& registry = GetAnimationBindingRegistry();
    BoundCurve bound[2];
    for (size_t i = 0; i < 2; ++i)
    {
        const FloatCurve& curve = clip.m_FloatCurves[i];
        SCOPED_TRACE(curve.attribute.c_str());
        GenericBinding binding;
        registry.CreateGenericBinding(curve.path, curve.classID, curve.classID == 114 ? m_Script : 0,
                                      curve.attribute, false, binding);
        // The binding carries a hash of the path, not its text, so the target is the collected
        // entry with the same hash. It stays null when nothing matches, and the assertion stops
        // the test before that is dereferenced.
        Transform* target = nullptr;
        for (const TransformPathEntry& entry : paths)
            if (entry.pathHash == binding.path)
                target = entry.transform;
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(registry.BindCurve(binding, *target, bound[i]), kBindingValueFloat);
    }
    Transform& child = TransformOf(*m_Behaviours.child);
    // BindCurve is given a transform both times, but the bound target is the object that owns the
    // value: the transform itself for the position, the behaviour for the script field.
    EXPECT_EQ(bound[0].targetObject, &child);
    EXPECT_EQ(bound[1].targetObject, m_Behaviours.root);
    EXPECT_EQ(GetBoundCurveFloatValue(bound[1]), 1.5f) << "the stored field value";

    // The target is notified only when the setter reports a change. Here speed goes from 1.5 to
    // 2.5.
    for (const BoundCurve& curve : bound)
        if (SetBoundCurveFloatValue(curve, 2.5f))
            NotifyAnimatedTarget(*curve.targetObject);
    EXPECT_EQ(child.GetLocalPosition().x, 2.5f);
    EXPECT_EQ(ManagedFloat(*m_Behaviours.root, "speed"), 2.5f);
    // Nothing plays the clip, so the written position has to survive a full frame unchanged.
    Frame();
    EXPECT_EQ(child.GetLocalPosition().x, 2.5f);
    EXPECT_EQ(child.GetPosition().x, 2.5f) << "the world position follows";
}

TEST_F(AnimationBindingLive, ScriptFieldsBindByKindAndReferencesOnlyToNativeClasses)
{
    AnimationBindingRegistry& registry = GetAnimationBindingRegistry();
    Transform& root = TransformOf(*m_Behaviours.root);
    BoundCurve bound;
    EXPECT_EQ(registry.BindCurve(Binding("", 114, "flag"), root, bound), kBindingValueBool);
    EXPECT_EQ(bound.bindType, kBindFloatToBool);
    // A small negative value still counts as true, and reading back gives exactly 1 rather than
    // the -0.002 that was written.
    EXPECT_TRUE(SetBoundCurveFloatValue(bound, -0.002f));
    EXPECT_EQ(GetBoundCurveFloatValue(bound), 1.0f);

    struct Case
    {
        const char* attribute;
        bool pptr;
        int32_t result;
    };
    // The same field can bind one way and not the other: "target" gives 4 as a reference and
    // kNotBound as a float, while "speed", which binds as a float elsewhere, is refused as a
    // reference.
    const Case cases[] = {
        {"count", false, kNotBound},    {"speed", true, kNotBound},
        {"target", false, kNotBound},   {"target", true, 4},
        {"other", true, kNotBound},     {"anything", true, kNotBound},
        {"m_Enabled", true, kNotBound}, {"missing", false, kNotBound},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        BoundCurve curve;
        const GenericBinding binding = Binding("", 114, c.attribute, c.pptr);
        // The flag selects the bind method as well as being stored in the binding, so the two
        // always agree.
        EXPECT_EQ(c.pptr ? registry.BindPPtrCurve(binding, root, curve)
                         : registry.BindCurve(binding, root, curve),
                  c.result);
    }

    // The reference field takes the object's wrapper and reports a change only when it differs.
    BoundCurve target;
    ASSERT_EQ(registry.BindPPtrCurve(Binding("", 114, "target", true), root, target), 4);
    EXPECT_EQ(GetBoundCurvePPtrValue(target), 0);
    Transform& child = TransformOf(*m_Behaviours.child);
    EXPECT_TRUE(SetBoundCurvePPtrValue(target, child.GetInstanceID()));
    EXPECT_EQ(GetBoundCurvePPtrValue(target), child.GetInstanceID());
    EXPECT_FALSE(SetBoundCurvePPtrValue(target, child.GetInstanceID()));
    // Writing 0 clears the reference and counts as a change. It also leaves the field as the test
    // found it for whatever runs next on the shared scene.
    EXPECT_TRUE(SetBoundCurvePPtrValue(target, 0));
    EXPECT_EQ(GetBoundCurvePPtrValue(target), 0);
}

TEST_F(AnimationBindingLive, ScriptTablesAreSharedPerClassAndDroppedWhenAssembliesReload)
{
    AnimationBindingRegistry& registry = GetAnimationBindingRegistry();
    BoundCurve a, b;
    // This first bind makes sure the class's table exists, so the counts taken next are a
    // baseline. Earlier tests may already have built tables, hence the check for at least one.
    ASSERT_EQ(registry.BindCurve(Binding("", 114, "speed"), TransformOf(*m_Behaviours.root), a),
              kBindingValueFloat);
    const size_t tables = registry.GetScriptTableCount();
    const int builds = registry.GetTableBuildCount();
    EXPECT_GE(tables, 1u);
    GenericBinding onChild = Binding("Child", 114, "speed");
    onChild.script = PPtr<Object>::FromInstanceID(m_Behaviours.child->GetScriptReference());
    ASSERT_EQ(registry.BindCurve(onChild, TransformOf(*m_Behaviours.child), b), kBindingValueFloat);
    EXPECT_EQ(registry.GetScriptTableCount(), tables) << "one table for the class";
    EXPECT_EQ(registry.GetTableBuildCount(), builds);
    // Sharing the table does not share the storage: each instance has its own field address.
    EXPECT_NE(a.targetAddress, b.targetAddress);

    // After the reload event the table count drops to zero, and the curve is bound again before
    // anything else is checked. One class is bound, so one table exists and the build count rises
    // by one.
    GetEngineEventCallbacks().didReloadAssemblies.Invoke();
    EXPECT_EQ(registry.GetScriptTableCount(), 0u);
    ASSERT_EQ(registry.BindCurve(Binding("", 114, "speed"), TransformOf(*m_Behaviours.root), a),
              kBindingValueFloat);
    EXPECT_EQ(registry.GetScriptTableCount(), 1u);
    EXPECT_EQ(registry.GetTableBuildCount(), builds + 1) << "rebuilt from the class";

    // A script binding whose script is not a script binds nothing.
    GenericBinding noScript = Binding("", 114, "speed");
    // This ID belongs to the child behaviour itself, not to the script it refers to. The next case
    // uses an empty reference. Both must fail although the same attribute on the same root bound
    // just above.
    noScript.script = PPtr<Object>::FromInstanceID(m_Behaviours.child->GetInstanceID());
    EXPECT_EQ(registry.BindCurve(noScript, TransformOf(*m_Behaviours.root), a), kNotBound);
    noScript.script = PPtr<Object>();
    EXPECT_EQ(registry.BindCurve(noScript, TransformOf(*m_Behaviours.root), a), kNotBound);
}
} // namespace
} // namespace animation_binding_live
