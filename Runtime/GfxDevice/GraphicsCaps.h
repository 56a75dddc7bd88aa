#pragma once
// GraphicsCaps: the one record of what the running graphics device can do. Constructed with its
// defaults before the player's main routine runs; filled once by the device being created (on
// the thread that creates it, the worker thread for a threaded client); PostInitialize then
// derives the render-path flags. From then on it is read-only from every thread, except
// `activeTier`, which scripts change through GfxDevice::SetActiveTier.
//
// Fields without a name of their own keep a numbered name and their default: their meaning
// belongs to the devices that set them and the code that reads them.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

constexpr int kGraphicsCapsTextureFormatCount = 62;
constexpr int kGraphicsCapsRenderTextureFormatCount = kRTFormatCount;
constexpr int kMaxGpuProgramKinds = 10;

// The adapter values the Direct3D 9 device copies from its adapter caps and the GPU check reads.
struct GraphicsCapsD3D9
{
    uint32_t vertexShaderVersion = 0; // low 16 bits: major << 8 | minor
    uint32_t pixelShaderVersion = 0;
    uint32_t srcBlendCaps = 0;
    uint32_t destBlendCaps = 0;
    uint32_t stencilCaps = 0;
};

// Bits of the Direct3D 9 caps words above, as the published API numbers them.
constexpr uint32_t kD3D9BlendCapsSrcColor = 0x00000004u;
constexpr uint32_t kD3D9BlendCapsDestColor = 0x00000100u;
constexpr uint32_t kD3D9StencilCapsTwoSided = 0x00000100u;

// The OpenGL device's part, filled by that device.
struct GraphicsCapsGLES
{
    int glLevel = 0; // 0 none, 1-4 OpenGL ES 2.0 to 3.1+AEP, 5-12 OpenGL 3.2 to 4.5
    bool forceClamped = false;
    int maxVertexAttribs = 0;
    int maxSamples = 0;
    bool hasVertexTextures = false;
    int maxUniformBufferBindings = 0;
    int maxTransformFeedbackBuffers = 0;
    int maxShaderStorageBufferBindings = 0;
    int maxAtomicCounterBufferBindings = 0;
    int maxUniformBlockSize = 0;
    int maxVertexUniformComponents = 0;
    int glesVersion = 0;
    int defaultColorFormat = 0;
    int bufferUpdateTarget = 0; // index into the buffer-target table
    bool isPowerVR = false;
    bool isMali = false;
    bool isAdreno = false;
    bool isTegra = false;
    bool isIntel = false;
    bool isNvidia = false;
    bool isAMD = false;
    bool isVivante = false;
    bool isLowEndES2 = false;
    bool invalidateOnTargetSwitch = false;
    bool clearOnTargetSwitch = false;
    bool hasSRGBDecode = false;
    bool hasSRGBWriteControl = false;
    bool hasDebugOutput = false;
    bool hasDebugLabel = false;
    bool hasBlitFramebuffer = false;
    bool hasSeparateReadDrawFramebuffers = false;
    uint16_t framebufferAttachTarget = 0;
    bool hasBlitScaled = false;
    bool hasInvalidateFramebuffer = false;
    bool hasDrawBuffers = false;
    bool needsDrawBufferNoneForDepthOnly = false;
    bool hasDepth24 = false;
    int textureSwizzleMode = 0; // 0 none, 1 BGRA upload formats, 2 texture swizzle
    bool isESLevel = false;
    bool hasTextureStorage = false;
    bool hasTextureBaseLevel = false;
    bool hasCopyImage = false;
    bool hasSeamlessCubemap = false;
    bool hasTextureStorageES2 = false;
    bool hasSamplerObjects = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasCopyBuffer = false;
    bool useMappedDynamicGeometry = false;
    bool hasVertexArrayObject = false;
    bool hasIndirectDraw = false;
    bool hasDrawBaseVertex = false;
    bool hasPackedDepthStencil = false;
    bool hasSync = false;
    bool hasProgramPointSizeEnable = false;
    bool hasHighpFragmentFloat = false;
    bool hasShaderTextureLod = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool hasProgramBinary = false;
    bool hasProgramBinaryRetrievableHint = false;
    bool hasGeometryShader = false;
    bool hasTessellationShader = false;
    bool hasUniformBuffer = false;
    bool hasPolygonMode = false;
    bool hasClearDepthf = false;
    bool hasDisjointTimerQuery = false;
    bool hasImplementationColorRead = false;
    bool hasInternalFormatQuery = false;
    bool hasNVDepthNonlinear = false;
    bool hasNVCoverageSample = false;
    bool canRenderToMipLevels = false;
    bool bindBuffersOnOwnTarget = false;
    bool depthCubemapUnsupported = false;
    int glMajorVersion = 0;
    int glMinorVersion = 0;
};

struct GraphicsCaps
{
    GraphicsCaps();

    // Derives the deferred render-path flags, then runs the caps-ready callbacks.
    void PostInitialize();
    // Empty when the GPU is good enough for the player, else the reason.
    core::string CheckGPUSupport() const;
    // When the main device goes away.
    void ClearStrings();

    core::string rendererString;
    core::string vendorString;
    core::string driverVersionString;
    core::string fixedVersionString;
    core::string driverLibraryString;
    int vendorID;
    int rendererID;
    int shaderCaps; // shader level x 10
    int activeTier;
    uint32_t vertexChannelMask; // channels the device can take from default streams
    float videoMemoryMB;
    bool usesOpenGLTextureCoords;
    bool usesReversedZBuffer;
    int capsWord0;
    int capsWord1;
    int capsWord2;
    int capsWord3;
    int maxTextureSize;
    int capsWord4;
    int maxRenderTextureSize;
    int capsWord5;
    int maxMRTs;
    bool capsFlag0;
    int capsWord6;
    bool capsFlag1;
    bool capsFlag2;
    bool capsFlag3;
    bool capsFlag4;
    bool hasMultiSample;
    bool hasMultiSampleAutoResolve;
    bool capsFlag5;
    bool capsFlag6;
    bool capsFlag7;
    bool capsFlag8;
    bool capsFlag9;
    bool capsFlag10;
    bool capsFlag11;
    bool capsFlag12;
    bool capsFlag13;
    bool capsFlag14; // true by default
    bool capsFlag15;
    bool capsFlag16;
    bool supportsTextureFormat[kGraphicsCapsTextureFormatCount];
    bool supportsRenderTextureFormat[kGraphicsCapsRenderTextureFormatCount];
    bool supportsRenderTextureFormatAlt[kGraphicsCapsRenderTextureFormatCount];
    int renderTextureFormatTableA[kGraphicsCapsRenderTextureFormatCount];
    int renderTextureFormatTableB[kGraphicsCapsRenderTextureFormatCount];
    int capsWord7;
    int capsWord8;
    int capsWord9;
    // Read when choosing texture formats.
    bool capsFlag17;
    bool capsFlag18;
    bool capsFlag19;
    bool hasNativeQuad;
    bool supports3DTextures;
    bool supports2DArrayTextures;
    bool supportsCubemapArrayTextures;
    int npotSupport; // 0 none, 1 restricted, 2 full
    int imageEffectsSupport;
    bool capsFlag20;
    bool hasSRGBReadWrite;
    bool supportsComputeShaders;
    bool supportsInstancing;
    bool capsFlag21; // true by default
    bool capsFlag22;
    bool capsFlag23;
    bool capsFlag24;
    bool supportsRenderToCubemap;
    bool capsFlag25;
    bool capsFlag26; // true by default
    bool supportsRawShadowDepthSampling;
    bool capsFlag27;
    bool capsFlag28;
    bool capsFlag29;
    bool capsFlag30; // true by default
    bool capsFlag31;
    bool capsFlag32;
    bool capsFlag33; // true by default
    bool capsFlag34;
    bool capsFlag35;
    bool capsFlag36;
    bool vertexColorsBGRA;
    // Texture rectangles are written into the CPU image and the image uploaded, instead of
    // sub-rectangle uploads (no device here sets it).
    bool updatesTexturesThroughCPUImage;
    bool capsFlag37;
    bool capsFlag38;
    bool supportsPrePassLighting;
    bool supportsDeferredShading;
    int capsWord10;
    int sparseTextureSupport;
    uint32_t copyTextureSupport;
    bool capsFlag39;
    bool capsFlag40;
    bool capsFlag41;
    bool capsFlag42;
    bool capsFlag43;
    bool capsFlag44;
    bool capsFlag45;
    bool capsFlag46;

    // Limits and abilities the devices fill and the texture, render and shader code read.
    int maxCubeMapSize;
    int maxTextureArraySlices;
    int maxTexImageUnits;
    int maxTexUnits;
    int maxAnisoLevel;
    bool hasAnisoFilter;
    bool hasMipLevelBias;
    bool hasMipMaxLevel;
    bool hasStereoscopic3D;
    bool hasPerTargetBlend;
    bool hasBlendMinMax;
    bool hasAdvancedBlend;
    bool hasAdvancedBlendCoherent;
    // Blend abilities the shader pass checks; a device lacking one clears it.
    bool hasSeparateAlphaBlend; // true by default
    bool hasBlendSubtract;      // true by default
    bool hasBlendLogicOps;
    bool hasTimerQuery;
    bool hasRenderTo3D;
    bool hasHalfFloatFilter;
    bool hasFloatFilter;
    bool isDesktopGL;
    bool isCoreGL;
    bool isGLES;
    bool isGLES20;
    bool hasDepthTexture;
    bool hasNativeDepthTexture;
    bool hasNativeShadowMap;
    bool hasStencilInDepthTexture;
    bool isTiledGPU;
    bool isPowerVRTiled;
    bool hasTransformFeedback;
    // Skinning by stream output (SkinOnGpu) is available.
    bool hasGPUSkinning;
    bool hasHalfVertexFormat;
    // Signed normalized byte vertex channels can be read (else meshes convert them to floats).
    bool hasSignedByteVertexFormat;
    // Lightmaps are RGBM-encoded (else double-LDR); the vertex-lit loop picks its lightmap pass by it.
    bool usesRGBMLightmaps;
    // Render-texture formats a compute program may write.
    bool supportsRandomWriteFormat[kGraphicsCapsRenderTextureFormatCount];

    // Vertical blanks the device can wait for before presenting; 0 when it waits for none.
    int maxVSyncCount;
    // Random-write targets a draw or dispatch can bind; 0 without compute support.
    int maxRandomWriteTargets;
    // Whether depth textures can be sampled with filtering; without, their filter becomes point.
    bool hasDepthTextureFilter;

    // Render textures: 0 means no non-power-of-two render textures; the sample masks hold bit n
    // when n samples are allowed, per device render format (linear and sRGB) and depth format.
    int npotRenderTextureLevel;
    bool supportsRenderTargetMips;
    bool no3DRenderTextureMips;
    struct MSAASampleMasks
    {
        uint32_t linear[kGraphicsCapsRenderTextureFormatCount];
        uint32_t srgb[kGraphicsCapsRenderTextureFormatCount];
        uint32_t depth[3];
    } msaaSampleMasks;
    // Clears: whether the device clear respects the viewport, and whether every clear is a quad.
    bool hasNonFullscreenClear;
    bool forceClearWithQuad;
    // The single-pass stereo mode the device renders both eyes with: 0 none, 1 side by side,
    // 2 instancing.
    int singlePassStereo;

    // The parts of one kind of device, each filled and read only by that device's code.
    GraphicsCapsD3D9 d3d9;
    int d3d11FeatureLevel; // 0-2 the 9.x levels, 3 and above 10.0 and later
    GraphicsCapsGLES gles;
    int gpuProgramKinds[kMaxGpuProgramKinds];
    int gpuProgramKindCount;
};

GraphicsCaps& GetGraphicsCaps();

// The system memory in megabytes, 0 when it cannot be read. The platform layer installs its
// query at start-up; until then the memory counts as unknown.
using PhysicalMemoryMBFunc = int (*)();
void SetPhysicalMemoryMBQuery(PhysicalMemoryMBFunc query);
