#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/ScriptingHostTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class MonoBehaviourTest : public ::testing::Test, protected TestObjectOwner
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    void TearDown() override { DeleteTestObjects(); }
    FakeScriptingHost m_Host;
};

TEST_F(MonoBehaviourTest, JoinsTheManagersOfItsMethodsUnderItsScriptsOrder)
{
    ScriptingClass* klass = m_Host.MakeScriptClass("Mover");
    klass->methods[kScriptMethodUpdate] = true;
    klass->methods[kScriptMethodLateUpdate] = true;
    MonoScript* script = GetScriptForClass(klass);
    ASSERT_NE(script, nullptr);
    EXPECT_STREQ(script->GetName(), "Mover");
    EXPECT_EQ(script->GetScriptCheckCode(), kScriptUsable);
    script->SetExecutionOrder(100);

    // Orders the behaviour against a native one under -1.
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    m_Objects.push_back(behaviour);
    behaviour->SetScript(script->GetInstanceID());
    EXPECT_EQ(behaviour->GetScriptingClass(), klass);
    EXPECT_STREQ(behaviour->GetScriptClassName(), "Mover");

    GameObject* go = MakeNamedGameObject("Owner");
    go->Activate();
    go->AttachComponent(*behaviour);
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_TRUE(behaviour->GetUpdateNode().IsInList());
    EXPECT_FALSE(behaviour->GetFixedUpdateNode().IsInList());
    EXPECT_TRUE(behaviour->GetLateUpdateNode().IsInList());

    behaviour->SetEnabled(false);
    EXPECT_FALSE(behaviour->GetUpdateNode().IsInList());
    EXPECT_FALSE(behaviour->GetLateUpdateNode().IsInList());
    DeleteTestObjects();
}

TEST_F(MonoBehaviourTest, AScriptIsMadeOnceAndFoundByName)
{
    ScriptingClass* klass = m_Host.MakeScriptClass("Lazy", nullptr, false);
    EXPECT_EQ(GetScriptForClass(klass), nullptr);
    EXPECT_EQ(FindScriptForClassName("Lazy"), nullptr);
    MonoScript* script = CreateScriptForClass(klass);
    ASSERT_NE(script, nullptr);
    EXPECT_NE(script->GetInstanceID(), 0);
    EXPECT_EQ(GetScriptForClass(klass), script);
    EXPECT_EQ(FindScriptForClassName("Lazy"), script);
    EXPECT_EQ(CreateScriptForClass(nullptr), nullptr);
}
} // namespace
