/*
 * Turns textures into coloured screen geometry and draws it through the device's dynamic geometry
 * buffer, as a plain quad or as a 4 by 4 vertex grid whose borders keep their pixel size.
 * DrawGUITexture does this at once with a caller's material or a shared one, while GUITexture is a
 * scene element that draws with a material of its own, its sheet. Both fill a chunk first, then
 * walk the material's active passes and draw that same chunk for each pass that sets.
 * DrawGUITexture treats y + height as the bottom edge; RenderGUIElement treats y as the bottom.
 */
#include "Runtime/UI/DrawGUITexture.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Meshes/VertexData/VertexFormatRequests.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/UI/GUIElement.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kGUITextureHideFlags = 61;
Material* s_GUITextureMaterial = nullptr;
// Kept beside the pointer so that a destroyed material can be detected: the pointer counts only
// while this ID still resolves to it.
InstanceID s_GUITextureMaterialID = 0;

// Caches the format on first success. While the runtime has no oneStreamFormat function the result
// stays null and the next call tries again, so callers must handle null.
const VertexFormat* GUITextureVertexFormat()
{
    static const VertexFormat* s_Format = nullptr;
    if (s_Format == nullptr)
    {
        const VertexFormatRuntime& runtime = GetVertexFormatRuntime();
        if (runtime.oneStreamFormat != nullptr)
            s_Format = runtime.oneStreamFormat(kGUITextureChannelMask);
    }
    return s_Format;
}

GfxDevice& GUITextureDevice()
{
    GfxDevice* current = GetCurrentGfxDevice();
    return current != nullptr ? *current : GetMainGfxDevice();
}

// Rounds halves towards positive infinity: 30.6 gives 31, 2.5 gives 3 and -1.5 gives -1. Draws
// round both edges, not the size, so rectangles that share an edge value meet on the same pixel.
float RoundHalfUpFloat(float v)
{
    return std::floor(v + 0.5f);
}

// Writes the geometry into one chunk; false when the buffer cannot take it.
bool WriteChunk(DynamicGeometryBuffer& buffer, const GUITextureVertex* vertices, uint32_t vertexCount,
                const uint16_t* indices, uint32_t indexCount, DynamicGeometryChunk& chunk)
{
    if (!buffer.GetChunk(sizeof(GUITextureVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk) ||
        chunk.vertexData == nullptr || chunk.indexData == nullptr)
        return false;
    std::copy(vertices, vertices + vertexCount, static_cast<GUITextureVertex*>(chunk.vertexData));
    std::copy(indices, indices + indexCount, chunk.indexData);
    // The copies must come before this call, which hands the chunk back with the counts really
    // written; DrawChunkForPass uses the chunk only afterwards.
    buffer.ReleaseChunk(chunk, vertexCount, indexCount);
    return true;
}

void DrawChunkForPass(DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk, const uint32_t* channels)
{
    // The pass's own channel mask selects the vertex declaration, while the full mask is still
    // passed as what the chunk's vertices contain.
    const uint32_t pass = channels != nullptr ? *channels : kGUITextureChannelMask;
    const VertexFormat* format = GUITextureVertexFormat();
    buffer.DrawChunk(chunk, pass, kGUITextureChannelMask,
                     format != nullptr ? format->GetVertexDeclaration(pass, nullptr) : nullptr, nullptr, 0);
}

// The passes of the material's active subshader as Material::GetPassCount and SetPass reach them,
// its shader resolved once for the draw rather than once for each of those calls.
struct ActivePasses
{
    explicit ActivePasses(Material& material) : material(material), shader(material.GetShader())
    {
        RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        // With no shader, no runtime shader or no subshaders, subShader stays null and Count() is
        // 0, so the draw loops never reach Set, which dereferences it.
        if (runtime != nullptr && runtime->GetSubShaderCount() != 0)
            subShader = &runtime->GetSubShader(runtime->GetActiveSubShaderIndex());
    }
    int Count() const { return subShader != nullptr ? subShader->GetPassCount() : 0; }
    // i below Count().
    const uint32_t* Set(int i, ShaderStateContext& state) const
    {
        // The result points to the pass's channel mask. Both draw loops take null to mean the pass
        // was not set and skip it.
        return material.SetPassWithShader(subShader->GetPass(i), state, shader, i, true);
    }
    Material& material;
    Shader* shader;
    SubShader* subShader = nullptr;
};

// Border widths come from scene files and scripts: a border is at most the rectangle's size, so
// the grid columns never cross and a hostile value cannot overflow.
int ClampBorder(int border)
{
    // Negative widths become 0 and the ceiling is 65536, which a float holds exactly, so the later
    // conversions and subtractions stay finite for finite edges.
    return std::clamp(border, 0, 1 << 16);
}
} // namespace

// Packs the colour in the byte order the device reads. When the device wants BGRA, red and blue
// trade places before packing; green and alpha stay put.
uint32_t GUITextureDeviceColor(ColorRGBA32 color)
{
    if (GetGraphicsCaps().vertexColorsBGRA)
        color = ColorRGBA32(color.b, color.g, color.r, color.a);
    return color.GetUInt32();
}

Material* GetGUITextureMaterial()
{
    // The cached pointer is compared, not dereferenced, so the test holds up even after the
    // material has been destroyed elsewhere.
    if (s_GUITextureMaterial != nullptr && Object::IDToPointer(s_GUITextureMaterialID) == s_GUITextureMaterial)
        return s_GUITextureMaterial;
    s_GUITextureMaterial = nullptr;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-GUITexture") : nullptr;
    // Nothing is cached on this path, so a shader added to the mapper later is found by the next
    // call.
    if (shader == nullptr)
        return nullptr;
    s_GUITextureMaterial = Material::CreateMaterial(shader, kGUITextureHideFlags);
    s_GUITextureMaterialID = s_GUITextureMaterial != nullptr ? s_GUITextureMaterial->GetInstanceID() : 0;
    return s_GUITextureMaterial;
}

// Drops the cached pointer and ID without destroying the material. The next GetGUITextureMaterial
// call looks the shader up again and creates a new one.
void ForgetGUITextureMaterial()
{
    s_GUITextureMaterial = nullptr;
    s_GUITextureMaterialID = 0;
}

// Sets "_MainTex" together with the scale that maps 0..1 onto the part of the device texture
// holding data. The caller passes the data size, so GUITexture can use the one it cached. A null
// texture takes the short path with unit scale.
void SetMainTexture(Material& material, Texture* texture, int dataWidth, int dataHeight)
{
    static const FastPropertyName mainTex = [] {
        FastPropertyName name;
        name.Init("_MainTex");
        return name;
    }();
    // A power of two shares no bits with its predecessor: 4 & 3 is 0, but 3 & 2 is 2. Zero and
    // negative sizes are ruled out first.
    const auto isPow2 = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
    const bool mayBePadded = texture != nullptr && texture->GetDimension() == kTexDim2D &&
                             !(isPow2(dataWidth) && isPow2(dataHeight)) && !texture->CanUseNonPowerOfTwo() &&
                             texture->GetLightmapFormat() != 6;
    // The texture's own answers settle the common case, the unit scale, and then the texture and
    // its scale go in as one write (GUI draws set them on every draw).
    if (!mayBePadded)
    {
        material.SetTextureWithScaleAndOffset(mainTex, texture, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        return;
    }
    material.SetTexture(mainTex, texture);
    Vector2f scale(1.0f, 1.0f);
    if (material.HasProperty(mainTex))
    {
        // The limit drops top mip levels, so both sizes are halved that many times. Clamping to
        // 0..30 keeps the shifts defined for an int.
        const int m = texture->HasMipMap() ? std::clamp(Texture::GetMasterTextureLimit(), 0, 30) : 0;
        const int glW = texture->GetGLWidth() >> m;
        const int glH = texture->GetGLHeight() >> m;
        // Data 3 wide in a 4 wide device texture gives 0.75; with a limit of 1 it becomes 1 / 2 =
        // 0.5. A device size shifted down to 0 keeps scale 1 instead of dividing by zero.
        scale.x = glW < 1 ? 1.0f : float(dataWidth >> m) / float(glW);
        scale.y = glH < 1 ? 1.0f : float(dataHeight >> m) / float(glH);
    }
    material.SetTextureScaleAndOffset(mainTex, scale, Vector2f(0.0f, 0.0f));
}

// The overload the others forward to. sourceRect is in fractions of the texture, borders are in
// screen pixels, and borderScale is the number of texels each border pixel covers. A negative pass
// draws every pass, otherwise only the one with that index.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, float borderScale, ColorRGBA32 color,
                    Material* material, int pass)
{
    Material* shared = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    // NaN or infinite input would spread into every vertex, so such a rectangle is dropped
    // silently, before any buffer space is taken.
    if (!std::isfinite(screenRect.x) || !std::isfinite(screenRect.y) || !std::isfinite(screenRect.width) ||
        !std::isfinite(screenRect.height))
        return;
    if (material == nullptr)
        material = shared;
    if (material == nullptr)
        return;
    const uint32_t c = GUITextureDeviceColor(color);
    const float x0 = RoundHalfUpFloat(screenRect.x), x3 = RoundHalfUpFloat(screenRect.x + screenRect.width);
    const float y0 = RoundHalfUpFloat(screenRect.y), y3 = RoundHalfUpFloat(screenRect.y + screenRect.height);
    const Vector2f texel = texture->GetTexelSize();
    const int dataWidth = texture->GetDataWidth(), dataHeight = texture->GetDataHeight();
    const float dw = float(dataWidth), dh = float(dataHeight);
    const float uLow = sourceRect.x * dw * texel.x;
    const float uHigh = (sourceRect.x + sourceRect.width) * dw * texel.x;
    const float vLow = sourceRect.y * dh * texel.y;
    const float vHigh = (sourceRect.y + sourceRect.height) * dh * texel.y;

    GUITextureVertex vertices[16];
    uint32_t vertexCount = 4;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 6;
    static constexpr uint16_t kQuad[6] = {0, 2, 1, 1, 2, 3};
    // A single non-zero border is enough for the grid. Borders left at 0, or negative ones clamped
    // to 0, yield columns or rows of no width.
    if (leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0)
    {
        const float l = float(ClampBorder(leftBorder)), r = float(ClampBorder(rightBorder));
        const float t = float(ClampBorder(topBorder)), b = float(ClampBorder(bottomBorder));
        const float xs[4] = {x0, x0 + l, x3 - r, x3};
        // A left border of 1 with a texel width of 0.25 and borderScale 1 puts the second column
        // at uLow + 0.25. The right side mirrors this by stepping back from uHigh.
        const float us[4] = {uLow, uLow + l * texel.x * borderScale, uHigh - r * texel.x * borderScale, uHigh};
        // Rows run from the bottom edge, the larger y, to the top, in step with v rising from vLow
        // to vHigh.
        const float ys[4] = {y3, y3 - b, y0 + t, y0};
        const float vs[4] = {vLow, vLow + b * texel.y * borderScale, vHigh - t * texel.y * borderScale, vHigh};
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                vertices[row * 4 + col] = {xs[col], ys[row], 0.0f, c, us[col], vs[row]};
        vertexCount = 16;
        indices = kNineSliceIndices;
        // Nine cells of two triangles, three indices each.
        indexCount = 54;
    }
    else
    {
        // Same order as the grid, bottom row first and left to right, so v grows from vertex 0 to
        // vertex 2.
        vertices[0] = {x0, y3, 0.0f, c, uLow, vLow};
        vertices[1] = {x3, y3, 0.0f, c, uHigh, vLow};
        vertices[2] = {x0, y0, 0.0f, c, uLow, vHigh};
        vertices[3] = {x3, y0, 0.0f, c, uHigh, vHigh};
        indices = kQuad;
    }
    GfxDevice& device = GUITextureDevice();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    DynamicGeometryChunk chunk;
    // Geometry is written before the material is touched, so a full or absent buffer leaves the
    // material's texture as it was.
    if (buffer == nullptr || !WriteChunk(*buffer, vertices, vertexCount, indices, indexCount, chunk))
        return;

    // The texture's write builds the sheet when needed, makes it the material's own and drops
    // its pass cache, as every draw must before its passes are set.
    SetMainTexture(*material, texture, dataWidth, dataHeight);

    const ActivePasses passes(*material);
    const int passCount = passes.Count();
    // A negative pass never lands here. With a count of 0, pass 0 is reported as invalid, while -1
    // just runs an empty loop.
    if (pass >= passCount)
    {
        ErrorString(Format("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass,
                           material->GetName(), passCount));
        return;
    }
    ShaderStateContext* state = GetGlobalShaderState();
    if (state == nullptr)
        return;
    for (int i = 0; i < passCount; ++i)
    {
        if (pass >= 0 && i != pass)
            continue;
        if (const uint32_t* channels = passes.Set(i, *state))
            DrawChunkForPass(*buffer, chunk, channels);
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, 1.0f, color,
                   material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, ColorRGBA32 color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder,
                   bottomBorder, 1.0f, color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, 1.0f, color, material, pass);
}

// ---- GUITexture

GUITexture::GUITexture(MemoryLabel label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_TextureLimit(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    ReleaseSheet();
}

void GUITexture::CleanupClass()
{
    ForgetGUITextureMaterial();
}

// Restores the default look: mid grey at half alpha, no inset and no borders. The texture
// reference is left alone.
void GUITexture::Reset()
{
    GUIElement::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GUIElement::AwakeFromLoad(mode);
    // Transfer does not store the cached texture size, so this sheet may use an outdated one;
    // RenderGUIElement compares sizes and rebuilds when they differ.
    RebuildSheet();
}

template <typename TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    GUIElement::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture");
    // A remap pass deals with object references, and m_Texture is the only one here. For the other
    // transfers the order of these calls is the stored field order.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        transfer.Transfer(m_Color, "m_Color");
        transfer.Transfer(m_PixelInset, "m_PixelInset");
        transfer.Transfer(m_LeftBorder, "m_LeftBorder");
        transfer.Transfer(m_RightBorder, "m_RightBorder");
        transfer.Transfer(m_TopBorder, "m_TopBorder");
        transfer.Transfer(m_BottomBorder, "m_BottomBorder");
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(GUITexture, "GUITexture")

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    RebuildSheet();
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture;
    if (texture != nullptr)
    {
        // The size and the limit below record what the sheet was built for, and must be set before
        // RebuildSheet uses them. RenderGUIElement later checks them against the live texture.
        m_TextureWidth = texture->GetDataWidth();
        m_TextureHeight = texture->GetDataHeight();
    }
    m_TextureLimit = texture != nullptr && !texture->HasMipMap() ? 0 : Texture::GetMasterTextureLimit();
    RebuildSheet();
}

// Destroys the element's material if its ID still resolves to it, then clears both fields, so a
// second call does nothing.
void GUITexture::ReleaseSheet()
{
    // The engine's clean-up may have destroyed it already.
    if (m_Sheet != nullptr && Object::IDToPointer(m_SheetID) == m_Sheet)
        DestroyObjectChecked(m_Sheet, true);
    m_Sheet = nullptr;
    m_SheetID = 0;
}

// Replaces the sheet with a new material on the shared material's shader, so each element keeps
// its own texture and scale. Without a texture or shared material it returns before the release,
// and the current sheet stays.
void GUITexture::RebuildSheet()
{
    Material* shared = GetGUITextureMaterial();
    Texture* texture = m_Texture;
    if (texture == nullptr || shared == nullptr)
        return;
    ReleaseSheet();
    m_Sheet = Material::CreateMaterial(shared->GetShader(), kGUITextureHideFlags);
    if (m_Sheet == nullptr)
        return;
    m_SheetID = m_Sheet->GetInstanceID();
    ++m_SheetBuilds;
    SetMainTexture(*m_Sheet, texture, m_TextureWidth, m_TextureHeight);
}

// Position and scale are fractions of the camera size, with the position at the centre; the inset
// is then added in pixels. At position 0.5, scale 0, width 200 and inset x -32, width 64, the
// edges are 68 and 132. Without a transform it uses position 0 and scale 1. The camera's own x and
// y are not used.
Rectf GUITexture::GetScreenRect(const Rectf& cameraRect) const
{
    const Transform* transform = GetTransformPtr();
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f c = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const Rectf& i = m_PixelInset;
    const float x = (p.x - c.x / 2.0f) * cameraRect.width + i.x;
    const float y = (p.y - c.y / 2.0f) * cameraRect.height + i.y;
    const float right = (p.x + c.x / 2.0f) * cameraRect.width + i.width + i.x;
    const float top = i.height + i.y + (p.y + c.y / 2.0f) * cameraRect.height;
    return Rectf(x, y, right - x, top - y);
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect, ShaderStateContext& state)
{
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    // The master limit has no bearing on a texture without mips, so it counts as 0 and a change of
    // limit causes no rebuild.
    const int limit = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    // Catches a texture resized behind the element's back, a changed limit and a sheet destroyed
    // elsewhere. The cached values are renewed first because RebuildSheet reads them.
    if (texture->GetDataWidth() != m_TextureWidth || texture->GetDataHeight() != m_TextureHeight ||
        limit != m_TextureLimit || m_Sheet == nullptr || Object::IDToPointer(m_SheetID) != m_Sheet)
    {
        m_TextureWidth = texture->GetDataWidth();
        m_TextureHeight = texture->GetDataHeight();
        m_TextureLimit = limit;
        RebuildSheet();
    }
    GfxDevice& device = GUITextureDevice();
    // Constructed before LoadPixelOrtho changes the matrices and kept alive to the end of the
    // method, early returns included.
    DeviceMatricesState saved(device);
    LoadPixelOrtho(device, Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), true);
    const Rectf r = GetScreenRect(cameraRect);
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
        return;

    const uint32_t c = GUITextureDeviceColor(ColorRGBA32(m_Color));
    // At least 1, so an empty texture cannot cause a division by zero in the border coordinates.
    const float dw = float(std::max(m_TextureWidth, 1)), dh = float(std::max(m_TextureHeight, 1));
    const float l = float(ClampBorder(m_LeftBorder)), rb = float(ClampBorder(m_RightBorder));
    const float t = float(ClampBorder(m_TopBorder)), b = float(ClampBorder(m_BottomBorder));
    const float x0 = RoundHalfUpFloat(r.x), x3 = RoundHalfUpFloat(r.x + r.width);
    const float y0 = RoundHalfUpFloat(r.y), y3 = RoundHalfUpFloat(r.y + r.height);
    const float xs[4] = {x0, x0 + l, x3 - rb, x3};
    // Border pixels map one to one onto texels: a border of 16 on a 64 wide texture ends at u =
    // 0.25.
    const float us[4] = {0.0f, l / dw, 1.0f - rb / dw, 1.0f};
    const float ys[4] = {y0, y0 + b, y3 - t, y3};
    const float vs[4] = {0.0f, b / dh, 1.0f - t / dh, 1.0f};
    GUITextureVertex vertices[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            vertices[row * 4 + col] = {xs[col], ys[row], 0.0f, c, us[col], vs[row]};
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    DynamicGeometryChunk chunk;
    // m_Sheet is null here if RebuildSheet could not create a material.
    if (buffer == nullptr || !WriteChunk(*buffer, vertices, 16, kNineSliceIndices, 54, chunk) || m_Sheet == nullptr)
        return;
    const ActivePasses passes(*m_Sheet);
    for (int i = 0; i < passes.Count(); ++i)
        if (const uint32_t* channels = passes.Set(i, state))
            DrawChunkForPass(*buffer, chunk, channels);
}
