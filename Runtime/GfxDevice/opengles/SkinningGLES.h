#pragma once
// GPU skinning of the OpenGL device with transform feedback: the bone storage of one skinned mesh
// (a uniform array, a uniform buffer, or three textures used in turn), the generated skinning
// programs keyed by what they transform, and the pending jobs run in one batch with rasterisation
// discarded. Used on the thread that owns the GL context.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLESConstants.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ApiGLES;
class DataBufferGLES;

enum BoneStorageKindGLES
{
    kBoneStorageUniformArray = 0,
    kBoneStorageUniformBuffer = 1,
    kBoneStorageTexture = 2,
};

// Job flags: positions, normals, tangents.
constexpr uint32_t kSkinPositionsGLES = 0x1;
constexpr uint32_t kSkinNormalsGLES = 0x2;
constexpr uint32_t kSkinTangentsGLES = 0x80;

// 12 floats per bone: the first three rows of its matrix.
class BoneStorageGLES
{
public:
    virtual ~BoneStorageGLES() = default;
    virtual BoneStorageKindGLES GetKind() const = 0;
    // Whether bones bones fit without making the storage again.
    virtual bool CanHold(int bones) const = 0;
    virtual float* Lock(int bones) = 0;
    virtual void Unlock() = 0;
    // location: the program's "bones" uniform (kind 0); the others bind by fixed slots.
    virtual void Bind(ApiGLES& api, GLint location) = 0;
    // After each skinning pass.
    virtual void AfterPass() {}
};

class GpuSkinningInfoGLES : public GPUSkinningInfo
{
public:
    ~GpuSkinningInfoGLES() override;
    std::unique_ptr<BoneStorageGLES> storage;
    int boneCount = 0; // as stored: a multiple of 8
};

// The storage kind for a bone count on the current capability record.
BoneStorageKindGLES ChooseBoneStorageGLES(int bones);
std::unique_ptr<BoneStorageGLES> CreateBoneStorageGLES(ApiGLES& api, BoneStorageKindGLES kind);

// The generated texts of a skinning program.
std::string BuildSkinningFragmentSourceGLES(bool es);
std::string BuildSkinningVertexSourceGLES(uint32_t flags, int bonesPerVertex, int kind, int maxBones,
                                          bool es);

struct SkinningProgramGLES
{
    GLuint program = 0;
    GLuint vertexShader = 0;
    GLint bonesLocation = -1; // "bones" location, or the "MtxBlock" block index for kind 1
};

struct SkinningJobGLES
{
    const SkinningProgramGLES* program = nullptr;
    VertexStreamSource source;
    GfxBuffer* output = nullptr;
    GpuSkinningInfoGLES* info = nullptr;
    GfxBuffer* boneInfluences = nullptr;
    int vertexCount = 0;
    int bonesPerVertex = 0;
    uint32_t flags = 0;
};

struct SkinningStateGLES
{
    std::map<uint64_t, SkinningProgramGLES> programs;
    GLuint fragmentShader = 0;
    std::vector<SkinningJobGLES> pending;
};

uint64_t MakeSkinningProgramKeyGLES(uint32_t flags, int bonesPerVertex, int kind, int maxBones);
