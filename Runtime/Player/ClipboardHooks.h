#pragma once
// The system clipboard as the GUI's copy buffer reaches it: the platform layer, which owns the
// clipboard, installs the two functions at start-up. Unset (tests, a platform without one): the
// buffer reads "" and writes go nowhere. Main thread only.
#include "Runtime/Core/Containers/String.h"

struct ClipboardHooks
{
    core::string (*getText)() = nullptr;
    void (*setText)(const core::string& text) = nullptr;
};
ClipboardHooks& GetClipboardHooks();
