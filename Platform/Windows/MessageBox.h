#pragma once
// Message boxes in place of the Windows dialog: a box is handed to the installed presenter,
// which blocks until the user answers. With none installed (no display layer yet), the box is
// written to standard error and answered at once with its only button, so a headless run
// never waits. Main thread only.
#include <cstdint>
#include <cstdio>

enum : uint32_t
{
    MB_OK = 0x0,
};

enum : int
{
    IDOK = 1,
};

// (owner window or null, text, caption, style bits) -> the button chosen.
using MessageBoxPresenter = int (*)(void* owner, const char* text, const char* caption, uint32_t type);

inline MessageBoxPresenter& MessageBoxPresenterSlot()
{
    static MessageBoxPresenter presenter = nullptr;
    return presenter;
}

// Installs presenter (null restores the standard-error fallback); returns the one before.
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
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
    std::fflush(stderr);
    return IDOK;
}
