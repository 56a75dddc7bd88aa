#pragma once
// A legacy screen-space text element: placed by its transform in viewport units and drawn by the
// GUI layer of every camera that sees its layer, either scaled in viewport space or pixel-exact.
// It keeps no geometry: each draw and each screen-rectangle query asks the generator cache.
// Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/UI/GUIElement.h"

#include <cstdint>

class Font;
class Material;
class TextMeshGenerator;

class GUIText : public GUIElement
{
public:
    static constexpr int32_t kPersistentTypeID = UIClassPersistentID("GUIText");

    GUIText(MemoryLabel label, ObjectCreationMode mode);
    ~GUIText() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CheckConsistency() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void RenderGUIElement(const Rectf& cameraRect, ShaderStateContext& state) override;
    Rectf GetScreenRect(const Rectf& cameraRect) const override;

    // The stored font when it resolves, else the default font.
    Font* GetFont() const;
    // Both null (with a log message) when the default font or its material is needed and missing.
    bool GetFontAndMaterial(Font*& font, Material*& material) const;
    Material* GetMaterial() const;
    void SetMaterial(Material* material);

    const core::string& GetText() const { return m_Text; }
    void SetText(const core::string& text) { m_Text = text; }
    void SetFont(InstanceID font) { m_Font.SetInstanceID(font); }
    void SetAnchor(int anchor) { m_Anchor = static_cast<int16_t>(anchor); }
    void SetAlignment(int alignment) { m_Alignment = static_cast<int16_t>(alignment); }
    void SetPixelOffset(const Vector2f& offset) { m_PixelOffset = offset; }
    void SetFontSize(int size) { m_FontSize = size; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }
    void SetPixelCorrect(bool value) { m_PixelCorrect = value; }
    float GetTabSize() const { return m_TabSize; }
    int GetAnchor() const { return m_Anchor; }
    int GetAlignment() const { return m_Alignment; }
    Vector2f GetPixelOffset() const { return m_PixelOffset; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    void SetTabSize(float size) { m_TabSize = size; }
    int GetFontSize() const { return m_FontSize; }
    int GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int style) { m_FontStyle = style; }
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool richText) { m_RichText = richText; }
    ColorRGBA32 GetColor() const { return m_Color; }
    PPtr<Font> GetFontPPtr() const { return m_Font; }
    PPtr<Material> GetMaterialPPtr() const { return m_Material; }

    static TypeRecord s_TypeRecord;

private:
    TextMeshGenerator* Generator(Font& font) const;

    core::string m_Text;
    int16_t m_Anchor;
    int16_t m_Alignment;
    Vector2f m_PixelOffset;
    float m_LineSpacing;
    float m_TabSize;
    PPtr<Font> m_Font;
    PPtr<Material> m_Material;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    ColorRGBA32 m_Color;
    bool m_PixelCorrect;
    bool m_RichText;
};
