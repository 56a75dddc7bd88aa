/*
 * Turns an object's scored light list into a variable-length block in a byte buffer, then turns
 * blocks or single lights into built-in shader constants, keywords and texture bindings.
 * SetupForwardLightsBlock sorts the lights into main, pixel, vertex and spherical harmonics
 * shares, and ComputeLightFades then adjusts the finished block so that lights near a limit blend
 * across it. When drawing, the base pass reads the whole block, while an additive pass takes one
 * light and a fade. Constants go to the device's built-in values and, if a batcher is given, to
 * its run properties as well. Blocks are addressed by offset, since appending can move the buffer.
 * The default spot cookie is the one piece of state shared between threads here.
 */
#include "Runtime/Rendering/ForwardLightsBlock.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/CameraUtils.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/VisibleLights.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/AttenuationCurve.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
// The light keywords' built-in bits, in registration order.
enum ForwardLightKeyword : int
{
    // The first five values must stay contiguous from 0 to 4, because the clearing loops run from
    // the spot bit to the point cookie bit. The vertex light bit lies outside that range and is
    // switched separately.
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4,
    kLightKeywordVertexLightOn = 19,
};
// Four, because each packed position and attenuation vector of the base pass has one component per
// light.
constexpr int kForwardMaxVertexLights = 4;
constexpr int kForwardMaxVertexLitLights = 8;
// Equal to the render mode bonus, so lights whose scores are separated by that bonus don't blend
// into each other.
constexpr float kForwardImportantGap = 1000.0f;

// Builds the property name directly from the parameter number plus a bit that marks it as a
// built-in vector, so no string lookup is needed. The matrix version differs only in the bit.
FastPropertyName ForwardLightVectorName(BuiltinShaderVectorParam param)
{
    FastPropertyName name;
    name.index = static_cast<int32_t>(kBuiltinShaderParamVectorBit | uint32_t(param));
    return name;
}

FastPropertyName ForwardLightMatrixName(BuiltinShaderMatrixParam param)
{
    FastPropertyName name;
    name.index = static_cast<int32_t>(kBuiltinShaderParamMatrixBit | uint32_t(param));
    return name;
}

// The device's built-in value, and the batcher's run properties when it batches, so that a
// pending run draws with what was current when its nodes were added.
void WriteLightVector(GfxDevice& device, BatchRenderer* batcher, BuiltinShaderVectorParam param, const Vector4f& value)
{
    device.GetBuiltinParamValues().SetVectorParam(param, value);
    if (batcher != nullptr)
    {
        batcher->GetRunProperties().SetVector(ForwardLightVectorName(param), value);
        batcher->MarkRunPropertiesPending();
    }
}

void WriteLightMatrix(GfxDevice& device, BatchRenderer* batcher, BuiltinShaderMatrixParam param, const Matrix4x4f& value)
{
    device.GetBuiltinParamValues().SetMatrixParam(param, value);
    if (batcher != nullptr)
    {
        batcher->GetRunProperties().SetMatrix(ForwardLightMatrixName(param), value);
        batcher->MarkRunPropertiesPending();
    }
}

FastPropertyName ForwardLightTextureName()
{
    // Initialised on the first call only; C++ makes that initialisation safe when several threads
    // arrive at once.
    static FastPropertyName name = []
    {
        FastPropertyName n;
        n.Init("_LightTexture0");
        return n;
    }();
    return name;
}

// Scales alpha along with the colour. This reads the shader data's colour, whereas AddLightToSH
// reads linearColor.
Vector4f ForwardLightColor(const SharedLightData& light, float scale)
{
    const float* c = light.shaderData.color;
    return Vector4f(c[0] * scale, c[1] * scale, c[2] * scale, c[3] * scale);
}

Vector3f LightForward(const SharedLightData& light)
{
    return light.GetForward();
}

// The world-to-light matrix of the light's cookie or attenuation lookup; false when not written.
bool CalculateForwardLightMatrix(const VisibleLight& visible, Matrix4x4f& out)
{
    const SharedLightData& light = *visible.light;
    Matrix4x4f world = light.worldToLocal;
    // Without scale: normalise the rotation rows.
    for (int row = 0; row < 3; ++row)
    {
        // The length covers the three rotation columns, but the translation column is divided by
        // it too, so positions come out in world units. For a light scaled by 2 the rows have
        // length 0.5, and dividing by 0.5 turns a local offset of 1 back into 2. A zero-length row
        // is left alone to avoid dividing by zero.
        const float len = std::sqrt(world.Get(row, 0) * world.Get(row, 0) + world.Get(row, 1) * world.Get(row, 1) +
                                    world.Get(row, 2) * world.Get(row, 2));
        if (len > 0.0f)
            for (int col = 0; col < 4; ++col)
                world.Get(row, col) /= len;
    }
    Matrix4x4f scale;
    switch (light.type)
    {
    case kLightSpot:
    {
        const float range = light.GetRange();
        scale.SetScale(Vector3f(1.0f / range, 1.0f / range, 1.0f / range));
        Matrix4x4f projection;
        projection.SetIdentity();
        const float cotan = light.cotanHalfSpotAngle;
        // Sets w to 2z / cotan, so the divide by w maps the cone's edge to 0.5 from the centre.
        // With cotan 1, a point at x = 5, z = 5 has w proportional to 10 and x / w = 0.5. The
        // range scale cancels out in that ratio and matters only for the undivided coordinates.
        projection.Get(3, 2) = cotan != 0.0f ? 2.0f / cotan : 0.0f;
        projection.Get(3, 3) = 0.0f;
        // The factors apply from right to left: world to light space, then the range scale, then
        // the projection.
        out = projection;
        out *= scale;
        out *= world;
        return true;
    }
    case kLightDirectional:
    {
        // Without a cookie there is nothing to project, so the callers leave the device's previous
        // matrix in place.
        if (!visible.hasCookie)
            return false;
        const float inv = 1.0f / light.cookieSize;
        // The zero flattens depth, so the cookie repeats unchanged along the light's direction.
        // The 0.5 translation centres it: with cookieSize 10, a point on the axis maps to 0.5 and
        // one 5 units to the side maps to 1.
        scale.SetScale(Vector3f(inv, inv, 0.0f));
        out.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        out *= scale;
        out *= world;
        return true;
    }
    case kLightPoint:
    {
        const float inv = 1.0f / light.GetRange();
        out.SetScale(Vector3f(inv, inv, inv));
        out *= world;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Writes the colour first, then picks one texture: the light's own cookie if it has a texture ID,
// else the fallback for its type. If the fallback texture is null, the property keeps its earlier
// value.
void SetLightColorAndTexture(const VisibleLight& visible, float fade, ShaderStateContext& passContext,
                             GfxDevice& device, BatchRenderer* batcher)
{
    const SharedLightData& light = *visible.light;
    WriteLightVector(device, batcher, kShaderVecLightColor0Forward, ForwardLightColor(light, fade));
    if (visible.hasCookie && visible.cookie.textureID != 0)
    {
        passContext.properties.SetTextureId(ForwardLightTextureName(), uint32_t(visible.cookie.textureID),
                                            visible.cookie.dimension, 0);
        return;
    }
    if (light.type == kLightPoint)
    {
        if (Texture2D* attenuation = GetAttenuationTexture())
            SetTextureFromTextureBare(passContext.properties, ForwardLightTextureName(), attenuation);
    }
    // A spot light without a cookie samples the default spot cookie of the render settings; a
    // directional light without a cookie binds nothing.
    if (light.type == kLightSpot)
    {
        if (Texture2D* cookie = GetDefaultSpotCookie())
            SetTextureFromTextureBare(passContext.properties, ForwardLightTextureName(), cookie);
    }
}

namespace
{

// A bare pointer that owns nothing. The release store pairs with the acquire load, so a thread
// that sees the new pointer also sees the writes made to the texture before it was published.
std::atomic<Texture2D*> s_DefaultSpotCookie{nullptr};

float LightSquaredRange(const SharedLightData& light)
{
    const float r = light.GetRange();
    return r * r;
}

// Copies the pointer itself, not the light, so the visible light list must outlive the block.
// Growing the buffer may move its storage and invalidate references and pointers into it.
void AppendForwardLightPointer(dynamic_array<uint8_t>& buffer, const VisibleLight* light)
{
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + sizeof(light));
    std::memcpy(buffer.data() + at, &light, sizeof(light));
}

// The reference holds only until the buffer is next resized; fetch it again from the offset after
// that.
ForwardLightsBlock& ForwardBlockAt(dynamic_array<uint8_t>& buffer, size_t at)
{
    return *reinterpret_cast<ForwardLightsBlock*>(buffer.data() + at);
}
} // namespace

float LightAttenuationCurve(float t)
{
    return AttenuationCurve(t);
}

// The tests are written as negated "less than", so a NaN range or angle counts as effective. Types
// other than spot and point have no limits to check.
bool IsLightEffective(int type, float range, float spotAngle)
{
    if (type == kLightSpot)
        return !(range < 0.001f || spotAngle < 0.001f);
    if (type == kLightPoint)
        return !(range < 1e-8f);
    return true;
}

// Adds the light as a directional one, seen from position and dimmed by distance and weight. The
// bounds stand for the object's size, so a light close to the centre of a large object doesn't
// light all of it at full strength.
void AddLightToSH(const Vector3f& position, const VisibleLight& visible, SphericalHarmonicsL2& sh, float weight,
                  const AABB& bounds)
{
    const SharedLightData& light = *visible.light;
    Vector3f direction;
    ColorRGBAf color(light.linearColor[0], light.linearColor[1], light.linearColor[2], light.linearColor[3]);
    if (light.type == kLightDirectional)
        direction = -LightForward(light);
    else
    {
        const Vector3f toLight = light.GetWorldPosition() - position;
        const float len2 = SqrMagnitude(toLight);
        // At almost zero distance there is no usable direction, so a zero vector is passed instead
        // of dividing by a tiny length.
        direction = len2 > 1e-5f ? toLight / std::sqrt(len2) : Vector3f(0.0f, 0.0f, 0.0f);
        const float d2 = len2;
        const float e2 = SqrMagnitude(bounds.m_Extent);
        const float r2 = LightSquaredRange(light);
        // The distance is never taken as shorter than the object's extent. With squared range 4,
        // squared extent 16 and squared distance 9, the 16 is used: 1 / (1 + 25 * 16 / 4) = 1/101.
        // As the range is below the extent, the next step multiplies that by 4/16, giving about
        // 0.0025.
        float scale = LightAttenuation(std::max(d2, e2), r2);
        if (r2 < e2)
            scale *= r2 / e2;
        color = ColorRGBAf(color.r * scale, color.g * scale, color.b * scale, color.a * scale);
    }
    color = ColorRGBAf(color.r * weight, color.g * weight, color.b * weight, color.a * weight);
    sh.AddDirectionalLight(direction, color);
}

// Runs after the block's counts, pointers and harmonics are in place. It lowers the fade of the
// pixel light at the budget position and hands the rest of its strength to the vertex lights or
// harmonics, then sets a fade for the last vertex light. The block must be the last thing in the
// buffer, because its pointer array may grow at the buffer's end.
void ComputeLightFades(int budget, ForwardLightsBlock& blockIn, dynamic_array<uint8_t>& buffer, size_t blockAt,
                       const ForwardLightIndex* list, int n, const VisibleLight* budgetLight, bool lightmapped,
                       const AABB& bounds)
{
    (void)blockIn;
    const auto ratio = [&](int i)
    {
        // Shows how far the light stands above its next rival. Scores 9, 3, 1 give 2 / 8.001,
        // about 0.25. As the light's score sinks to that of the next one the result reaches 0, so
        // the two can swap places without a visible jump. The 0.001 keeps equal scores from
        // dividing by zero; they give 0.
        const float s0 = list[i - 1].score, s1 = list[i].score, s2 = list[i + 1].score;
        return std::clamp((s1 - s2) / (s0 - s2 + 0.001f), 0.0f, 1.0f);
    };
    // Checked before ratio, which reads both neighbours: the first and last entries have only one
    // and don't fade. Neighbours scoring 3 and 1 allow a fade, while 1003 and 1 don't, as their
    // gap of 1002 crosses the limit.
    const auto fades = [&](int i) { return i > 0 && i < n - 1 && list[i - 1].score - list[i + 1].score < kForwardImportantGap; };
    ForwardLightsBlock* block = &ForwardBlockAt(buffer, blockAt);
    const int vertexBefore = block->vertexLightCount;
    bool overflow = false;
    if (budget >= 0 && fades(budget) && budgetLight != nullptr)
    {
        const float f = ratio(budget);
        block->lightFade = f;
        // Lightmapped objects get the fade alone, since their leftover realtime lights are not
        // gathered as vertex lights or harmonics either.
        if (!lightmapped)
        {
            const VisibleLight* last = budgetLight;
            if (last->light->type == kLightDirectional)
            {
                // The harmonics take the part the pixel light loses: with a fade of 0.25 the
                // weight is 0.75.
                auto* sh = reinterpret_cast<SphericalHarmonicsL2*>(block->sh);
                AddLightToSH(bounds.m_Center, *last, *sh, 1.0f - f, bounds);
            }
            else
            {
                // The fading light goes in front of the vertex lights.
                const size_t lightsAt = blockAt + sizeof(ForwardLightsBlock);
                // Kept as an offset and computed before the append, which may move the buffer.
                const size_t vertexAt = lightsAt + sizeof(VisibleLight*) * size_t(block->pixelLightCount);
                // The null only makes room for one more pointer; the shift and copy below
                // overwrite it.
                AppendForwardLightPointer(buffer, nullptr);
                block = &ForwardBlockAt(buffer, blockAt);
                uint8_t* vertex = buffer.data() + vertexAt;
                // Source and destination overlap by all but one pointer, so this has to be
                // memmove.
                std::memmove(vertex + sizeof(VisibleLight*), vertex, sizeof(VisibleLight*) * size_t(vertexBefore));
                std::memcpy(vertex, &last, sizeof(last));
                block->vertexLightCount = vertexBefore + 1;
                // With four vertex lights already present, the insertion makes five. The last
                // pointer is cut off and the buffer shortened, so that it again ends exactly where
                // the block's Size() says.
                if (block->vertexLightCount > kForwardMaxVertexLights)
                {
                    block->vertexLightCount = kForwardMaxVertexLights;
                    buffer.resize_uninitialized(buffer.size() - sizeof(VisibleLight*));
                    block = &ForwardBlockAt(buffer, blockAt);
                    overflow = true;
                }
            }
        }
    }
    if (vertexBefore > 0)
    {
        // Uses the count from before the insertion. For a list of 2 pixel lights followed by 4
        // vertex lights, k is 5, the last vertex light; if the insertion pushed that one out, k is
        // 4, the last one that remains.
        const int k = block->pixelLightCount + vertexBefore - 1 - (overflow ? 1 : 0);
        if (fades(k))
            block->vertexLightFade = ratio(k);
    }
}

// Builds the block at the end of the buffer and returns its offset, which stays valid when later
// blocks move the storage. Each light of the list is taken by the first rule that fits, so the
// order of the tests in the loop decides where it ends up.
size_t SetupForwardLightsBlock(dynamic_array<uint8_t>& buffer, const ForwardLightIndex* listIn, int n,
                               const VisibleLightList& visible, const RenderNode& node, bool hasOffscreenLights,
                               const ForwardLightsObject& object)
{
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + sizeof(ForwardLightsBlock));
    {
        ForwardLightsBlock& block = ForwardBlockAt(buffer, at);
        // Clears the padding bytes too, because LightsBlockEquals compares blocks with memcmp and
        // leftover bytes would make equal blocks differ.
        std::memset(&block, 0, sizeof(block));
        block.mainLight = nullptr;
        block.lightFade = 1.0f;
        block.vertexLightFade = 1.0f;
        block.mainLightOcclusion = 1.0f;
    }
    const bool vertexLit = (object.flags & kForwardObjectVertexLit) != 0;
    const ForwardLightIndex* list = listIn;
    // Declared at function level because list may point into it until the end. After filtering,
    // list positions, including the budget position, refer to the filtered list.
    dynamic_array<ForwardLightIndex> onScreen(kMemTempAlloc);
    if (!vertexLit && hasOffscreenLights)
    {
        for (int i = 0; i < n; ++i)
            if (!visible.lights[size_t(listIn[i].lightIndex)].offScreen)
                onScreen.push_back(listIn[i]);
        list = onScreen.data();
        n = int(onScreen.size());
    }
    const auto lightOf = [&](int i) { return &visible.lights[size_t(list[i].lightIndex)]; };
    // Vertex-lit objects keep the first 8 lights in list order, off-screen ones included. Their
    // block has no main light or pixel lights, and its harmonics stay zero.
    if (vertexLit)
    {
        const int count = std::min(n, kForwardMaxVertexLitLights);
        for (int i = 0; i < count; ++i)
            AppendForwardLightPointer(buffer, lightOf(i));
        ForwardBlockAt(buffer, at).vertexLightCount = count;
        return at;
    }

    const bool lightmapped = (object.flags & kForwardObjectLightmapped) != 0;
    const bool probes = (object.flags & kForwardObjectLightProbes) != 0;
    // The mask keeps the shift within 0 to 31; layer 8 gives bit 0x100.
    const uint32_t layerBit = 1u << (uint32_t(node.layer) & 31u);
    const VisibleLight* mainLight = nullptr;
    // A visible list with a main light holds it at index 0. It serves this object only if its
    // culling mask includes the object's layer and it has no cookie.
    if (visible.hasMainLight && !visible.lights.empty())
    {
        const VisibleLight& first = visible.lights[0];
        if ((first.cullingMask & layerBit) != 0 && !first.hasCookie)
            mainLight = &first;
    }
    SphericalHarmonicsL2 sh;
    const bool fixedProbe = (node.rendererData.rendererFlags & kRendererFixedLightProbeTet) != 0;
    if (probes && !fixedProbe && object.environment != nullptr && object.environment->lightProbes != nullptr)
    {
        // The search starts from the node's stored cell and updates only this local copy, so the
        // node itself is not written.
        int tetIndex = node.lightProbeSample.tetrahedronIndex;
        GetInterpolatedProbeOrAmbient(*object.environment, node.probeLookupBounds.m_Center, tetIndex, sh);
    }
    else if (probes || object.environment == nullptr)
        sh.SetZero();
    else
        std::memcpy(sh.sh, object.environment->ambientProbe, sizeof(sh.sh));
    // The object's own list is then ignored, so the main light can only be the one chosen above.
    const bool onlyDirectional = (object.flags & kForwardObjectOnlyDirectional) != 0;
    if (onlyDirectional)
        n = 0;

    // Pixel lights go straight after the block; vertex lights are gathered and appended after.
    const VisibleLight* vertexLights[kForwardMaxVertexLights];
    int vertexCount = 0;
    int pixelCount = 0;
    // Stays -1 unless an Auto light takes the last place within the pixel limit; ComputeLightFades
    // then skips the fade at the budget position.
    int budget = -1;
    const bool mayAddLights = (object.flags & kForwardObjectNoAddLights) == 0;
    const AABB& bounds = node.GetWorldAABB();
    for (int i = 0; i < n; ++i)
    {
        const VisibleLight* r = lightOf(i);
        const bool realtimeOnLightmap = lightmapped && r->lightmapKind == kVisibleLightRealtime;
        const int mode = r->renderMode;
        // Already held as the main light, so it must not be counted again as a pixel light.
        if (mainLight != nullptr && i == 0 && r == mainLight && !realtimeOnLightmap)
            continue;
        // With no main light yet, the first directional light that fits takes the role. One with a
        // cookie goes on to the tests below instead.
        if (mainLight == nullptr && r->light->type == kLightDirectional && mode != kLightRenderModeNotImportant &&
            !r->hasCookie && !realtimeOnLightmap)
        {
            mainLight = r;
            continue;
        }
        // Important lights ignore the limit but still use it up. With limit 2 and the list
        // Important, Auto A, Auto B, A becomes the second pixel light and the budget position, and
        // B moves on to the vertex lights.
        if (mayAddLights && (mode == kLightRenderModeImportant ||
                             (mode == kLightRenderModeAuto && pixelCount < object.pixelLightLimit)))
        {
            AppendForwardLightPointer(buffer, r);
            ++pixelCount;
            // Set at most once: from here on pixelCount is at or above the limit, so no later Auto
            // light passes the test above.
            if (mode == kLightRenderModeAuto && pixelCount == object.pixelLightLimit)
                budget = i;
            continue;
        }
        if (lightmapped)
            continue;
        // Directional lights have no position for a vertex slot, and a fifth local light has no
        // slot left, so both go into the harmonics at full weight.
        if (r->light->type == kLightDirectional || vertexCount == kForwardMaxVertexLights)
            AddLightToSH(bounds.m_Center, *r, sh, 1.0f, bounds);
        else
            vertexLights[vertexCount++] = r;
    }
    for (int v = 0; v < vertexCount; ++v)
        AppendForwardLightPointer(buffer, vertexLights[v]);
    ForwardLightsBlock& block = ForwardBlockAt(buffer, at);
    block.mainLight = mainLight;
    block.pixelLightCount = pixelCount;
    block.vertexLightCount = vertexCount;
    // Must come before ComputeLightFades, which may add the fading light to the block's own
    // harmonics.
    std::memcpy(block.sh, sh.sh, sizeof(sh.sh));
    if (!onlyDirectional)
        ComputeLightFades(budget, block, buffer, at, list, n, budget >= 0 ? lightOf(budget) : nullptr, lightmapped,
                          bounds);
    // Light probes come later: the probe SH and the main light's occlusion stay as they are.
    return at;
}

// Clears before setting, so that no keyword of the previously drawn light stays on. Spot has a
// single keyword with or without a cookie, as a default cookie can stand in.
void SetLightKeywords(const VisibleLight& light, ShaderStateContext& passContext)
{
    ShaderKeywordSet& keywords = passContext.keywords;
    for (int k = kLightKeywordSpot; k <= kLightKeywordPointCookie; ++k)
        keywords.Disable(k);
    switch (light.light->type)
    {
    case kLightSpot:
        keywords.Enable(kLightKeywordSpot);
        break;
    case kLightDirectional:
        keywords.Enable(light.hasCookie ? kLightKeywordDirectionalCookie : kLightKeywordDirectional);
        break;
    case kLightPoint:
        keywords.Enable(light.hasCookie ? kLightKeywordPointCookie : kLightKeywordPoint);
        break;
    default:
        break;
    }
}

// Writes the vertex lights, then the main light. Without vertex lights only their keyword is
// turned off and their constants keep earlier values, so shaders must rely on the keyword.
void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderStateContext& passContext, GfxDevice& device,
                            BatchRenderer* batcher)
{
    const int vertexCount = std::min(block.vertexLightCount, kForwardMaxVertexLights);
    if (vertexCount > 0)
    {
        // Unused slots keep position 0 and attenuation 1, and get a black colour below, so they
        // add no light and clear the previous object's colours.
        float posX[4] = {}, posY[4] = {}, posZ[4] = {}, atten[4] = {1, 1, 1, 1};
        for (int j = 0; j < kForwardMaxVertexLights; ++j)
        {
            Vector4f color(0, 0, 0, 0);
            if (j < vertexCount)
            {
                const SharedLightData& light = *block.VertexLights()[j]->light;
                float weight = 1.0f;
                if (j == 0 && block.lightFade != 1.0f)
                    weight = 1.0f - block.lightFade;
                else if (j == vertexCount - 1)
                    weight = block.vertexLightFade;
                const Vector3f p = light.GetWorldPosition();
                posX[j] = p.x;
                posY[j] = p.y;
                posZ[j] = p.z;
                // The same 25 / r² factor as in LightAttenuation, precomputed so that only the
                // squared distance is left to multiply: range 10 gives 0.25. The lower bound
                // prevents division by zero.
                atten[j] = 25.0f / std::max(LightSquaredRange(light), 1e-8f);
                color = ForwardLightColor(light, weight);
            }
            WriteLightVector(device, batcher, BuiltinShaderVectorParam(kShaderVecLightColor0 + j), color);
        }
        // One vector per axis with one light per component, so four lights can be evaluated
        // together.
        WriteLightVector(device, batcher, kShaderVecLightPosX0, Vector4f(posX[0], posX[1], posX[2], posX[3]));
        WriteLightVector(device, batcher, kShaderVecLightPosY0, Vector4f(posY[0], posY[1], posY[2], posY[3]));
        WriteLightVector(device, batcher, kShaderVecLightPosZ0, Vector4f(posZ[0], posZ[1], posZ[2], posZ[3]));
        WriteLightVector(device, batcher, kShaderVecLightAtten0Packed, Vector4f(atten[0], atten[1], atten[2], atten[3]));
        passContext.keywords.Enable(kLightKeywordVertexLightOn);
    }
    else
        passContext.keywords.Disable(kLightKeywordVertexLightOn);

    if (block.mainLight != nullptr)
    {
        const VisibleLight& main = *block.mainLight;
        const Vector3f f = LightForward(*main.light);
        // w = 0 marks a direction towards the light, hence the negated forward vector.
        // SetupForwardAddLight uses w = 1 for a position.
        WriteLightVector(device, batcher, kShaderVecWorldSpaceLightPos0, Vector4f(-f.x, -f.y, -f.z, 0.0f));
        Matrix4x4f toLight;
        if (CalculateForwardLightMatrix(main, toLight))
            WriteLightMatrix(device, batcher, kShaderMatWorldToLight, toLight);
        SetLightKeywords(main, passContext);
        SetLightColorAndTexture(main, block.mainLightOcclusion, passContext, device, batcher);
    }
    else
    {
        // A black colour removes the directional light from the base pass; otherwise the previous
        // object's main light would stay current. The light keywords are not touched here.
        WriteLightVector(device, batcher, kShaderVecWorldSpaceLightPos0, Vector4f(0, 0, 0, 0));
        WriteLightVector(device, batcher, kShaderVecLightColor0Forward, Vector4f(0, 0, 0, 0));
    }
}

void SetupForwardAddLight(const VisibleLight& visible, float fade, ShaderStateContext& passContext, GfxDevice& device,
                          BatchRenderer* batcher)
{
    const SharedLightData& light = *visible.light;
    if (light.type == kLightDirectional)
    {
        const Vector3f f = LightForward(light);
        WriteLightVector(device, batcher, kShaderVecWorldSpaceLightPos0, Vector4f(-f.x, -f.y, -f.z, 0.0f));
    }
    else
    {
        const Vector3f p = light.GetWorldPosition();
        WriteLightVector(device, batcher, kShaderVecWorldSpaceLightPos0, Vector4f(p.x, p.y, p.z, 1.0f));
    }
    Matrix4x4f toLight;
    if (CalculateForwardLightMatrix(visible, toLight))
        WriteLightMatrix(device, batcher, kShaderMatWorldToLight, toLight);
    SetLightKeywords(visible, passContext);
    SetLightColorAndTexture(visible, fade, passContext, device, batcher);
}

// Fills all 8 slots in view space, so the view matrix must already be set on the device. With
// scaleByFade off, the lights' fade values are not read.
void SetupVertexLitLights(int count, const VisibleLight* const* lights, ShaderStateContext& passContext,
                          GfxDevice& device, BatchRenderer* batcher, bool scaleByFade)
{
    count = std::min(count, kForwardMaxVertexLitLights);
    const Matrix4x4f& view = device.GetBuiltinParamValues().GetMatrixParam(kShaderMatView);
    bool anySpot = false, anyLocal = false;
    for (int i = 0; i < kForwardMaxVertexLitLights; ++i)
    {
        const auto slot = [&](int base) { return BuiltinShaderVectorParam(base + i); };
        if (i >= count)
        {
            // Unused slots become black with a plain direction, which overwrites lights left by an
            // earlier call.
            WriteLightVector(device, batcher, slot(kShaderVecLightColor0), Vector4f(0, 0, 0, 0));
            WriteLightVector(device, batcher, slot(kShaderVecLightPosition0), Vector4f(0, 0, 1, 0));
            continue;
        }
        const VisibleLight& visible = *lights[i];
        const SharedLightData& light = *visible.light;
        const LightShaderData& data = light.shaderData;
        const float scale = scaleByFade ? visible.fade : 1.0f;
        WriteLightVector(device, batcher, slot(kShaderVecLightColor0),
                    Vector4f(data.color[0] * scale, data.color[1] * scale, data.color[2] * scale, 1.0f));
        if (light.type == kLightDirectional)
        {
            // For a directional light the position field is used as a direction: it is rotated
            // without translation and then negated.
            const Vector3f d = view.MultiplyVector3(Vector3f(data.position[0], data.position[1], data.position[2]));
            WriteLightVector(device, batcher, slot(kShaderVecLightPosition0), Vector4f(-d.x, -d.y, -d.z, 0.0f));
        }
        else
        {
            const Vector3f p = view.MultiplyPoint3(Vector3f(data.position[0], data.position[1], data.position[2]));
            WriteLightVector(device, batcher, slot(kShaderVecLightPosition0), Vector4f(p.x, p.y, p.z, 1.0f));
            anyLocal = true;
        }
        const float range2 = data.range * data.range;
        // A spot light with a zero angle takes the other branch and, like a point light, gets no
        // cone.
        if (light.type == kLightSpot && data.spotAngle > 0.0f)
        {
            anySpot = true;
            const float a = data.spotAngle * 3.14159265f / 180.0f;
            const float cosHalf = std::cos(a * 0.5f);
            // Paired with cosHalf this gives a linear ramp in the cosine: 0 at the cone's edge and
            // 1 at half that angle. For 60 degrees, cosHalf is 0.866 and cos 15° is 0.966, so diff
            // is about 0.1 and its inverse about 10.
            const float diff = std::cos(a * 0.25f) - cosHalf;
            WriteLightVector(device, batcher, slot(kShaderVecLightAtten0),
                        Vector4f(cosHalf, diff != 0.0f ? 1.0f / diff : 1.0f, data.attenuation, range2));
            const Vector3f s = view.MultiplyVector3(
                Vector3f(data.spotDirection[0], data.spotDirection[1], data.spotDirection[2]));
            WriteLightVector(device, batcher, slot(kShaderVecSpotDirection0), Vector4f(-s.x, -s.y, -s.z, 0.0f));
        }
        else
        {
            // With these values the same ramp, (c + 1) * 1, is at least 1 for any cosine c from 0
            // up, so the cone doesn't dim the light.
            WriteLightVector(device, batcher, slot(kShaderVecLightAtten0), Vector4f(-1.0f, 1.0f, data.attenuation, range2));
            WriteLightVector(device, batcher, slot(kShaderVecSpotDirection0), Vector4f(0, 0, 1, 0));
        }
    }
    WriteLightVector(device, batcher, kShaderVecVertexLightParams, Vector4f(float(count), 0.0f, 1.0f, 0.0f));
    ShaderKeywordSet& keywords = passContext.keywords;
    for (int k = kLightKeywordSpot; k <= kLightKeywordPointCookie; ++k)
        keywords.Disable(k);
    // One keyword covers the whole set of lights. Spot wins over point because a point light also
    // works with the cone terms, through the neutral values above.
    if (anySpot)
        keywords.Enable(kLightKeywordSpot);
    else if (anyLocal)
        keywords.Enable(kLightKeywordPoint);
}

void SetDefaultSpotCookie(Texture2D* cookie)
{
    s_DefaultSpotCookie.store(cookie, std::memory_order_release);
}

Texture2D* GetDefaultSpotCookie()
{
    return s_DefaultSpotCookie.load(std::memory_order_acquire);
}

// Wraps the raw lights in temporary records so that SetupVertexLitLights can be reused. Records
// and pointers live on the stack, which is enough because nothing is kept after the call. The null
// batcher means the values go to the device only.
void SetupVertexLightsFromLights(const SharedLightData* const* lights, int count, const Vector4f& ambient,
                                 ShaderStateContext& passContext, GfxDevice& device)
{
    WriteLightVector(device, nullptr, kShaderVecLightModelAmbient, ambient);
    VisibleLight records[kForwardMaxVertexLitLights];
    const VisibleLight* pointers[kForwardMaxVertexLitLights];
    int used = 0;
    for (int i = 0; i < count && used < kForwardMaxVertexLitLights; ++i)
    {
        // A null entry uses no slot: A, null, B fills slots 0 and 1.
        if (lights[i] == nullptr)
            continue;
        records[used].light = const_cast<SharedLightData*>(lights[i]);
        records[used].type = lights[i]->type;
        pointers[used] = &records[used];
        ++used;
    }
    SetupVertexLitLights(used, pointers, passContext, device, nullptr, false);
    // The records hold no references of their own.
    for (int i = 0; i < used; ++i)
        records[i].light = nullptr;
}

void SetLightScissorRect(const VisibleLight& light, const Rectf& cameraPixelRect, GfxDevice& device)
{
    if (device.GetSinglePassStereo() == 1)
    {
        const float half = cameraPixelRect.width * 0.5f;
        const float height = cameraPixelRect.height;
        RectInt rects[2];
        for (int eye = 0; eye < 2; ++eye)
        {
            const Rectf& r = light.screenRects[eye];
            // The light's rectangle is in fractions of one eye's view. For a target 2000 by 1000,
            // an x of 0.25 and width of 0.5 in eye 1 give x = 1000 + 250 = 1250 and a width of
            // 500.
            rects[eye] = RoundToRectInt(Rectf(eye * half + r.x * half, r.y * height, r.width * half, r.height * height));
        }
        device.SetStereoScissorRects(rects);
        return;
    }
    // A light without per-eye rectangles uses entry 0. The clamp keeps the device's eye index
    // inside the two-entry array.
    const int eye = light.stereo ? std::clamp(device.GetStereoEyeIndex(), 0, 1) : 0;
    const Rectf& r = light.screenRects[eye];
    device.SetScissorRect(RoundToRectInt(Rectf(cameraPixelRect.x + r.x * cameraPixelRect.width,
                                               cameraPixelRect.y + r.y * cameraPixelRect.height,
                                               r.width * cameraPixelRect.width, r.height * cameraPixelRect.height)));
}

// The caller must read the scissor state before SetLightScissorRect changes it; savedRect matters
// only if scissoring was on.
void RestoreScissor(GfxDevice& device, bool scissorWasEnabled, const RectInt& savedRect)
{
    if (scissorWasEnabled)
        device.SetScissorRect(savedRect);
    else
        device.DisableScissor();
}
