#pragma once
// The hidden dialog game object of a pending user-authorization request: the object model's
// side of GetUserAuthorizationDialog, installed into the core by RegisterAllClasses.
#include "Runtime/Objects/UserAuthorization.h"

Component* SyncUserAuthorizationDialog(UserAuthorizationState& state);
