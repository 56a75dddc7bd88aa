#include "Runtime/Objects/UserAuthorization.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kWebCamRequest = 1;
constexpr int kMicrophone = 2;

class UserAuthorizationTest : public ::testing::Test
{
protected:
    // Requests are tested from a state that grants nothing.
    void SetUp() override
    {
        GetUserAuthorizationState() = UserAuthorizationState();
        GetUserAuthorizationState().grantedModes = 0;
    }
    void TearDown() override
    {
        ReplyToUserAuthorization(false);
        GetUserAuthorizationState() = UserAuthorizationState();
    }
};

TEST(UserAuthorizationDefault, ThePlayerGrantsTheWebcamAndTheMicrophoneFromTheStart)
{
    EXPECT_EQ(UserAuthorizationState().grantedModes, kWebCamRequest | kMicrophone);
}

TEST_F(UserAuthorizationTest, ARequestStaysPendingUntilTheReplyGrantsIt)
{
    UserAuthorizationOperation* request = RequestUserAuthorization(kWebCamRequest | kMicrophone);
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->GetRefCount(), 2); // the caller's and the state's
    EXPECT_EQ(GetUserAuthorizationRequestMode(), kWebCamRequest | kMicrophone);
    EXPECT_FALSE(HasUserAuthorization(kWebCamRequest));

    ReplyToUserAuthorization(true);
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->GetRefCount(), 1);
    EXPECT_EQ(GetUserAuthorizationRequestMode(), 0);
    EXPECT_EQ(GetUserAuthorizationState().pendingOperation, nullptr);
    EXPECT_TRUE(HasUserAuthorization(kWebCamRequest));
    EXPECT_TRUE(HasUserAuthorization(kWebCamRequest | kMicrophone));
    EXPECT_TRUE(HasUserAuthorization(0));
    EXPECT_FALSE(HasUserAuthorization(4 | kWebCamRequest));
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
    UserAuthorizationOperation* first = RequestUserAuthorization(kWebCamRequest);
    LogCapture log;
    UserAuthorizationOperation* second = RequestUserAuthorization(kMicrophone);
    EXPECT_TRUE(second->IsDone());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "A RequestUserAuthorization is already pending.");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_EQ(GetUserAuthorizationRequestMode(), kWebCamRequest);
    EXPECT_EQ(GetUserAuthorizationState().pendingOperation, first);
    EXPECT_FALSE(first->IsDone());
    second->Release();

    ReplyToUserAuthorization(false); // a refusal grants nothing and ends the request
    EXPECT_TRUE(first->IsDone());
    EXPECT_EQ(GetUserAuthorizationRequestMode(), 0);
    EXPECT_FALSE(HasUserAuthorization(kWebCamRequest));
    EXPECT_EQ(GetUserAuthorizationState().grantedModes, 0);
    first->Release();

    ReplyToUserAuthorization(true); // nothing pending: nothing to grant
    EXPECT_EQ(GetUserAuthorizationState().grantedModes, 0);
}

// The dialog is the object model's: until it installs its side there is none.
TEST_F(UserAuthorizationTest, WithoutTheObjectModelAPendingRequestHasNoDialog)
{
    // The object model of this test binary may have installed its dialog already.
    const UserAuthorizationDialogFunction installed = SetUserAuthorizationDialogFunction(nullptr);
    UserAuthorizationOperation* request = RequestUserAuthorization(kWebCamRequest);
    EXPECT_EQ(GetUserAuthorizationDialog(), nullptr);
    EXPECT_EQ(GetUserAuthorizationState().dialog, 0);
    ReplyToUserAuthorization(true);
    request->Release();
    SetUserAuthorizationDialogFunction(installed);
}
} // namespace
