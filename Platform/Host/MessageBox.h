#pragma once
// Message boxes as the Windows call gives them, served by the host's dialogs service: an SDL2 box
// when a display exists, else the text in the log and on standard error with the box answered at
// once, so a headless run never waits. A presenter installed here takes every box instead (a
// test's recorder). Main thread only.
#include "Platform/Host/HostDialogs.h"
#include "Platform/Host/HostTypes.h"

// (owner window or null, text, caption, style bits) -> the button chosen.
using MessageBoxPresenter = int (*)(void* owner, const char* text, const char* caption, uint32_t type);

inline MessageBoxPresenter& MessageBoxPresenterSlot()
{
    static MessageBoxPresenter presenter = nullptr;
    return presenter;
}

// Installs presenter (null restores the host's dialogs); returns the one before.
inline MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
    MessageBoxPresenter previous = MessageBoxPresenterSlot();
    MessageBoxPresenterSlot() = presenter;
    return previous;
}

inline int MessageBoxA(void* owner, const char* text, const char* caption, uint32_t type)
{
    if (MessageBoxPresenter presenter = MessageBoxPresenterSlot())
        return presenter(owner, text, caption, type);
    return host::GetDialogs().MessageBox(static_cast<HWND>(owner), text, caption, type);
}
