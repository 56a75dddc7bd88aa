// Uniform discovery of a linked GLSL program and the upload of a parameter buffer's values.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr GLenum kGLActiveUniforms = 0x8B86;
constexpr GLenum kGLActiveUniformBlocks = 0x8A36;
constexpr GLenum kGLUniformBlockDataSize = 0x8A40;
constexpr GLenum kGLUniformOffset = 0x8A3B;
constexpr GLenum kGLUniformBlockIndex = 0x8A3A;
constexpr GLenum kGLUniformAtomicCounterBufferIndex = 0x92DA;
constexpr GLenum kGLAtomicCounterBuffer = 0x92C0;
constexpr GLenum kGLShaderStorageBlock = 0x92E6;
constexpr GLenum kGLActiveResources = 0x92F5;
constexpr GLenum kGLBufferBinding = 0x9302;
constexpr GLenum kGLUnsignedIntAtomicCounter = 0x92DB;

// Decides which parameter list a uniform joins in ReflectGlslProgram. An ignored type is not
// recorded, except that an atomic counter is still picked up there by its GL type.
enum ReflectedKind
{
    kKindIgnored,
    kKindValue,
    kKindMatrix,
    kKindSampler,
    kKindImage,
};

struct GLTypeInfo
{
    GLenum type;
    ReflectedKind kind;
    int baseType; // value kinds: 0 float, 1 int, 2 bool, 5 unsigned
    int rows;     // matrices
    int columns;  // vector width or matrix columns
    int dimension;
};

// Searched from the top by FindType and FloatMatrixType. A GL type without a row here is treated
// as ignored, so supporting a new uniform type starts with a row in this table.
const GLTypeInfo kTypes[] = {
    {0x1406, kKindValue, 0, 1, 1, 0},  {0x8B50, kKindValue, 0, 1, 2, 0},  {0x8B51, kKindValue, 0, 1, 3, 0},
    {0x8B52, kKindValue, 0, 1, 4, 0},  {0x1404, kKindValue, 1, 1, 1, 0},  {0x8B53, kKindValue, 1, 1, 2, 0},
    {0x8B54, kKindValue, 1, 1, 3, 0},  {0x8B55, kKindValue, 1, 1, 4, 0},  {0x8B56, kKindValue, 2, 1, 1, 0},
    {0x8B57, kKindValue, 2, 1, 2, 0},  {0x8B58, kKindValue, 2, 1, 3, 0},  {0x8B59, kKindValue, 2, 1, 4, 0},
    {0x1405, kKindValue, 5, 1, 1, 0},  {0x8DC6, kKindValue, 5, 1, 2, 0},  {0x8DC7, kKindValue, 5, 1, 3, 0},
    {0x8DC8, kKindValue, 5, 1, 4, 0},
    // Float matrices: GL's matCxR has C columns and R rows.
    {0x8B5A, kKindMatrix, 0, 2, 2, 0}, {0x8B5B, kKindMatrix, 0, 3, 3, 0}, {0x8B5C, kKindMatrix, 0, 4, 4, 0},
    {0x8B65, kKindMatrix, 0, 3, 2, 0}, {0x8B66, kKindMatrix, 0, 4, 2, 0}, {0x8B67, kKindMatrix, 0, 2, 3, 0},
    {0x8B68, kKindMatrix, 0, 4, 3, 0}, {0x8B69, kKindMatrix, 0, 2, 4, 0}, {0x8B6A, kKindMatrix, 0, 3, 4, 0},
    {0x8B5E, kKindSampler, 0, 0, 0, kTexDim2D},   {0x8B62, kKindSampler, 0, 0, 0, kTexDim2D},
    {0x8DCA, kKindSampler, 0, 0, 0, kTexDim2D},   {0x8DD2, kKindSampler, 0, 0, 0, kTexDim2D},
    {0x8B5F, kKindSampler, 0, 0, 0, kTexDim3D},   {0x8DCB, kKindSampler, 0, 0, 0, kTexDim3D},
    {0x8DD3, kKindSampler, 0, 0, 0, kTexDim3D},   {0x8B60, kKindSampler, 0, 0, 0, kTexDimCube},
    {0x8DC5, kKindSampler, 0, 0, 0, kTexDimCube}, {0x8DCC, kKindSampler, 0, 0, 0, kTexDimCube},
    {0x8DD4, kKindSampler, 0, 0, 0, kTexDimCube}, {0x8DC1, kKindSampler, 0, 0, 0, kTexDim2DArray},
    {0x900C, kKindSampler, 0, 0, 0, kTexDimCubeArray},
    {0x904D, kKindImage, 0, 0, 0, kTexDim2D},     {0x904E, kKindImage, 0, 0, 0, kTexDim3D},
    {0x9050, kKindImage, 0, 0, 0, kTexDimCube},   {0x9053, kKindImage, 0, 0, 0, kTexDim2DArray},
    {0x9058, kKindImage, 0, 0, 0, kTexDim2D},     {0x9059, kKindImage, 0, 0, 0, kTexDim3D},
    {0x905B, kKindImage, 0, 0, 0, kTexDimCube},   {0x905E, kKindImage, 0, 0, 0, kTexDim2DArray},
    {0x9063, kKindImage, 0, 0, 0, kTexDim2D},     {0x9064, kKindImage, 0, 0, 0, kTexDim3D},
    {0x9066, kKindImage, 0, 0, 0, kTexDimCube},   {0x9069, kKindImage, 0, 0, 0, kTexDim2DArray},
};

GLTypeInfo FindType(GLenum type)
{
    for (const GLTypeInfo& info : kTypes)
        if (info.type == type)
            return info;
    return GLTypeInfo{type, kKindIgnored, 0, 0, 0, 0};
}

// The reverse lookup, from a shape to GL's matrix type. All nine shapes from 2x2 to 4x4 are in the
// table, so 0 comes back only for sizes outside that range.
GLenum FloatMatrixType(int columns, int rows)
{
    for (const GLTypeInfo& info : kTypes)
        if (info.kind == kKindMatrix && info.columns == columns && info.rows == rows)
            return info.type;
    return 0;
}

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    // The length test comes first because the unsigned subtraction would wrap round for a text
    // shorter than the suffix.
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// An atomic counter waiting to be paired with the storage block of the same name. The binding is
// -1 when its counter buffer couldn't be found; the offset is its byte position in that buffer.
struct Counter
{
    int32_t nameId;
    std::string name;
    int binding;
    int offset;
};

// Turns a name into its property index, so counters and storage blocks can be matched by comparing
// integers.
int32_t NameId(const std::string& name)
{
    FastPropertyName property;
    property.Init(name.c_str());
    return property.index;
}
} // namespace

// Works in a fixed order: uniform blocks, atomic counter buffers, single uniforms, then storage
// blocks. The uniform loop needs the counter bindings, and the storage blocks need the counters
// that loop collects.
void ReflectGlslProgram(ApiGLES& api, GLuint program, GpuProgramParams& params, GpuProgramParamsHolder* holder)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto programInt = [&](GLenum pname) {
        GLint value = 0;
        CallGLES<void(GLuint, GLenum, GLint*)>(api.glGetProgramiv, program, pname, &value);
        return value;
    };
    // GL is told 1024, which leaves one spare byte: a terminator can be written even at index
    // 1024.
    char name[1025];

    if (caps.gles.hasUniformBuffer)
    {
        const GLint blocks = programInt(kGLActiveUniformBlocks);
        for (GLint i = 0; i < blocks; ++i)
        {
            GLsizei length = 0;
            name[0] = '\0';
            CallGLES<void(GLuint, GLuint, GLsizei, GLsizei*, char*)>(api.glGetActiveUniformBlockName, program, GLuint(i),
                                                                 GLsizei(1024), &length, name);
            // The length starts at 0 and is clamped, so a call that writes nothing yields an empty
            // name and an odd length can't index outside the array.
            name[std::clamp<GLsizei>(length, 0, 1024)] = '\0';
            GLint size = 0;
            CallGLES<void(GLuint, GLuint, GLenum, GLint*)>(api.glGetActiveUniformBlockiv, program, GLuint(i),
                                                        kGLUniformBlockDataSize, &size);
            const bool instancing = std::strcmp(name, "NimboDrawCallInfo") == 0 ||
                                    std::strncmp(name, "NimboInstancing", 15) == 0;
            // Bindings start at 1: a per-draw matrix keys its block by binding, and 0 there means
            // a plain uniform.
            const GLint binding = i + 1;
            params.AddConstantBuffer(name, size, binding,
                                     instancing ? kConstantBufferInstancing : kConstantBufferOrdinary, holder);
            // GL gets the same number as the parameter set, so a buffer bound at that point feeds
            // this block: block 0 uses binding 1, block 1 binding 2.
            CallGLES<void(GLuint, GLuint, GLuint)>(api.glUniformBlockBinding, program, GLuint(i), GLuint(binding));
        }
    }

    std::vector<int> counterBindings;
    if (caps.supportsComputeShaders && api.glGetProgramInterfaceiv != nullptr)
    {
        GLint count = 0;
        CallGLES<void(GLuint, GLenum, GLenum, GLint*)>(api.glGetProgramInterfaceiv, program, kGLAtomicCounterBuffer,
                                                    kGLActiveResources, &count);
        for (GLint i = 0; i < count; ++i)
        {
            const GLenum property = kGLBufferBinding;
            GLint binding = -1;
            CallGLES<void(GLuint, GLenum, GLuint, GLsizei, const GLenum*, GLsizei, GLsizei*, GLint*)>(
                api.glGetProgramResourceiv, program, kGLAtomicCounterBuffer, GLuint(i), 1, &property, 1, nullptr,
                &binding);
            // Pushed even if the query left -1, because the list is indexed by GL's counter buffer
            // index and a skipped entry would shift those after it.
            counterBindings.push_back(binding);
        }
    }

    std::vector<Counter> counters;
    int textureCount = 0;
    const GLint uniforms = programInt(kGLActiveUniforms);
    for (GLint i = 0; i < uniforms; ++i)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum glType = 0;
        name[0] = '\0';
        CallGLES<void(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, char*)>(
            api.glGetActiveUniform, program, GLuint(i), GLsizei(1024), &length, &arraySize, &glType, name);
        name[std::clamp<GLsizei>(length, 0, 1024)] = '\0';
        std::string text(name);
        // Built-in uniforms are supplied by GL itself and have no place in the parameter lists.
        if (text.compare(0, 3, "gl_") == 0)
            continue;
        // Asked with the full GL name, before any prefix or "[0]" is cut from the text below.
        GLint location = CallGLES<GLint(GLuint, const char*)>(api.glGetUniformLocation, program, name);
        GLint blockIndex = -1;
        GLint counterIndex = -1;
        // Block members and atomic counters have no location. For them the variable is reused for
        // the byte offset within their buffer, and blockIndex tells a member (0 or more) from a
        // plain uniform (-1). Later code must therefore read the stored index as an offset or a
        // location depending on where the parameter lives.
        if (location == -1 && caps.gles.hasUniformBuffer)
        {
            const GLuint index = GLuint(i);
            CallGLES<void(GLuint, GLsizei, const GLuint*, GLenum, GLint*)>(api.glGetActiveUniformsiv, program, 1, &index,
                                                                       kGLUniformOffset, &location);
            CallGLES<void(GLuint, GLsizei, const GLuint*, GLenum, GLint*)>(api.glGetActiveUniformsiv, program, 1, &index,
                                                                       kGLUniformBlockIndex, &blockIndex);
            if (blockIndex < 0 && caps.supportsComputeShaders)
                CallGLES<void(GLuint, GLsizei, const GLuint*, GLenum, GLint*)>(
                    api.glGetActiveUniformsiv, program, 1, &index, kGLUniformAtomicCounterBufferIndex, &counterIndex);
        }

        uint8_t flags = 0;
        // A matrix declared as an array of vectors carries its shape in the name: character 10 is
        // the row digit, 12 the column digit, and the real name starts at 13. The length test
        // ensures that something is left after the cut.
        if (text.compare(0, 10, "hlslcc_mtx") == 0 && text.size() > 13 && text[11] == 'x')
        {
            const int rows = text[10] - '0';
            const int columns = text[12] - '0';
            if (rows >= 2 && rows <= 4 && columns >= 2 && columns <= 4)
            {
                glType = FloatMatrixType(columns, rows);
                // GL counted vectors, and one matrix takes as many as it has columns.
                // "hlslcc_mtx4x4World[0]" with size 4 becomes a single matrix "World"; with size
                // 12 it becomes three, and its "[0]" is left for the array check below.
                arraySize /= columns;
                text.erase(0, 13);
                if (arraySize == 1 && EndsWith(text, "[0]"))
                    text.resize(text.size() - 3);
                // Keeps the knowledge that GL sees vectors here, because SendUniform must then
                // upload with a vector call and not a matrix call.
                flags = kValueParamFourVectorForm;
            }
        }
        bool zeroIndex = false;
        if (IsArrayUniformName(text.c_str(), text.size(), arraySize, &zeroIndex))
        {
            // An array is recorded once, through its first element. A name with another index is
            // reported and left out.
            if (!zeroIndex)
            {
                ErrorString(Format("GLSL: unsupported array parameter '%s'", text.c_str()));
                continue;
            }
            text.resize(text.size() - 3);
        }
        else if (text.compare(0, 11, "hlslcc_zcmp") == 0)
            text.erase(0, 11);

        const GLTypeInfo info = FindType(glType);
        switch (info.kind)
        {
        case kKindValue:
            params.AddVectorParam(text.c_str(), location, arraySize, info.baseType, info.columns, blockIndex, holder);
            break;
        case kKindMatrix:
            params.AddValueParam(text.c_str(), location, arraySize, 0, info.rows, info.columns, blockIndex,
                                 uint8_t(kValueParamMatrix | flags), holder);
            break;
        case kKindSampler:
            // Units are dealt out from 0 in the order GL lists the samplers, so the third one
            // reads unit 2. The same number is recorded, and the program must be current for the
            // assignment to reach it.
            CallGLES<void(GLint, GLint)>(api.glUniform1i, location, textureCount);
            params.AddTextureParam(text.c_str(), textureCount, textureCount, info.dimension, holder);
            ++textureCount;
            break;
        case kKindImage:
        {
            GLint unit = 0;
            // An image's unit is read back from the program, not assigned as it is for samplers.
            CallGLES<void(GLuint, GLint, GLint*)>(api.glGetUniformiv, program, location, &unit);
            params.AddRandomWriteParam(text.c_str(), unit, info.dimension, 0, holder);
            break;
        }
        default:
            // At least nine characters means that a name is left after the 8-character suffix is
            // cut: "Items_counter" belongs to the buffer "Items".
            if (glType == kGLUnsignedIntAtomicCounter && text.size() >= 9 && EndsWith(text, "_counter"))
            {
                const std::string bare = text.substr(0, text.size() - 8);
                // Translates GL's counter buffer index into its binding through the list gathered
                // before the loop; an index outside the list gives -1.
                const int binding = counterIndex >= 0 && size_t(counterIndex) < counterBindings.size()
                                        ? counterBindings[size_t(counterIndex)]
                                        : -1;
                counters.push_back(Counter{NameId(bare), bare, binding, location});
            }
            break;
        }
    }

    if (caps.supportsComputeShaders && api.glGetProgramInterfaceiv != nullptr)
    {
        GLint count = 0;
        CallGLES<void(GLuint, GLenum, GLenum, GLint*)>(api.glGetProgramInterfaceiv, program, kGLShaderStorageBlock,
                                                    kGLActiveResources, &count);
        // Keyed by binding, so the buffers are added in ascending binding order, and of two blocks
        // with one binding the later replaces the earlier. The counter is held as an index into
        // attached because a pointer would dangle when that vector grows.
        std::map<int, std::pair<std::string, int>> byBinding; // binding -> name, counter index or -1
        std::vector<Counter> attached;
        for (GLint i = 0; i < count; ++i)
        {
            GLsizei length = 0;
            name[0] = '\0';
            CallGLES<void(GLuint, GLenum, GLuint, GLsizei, GLsizei*, char*)>(
                api.glGetProgramResourceName, program, kGLShaderStorageBlock, GLuint(i), GLsizei(1024), &length, name);
            name[std::clamp<GLsizei>(length, 0, 1024)] = '\0';
            const GLenum property = kGLBufferBinding;
            GLint binding = -1;
            CallGLES<void(GLuint, GLenum, GLuint, GLsizei, const GLenum*, GLsizei, GLsizei*, GLint*)>(
                api.glGetProgramResourceiv, program, kGLShaderStorageBlock, GLuint(i), 1, &property, 1, nullptr,
                &binding);
            const int32_t id = NameId(name);
            int counterSlot = -1;
            for (size_t c = 0; c < counters.size(); ++c)
                if (counters[c].nameId == id)
                {
                    attached.push_back(counters[c]);
                    // Moved out of counters so that the last loop sees just the counters without a
                    // block. The break matters too: the erase has shifted the elements behind c.
                    counters.erase(counters.begin() + std::ptrdiff_t(c));
                    counterSlot = int(attached.size()) - 1;
                    break;
                }
            byBinding[binding] = {name, counterSlot};
        }
        // The word holds the counter's binding in the low 16 bits (0xFFFF: none) and its offset
        // in the high 16.
        auto counterWord = [](int binding, int offset) {
            // Binding 2 with offset 4 gives 0x00040002. For no counter, -1 is masked to 0xFFFF and
            // the word is 0x0000FFFF.
            return int((uint32_t(binding) & 0xFFFFu) | (uint32_t(offset) << 16));
        };
        for (const auto& [binding, entry] : byBinding)
        {
            const Counter* counter = entry.second >= 0 ? &attached[size_t(entry.second)] : nullptr;
            params.AddBufferParam(entry.first.c_str(), binding,
                                  counter != nullptr ? counterWord(counter->binding, counter->offset) : counterWord(-1, 0),
                                  holder);
        }
        // Counters that matched no storage block are still recorded, with -1 as the buffer
        // binding.
        for (const Counter& counter : counters)
            params.AddBufferParam(counter.name.c_str(), -1, counterWord(counter.binding, counter.offset), holder);
    }
    params.CommitParams();
}

// ---------------------------------------------------------------------------------------------
// Applying a parameter buffer.

namespace
{
constexpr uint32_t kGroupEnd = 0xFFFF;
// Bytes per element in the parameter buffer, indexed by group: scalars, vectors, matrices. A
// vector takes four floats whatever its width, and a matrix takes a full 4x4.
constexpr size_t kGroupElementBytes[3] = {4, 16, 64};

bool IsIntTyped(const ValueParameter& param)
{
    // The parameter buffer holds floats for these types as well, so both SendUniform and
    // WriteMember convert them to integers.
    return param.dataType == 1 || param.dataType == 2 || param.dataType == 5;
}

// The upper-left 3 x 3 of each column-major 4x4 element.
void ToMatrix3(const float* source, int elements, float* out)
{
    // Column 1 of the first element is read from floats 4 to 6 and lands in 3 to 5; the second
    // element starts at 16 in the source and at 9 in the output.
    for (int e = 0; e < elements; ++e)
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                out[e * 9 + column * 3 + row] = source[e * 16 + column * 4 + row];
}

// Packing room: on the stack for small values, in temporary memory beyond.
class PackBuffer
{
public:
    // The local array has 2000 bytes, so requests up to 1996 stay on the stack. Its content is
    // uninitialized, and a caller that leaves gaps must clear it first. Don't copy a PackBuffer:
    // m_Data may point into the object itself, and a copy would keep pointing at the original.
    explicit PackBuffer(size_t bytes)
    {
        if (bytes + 3 < sizeof(m_Local))
            m_Data = m_Local;
        else
        {
            m_Heap.resize(bytes / 4 + 1);
            m_Data = m_Heap.data();
        }
    }
    float* Floats() { return reinterpret_cast<float*>(m_Data); }
    GLint* Ints() { return reinterpret_cast<GLint*>(m_Data); }

private:
    alignas(16) uint32_t m_Local[500];
    std::vector<uint32_t> m_Heap;
    uint32_t* m_Data = nullptr;
};

using UniformFv = void(GLint, GLsizei, const float*);
using UniformIv = void(GLint, GLsizei, const GLint*);

// Uploads one plain uniform to the current program; param.index is its GL location here. Values
// arrive in the parameter buffer's layout and are packed tightly where GL expects less than a full
// slot.
void SendUniform(ApiGLES& api, const ValueParameter& param, int group, const float* values, int count)
{
    const int location = param.index;
    if (group < 2)
    {
        const int columns = group == 0 ? 1 : param.columnCount;
        // The step between elements in floats: vectors sit in slots of four even if they have only
        // two or three components.
        const size_t stride = group == 0 ? 1 : 4;
        if (IsIntTyped(param))
        {
            PackBuffer pack(size_t(count) * columns * 4);
            for (int e = 0; e < count; ++e)
                for (int c = 0; c < columns; ++c)
                    pack.Ints()[e * columns + c] = static_cast<GLint>(values[e * stride + c]);
            // Indexed by width less one, so columnCount has to lie between 1 and 4.
            void* slots[4] = {api.glUniform1iv, api.glUniform2iv, api.glUniform3iv, api.glUniform4iv};
            CallGLES<UniformIv>(slots[columns - 1], location, count, pack.Ints());
            return;
        }
        // At these widths the step equals the width, so the values already lie as GL wants them
        // and go out without a copy.
        if (columns == 4 || columns == 1)
        {
            CallGLES<UniformFv>(columns == 4 ? api.glUniform4fv : api.glUniform1fv, location, count, values);
            return;
        }
        PackBuffer pack(size_t(count) * columns * 4);
        // Drops the padding: two three-component vectors at floats 0 to 2 and 4 to 6 become floats
        // 0 to 5.
        for (int e = 0; e < count; ++e)
            std::memcpy(pack.Floats() + e * columns, values + e * stride, size_t(columns) * 4);
        CallGLES<UniformFv>(columns == 2 ? api.glUniform2fv : api.glUniform3fv, location, count, pack.Floats());
        return;
    }
    const bool fourVectorForm = (param.flags & kValueParamFourVectorForm) != 0;
    if (param.rowCount == 4 && param.columnCount == 4)
    {
        // The program declares an array of vectors here, and GL rejects a matrix call on it. Two
        // matrices go out as 8 vectors of four.
        if (fourVectorForm)
            CallGLES<UniformFv>(api.glUniform4fv, location, count * 4, values);
        else
            CallGLES<void(GLint, GLsizei, GLboolean, const float*)>(api.glUniformMatrix4fv, location, count, GLboolean(0),
                                                                values);
    }
    else if (param.rowCount == 3 && param.columnCount == 3)
    {
        PackBuffer pack(size_t(count) * 36);
        ToMatrix3(values, count, pack.Floats());
        if (fourVectorForm)
            CallGLES<UniformFv>(api.glUniform3fv, location, count * 3, pack.Floats());
        else
            CallGLES<void(GLint, GLsizei, GLboolean, const float*)>(api.glUniformMatrix3fv, location, count, GLboolean(0),
                                                                pack.Floats());
    }
}

// Stores one value in a constant buffer's memory, the counterpart of SendUniform for block
// members. Here param.index is the byte offset in the block, and the data follows the block's
// layout, not the tight packing of uniform calls.
void WriteMember(ConstantBufferSetGLES& buffers, int slot, const ValueParameter& param, int group,
                 const float* values, int count)
{
    const size_t offset = static_cast<size_t>(std::max(param.index, 0));
    if (group < 2)
    {
        const int columns = group == 0 ? 1 : param.columnCount;
        const size_t stride = group == 0 ? 1 : 4;
        // An array declared longer keeps the 16-byte step even if just one element is supplied.
        const bool array = count > 1 || param.arraySize > 1;
        // One element keeps its width; an array takes 16 bytes per element (std140).
        const size_t elementWords = array ? 4 : size_t(columns);
        PackBuffer pack(size_t(count) * elementWords * 4);
        // Clears the padding words between array elements, which the loop below never writes.
        std::memset(pack.Floats(), 0, size_t(count) * elementWords * 4);
        for (int e = 0; e < count; ++e)
            for (int c = 0; c < columns; ++c)
            {
                const float value = values[e * stride + c];
                if (IsIntTyped(param))
                    pack.Ints()[e * elementWords + c] = static_cast<GLint>(value);
                else
                    pack.Floats()[e * elementWords + c] = value;
            }
        buffers.SetData(slot, offset, pack.Floats(), size_t(count) * elementWords * 4);
        return;
    }
    if (param.rowCount == 4 && param.columnCount == 4)
        buffers.SetData(slot, offset, values, size_t(count) * 64);
    else if (param.rowCount == 3 && param.columnCount == 3)
    {
        PackBuffer pack(size_t(count) * 36);
        ToMatrix3(values, count, pack.Floats());
        buffers.SetData(slot, offset, pack.Floats(), size_t(count) * 36);
    }
}

// Walks one group list of the buffer; member writes go to the constant-buffer slot when one is
// given, else to the program's uniforms. Answers the position after the group end, or 0 when
// the buffer ended early.
size_t WalkValues(ApiGLES& api, GlslGpuProgram& program, const ValueParameterGroups& groups, size_t firstValue,
                  ConstantBufferSetGLES* buffers, int slot, const uint8_t* buffer, size_t size, size_t at)
{
    const int total = static_cast<int>(groups.params.size());
    // Each entry is a 4-byte header followed by the value's data. The header has the index in its
    // low half and the element count in its high half: 0x00020003 means two elements for parameter
    // 3.
    while (at + 4 <= size)
    {
        uint32_t header = 0;
        std::memcpy(&header, buffer + at, 4);
        at += 4;
        // Tested before decoding, since the end mark would otherwise read as index 0xFFFF. At
        // least 4 bytes have been consumed by now, so a proper end never answers 0.
        if (header == kGroupEnd || header == 0xFFFFFFFFu)
            return at;
        const int index = int(header & 0xFFFFu);
        const int count = int(header >> 16);
        if (index >= total)
            return 0;
        const ValueParameter& param = groups.params[size_t(index)];
        // The list is ordered scalars, vectors, matrices. With 2 scalars and 3 vectors, indices 0
        // and 1 are scalars, 2 to 4 vectors, and matrices start at 5.
        const int group = index < groups.scalarCount ? 0 : index < groups.scalarCount + groups.vectorCount ? 1 : 2;
        const size_t declared = size_t(std::max(param.arraySize, 1));
        // The buffer reserves room for the declared array size however few elements are in use.
        // For a vector array of 4 with a count of 2, the position moves on 64 bytes though only 32
        // are used.
        const size_t bytes = declared * kGroupElementBytes[group];
        // The loop condition keeps at within size, so the subtraction can't wrap. A count above
        // the declared size would read into the next entry, so the walk stops as for a short
        // buffer.
        if (size - at < bytes || size_t(count) > declared)
            return 0;
        // Values are 4-byte aligned in the buffer and read in place.
        const float* values = reinterpret_cast<const float*>(buffer + at);
        at += bytes;
        if (count == 0)
            continue;
        // Block members skip the value cache, which covers plain uniforms only.
        if (buffers != nullptr)
        {
            WriteMember(*buffers, slot, param, group, values, count);
            continue;
        }
        // Only scalars and vectors are compared with the values last sent; matrices are sent each
        // time.
        if (group < 2)
        {
            // Compare what would be sent: the packed words of each element.
            const int columns = group == 0 ? 1 : param.columnCount;
            const size_t words = size_t(count) * columns;
            bool changed;
            if (group == 0 || columns == 4)
                changed = program.UpdateCachedValues(firstValue + size_t(index), values, words);
            else
            {
                PackBuffer pack(words * 4);
                // Packing before the comparison keeps the unused fourth float of a slot from
                // counting as a change, and makes the word count match the value's width.
                for (int e = 0; e < count; ++e)
                    std::memcpy(pack.Floats() + e * columns, values + e * 4, size_t(columns) * 4);
                changed = program.UpdateCachedValues(firstValue + size_t(index), pack.Floats(), words);
            }
            if (!changed)
                continue;
        }
        SendUniform(api, param, group, values, count);
    }
    return 0;
}
} // namespace

void ApplyGlslProgramParameters(GfxDeviceGLES& device, GlslGpuProgram& program, const GpuProgramParams& params,
                                const uint8_t* buffer)
{
    // Comes first because the glUniform calls below act on the current program. With a null buffer
    // this switch is all that happens.
    SetGpuProgramGLES(device.GetDeviceState(), program.GetGLProgram(), program.HasStage(kGlslSlotHull),
                      program.GetPatchVertexCount());
    if (buffer == nullptr)
        return;
    ApiGLES& api = device.GetApi();
    const size_t size = params.GetMaxBufferSize();
    // The buffer is read in one pass: plain uniforms, then one group list per constant buffer in
    // the order of GetConstantBuffers, then the textures. Each step starts where the one before it
    // ended, so the writer of the buffer must keep the same order.
    size_t at = WalkValues(api, program, params.GetValueParams(), 0, nullptr, -1, buffer, size, 0);
    size_t firstValue = params.GetValueParams().params.size();
    ConstantBufferSetGLES& constantBuffers = device.GetDeviceState().constantBuffers;
    for (const ConstantBufferParameter& constantBuffer : params.GetConstantBuffers())
    {
        // A position of 0 means the last walk broke off. Without this test the next walk would
        // start again at the top of the buffer and take plain uniforms for block members.
        if (at == 0)
            return;
        int slot = constantBuffers.Find(constantBuffer.nameId, constantBuffer.bindPoint, size_t(constantBuffer.size));
        if (slot < 0)
        {
            // A buffer the device state doesn't hold yet is added without data and then looked up
            // again, as the walk needs its slot.
            constantBuffers.AddOrUpdate(constantBuffer.nameId, size_t(constantBuffer.size), nullptr);
            slot = constantBuffers.Find(constantBuffer.nameId, constantBuffer.bindPoint, size_t(constantBuffer.size));
        }
        at = WalkValues(api, program, constantBuffer.values, firstValue, &constantBuffers, slot, buffer, size, at);
        // Counted on past this buffer's parameters so that value numbers stay distinct across
        // lists.
        firstValue += constantBuffer.values.params.size();
    }
    // Texture entries begin right after the last end mark, so they can't be located once a walk
    // has failed, and the bindings are left as they were.
    if (at == 0)
        return;
    ApplyTextureBindingsFromBuffer(buffer, size, at, device, kShaderVertex);
}
