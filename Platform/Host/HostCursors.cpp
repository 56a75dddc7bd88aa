/*
 * Makes SDL cursors from pixels and decides whether the pointer shows. Three file-wide values hold
 * the state: the display side's counter, the current cursor, and whether one was ever set.
 * SetCursor and SetSdlCursorCounterShows change them and then call ApplySdlVisibility, which folds
 * them into SDL's single show switch.
 */
#include "Platform/Host/HostCursors.h"

#include "Platform/Host/HostWindows.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace host
{
namespace
{
bool s_CounterShows = true;
HCURSOR s_Current = nullptr;
bool s_CursorSet = false; // nothing set yet: SDL's own default shows

void ApplySdlVisibility()
{
    if (!StartVideo())
        return;
    // With the counter allowing it, the pointer shows before the first SetCursor although
    // s_Current is null; after SetCursor(nullptr) the same null hides it. A counter that forbids
    // it hides the pointer in both cases.
    const bool shown = s_CounterShows && (!s_CursorSet || s_Current != nullptr);
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

class SdlCursorImages final : public CursorImages
{
public:
    int GetCursorWidth() override { return 32; }
    int GetCursorHeight() override { return 32; }

    HCURSOR LoadArrowCursor() override
    {
        // SDL's default cursor is the system arrow; a driver without cursors has none, and the
        // handle still stands for it.
        if (m_Arrow.sdl == nullptr && StartVideo())
            m_Arrow.sdl = SDL_GetDefaultCursor();
        return &m_Arrow;
    }

    HCURSOR CreateCursorFromPixels(const uint8_t* pixels, int width, int height, int hotspotX,
                                   int hotspotY) override
    {
        if (pixels == nullptr || !StartVideo())
            return nullptr;
        SDL_Surface* surface = static_cast<SDL_Surface*>(MakeCursorSurface(pixels, width, height));
        if (surface == nullptr)
            return nullptr;
        // The surface exists only for a width and height of at least 1, so the upper bounds are
        // never below 0, as clamp requires. A hotspot of 40 in a 32-pixel cursor becomes 31.
        SDL_Cursor* sdl = SDL_CreateColorCursor(surface, std::clamp(hotspotX, 0, width - 1),
                                                std::clamp(hotspotY, 0, height - 1));
        // SDL copies the pixels into the cursor, so the surface can go whether or not the creation
        // worked.
        SDL_FreeSurface(surface);
        if (sdl == nullptr)
            return nullptr;
        HCURSOR cursor = new HostCursor;
        cursor->sdl = sdl;
        return cursor;
    }

    bool DestroyCursor(HCURSOR cursor) override
    {
        // The arrow is a member shared by all callers, not a heap object, so deleting it would be
        // invalid.
        if (cursor == nullptr || cursor == &m_Arrow)
            return false;
        // The current cursor is replaced before it is freed, or s_Current would dangle and a later
        // SetCursor would return the dead handle. The arrow handle is non-null even without an SDL
        // cursor, so the pointer still counts as shown.
        if (s_Current == cursor)
        {
            s_Current = &m_Arrow;
            if (m_Arrow.sdl != nullptr)
                SDL_SetCursor(m_Arrow.sdl);
        }
        SDL_FreeCursor(cursor->sdl);
        delete cursor;
        return true;
    }

    HCURSOR SetCursor(HCURSOR cursor) override
    {
        HCURSOR previous = s_Current;
        s_Current = cursor;
        s_CursorSet = true;
        // A null cursor has no image to give SDL; it takes effect through ApplySdlVisibility
        // below.
        if (cursor != nullptr && cursor->sdl != nullptr && StartVideo())
            SDL_SetCursor(cursor->sdl);
        ApplySdlVisibility();
        return previous;
    }

private:
    HostCursor m_Arrow;
};

SdlCursorImages s_SdlCursorImages;
CursorImages* s_Images = &s_SdlCursorImages;
} // namespace

CursorImages& GetCursorImages()
{
    return *s_Images;
}

CursorImages* SetCursorImages(CursorImages* images)
{
    CursorImages* previous = s_Images;
    s_Images = images != nullptr ? images : &s_SdlCursorImages;
    return previous;
}

void SetSdlCursorCounterShows(bool shows)
{
    s_CounterShows = shows;
    ApplySdlVisibility();
}

void* MakeCursorSurface(const uint8_t* pixels, int width, int height)
{
    // The bounds also cap the memory: 4096 x 4096 pixels at 4 bytes each is 64 MiB.
    if (pixels == nullptr || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return nullptr;
    SDL_LockSurface(surface);
    for (int y = 0; y < height; ++y)
    {
        // The surface runs top-down, the image bottom-up: its last row is the cursor's top.
        const uint8_t* source = pixels + size_t(height - 1 - y) * size_t(width) * 4;
        // Rows are stepped by the surface's pitch, which may be larger than width * 4.
        uint8_t* row = static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = source + size_t(x) * 4;
            // The bytes R, G, B, A of 10, 20, 30, FF (hex) pack to FF102030, and memcpy stores the
            // value without asking for an aligned address.
            const uint32_t argb = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            std::memcpy(row + size_t(x) * 4, &argb, 4);
        }
    }
    SDL_UnlockSurface(surface);
    return surface;
}
} // namespace host
