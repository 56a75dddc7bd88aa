/*
 * Draws one small, zeroed triangle through shader passes, once for each keyword variant picked.
 * WarmupAllShaders opens a WarmupFrameBracket, then hands its buffer and chunk down through
 * WarmupRuntimeShader and WarmupPassPrograms to ApplyAndDraw, which applies the pass and draws
 * with the channels it returns. The chunk is filled once and reused for each draw. One
 * WarmupSeenSets spans the run, so a pass or program shared between shaders is not repeated.
 * BeginFrame must succeed before LoadGeometryAndMatrices, and Geometry() must be checked before
 * drawing; the bracket's destructor undoes both steps.
 */
#include "Runtime/Shaders/ShaderWarmup.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <cstring>

namespace
{
// Position, normal, colour, two texture coordinates and tangent in their default formats: the
// 60 bytes of a warm-up vertex.
constexpr uint32_t kWarmupPresentChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
    (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1) | (1u << kShaderChannelTangent);

// The warm-up vertex never changes and the cache keeps its formats for the process, so the
// format is looked up once rather than per variant drawn.
const VertexFormat& WarmupFormat()
{
    static const VertexFormat* const s_Format = []
    {
        ChannelInfo layout[kShaderChannelCount] = {};
        LayoutChannelsInOneStream(kWarmupPresentChannels, kDefaultVertexChannelFormats, layout);
        return VertexFormatCache::GetVertexFormat(layout);
    }();
    return *s_Format;
}

VertexDeclaration* WarmupDeclaration(GfxDevice& device, uint32_t channelMask)
{
    const VertexFormat& format = WarmupFormat();
    if (VertexDeclaration* declaration = format.GetVertexDeclaration(channelMask, nullptr))
        return declaration;
    // No declaration source installed: ask the device for the mask's channels directly.
    VertexChannelsLayout channels{};
    // The loop stops at the smaller of the two counts because c indexes both the layout and the
    // format's channels. Channels the shader wants but the warm-up vertex lacks stay
    // zero-initialised: a mask of position plus one absent channel fills in position alone.
    for (int c = 0; c < kVertexLayoutChannelCount && c < kShaderChannelCount; ++c)
        if ((channelMask & kWarmupPresentChannels & (1u << c)) != 0)
        {
            channels.channels[c] = format.GetChannel(c);
        }
    return device.GetVertexDeclaration(channels);
}

void DrawWarmupChunk(DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk, uint32_t channelMask)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    buffer.DrawChunk(chunk, channelMask, kWarmupPresentChannels, WarmupDeclaration(*device, channelMask),
                     nullptr, 0);
}

// Applies the pass for the state's keywords; answers whether channels came back and the chunk
// was drawn.
bool ApplyAndDraw(ShaderPass& pass, const ShaderPropertySheet* defaults, Shader* shader,
                  ShaderStateContext& state, DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk)
{
    // The returned pointer is the channel mask of the applied variant. It picks the vertex
    // declaration, so the draw has to follow the apply.
    const uint32_t* channels = pass.ApplyPass(0, defaults, state, shader, nullptr, nullptr);
    if (channels == nullptr)
        return false;
    DrawWarmupChunk(buffer, chunk, *channels);
    return true;
}
} // namespace

DynamicGeometryBuffer* CreateWarmupGeometry(DynamicGeometryChunk& chunk)
{
    chunk = DynamicGeometryChunk();
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
        return nullptr;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    // The order of the tests matters: the buffer is checked before GetChunk is called on it, and
    // vertexData is read after GetChunk has filled the chunk.
    if (buffer == nullptr ||
        !buffer->GetChunk(kWarmupVertexStride, kWarmupVertexCount, 0, kPrimitiveTriangles, chunk) ||
        chunk.vertexData == nullptr)
    {
        // A failed request may have left the chunk partly filled, so the caller gets an empty one
        // along with the null.
        chunk = DynamicGeometryChunk();
        return nullptr;
    }
    // Clears 60 * 3 = 180 bytes. This has to come before ReleaseChunk, which ends writing to the
    // chunk. With equal positions the three corners coincide, so the triangle covers no area.
    std::memset(chunk.vertexData, 0, kWarmupVertexStride * kWarmupVertexCount);
    buffer->ReleaseChunk(chunk, kWarmupVertexCount, 0);
    return buffer;
}

int WarmupPassPrograms(ShaderPass& pass, const ShaderPropertySheet* defaults, Shader* shader,
                       DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk, WarmupSeenSets& seen,
                       ShaderStateContext& state)
{
    // The kind is tested first, so a pass of another kind is never recorded as seen. The insert
    // both checks and marks the pass.
    if (pass.GetKind() != kShaderPassNormal || !seen.passes.insert(&pass).second)
        return 0;
    ShaderProgram* vertex = pass.GetProgram(kShaderProgramSlotVertex);
    ShaderProgram* fragment = pass.GetProgram(kShaderProgramSlotFragment);
    ShaderProgram* program = vertex;
    // With 6 vertex and 4 fragment variants the vertex program's 6 keyword sets are walked; with 4
    // and 4, the fragment program's.
    if (fragment != nullptr &&
        (vertex == nullptr || fragment->GetVariantCount() >= vertex->GetVariantCount()))
        program = fragment;
    if (program == nullptr)
        return 1;
    // A program shared by several passes is drawn through the first of them only; later passes add
    // 0.
    if (!seen.programs.insert(program).second)
        return 0;
    int drawn = 0;
    // Applying may drop failing variants from the program, so the sets are copied first.
    const dynamic_array<ShaderKeywordSet> variants = program->GetVariantKeywordSets();
    for (const ShaderKeywordSet& keywords : variants)
    {
        // Only the keywords change between variants; the rest of the state carries over, and the
        // last set remains in it on return.
        state.keywords = keywords;
        if (ApplyAndDraw(pass, defaults, shader, state, buffer, chunk))
            ++drawn;
    }
    return drawn;
}

int WarmupRuntimeShader(RuntimeShader& runtime, Shader* shader, DynamicGeometryBuffer& buffer,
                        const DynamicGeometryChunk& chunk, WarmupSeenSets& seen)
{
    const ShaderStateContext* global = GetGlobalShaderState();
    // Works on a copy, so the keywords written for each variant do not land in the global state.
    ShaderStateContext state;
    if (global != nullptr)
        state = *global;
    int drawn = 0;
    for (int s = 0; s < runtime.GetSubShaderCount(); ++s)
    {
        SubShader& subShader = runtime.GetSubShader(s);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            drawn += WarmupPassPrograms(*subShader.GetPass(p), &runtime.GetDefaultProperties(), shader,
                                        buffer, chunk, seen, state);
    }
    return drawn;
}

void WarmupVariant(Shader* shader, ShaderPass& pass, const ShaderKeywordSet& keywords,
                   DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk,
                   ShaderStateContext& state)
{
    state.keywords = keywords;
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    ApplyAndDraw(pass, runtime != nullptr ? &runtime->GetDefaultProperties() : nullptr, shader, state, buffer,
                 chunk);
}

bool WarmupFrameBracket::BeginFrame()
{
    m_Device = GetCurrentGfxDevice();
    if (m_Device == nullptr)
        return false;
    // Nested use is allowed: a frame opened by the caller is left open, since End closes one only
    // when m_BeganFrame is set.
    if (!m_Device->IsInsideFrame())
    {
        m_Device->BeginFrame();
        m_BeganFrame = true;
        if (!m_Device->IsValidState())
        {
            // m_BeganFrame is already true here, so End closes the frame just begun before the
            // failure is reported.
            End();
            return false;
        }
    }
    return true;
}

void WarmupFrameBracket::LoadGeometryAndMatrices()
{
    m_Geometry = CreateWarmupGeometry(m_Chunk);
    if (m_Geometry == nullptr || m_Device == nullptr)
        return;
    // Constructing the saved state must precede the projection load, or End would restore the
    // warm-up's own matrices.
    m_Matrices.emplace(*m_Device);
    LoadFullScreenOrtho(*m_Device, -1.0f, 100.0f);
}

void WarmupFrameBracket::End()
{
    // The matrices go back while the device pointer is still set and the frame still open. The
    // fields are then cleared, so the destructor's call after an explicit End does nothing.
    m_Matrices.reset(); // restores what it saved
    if (m_BeganFrame && m_Device != nullptr)
        m_Device->EndFrame();
    m_BeganFrame = false;
    m_Geometry = nullptr;
    m_Device = nullptr;
}

void WarmupAllShaders()
{
    WarmupFrameBracket bracket;
    if (!bracket.BeginFrame())
        return;
    const uint64_t start = GetTimeSinceStartupTicks();
    bracket.LoadGeometryAndMatrices();
    if (bracket.Geometry() == nullptr)
        return;

    WarmupSeenSets seen;
    dynamic_array<Object*> shaders(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Shader>(), shaders);
    int shaderCount = 0;
    int combinations = 0;
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        RuntimeShader* runtime = shader->GetRuntimeShader();
        if (runtime == nullptr)
            continue;
        // Counted even if its passes were all seen through an earlier shader, in which case it
        // adds 0 combinations.
        ++shaderCount;
        combinations += WarmupRuntimeShader(*runtime, shader, *bracket.Geometry(), bracket.Chunk(), seen);
    }
    const double seconds = static_cast<double>(TicksToNanoseconds(GetTimeSinceStartupTicks() - start)) * 1e-9;
    PrintToConsole("Shader warmup: %i shaders %i combinations %.3fs\n", shaderCount, combinations, seconds);
}
