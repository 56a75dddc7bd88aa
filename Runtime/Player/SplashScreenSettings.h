#pragma once
// The splash-screen options the project stores inside its player settings: whether the splash
// and its engine logo show, background colour and images with their aspects and texture
// rectangles, the logo sequence, the animation and draw modes and the image shown in VR. The
// start-up splash reads it; the record only stores and repairs. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TransferNamedPPtr.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstdint>
#include <type_traits>

class PlayerSettings;

// One logo of the sequence and how long the splash shows it.
struct SplashScreenLogo
{
    PPtr<Object> logo; // a Sprite
    float duration = 0.0f;

    static const char* GetTypeString() { return "SplashScreenLogo"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class SplashScreenSettings
{
public:
    explicit SplashScreenSettings(PlayerSettings* owner);

    // The defaults of every member except the owner and the logo list.
    void Reset();
    // Inline in the owner's node; negative aspects become 0 in every transfer.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool ShouldShowSplash() const { return m_ShowNimboSplashScreen; }
    float GetOverlayOpacity() const
    {
        return m_SplashScreenOverlayOpacity < 0.0f ? 0.0f : m_SplashScreenOverlayOpacity;
    }
    float GetBackgroundLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    float GetBackgroundPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    PPtr<Object> GetBackgroundLandscape() const { return m_SplashScreenBackgroundLandscape; }
    PPtr<Object> GetBackgroundPortrait() const { return m_SplashScreenBackgroundPortrait; }
    const Rectf& GetBackgroundPortraitUvs() const { return m_SplashScreenBackgroundPortraitUvs; }

    PlayerSettings* m_Owner;
    bool m_ShowNimboSplashScreen = true;
    bool m_ShowNimboSplashLogo = true;
    int32_t m_SplashScreenLogoStyle = 1;
    int32_t m_SplashScreenAnimation = 1;
    int32_t m_SplashScreenDrawMode = 0;
    float m_SplashScreenBackgroundAnimationZoom = 1.0f;
    float m_SplashScreenLogoAnimationZoom = 1.0f;
    float m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    float m_SplashScreenBackgroundPortraitAspect = 1.0f;
    float m_SplashScreenOverlayOpacity = 1.0f;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    PPtr<Object> m_SplashScreenBackgroundLandscape; // Texture2D
    PPtr<Object> m_SplashScreenBackgroundPortrait;  // Texture2D
    ColorRGBAf m_SplashScreenBackgroundColor;
    PPtr<Object> m_VirtualRealitySplashScreen; // Texture2D
};

// Aligns the stream to 4 bytes; the tolerant reader takes positions from the stored tree.
template <typename TransferFunction>
void AlignSettingsStream(TransferFunction& transfer)
{
    if constexpr (!std::is_same_v<TransferFunction, SafeReadTransfer>)
        transfer.Align();
}
