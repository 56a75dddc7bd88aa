#pragma once
// The cubemap filters of reflection probes: drawing a material into every selected face and mip
// of a cube render texture, blending two cubemaps into one, and the time-sliced mip-chain
// convolution. They draw through the current device with the built-in shaders "Hidden/CubeBlend",
// "Hidden/CubeBlur" and "Hidden/CubeCopy", whose materials are made on first use and kept. The
// device's matrices are as before afterwards and the back buffer is the render target again.
// Main thread.
#include <cstdint>

class GfxDevice;
class Material;
class RenderTexture;
class ShaderPropertySheet;
class Texture;

// One face and mip of a cube render texture as the target of a full-face quad.
// The sheet holds the per-draw values passed with the programs (none of the filters set any).
struct CubeFaceDrawState
{
    Material* material;
    ShaderPropertySheet* sheet;
    GfxDevice* device;
};

// Makes the face and mip the target (cleared first where the device asks for it), applies the
// material's first pass and draws the face's quad at the depth, with each corner's direction
// from kCubeFaceCorners as its texture coordinate.
void DrawCubeFace(GfxDevice& device, const CubeFaceDrawState& state, RenderTexture& target, int mip, int face,
                  float depth);

// Draws the material into every face whose bit (1 << face) is set, for every mip of the target
// ("_Level" set to the mip index before each face).
void RenderCubemapFaces(Material& material, uint32_t faceMask, RenderTexture& target);

// target = lerp(a, b, blend) on all six faces, the blend clamped to [0, 1]. False when the
// "Hidden/CubeBlend" shader is missing.
bool BlendCubemap(Texture* a, Texture* b, float blend, RenderTexture* target);

// Blurs mips first..last of the selected faces of texture, ping-ponging through the second
// cube (both of texture's size), and with finalPass set and the chain at its 1x1 mip, fills the
// whole chain from the blurred copy. A negative last mip means the smallest. Answers 1 when the
// slice asked for is complete (its mips are done and face 5 was among the faces), 0 when more
// faces follow, and -1 when a shader or a texture is missing.
int ConvolveCubemapMips(RenderTexture* texture, RenderTexture* second, bool sourcesReady, uint32_t faceMask,
                        int firstMip, int lastMip, bool finalPass);
