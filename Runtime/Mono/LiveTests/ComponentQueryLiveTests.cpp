// Component queries by managed type over the real runtime: a data folder our builder writes (a
// variant of the engine assembly whose Transform implements an interface scripts implement too,
// and a game assembly of test scripts), game objects made at run time, and the query calls made
// from managed code through the engine's bindings.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Mono/ComponentQuery.h"
#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Mono/ScriptFieldSerialization.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr const char* kScripts = "Assembly - Queries.dll";
// The environment fills these in SetUp and every test shares the one opened folder. The root is
// kept separately because closing the folder needs it.
std::string s_Root;
std::string s_Data;
FileSystem* s_FileSystem = nullptr;

// Passed by address to the code that opens the folder, so the path is read from s_Data when the
// function is called, not when it is passed.
core::string DataFolder()
{
    return s_Data.c_str();
}

// Runs once around all the tests of the program. Loading the assemblies and managers is therefore
// shared, and a test may leave nothing behind but what its own Scene destroys.
class QueryEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The native classes have to be registered before the data folder is written and the
        // managers are loaded from it.
        EnsurePlayerClassesInitialized();
        std::vector<DataFolderScripting::ScriptClass> scripts;
        for (const char* name :
             {"QueryBase", "QueryDerived", "QueryMarked", "QueryMarkedBase", "QueryMarkedDerived", "QueryPlain"})
            scripts.push_back({name, "", kScripts});
        // A fatal assertion inside a helper only returns from that helper. The wrapper turns it
        // into a return from SetUp too, so the managers are not loaded from a folder that was only
        // half written.
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(TemporaryPath("nimbo-component-query-XXXXXX"),
                                                           QUERIES_ASSEMBLY_PATH, scripts, &DataFolder,
                                                           s_Root, s_Data, s_FileSystem));
        ASSERT_NO_FATAL_FAILURE(LoadLiveGlobalManagers());
    }

    void TearDown() override
    {
        CloseLiveDataFolder(s_Root);
    }
};
// Registered during static initialisation, which is before the test runner starts and so in time
// for SetUp to be called. The framework takes ownership of the environment, so nothing here
// deletes it.
const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new QueryEnvironment);

// A missing class is reported by name but does not stop the test, so the caller still receives the
// null handle.
ScriptingClassHandle ScriptClass(const char* name)
{
    ScriptingClassHandle klass = GetScriptingClass(kScripts, "", name);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

ScriptingClassHandle EngineClass(const char* name)
{
    ScriptingClassHandle klass = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, name);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

ScriptingTypePtr TypeOfClass(ScriptingClassHandle klass)
{
    return ScriptingClassGetSystemType(klass);
}

// The cast is unchecked: it relies on the query being asked for exactly the Transform type.
// Callers use the result directly, so the game object must have a Transform.
Transform* TransformOf(GameObject* gameObject)
{
    return static_cast<Transform*>(gameObject->QueryComponentByType(*TypeOf<Transform>()));
}

// Game objects made at run time, destroyed at the end of the test.
class Scene
{
public:
    ~Scene()
    {
        // Newest first, so children made after their parent go before it. Each object is looked up
        // again by its ID, because one that is already gone, for example together with its parent,
        // gives null and is skipped where a stored pointer would dangle.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectChecked(object, true);
    }

    GameObject* Make(const char* name, GameObject* parent, std::initializer_list<const char*> scripts)
    {
        // The Transform is created with the game object, ahead of the scripts. The tests rely on
        // that: it is the first component in their expected results.
        GameObject* gameObject = CreateGameObject(name, true, 0, "Transform", nullptr);
        // Recorded before the scripts are added, so the object is destroyed even when adding one
        // fails.
        m_Made.push_back(gameObject->GetInstanceID());
        for (const char* script : scripts)
        {
            core::string error;
            EXPECT_NE(AddComponentByName(*gameObject, script, &error), nullptr) << error.c_str();
        }
        // Attaching happens in the order of the Make calls, and this gives the child order that
        // the pre-order test expects. A parent must therefore be made before its children.
        if (parent != nullptr)
            TransformOf(gameObject)->SetParent(TransformOf(parent), Transform::kWorldPositionStays);
        return gameObject;
    }

private:
    std::vector<InstanceID> m_Made;
};

// The n-th component of the game object whose script class has the name; null when none.
Component* ScriptOn(GameObject* gameObject, const char* className, int n = 0)
{
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component& component = gameObject->GetComponentAtIndex(i);
        ScriptingObjectPtr wrapper = component.GetCachedScriptingObject();
        // The name has to equal the component's own class, so asking for a base class does not
        // find a derived script. The count falls only on a matching name, because && stops earlier
        // otherwise: with n = 1 the first match compares 1 with 0 and leaves n at 0, and the
        // second match is returned.
        if (wrapper != nullptr && std::string(ScriptingClassGetName(ScriptingObjectGetClass(wrapper))) == className &&
            n-- == 0)
            return &component;
    }
    return nullptr;
}

// Expected values are compared as managed references, so a test passes only when the query returns
// the very wrapper that belongs to the component.
ScriptingObjectPtr Wrapper(Object* object)
{
    return ScriptingWrapperFor(object);
}

// Copies a managed array of references into a vector, so that length, order and identity are
// compared in one step. The cast is unchecked: only the result of a query for several components
// may be passed, not that of a single one.
std::vector<ScriptingObjectPtr> Elements(ScriptingObjectPtr array)
{
    std::vector<ScriptingObjectPtr> out;
    auto* typed = reinterpret_cast<ScriptingArrayPtr>(array);
    for (size_t i = 0; i < GetScriptingArrayLength(typed); ++i)
        out.push_back(ScriptingArrayGetRef(typed, i));
    return out;
}

// Calls the native search directly, without going through managed code. A single query returns one
// wrapper or null, the others an array. Direction 0 searches the object and its children, 1 goes
// up through its parents.
ScriptingObjectPtr Query(GameObject* gameObject, ScriptingClassHandle klass, bool single, bool recursive,
                         bool includeInactive, int direction = 0)
{
    ComponentQuery query;
    query.gameObject = gameObject;
    query.type = TypeOfClass(klass);
    query.single = single;
    query.recursive = recursive;
    query.includeInactive = includeInactive;
    query.direction = direction;
    return FindComponentsByManagedType(query);
}

// Runs a static-style probe call with all objects first and the flags after them, so the managed
// method must declare its parameters in that order. An exception that leaves the method fails the
// test.
ScriptingObjectPtr CallProbe(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                             std::initializer_list<bool> flags = {})
{
    ScriptingInvocation invocation(kScripts, "", "QueryProbe", method);
    EXPECT_FALSE(invocation.method.IsNull()) << method;
    for (ScriptingObjectPtr object : objects)
        invocation.AddObject(object);
    for (bool flag : flags)
        invocation.AddBoolean(flag);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

// A managed type is itself an object, so it can be passed as an ordinary argument.
ScriptingObjectPtr AsObject(ScriptingTypePtr type)
{
    return reinterpret_cast<ScriptingObjectPtr>(type);
}

// Fetches the text of an exception that an earlier probe call met, so it has to be called after
// that one.
std::string TakeRaised()
{
    ScriptingInvocation invocation(kScripts, "", "QueryProbe", "TakeRaised");
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(invocation.Invoke())).c_str();
}

TEST(ComponentQueryLive, KindsMatchEngineClassesScriptsAndInterfaces)
{
    Scene scene;
    GameObject* object = scene.Make("Kinds", nullptr, {"QueryPlain", "QueryDerived", "QueryMarked", "QueryMarkedDerived"});
    Component* transform = TransformOf(object);
    // An interface: the engine Transform (its managed class implements it), then the scripts,
    // also the one that implements it only through its base.
    EXPECT_EQ(Elements(Query(object, EngineClass("IQueryMarker"), false, false, true)),
              (std::vector<ScriptingObjectPtr>{Wrapper(transform), Wrapper(ScriptOn(object, "QueryMarked")),
                                               Wrapper(ScriptOn(object, "QueryMarkedDerived"))}));
    // A base script class finds the derived script; an engine class uses the native type range.
    EXPECT_EQ(Query(object, ScriptClass("QueryBase"), true, false, true), Wrapper(ScriptOn(object, "QueryDerived")));
    // Four scripts are behaviours; the Transform is a component but not a behaviour, so it is not
    // counted.
    EXPECT_EQ(Elements(Query(object, EngineClass("Behaviour"), false, false, true)).size(), 4u);
    EXPECT_EQ(Query(object, EngineClass("Component"), true, false, true), Wrapper(transform));
    // A single query without a match gives null, not an empty array.
    EXPECT_EQ(Query(object, EngineClass("Camera"), true, false, true), nullptr);
    EXPECT_EQ(Elements(Query(object, ScriptClass("QueryMarkedBase"), false, false, true)),
              (std::vector<ScriptingObjectPtr>{Wrapper(ScriptOn(object, "QueryMarkedDerived"))}));

    // The fast path: QueryComponentByType's component for an engine class, else a typed search.
    EXPECT_EQ(GetComponentFastPath(*object, TypeOfClass(EngineClass("Transform"))), Wrapper(transform));
    EXPECT_EQ(GetComponentFastPath(*object, TypeOfClass(ScriptClass("QueryDerived"))),
              Wrapper(ScriptOn(object, "QueryDerived")));
    // The same lookup made from managed code, this time starting from a script component instead
    // of the game object.
    EXPECT_EQ(CallProbe("Fast", {Wrapper(ScriptOn(object, "QueryPlain")), AsObject(TypeOfClass(EngineClass("Transform")))}),
              Wrapper(transform));
}

TEST(ComponentQueryLive, ActivityRulesAndPreOrderOfTheSearches)
{
    Scene scene;
    GameObject* root = scene.Make("Root", nullptr, {"QueryPlain"});
    // Has no script of its own, so A1 is found only if the search goes on below an object without
    // a match.
    GameObject* a = scene.Make("A", root, {});
    GameObject* a1 = scene.Make("A1", a, {"QueryPlain"});
    GameObject* b = scene.Make("B", root, {"QueryPlain"});
    GameObject* hidden = scene.Make("Hidden", root, {"QueryPlain"});
    hidden->SetActive(false);
    ScriptingClassHandle plain = ScriptClass("QueryPlain");

    // Depth first, pre-order, in child order; an inactive child only when asked for.
    EXPECT_EQ(Elements(Query(root, plain, false, true, false)),
              (std::vector<ScriptingObjectPtr>{Wrapper(ScriptOn(root, "QueryPlain")), Wrapper(ScriptOn(a1, "QueryPlain")),
                                               Wrapper(ScriptOn(b, "QueryPlain"))}));
    EXPECT_EQ(Elements(Query(root, plain, false, true, true)).size(), 4u);
    EXPECT_EQ(Elements(CallProbe("InAllChildren", {ScriptingWrapperFor(root), AsObject(TypeOfClass(plain))}, {false})).size(),
              3u);

    // An inactive root is still searched itself when inactive objects are excluded.
    root->SetActive(false);
    EXPECT_EQ(CallProbe("InChildren", {ScriptingWrapperFor(root), AsObject(TypeOfClass(plain))}, {false}),
              Wrapper(ScriptOn(root, "QueryPlain")));
    // Made active again because the upward search below has to end at an active root.
    root->SetActive(true);

    // Upward: an inactive start is skipped and the search goes on with its parents.
    GameObject* below = scene.Make("BelowHidden", hidden, {"QueryPlain"});
    // The new object was not switched off itself, but its parent is inactive and that makes it
    // inactive in the hierarchy. Both are passed over and the root's script is the first match.
    EXPECT_EQ(CallProbe("InParent", {ScriptingWrapperFor(below), AsObject(TypeOfClass(plain))}),
              Wrapper(ScriptOn(root, "QueryPlain")));
    EXPECT_EQ(Query(below, plain, true, true, true, 1), Wrapper(ScriptOn(below, "QueryPlain")));
    // With inactive objects included the order is from the start upward: the object, its parent,
    // then the root.
    EXPECT_EQ(Elements(CallProbe("InAllParents", {ScriptingWrapperFor(below), AsObject(TypeOfClass(plain))}, {true})),
              (std::vector<ScriptingObjectPtr>{Wrapper(ScriptOn(below, "QueryPlain")),
                                               Wrapper(ScriptOn(hidden, "QueryPlain")),
                                               Wrapper(ScriptOn(root, "QueryPlain"))}));
}

TEST(ComponentQueryLive, ResultsAreArraysOfTheSearchedClassOrOfComponent)
{
    Scene scene;
    GameObject* object = scene.Make("Results", nullptr, {"QueryBase", "QueryDerived", "QueryPlain"});
    ScriptingObjectPtr self = ScriptingWrapperFor(object);

    // Typed: an array of the searched class; otherwise of "Component".
    ScriptingObjectPtr typed = CallProbe("AllTyped", {self});
    // Fatal, because the next lines read the class of this object.
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(ScriptingClassGetElementClass(ScriptingObjectGetClass(typed)), ScriptClass("QueryBase"));
    EXPECT_EQ(Elements(typed), (std::vector<ScriptingObjectPtr>{Wrapper(ScriptOn(object, "QueryBase")),
                                                                Wrapper(ScriptOn(object, "QueryDerived"))}));
    ScriptingObjectPtr untyped = CallProbe("All", {self, AsObject(TypeOfClass(ScriptClass("QueryBase")))});
    // Every element found is a QueryBase, yet the array is one of Component: a type passed as an
    // argument does not decide the element class.
    EXPECT_EQ(ScriptingClassGetElementClass(ScriptingObjectGetClass(untyped)), EngineClass("Component"));
    EXPECT_EQ(Elements(CallProbe("All", {self, AsObject(TypeOfClass(EngineClass("Camera")))})).size(), 0u);
}

TEST(ComponentQueryLive, AListKeepsALargerItemArrayAndANullTypeRaises)
{
    Scene scene;
    GameObject* object = scene.Make("List", nullptr, {"QueryBase", "QueryDerived"});
    ScriptingObjectPtr transform = Wrapper(TransformOf(object));
    // Built by hand because CallProbe passes only objects and booleans, and this method takes an
    // integer first.
    ScriptingInvocation make(kScripts, "", "QueryProbe", "ListWithCapacity");
    make.AddInt(5);
    make.AddObject(transform);
    ScriptingObjectPtr list = make.Invoke();
    ASSERT_NE(list, nullptr);
    ManagedList before(list);
    ScriptingArrayPtr items = before.GetArray();
    // Copied before the call, since filling the list changes it.
    const int32_t version = before.GetVersion();
    ASSERT_EQ(GetScriptingArrayLength(items), 5u);
    CallProbe("Fill", {transform, AsObject(TypeOfClass(ScriptClass("QueryBase"))), list});
    ManagedList after(list);
    // Two components fit into the five slots, so the item array must be reused, not replaced.
    EXPECT_EQ(after.GetArray(), items);
    EXPECT_EQ(after.GetSize(), 2);
    // One fill counts as one change, however many items it writes.
    EXPECT_EQ(after.GetVersion(), version + 1);
    EXPECT_EQ(ScriptingArrayGetRef(items, 0), Wrapper(ScriptOn(object, "QueryBase")));
    EXPECT_EQ(ScriptingArrayGetRef(items, 1), Wrapper(ScriptOn(object, "QueryDerived")));
    // The slots after the two results must be null, so the list keeps no reference beyond its
    // size.
    for (size_t i = 2; i < 5; ++i)
        EXPECT_EQ(ScriptingArrayGetRef(items, i), nullptr) << i;
    // More found than the items hold: a new array of exactly that length.
    CallProbe("Fill", {transform, AsObject(TypeOfClass(EngineClass("Component"))), list});
    // Transform, QueryBase and QueryDerived make three, which still fit, so the length stays 5.
    EXPECT_EQ(GetScriptingArrayLength(ManagedList(list).GetArray()), 5u);
    // The same script may be added repeatedly and each copy counts: 3 + 4 = 7 components, more
    // than the 5 slots, which forces the new array.
    for (const char* name : {"QueryPlain", "QueryPlain", "QueryPlain", "QueryPlain"})
    {
        core::string error;
        AddComponentByName(*object, name, &error);
    }
    CallProbe("Fill", {transform, AsObject(TypeOfClass(EngineClass("Component"))), list});
    EXPECT_EQ(GetScriptingArrayLength(ManagedList(list).GetArray()), 7u);
    EXPECT_EQ(ManagedList(list).GetSize(), 7);

    // A null type raises in the calling script.
    EXPECT_EQ(CallProbe("First", {ScriptingWrapperFor(object), nullptr}), nullptr);
    // CallProbe saw no exception, so the probe caught it on the managed side and kept its text for
    // this call.
    EXPECT_EQ(TakeRaised(), "System.ArgumentException: Type cannot be null.");
}
} // namespace
