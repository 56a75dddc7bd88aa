#include "Platform/Windows/CursorManager.h"

#include "Platform/Host/Fakes/FakeCursorImages.h"
#include "Platform/Host/HostCursors.h"
#include "Runtime/Player/Cursors.h"
#include "Platform/Windows/MainMessageLoopTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Texture2DImage.h"
#include "Runtime/Textures/TextureTestSupport.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstring>
#include <memory>

namespace
{
// CPU images of the test textures, as the 2D texture class would answer them.
std::map<const Texture*, std::unique_ptr<Image>>& Pixels()
{
    static std::map<const Texture*, std::unique_ptr<Image>> pixels;
    return pixels;
}

bool ReadPixels(Texture& texture, ImageReference& out)
{
    auto found = Pixels().find(&texture);
    if (found == Pixels().end())
        return false;
    out = *found->second;
    return true;
}

// A test texture whose device texture id the test chooses (no device gives ids here).
class CursorTexture : public TestTextureOf<Texture>
{
public:
    CursorTexture(MemoryLabel label, ObjectCreationMode mode) : TestTextureOf<Texture>(label, mode) {}
    static CursorTexture* Create(uint32_t deviceId)
    {
        void* memory = AllocateWithLabel(sizeof(CursorTexture), kMemTexture, kDefaultMemoryAlignment, __FILE__, __LINE__);
        CursorTexture* texture = new (memory) CursorTexture(kMemTexture, ObjectCreationMode::RegisterLocked);
        Object::AssignNewInstanceID(texture);
        texture->m_TexID = TextureID(deviceId);
        return texture;
    }
};

class CursorTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        EnsureTexturesInitialized();
        m_PreviousReader = Texture2DImageReaderSlot();
        Texture2DImageReaderSlot() = &ReadPixels;
        m_Screen->SetCursorInsideWindow(true);
    }
    void TearDown() override
    {
        CleanupCursors();
        Pixels().clear();
        Texture2DImageReaderSlot() = m_PreviousReader;
        // By id: a test may have destroyed its texture already.
        for (InstanceID id : m_TextureIds)
            if (Object* texture = Object::IDToPointer(id))
                DestroyObjectChecked(texture, true);
        WindowFixture::TearDown();
    }

    // A texture with a device id of its own and, with a colour, CPU pixels: the bottom half red,
    // the top half blue.
    CursorTexture* MakeTexture(int size, bool pixels = true, uint32_t deviceId = 0)
    {
        CursorTexture* texture = CursorTexture::Create(deviceId != 0 ? deviceId : m_NextDeviceId++);
        texture->width = texture->height = size;
        m_Textures.push_back(texture);
        m_TextureIds.push_back(texture->GetInstanceID());
        if (pixels)
        {
            auto image = std::make_unique<Image>(size, size, kTexFormatRGBA32);
            image->ClearImage(ColorRGBA32(0, 0, 255, 255), kClearImageAll);
            for (int y = 0; y < std::max(size / 2, 1); ++y)
                for (int x = 0; x < size; ++x)
                    std::memcpy(image->GetRowPtr(y) + x * 4, "\xFF\x00\x00\xFF", 4);
            Pixels()[texture] = std::move(image);
        }
        return texture;
    }

    host::ScopedFakeCursorImages m_Host;
    std::vector<CursorTexture*> m_Textures;
    std::vector<InstanceID> m_TextureIds;
    uint32_t m_NextDeviceId = 1000;
    Texture2DImageReader m_PreviousReader = nullptr;
};

TEST_F(CursorTest, TheCacheReusesReplacesAndEvicts)
{
    host::FakeCursorImages& host = m_Host.images;
    CursorTexture* texture = MakeTexture(32);
    ASSERT_TRUE(texture->GetTextureID().IsValid());

    SetCustomCursor(texture, 4.0f, 5.0f, kCursorModeAuto);
    const HCURSOR first = GetCurrentCursorEntry().cursor;
    ASSERT_NE(first, nullptr);
    SetCustomCursor(texture, 4.0f, 5.0f, kCursorModeAuto);
    EXPECT_EQ(host.creations, 1); // the same texture and hotspot: the cached cursor
    EXPECT_EQ(GetCurrentCursorEntry().cursor, first);

    SetCustomCursor(texture, 4.5f, 5.0f, kCursorModeAuto);
    EXPECT_EQ(host.creations, 2);
    EXPECT_EQ(host.destroyed, std::vector<HCURSOR>{first});
    EXPECT_EQ(GetCachedCursorCount(), 1u);

    // Software, then automatic: the software entry has no OS cursor to reuse.
    CursorTexture* other = MakeTexture(16);
    SetCustomCursor(other, 1.0f, 1.0f, kCursorModeForceSoftware);
    EXPECT_EQ(GetCurrentCursorEntry().cursor, nullptr);
    EXPECT_EQ(GetCurrentCursorEntry().softwareTexture, other->GetInstanceID());
    EXPECT_EQ(GetSoftwareCursorTexture(), other);
    EXPECT_EQ(host.current, nullptr); // the OS cursor hides under the software one
    SetCustomCursor(other, 1.0f, 1.0f, kCursorModeAuto);
    EXPECT_NE(GetCurrentCursorEntry().cursor, nullptr);
    EXPECT_EQ(GetSoftwareCursorTexture(), nullptr);
    EXPECT_EQ(host.creations, 3);

    // No texture: the default entry (the system arrow here) becomes current.
    SetDefaultCursorTexture(nullptr, 0.0f, 0.0f);
    SetCustomCursor(nullptr, 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_EQ(GetCurrentCursorEntry().cursor, host.LoadArrowCursor());
    EXPECT_EQ(GetCachedCursorCount(), 2u);
}

TEST_F(CursorTest, ASoftwareEntryWhoseTextureDiedIsNotReused)
{
    CursorTexture* texture = MakeTexture(8, false, 77);
    const InstanceID first = texture->GetInstanceID();
    SetCustomCursor(texture, 2.0f, 2.0f, kCursorModeForceSoftware);
    SetCustomCursor(texture, 2.0f, 2.0f, kCursorModeForceSoftware);
    EXPECT_EQ(GetCurrentCursorEntry().softwareTexture, first); // live: reused
    DestroyObjectChecked(texture, true);
    EXPECT_EQ(GetSoftwareCursorTexture(), nullptr);

    // Another texture under the same device id: the dead entry is replaced, not reused.
    CursorTexture* next = MakeTexture(8, false, 77);
    SetCustomCursor(next, 2.0f, 2.0f, kCursorModeForceSoftware);
    EXPECT_EQ(GetCurrentCursorEntry().softwareTexture, next->GetInstanceID());
    EXPECT_EQ(GetSoftwareCursorTexture(), next);
    EXPECT_EQ(GetCachedCursorCount(), 1u);
    EXPECT_EQ(m_Host.images.creations, 0); // software cursors make no OS object
}

TEST_F(CursorTest, The501stTextureEvictsTheSmallestDeviceId)
{
    host::FakeCursorImages& host = m_Host.images;
    std::vector<TestTexture*> textures;
    // Decreasing ids: the smallest key is the newest entry, not the oldest.
    for (size_t i = 0; i < kMaxCachedCursors; ++i)
        textures.push_back(MakeTexture(1, false, uint32_t(5000 - i)));
    textures.push_back(MakeTexture(1, false, 9000));
    for (size_t i = 0; i < kMaxCachedCursors; ++i)
        SetCustomCursor(textures[i], 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_EQ(GetCachedCursorCount(), kMaxCachedCursors);
    EXPECT_EQ(host.destructions, 0);
    const HCURSOR smallest = [&] {
        CursorEntry entry;
        GetCachedCursorEntry(textures[kMaxCachedCursors - 1]->GetTextureID().m_ID, entry);
        return entry.cursor;
    }();

    SetCustomCursor(textures.back(), 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_EQ(GetCachedCursorCount(), kMaxCachedCursors);
    EXPECT_EQ(host.destroyed, std::vector<HCURSOR>{smallest});
    CursorEntry entry;
    EXPECT_FALSE(GetCachedCursorEntry(textures[kMaxCachedCursors - 1]->GetTextureID().m_ID, entry));
    EXPECT_TRUE(GetCachedCursorEntry(textures[0]->GetTextureID().m_ID, entry));
    EXPECT_TRUE(GetCachedCursorEntry(textures.back()->GetTextureID().m_ID, entry));
}

TEST_F(CursorTest, TheImageIsScaledToTheSystemSizeWithItsHotspot)
{
    host::FakeCursorImages& host = m_Host.images;
    CursorTexture* big = MakeTexture(64);
    SetCustomCursor(big, 32.0f, 32.0f, kCursorModeAuto);
    ASSERT_EQ(host.created.size(), 1u);
    const host::FakeCursorImages::Created& made = host.created[0];
    EXPECT_EQ(made.width, 32);
    EXPECT_EQ(made.height, 32);
    EXPECT_EQ(made.hotspotX, 16);
    EXPECT_EQ(made.hotspotY, 16);
    EXPECT_EQ(GetCurrentCursorEntry().hotspotX, 16.0f);
    // The bottom row stays red and the top row blue: the rows keep their order.
    EXPECT_EQ(made.pixels[0], 255);
    EXPECT_EQ(made.pixels[2], 0);
    EXPECT_EQ(made.pixels[31 * 32 * 4 + 2], 255);
    EXPECT_EQ(made.pixels[31 * 32 * 4 + 3], 255);

    // The hotspot is truncated for the host: 10.9 scaled by 0.5 is 5.45.
    CursorTexture* odd = MakeTexture(64);
    SetCustomCursor(odd, 10.9f, 63.9f, kCursorModeAuto);
    EXPECT_EQ(host.created.back().hotspotX, 5);
    EXPECT_EQ(host.created.back().hotspotY, 31);

    // Without CPU pixels the cursor is fully transparent.
    CursorTexture* empty = MakeTexture(32, false);
    SetCustomCursor(empty, 0.0f, 0.0f, kCursorModeAuto);
    const std::vector<uint8_t>& clear = host.created.back().pixels;
    EXPECT_TRUE(std::all_of(clear.begin(), clear.end(), [](uint8_t b) { return b == 0; }));

    // A failed creation stores a null handle, which shows no cursor.
    host.failCreation = true;
    CursorTexture* failing = MakeTexture(32);
    SetCustomCursor(failing, 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_EQ(GetCurrentCursorEntry().cursor, nullptr);
    EXPECT_EQ(host.current, nullptr);
}

TEST_F(CursorTest, TheCursorIsAppliedOnlyInsideTheWindow)
{
    host::FakeCursorImages& host = m_Host.images;
    CursorTexture* texture = MakeTexture(32);
    m_Screen->SetCursorInsideWindow(false);
    SetCustomCursor(texture, 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_TRUE(host.set.empty());
    EXPECT_FALSE(HandleCursorMessage(WM_SETCURSOR, 0));
    EXPECT_FALSE(HandleCursorMessage(WM_MOUSEMOVE, 0));
    EXPECT_TRUE(host.set.empty());

    m_Screen->SetCursorInsideWindow(true);
    const HCURSOR cursor = GetCurrentCursorEntry().cursor;
    EXPECT_TRUE(HandleCursorMessage(WM_SETCURSOR, 0x12345678));
    EXPECT_FALSE(HandleCursorMessage(WM_MOUSEMOVE, 0));
    EXPECT_FALSE(HandleCursorMessage(WM_KEYDOWN, 0));
    EXPECT_EQ(host.set, (std::vector<HCURSOR>{cursor, cursor}));

    // The window procedure answers 1 for WM_SETCURSOR at once.
    HWND window = MakeMainWindow();
    EXPECT_EQ(MainWindowProc(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(1, WM_MOUSEMOVE)), 1);
    EXPECT_EQ(host.set.size(), 3u);
}

TEST_F(CursorTest, DefaultCursorAndCleanup)
{
    host::FakeCursorImages& host = m_Host.images;
    InstallCursorHooks();
    SetDefaultCursor(nullptr, 3.0f, 3.0f); // the player settings' road, without a texture
    EXPECT_TRUE(IsSystemDefaultCursor());
    EXPECT_EQ(GetDefaultCursorEntry().cursor, host.LoadArrowCursor());
    EXPECT_EQ(GetCurrentCursorEntry().cursor, host.LoadArrowCursor());
    CleanupCursors();
    EXPECT_EQ(host.destructions, 0); // the system arrow stays
    EXPECT_FALSE(HasCursorManager());

    CursorTexture* texture = MakeTexture(32);
    SetDefaultCursor(texture, 8.0f, 8.0f);
    EXPECT_FALSE(IsSystemDefaultCursor());
    const HCURSOR defaultCursor = GetDefaultCursorEntry().cursor;
    ASSERT_NE(defaultCursor, nullptr);
    EXPECT_EQ(GetCursorHotspot().x, 8.0f);
    SetCustomCursor(MakeTexture(32), 0.0f, 0.0f, kCursorModeAuto);
    SetCustomCursor(MakeTexture(16), 0.0f, 0.0f, kCursorModeForceSoftware);
    EXPECT_EQ(GetSoftwareCursorHooks().getSoftwareCursorTexture(), m_Textures.back());
    CleanupCursors();
    EXPECT_EQ(host.destructions, 2); // the default and the one cached OS cursor
    EXPECT_NE(std::find(host.destroyed.begin(), host.destroyed.end(), defaultCursor), host.destroyed.end());
    GetDefaultCursorSink() = nullptr;
    GetSoftwareCursorHooks().getSoftwareCursorTexture = nullptr;
    GetSoftwareCursorHooks().getSoftwareCursorHotspot = nullptr;
}

TEST(CursorSurface, TheTopLeftPixelIsTheFirstOfTheImagesLastRow)
{
    // 2 x 2: bottom row red, green; top row blue, white with half alpha.
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    SDL_Surface* surface = static_cast<SDL_Surface*>(host::MakeCursorSurface(pixels, 2, 2));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->format->format, SDL_PIXELFORMAT_ARGB8888);
    const auto at = [&](int x, int y) {
        uint32_t value;
        std::memcpy(&value, static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
        return value;
    };
    EXPECT_EQ(at(0, 0), 0xFF0000FFu); // blue, the image's last row first
    EXPECT_EQ(at(1, 0), 0x80FFFFFFu);
    EXPECT_EQ(at(0, 1), 0xFFFF0000u); // red at the bottom
    EXPECT_EQ(at(1, 1), 0xFF00FF00u);
    SDL_FreeSurface(surface);
    EXPECT_EQ(host::MakeCursorSurface(pixels, 0, 2), nullptr);
}
} // namespace
