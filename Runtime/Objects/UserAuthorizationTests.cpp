// The authorization state lives in the core, but its dialog is a game object, so its tests run
// with the object model.
#include "Runtime/Core/Utilities/UserAuthorization.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/ScriptingHostTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kWebCam = 1;
constexpr int kMicrophone = 2;

class UserAuthorizationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        GetUserAuthorizationState() = UserAuthorizationState();
    }
    void TearDown() override
    {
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

TEST_F(UserAuthorizationTest, ARequestStaysPendingUntilTheReplyGrantsIt)
{
    UserAuthorizationOperation* request = RequestUserAuthorization(kWebCam | kMicrophone);
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->GetRefCount(), 2); // the caller's and the state's
    EXPECT_EQ(GetUserAuthorizationRequestMode(), kWebCam | kMicrophone);
    EXPECT_FALSE(HasUserAuthorization(kWebCam));

    ReplyToUserAuthorization(true);
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->GetRefCount(), 1);
    EXPECT_EQ(GetUserAuthorizationRequestMode(), 0);
    EXPECT_EQ(GetUserAuthorizationState().pendingOperation, nullptr);
    EXPECT_TRUE(HasUserAuthorization(kWebCam));
    EXPECT_TRUE(HasUserAuthorization(kWebCam | kMicrophone));
    EXPECT_TRUE(HasUserAuthorization(0));
    EXPECT_FALSE(HasUserAuthorization(4 | kWebCam));
    request->Release();

    // Asking again for what is granted is done at once and leaves nothing pending.
    LogCapture log;
    UserAuthorizationOperation* again = RequestUserAuthorization(kMicrophone);
    EXPECT_TRUE(again->IsDone());
    EXPECT_EQ(GetUserAuthorizationRequestMode(), 0);
    EXPECT_EQ(GetUserAuthorizationState().pendingOperation, nullptr);
    EXPECT_EQ(log.Count(), 0u);
    again->Release();
}

TEST_F(UserAuthorizationTest, ASecondRequestIsRefusedAndKeepsThePendingModes)
{
    UserAuthorizationOperation* first = RequestUserAuthorization(kWebCam);
    LogCapture log;
    UserAuthorizationOperation* second = RequestUserAuthorization(kMicrophone);
    EXPECT_TRUE(second->IsDone());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "A RequestUserAuthorization is already pending.");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_EQ(GetUserAuthorizationRequestMode(), kWebCam);
    EXPECT_EQ(GetUserAuthorizationState().pendingOperation, first);
    EXPECT_FALSE(first->IsDone());
    second->Release();

    ReplyToUserAuthorization(false); // a refusal grants nothing and ends the request
    EXPECT_TRUE(first->IsDone());
    EXPECT_EQ(GetUserAuthorizationRequestMode(), 0);
    EXPECT_FALSE(HasUserAuthorization(kWebCam));
    EXPECT_EQ(GetUserAuthorizationState().grantedModes, 0);
    first->Release();

    ReplyToUserAuthorization(true); // nothing pending: nothing to grant
    EXPECT_EQ(GetUserAuthorizationState().grantedModes, 0);
}

TEST_F(UserAuthorizationTest, AHiddenDialogExistsWhileARequestIsPending)
{
    EXPECT_EQ(GetUserAuthorizationDialog(), nullptr);
    EXPECT_EQ(Dialog(), nullptr);

    UserAuthorizationOperation* request = RequestUserAuthorization(kWebCam);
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

    Component* script = AddComponentUnchecked(*dialog, TypeOf<MonoBehaviour>()->persistentTypeID);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(GetUserAuthorizationDialog(), script);

    ReplyToUserAuthorization(true);
    request->Release();
    LogCapture log;
    EXPECT_EQ(GetUserAuthorizationDialog(), nullptr);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(GetUserAuthorizationState().dialog, 0);
    EXPECT_EQ(log.Count(), 0u);
}
} // namespace
