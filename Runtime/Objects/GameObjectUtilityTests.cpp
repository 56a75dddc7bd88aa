/*
 * Exercises adding, creating, announcing and removing components on game objects, using stub
 * component classes, a fake scripting host and a captured log. Most tests build objects through
 * the fixture, add classes by name or by scripting type, then compare the component list or the
 * exact refusal text. The order of that list is part of what is checked, because a required class
 * has to stand before the class that needs it. The fixture dismantles the objects in its list in
 * reverse order of creation, so an object made by another route has to be put on that list or
 * destroyed by the test itself.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/ComponentStubsTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Bindings/GameObjectBindings.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/ScriptingHostTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class AddComponentTest : public ::testing::Test
{
protected:
    // The members below are constructed before this runs, so the fake host already exists when the
    // object model is initialised.
    void SetUp() override { EnsureObjectModelInitialized(); }
    // The list is not emptied here, so a test that calls this by hand must clear m_GameObjects
    // before the framework calls it again.
    void TearDown() override
    {
        // Children first, so that no transform outlives its parent's links.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            Destroy(*it);
    }

    // A null first ends the list of names at once and gives an object with no components, not even
    // a Transform.
    GameObject* NewObject(const char* name, const char* first = "Transform")
    {
        GameObject* go = CreateGameObjectWithComponents(name, first, nullptr);
        m_GameObjects.push_back(go);
        return go;
    }
    // Takes components off one at a time without asking CanRemoveComponent, which would refuse the
    // Transform. Going from the last to the first removes a dependent class before the requirement
    // planned ahead of it.
    static void Destroy(GameObject* go)
    {
        while (go->GetComponentCount() > 0)
        {
            Component* component = &go->GetComponentAtIndex(go->GetComponentCount() - 1);
            // The cast also matches a RectTransform. Detaching first keeps the parent from holding
            // a link to a deleted child.
            if (Transform* transform = dynamic_cast<Transform*>(component))
                transform->SetParent(nullptr, Transform::kLocalPositionStays);
            // The pointer was taken above, so the component can leave the list before it is
            // deleted; the other order would leave the list pointing at a dead object.
            go->RemoveComponentAtIndex(go->GetComponentCount() - 1);
            DeleteObjectImmediate(component);
        }
        DeleteObjectImmediate(go);
    }
    // Keeps the order of the component list and copies the names into strings, so that comparisons
    // look at the text and not at pointers.
    static std::vector<std::string> ClassNames(const GameObject& go)
    {
        std::vector<std::string> names;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            names.push_back(go.GetComponentAtIndex(i).GetClassName());
        return names;
    }
    static Component* Add(GameObject& go, const char* name, core::string* error = nullptr)
    {
        return AddComponentByName(go, name, error);
    }

    // Members are destroyed only after TearDown, so the host and the log capture are still there
    // while the game objects are taken apart.
    FakeScriptingHost m_Host;
    LogCapture m_Log;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(AddComponentTest, RequiredClassesArePlannedFirst)
{
    GameObject* go = NewObject("Text");
    Component* text = Add(*go, "TextMesh");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetClassName(), "TextMesh");
    // The Transform was there already and is not added twice; only MeshRenderer is planned ahead
    // of TextMesh, which gives three components.
    EXPECT_EQ(ClassNames(*go), (std::vector<std::string>{"Transform", "MeshRenderer", "TextMesh"}));

    // Transform is planned too: a joint on a bare object brings its Transform and Rigidbody2D.
    GameObject* bare = NewObject("Bare", nullptr);
    ASSERT_EQ(bare->GetComponentCount(), 0);
    ASSERT_NE(Add(*bare, "HingeJoint2D"), nullptr);
    EXPECT_EQ(ClassNames(*bare), (std::vector<std::string>{"Transform", "Rigidbody2D", "HingeJoint2D"}));
}

// Planning cannot pick between several concrete classes, so an unmet abstract requirement is
// refused with the candidates listed instead of being filled automatically.
TEST_F(AddComponentTest, AnAbstractRequirementNamesItsConcreteClasses)
{
    GameObject* go = NewObject("Speaker");
    core::string error;
    EXPECT_EQ(Add(*go, "AudioLowPassFilter", &error), nullptr);
    EXPECT_EQ(error,
              "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to "
              "the game object 'Speaker' first.");
    EXPECT_EQ(go->GetComponentCount(), 1);

    // One concrete candidate is enough: with an AudioSource present, the same request that failed
    // above is accepted.
    ASSERT_NE(Add(*go, "AudioSource"), nullptr);
    EXPECT_NE(Add(*go, "AudioLowPassFilter"), nullptr);
}

TEST_F(AddComponentTest, RefusalsLeaveTheGameObjectUnchanged)
{
    struct Case
    {
        // Added in this order on top of the Transform that each object starts with. That is why
        // the Transform case is refused with an empty list.
        std::vector<const char*> existing;
        const char* added;
        const char* error; // null: accepted
    };
    // The text shows which rule refused. A second Rigidbody is "already added", while a second
    // AreaEffector2D is reported as a conflict with the first. The error names the class that met
    // the conflict: beside a MeshFilter it is TextMesh itself, beside a SpriteRenderer it is the
    // MeshRenderer that TextMesh requires.
    const Case cases[] = {
        {{"Rigidbody2D"},
         "BoxCollider",
         "Can't add component 'BoxCollider' to Obj because it conflicts with the existing 'Rigidbody2D' "
         "derived "
         "component!"},
        {{"BoxCollider"}, "BoxCollider", nullptr},
        {{"Rigidbody"},
         "Rigidbody",
         "Can't add component 'Rigidbody' to Obj because such a component is already added to the game "
         "object!"},
        {{"AreaEffector2D"},
         "PointEffector2D",
         "Can't add component 'PointEffector2D' to Obj because it conflicts with the existing "
         "'AreaEffector2D' "
         "derived component!"},
        {{"AreaEffector2D"},
         "AreaEffector2D",
         "Can't add component 'AreaEffector2D' to Obj because it conflicts with the existing "
         "'AreaEffector2D' "
         "derived component!"},
        {{},
         "Collider",
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is "
         "derived "
         "from 'Collider' instead."},
        {{}, "GameObject", "Can't add component because 'GameObject' is not derived from Component."},
        {{}, "Nope", "Can't add component because class 'Nope' doesn't exist!"},
        {{},
         "Transform",
         "Can't add component 'Transform' to Obj because such a component is already added to the game "
         "object!"},
        // A required class that conflicts with what is there refuses the whole request.
        {{"MeshFilter"},
         "TextMesh",
         "Can't add component 'TextMesh' to Obj because it conflicts with the existing 'MeshFilter' derived "
         "component!"},
        {{"SpriteRenderer"},
         "TextMesh",
         "Can't add component 'MeshRenderer' to Obj because it conflicts with the existing 'SpriteRenderer' "
         "derived "
         "component!"},
    };
    for (const Case& c : cases)
    {
        // A new object for each case keeps earlier additions from influencing later ones. The name
        // has to stay "Obj", since the expected messages contain it.
        GameObject* go = NewObject("Obj");
        for (const char* name : c.existing)
            ASSERT_NE(Add(*go, name), nullptr) << name;
        // Taken after the existing components are in place. For the Rigidbody2D case it is 2,
        // Transform and Rigidbody2D, and must still be 2 after the refusal.
        const int before = go->GetComponentCount();
        core::string error;
        Component* added = Add(*go, c.added, &error);
        if (c.error == nullptr)
        {
            EXPECT_NE(added, nullptr) << c.added;
            EXPECT_EQ(go->GetComponentCount(), before + 1);
        }
        else
        {
            EXPECT_EQ(added, nullptr) << c.added;
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(go->GetComponentCount(), before) << c.added;
        }
    }
    EXPECT_EQ(m_Log.Count(), 0u); // planning never logs
}

// The vectors are compared element by element, so the order of the table entries is pinned as well
// as their content. An id without rules, such as 5000, gives an empty list.
TEST_F(AddComponentTest, TablesListRulesForTheClassAndItsDescendants)
{
    EXPECT_EQ(GetRequiredComponents(102), (std::vector<int32_t>{4, 23}));
    EXPECT_EQ(GetRequiredComponents(233), (std::vector<int32_t>{4, 50})); // inherited from Joint2D
    EXPECT_EQ(GetConflictingComponents(249), (std::vector<int32_t>{54, 56, 248}));
    EXPECT_TRUE(GetRequiredComponents(5000).empty());
    EXPECT_TRUE(IsMultipleComponentAllowed(65));
    EXPECT_FALSE(IsMultipleComponentAllowed(56));
}

TEST_F(AddComponentTest, ByNamePrefixAndAddingFromScripts)
{
    GameObject* a = NewObject("A");
    GameObject* b = NewObject("B");
    Component* viaPrefix = Add(*a, "NimboEngine.Rigidbody");
    Component* plain = Add(*b, "Rigidbody");
    ASSERT_NE(viaPrefix, nullptr);
    ASSERT_NE(plain, nullptr);
    // Comparing type records shows that both spellings reached the same class, which equal names
    // alone would not prove.
    EXPECT_EQ(viaPrefix->GetTypeRecord(), plain->GetTypeRecord());
    EXPECT_EQ(viaPrefix->GetTypeRecord(), GetStubComponentType(54));

    // The scripting entry logs its refusals as plain log lines with the game object as context.
    EXPECT_EQ(AddComponentInternal(*a, "Nope"), nullptr);
    // A count of one also shows that the two successful additions above logged nothing.
    ASSERT_EQ(m_Log.Count(), 1u);
    EXPECT_EQ(m_Log.Entries()[0].text, "Can't add component because class 'Nope' doesn't exist!");
    EXPECT_EQ(m_Log.Entries()[0].type, LogType_Log);
}

TEST_F(AddComponentTest, CreateGameObjectFromScriptHasATransform)
{
    // A null name selects the default name checked below.
    GameObject* go = CreateGameObjectForScript(nullptr);
    ASSERT_NE(go, nullptr);
    // The script entry bypasses NewObject, so the object is put on the fixture's list by hand to
    // be destroyed in TearDown.
    m_GameObjects.push_back(go);
    EXPECT_STREQ(go->GetName(), "New Game Object");
    EXPECT_TRUE(go->IsActive());
    EXPECT_EQ(ClassNames(*go), std::vector<std::string>{"Transform"});

    FakeStringRuntime strings;
    GameObject* named = CreateGameObjectForScript("Named");
    ASSERT_NE(named, nullptr);
    m_GameObjects.push_back(named);
    EXPECT_STREQ(named->GetName(), "Named");
    FakeManagedString body{u"NimboEngine.Rigidbody"};
    // The binding takes and returns managed wrappers, so the result is converted back to its
    // native component before its type is compared.
    ScriptingObjectPtr added = GameObjectBindings::AddComponentInternal(ScriptingWrapperFor(named),
                                                                        ICallString{ManagedString(body)});
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(ScriptingObjectToNative<Component>(added)->GetTypeRecord(), GetStubComponentType(54));

    // The arguments after the name are the activation flag, the hide flags and then the class
    // names up to the null.
    GameObject* hidden =
        CreateGameObject("Hidden", false, 1, "Transform", "Rigidbody", "Nope", "Camera", nullptr);
    m_GameObjects.push_back(hidden);
    EXPECT_FALSE(hidden->IsSelfActive());
    EXPECT_EQ(hidden->GetHideFlags(), 1u);
    // Index 1 is the Rigidbody, which shows that the hide flags reach the added components as well
    // as the game object.
    EXPECT_EQ(hidden->GetComponentAtIndex(1).GetHideFlags(), 1u);
    EXPECT_EQ(ClassNames(*hidden), (std::vector<std::string>{"Transform", "Rigidbody", "Camera"}));
    ASSERT_EQ(m_Log.Count(), 1u); // the unknown name is logged and the rest still added
    // An unknown name in a creation list is logged as an error, whereas the scripting entry logs
    // the same kind of failure as a plain line.
    EXPECT_EQ(m_Log.Entries()[0].type, LogType_Error);
}

// Each of the three unusable types gets its own message and a null result, and the object keeps
// just its Transform.
TEST_F(AddComponentTest, AddComponentWithTypeRefusesMonoBehaviourItselfAndForeignTypes)
{
    GameObject* go = NewObject("Typed");
    ScriptingObjectPtr self = ScriptingWrapperFor(go);
    EXPECT_EQ(GameObjectBindings::Internal_AddComponentWithType(self, m_Host.TypeFor(m_Host.monoBehaviour)),
              nullptr);
    EXPECT_EQ(GameObjectBindings::Internal_AddComponentWithType(self, m_Host.TypeFor(nullptr)), nullptr);
    ScriptingClass* foreign = m_Host.MakeScriptClass("Helper", nullptr, false);
    foreign->parent = nullptr; // a plain managed class
    EXPECT_EQ(GameObjectBindings::Internal_AddComponentWithType(self, m_Host.TypeFor(foreign)), nullptr);
    const std::vector<LogCapture::Entry> entries = m_Log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text,
              "AddComponent with MonoBehaviour is not allowed. Create a class that derives from "
              "MonoBehaviour and add it instead.");
    EXPECT_EQ(entries[0].type, LogType_Error);
    EXPECT_EQ(entries[1].text, "AddComponent asking for invalid type");
    EXPECT_EQ(entries[2].text, "AddComponent asking for \"Helper\" which is not a Nimbo engine type.");
    EXPECT_EQ(entries[2].type, LogType_Warning);
    EXPECT_EQ(go->GetComponentCount(), 1);

    // The same entry accepts an engine class, so the refusals above came from the types passed and
    // not from the way the call was made.
    ScriptingObjectPtr body = GameObjectBindings::Internal_AddComponentWithType(
        self, m_Host.TypeFor(m_Host.MakeEngineClass(GetStubComponentType(54), nullptr)));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(ScriptingObjectToNative<Component>(body)->GetTypeRecord(), GetStubComponentType(54));
}

TEST_F(AddComponentTest, ScriptsGetTheirScriptRequirementsAndOneInstanceRule)
{
    GameObject* go = NewObject("Player");
    ScriptingObjectPtr self = ScriptingWrapperFor(go);
    ScriptingClass* rigidbody = m_Host.MakeEngineClass(GetStubComponentType(54), nullptr);
    ScriptingClass* base = m_Host.MakeScriptClass("Controller", nullptr, false);
    // The flag is set on the base class only. Walker inherits the limit, which the two refusals
    // further down depend on.
    base->disallowMultiple = true;
    ScriptingClass* walker = m_Host.MakeScriptClass("Walker", base, false);
    walker->hasRequiredTypes = true;
    // The null entry has to be passed over without stopping the search, so that the Rigidbody
    // behind it is still planned.
    walker->required = {nullptr, rigidbody};

    // No script yet: one is made for the class, and the required Rigidbody comes first.
    ScriptingObjectPtr added =
        GameObjectBindings::Internal_AddComponentWithType(self, m_Host.TypeFor(walker));
    ASSERT_NE(added, nullptr);
    MonoBehaviour* behaviour = ScriptingObjectToNative<MonoBehaviour>(added);
    EXPECT_EQ(behaviour->GetScriptingClass(), walker);
    ASSERT_NE(GetScriptForClass(walker), nullptr);
    EXPECT_EQ(behaviour->GetScript(), GetScriptForClass(walker));
    // A script component reports the native class name MonoBehaviour; its own class name appears
    // only in the display name checked next.
    EXPECT_EQ(ClassNames(*go), (std::vector<std::string>{"Transform", "Rigidbody", "MonoBehaviour"}));
    EXPECT_EQ(GetComponentDisplayName(*behaviour), "Walker (Script)");

    core::string error;
    // Script components share class id 114, so the script class passed beside it decides which one
    // is meant. The limit holds across the hierarchy: a second Walker is refused, and so is a
    // plain Controller, because the Walker present already counts as one. Both messages end with
    // Controller, the class that carries the flag.
    EXPECT_EQ(AddComponentWithChecks(*go, 114, walker, &error), nullptr);
    EXPECT_EQ(error,
              "Can't add 'Walker' to Player because a 'Walker' is already added to the game object!\nA "
              "GameObject can only contain one 'Controller' component.");
    EXPECT_EQ(AddComponentWithChecks(*go, 114, base, &error), nullptr);
    EXPECT_EQ(error,
              "Can't add 'Controller' to Player because a 'Walker' is already added to the game object!\nA "
              "GameObject can only contain one 'Controller' component.");

    // The script depends on the Rigidbody it required.
    EXPECT_FALSE(CanRemoveComponent(go->GetComponentAtIndex(1), -1, &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because Walker (Script) depends on it");
    // Nothing on the object requires the script, so it may go while the Rigidbody may not.
    EXPECT_TRUE(CanRemoveComponent(*behaviour, -1, &error));
}

TEST_F(AddComponentTest, ScriptCheckCodesRefuseWithTheirMessage)
{
    struct Case
    {
        int32_t code;
        bool editor;
        const char* error;
    };
    // kScriptNotCompiled appears twice because its message depends on the editor flag: the
    // "Editor" folder text when it is set, the unfinished compilation text when it is not.
    const Case cases[] = {
        {kScriptFileNameMismatch, true,
         "Can't add script behaviour S. The scripts file name does not match the name of the class defined "
         "in the "
         "script!"},
        {kScriptNotCompiled, true,
         "Can't add script behaviour S because it is an editor script. To attach a script it needs to be "
         "outside the "
         "'Editor' folder."},
        {kScriptNotCompiled, false,
         "Script S has not finished compilation yet. Please wait until compilation of the script has "
         "finished and "
         "try again."},
        {kScriptAbstract, false, "Can't add script behaviour S. The script class can't be abstract!"},
        {kScriptInterface, false, "Can't add script behaviour S. The script can't be an interface!"},
        {kScriptGeneric, false, "Can't add script behaviour S. Generic MonoBehaviours are not supported!"},
        {-2, false, "Can't add script behaviour S. The script needs to derive from MonoBehaviour!"},
    };
    // One object and one script serve all cases. This works because a refusal adds nothing and
    // each round overwrites both the code and the editor flag.
    GameObject* go = NewObject("Obj");
    ScriptingClass* klass = m_Host.MakeScriptClass("S");
    MonoScript* script = GetScriptForClass(klass);
    for (const Case& c : cases)
    {
        FakeScriptingHost::SetScriptType(*script, c.code);
        script->SetEditorScript(c.editor);
        core::string error;
        EXPECT_EQ(AddComponentByName(*go, "S", &error), nullptr) << c.code;
        EXPECT_EQ(error, c.error);
    }
    // Only the code changes here; the last case left the editor flag false. The additions that
    // follow therefore show that the code alone was blocking the script.
    FakeScriptingHost::SetScriptType(*script, kScriptUsable);
    EXPECT_NE(AddComponentByName(*go, "S", nullptr), nullptr);
    EXPECT_NE(AddComponentByName(*go, "S", nullptr), nullptr); // scripts may repeat
}

TEST_F(AddComponentTest, RemovalChecks)
{
    GameObject* go = NewObject("Text");
    // Leaves Transform, MeshRenderer and TextMesh at indices 0, 1 and 2, which the lookups below
    // rely on.
    ASSERT_NE(Add(*go, "TextMesh"), nullptr);
    Component& transform = go->GetComponentAtIndex(0);
    Component& renderer = go->GetComponentAtIndex(1);
    core::string error;
    EXPECT_FALSE(CanRemoveComponent(renderer, -1, &error));
    EXPECT_EQ(error, "Can't remove MeshRenderer because TextMesh depends on it");
    // TextMesh requires the Transform too, yet the reason given is the special one for transforms
    // and not the dependency message.
    EXPECT_FALSE(CanRemoveComponent(transform, -1, &error));
    EXPECT_EQ(
        error,
        "Can't destroy Transform component of 'Text'. If you want to destroy the game object, please "
        "call 'Destroy' on the game object instead. Destroying the transform component is not allowed.");
    EXPECT_TRUE(CanRemoveComponent(go->GetComponentAtIndex(2), -1, &error));
    // The string still held the previous refusal, so an empty value shows that a successful check
    // clears it.
    EXPECT_EQ(error, "");

    // A second renderer of the same kind keeps the requirement met.
    ASSERT_NE(AddComponentUnchecked(*go, 23), nullptr);
    EXPECT_TRUE(CanRemoveComponent(renderer, -1, &error));

    // This component belongs to no game object, so TearDown will not reach it and the test deletes
    // it itself.
    Component* detached = CreateComponentOfClass(23, nullptr);
    ASSERT_NE(detached, nullptr);
    // The marker proves that refusing a detached component writes no reason. A caller can
    // therefore get false without a new message.
    error = "untouched";
    EXPECT_FALSE(CanRemoveComponent(*detached, -1, &error));
    EXPECT_EQ(error, "untouched");
    DeleteObjectImmediate(detached);
}

TEST_F(AddComponentTest, CreationFailureNamesTheClass)
{
    core::string error;
    EXPECT_EQ(CreateComponentOfClass(56, &error), nullptr);
    // The id is printed as eight hexadecimal digits: 56 is 3 * 16 + 8, hence 0x00000038.
    EXPECT_EQ(error, "Failure to create component of type 'Collider' (0x00000038)");
}

TEST_F(AddComponentTest, ComponentsInChildrenSkipInactiveObjectsUnlessAsked)
{
    GameObject* parent = NewObject("Parent");
    GameObject* child = NewObject("Child");
    GameObject* grandchild = NewObject("Grandchild");
    static_cast<Transform&>(child->GetComponentAtIndex(0))
        .SetParent(&static_cast<Transform&>(parent->GetComponentAtIndex(0)), Transform::kLocalPositionStays);
    static_cast<Transform&>(grandchild->GetComponentAtIndex(0))
        .SetParent(&static_cast<Transform&>(child->GetComponentAtIndex(0)), Transform::kLocalPositionStays);
    Component* body = Add(*parent, "Rigidbody");
    Component* camera = Add(*grandchild, "Camera");
    // Only the middle object is switched off, but the Camera on Grandchild lies below it and has
    // to disappear from the first search as well.
    child->Deactivate(0);

    dynamic_array<Component*> found(kMemTempAlloc);
    parent->GetComponentsInChildren(false, *TypeOf<Component>(), found);
    EXPECT_EQ(std::vector<Component*>(found.begin(), found.end()),
              (std::vector<Component*>{&parent->GetComponentAtIndex(0), body}));
    found.clear();
    // Passing true brings the inactive branch back. The Behaviour filter then leaves only the
    // Camera, so the Transforms and the Rigidbody do not count as behaviours.
    parent->GetComponentsInChildren(true, *TypeOf<Behaviour>(), found);
    EXPECT_EQ(std::vector<Component*>(found.begin(), found.end()), std::vector<Component*>{camera});
}

TEST_F(AddComponentTest, ConsistencyAddsAMissingTransformAtTheFront)
{
    GameObject* go = NewObject("Loaded", "AreaEffector2D");
    // Confirms the starting point: creating from this name did not bring a Transform along, so the
    // consistency check has something to repair.
    ASSERT_EQ(ClassNames(*go), std::vector<std::string>{"AreaEffector2D"});
    go->CheckConsistency();
    // The repaired Transform goes to index 0 instead of the end, the place where these tests look
    // for it.
    EXPECT_EQ(ClassNames(*go), (std::vector<std::string>{"Transform", "AreaEffector2D"}));
    ASSERT_EQ(m_Log.Count(), 1u);
    EXPECT_EQ(m_Log.Entries()[0].text, "Transform component could not be found on game object. Adding one!");
}

TEST_F(AddComponentTest, ConsistencyMergesTwoTransformsKeepingTheChildren)
{
    GameObject* go = NewObject("Twin");
    Transform* keeper = static_cast<Transform*>(&go->GetComponentAtIndex(0));
    Transform* second = static_cast<Transform*>(CreateComponentOfClass(4, nullptr));
    // Attached directly, because the checked route refuses a second Transform.
    go->AttachComponent(*second);
    GameObject* child = NewObject("Child");
    Transform* childTransform = static_cast<Transform*>(&child->GetComponentAtIndex(0));
    // The child hangs on the Transform that will be merged away, so the merge has to move it to
    // the survivor.
    childTransform->SetParent(second, Transform::kLocalPositionStays);

    go->CheckConsistency();
    EXPECT_EQ(ClassNames(*go), std::vector<std::string>{"Transform"});
    // Compares the pointer, since the class list would look the same if the second Transform had
    // survived instead.
    EXPECT_EQ(&go->GetComponentAtIndex(0), keeper);
    EXPECT_EQ(childTransform->GetParent(), keeper);
    ASSERT_EQ(keeper->GetChildrenCount(), 1);
    EXPECT_EQ(Transform::Find(keeper, "Child", false), childTransform);
    EXPECT_EQ(m_Log.CountContaining("GameObject has multiple Transform components! Merged into single one."),
              1u);
}
} // namespace

namespace
{
TEST_F(AddComponentTest, ARectTransformReplacesTheTransformAndKeepsItsPlace)
{
    GameObject* parent = NewObject("Parent");
    GameObject* go = NewObject("Panel");
    GameObject* child = NewObject("Child");
    Transform* parentTransform = static_cast<Transform*>(&parent->GetComponentAtIndex(0));
    Transform* old = static_cast<Transform*>(&go->GetComponentAtIndex(0));
    Transform* childTransform = static_cast<Transform*>(&child->GetComponentAtIndex(0));
    old->SetParent(parentTransform, Transform::kLocalPositionStays);
    childTransform->SetParent(old, Transform::kLocalPositionStays);
    // Set after parenting, so it is a position relative to Parent and must come through the
    // replacement unchanged.
    old->SetLocalPosition(Vector3f(1, 2, 3));
    // A component after the Transform shows that the replacement takes over index 0 and is not
    // appended to the end.
    ASSERT_NE(Add(*go, "AreaEffector2D"), nullptr);

    // Canvas plans the RectTransform it requires; the new kind wins over the Transform.
    Component* canvas = Add(*go, "Canvas");
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(ClassNames(*go), (std::vector<std::string>{"RectTransform", "AreaEffector2D", "Canvas"}));
    // Fetched again because the component at index 0 is now a different object; old is not used
    // after the replacement.
    Transform* rect = static_cast<Transform*>(&go->GetComponentAtIndex(0));
    EXPECT_EQ(rect->GetParent(), parentTransform);
    // A count of one means the new transform took over the old one's link; a leftover or doubled
    // link would give two.
    ASSERT_EQ(parentTransform->GetChildrenCount(), 1);
    EXPECT_EQ(&parentTransform->GetChild(0), rect);
    EXPECT_EQ(childTransform->GetParent(), rect);
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(1, 2, 3));
    // The layout reproduces the kept position instead of pulling it to the default anchoring.
    EXPECT_EQ(static_cast<RectTransform*>(rect)->GetAnchoredPosition(), Vector2f(1, 2));
    EXPECT_EQ(Transform::Find(parentTransform, "Panel/Child", false), childTransform);

    // The RectTransform counts as the one Transform.
    core::string error;
    // Class 4 is Transform. The RectTransform present derives from it, so the one-instance rule
    // refuses the request.
    EXPECT_EQ(AddComponentWithChecks(*go, 4, nullptr, &error), nullptr);
    EXPECT_EQ(error,
              "Can't add component 'Transform' to Panel because such a component is already added to the "
              "game object!");
}
} // namespace

namespace
{
TEST_F(AddComponentTest, AReplacedChildTransformStaysOutOfTheSceneRoots)
{
    CreateSceneManager();
    Scene* scene = GetSceneManager()->CreateScene();
    // The scene has to be active before the objects are created, because new objects are counted
    // among its roots: two here, then one once Child has a parent.
    ASSERT_TRUE(GetSceneManager()->SetActiveScene(scene));
    GameObject* parent = NewObject("Parent");
    GameObject* child = NewObject("Child");
    ASSERT_EQ(scene->GetRootCount(), 2);
    static_cast<Transform&>(child->GetComponentAtIndex(0))
        .SetParent(&static_cast<Transform&>(parent->GetComponentAtIndex(0)), Transform::kLocalPositionStays);
    ASSERT_EQ(scene->GetRootCount(), 1);

    ASSERT_NE(Add(*child, "Canvas"), nullptr);
    Transform& rect = static_cast<Transform&>(child->GetComponentAtIndex(0));
    EXPECT_EQ(rect.GetTypeRecord(), TypeOf<RectTransform>());
    EXPECT_EQ(rect.GetParent(), &parent->GetComponentAtIndex(0));
    // The replacement is a new transform. Had it been entered as a root before taking over the
    // parent, the count would be two.
    EXPECT_EQ(scene->GetRootCount(), 1);
    EXPECT_FALSE(rect.GetSceneRootNodeInternal().IsInList());

    // The objects have to go while the scene manager still exists. The framework calls TearDown
    // again after the test, and clearing the list keeps that call from destroying them twice.
    TearDown();
    m_GameObjects.clear();
    DestroySceneManager();
}
} // namespace

namespace
{
// Pairs of receiver and added component. It is shared by the whole file because the callback is a
// plain function with no place for state, so a test clears it before recording.
std::vector<std::pair<Object*, Object*>> s_DidAdd;
void RecordDidAdd(Object* receiver, int, MessageData& data)
{
    s_DidAdd.emplace_back(receiver, data.GetData<Object*>());
}
} // namespace

// Every component already on the game object hears of the newcomer, which is already attached.
TEST_F(AddComponentTest, AddedComponentIsAnnouncedToTheGameObject)
{
    MessageHandler handler;
    handler.Initialize(GetTypeRegistry(), TypeOf<Object>());
    // Registered for Transform only, so other receivers leave no record.
    handler.RegisterMessageCallback(*TypeOf<Transform>(), kOnDidAddComponent, &RecordDidAdd,
                                    kOnDidAddComponent.parameterType);
    handler.ResolveCallbacks();
    MessageHandler* previous = SetMessageHandlerForTests(&handler);
    s_DidAdd.clear();

    GameObject* go = NewObject("Body");
    // The Transform heard of itself.
    ASSERT_EQ(s_DidAdd.size(), 1u);
    EXPECT_EQ(s_DidAdd[0].second, &go->GetComponentAtIndex(0));
    // Drops the Transform's announcement of itself, so that the next count concerns the Rigidbody
    // alone.
    s_DidAdd.clear();
    Component* body = Add(*go, "Rigidbody");
    SetMessageHandlerForTests(previous);
    ASSERT_NE(body, nullptr);
    // One record although two components are attached: the Rigidbody has no callback in this
    // handler, and the Transform is the receiver.
    ASSERT_EQ(s_DidAdd.size(), 1u);
    EXPECT_EQ(s_DidAdd[0].first, &go->GetComponentAtIndex(0));
    EXPECT_EQ(s_DidAdd[0].second, body);
}

// The climb starts at the game object itself, takes subclasses unless asked for the exact class,
// and answers null past the root.
TEST(FindComponentInParents, ClimbsFromTheObjectThroughItsParents)
{
    EnsureObjectModelInitialized();
    GameObject* root = CreateGameObject("Root", false, 0, "RectTransform", nullptr);
    GameObject* child = CreateGameObject("Child", false, 0, "Transform", nullptr);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(child, nullptr);
    Transform* rootTransform = static_cast<Transform*>(root->FindTransform());
    Transform* childTransform = static_cast<Transform*>(child->FindTransform());
    ASSERT_TRUE(childTransform->SetParent(rootTransform, Transform::kLocalPositionStays));

    // The RectTransform on the root would also match class 4, but the object's own Transform is
    // reached first.
    EXPECT_EQ(FindComponentInParents(*child, 4), childTransform);
    EXPECT_EQ(FindComponentExactInParents(*child, 224), rootTransform);
    EXPECT_EQ(FindComponentInParents(*child, 224), rootTransform);
    // The root's RectTransform is a Transform by inheritance only, so the exact search rejects it
    // and there is no parent left to try.
    EXPECT_EQ(FindComponentExactInParents(*root, 4), nullptr);
    EXPECT_EQ(FindComponentInParents(*child, 8), nullptr);
    // An id that matches no class gives null just like a class that is merely absent.
    EXPECT_EQ(FindComponentInParents(*child, 99999), nullptr);
    DestroyObjectChecked(root, true);
}
