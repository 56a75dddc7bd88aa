/*
 * Hands out heap-allocated cursor handles and records what was created, destroyed and set. Each
 * handle carries its position in the creation list, which IndexOf reads back. Destroying a handle
 * only marks it; the memory is freed with the fake, so no handle may be used after that.
 */
#include "Platform/Host/Fakes/FakeCursorImages.h"

#include "Platform/Host/HostWindows.h"
#include <algorithm>
#include <cstring>

namespace host
{
namespace
{
HostCursor s_Arrow;
} // namespace

FakeCursorImages::~FakeCursorImages()
{
    for (HCURSOR cursor : m_Live)
        delete cursor;
}

HCURSOR FakeCursorImages::LoadArrowCursor()
{
    return &s_Arrow;
}

HCURSOR FakeCursorImages::CreateCursorFromPixels(const uint8_t* pixels, int width, int height, int hotspotX,
                                                 int hotspotY)
{
    if (failCreation || pixels == nullptr || width <= 0 || height <= 0)
        return nullptr;
    ++creations;
    // Four bytes per pixel: a 32x32 image copies 4096 bytes, so the caller must supply that many.
    created.push_back(Created{std::vector<uint8_t>(pixels, pixels + size_t(width) * size_t(height) * 4),
                              width, height, hotspotX, hotspotY});
    HCURSOR cursor = new HostCursor;
    cursor->index = static_cast<int>(created.size()) - 1;
    m_Live.push_back(cursor);
    return cursor;
}

bool FakeCursorImages::DestroyCursor(HCURSOR cursor)
{
    // Refuses the shared arrow, which never enters m_Live, and a second destroy of one handle;
    // neither is counted.
    if (std::find(m_Live.begin(), m_Live.end(), cursor) == m_Live.end() ||
        std::find(destroyed.begin(), destroyed.end(), cursor) != destroyed.end())
        return false;
    ++destructions;
    destroyed.push_back(cursor);
    // Kept alive so that a test can still ask which creation a destroyed handle was.
    return true;
}

HCURSOR FakeCursorImages::SetCursor(HCURSOR cursor)
{
    HCURSOR previous = current;
    current = cursor;
    set.push_back(cursor);
    return previous;
}

int FakeCursorImages::IndexOf(HCURSOR cursor) const
{
    return cursor != nullptr ? cursor->index : -1;
}
} // namespace host
