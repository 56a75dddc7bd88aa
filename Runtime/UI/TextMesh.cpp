/*
 * Turns a component's text and settings into a mesh of its own and hands that to the MeshRenderer
 * on the same game object. A setter that changes a value runs ApplyToMesh, which gets a generator
 * from the shared cache and copies its mesh, scaled, flipped and moved, into the private one.
 * SetupMeshRenderer only connects mesh, renderer and font material; it runs on load and when a
 * component is added. The private mesh is made on first use and destroyed in CleanupOnMainThread.
 */
#include "Runtime/UI/TextMesh.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/TextGenerator.h"

#include <cmath>

TypeRecord TextMesh::s_TypeRecord{};

namespace
{
// Null both without a game object and without a renderer on it, so callers need a single test.
MeshRenderer* MeshRendererOf(const Component& component)
{
    GameObject* owner = component.GetGameObjectPtr();
    return owner != nullptr ? static_cast<MeshRenderer*>(owner->QueryComponentByType(MeshRenderer::s_TypeRecord))
                            : nullptr;
}

// Lets a MeshRenderer added after the text pick up the mesh. The text isn't laid out again for
// this.
void OnTextMeshComponentAdded(Object* receiver, int, MessageData&)
{
    static_cast<TextMesh*>(receiver)->SetupMeshRenderer();
}

Font* BuiltinFont()
{
    // Remembers the ID and not the pointer: if the font has been destroyed, the lookup fails and
    // the resource is fetched again. A failed fetch stores 0, so the next call tries once more.
    static InstanceID s_Builtin = 0;
    if (auto* known = dynamic_cast<Font*>(Object::IDToPointer(s_Builtin)))
        return known;
    auto* font = static_cast<Font*>(GetBuiltinResource(*TypeOf<Font>(), "Arial.ttf"));
    s_Builtin = font != nullptr ? font->GetInstanceID() : 0;
    return font;
}
} // namespace

TextMesh::TextMesh(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_OffsetZ(0.0f), m_Alignment(0), m_Anchor(0), m_CharacterSize(1.0f),
      m_LineSpacing(1.0f), m_TabSize(4.0f), m_FontSize(0), m_FontStyle(0), m_Color(255, 255, 255, 255),
      m_RichText(true)
{
}

TextMesh::~TextMesh() = default;

// The mesh belongs to this component and is destroyed here, not in the destructor, before the base
// class cleans up.
void TextMesh::CleanupOnMainThread()
{
    if (m_Mesh != nullptr)
        DeleteObjectImmediate(m_Mesh);
    m_Mesh = nullptr;
    Component::CleanupOnMainThread();
}

// Leaves the text, font, font size, style, colour and rich-text flag as they are, and doesn't
// rebuild the mesh.
void TextMesh::Reset()
{
    Component::Reset();
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_Alignment = 0;
    m_Anchor = 0;
    m_TabSize = 4.0f;
}

// NaN needs its own test because fmax drops a NaN operand and would turn it into 0 instead of the
// default 4. Infinity ends at kMaxTabSize and -3 at 0.
void TextMesh::CheckConsistency()
{
    Component::CheckConsistency();
    // The layout truncates the tab size to an int: only a finite, bounded value converts.
    m_TabSize = std::isnan(m_TabSize) ? 4.0f : std::fmin(std::fmax(m_TabSize, 0.0f), kMaxTabSize);
}

template <typename TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(3);
    // A remap deals with object references, so it visits the font and skips the plain values. The
    // colour follows the font in the field order, which is why the condition appears twice.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        transfer.Transfer(m_Text, "m_Text", kMetaFlagAlignBytes);
        transfer.Transfer(m_OffsetZ, "m_OffsetZ");
        transfer.Transfer(m_CharacterSize, "m_CharacterSize");
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_TabSize, "m_TabSize");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
        transfer.Transfer(m_RichText, "m_RichText", kMetaFlagAlignBytes);
    }
    transfer.Transfer(m_Font, "m_Font");
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
        transfer.Transfer(m_Color, "m_Color");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(TextMesh, "TextMesh")

void TextMesh::InitializeClass()
{
    RegisterMessageCallbacks(GetMessageHandler());
}

void TextMesh::RegisterMessageCallbacks(MessageHandler& handler)
{
    handler.RegisterMessageCallback(s_TypeRecord, kOnDidAddComponent, &OnTextMeshComponentAdded,
                                    kOnDidAddComponent.parameterType);
}

void TextMesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Component::AwakeFromLoad(mode);
    // On an inactive object neither step runs. The renderer is connected first, so it has the mesh
    // and a material even if ApplyToMesh then returns early.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
    {
        SetupMeshRenderer();
        ApplyToMesh();
    }
}

Font* TextMesh::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    return BuiltinFont();
}

Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        if (m_Mesh == nullptr)
            return nullptr;
        // An object produced from code hasn't been through loading, so its reset and awake steps
        // are run by hand before use.
        m_Mesh->Reset();
        m_Mesh->AwakeFromLoad(kDidLoadFromCode);
        m_Mesh->SetHideFlags(61);
    }
    return m_Mesh;
}

void TextMesh::SetupMeshRenderer()
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    MeshRenderer* renderer = MeshRendererOf(*this);
    if (renderer == nullptr)
        return;
    Mesh* mesh = GetMesh();
    renderer->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
    // A renderer without material slots is left without one.
    if (renderer->GetMaterialCount() > 0 && renderer->GetMaterial(0).GetInstanceID() == 0)
        if (Font* font = GetFont())
            renderer->SetMaterial(font->GetMaterial(), 0);
}

void TextMesh::ApplyToMesh()
{
    // Counts every call, including those that return below without building anything.
    ++m_ApplyCount;
    Mesh* mesh = GetMesh();
    Font* font = GetFont();
    if (mesh == nullptr || font == nullptr)
        return;
    TextMeshGeneratorSettings settings;
    settings.anchor = m_Anchor;
    settings.alignment = m_Alignment;
    settings.wrapWidth = 0.0f;
    settings.tabSize = m_TabSize;
    settings.lineSpacing = m_LineSpacing;
    settings.richText = m_RichText;
    settings.pixelCorrect = false;
    settings.color = m_Color.GetUInt32();
    settings.pixelScale = 1.0f;
    settings.fontSize = m_FontSize;
    settings.fontStyle = m_FontStyle;
    // The UTF-16 copy is renewed only when the text differs from the one it was made from, so a
    // change of colour or size skips the conversion.
    if (m_Text16Source != m_Text)
    {
        m_Text16 = UTF16String(m_Text.c_str(), kMemUTF16String);
        m_Text16Source = m_Text;
    }
    TextMeshGenerator* g = GetTextMeshGenerator(m_Text16, font, settings);
    // Returning here leaves the previous mesh contents in place.
    if (g == nullptr || g->mesh == nullptr)
        return;

    const float w = g->rect.width;
    const float h = g->rect.height;
    const Vector2f o = g->GetRawTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    float ox = o.x;
    // Centred lines lie around x = 0 and right-aligned ones end there. The shift brings the
    // block's left edge back to 0: a width of 30 spans -15 to 15 when centred and needs 15, or -30
    // to 0 when right-aligned and needs 30.
    if (m_Alignment == 1)
        ox += w / 2.0f;
    else if (m_Alignment == 2)
        ox += w;
    const float oy = o.y;
    const float s = m_CharacterSize * font->GetImpl().m_PixelScale;
    Matrix4x4f matrix;
    // The scale acts on a vertex before this translation, so the offset must be multiplied by s
    // here: with s = 0.1 and an offset of 15, x = 20 ends at 2 + 1.5 = 3.5. The z offset is used
    // unscaled.
    matrix.SetTranslate(Vector3f(s * ox, s * oy, m_OffsetZ));
    Matrix4x4f scale;
    // Layout has y down, so y is negated to make the text upright.
    scale.SetScale(Vector3f(s, -s, s));
    matrix *= scale;

    // The generator's mesh is shared through the cache with other users of the same text and
    // settings, so it is copied and not changed.
    mesh->CopyTransformed(*g->mesh, matrix);
    AABB bounds;
    // The generator's bounds go through the same matrix as the vertices, which keeps the two in
    // step.
    TransformAABB(g->mesh->GetLocalAABB(), matrix, bounds);
    mesh->SetLocalAABB(bounds);
    // Setters come here without SetupMeshRenderer, so the renderer is given the mesh again.
    if (MeshRenderer* renderer = MeshRendererOf(*this))
        renderer->SetSharedMesh(mesh->GetInstanceID());
}

// An equal value returns before any layout work. Each real change rebuilds at once, so changing
// three properties costs three builds.
#define TEXT_MESH_SETTER(Name, Type, field)                                                                  \
    void TextMesh::Name(Type value)                                                                          \
    {                                                                                                        \
        if (field == value)                                                                                  \
            return;                                                                                          \
        field = value;                                                                                       \
        ApplyToMesh();                                                                                       \
    }
TEXT_MESH_SETTER(SetText, const core::string&, m_Text)
TEXT_MESH_SETTER(SetFontSize, int, m_FontSize)
TEXT_MESH_SETTER(SetFontStyle, int, m_FontStyle)
TEXT_MESH_SETTER(SetOffsetZ, float, m_OffsetZ)
TEXT_MESH_SETTER(SetCharacterSize, float, m_CharacterSize)
TEXT_MESH_SETTER(SetLineSpacing, float, m_LineSpacing)
TEXT_MESH_SETTER(SetRichText, bool, m_RichText)
TEXT_MESH_SETTER(SetColor, ColorRGBA32, m_Color)
#undef TEXT_MESH_SETTER

void TextMesh::SetFont(InstanceID font)
{
    // Compares IDs, which needs no font object to be present.
    if (m_Font.GetInstanceID() == font)
        return;
    m_Font.SetInstanceID(font);
    ApplyToMesh();
}

void TextMesh::SetAlignment(int alignment)
{
    if (m_Alignment == alignment)
        return;
    m_Alignment = static_cast<int16_t>(alignment);
    ApplyToMesh();
}

void TextMesh::SetAnchor(int anchor)
{
    if (m_Anchor == anchor)
        return;
    m_Anchor = static_cast<int16_t>(anchor);
    ApplyToMesh();
}

// NaN keeps the present size and so ends at the comparison. That comparison uses the clamped
// value: with the size at 0, a request for -2 rebuilds nothing.
void TextMesh::SetTabSize(float size)
{
    // Script values are clamped like stored ones.
    const float clamped = std::isnan(size) ? m_TabSize : std::fmin(std::fmax(size, 0.0f), kMaxTabSize);
    if (m_TabSize == clamped)
        return;
    m_TabSize = clamped;
    ApplyToMesh();
}

void ReapplyAllTextMeshes()
{
    dynamic_array<Object*> meshes(kMemTempAlloc);
    // The list is complete before the loop starts, because ApplyToMesh may create Mesh objects
    // while it runs.
    Object::FindObjectsOfType(TextMesh::s_TypeRecord, meshes);
    for (Object* object : meshes)
        static_cast<TextMesh*>(object)->ApplyToMesh();
}
