#pragma once
// The lifetime of the native records behind managed GUIStyle objects. The states and offsets a
// style hands to scripts point into its record, so the record is counted: the style holds one
// reference and every state or offset object taken from it one more, and the record is freed
// when the last lets go, whichever the finalizers reach first. Any thread (finalizers run on the
// runtime's own); the count is kept under its own lock.
#include "Runtime/Mono/ScriptingAPI.h"

class GUIStyle;

// A new record with the initial values, or a copy of source; it holds one reference.
GUIStyle* NewCountedGUIStyle(const GUIStyle* source = nullptr);
// One more reference on the counted record that contains the address (the record itself or one
// of its states or offsets); false, and nothing counted, when no counted record contains it.
bool RetainCountedGUIStyleAt(const void* address);
// One reference fewer on the counted record containing the address; the last frees it. An
// address in no counted record is left alone.
void ReleaseCountedGUIStyleAt(const void* address);
// The number of counted records alive (tests).
int CountedGUIStyleRecords();

// "GUIStyle::Init" and "GUIStyle::Cleanup" of a managed style: a new counted record in its first
// field (a record there before is let go), and the record let go. The GUI module's table and the
// native-record table bind these same two functions, so either registration binds the same.
void GUIStyleObjectInit(ScriptingObjectPtr self);
void GUIStyleObjectCleanup(ScriptingObjectPtr self);
