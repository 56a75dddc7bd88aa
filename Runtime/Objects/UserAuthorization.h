#pragma once
// The user-authorization state behind the scripts' device-permission requests: a request for a
// bit mask of modes stays pending until the reply, which grants the pending modes or nothing.
// While a request is pending a hidden dialog game object ("UserAuthorizationDialog") exists
// for the immediate-mode GUI. Class registration installs the function that makes and destroys
// the dialog; until then no dialog exists. Main thread only.
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstdint>

class Component;

// The operation a request answers with. Reference-counted: the caller owns one reference and
// gives it back with Release.
class UserAuthorizationOperation : public AsyncOperation
{
public:
    explicit UserAuthorizationOperation(bool done) : m_Done(done) {}

    bool IsDone() const override { return m_Done; }
    void Complete() { m_Done = true; }
    // Frees the operation with its last reference.
    void Release() override;

private:
    bool m_Done;
};

struct UserAuthorizationState
{
    // The standalone player grants the webcam (1) and the microphone (2) from the start; a reply
    // to a request only adds bits.
    int grantedModes = 3;
    int pendingModes = 0; // 0: nothing pending
    UserAuthorizationOperation* pendingOperation = nullptr;
    InstanceID dialog = 0;
};

UserAuthorizationState& GetUserAuthorizationState();
// The caller owns one reference of the result.
UserAuthorizationOperation* RequestUserAuthorization(int modes);
bool HasUserAuthorization(int modes);
void ReplyToUserAuthorization(bool granted);
int GetUserAuthorizationRequestMode();
// Creates or destroys the dialog to match the pending state; its first script component, or null.
Component* GetUserAuthorizationDialog();

// The object model's side of GetUserAuthorizationDialog; null (no dialog) until installed.
using UserAuthorizationDialogFunction = Component* (*)(UserAuthorizationState& state);
// Answers the function installed before.
UserAuthorizationDialogFunction SetUserAuthorizationDialogFunction(UserAuthorizationDialogFunction function);
