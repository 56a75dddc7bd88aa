#include "Runtime/Player/ClipboardHooks.h"

ClipboardHooks& GetClipboardHooks()
{
    static ClipboardHooks s_Hooks;
    return s_Hooks;
}
