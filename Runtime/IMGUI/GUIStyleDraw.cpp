/*
 * Draws a style in two layers: Draw settles the rectangle and picks a style state, then the
 * background goes down and the text and image are laid out and drawn over it. DrawWithControl sits
 * on top and works out hover, active and focus from the mouse and the control IDs before it calls
 * Draw. Text is requested from the text module with the style's font and settings, measured from
 * the returned generator, placed by LayoutStyleContent and drawn as a mesh. The materials and
 * fonts are shared process-wide state, remembered by instance ID so that a destroyed object is
 * looked up again instead of being used through a stale pointer. The background and content steps
 * set the clip matrix themselves before they draw, and the content step puts the visible rectangle
 * back after narrowing it.
 */
#include "Runtime/IMGUI/GUIStyleDraw.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/TextRenderingInterface.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/DrawGUITexture.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/TextGenerator.h"

#include <algorithm>
#include <cmath>

namespace IMGUI
{
namespace
{
constexpr uint32_t kGUIMaterialHideFlags = 61;

// A material made on demand from a named shader. The ID is stored next to the pointer because the
// pointer alone cannot tell whether the object still exists.
struct KeptMaterial
{
    const char* shaderName;
    Material* material = nullptr;
    InstanceID id = 0;
};
KeptMaterial s_Blit{"Hidden/Internal-GUITextureBlit"};
KeptMaterial s_Clip{"Hidden/Internal-GUITextureClip"};
KeptMaterial s_ClipText{"Hidden/Internal-GUITextureClipText"};

Material* MaterialOf(KeptMaterial& kept)
{
    // The pointer counts as good while its ID still resolves to the same object; a material
    // destroyed elsewhere fails this test and is made again below.
    if (kept.material != nullptr && Object::IDToPointer(kept.id) == kept.material)
        return kept.material;
    kept.material = nullptr;
    kept.id = 0;
    InitializeGUIClipTexture();
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kept.shaderName) : nullptr;
    // Nothing is stored on this path, so the next call searches for the shader again and succeeds
    // once it has become available.
    if (shader == nullptr)
        return nullptr;
    kept.material = Material::CreateMaterial(shader, kGUIMaterialHideFlags);
    kept.id = kept.material != nullptr ? kept.material->GetInstanceID() : 0;
    return kept.material;
}

// Fonts are remembered by ID, not by pointer, and resolved on each use; 0 stands for none.
InstanceID s_BuiltinFont = 0;
bool s_BuiltinFontMissingLogged = false;
InstanceID s_DefaultFont = 0;

Font* FontOf(const PPtr<Object>& pointer)
{
    if (pointer.GetInstanceID() == 0)
        return nullptr;
    // The pointer is typed as a plain Object, so anything assigned that is not a Font comes out as
    // null here and the style falls back to another font.
    return dynamic_cast<Font*>(static_cast<Object*>(pointer));
}

float HalvedWhenDisabled(const DisplayGUIState& state, float alpha)
{
    // A disabled GUI shows at half opacity: an alpha of 0.5 becomes 0.25, which is 64 as a byte.
    return state.enabled != 0 ? alpha : alpha * 0.5f;
}

// Fills the caller's static name on first use and hands the same one back afterwards, so the text
// is turned into a property name once.
const FastPropertyName& PropertyName(const char* text, FastPropertyName& name)
{
    if (!name.IsValid())
        name.Init(text);
    return name;
}

int ActiveSubShader(Material& material)
{
    Shader* shader = material.GetShader();
    return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
}
} // namespace

Material* GetGUIBlitMaterial()
{
    return MaterialOf(s_Blit);
}

Material* GetGUIClipMaterial()
{
    return MaterialOf(s_Clip);
}

Material* GetGUIClipTextMaterial()
{
    return MaterialOf(s_ClipText);
}

// Drops the references without deleting the materials. The font IDs and the logged flag go too, so
// the next lookup asks the built-in resources again and may log a missing font again.
void ForgetGUIMaterials()
{
    for (KeptMaterial* kept : {&s_Blit, &s_Clip, &s_ClipText})
    {
        kept->material = nullptr;
        kept->id = 0;
    }
    s_BuiltinFont = 0;
    s_BuiltinFontMissingLogged = false;
    s_DefaultFont = 0;
}

Font* GetDefaultGUIFont()
{
    // Resolving by ID means a font that has been destroyed since the last call is fetched again
    // below.
    if (auto* known = dynamic_cast<Font*>(Object::IDToPointer(s_BuiltinFont)))
        return known;
    auto* font = dynamic_cast<Font*>(GetBuiltinResource(*TypeOf<Font>(), "Arial.ttf"));
    s_BuiltinFont = font != nullptr ? font->GetInstanceID() : 0;
    // Once per failure, not once per control: every draw asks again.
    if (font == nullptr && !s_BuiltinFontMissingLogged)
        ErrorString("Couldn't load default font or font material!");
    // Set from the outcome of this lookup, so a successful load re-arms the message for a later
    // failure.
    s_BuiltinFontMissingLogged = font == nullptr;
    return font;
}

Object* GetDefaultGUISkin(int32_t skin)
{
    if (skin != 0)
        return nullptr;
    // The skin's script first: a behaviour binds only a script already loaded.
    GetBuiltinResource(*TypeOf<MonoScript>(), "GUISkin");
    return GetBuiltinResource(*TypeOf<MonoBehaviour>(), "GameSkin/GameSkin.guiskin");
}

void SetDefaultFont(Font* font)
{
    // Keeping the ID lets GetStyleFont fall through to the built-in font once this one is
    // destroyed.
    s_DefaultFont = font != nullptr ? font->GetInstanceID() : 0;
}

// Tries the style's own font, then the one given to SetDefaultFont, then the built-in one. The
// result can still be null, which callers have to handle.
Font* GetStyleFont(const GUIStyle& style)
{
    if (Font* own = FontOf(style.m_Font))
        return own;
    if (auto* fallback = dynamic_cast<Font*>(Object::IDToPointer(s_DefaultFont)))
        return fallback;
    return GetDefaultGUIFont();
}

float GetLineHeight(const GUIStyle& style)
{
    const Font* font = GetStyleFont(style);
    if (font == nullptr)
        return 0.0f;
    const float spacing = font->GetLineSpacing();
    // Scales the font's spacing by the requested size over the font's own size, with the request
    // capped at 500: for a 16-point font, a style size of 32 doubles the spacing and 600 gives
    // 500/16 of it. A size of 0 on either side leaves the spacing unscaled, which also avoids
    // dividing by zero.
    if (style.m_FontSize != 0 && font->GetFontSize() != 0)
        return spacing * float(std::min(style.m_FontSize, 500)) / float(font->GetFontSize());
    return spacing;
}

// Later checks overwrite earlier ones, so active beats focused and focused beats hover. The
// returned reference points into the style and lives no longer than it.
const GUIStyleState& SelectStyleState(const GUIStyle& style, const DisplayGUIState& state, bool isHover,
                                      bool isActive, bool on, bool hasKeyboardFocus)
{
    // Accepts null so that the checks at the end can be run on a candidate that was never set.
    auto usable = [](const GUIStyleState* s) { return s != nullptr && StateBackground(*s) != nullptr; };
    const bool enabled = state.enabled != 0;
    const GUIStyleState* candidate = nullptr;
    if (!on)
    {
        if (isHover && usable(&style.m_Hover))
            candidate = &style.m_Hover;
        // Keyboard focus borrows the hover look when the focused state has no background, even if
        // the mouse is elsewhere.
        if (hasKeyboardFocus)
        {
            if (usable(&style.m_Focused))
                candidate = &style.m_Focused;
            else if (usable(&style.m_Hover))
                candidate = &style.m_Hover;
        }
        // Active needs hover as well, so a pressed control loses its active look while the pointer
        // is off it.
        if (isActive && isHover && usable(&style.m_Active))
            candidate = &style.m_Active;
        if (!enabled)
            candidate = &style.m_Normal;
    }
    else
    {
        if (isHover && usable(&style.m_OnHover))
            candidate = &style.m_OnHover;
        if (hasKeyboardFocus)
        {
            if (usable(&style.m_OnFocused))
                candidate = &style.m_OnFocused;
            else if (usable(&style.m_OnHover))
                candidate = &style.m_OnHover;
        }
        if (isActive && isHover && usable(&style.m_OnActive))
            candidate = &style.m_OnActive;
        if (!enabled)
            candidate = nullptr;
        // Without a usable candidate, or with the GUI disabled, the on side settles on its normal
        // state, which may itself lack a background.
        candidate = usable(candidate) && enabled ? candidate : &style.m_OnNormal;
    }
    // Last fallback for both sides. Normal is returned even without a background, since its text
    // colour is still needed.
    return usable(candidate) ? *candidate : style.m_Normal;
}

void Draw(const GUIStyle& style, DisplayGUIState& state, const Rectf& in, const GUIContent& content, bool isHover,
          bool isActive, bool on, bool hasKeyboardFocus)
{
    Rectf r = in;
    // Fixed sizes are applied before the finiteness check, so an infinite width is harmless when
    // the style replaces it. A fixed size of 0 means not fixed.
    if (style.m_FixedHeight != 0.0f)
        r.height = style.m_FixedHeight;
    if (style.m_FixedWidth != 0.0f)
        r.width = style.m_FixedWidth;
    if (!IsFiniteRect(r))
        return;
    // The edges are rounded, not the size, so rectangles that share an edge still meet after
    // snapping. For x 10.4 and width 20.2 the edges 10.4 and 30.6 become 10 and 31, giving a width
    // of 21.
    const float x0 = std::floor(r.x + 0.5f);
    const float y0 = std::floor(r.y + 0.5f);
    const float x1 = std::floor(r.x + r.width + 0.5f);
    const float y1 = std::floor(r.y + r.height + 0.5f);
    const Rectf drawn(x0, y0, x1 - x0, y1 - y0);
    const Rectf visible = state.clip.GetVisibleRect();
    // Culls by height alone; a rectangle off to the left or right still goes on to be drawn. One
    // that just touches the visible edge is kept because both comparisons are strict.
    if (y1 < visible.y || y0 > visible.y + visible.height)
        return;
    // Because SelectStyleState needs hover for the active state, forbidding hover here suppresses
    // the active look too.
    const bool hoverAllowed = state.shared == nullptr || state.shared->hoverAllowed != 0;
    const GUIStyleState& chosen =
        SelectStyleState(style, state, isHover && hoverAllowed, isActive, on, hasKeyboardFocus);
    DrawStyleBackground(style, state, drawn, chosen);
    DrawStyleContent(style, state, drawn, content, chosen);
}

void DrawWithControl(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                     int32_t controlId, bool on)
{
    const Vector2f mouse = state.currentEvent != nullptr ? state.currentEvent->mousePosition : Vector2f(0.0f, 0.0f);
    // The left and top edges belong to the rectangle, the right and bottom ones do not: from x 10
    // with width 50, a mouse at 60 is outside.
    const bool mouseInRect =
        mouse.x >= rect.x && mouse.x < rect.x + rect.width && mouse.y >= rect.y && mouse.y < rect.y + rect.height;
    const int32_t hot = state.shared != nullptr ? state.shared->hotControl : 0;
    const bool enabled = state.enabled != 0;
    bool mouseOver = false;
    bool isHover = false;
    if (mouseInRect && state.clip.GetEnabled())
    {
        mouseOver = true;
        // Marks the mouse as used even when another control is hot; in that case only the hover
        // look is withheld.
        state.mouseUsed = 1;
        isHover = hot == controlId || hot == 0;
    }
    const bool isActive = controlId == hot && enabled && mouseInRect;
    const bool hasKeyboardFocus = controlId == state.keyboardControl && enabled && state.showKeyboardControl != 0;
    Draw(style, state, rect, content, isHover, isActive, on, hasKeyboardFocus);
    if (content.tooltip.GetLength() != 0)
    {
        // The hot control keeps offering its mouse tooltip after the pointer has left the
        // rectangle, as during a drag.
        if (mouseOver || isActive || controlId == hot)
            SetMouseTooltip(state, content.tooltip);
        if (hasKeyboardFocus)
            SetTooltip(state, content.tooltip);
    }
}

void DrawStyleBackground(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect,
                         const GUIStyleState& styleState)
{
    // Set before the background is looked up, so the clip is in place even for a state that draws
    // no background.
    SetGUIClipMatrix(state.clip.GetVisibleRect());
    Texture* background = StateBackground(styleState);
    if (background == nullptr)
        return;
    ColorRGBAf tint = Multiply(state.color, state.backgroundColor);
    tint.a = HalvedWhenDisabled(state, tint.a);
    const RectOffset& o = style.m_Overflow;
    // Overflow enlarges the drawn background but not the content, which is laid out in the
    // original rectangle. With left 2, right 3, top 4 and bottom 5, (10, 20, 30, 10) becomes (8,
    // 16, 35, 19).
    const Rectf grown(rect.x - float(o.left), rect.y - float(o.top), rect.width + float(o.left) + float(o.right),
                      rect.height + float(o.top) + float(o.bottom));
    const RectOffset& b = style.m_Border;
    DrawGUITexture(grown, background, Rectf(0.0f, 0.0f, 1.0f, 1.0f), b.left, b.right, b.top, b.bottom, 1.0f,
                   ColorRGBA32(tint), GetGUIClipMaterial(), -1);
}

void DrawStyleContent(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content,
                      const GUIStyleState& styleState)
{
    const ColorRGBAf contentTint = Multiply(state.color, state.contentColor);
    // The state's own text colour affects the text alone; the image takes just the GUI colours.
    ColorRGBAf textColor = Multiply(styleState.textColor, contentTint);
    ColorRGBAf imageColor = contentTint;
    textColor.a = HalvedWhenDisabled(state, textColor.a);
    imageColor.a = HalvedWhenDisabled(state, imageColor.a);

    TextMeshGenerator* generator = nullptr;
    Vector2f textSize(0.0f, 0.0f);
    // Position 2 shows the image without text and position 3 the text without an image. The part
    // left out keeps size zero and takes no room in the layout.
    if (style.m_ImagePosition != 2 && content.text.GetLength() != 0)
    {
        generator = GetTextGenerator(style, state, rect, content, ColorRGBA32(textColor));
        if (generator != nullptr)
            textSize = Vector2f(generator->rect.width, generator->rect.height);
    }
    Texture* image = style.m_ImagePosition != 3 ? ContentImage(content) : nullptr;
    const Vector2f imageSize = image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()))
                                                : Vector2f(0.0f, 0.0f);
    const Rectf contentRect = MinusPadding(rect, style.m_Padding);
    const StyleContentLayout layout = LayoutStyleContent(contentRect, imageSize, textSize, style.m_ImagePosition,
                                                         style.m_Alignment, style.m_ContentOffset);

    const Rectf visible = state.clip.GetVisibleRect();
    // Compares sizes only. Content that fits but is pushed out by the content offset is still cut
    // by the visible rectangle alone.
    const bool clipped =
        style.m_TextClipping != 0 && (layout.total.x > contentRect.width || layout.total.y > contentRect.height);
    if (clipped)
    {
        // The clip rectangle moves with the content offset plus the clip offset. Content from 385
        // to 405 with an offset of 2 becomes 387 to 407, and a visible edge at 400 leaves 13
        // pixels.
        const Rectf moved(contentRect.x + style.m_ContentOffset.x + style.m_ClipOffsetX,
                          contentRect.y + style.m_ContentOffset.y + style.m_ClipOffsetY, contentRect.width,
                          contentRect.height);
        const Rectf clip = Intersect(moved, visible);
        // Returns before the clip matrix is touched, so there is nothing to put back on this path.
        if (clip.width <= 0.0f || clip.height <= 0.0f)
            return;
        SetGUIClipMatrix(clip);
    }
    else
        SetGUIClipMatrix(visible);

    if (layout.text.width > 0.0f && generator != nullptr)
        DrawTextMesh(style, layout.text, *generator);
    if (layout.image.width > 0.0f && image != nullptr)
        DrawGUITexture(layout.image, image, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, 1.0f, ColorRGBA32(imageColor),
                       GetGUIClipMaterial(), -1);
    // Later draws under the same GUI clip would otherwise be cut to this content.
    if (clipped)
        SetGUIClipMatrix(visible);
}

// Shrinks the image to the room the text leaves, aligns the combined block in the rectangle, then
// places both parts inside that block. A position outside 0 to 3 yields an empty layout.
StyleContentLayout LayoutStyleContent(const Rectf& c, Vector2f imageSize, Vector2f textSize, int32_t imagePosition,
                                      int32_t alignment, Vector2f offset)
{
    float iw = imageSize.x, ih = imageSize.y;
    const float tw = textSize.x, th = textSize.y;
    if (iw > 0.0f && ih > 0.0f)
    {
        float s = 1.0f;
        // Beside the text, the image gets the width the text does not use. The clamp keeps it from
        // growing past its own size, and from turning negative when the text is wider than the
        // rectangle.
        if (imagePosition == 0)
            s = std::clamp(std::min(c.height / ih, (c.width - tw) / iw), 0.0f, 1.0f);
        else if (imagePosition == 1)
            s = std::clamp(std::min(c.width / iw, (c.height - th) / ih), 0.0f, 1.0f);
        else if (imagePosition == 2)
            s = std::min(std::min(c.width / iw, c.height / ih), 1.0f);
        // Catches a NaN scale before it can reach the rectangles; the image then takes no room.
        if (!std::isfinite(s))
            s = 0.0f;
        iw = std::floor(s * iw);
        ih = std::floor(s * ih);
    }
    else
        iw = ih = 0.0f; // an image with a zero side takes no room
    float totalW = 0.0f, totalH = 0.0f;
    switch (imagePosition)
    {
        case 0: totalW = tw + iw; totalH = std::max(th, ih); break;
        case 1: totalW = std::max(tw, iw); totalH = th + ih; break;
        case 2: totalW = iw; totalH = ih; break;
        case 3: totalW = tw; totalH = th; break;
        default: break;
    }
    // Horizontal and vertical share of the free space that goes before the content, in rows of
    // three from top left to bottom right; 4 is the centre.
    static constexpr float kFactors[9][2] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f},
                                             {1.0f, 0.5f}, {0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 1.0f}};
    // An alignment outside the table behaves like 0, the top left.
    const float h = alignment >= 0 && alignment <= 8 ? kFactors[alignment][0] : 0.0f;
    const float v = alignment >= 0 && alignment <= 8 ? kFactors[alignment][1] : 0.0f;
    // Adding 0.5 before the floor rounds to a whole pixel. If the content is larger than the
    // rectangle the free space is negative, so centred content spills over on both sides.
    const float x = std::floor((c.width - totalW) * h + c.x + offset.x + 0.5f);
    const float y = std::floor((c.height - totalH) * v + c.y + offset.y + 0.5f);

    StyleContentLayout out;
    out.total = Vector2f(totalW, totalH);
    switch (imagePosition)
    {
        case 0:
            if (iw > 0.0f)
                out.image = Rectf(x, y + (totalH - ih) * 0.5f, iw, ih);
            // The extra pixel between image and text is not part of the total size. An image at 3
            // with width 16 puts the text at 20.
            if (tw > 0.0f)
                out.text = Rectf(iw > 0.0f ? x + iw + 1.0f : x, y + (totalH - th) * 0.5f, tw, th);
            break;
        case 1:
        case 2:
            // Both parts are centred across the wider one, with the text directly below the image
            // and no gap.
            if (iw > 0.0f)
                out.image = Rectf(std::floor((totalW - iw) * 0.5f + x), y, iw, ih);
            if (imagePosition == 1 && tw > 0.0f)
                out.text = Rectf(std::floor((totalW - tw) * 0.5f + x), y + ih, tw, th);
            break;
        case 3:
            if (tw > 0.0f)
                out.text = Rectf(x, y, tw, th);
            break;
        default: break;
    }
    return out;
}

TextMeshGenerator* RequestStyleText(const GUIStyle& style, const DisplayGUIState& state, const UTF16String& text,
                                    ColorRGBA32 color, float wrapWidth)
{
    TextRenderingInterface* module = GetTextRenderingInterface();
    Font* font = GetStyleFont(style);
    // Callers must take null as nothing to draw or measure, not as an error.
    if (module == nullptr || font == nullptr || text.GetLength() == 0)
        return nullptr;
    TextMeshGeneratorSettings settings;
    settings.anchor = style.m_Alignment;
    settings.alignment = 3;
    settings.wrapWidth = wrapWidth;
    settings.tabSize = 16.0f;
    settings.lineSpacing = 1.0f;
    settings.richText = style.m_RichText;
    settings.pixelCorrect = true;
    // The colour belongs to the request, so asking for the same text in another colour is a
    // different request even though the layout would match.
    settings.color = color.GetUInt32();
    settings.pixelScale = state.pixelsPerPoint;
    settings.fontSize = style.m_FontSize;
    settings.fontStyle = style.m_FontStyle;
    return module->GetTextMeshGenerator(text, *font, settings);
}

TextMeshGenerator* GetTextGenerator(const GUIStyle& style, const DisplayGUIState& state, const Rectf& rect,
                                    const GUIContent& content, ColorRGBA32 color)
{
    if (content.text.GetLength() == 0 || !IsFiniteRect(rect))
        return nullptr;
    // Without word wrap the rectangle has no influence on the request, so a control that moves or
    // resizes asks for the same text again.
    float wrap = 0.0f;
    if (style.m_WordWrap)
    {
        if (style.m_ImagePosition == 2)
            return nullptr;
        const Rectf c = MinusPadding(rect, style.m_Padding);
        wrap = c.width;
        // An image beside the text narrows the wrap width by its scaled width. A width of 110 with
        // 5 of padding on both sides leaves 100, and a 16 by 16 image brings that to 84.
        if (style.m_ImagePosition == 0)
            if (Texture* image = ContentImage(content))
            {
                const float iw = float(image->GetDataWidth());
                const float ih = float(image->GetDataHeight());
                // An image with a zero side takes no width (its scale would divide by zero).
                if (iw > 0.0f && ih > 0.0f)
                    wrap -= std::floor(iw * std::clamp(std::min(c.width / iw, c.height / ih), 0.0f, 1.0f));
            }
        // A width below 0 would ask the layout to wrap at every character; 0 is no wrap.
        wrap = std::max(wrap, 0.0f);
    }
    return RequestStyleText(style, state, content.text, color, wrap);
}

void DrawTextMesh(const GUIStyle& style, const Rectf& textRect, TextMeshGenerator& generator)
{
    Material* material = GetGUIClipTextMaterial();
    ShaderStateContext* shaderState = GetGlobalShaderState();
    // The mesh is checked through its ID, as the materials are, because it may be destroyed while
    // the generator that points to it lives on.
    if (material == nullptr || shaderState == nullptr || generator.mesh == nullptr ||
        Object::IDToPointer(generator.meshID) != generator.mesh)
        return;
    static FastPropertyName s_Color, s_MainTex;
    // The material is shared by all styles, so the font texture has to be set again before each
    // text. The font comes from the same lookup that RequestStyleText used.
    if (Font* font = GetStyleFont(style))
    {
        // White here, because the text colour was already given to the generator.
        material->SetColor(PropertyName("_Color", s_Color), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        material->SetTexture(PropertyName("_MainTex", s_MainTex), static_cast<Texture*>(font->GetTexture()));
    }
    GfxDevice* current = GetCurrentGfxDevice();
    GfxDevice& device = current != nullptr ? *current : GetMainGfxDevice();
    // Has to come before the view matrix is replaced below, so that it sees the caller's matrices.
    DeviceMatricesState saved(device);
    const Vector2f offset = generator.GetRawTextOffset(textRect);
    Matrix4x4f view;
    // The position goes into the view matrix and the mesh is drawn with an identity world matrix,
    // so one cached mesh can be drawn at different places without being rebuilt.
    view.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
    device.SetViewMatrix(view);
    Matrix4x4f identity;
    identity.SetIdentity();
    const int passes = material->GetPassCount();
    const int subShader = ActiveSubShader(*material);
    for (int pass = 0; pass < passes; ++pass)
        if (const uint32_t* channels = material->SetPass(pass, *shaderState, subShader, true))
            DrawMeshWithMatrix(channels, *generator.mesh, identity, -1, 0);
}
} // namespace IMGUI
