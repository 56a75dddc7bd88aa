#pragma once
// A string shown as geometry in the scene: the text is laid out through a cached mesh text
// generator, copied into the component's own mesh scaled, flipped to y up and moved so the
// anchor point sits at the origin, and handed to the game object's mesh renderer, which draws it
// with its own materials (the font's material by default). Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/UI/UIClassIDs.h"

#include <cstdint>

class Font;
class Mesh;
class MessageHandler;

class TextMesh : public Component
{
public:
    static constexpr int32_t kPersistentTypeID = UIClassPersistentID("TextMesh");
    // The stored tab size is kept finite and within this many space widths.
    static constexpr float kMaxTabSize = 1000.0f;

    TextMesh(MemoryLabel label, ObjectCreationMode mode);
    ~TextMesh() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void CheckConsistency() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void RegisterMessageCallbacks(MessageHandler& handler);

    // The stored font when it resolves, else the built-in "Arial.ttf".
    Font* GetFont() const;
    // The component's own mesh, made on first use.
    Mesh* GetMesh();
    void ApplyToMesh();
    void SetupMeshRenderer();

    const core::string& GetText() const { return m_Text; }
    PPtr<Font> GetFontPPtr() const { return m_Font; }
    int GetFontSize() const { return m_FontSize; }
    int GetFontStyle() const { return m_FontStyle; }
    int GetAlignment() const { return m_Alignment; }
    int GetAnchor() const { return m_Anchor; }
    float GetOffsetZ() const { return m_OffsetZ; }
    float GetCharacterSize() const { return m_CharacterSize; }
    float GetLineSpacing() const { return m_LineSpacing; }
    float GetTabSize() const { return m_TabSize; }
    bool GetRichText() const { return m_RichText; }
    ColorRGBA32 GetColor() const { return m_Color; }

    // Each stores the value and rebuilds the mesh only when it differs from the stored one.
    void SetText(const core::string& text);
    void SetFont(InstanceID font);
    void SetFontSize(int size);
    void SetFontStyle(int style);
    void SetAlignment(int alignment);
    void SetAnchor(int anchor);
    void SetOffsetZ(float offset);
    void SetCharacterSize(float size);
    void SetLineSpacing(float spacing);
    void SetTabSize(float size);
    void SetRichText(bool richText);
    void SetColor(ColorRGBA32 color);

    // Rebuilds, for tests and benchmarks.
    int GetApplyCount() const { return m_ApplyCount; }

    static TypeRecord s_TypeRecord;

private:
    core::string m_Text;
    PPtr<Font> m_Font;
    float m_OffsetZ;
    int16_t m_Alignment;
    int16_t m_Anchor;
    float m_CharacterSize;
    float m_LineSpacing;
    float m_TabSize;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    ColorRGBA32 m_Color;
    bool m_RichText;
    Mesh* m_Mesh = nullptr;
    // The text as the generator takes it, converted again only when the text changed.
    UTF16String m_Text16{kMemUTF16String};
    core::string m_Text16Source;
    int m_ApplyCount = 0;
};

// Re-applies every loaded text mesh (the glyphs may have moved in a rebuilt atlas).
void ReapplyAllTextMeshes();
