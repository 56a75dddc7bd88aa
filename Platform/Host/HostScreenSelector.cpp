/*
 * Keeps a non-owning pointer to the installed selector view, and measures a bitmap by loading it
 * whole through SDL.
 */
#include "Platform/Host/HostScreenSelector.h"

#include <SDL.h>

namespace host
{
namespace
{
ScreenSelectorView* s_View = nullptr;
}

ScreenSelectorView* GetScreenSelectorView()
{
    return s_View;
}

ScreenSelectorView* SetScreenSelectorView(ScreenSelectorView* view)
{
    ScreenSelectorView* previous = s_View;
    s_View = view;
    return previous;
}

bool ReadBitmapSize(const std::string& path, int& width, int& height)
{
    SDL_Surface* surface = SDL_LoadBMP(path.c_str());
    // On failure width and height keep the caller's values.
    if (surface == nullptr)
        return false;
    width = surface->w;
    height = surface->h;
    SDL_FreeSurface(surface);
    return true;
}
} // namespace host
