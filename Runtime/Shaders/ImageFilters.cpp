/*
 * Draws a source texture over a whole render target as a quad, either through a material's passes,
 * a built-in copy material, or a material that samples the source at several offsets. The blit
 * entry points choose material and flags, hold a reference on the material's shared data, and hand
 * over to one routine that saves matrices, sets up stereo, binds the target and draws per eye and
 * pass. The multi-tap path builds its own quads in immediate mode instead. Binding a target
 * consults the process-wide chain state, so that a chain's destination can be drawn with the depth
 * of the chain's source. The stereo scope and the matrix scope undo their device changes when they
 * end, in reverse order of construction.
 */
#include "Runtime/Shaders/ImageFilters.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/CurrentCameraHooks.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Hidden in the hierarchy, not saved, not unloaded: the copy materials live as long as the process.
constexpr uint32_t kBlitMaterialHideFlags = 61;

// The caller keeps an id rather than a pointer, so a material destroyed elsewhere is noticed by
// the lookup and made again. When the shader is not found the id stays as it was, and a later call
// tries once more.
Material* BuiltinBlitMaterial(InstanceID& held, const char* shaderName)
{
    if (Material* material = PPtr<Material>::FromInstanceID(held))
        return material;
    Shader* shader = FindShaderByName(shaderName);
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, kBlitMaterialHideFlags);
    held = GetInstanceIDSafe(material);
    return material;
}

// Picks index 0, not the active sub-shader that the multi-tap path uses. A null shader, one
// without its runtime form and one with no sub-shaders give null, and Blit then draws nothing.
SubShader* FirstSubShader(Shader* shader)
{
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    return &runtime->GetSubShader(0);
}

// Describes the target being left, so it has to be asked before a new one is bound. No active
// render texture counts as not multisampled.
bool ActiveIsMultisampled()
{
    const RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr && active->GetAntiAliasing() > 1;
}

// Flip when the source is stored upside down.
bool SourceIsFlipped(const Texture* source)
{
    // The sign of the texel height carries the orientation; no source counts as upright.
    return source != nullptr && source->GetTexelSize().y < 0.0f;
}

// The part of the source's device texture its image covers: all of it, except for a texture
// uploaded into a larger padded texture (usage mode 6), whose image sits in the corner.
Rectf SourceTextureRect(const Texture* source)
{
    constexpr int kUsageModePadded = 6;
    Rectf area(0.0f, 0.0f, 1.0f, 1.0f);
    // The checks on the device size keep the divisions below from dividing by zero; a texture with
    // no device size yet keeps the full rectangle.
    if (source != nullptr && source->GetLightmapFormat() == kUsageModePadded && source->GetGLWidth() > 0 &&
        source->GetGLHeight() > 0)
    {
        // A 100 by 60 image in a 128 by 64 texture gives 0.78125 by 0.9375, so the quad's
        // coordinates end at the image's edge and not in the padding.
        area.width = float(source->GetDataWidth()) / float(source->GetGLWidth());
        area.height = float(source->GetDataHeight()) / float(source->GetGLHeight());
    }
    return area;
}

constexpr int kBlitSinglePassStereoKeyword = 25; // "NIMBO_SINGLE_PASS_STEREO"
// A render texture's eye usage when it holds both eyes side by side.
constexpr int kEyeUsageBothEyes = 2;
// The device's stereo matrix kinds the blit loads.
constexpr int kBlitStereoProjection = 0;
constexpr int kBlitStereoView = 1;

// Single-pass stereo around one blit: a destination holding both eyes is drawn once per eye with
// the device in the caps' single-pass mode, any other with the mode off; the mode, its keyword
// and the per-eye constants are put back at the end.
class BlitStereoScope
{
public:
    // The old mode is read in the initializer list, before the body can change it. The destination
    // alone decides stereo: a null one, the back buffer, is drawn as a single eye.
    BlitStereoScope(GfxDevice& device, ShaderStateContext& context, const RenderTexture* destination)
        : m_Device(device), m_Context(context), m_SavedMode(device.GetSinglePassStereo()),
          m_Stereo(destination != nullptr && destination->GetVRUsage() == kEyeUsageBothEyes)
    {
        // What is compared is on against off, not the mode's number. A saved mode 2 with a
        // both-eyes destination stays 2, while a saved mode 1 with an ordinary destination becomes
        // 0 here and 1 again in the destructor.
        if (m_Stereo != (m_SavedMode != 0))
        {
            m_Device.SetSinglePassStereo(m_Stereo ? GetGraphicsCaps().singlePassStereo : 0);
            m_Changed = true;
        }
        // Set even when the mode did not change, so the shader variant agrees with this
        // destination.
        SetKeyword(m_Stereo);
    }
    ~BlitStereoScope()
    {
        // The constants restored here are the ones LoadBlitMatrices saved, so a stereo scope needs
        // that call before it ends.
        if (m_Stereo)
        {
            m_Device.RestoreConstantBufferState();
            // 3 joins the masks 1 and 2 that SetupEye sets for the single eyes.
            m_Device.SetStereoTargetEyeMask(3);
        }
        if (m_Changed)
            m_Device.SetSinglePassStereo(m_SavedMode);
        // The keyword follows the saved mode, not a saved copy of the keyword.
        SetKeyword(m_SavedMode != 0);
    }
    // A copy would run the restoring destructor a second time.
    BlitStereoScope(const BlitStereoScope&) = delete;
    BlitStereoScope& operator=(const BlitStereoScope&) = delete;

    int GetEyeCount() const { return m_Stereo ? 2 : 1; }
    // The orthographic unit square with an identity view, for both eyes in stereo; the eyes'
    // constants are saved first, and come back when the scope ends.
    void LoadBlitMatrices()
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        if (m_Stereo)
        {
            // The save has to come before the writes below, or the scope's end would bring back
            // the blit's own matrices.
            m_Device.SaveConstantBufferState();
            m_Device.SetWorldMatrix(identity);
            Matrix4x4f projection;
            // The same unit square and the same depth range, -1 to 100, as the full-screen
            // matrices loaded for both cases at the end.
            projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
            for (int eye = 0; eye < 2; ++eye)
            {
                m_Device.SetStereoMatrix(eye, kBlitStereoProjection, projection);
                m_Device.SetStereoMatrix(eye, kBlitStereoView, identity);
            }
        }
        LoadFullScreenOrtho(m_Device, -1.0f, 100.0f);
    }
    // Points the draws at the eye; side by side, the eye's half of every texture is sampled (set
    // on the local sheet, when there is one).
    void SetupEye(int eye, ShaderPropertySheet* local, const SharedMaterialData* material, uint32_t flags,
                  Vector2f scale, Vector2f offset)
    {
        if (m_Stereo)
            m_Device.SetStereoTargetEyeMask(eye == 0 ? 1 : 2);
        // Beyond the eye mask there is nothing to do without a local sheet or in a mode other than
        // 1: halving the textures belongs to mode 1 alone.
        if (local == nullptr || m_Device.GetSinglePassStereo() != 1)
            return;
        // Eye 0 starts at u 0 and eye 1 at u 0.5. With a scale of 0.5 the first samples 0 to 0.5
        // and the second 0.5 to 1.
        const float half = float(eye) * 0.5f;
        const Vector4f eyeHalf(0.5f, 1.0f, half, 0.0f);
        const FastPropertyName mainTex = ImageFilters::MainTexName();
        // Worked out from the caller's scale and offset, not from what the sheet holds, so the
        // second eye does not halve the first eye's result. Scale 1 and offset 0 become 0.5 and
        // 0.5 for eye 1.
        if ((flags & ImageFilters::kBlitSetMainTex) != 0)
            local->SetTextureScaleOffset(mainTex, scale.x * 0.5f, scale.y, offset.x + half, offset.y);
        if (material != nullptr)
        {
            // The material is read but not written: the overrides go to the local sheet, which
            // ends with the blit.
            const ShaderPropertySheet& properties = material->properties;
            for (int i = properties.GetRangeBegin(kShaderPropertyTexture);
                 i < properties.GetRangeEnd(kShaderPropertyTexture); ++i)
            {
                const TexturePropertyEntry* entry =
                    properties.GetTextureEntry(ShaderPropertySheet::GetOffset(properties.GetDescriptor(i)));
                // Either the declared or the bound dimension being 2D is enough.
                const bool twoD = entry != nullptr && (entry->propertyDimension == kTexDim2D ||
                                                       entry->textureDimension == kTexDim2D);
                // The blit's own source keeps the rectangle set above.
                if (!twoD || entry->scaleOffsetIndex < 0 ||
                    ((flags & ImageFilters::kBlitSetMainTex) != 0 && properties.GetNameId(i) == mainTex.index))
                    continue;
                // A texture's scale and offset are a vector property with a name of its own.
                // Setting that name on the local sheet puts the eye's half in place of the
                // material's tiling for this blit.
                FastPropertyName scaleOffset;
                scaleOffset.index = properties.GetNameId(properties.GetTextureCompanionIndex(entry->scaleOffsetIndex));
                local->SetVector(scaleOffset, eyeHalf);
            }
        }
        // Resolved once, on first use. These four are set whether or not the material lists them,
        // so a shader that samples them reads the eye's half.
        static const FastPropertyName s_CameraTextures[4] = {
            BlitPropertyName("_CameraDepthTexture_ST"), BlitPropertyName("_CameraDepthNormalsTexture_ST"),
            BlitPropertyName("_LastCameraDepthTexture_ST"), BlitPropertyName("_LastCameraDepthNormalsTexture_ST")};
        for (const FastPropertyName& name : s_CameraTextures)
            local->SetVector(name, eyeHalf);
    }

private:
    static FastPropertyName BlitPropertyName(const char* text)
    {
        FastPropertyName name;
        name.Init(text);
        return name;
    }
    void SetKeyword(bool enable)
    {
        if (enable)
            m_Context.keywords.Enable(kBlitSinglePassStereoKeyword);
        else
            m_Context.keywords.Disable(kBlitSinglePassStereoKeyword);
    }

    GfxDevice& m_Device;
    ShaderStateContext& m_Context;
    // Both constants are settled in the constructor; the destructor relies on them not having
    // moved since.
    const int m_SavedMode;
    const bool m_Stereo;
    bool m_Changed = false;
};
} // namespace

ImageFilterChainState& GetImageFilterChainState()
{
    static ImageFilterChainState s_State;
    return s_State;
}

FastPropertyName ImageFilters::MainTexName()
{
    // The name is bound on the first call rather than at program start, and the same id is handed
    // out from then on.
    static const FastPropertyName name = [] {
        FastPropertyName bound;
        bound.Init("_MainTex");
        return bound;
    }();
    return name;
}

Material* ImageFilters::GetBlitCopyMaterial()
{
    // Each getter has its own id, so the colour and the depth copy materials live and are
    // re-created apart from each other.
    static InstanceID s_Material = 0;
    return BuiltinBlitMaterial(s_Material, "Hidden/BlitCopy");
}

Material* ImageFilters::GetBlitCopyDepthMaterial()
{
    static InstanceID s_Material = 0;
    return BuiltinBlitMaterial(s_Material, "Hidden/BlitCopyDepth");
}

bool ImageFilters::GetTargetSurfaces(RenderTexture* target, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    // A target is created on first use. When that fails the two output handles are left untouched,
    // so the caller must test the result before using them.
    if (target != nullptr && !target->IsCreated() && !target->Create())
        return false;
    const ImageFilterChainState& chain = GetImageFilterChainState();
    RenderTexture* source = chain.chainSource;
    // The chain's destination borrows the source's depth only when the sizes match. A 1920 by 1080
    // destination of a 1920 by 1080 source does; a 960 by 540 one falls through to its own depth
    // below.
    if (target != nullptr && chain.insideChain && target == chain.chainDestination && source != nullptr &&
        source->GetWidth() == target->GetWidth() && source->GetHeight() == target->GetHeight())
    {
        // The destination keeps testing against the depth the camera rendered.
        if (!source->IsCreated())
            source->Create();
        color = target->GetColorSurface();
        depth = source->GetDepthSurface();
        return true;
    }
    if (target != nullptr)
    {
        color = target->GetColorSurface();
        depth = target->GetDepthSurface();
        return true;
    }
    // A null target stands for the back buffer, whose surfaces come from the device.
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return false;
    color = device->GetBackBufferColorSurface();
    depth = device->GetBackBufferDepthSurface();
    return true;
}

void ImageFilters::SetBlitTarget(RenderTexture* destination, uint32_t flags, int face)
{
    GfxDevice* device = GetCurrentGfxDevice();
    // Taken before SetActiveSurfaces replaces the active target, because the resolve concerns the
    // old one.
    const bool multisampled = ActiveIsMultisampled();
    // Nothing is bound when the caller did not ask for it, the active target is not multisampled
    // and the device has no random write targets; drawing then goes to the target already set.
    if (device == nullptr || ((flags & kBlitSetTarget) == 0 && !multisampled && !device->HasRandomWriteTargets()))
        return;
    RenderSurfaceHandle color;
    RenderSurfaceHandle depth;
    if (!GetTargetSurfaces(destination, color, depth))
        return;
    // One owner for the one colour surface; it is null for the back buffer.
    RenderTexture* owners[1] = {destination};
    RenderTexture::SetActiveSurfaces(1, &color, depth, owners, 0, face, 0, multisampled ? uint32_t(kRTActiveResolveBound) : 0u);
}

void ImageFilters::Blit(ShaderStateContext& context, Texture* source, RenderTexture* destination,
                        SharedMaterialData& material, const char* materialName, Shader* shader, int pass,
                        uint32_t flags, int face, Vector2f scale, Vector2f offset)
{
    // The caller must hold a reference on the material data through the call and have its
    // properties and hashes up to date, as AcquireSharedData provides.
    GfxDevice* device = GetCurrentGfxDevice();
    SubShader* subShader = FirstSubShader(shader);
    if (device == nullptr || subShader == nullptr)
        return;
    const int count = subShader->GetPassCount();
    // -1 asks for every pass. With 3 passes, 0 to 2 are valid, and 3 or -2 is reported and draws
    // nothing.
    if (pass != -1 && (pass < 0 || pass >= count))
    {
        ErrorString(Format("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass,
                           materialName, count));
        return;
    }
    // Built before the stereo scope and so destroyed after it: the stereo state goes back first,
    // then the matrices.
    DeviceMatricesState matrices(*device);
    BlitStereoScope stereo(*device, context, destination);
    stereo.LoadBlitMatrices();
    SetBlitTarget(destination, flags, face);
    const bool flip = SourceIsFlipped(source);
    const Rectf area = SourceTextureRect(source);

    // Joined after the stereo scope has set its keyword, so the set the passes see holds both.
    KeywordUnionScope keywords(context, material.keywords);
    // The source is bound on this sheet instead of the material, which keeps its own "_MainTex"
    // for later draws.
    ShaderPropertySheet local(kMemShader);
    if ((flags & kBlitSetMainTex) != 0)
        SetTextureWithScaleOffset(local, MainTexName(), source, scale.x, scale.y, offset.x, offset.y);
    // Turns the request into a half-open range: with 3 passes, -1 gives 0 to 3, and 2 gives 2 to
    // 3.
    const int first = pass == -1 ? 0 : pass;
    const int end = pass == -1 ? count : pass + 1;
    for (int eye = 0; eye < stereo.GetEyeCount(); ++eye)
    {
        stereo.SetupEye(eye, &local, &material, flags, scale, offset);
        for (int index = first; index < end; ++index)
        {
            SubProgram* chosen[ShaderPass::kStageCount] = {};
            // The hash passed along must describe the same property sheet as the pointer beside
            // it. A null result means the pass could not be applied, and the loop goes on with the
            // next one.
            const uint32_t* channels = subShader->GetPass(index)->ApplyPass(
                material.renderStateHash, &material.properties, context, shader, nullptr, chosen);
            if (channels == nullptr)
                continue;
            // By value: a threaded device reads the commands after this stack sheet is gone.
            device->ApplyShaderPrograms(local);
            DrawTexturedQuad(*device, channels, flip, area);
        }
    }
}

void ImageFilters::BlitWithMaterial(ShaderStateContext& context, Texture* source, RenderTexture* destination,
                                    Material& material, int pass, bool setTarget, int face, Vector2f scale,
                                    Vector2f offset)
{
    uint32_t flags = setTarget ? uint32_t(kBlitSetTarget) : 0u;
    // A material without "_MainTex" is still drawn, just with no source bound; the source still
    // decides the flip and the rectangle.
    if (material.HasProperty(MainTexName()))
        flags |= kBlitSetMainTex;
    // The reference keeps the block alive while the passes read it, and a setter called meanwhile
    // writes to a copy. Blit's early returns come back here, so the release below is reached.
    SharedMaterialData* data = material.AcquireSharedData();
    if (data == nullptr)
        return;
    Blit(context, source, destination, *data, material.GetName(), material.GetShader(), pass, flags, face, scale,
         offset);
    data->Release();
}

void ImageFilters::BlitCopy(ShaderStateContext& context, Texture* source, RenderTexture* destination)
{
    // With no source, the pixels are grabbed straight into the destination and no quad is drawn.
    // The area is the destination's size unless a camera is current, whose pixel rectangle then
    // replaces it.
    if (source == nullptr && destination != nullptr)
    {
        RectInt area{0, 0, destination->GetWidth(), destination->GetHeight()};
        if (const Camera* camera = GetCurrentCameraSlot())
            area = GetCameraPixelRect(*camera);
        destination->GrabPixels(area.x, area.y, area.width, area.height);
        return;
    }
    // Depth textures need their own copy shader. No source and no destination also ends up here,
    // with the colour copy material.
    Material* material =
        source != nullptr && source->IsDepthTexture() ? GetBlitCopyDepthMaterial() : GetBlitCopyMaterial();
    if (material == nullptr)
        return;
    const uint32_t flags = material->HasProperty(MainTexName()) ? uint32_t(kBlitSetTarget | kBlitSetMainTex)
                                                                 : uint32_t(kBlitSetTarget);
    SharedMaterialData* data = material->AcquireSharedData();
    if (data == nullptr)
        return;
    // Runs all passes of the copy shader, with scale 1 and offset 0 by default.
    Blit(context, source, destination, *data, material->GetName(), material->GetShader(), -1, flags);
    data->Release();
}

void ImageFilters::BlitMultiTap(ShaderStateContext& context, Texture* source, RenderTexture* destination,
                                Material& material, int tapCount, const Vector2f* offsets, int face)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || tapCount <= 0 || offsets == nullptr)
        return;
    // With flags 0 the destination is bound only when a multisampled target or random write
    // targets require it; otherwise the quads go to the target already active.
    SetBlitTarget(destination, 0, face);
    // Unlike Blit, this sets the source on the material itself, so it has to be taken off again at
    // the end.
    const bool setMainTex = source != nullptr && material.HasProperty(MainTexName());
    if (setMainTex)
        material.SetTexture(MainTexName(), source);
    const bool flip = SourceIsFlipped(source);
    // One texel in texture coordinates: on a 256-wide source an offset of 2 moves u by 2/256, or
    // 0.0078125. The lower bound of 1 avoids a division by zero.
    const float stepX = source != nullptr ? 1.0f / float(std::max(1, source->GetDataWidth())) : 0.0f;
    const float stepY = source != nullptr ? 1.0f / float(std::max(1, source->GetDataHeight())) : 0.0f;
    const float sign = flip ? -1.0f : 1.0f;
    // v at the quad's lower and upper edge. A flipped source runs from 1 down to 0, and the sign
    // above turns the tap offsets along with it.
    const float tA = flip ? 1.0f : 0.0f;
    const float tB = flip ? 0.0f : 1.0f;
    static const FastPropertyName blurOffsets = [] {
        FastPropertyName bound;
        bound.Init("_BlurOffsets");
        return bound;
    }();

    {
        // The inner block ends the stereo and matrix scopes before the source is taken off the
        // material.
        DeviceMatricesState matrices(*device);
        BlitStereoScope stereo(*device, context, destination);
        stereo.LoadBlitMatrices();
        // Rebuilt without asking whether it is needed, so the passes start from the shader's
        // defaults with the saved values on top.
        material.BuildProperties();
        const struct
        {
            float x, y, u, v;
        } corners[4] = {{0, 0, 0, tA}, {0, 1, 0, tB}, {1, 1, 1, tB}, {1, 0, 1, tA}};
        const int passCount = material.GetPassCount();
        // The passes counted are the active sub-shader's: they are set from it.
        const Shader* shader = material.GetShader();
        const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        const int subShader = runtime != nullptr ? runtime->GetActiveSubShaderIndex() : 0;
        for (int eye = 0; eye < stereo.GetEyeCount(); ++eye)
        {
            // The taps sample the material's own textures: only the eye is chosen here.
            stereo.SetupEye(eye, nullptr, nullptr, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
            for (int pass = 0; pass < passCount; ++pass)
            {
                // Just the first tap's offset reaches the shader this way; the others travel as
                // texture coordinates. The last component is 1 for a flipped source. It is set
                // before SetPass, which reads the properties.
                material.SetColor(blurOffsets, ColorRGBAf(offsets[0].x, offsets[0].y, 0.0f, flip ? 1.0f : 0.0f));
                const uint32_t* channels = material.SetPass(pass, context, subShader, false);
                if (channels == nullptr)
                    continue;
                device->ImmediateBegin(kPrimitiveQuads, channels);
                device->ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
                for (const auto& corner : corners)
                {
                    // Tap (1, -1) at corner (1, 1) of an upright 256 by 128 source gives u 1 +
                    // 1/256 and v 1 - 1/128. For a flipped one v is 0 + 1/128, the same row of the
                    // image.
                    for (int tap = 0; tap < tapCount; ++tap)
                        device->ImmediateTexCoord(tap, offsets[tap].x * stepX + corner.u,
                                                  sign * offsets[tap].y * stepY + corner.v, 0.0f);
                    // The coordinates of all taps have to be set before the vertex they belong to.
                    // The depth 0.1 lies inside the -1 to 100 range of the loaded matrices.
                    device->ImmediateVertex(corner.x, corner.y, 0.1f);
                }
                device->ImmediateEnd();
            }
        }
    }
    // The material outlives this call and must not go on naming a source that may be released.
    // What "_MainTex" held before is not put back.
    if (setMainTex)
        material.SetTexture(MainTexName(), nullptr);
}
