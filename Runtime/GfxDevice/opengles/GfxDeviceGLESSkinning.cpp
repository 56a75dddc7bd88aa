// GPU skinning with transform feedback: bone storage, the generated programs and the batch run.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"

#include <algorithm>
#include <cstring>

namespace
{
// Skins meshes on the GPU: a generated vertex shader blends bone matrices, and transform feedback
// captures the results in a vertex buffer. UpdateGpuSkinningPoses has to run before SkinOnGpu,
// because it creates the bone storage without which a request is not queued. SkinOnGpu picks a
// cached program for the storage kind and rounded bone count and queues a job; RunSkinningJobs
// then draws the whole queue with rasterisation off. The three storage classes hide where the
// bones live behind Lock, Unlock, Bind and AfterPass. Program text, varying order, vertex layout
// and output stride are built in separate functions from the same flags, so a change to one must
// be made in the others.
constexpr GLenum kGLInterleavedAttribs = 0x8C8C;
constexpr GLbitfield kGLMapWrite = 0x0002;
constexpr GLbitfield kGLMapInvalidateBuffer = 0x0008;
constexpr GLbitfield kGLMapFlushExplicit = 0x0010;
constexpr int kBoneTextureRow = 25; // four 32-bit floats per texel
// Three rows of four floats. The fourth row of an affine matrix is constant, so the shader text
// supplies it as vec4(0, 0, 0, 1) instead of storing it.
constexpr int kFloatsPerBone = 12;
constexpr int kVertexStage = 0;
constexpr int kFragmentStage = 4;

// Kind 0: a CPU array sent with glUniform4fv.
class BoneUniformArrayGLES final : public BoneStorageGLES
{
public:
    BoneStorageKindGLES GetKind() const override { return kBoneStorageUniformArray; }
    // Lock resizes the vector to the latest count, so what fits follows the last pose update
    // rather than the largest one. Going from 16 bones to 8 keeps the storage, but going back to
    // 16 makes this false and the caller picks a storage again.
    bool CanHold(int bones) const override { return bones * kFloatsPerBone <= int(m_Values.size()); }
    float* Lock(int bones) override
    {
        m_Values.resize(size_t(bones) * kFloatsPerBone);
        return m_Values.data();
    }
    void Unlock() override {}
    void Bind(ApiGLES& api, GLint location) override
    {
        // The count is in vec4 units: 8 bones give 96 floats and 24 vectors, which matches
        // bones[max_bone_count*3] in the program. A negative location means the linked program has
        // no such uniform.
        if (location >= 0 && !m_Values.empty())
            CallGLES<void(GLint, GLsizei, const float*)>(api.glUniform4fv, location,
                                                         GLsizei(m_Values.size() / 4), m_Values.data());
    }

private:
    std::vector<float> m_Values;
};

// Kind 1: a pooled uniform buffer written through a mapping, bound as uniform buffer 0.
class BoneUniformBufferGLES final : public BoneStorageGLES
{
public:
    ~BoneUniformBufferGLES() override
    {
        // The buffer came from the buffer manager, so it is handed back with Release and not
        // deleted here.
        if (m_Buffer != nullptr)
            m_Buffer->Release();
    }
    BoneStorageKindGLES GetKind() const override { return kBoneStorageUniformBuffer; }
    bool CanHold(int bones) const override
    {
        return m_Buffer != nullptr && size_t(bones) * kFloatsPerBone * 4 <= m_Buffer->GetSize();
    }
    // Returns mapped memory, valid until Unlock. The bytes are write-only and their old contents
    // are undefined after the invalidating map, so the caller has to fill the whole range, padding
    // bones included.
    float* Lock(int bones) override
    {
        m_Bytes = size_t(bones) * kFloatsPerBone * 4;
        // A buffer that is too small or still in flight is given up for another one, so that new
        // poses do not overwrite bones an earlier draw may still be reading.
        if (m_Buffer != nullptr && (m_Buffer->GetSize() < m_Bytes || m_Buffer->IsInFlight()))
        {
            m_Buffer->Release();
            m_Buffer = nullptr;
        }
        if (m_Buffer == nullptr)
            m_Buffer = GetBufferManagerGLES().AcquireBuffer(m_Bytes, kDataBufferUsageConstant, false);
        return static_cast<float*>(
            m_Buffer->Map(0, m_Bytes, kGLMapWrite | kGLMapInvalidateBuffer | kGLMapFlushExplicit));
    }
    void Unlock() override
    {
        // The mapping was made with explicit flushing, so written bytes count only once they are
        // flushed, and that must happen before the unmap. m_Bytes still holds the size set by the
        // matching Lock.
        m_Buffer->FlushMappedRange(0, m_Bytes);
        m_Buffer->Unmap();
        m_Buffer->MarkWritten();
    }
    void Bind(ApiGLES& api, GLint) override
    {
        if (m_Buffer == nullptr)
            return;
        // Binding point 0 is the one GetSkinningProgram assigns to MtxBlock, which is why the
        // location argument is not needed here.
        api.BindUniformBuffer(0, m_Buffer->GetBuffer());
        m_Buffer->MarkUsed();
    }

private:
    DataBufferGLES* m_Buffer = nullptr;
    size_t m_Bytes = 0;
};

// Kind 2: three textures, 3 texels wide and one row per bone, used in turn so a pass never waits
// for the texture the previous one read.
class BoneTextureGLES final : public BoneStorageGLES
{
public:
    explicit BoneTextureGLES(ApiGLES& api) : m_Api(api) {}
    ~BoneTextureGLES() override
    {
        for (Texture& texture : m_Textures)
            m_Api.DeleteTexture(texture.name);
    }
    BoneStorageKindGLES GetKind() const override { return kBoneStorageTexture; }
    // The program reads rows by the bone count, so the rows must match it exactly.
    bool CanHold(int bones) const override { return bones == m_Bones; }
    // Returns CPU memory; nothing reaches the texture before Unlock. The count is remembered
    // because it becomes the height of the upload.
    float* Lock(int bones) override
    {
        m_Bones = bones;
        m_Values.resize(size_t(bones) * kFloatsPerBone);
        return m_Values.data();
    }
    void Unlock() override
    {
        Texture& texture = m_Textures[m_Current];
        // Textures are created lazily, the first time their turn comes. Name 0 means none was made
        // yet, and -1 is treated as a failed creation, so the next update tries again.
        if (texture.name == 0 || texture.name == static_cast<GLuint>(-1) || texture.height < m_Bones)
        {
            m_Api.DeleteTexture(texture.name);
            texture.name = m_Api.CreateTexture(kTexDim2D, kBoneTextureRow, 1, 3, m_Bones, 1);
            texture.height = m_Bones;
        }
        m_Api.UploadTextureRegion(texture.name, kTexDim2D, kBoneTextureRow, 0, 0, 0, 0, 3, m_Bones, 1,
                                  m_Values.size() * 4, m_Values.data());
    }
    void Bind(ApiGLES& api, GLint) override
    {
        // Texture unit 0 matches the sampler value that GetSkinningProgram stores in the program
        // once, after linking.
        api.BindTextureOnUnit(0, m_Textures[m_Current].name, kTexDim2D);
    }
    // Moves on after a draw has read the current texture, so the next pose upload goes to a
    // different one: 0, 1, 2, then 0 again.
    void AfterPass() override { m_Current = (m_Current + 1) % 3; }

    GLuint GetTexture(int index) const { return m_Textures[index].name; }
    int GetCurrent() const { return m_Current; }

private:
    struct Texture
    {
        GLuint name = 0;
        int height = 0;
    };
    ApiGLES& m_Api;
    Texture m_Textures[3];
    int m_Current = 0;
    int m_Bones = 0;
    std::vector<float> m_Values;
};

// Selects the shader dialect: levels 1 to 4 get "300 es" text, any other level gets desktop "150"
// text.
bool IsESLevelGfxDeviceGLESSkinning()
{
    const int level = GetGraphicsCaps().gles.glLevel;
    return level >= 1 && level <= 4;
}

// The declaration has to start with the closing parenthesis of the layout qualifier: location 2
// with ") in vec3 in_normal;" becomes "layout(location=2) in vec3 in_normal;".
void AppendLocation(std::string& text, int location, const char* declaration)
{
    text += "layout(location=";
    text += std::to_string(location);
    text += declaration;
}
} // namespace

GpuSkinningInfoGLES::~GpuSkinningInfoGLES() = default;

// Prefers plain uniforms, then a uniform buffer, then a texture, which has no limit checked here.
// The result decides both the storage class and the shader text, since the kind is part of the
// program key.
BoneStorageKindGLES ChooseBoneStorageGLES(int bones)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Components / 4 gives vec4 slots, ten are kept back, and a bone takes three. With 1024
    // components that is (256 - 10) / 3 = 82, and the comparison is strict, so 81 bones still fit
    // and 82 do not.
    if (bones < (caps.gles.maxVertexUniformComponents / 4 - 10) / 3)
        return kBoneStorageUniformArray;
    // A bone takes 48 bytes, 12 floats of 4 bytes. A 16384-byte block holds 341 bones, and here
    // the limit itself is accepted.
    if (caps.gles.hasUniformBuffer && caps.gles.maxUniformBlockSize / 48 >= bones)
        return kBoneStorageUniformBuffer;
    return kBoneStorageTexture;
}

std::unique_ptr<BoneStorageGLES> CreateBoneStorageGLES(ApiGLES& api, BoneStorageKindGLES kind)
{
    switch (kind)
    {
    case kBoneStorageUniformArray:
        return std::make_unique<BoneUniformArrayGLES>();
    case kBoneStorageUniformBuffer:
        return std::make_unique<BoneUniformBufferGLES>();
    default:
        return std::make_unique<BoneTextureGLES>(api);
    }
}

// Packs the inputs that shape the program text into separate bit ranges: flags in bits 0-15, bones
// per vertex in 16-23, kind in 24-31, bone count in 32-63. Flags 0x3, two bones, kind 0 and 72
// bones give 0x4800020003. Flag bits above 15 are dropped, so a new flag up there would make
// different programs share a key.
uint64_t MakeSkinningProgramKeyGLES(uint32_t flags, int bonesPerVertex, int kind, int maxBones)
{
    return (uint64_t(flags) & 0xFFFFu) | (uint64_t(bonesPerVertex) & 0xFFu) << 16 |
           (uint64_t(kind) & 0xFFu) << 24 | uint64_t(uint32_t(maxBones)) << 32;
}

// The colour is never rasterised, because the batch runs with rasteriser discard; the shader is
// there to complete the program. ES fragment shaders have no default float precision, hence the
// extra line.
std::string BuildSkinningFragmentSourceGLES(bool es)
{
    std::string text = "#version ";
    text += es ? "300 es" : "150";
    text += "\n\n";
    if (es)
        text += "precision lowp float;\n";
    text += "out vec4 outcol;\n";
    text += "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
    return text;
}

// Builds the text from the same values that form the program key, so equal keys mean equal text
// within one dialect. The bone count is compiled in as a constant, which sizes the arrays and
// scales the texture rows.
std::string BuildSkinningVertexSourceGLES(uint32_t flags, int bonesPerVertex, int kind, int maxBones, bool es)
{
    const bool normals = (flags & kSkinNormalsGLES) != 0;
    const bool tangents = (flags & kSkinTangentsGLES) != 0;
    const char* precision = es ? " highp " : " ";
    std::string text = "#version ";
    text += es ? "300 es\n" : "150\n";
    text += "\n";
    if (!es)
        text += "#extension GL_ARB_explicit_attrib_location : enable\n";
    text += "const int max_bone_count = ";
    text += std::to_string(maxBones);
    text += ";\nconst";
    text += precision;
    text += "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst";
    text += precision;
    text += "float half_texel = 0.5 * max_bone_count_inv; \n";
    // Locations are handed out without gaps, in the order position, normal, indices, weights,
    // tangent. That is the ascending order of channels 0, 1, 4, 5 and 7 that RunSkinningJobs
    // fills. Without normals, for example, the indices move from location 2 to 1.
    int location = 0;
    AppendLocation(text, location++, ") in vec3 in_vertex;\n");
    if (normals)
        AppendLocation(text, location++, ") in vec3 in_normal;\n");
    if (bonesPerVertex == 2)
    {
        AppendLocation(text, location++, ") in ivec2 in_boneIndices;\n");
        AppendLocation(text, location++, ") in vec2  in_boneWeights;\n");
    }
    else if (bonesPerVertex == 4)
    {
        AppendLocation(text, location++, ") in ivec4 in_boneIndices;\n");
        AppendLocation(text, location++, ") in vec4  in_boneWeights;\n");
    }
    else
        AppendLocation(text, location++, ") in int in_boneIndices;\n");
    if (tangents)
        AppendLocation(text, location++, ") in vec4 in_tangent;\n");
    text += "out vec3 out_pos;\n";
    if (normals)
        text += "out vec3 out_normal;\n";
    if (tangents)
        text += "out vec4 out_tangent;\n";
    text += "\n";
    switch (kind)
    {
    case kBoneStorageUniformArray:
        text += "uniform vec4 bones[max_bone_count*3];\n";
        break;
    case kBoneStorageUniformBuffer:
        text += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
        break;
    default:
        text += "uniform sampler2D bones;\n";
        break;
    }
    text += "#define GET_MATRIX(idx) ";
    switch (kind)
    {
    case kBoneStorageUniformArray:
        text += "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
        break;
    case kBoneStorageUniformBuffer:
        text += "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], "
                "Matrices.bones[int(idx)*3 + 2]";
        break;
    default:
        // The three u values are the centres of a 3-texel row, 1/6, 3/6 and 5/6. The row centre is
        // (idx + 0.5) / count, so bone 2 of 8 reads v = 0.3125. The level is explicit because a
        // vertex shader has no derivatives to choose one from.
        text += "mat4( textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
                "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
                "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0)";
        break;
    }
    text += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        text += "\tmat4 localToWorldMatrix = GET_MATRIX(in_boneIndices[0]) * in_boneWeights[0];\n";
        for (int bone = 1; bone < bonesPerVertex; ++bone)
        {
            const std::string index = std::to_string(bone);
            // The first influence is always added, while later ones are skipped at weight zero,
            // which saves their matrix fetches. Weights are not normalised here, so they have to
            // sum to one in the buffer.
            text += "\tif(in_boneWeights[" + index + "] > 0.0)\n";
            text += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices[" + index + "]) * in_boneWeights[" +
                    index + "];\n";
        }
    }
    else
        text += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    // GET_MATRIX puts the rows of a bone into the columns of a mat4, so the vector must stand on
    // the left: each result component is then the dot product with one bone row. Swapping the
    // operands would apply the transpose.
    text += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    if (normals)
        text += "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n";
    // A w of 0 keeps the translation out of the direction, and the tangent's own w is passed
    // through unchanged.
    if (tangents)
        text +=
            "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n";
    text += "}\n";
    return text;
}

// ---- Device operations

GPUSkinningInfo* GfxDeviceGLES::CreateGpuSkinningInfo()
{
    if (!GetGraphicsCaps().hasTransformFeedback)
        return nullptr;
    return NIMBO_NEW(GpuSkinningInfoGLES, kMemGfxDevice);
}

void GfxDeviceGLES::DeleteGpuSkinningInfo(GPUSkinningInfo* info)
{
    if (info == nullptr)
        return;
    // A queued pass must not outlive its bones.
    auto* mine = static_cast<GpuSkinningInfoGLES*>(info);
    std::erase_if(m_Skinning.pending, [&](const SkinningJobGLES& job) { return job.info == mine; });
    NIMBO_DELETE(mine, kMemGfxDevice);
}

// Copies the poses into the storage, replacing that storage when the new count does not fit. Null
// arguments or a count below one leave the previous poses in place.
void GfxDeviceGLES::UpdateGpuSkinningPoses(GPUSkinningInfo* target, const Matrix4x4f* matrices, int count)
{
    auto* info = static_cast<GpuSkinningInfoGLES*>(target);
    if (info == nullptr || matrices == nullptr || count <= 0)
        return;
    // Rounding up to eights lets meshes with similar bone counts share a program: 3 bones become
    // 8, and 70 become 72.
    const int bones = (count + 7) / 8 * 8;
    if (bones != info->boneCount && info->storage != nullptr && !info->storage->CanHold(bones))
        info->storage.reset();
    info->boneCount = bones;
    if (info->storage == nullptr)
        info->storage = CreateBoneStorageGLES(m_Api, ChooseBoneStorageGLES(bones));
    float* out = info->storage->Lock(bones);
    if (out == nullptr)
        return;
    // Clears the padding too: with 3 bones rounded to 8, bones 3 to 7 become zero matrices instead
    // of whatever the memory held.
    std::memset(out, 0, size_t(bones) * kFloatsPerBone * sizeof(float));
    for (int bone = 0; bone < count; ++bone)
    {
        const float* m = matrices[bone].GetPtr();
        float* row = out + size_t(bone) * kFloatsPerBone;
        for (int r = 0; r < 3; ++r)
        {
            // The source is column-major, so row r sits at r, r + 4, r + 8 and r + 12. The
            // translation ends up in the fourth float of each row.
            row[r * 4 + 0] = m[r];
            row[r * 4 + 1] = m[r + 4];
            row[r * 4 + 2] = m[r + 8];
            row[r * 4 + 3] = m[r + 12];
        }
    }
    info->storage->Unlock();
}

// Returns an entry of the cache, building it on the first request for a key. Failures return null
// and are not cached, so a later request with the same key tries again. The fragment shader is
// compiled once and shared by all the programs.
const SkinningProgramGLES* GfxDeviceGLES::GetSkinningProgram(uint32_t flags, int bonesPerVertex, int kind,
                                                             int maxBones)
{
    const uint64_t key = MakeSkinningProgramKeyGLES(flags, bonesPerVertex, kind, maxBones);
    auto found = m_Skinning.programs.find(key);
    if (found != m_Skinning.programs.end())
        return &found->second;
    const bool es = IsESLevelGfxDeviceGLESSkinning();
    if (m_Skinning.fragmentShader == 0)
    {
        const std::string fragment = BuildSkinningFragmentSourceGLES(es);
        GLuint shader = m_Api.CreateShader(kFragmentStage, fragment.c_str());
        if (shader == static_cast<GLuint>(-1))
        {
            PrintToConsole("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            return nullptr;
        }
        m_Skinning.fragmentShader = shader;
    }
    const std::string vertex = BuildSkinningVertexSourceGLES(flags, bonesPerVertex, kind, maxBones, es);
    GLuint vertexShader = m_Api.CreateShader(kVertexStage, vertex.c_str());
    if (vertexShader == static_cast<GLuint>(-1))
    {
        PrintToConsole("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    GLuint program = m_Api.CreateProgramWithShaders(vertexShader, 0, 0, 0, m_Skinning.fragmentShader);
    std::vector<const char*> varyings;
    varyings.push_back("out_pos");
    if ((flags & kSkinNormalsGLES) != 0)
        varyings.push_back("out_normal");
    if ((flags & kSkinTangentsGLES) != 0)
        varyings.push_back("out_tangent");
    // Varyings take effect at link time, so they must be set before LinkProgram. Their order is
    // the layout of an output vertex: position, then normal, then tangent, tightly interleaved.
    CallGLES<void(GLuint, GLsizei, const char* const*, GLenum)>(m_Api.glTransformFeedbackVaryings, program,
                                                                GLsizei(varyings.size()), varyings.data(),
                                                                kGLInterleavedAttribs);
    m_Api.LinkProgram(program);
    if (!m_Api.CheckProgram(program))
    {
        PrintToConsole("ERROR: Unable to link Transform Feedback shader!\n");
        m_Api.DeleteShader(vertexShader);
        return nullptr;
    }
    SkinningProgramGLES entry;
    entry.program = program;
    entry.vertexShader = vertexShader;
    if (kind == kBoneStorageUniformBuffer)
    {
        // For this kind the field holds a block index and not a uniform location; the uniform
        // buffer's Bind ignores it.
        entry.bonesLocation =
            GLint(CallGLES<GLuint(GLuint, const char*)>(m_Api.glGetUniformBlockIndex, program, "MtxBlock"));
        CallGLES<void(GLuint, GLuint, GLuint)>(m_Api.glUniformBlockBinding, program,
                                               GLuint(entry.bonesLocation), 0u);
    }
    else
    {
        entry.bonesLocation =
            CallGLES<GLint(GLuint, const char*)>(m_Api.glGetUniformLocation, program, "bones");
        if (kind == kBoneStorageTexture)
        {
            // glUniform1i writes to the program in use, so the program is made current first. The
            // sampler value stays with the program and need not be set again for each draw.
            SetGpuProgramGLES(m_State, program, false, 0);
            CallGLES<void(GLint, GLint)>(m_Api.glUniform1i, entry.bonesLocation, 0);
        }
    }
    return &(m_Skinning.programs[key] = entry);
}

void GfxDeviceGLES::SkinOnGpu(const GpuSkinningParams& params)
{
    auto* info = static_cast<GpuSkinningInfoGLES*>(params.info);
    if (info != nullptr && info->storage != nullptr && params.output != nullptr &&
        params.source.buffer != nullptr && params.boneInfluences != nullptr && params.vertexCount > 0 &&
        (params.bonesPerVertex == 1 || params.bonesPerVertex == 2 || params.bonesPerVertex == 4))
    {
        SkinningJobGLES job;
        // The program is looked up when the job is queued. It may be null after a failed build;
        // the job is queued all the same and the batch skips it.
        job.program = GetSkinningProgram(params.flags, params.bonesPerVertex, info->storage->GetKind(),
                                         info->boneCount);
        job.source = params.source;
        job.output = params.output;
        job.info = info;
        job.boneInfluences = params.boneInfluences;
        job.vertexCount = params.vertexCount;
        job.bonesPerVertex = params.bonesPerVertex;
        job.flags = params.flags;
        m_Skinning.pending.push_back(job);
    }
    // Runs the queue even if this request was rejected above, so jobs queued earlier are not held
    // back by it.
    if (params.runNow)
        RunSkinningJobs();
}

void GfxDeviceGLES::RunSkinningJobs()
{
    if (m_Skinning.pending.empty())
        return;
    m_Api.Enable(kGLCapRasterizerDiscard);
    for (const SkinningJobGLES& job : m_Skinning.pending)
    {
        if (job.program == nullptr)
            continue;
        const bool normals = (job.flags & kSkinNormalsGLES) != 0;
        const bool tangents = (job.flags & kSkinTangentsGLES) != 0;
        // Bytes per captured vertex, matching the varyings given at link time: 12 for the
        // position, 12 for a normal and 16 for a tangent, 40 with both.
        const size_t outputStride = 12 + (normals ? 12 : 0) + (tangents ? 16 : 0);
        auto* output = static_cast<GfxBufferGLES*>(job.output);
        output->EnsureStorage(outputStride * size_t(job.vertexCount));
        if (!output->m_Buffer->IsAllocated())
            output->m_Buffer->Reallocate(output->m_Buffer->GetSize());
        m_Api.BindTransformFeedbackBuffer(0, output->m_Buffer->GetBuffer());
        SetGpuProgramGLES(m_State, job.program->program, false, 0);
        job.info->storage->Bind(m_Api, job.program->bonesLocation);

        // Stream 0 the source vertices, stream 1 the bone influences (weights, then indices).
        const int bones = job.bonesPerVertex;
        VertexChannelsLayout layout;
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        uint32_t mask = 1u << 0 | 1u << 4;
        uint8_t offset = 12;
        if (normals)
        {
            layout.channels[1] = ChannelInfo{0, offset, 0, 3};
            offset += 12;
            mask |= 1u << 1;
        }
        if (tangents)
        {
            layout.channels[7] = ChannelInfo{0, offset, 0, 4};
            mask |= 1u << 7;
        }
        // Weights come first, so the indices start at bones * 4: byte 8 of a 16-byte record for
        // two bones, byte 16 of 32 for four. With one bone there are no weights, and the record is
        // a single 4-byte index.
        layout.channels[4] = ChannelInfo{1, uint8_t(bones > 1 ? bones * 4 : 0), 4, uint8_t(bones)};
        if (bones > 1)
        {
            layout.channels[5] = ChannelInfo{1, 0, 0, uint8_t(bones)};
            mask |= 1u << 5;
        }
        const VertexStreamSource streams[2] = {
            job.source, VertexStreamSource{job.boneInfluences, uint32_t(bones > 1 ? bones * 8 : 4)}};
        SetVertexInput(mask, layout, streams, 0, 2, 0);
        // Drawing points captures exactly one output vertex per input vertex, in the same order,
        // so the source mesh's indices remain valid for the skinned buffer.
        m_Api.DrawArraysTransformFeedback(kPrimitivePoints, job.vertexCount);
        output->m_Buffer->MarkWritten();
        output->MarkUsed();
        static_cast<GfxBufferGLES*>(job.source.buffer)->MarkUsed();
        static_cast<GfxBufferGLES*>(job.boneInfluences)->MarkUsed();
        job.info->storage->AfterPass();
    }
    m_Skinning.pending.clear();
    m_Api.Disable(kGLCapRasterizerDiscard);
    // Unbinds the buffers the jobs left at index 0, so later draws do not see them.
    if (GetGraphicsCaps().gles.hasUniformBuffer)
        m_Api.BindUniformBuffer(0, 0);
    m_Api.BindTransformFeedbackBuffer(0, 0);
}

void GfxDeviceGLES::DeleteSkinningPrograms()
{
    for (auto& [key, entry] : m_Skinning.programs)
    {
        m_Api.DeleteProgram(entry.program);
        m_Api.DeleteShader(entry.vertexShader);
    }
    m_Skinning.programs.clear();
    if (m_Skinning.fragmentShader != 0)
        m_Api.DeleteShader(m_Skinning.fragmentShader);
    m_Skinning.fragmentShader = 0;
    // Queued jobs point at the program entries cleared above, so they have to go as well.
    m_Skinning.pending.clear();
}
