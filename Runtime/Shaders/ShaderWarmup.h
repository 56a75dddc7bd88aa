#pragma once
// Drawing shader variants once ahead of time so that their device programs and state exist
// before the first real draw: a degenerate triangle of zeroed vertices is drawn with each variant
// applied. The frame bracket begins a device frame when none is open and loads a unit-square
// projection around the draws. Main thread only.
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"

#include <optional>
#include <unordered_set>

class GfxDevice;
class RuntimeShader;
class Shader;
class ShaderPass;
class ShaderProgram;
class ShaderPropertySheet;
struct ShaderStateContext;

// Passes and programs already drawn in one run, shared by all the shaders it warms.
struct WarmupSeenSets
{
    std::unordered_set<const ShaderPass*> passes;
    std::unordered_set<const ShaderProgram*> programs;
};

inline constexpr uint32_t kWarmupVertexStride = 60;
inline constexpr uint32_t kWarmupVertexCount = 3;

// Null on the null device or when no chunk can be had; otherwise the device's buffer, with chunk
// holding three zeroed 60-byte vertices, released and ready to draw.
DynamicGeometryBuffer* CreateWarmupGeometry(DynamicGeometryChunk& chunk);

// Every variant of every pass of the runtime form; answers how many were counted.
int WarmupRuntimeShader(RuntimeShader& runtime, Shader* shader, DynamicGeometryBuffer& buffer,
                        const DynamicGeometryChunk& chunk, WarmupSeenSets& seen);
// The variants of one pass's vertex or fragment program (the one with more variants, the fragment
// program on a tie); a pass with neither counts 1 without drawing.
int WarmupPassPrograms(ShaderPass& pass, const ShaderPropertySheet* defaults, Shader* shader,
                       DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk, WarmupSeenSets& seen,
                       ShaderStateContext& state);
// One variant: state takes the keywords, the pass is applied and the chunk drawn when channels
// come back.
void WarmupVariant(Shader* shader, ShaderPass& pass, const ShaderKeywordSet& keywords,
                   DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk,
                   ShaderStateContext& state);

// The frame and matrix handling around a warm-up. Begin answers false when the device is
// missing or lost (the frame it began is then ended); Geometry() is null when nothing can be
// drawn, and the matrices were only replaced when it is not. End restores and ends the frame.
class WarmupFrameBracket
{
public:
    WarmupFrameBracket() = default;
    WarmupFrameBracket(const WarmupFrameBracket&) = delete;
    WarmupFrameBracket& operator=(const WarmupFrameBracket&) = delete;
    ~WarmupFrameBracket() { End(); }

    bool BeginFrame();
    void LoadGeometryAndMatrices();
    void End();

    DynamicGeometryBuffer* Geometry() const { return m_Geometry; }
    const DynamicGeometryChunk& Chunk() const { return m_Chunk; }

private:
    GfxDevice* m_Device = nullptr;
    bool m_BeganFrame = false;
    DynamicGeometryBuffer* m_Geometry = nullptr;
    DynamicGeometryChunk m_Chunk;
    std::optional<DeviceMatricesState> m_Matrices;
};

// Every variant of every loaded shader with a runtime form, each pass and program once; prints
// the counts and the time taken unless nothing could be drawn.
void WarmupAllShaders();
