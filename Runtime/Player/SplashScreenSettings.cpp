/*
 * Stores and restores the splash options as one record within the player settings. A single
 * templated Transfer serves reading, writing, type trees and reference remapping, so its field
 * order is the stored layout. The logo list takes a separate path for the plain stream readers,
 * which check its count before allocating. Values are repaired after they pass through, and Reset
 * supplies defaults.
 */
#include "Runtime/Player/SplashScreenSettings.h"

#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"

namespace
{
// A stored logo is at least its reference (4 + 8 bytes) and its duration.
constexpr size_t kStoredLogoBytes = 16;

template <typename TransferFunction>
void TransferLogos(TransferFunction& transfer, dynamic_array<SplashScreenLogo>& logos)
{
    // The two stream readers take the count themselves; other transfers handle the list as an
    // ordinary named array. At 16 bytes a logo, 160 remaining bytes can hold at most 10 entries.
    if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> ||
                  std::is_same_v<TransferFunction, SwappedStreamReadTransfer>)
    {
        // Bounded by the bytes that can hold the elements before anything is sized.
        const uint32_t count =
            ReadCheckedCount(transfer.GetCachedReader(),
                             std::is_same_v<TransferFunction, SwappedStreamReadTransfer>, kStoredLogoBytes);
        logos.resize_initialized(count, SplashScreenLogo());
        for (SplashScreenLogo& logo : logos)
            logo.Transfer(transfer);
    }
    else
        transfer.Transfer(logos, "m_SplashScreenLogos");
}
} // namespace

// The reference's 12 bytes and the float's 4 make up kStoredLogoBytes. That constant must not
// exceed the real stored size, or the count check would refuse valid lists.
template <typename TransferFunction>
void SplashScreenLogo::Transfer(TransferFunction& transfer)
{
    TransferNamedPPtr(transfer, logo, "logo", "PPtr<Sprite>");
    transfer.Transfer(duration, "duration");
}

// The rectangles and the colour start as all zeros, unlike the scalars, which have in-class
// defaults. Full rectangles and an opaque colour arrive only with Reset or a read.
SplashScreenSettings::SplashScreenSettings(PlayerSettings* owner)
    : m_Owner(owner), m_SplashScreenBackgroundLandscapeUvs(0.0f, 0.0f, 0.0f, 0.0f),
      m_SplashScreenBackgroundPortraitUvs(0.0f, 0.0f, 0.0f, 0.0f), m_SplashScreenLogos(kMemDynamicArray),
      m_SplashScreenBackgroundColor(0.0f, 0.0f, 0.0f, 0.0f)
{
}

void SplashScreenSettings::Reset()
{
    m_ShowNimboSplashScreen = true;
    m_ShowNimboSplashLogo = true;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenAnimation = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundLandscape = PPtr<Object>();
    m_SplashScreenBackgroundPortrait = PPtr<Object>();
    // 8-bit channel values as fractions, about 0.13, 0.17 and 0.21, with full alpha.
    m_SplashScreenBackgroundColor = ColorRGBAf(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
    m_VirtualRealitySplashScreen = PPtr<Object>();
}

template <typename TransferFunction>
void SplashScreenSettings::Transfer(TransferFunction& transfer)
{
    // Plain streams carry no field names, so moving, adding or removing a line here changes how
    // existing data is read.
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
    transfer.Transfer(m_ShowNimboSplashScreen, "m_ShowNimboSplashScreen");
    // The two bools fill only 2 bytes; the align flag pads after them so that the following float
    // starts on a 4-byte boundary.
    transfer.Transfer(m_ShowNimboSplashLogo, "m_ShowNimboSplashLogo", kMetaFlagAlignBytes);
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode", kMetaFlagAlignBytes);
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    TransferLogos(transfer, m_SplashScreenLogos);
    // Runs after the field has been transferred, so a read value of -1.5 ends up as 0 in memory;
    // zero and positive aspects are kept.
    if (m_SplashScreenBackgroundLandscapeAspect < 0.0f)
        m_SplashScreenBackgroundLandscapeAspect = 0.0f;
    if (m_SplashScreenBackgroundPortraitAspect < 0.0f)
        m_SplashScreenBackgroundPortraitAspect = 0.0f;
    // The member is a reference to a plain Object, so the stored type name has to be given
    // explicitly.
    TransferNamedPPtr(transfer, m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape",
                      "PPtr<Texture2D>");
    TransferNamedPPtr(transfer, m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait",
                      "PPtr<Texture2D>");
    TransferNamedPPtr(transfer, m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen",
                      "PPtr<Texture2D>");
}

// The template's body is visible only in this source file, so each transfer type used elsewhere
// needs its instantiation here; otherwise the callers fail to link.
template void SplashScreenSettings::Transfer(SafeReadTransfer&);
template void SplashScreenSettings::Transfer(SwappedStreamReadTransfer&);
template void SplashScreenSettings::Transfer(TypeTreeTransfer&);
template void SplashScreenSettings::Transfer(RemapTransfer&);
template void SplashScreenSettings::Transfer(StreamReadTransfer&);
template void SplashScreenSettings::Transfer(StreamWriteTransfer&);
