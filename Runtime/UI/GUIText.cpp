/*
 * Draws a text element and reports the screen rectangle it covers, both computed afresh from the
 * element's fields on each call. The two paths fetch a text mesh through Generator, take its
 * anchor offset and the transform's placement, and then either scale the block in viewport space
 * or round it to whole pixels. Their arithmetic is kept in parallel, so a change to placement in
 * one has to be made in the other, or hit tests stop matching what is drawn. Font and material
 * fall back to the built-in font when the element has none of its own.
 */
#include "Runtime/UI/GUIText.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/TextGenerator.h"
#include "Runtime/UI/TextMesh.h"

#include <cmath>

TypeRecord GUIText::s_TypeRecord{};

namespace
{
// Looked up once and kept while it is found; a failed lookup is tried again at the next call.
Font* DefaultFont()
{
    // Keeps the id and not the pointer, so a font destroyed in the meantime no longer resolves and
    // is looked up again.
    static InstanceID s_Default = 0;
    if (auto* known = dynamic_cast<Font*>(Object::IDToPointer(s_Default)))
        return known;
    auto* font = static_cast<Font*>(GetBuiltinResource(*TypeOf<Font>(), "Arial.ttf"));
    s_Default = font != nullptr ? font->GetInstanceID() : 0;
    return font;
}

// The defaults stand for an element without a transform: the origin at unit scale.
struct Placement
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};
};

Placement PlacementOf(const GUIElement& element)
{
    Placement p;
    if (const Transform* transform = element.GetTransformPtr())
    {
        p.position = transform->GetPosition();
        p.scale = transform->GetLossyScale();
    }
    return p;
}

// Without a screen manager both sizes are 0. A viewport-mode rectangle then collapses to nothing,
// while a pixel-correct one keeps its size and loses only the screen part of its position.
void ScreenSize(float& width, float& height)
{
    const ScreenManager* screen = GetScreenManager();
    width = float(screen != nullptr ? screen->GetWidth() : 0);
    height = float(screen != nullptr ? screen->GetHeight() : 0);
}
} // namespace

GUIText::GUIText(MemoryLabel label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_Anchor(0), m_Alignment(0), m_PixelOffset(0.0f, 0.0f), m_LineSpacing(1.0f),
      m_TabSize(4.0f), m_FontSize(0), m_FontStyle(0), m_Color(255, 255, 255, 255), m_PixelCorrect(true),
      m_RichText(true)
{
}

GUIText::~GUIText() = default;

// Restores the layout fields only; the text, font, material, font size, style, colour and
// rich-text flag keep their values.
void GUIText::Reset()
{
    GUIElement::Reset();
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_PixelCorrect = true;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

void GUIText::CheckConsistency()
{
    GUIElement::CheckConsistency();
    // The layout truncates the tab size to an int: only a finite, bounded value converts.
    m_TabSize = std::isnan(m_TabSize) ? 4.0f : std::fmin(std::fmax(m_TabSize, 0.0f), TextMesh::kMaxTabSize);
}

template <typename TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    GUIElement::Transfer(transfer);
    transfer.SetVersion(3);
    // A remap pass is only concerned with object references, so it visits the font and the
    // material and skips the plain values. The order of the calls is the order of the stored
    // fields, so it has to stay as it is.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        transfer.Transfer(m_Text, "m_Text", kMetaFlagAlignBytes);
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_PixelOffset, "m_PixelOffset");
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_TabSize, "m_TabSize");
    }
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
        transfer.Transfer(m_Color, "m_Color");
        transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
        transfer.Transfer(m_RichText, "m_RichText", kMetaFlagAlignBytes);
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(GUIText, "GUIText")

Font* GUIText::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    return DefaultFont();
}

// Takes the element's own material first, then its font's, then the default font's. A font without
// a material keeps its place and borrows only the default's material. Once a fallback is needed,
// the default font must have both parts: an element with a material but no font still fails when
// the default font has no material.
bool GUIText::GetFontAndMaterial(Font*& font, Material*& material) const
{
    font = m_Font;
    material = m_Material;
    if (material == nullptr && font != nullptr)
        material = font->GetMaterial();
    if (font == nullptr || material == nullptr)
    {
        Font* fallback = DefaultFont();
        Material* fallbackMaterial = fallback != nullptr ? static_cast<Material*>(fallback->GetMaterial()) : nullptr;
        if (fallback == nullptr || fallbackMaterial == nullptr)
        {
            LogString(fallback == nullptr ? "Couldn't load default font!" : "Couldn't load default font material!");
            font = nullptr;
            material = nullptr;
            return false;
        }
        if (font == nullptr)
            font = fallback;
        if (material == nullptr)
            material = fallbackMaterial;
    }
    return true;
}

Material* GUIText::GetMaterial() const
{
    Font* font = nullptr;
    Material* material = nullptr;
    // The result can be ignored, since a failure leaves the material null.
    GetFontAndMaterial(font, material);
    return material;
}

void GUIText::SetMaterial(Material* material)
{
    // Id 0 clears the reference, which lets the font's material take over again.
    m_Material.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0);
}

// Copies the element's current fields into the settings at each call, so a setter needs no dirty
// flag. The callers use the result at once and neither keep nor free it.
TextMeshGenerator* GUIText::Generator(Font& font) const
{
    TextMeshGeneratorSettings settings;
    settings.anchor = m_Anchor;
    settings.alignment = m_Alignment;
    settings.wrapWidth = 0.0f;
    settings.tabSize = m_TabSize;
    settings.lineSpacing = m_LineSpacing;
    settings.richText = m_RichText;
    settings.pixelCorrect = m_PixelCorrect;
    settings.color = m_Color.GetUInt32();
    settings.pixelScale = 1.0f;
    settings.fontSize = m_FontSize;
    settings.fontStyle = m_FontStyle;
    return GetTextMeshGenerator(UTF16String(m_Text.c_str(), kMemUTF16String), &font, settings);
}

void GUIText::RenderGUIElement(const Rectf& cameraRect, ShaderStateContext& state)
{
    if (m_Text.empty())
        return;
    Font* font = nullptr;
    Material* material = nullptr;
    if (!GetFontAndMaterial(font, material))
        return;
    TextMeshGenerator* g = Generator(*font);
    if (g == nullptr || g->mesh == nullptr || g->mesh->GetVertexCount() == 0)
        return;
    GfxDevice* current = GetCurrentGfxDevice();
    GfxDevice& device = current != nullptr ? *current : GetMainGfxDevice();
    // Puts the matrices back at the end of the scope. It comes after the early returns, so an
    // element with nothing to draw leaves the device untouched.
    DeviceMatricesState saved(device);

    const float w = g->rect.width;
    const float h = g->rect.height;
    // Moves the block by its anchor. The column, anchor % 3, gives an x of about 0, -w/2 or -w,
    // and the row, anchor / 3, a y of about 0, h/2 or h.
    const Vector2f o = g->GetRawTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    float ox = o.x;
    // Centred lines are laid out around x = 0 and right-aligned ones end there, so the block is
    // shifted back by half or all of its width. Pixel-correct text shifts by whole pixels: a width
    // of 101 gives 51, not 50.5.
    if (m_Alignment == 1)
        ox += m_PixelCorrect ? std::floor(w / 2.0f + 0.5f) : w / 2.0f;
    else if (m_Alignment == 2)
        ox += w;
    const float oy = o.y;
    const Placement p = PlacementOf(*this);

    Matrix4x4f view;
    if (!m_PixelCorrect)
    {
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        const float pixelScale = font->GetImpl().m_PixelScale;
        const float sx = 0.05f * pixelScale * p.scale.x;
        // Negative because the text's y grows downwards and the viewport's upwards. The pixel
        // offset plays no part in this mode.
        const float sy = -0.05f * pixelScale * p.scale.y;
        view.SetTranslate(Vector3f(sx * ox + p.position.x, p.position.y - oy * sy, 0.0f));
        Matrix4x4f scale;
        scale.SetScale(Vector3f(sx, sy, 1.0f));
        view *= scale;
    }
    else
    {
        // This also sets a view matrix, so the block's own has to be set after it.
        LoadPixelOrtho(device, Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), true);
        // Adding 0.5 before floor rounds to the nearest pixel: a width of 1920 at x = 0.25 with an
        // offset of 3.4 gives 483.4, hence 483.
        const float tx = std::floor(cameraRect.width * p.position.x + m_PixelOffset.x + 0.5f);
        const float ty = std::floor(cameraRect.height * p.position.y + m_PixelOffset.y + 0.5f);
        view.SetTranslate(Vector3f(tx, ty, 0.0f));
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
        view *= flip;
        Matrix4x4f offset;
        // Applied to the vertices before the flip, so -oy comes out as an upward shift of oy.
        offset.SetTranslate(Vector3f(ox, -oy, 0.0f));
        view *= offset;
    }
    device.SetViewMatrix(view);

    Matrix4x4f identity;
    identity.SetIdentity();
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        Shader* shader = material->GetShader();
        const int subShader =
            shader != nullptr && shader->GetRuntimeShader() != nullptr ? shader->GetRuntimeShader()->GetActiveSubShaderIndex() : 0;
        // A pass that yields no channels is skipped. The mesh is drawn with an identity matrix
        // because the view matrix already holds the whole placement.
        if (const uint32_t* channels = material->SetPass(pass, state, subShader, true))
            DrawMeshWithMatrix(channels, *g->mesh, identity, -1, 0);
    }
}

// Ignores the camera rectangle and measures against the whole screen, so the answer is the same
// for every camera. It needs a font but no material, and so can report a size for text that cannot
// be drawn.
Rectf GUIText::GetScreenRect(const Rectf&) const
{
    Font* font = m_Text.empty() ? nullptr : GetFont();
    if (font == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    TextMeshGenerator* g = Generator(*font);
    if (g == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const float w = g->rect.width;
    const float h = g->rect.height;
    const Vector2f o = g->GetRawTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    const Placement p = PlacementOf(*this);
    float screenW = 0.0f, screenH = 0.0f;
    ScreenSize(screenW, screenH);
    Rectf r;
    if (!m_PixelCorrect)
    {
        const float pixelScale = font->GetImpl().m_PixelScale;
        const float sx = 0.05f * pixelScale * p.scale.x;
        const float sy = -0.05f * pixelScale * p.scale.y;
        r = Rectf((sx * o.x + p.position.x) * screenW, (p.position.y - o.y * sy) * screenH, sx * w * screenW,
                  sy * h * screenH);
    }
    else
    {
        r = Rectf(o.x + std::floor(screenW * p.position.x + m_PixelOffset.x + 0.5f),
                  o.y + std::floor(screenH * p.position.y + m_PixelOffset.y + 0.5f), w, -h);
    }
    // Turns a downward block into one with its origin at the bottom: y = 807 with height -20
    // becomes y = 787 with height 20, and the top stays at 807.
    if (r.height < 0.0f)
    {
        r.height = -r.height;
        r.y -= r.height;
    }
    return r;
}
