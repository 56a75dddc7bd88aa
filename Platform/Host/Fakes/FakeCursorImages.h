#pragma once
// Cursor images that count creations and destructions and can be told to fail. Tests and fuzzers link it;
// the player never does.
#include "Platform/Host/HostCursors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host
{
class FakeCursorImages final : public CursorImages
{
public:
    struct Created
    {
        std::vector<uint8_t> pixels;
        int width, height, hotspotX, hotspotY;
    };
    int cursorWidth = 32, cursorHeight = 32;
    bool failCreation = false;
    int creations = 0;
    int destructions = 0;
    std::vector<Created> created; // every successful creation, in order
    std::vector<HCURSOR> destroyed;
    std::vector<HCURSOR> set; // every SetCursor argument, in order
    HCURSOR current = nullptr;

    ~FakeCursorImages() override;
    int GetCursorWidth() override { return cursorWidth; }
    int GetCursorHeight() override { return cursorHeight; }
    HCURSOR LoadArrowCursor() override;
    HCURSOR CreateCursorFromPixels(const uint8_t* pixels, int width, int height, int hotspotX,
                                   int hotspotY) override;
    bool DestroyCursor(HCURSOR cursor) override;
    HCURSOR SetCursor(HCURSOR cursor) override;
    // The creation (by order) behind a handle, or -1.
    int IndexOf(HCURSOR cursor) const;

private:
    std::vector<HCURSOR> m_Live;
};

class ScopedFakeCursorImages
{
public:
    ScopedFakeCursorImages() : m_Previous(SetCursorImages(&images)) {}
    ~ScopedFakeCursorImages() { SetCursorImages(m_Previous); }
    ScopedFakeCursorImages(const ScopedFakeCursorImages&) = delete;
    ScopedFakeCursorImages& operator=(const ScopedFakeCursorImages&) = delete;

    FakeCursorImages images;

private:
    CursorImages* m_Previous;
};
} // namespace host
