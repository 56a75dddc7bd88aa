#pragma once
// Tag names as scripts give them, turned into the tag numbers of the TagManager. Main thread.
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstdint>

// The tag number of the name. A null name raises System.NullReferenceException "Tag: tag name is
// null."; a name the TagManager does not know (or no TagManager) raises NimboException "Tag: <name>
// is not defined.". Raises unwind past the caller: hold nothing that needs releasing.
int32_t ScriptingStringToTag(ScriptingStringPtr name);
