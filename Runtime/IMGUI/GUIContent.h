#pragma once
// The native form of a managed GUIContent: text and tooltip as UTF-16 copies and the image as a
// texture instance id. A null managed content logs a warning and reads as empty. The two
// process-wide temporaries serve the GUI calls that take a content (the second the prefix
// label): each must be used before the next conversion into it. Main thread only.
#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"

#include <cstdint>

struct GUIContent
{
    UTF16String text{kMemUTF16String};
    UTF16String tooltip{kMemUTF16String};
    int32_t image = 0; // instance id of a texture, 0 for none
};

void GUIContentFromManaged(ScriptingObjectPtr content, GUIContent& out);
GUIContent& TempGUIContent(ScriptingObjectPtr content);
GUIContent& TempGUIContent2(ScriptingObjectPtr content);
