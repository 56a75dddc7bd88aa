// The dialog of a pending user-authorization request is a game object: the object model makes it.
#include "Runtime/Objects/UserAuthorization.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/ScriptingHostTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kWebCam = 1;

// The state outlives a single test, so the fixture resets it before and after each one.
class UserAuthorizationDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        GetUserAuthorizationState() = UserAuthorizationState();
        GetUserAuthorizationState().grantedModes = 0; // so that a request stays pending
    }
    void TearDown() override
    {
        // The order matters: the reply clears the pending modes, the dialog call then destroys the
        // object by its stored id, and only then may the reset wipe that id.
        ReplyToUserAuthorization(false);
        GetUserAuthorizationDialog(); // nothing pending: the dialog goes
        GetUserAuthorizationState() = UserAuthorizationState();
    }
    static GameObject* Dialog()
    {
        return dynamic_cast<GameObject*>(Object::IDToPointer(GetUserAuthorizationState().dialog));
    }

    FakeScriptingHost m_Host;
};

TEST_F(UserAuthorizationDialogTest, AHiddenDialogExistsWhileARequestIsPending)
{
    EXPECT_EQ(GetUserAuthorizationDialog(), nullptr);
    EXPECT_EQ(Dialog(), nullptr);

    UserAuthorizationOperation* request = RequestUserAuthorization(kWebCam);
    // Null here does not mean that there is no dialog: the call has just made the object, which
    // carries only a Transform.
    EXPECT_EQ(GetUserAuthorizationDialog(), nullptr); // no script component on it
    GameObject* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->GetName(), "UserAuthorizationDialog");
    EXPECT_EQ(dialog->GetHideFlags(), 1u);
    ASSERT_EQ(dialog->GetComponentCount(), 1);
    EXPECT_NE(dynamic_cast<Transform*>(&dialog->GetComponentAtIndex(0)), nullptr);

    const InstanceID id = dialog->GetInstanceID();
    EXPECT_EQ(GetUserAuthorizationDialog(), nullptr);
    EXPECT_EQ(GetUserAuthorizationState().dialog, id); // made once

    // A script is added by hand to show that the same call now answers it.
    Component* script = AddComponentUnchecked(*dialog, TypeOf<MonoBehaviour>()->persistentTypeID);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(GetUserAuthorizationDialog(), script);

    ReplyToUserAuthorization(true);
    // The reply has already dropped the state's reference, so this one is the last.
    request->Release();
    // Capturing starts only here, so the count below covers just the removal of the dialog.
    LogCapture log;
    EXPECT_EQ(GetUserAuthorizationDialog(), nullptr);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(GetUserAuthorizationState().dialog, 0);
    EXPECT_EQ(log.Count(), 0u);
}
} // namespace
