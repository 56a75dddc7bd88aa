#pragma once
// A script's HumanDescription (the managed value passed by reference: the struct's own bytes) as
// the avatar builder's native description. Every field offset and element size is the managed
// runtime's own, looked up by field name, so the managed layout (references of 8 bytes here) is
// never assumed. Null arrays give empty lists, null strings empty names; nothing is validated
// here (the avatar builder reports what is wrong). Main thread (the managed runtime's).
#include "Runtime/Animation/Human/AvatarBuilder.h"

// False, with the description left empty, when the engine assembly lacks one of the managed
// records or fields.
bool ConvertHumanDescription(const void* managed, HumanDescription& out);
