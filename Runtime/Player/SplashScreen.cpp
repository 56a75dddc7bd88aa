/*
 * Runs the start-up splash as a small state machine over one static state: logos shown one after
 * another, then a half-second fade-out, then finished. UpdateSplashScreen moves it on by comparing
 * real time with the start and duration of the current phase, and both drawing and asking whether
 * the splash is finished call it. Starting the splash resolves the engine logo and picks the first
 * entry; each later phase copies its logo's texture, aspect, colour and UVs into the state, which
 * the draw functions then read. Drawing goes through immediate-mode quads sharing one lazily made
 * material.
 */
#include "Runtime/Player/SplashScreen.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/FrameRendering.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/VR/VRDevice.h"

#include <algorithm>

namespace
{
constexpr const char* kEngineLogoName = "NimboSplash-cube.png";
constexpr float kMinLogoDuration = 2.0f;
// DrawBackground multiplies the elapsed fade time by 2 to get a 0 to 1 progress, so a change here
// needs the matching factor there.
constexpr double kFadeOutDuration = 0.5;
// Seconds a logo takes to appear and again to disappear. With the two-second minimum duration, at
// least 0.4 seconds at full opacity remain between the ramps.
constexpr float kFade = 0.8f;
constexpr float kMaxLogoSize = 0.8f;
constexpr uint32_t kSplashMaterialHideFlags = 61;
const ColorRGBAf kDarkLogoColor(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Logos are kept as instance IDs, not pointers, and are looked up again at each draw.
SplashScreenState s_Splash;
Material* s_Material = nullptr;
FastPropertyName s_MainTex;

double NowSplashScreen()
{
    return ReadTimeManagerRealtime();
}

// Null when there are no player settings, so callers check the result or fall back to a default.
const SplashScreenSettings* Settings()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? &settings->m_SplashScreen : nullptr;
}

int LogoStyle()
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr ? settings->m_SplashScreenLogoStyle : 1;
}

bool ShowEngineLogo()
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr && settings->m_ShowNimboSplashLogo;
}

// Null for an index past the end of the list; SelectLogo turns that into the signal that the logos
// are over.
const SplashScreenLogo* LogoEntry(int index)
{
    const SplashScreenSettings* settings = Settings();
    if (settings == nullptr || index < 0 || static_cast<size_t>(index) >= settings->m_SplashScreenLogos.size())
        return nullptr;
    return &settings->m_SplashScreenLogos[index];
}

Sprite* AsSprite(InstanceID id)
{
    return dynamic_cast<Sprite*>(Object::IDToPointer(id));
}

Texture* AsTexture(const PPtr<Object>& pointer)
{
    return dynamic_cast<Texture*>(static_cast<Object*>(pointer));
}

// The sprite's texture, whatever texture class the object is.
Texture* SpriteTexture(const Sprite& sprite)
{
    return dynamic_cast<Texture*>(InstanceIDToObject(sprite.GetRenderData().texture.GetInstanceID()));
}

Sprite* EngineLogo()
{
    return AsSprite(s_Splash.engineLogo);
}

// A rectangle of zero height counts as square, which avoids a division by zero.
float RectAspect(const Rectf& rect)
{
    return rect.height != 0.0f ? rect.width / rect.height : 1.0f;
}

// The sprite's texel rectangle as a fraction of its texture.
Rectf SpriteUV(const Sprite& sprite, const Texture* texture)
{
    const Rectf& texels = sprite.GetRenderData().textureRect;
    // Without a usable texture size the whole texture is taken. Otherwise a rectangle at x 64, 128
    // wide, in a texture 256 wide gives x 0.25 and width 0.5.
    if (texture == nullptr || texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0)
        return Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    const float width = static_cast<float>(texture->GetDataWidth());
    const float height = static_cast<float>(texture->GetDataHeight());
    return Rectf(texels.x / width, texels.y / height, texels.width / width, texels.height / height);
}

// Takes the aspect and sprite found by SetupSplashScreen, so it must run after the engine logo is
// resolved. A null entry is accepted and gives the minimum duration; this is the case where no
// logos are listed.
void UseEngineLogo(const SplashScreenLogo* entry)
{
    s_Splash.phaseDuration = entry != nullptr && entry->duration > kMinLogoDuration ? entry->duration : kMinLogoDuration;
    s_Splash.logoAspect = s_Splash.engineLogoAspect;
    s_Splash.logoColor = LogoStyle() == 0 ? kDarkLogoColor : kWhite;
    Sprite* sprite = EngineLogo();
    Texture* texture = sprite != nullptr ? SpriteTexture(*sprite) : nullptr;
    s_Splash.logoTexture = GetInstanceIDSafe(texture);
    s_Splash.logoUV = sprite != nullptr ? SpriteUV(*sprite, texture) : Rectf(0.0f, 0.0f, 1.0f, 1.0f);
}

// False means there is no such entry, and the phase duration is then left as it was. An entry
// without a sprite still returns true, so its time passes before the next logo comes.
bool SelectLogo(int index)
{
    const SplashScreenLogo* entry = LogoEntry(index);
    if (entry == nullptr)
    {
        s_Splash.logoTexture = 0;
        return false;
    }
    // The flags stay empty when the engine logo could not be loaded, hence the size check before
    // indexing.
    if (static_cast<size_t>(index) < s_Splash.logoIsEngineLogo.size() && s_Splash.logoIsEngineLogo[index])
    {
        UseEngineLogo(entry);
        return true;
    }
    s_Splash.phaseDuration = std::max(entry->duration, kMinLogoDuration);
    Sprite* sprite = dynamic_cast<Sprite*>(static_cast<Object*>(entry->logo));
    if (sprite == nullptr)
    {
        s_Splash.logoTexture = 0; // an empty phase: only the background
        return true;
    }
    Texture* texture = SpriteTexture(*sprite);
    s_Splash.logoAspect = RectAspect(sprite->GetRect());
    s_Splash.logoTexture = GetInstanceIDSafe(texture);
    s_Splash.logoColor = kWhite;
    s_Splash.logoUV = SpriteUV(*sprite, texture);
    return true;
}

void SetupSplashScreen()
{
    const SplashScreenSettings* settings = Settings();
    const int animation = settings != nullptr ? settings->m_SplashScreenAnimation : 0;
    // Mode 1 uses fixed zooms, mode 2 the ones from the settings, anything else none. The mode is
    // 0 without settings, so the branch for mode 2 never dereferences null.
    s_Splash.backgroundZoom = animation == 1 ? 0.2f : animation == 2 ? settings->m_SplashScreenBackgroundAnimationZoom : 0.0f;
    s_Splash.logoZoom = animation == 1 ? 0.6f : animation == 2 ? settings->m_SplashScreenLogoAnimationZoom : 0.0f;
    // A restart chooses its logos anew; until then the phase is empty.
    s_Splash.phaseDuration = 0.0;
    s_Splash.logoIndex = 0;
    s_Splash.logoTexture = 0;
    s_Splash.showEngineLogoBelow = false;
    s_Splash.logoIsEngineLogo.clear();

    const TypeRecord* spriteType = FindTypeByPersistentID(Sprite::kPersistentTypeID);
    if (spriteType == nullptr)
        spriteType = GetUnregisteredTypeRecord(Sprite::kPersistentTypeID);
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    Object* resource = resources != nullptr && spriteType != nullptr ? resources->GetResource(*spriteType, kEngineLogoName)
                                                                     : nullptr;
    Sprite* engineLogo = dynamic_cast<Sprite*>(resource);
    s_Splash.engineLogo = GetInstanceIDSafe(engineLogo);
    // From here on the engine logo exists, so its ID can be compared with the listed entries. An
    // early return leaves the flags empty and the strip below switched off.
    if (engineLogo == nullptr)
        return;

    s_Splash.engineLogoAspect = RectAspect(engineLogo->GetRect());
    float total = 0.0f;
    bool engineLogoListed = false;
    const size_t count = settings != nullptr ? settings->m_SplashScreenLogos.size() : 0;
    for (size_t i = 0; i < count; ++i)
    {
        const SplashScreenLogo& entry = settings->m_SplashScreenLogos[i];
        const bool isEngineLogo = entry.logo.GetInstanceID() == s_Splash.engineLogo;
        s_Splash.logoIsEngineLogo.push_back(isEngineLogo);
        engineLogoListed = engineLogoListed || isEngineLogo;
        // The same minimum applies as in SelectLogo, so that the total agrees with the phases
        // actually shown: durations of 1 and 3 seconds count as 2 + 3 = 5.
        total += std::max(entry.duration, kMinLogoDuration);
    }
    s_Splash.totalLogoTime = std::max(total, kMinLogoDuration);
    // A listed engine logo gets a phase of its own, so it is not drawn a second time underneath
    // the others.
    s_Splash.showEngineLogoBelow = ShowEngineLogo() && !engineLogoListed;

    // With an empty list the engine logo becomes the main logo for one phase. If it is not wanted
    // either, the duration stays 0 and the next update goes straight to the fade-out.
    if (!SelectLogo(0) && ShowEngineLogo())
    {
        s_Splash.showEngineLogoBelow = false;
        UseEngineLogo(nullptr);
    }
}

Material* SplashMaterial()
{
    // While the shader is not found the material stays null, so each later draw tries again. The
    // property name is initialised together with the material and is ready whenever one is
    // returned.
    if (s_Material == nullptr)
    {
        Shader* shader = FindShaderByName("Hidden/Internal-GUITexture");
        if (shader == nullptr)
            return nullptr;
        s_Material = Material::CreateMaterial(shader, kSplashMaterialHideFlags);
        s_MainTex.Init("_MainTex");
    }
    return s_Material;
}

// Both rectangles are walked with the same corners, so the start of the UV range lands on the
// start of the screen rectangle. Nothing is drawn while there is no material.
void DrawSplashQuad(GfxDevice& device, const Rectf& uv, const Rectf& rect, Object* texture, const ColorRGBAf& color)
{
    Material* material = SplashMaterial();
    if (material == nullptr)
        return;
    Texture* bound = texture != nullptr && texture->IsDerivedFrom(*TypeOf<Texture>()) ? static_cast<Texture*>(texture)
                                                                                       : nullptr;
    material->SetTexture(s_MainTex, bound);
    ShaderStateContext* state = GetGlobalShaderState();
    if (state != nullptr && material->GetPassCount() > 0)
        material->SetPass(0, *state, material->GetShader()->GetRuntimeShader()->GetActiveSubShaderIndex(), true);
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    // Callers pass ordinary 0 to 1 colours; the halving is done here alone, so white is submitted
    // as 0.5 in every channel.
    device.ImmediateColor(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f);
    // The corners go round the edge; swapping two of them would make the quad cross itself.
    const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    for (const float(&corner)[2] : corners)
    {
        device.ImmediateTexCoordAll(uv.x + corner[0] * uv.width, uv.y + corner[1] * uv.height, 0.0f);
        device.ImmediateVertex(rect.x + corner[0] * rect.width, rect.y + corner[1] * rect.height, 0.0f);
    }
    device.ImmediateEnd();
}

// The box fitted to the aspect, centred in it.
Rectf FitCentred(const Rectf& box, float aspect)
{
    float width = box.width;
    float height = box.height;
    // In a 400 by 300 box, aspect 1 gives 300 by 300 with 50 free on the left and right; aspect 2
    // gives 400 by 200 with 50 free above and below.
    if (height * aspect < width)
        width = height * aspect;
    else if (aspect != 0.0f)
        height = width / aspect;
    return Rectf(box.x + (box.width - width) * 0.5f, box.y + (box.height - height) * 0.5f, width, height);
}

ColorRGBAf BackgroundColor(const SplashScreenSettings& settings, bool hasImage)
{
    // An image is tinted with white, so the configured colour does not alter it.
    if (hasImage)
        return kWhite;
    ColorRGBAf c = settings.m_SplashScreenBackgroundColor;
    const float opacity = settings.GetOverlayOpacity();
    if (opacity <= 0.0f)
        return c;
    if (settings.m_SplashScreenLogoStyle == 1)
    {
        const float largest = std::max({c.r, c.g, c.b});
        if (largest > 0.5f)
        {
            // Darkens for the white logo until, at full opacity, the brightest channel is 0.5: for
            // 0.8, m is 1 - 0.625 = 0.375 and 0.8 * 0.625 = 0.5. Scaling all channels alike keeps
            // their proportions, and an alpha of 1 stays 1.
            const float m = (1.0f - 0.5f / largest) * opacity;
            c = ColorRGBAf(c.r * (1.0f - m), c.g * (1.0f - m), c.b * (1.0f - m), c.a * (1.0f - m) + m);
        }
    }
    else
    {
        const float smallest = std::min({c.r, c.g, c.b});
        if (smallest < 0.5f)
        {
            // The mirror case lightens for the dark logo until the darkest channel reaches 0.5:
            // for 0.2, l is 0.375 and 0.2 * 0.625 + 0.375 = 0.5.
            const float l = (1.0f - 0.5f / (1.0f - smallest)) * opacity;
            c = ColorRGBAf(c.r * (1.0f - l) + l, c.g * (1.0f - l) + l, c.b * (1.0f - l) + l, c.a * (1.0f - l) + l);
        }
    }
    return c;
}

void DrawBackground(GfxDevice& device, const SplashScreenSettings& settings, double now, float width, float height)
{
    const float k = s_Splash.backgroundZoom * 0.05f;
    const float t = static_cast<float>(now - s_Splash.splashStart);

    Texture* image = AsTexture(settings.m_SplashScreenBackgroundLandscape);
    bool portrait = false;
    // The portrait image replaces the landscape one on a screen taller than wide; if it is absent,
    // the landscape image is kept. The flag later picks the matching aspect and UVs.
    if (image != nullptr && height > width)
        if (Texture* portraitImage = AsTexture(settings.m_SplashScreenBackgroundPortrait))
        {
            image = portraitImage;
            portrait = true;
        }

    ColorRGBAf color = BackgroundColor(settings, image != nullptr);
    if (s_Splash.state == kSplashFadingOut)
    {
        // Smooth step from opaque to transparent: a quarter second into the fade f is 0.5, the
        // curve gives 0.75 - 0.25, and alpha is 0.5.
        const float f = std::clamp(static_cast<float>(std::min(now - s_Splash.phaseStart, kFadeOutDuration)) * 2.0f, 0.0f, 1.0f);
        color.a = 1.0f - (3.0f * f * f - 2.0f * f * f * f);
    }

    const Rectf screen(0.0f, 0.0f, width, height);
    if (image == nullptr)
    {
        DrawSplashQuad(device, Rectf(0.0f, 0.0f, 1.0f, 1.0f), screen, GetWhiteTexture(), color);
        return;
    }
    // Cover the screen with the image, then zoom in slowly over the logos' time.
    const float aspect = portrait ? settings.m_SplashScreenBackgroundPortraitAspect
                                  : settings.m_SplashScreenBackgroundLandscapeAspect;
    const Rectf base = portrait ? settings.m_SplashScreenBackgroundPortraitUvs : settings.m_SplashScreenBackgroundLandscapeUvs;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // Cuts the image along one axis instead of stretching it. A 1920 by 1080 screen with a square
    // image shows 1080 / 1920 = 0.5625 of its height and the full width.
    if (width > height * aspect)
        scaleY = width != 0.0f ? height * aspect / width : 1.0f;
    else
        scaleX = height * aspect != 0.0f ? width / (height * aspect) : 1.0f;
    const float total = s_Splash.totalLogoTime;
    // Starts at 1 and shrinks the visible part as time passes, which looks like zooming in. With
    // zoom 0.2 and 5 seconds of logos, k is 0.01 and g ends at 1 / 1.05, about 0.95. It goes on
    // shrinking during the fade-out, so the motion does not stop abruptly.
    const float g = ((total - t) * k + 1.0f) / (total * k + 1.0f);
    const float uvWidth = base.width * scaleX * g;
    const float uvHeight = base.height * scaleY * g;
    const Rectf uv(base.x + (base.width - uvWidth) * 0.5f, base.y + (base.height - uvHeight) * 0.5f, uvWidth, uvHeight);
    DrawSplashQuad(device, uv, screen, image, color);
}

void DrawLogo(GfxDevice& device, const ColorRGBAf& color, float aspect, double now, double start, double end,
              Object* texture, const Rectf& area, const Rectf& uv)
{
    if (texture == nullptr)
        return;
    const SplashLogoPlacement placement = PlaceSplashLogo(area, aspect, true, s_Splash.logoZoom, now, start, end);
    if (placement.alpha <= 0.0f)
        return;
    ColorRGBAf tinted = color;
    // The fade multiplies the logo colour's own alpha, so a translucent colour stays translucent
    // at full fade.
    tinted.a *= placement.alpha;
    DrawSplashQuad(device, uv, placement.rect, texture, tinted);
}

void DrawLogos(GfxDevice& device, double now, float width, float height)
{
    const float m = std::min(width, height);
    // Halfway between the full screen and its centred square: 1600 by 800 gives an area 1200 wide
    // and 800 high, starting at x 200.
    const Rectf area((width - m) / 4.0f, (height - m) / 4.0f, (width + m) / 2.0f, (height + m) / 2.0f);
    Object* logoTexture = Object::IDToPointer(s_Splash.logoTexture);
    const double start = s_Splash.phaseStart;
    const double end = s_Splash.phaseStart + s_Splash.phaseDuration;
    if (!s_Splash.showEngineLogoBelow)
    {
        DrawLogo(device, s_Splash.logoColor, s_Splash.logoAspect, now, start, end, logoTexture, area, s_Splash.logoUV);
        return;
    }
    // The main logo gives up the first quarter of the area; the engine logo's strip covers 0.15 to
    // 0.25 of the height and ends where this part begins.
    const Rectf upper(area.x, area.y + 0.25f * area.height, area.width, area.height * 0.75f);
    DrawLogo(device, s_Splash.logoColor, s_Splash.logoAspect, now, start, end, logoTexture, upper, s_Splash.logoUV);

    Sprite* engineLogo = EngineLogo();
    if (engineLogo == nullptr)
        return;
    // Timed over the whole splash and not the current phase, so this logo stays steady while the
    // ones above it change.
    float alpha = static_cast<float>(std::min(now - s_Splash.splashStart, s_Splash.splashStart + s_Splash.totalLogoTime - now)) / kFade;
    if (alpha <= 0.0f)
        return;
    alpha = std::min(alpha, 1.0f);
    ColorRGBAf color = LogoStyle() == 0 ? kDarkLogoColor : kWhite;
    color.a = alpha;
    const Rectf strip(area.x, area.y + 0.15f * area.height, area.width, 0.1f * area.height);
    Texture* texture = SpriteTexture(*engineLogo);
    DrawSplashQuad(device, SpriteUV(*engineLogo, texture), FitCentred(strip, s_Splash.engineLogoAspect), texture, color);
}
} // namespace

const SplashScreenState& GetSplashScreenState()
{
    return s_Splash;
}

// Depends on its arguments alone and reads no splash state. A time outside start to end gives
// alpha 0, on which DrawLogo skips the quad.
SplashLogoPlacement PlaceSplashLogo(const Rectf& area, float aspect, bool animate, float logoZoom, double now,
                                    double start, double end)
{
    // The nearer end decides: 0.4 seconds after the start of a two-second phase, alpha is 0.4 /
    // 0.8 = 0.5, and likewise 0.4 seconds before its end.
    float alpha = static_cast<float>(std::min(now - start, end - now)) / kFade;
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    // The logo grows towards 0.8 of the area as the remaining time runs out: with zoom 0.6 and two
    // seconds left it is 0.8 / 1.06, about 0.75.
    const float s = animate ? kMaxLogoSize / (static_cast<float>(end - now) * logoZoom * 0.05f + 1.0f) : kMaxLogoSize;
    const Rectf box(area.x + area.width * (1.0f - s) * 0.5f, area.y + area.height * (1.0f - s) * 0.5f, area.width * s,
                    area.height * s);
    return SplashLogoPlacement{FitCentred(box, aspect), alpha};
}

bool ShouldShowSplash()
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr && settings->ShouldShowSplash();
}

void BeginSplashScreen()
{
    s_Splash.state = kSplashShowingLogos;
    // Both clocks start together, but the phase clock restarts with each logo, while the splash
    // clock runs on for the background zoom and the engine logo strip.
    s_Splash.splashStart = s_Splash.phaseStart = NowSplashScreen();
    SetupSplashScreen();
}

// Ends the logos at once, however much of the phase remains, since they are drawn in the showing
// state alone.
void StartSplashFadeOut()
{
    s_Splash.state = kSplashFadingOut;
    s_Splash.phaseDuration = kFadeOutDuration;
    s_Splash.phaseStart = NowSplashScreen();
}

bool IsSplashFadingOutOrDone()
{
    // Relies on the numeric order of the states: fading out and finished must keep values above
    // showing logos.
    return s_Splash.state > kSplashShowingLogos;
}

// Moves on by at most one phase per call, so a long stall cannot skip several logos. It also
// starts the splash on first use.
void UpdateSplashScreen()
{
    if (s_Splash.state == kSplashNotStarted)
        BeginSplashScreen();
    if (s_Splash.state == kSplashFinished)
        return;
    const double now = NowSplashScreen();
    if (static_cast<float>(now - s_Splash.phaseStart) < s_Splash.phaseDuration)
        return;
    if (s_Splash.state == kSplashShowingLogos)
    {
        ++s_Splash.logoIndex;
        if (!SelectLogo(s_Splash.logoIndex))
        {
            StartSplashFadeOut();
            return;
        }
    }
    else if (s_Splash.state == kSplashFadingOut)
        s_Splash.state = kSplashFinished;
    // Counting from now, not from the planned end, gives the next logo its full duration even
    // after a late frame.
    s_Splash.phaseStart = now;
}

bool IsSplashScreenFinished()
{
    // Asking before the start does not start the splash; it is finished only if the settings do
    // not want one. Once started, asking also advances it.
    if (s_Splash.state == kSplashNotStarted)
        return !ShouldShowSplash();
    UpdateSplashScreen();
    return s_Splash.state == kSplashFinished;
}

void DrawSplashScreen(bool clearBackground)
{
    if (const VRDevice* vr = GetVRDevice(); vr != nullptr && vr->GetActive())
    {
        const SplashScreenSettings* settings = Settings();
        if (ShouldShowSplash() || (settings != nullptr && !settings->m_VirtualRealitySplashScreen.IsNull()))
            return; // the VR layer shows it
    }
    // Runs ahead of the device checks, so the splash can still finish while nothing can be drawn.
    UpdateSplashScreen();

    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    if (!device->IsValidState())
    {
        device->HandleInvalidState();
        return;
    }
    // A frame opened by the caller is left for the caller to end.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();

    const SplashScreenSettings* settings = Settings();
    const ColorRGBAf background = settings != nullptr ? settings->m_SplashScreenBackgroundColor : ColorRGBAf(0, 0, 0, 1);
    if (clearBackground)
        GraphicsHelper::Clear(7, background, 1.0f, 0);

    const FrameRenderingHooks& hooks = GetFrameRenderingHooks();
    // Missing hooks give a size of zero, which the divisions in DrawBackground guard against.
    const float width = hooks.getScreenWidth != nullptr ? static_cast<float>(hooks.getScreenWidth()) : 0.0f;
    const float height = hooks.getScreenHeight != nullptr ? static_cast<float>(hooks.getScreenHeight()) : 0.0f;
    // Must be constructed before the pixel matrices are loaded, so that it captures the caller's.
    DeviceMatricesState matrices(*device);
    LoadFullWindowPixelMatrices(*device, width, height);
    const double now = NowSplashScreen();
    if (settings != nullptr && s_Splash.state != kSplashFinished)
        DrawBackground(*device, *settings, now, width, height);
    if (s_Splash.state == kSplashShowingLogos)
        DrawLogos(*device, now, width, height);
    if (beganFrame)
        device->EndFrame();

    // The write mode is changed for presenting alone and put back afterwards for the caller.
    const bool srgb = device->GetSRGBWrite();
    device->SetSRGBWrite(GetActiveColorSpace() == 1);
    device->SetInvertProjectionMatrix(false);
    device->PresentFrame(0);
    device->SetSRGBWrite(srgb);
    // The matrices are put back as the state goes out of scope.
}

// Dropping the material along with the state makes the next draw look up the shader again.
void ResetSplashScreenForTests()
{
    s_Splash = SplashScreenState();
    if (s_Material != nullptr)
        DeleteObjectImmediate(s_Material);
    s_Material = nullptr;
}
