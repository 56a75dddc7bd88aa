#pragma once
// A camera's image filters (the scripts' OnRenderImage callbacks, run as a chain over temporary
// targets after the opaque geometry or at the end of the camera) and the full-screen blits they,
// the render loops and command buffers draw with. The blits are defined with the materials; the
// chain, which needs the current camera and its game object, with the cameras. Main thread only.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <cstdint>
#include <vector>

class Material;
class Object;
class RenderTexture;
class Shader;
class Texture;
class SharedMaterialData;


// ORs a keyword set into the context's for the scope's span, then puts the context's set back.
class KeywordUnionScope
{
public:
    KeywordUnionScope(ShaderStateContext& context, const ShaderKeywordSet& keywords)
        : m_Context(context), m_Saved(context.keywords)
    {
        for (int word = 0; word < 8; ++word)
            context.keywords.m_Bits[word] |= keywords.m_Bits[word];
    }
    ~KeywordUnionScope() { m_Context.keywords = m_Saved; }
    KeywordUnionScope(const KeywordUnionScope&) = delete;
    KeywordUnionScope& operator=(const KeywordUnionScope&) = delete;

private:
    ShaderStateContext& m_Context;
    ShaderKeywordSet m_Saved;
};

using ImageFilterCallback = void (*)(Object* component, RenderTexture* source, RenderTexture* destination);

// One script's effect on a camera; equal when component and callback are.
struct ImageFilter
{
    Object* component = nullptr;
    ImageFilterCallback callback = nullptr;
    bool transformsToLDR = false;
    bool opaque = false;
    bool operator==(const ImageFilter& other) const
    {
        return component == other.component && callback == other.callback;
    }
};

// What a running chain exposes to the targets its callbacks bind; saved and restored around
// every chain so that a filter may render a camera with filters of its own.
struct ImageFilterChainState
{
    bool insideChain = false;
    RenderTexture* chainSource = nullptr;
    RenderTexture* chainDestination = nullptr;
};
ImageFilterChainState& GetImageFilterChainState();

class ImageFilters
{
public:
    enum BlitFlags : uint32_t
    {
        kBlitSetTarget = 1, // bind the destination even when it is not required
        kBlitSetMainTex = 2, // bind the source as "_MainTex"
    };

    ImageFilters() = default;
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    // The chain (defined with the cameras).
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    bool HasFilters() const { return !m_OpaqueFilters.empty() || !m_Filters.empty(); }
    bool HasOpaqueFilters() const { return !m_OpaqueFilters.empty(); }
    const std::vector<ImageFilter>& GetOpaqueFilters() const { return m_OpaqueFilters; }
    const std::vector<ImageFilter>& GetFilters() const { return m_Filters; }
    void Prepare(bool forceIntermediate, bool hdr, int antiAliasing);
    RenderTexture* GetFirstTarget() const { return m_FirstTarget; }
    RenderTexture* GetSecondTarget() const { return m_SecondTarget; }
    RenderTexture* GetLastTarget() const { return m_LastTarget; }
    RenderTexture* GetSourceAfterOpaque(bool forceIntermediate, bool directToScreen) const;
    void DoRender(ShaderStateContext& context, RenderTexture* destination, bool forceIntermediate, bool opaque,
                  bool directToScreen, bool hdr);
    // The colour and depth surfaces a chain step writes: false when the target cannot be made.
    static bool GetTargetSurfaces(RenderTexture* target, RenderSurfaceHandle& color, RenderSurfaceHandle& depth);

    // The blits (defined with the materials).
    static FastPropertyName MainTexName();
    // Draws the quad with every pass (pass -1) or one pass of the shader's first subshader.
    static void Blit(ShaderStateContext& context, Texture* source, RenderTexture* destination,
                     SharedMaterialData& material, const char* materialName, Shader* shader, int pass,
                     uint32_t flags, int face = -1, Vector2f scale = Vector2f(1.0f, 1.0f),
                     Vector2f offset = Vector2f(0.0f, 0.0f));
    static void BlitWithMaterial(ShaderStateContext& context, Texture* source, RenderTexture* destination,
                                 Material& material, int pass, bool setTarget, int face = -1,
                                 Vector2f scale = Vector2f(1.0f, 1.0f), Vector2f offset = Vector2f(0.0f, 0.0f));
    static void BlitCopy(ShaderStateContext& context, Texture* source, RenderTexture* destination);
    static void BlitMultiTap(ShaderStateContext& context, Texture* source, RenderTexture* destination,
                             Material& material, int tapCount, const Vector2f* offsets, int face = -1);
    static void SetBlitTarget(RenderTexture* destination, uint32_t flags, int face);
    static Material* GetBlitCopyMaterial();
    static Material* GetBlitCopyDepthMaterial();

private:
    RenderTexture* ReplaceWithLDRTarget(RenderTexture* old);
    RenderTexture* MakeTarget(bool depth, bool hdr, int antiAliasing) const;
    void ReleaseTarget(RenderTexture* texture);

    std::vector<ImageFilter> m_OpaqueFilters;
    std::vector<ImageFilter> m_Filters;
    RenderTexture* m_FirstTarget = nullptr;
    RenderTexture* m_SecondTarget = nullptr;
    RenderTexture* m_LastTarget = nullptr;
};
