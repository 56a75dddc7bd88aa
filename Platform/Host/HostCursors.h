#pragma once
// The host's cursor images: the system arrow, cursors made from RGBA pixels, and the cursor the
// window shows. The real back-end makes SDL colour cursors; SDL has no cursor-size query, so the
// system size is 32 x 32. A null current cursor hides the pointer, which SDL has only one switch
// for: it shows while the show counter of the display side allows it and a cursor is set. The
// recording fake counts creations and destructions and can be told to fail. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Cursor;
struct HostCursor
{
    SDL_Cursor* sdl = nullptr;
    int index = -1; // the fake's creation number
};
using HCURSOR = HostCursor*;

namespace host
{
class CursorImages
{
public:
    virtual ~CursorImages() = default;
    virtual int GetCursorWidth() = 0;  // SM_CXCURSOR
    virtual int GetCursorHeight() = 0; // SM_CYCURSOR
    // The shared system arrow; never destroyed.
    virtual HCURSOR LoadArrowCursor() = 0;
    // RGBA pixels with 8 bits per channel, the first row being the image's bottom row; the
    // hotspot counts from the top left. Null when the cursor cannot be made.
    virtual HCURSOR CreateCursorFromPixels(const uint8_t* pixels, int width, int height, int hotspotX,
                                           int hotspotY) = 0;
    virtual bool DestroyCursor(HCURSOR cursor) = 0;
    // Answers the previous cursor; null hides the pointer.
    virtual HCURSOR SetCursor(HCURSOR cursor) = 0;
};

CursorImages& GetCursorImages();
// Null restores the real back-end; answers the one before.
CursorImages* SetCursorImages(CursorImages* images);

// Back-end: the display side's show counter allows the pointer (or not).
void SetSdlCursorCounterShows(bool shows);
// Test seam of the SDL back-end: the ARGB8888 surface a cursor is made from (an SDL_Surface the
// caller frees with SDL_FreeSurface), null for a bad size.
void* MakeCursorSurface(const uint8_t* pixels, int width, int height);
} // namespace host
