/*
 * Turns a managed tag name into its tag number through the TagManager's name lookup, and raises a
 * managed exception when the name is null or has no number.
 */
#include "Runtime/Objects/ScriptingTags.h"

#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/TagManager.h"

#include <algorithm>
#include <cstring>

int32_t ScriptingStringToTag(ScriptingStringPtr name)
{
    if (name == nullptr)
        RaiseNullReferenceExceptionFormat("Tag: tag name is null.");
    // The converted name is gone before a raise: the raise skips destructors.
    char undefined[kScriptingExceptionMessageSize];
    int32_t tag = -1;
    {
        const core::string text = ICallString{name}.ToUTF8();
        const TagManager* tags = GetTagManager();
        tag = tags != nullptr ? tags->TagFromName(text) : -1;
        if (tag < 0)
        {
            // A name too long for the buffer is cut, leaving one byte for the terminator.
            const size_t length = std::min(text.size(), sizeof(undefined) - 1);
            std::memcpy(undefined, text.c_str(), length);
            undefined[length] = '\0';
        }
    }
    if (tag < 0)
        RaiseEngineException("Tag: %s is not defined.", undefined);
    return tag;
}
