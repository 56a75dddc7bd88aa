/*
 * Tracks granted and pending mode bits in one process-wide state and settles requests against it.
 * A request is either answered with a finished operation or parked in the state until the reply,
 * which ends it whether or not it grants. The dialog is reached through an installed function, so
 * this code needs no game object types.
 */
#include "Runtime/Objects/UserAuthorization.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

void UserAuthorizationOperation::Release()
{
    if (DropReference())
    {
        UserAuthorizationOperation* self = this;
        NIMBO_DELETE(self, kMemDefault);
    }
}

UserAuthorizationState& GetUserAuthorizationState()
{
    static UserAuthorizationState state;
    return state;
}

namespace
{
UserAuthorizationOperation* NewOperation(bool done)
{
    return NIMBO_NEW(UserAuthorizationOperation, kMemDefault, done);
}
} // namespace

UserAuthorizationOperation* RequestUserAuthorization(int modes)
{
    UserAuthorizationState& state = GetUserAuthorizationState();
    if (state.pendingOperation != nullptr)
    {
        ErrorString("A RequestUserAuthorization is already pending.");
        return NewOperation(true);
    }
    // With mode 1 granted, a request for 3 leaves 3 & ~1 = 2 and has to wait, while one for 1 or 0
    // leaves nothing to ask.
    if ((modes & ~state.grantedModes) == 0)
        return NewOperation(true);
    state.pendingModes = modes;
    state.pendingOperation = NewOperation(false);
    // The state's own reference keeps the operation alive for the reply even if the caller
    // releases it first.
    state.pendingOperation->Retain();
    return state.pendingOperation;
}

bool HasUserAuthorization(int modes)
{
    return (GetUserAuthorizationState().grantedModes & modes) == modes;
}

void ReplyToUserAuthorization(bool granted)
{
    UserAuthorizationState& state = GetUserAuthorizationState();
    if (granted)
        state.grantedModes |= state.pendingModes;
    state.pendingModes = 0;
    if (state.pendingOperation != nullptr)
    {
        // Completion comes before Release, which may free the operation.
        state.pendingOperation->Complete();
        state.pendingOperation->Release();
        state.pendingOperation = nullptr;
    }
}

int GetUserAuthorizationRequestMode()
{
    return GetUserAuthorizationState().pendingModes;
}

namespace
{
UserAuthorizationDialogFunction s_DialogFunction = nullptr;
} // namespace

UserAuthorizationDialogFunction SetUserAuthorizationDialogFunction(UserAuthorizationDialogFunction function)
{
    const UserAuthorizationDialogFunction previous = s_DialogFunction;
    s_DialogFunction = function;
    return previous;
}

Component* GetUserAuthorizationDialog()
{
    return s_DialogFunction ? s_DialogFunction(GetUserAuthorizationState()) : nullptr;
}
