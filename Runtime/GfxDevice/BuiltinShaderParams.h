#pragma once
// The built-in shader parameters: names that shaders read engine values by. Each of four kinds
// (per-draw matrices, vectors, matrices, textures) maps its names, aliases included, to a fixed
// index; the property-name system turns a vector, matrix or texture name into its index OR
// 0x40000000, 0x80000000 or 0xC0000000, and every device keeps the current values in a
// BuiltinShaderParamValues block with the same indices.
//
// The registry of sorted name tables is built once by the property-name system's start-up
// (InitBuiltinShaderParamNames, on the main thread, before any name is bound) and freed by its
// shutdown; in between it is read-only and any thread may look names up without a lock. The own
// names by index come from the static list and can be read at any time.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>

enum BuiltinShaderPerDrawMatrixParam
{
#define BUILTIN_PERDRAW_MATRIX(index, identifier, name) kShaderInstanceMat##identifier,
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
    kShaderInstanceMatCount
};

enum BuiltinShaderVectorParam
{
#define BUILTIN_VECTOR(index, identifier, name) kShaderVec##identifier,
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
    kShaderVecCount
};

enum BuiltinShaderMatrixParam
{
#define BUILTIN_MATRIX(index, identifier, name) kShaderMat##identifier,
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
    kShaderMatCount
};

enum BuiltinShaderTextureParam
{
#define BUILTIN_TEXTURE(index, identifier, name) kShaderTex##identifier,
#include "Runtime/GfxDevice/BuiltinShaderParamNames.inc"
    kShaderTexCount
};

static_assert(kShaderInstanceMatCount == 6 && kShaderVecCount == 110 && kShaderMatCount == 19 &&
                  kShaderTexCount == 22,
              "own names of the built-in parameter kinds");

// The property id of a built-in name carries its kind in the top two bits.
inline constexpr uint32_t kBuiltinShaderParamVectorBit = 0x40000000u;
inline constexpr uint32_t kBuiltinShaderParamMatrixBit = 0x80000000u;
inline constexpr uint32_t kBuiltinShaderParamTextureBit = 0xC0000000u;

// One name of a kind's table: a static text and the index it resolves to.
struct BuiltinShaderParamName
{
    const char* name;
    int32_t index;
};

class BuiltinShaderParamNames
{
public:
    enum Kind
    {
        kPerDrawMatrix,
        kVector,
        kMatrix,
        kTexture,
        kKindCount
    };

    BuiltinShaderParamNames();

    // The name's index in the kind's table, or -1.
    int Find(Kind kind, const char* name) const;
    const dynamic_array<BuiltinShaderParamName>& GetNames(Kind kind) const { return m_Names[kind]; }
    // Element count of an index; 0 for an index the kind does not have.
    int GetArraySize(Kind kind, int index) const;

private:
    dynamic_array<BuiltinShaderParamName> m_Names[kKindCount];
    dynamic_array<uint16_t> m_ArraySizes[kKindCount];
};

// Builds the registry; does nothing when it exists.
// The property-name system's lookups of these tables and its registry hooks; installed before
// main.
void InstallBuiltinShaderParamNameHooks();
void InitBuiltinShaderParamNames();
void CleanupBuiltinShaderParamNames();
// The registry, or null outside InitBuiltinShaderParamNames .. CleanupBuiltinShaderParamNames.
const BuiltinShaderParamNames* GetBuiltinShaderParamNames();

// True when the kind's table holds the name; the index is written only then, and only when the
// pointer is not null. False for every name while the registry does not exist.
bool IsBuiltinPerDrawMatrixParam(const char* name, int* outIndex = nullptr);
bool IsBuiltinVectorParam(const char* name, int* outIndex = nullptr);
bool IsBuiltinMatrixParam(const char* name, int* outIndex = nullptr);
bool IsBuiltinTextureParam(const char* name, int* outIndex = nullptr);

// The own name of an index (never an alias or an array name), or "" for an index out of range.
const char* GetBuiltinPerDrawMatrixParamName(int index);
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTextureParamName(int index);

// Consecutive elements an index spans when a shader declares it as an array; 1 unless an array
// name starts at the index; 0 for an index out of range.
int GetBuiltinVectorParamArraySize(int index);
int GetBuiltinMatrixParamArraySize(int index);

// One texture entry of the value block.
struct BuiltinShaderTextureValue
{
    uint32_t textureID;
    uint32_t word1;
    int32_t dimension;
    uint32_t word3;
    int32_t index;
};
static_assert(sizeof(BuiltinShaderTextureValue) == 20);

// The current built-in values every device keeps, indexed as the names are. A new block has
// every vector and matrix zero, the first component of the light positions at 1, and every
// texture entry (0, 0, 1, 0, -1): no texture, dimension 1.
class BuiltinShaderParamValues
{
public:
    BuiltinShaderParamValues();

    const Vector4f& GetVectorParam(BuiltinShaderVectorParam param) const { return m_Vectors[param]; }
    Vector4f& GetWritableVectorParam(BuiltinShaderVectorParam param) { return m_Vectors[param]; }
    const Matrix4x4f& GetMatrixParam(BuiltinShaderMatrixParam param) const { return m_Matrices[param]; }
    Matrix4x4f& GetWritableMatrixParam(BuiltinShaderMatrixParam param) { return m_Matrices[param]; }
    const BuiltinShaderTextureValue& GetTextureParam(BuiltinShaderTextureParam param) const
    {
        return m_Textures[param];
    }
    BuiltinShaderTextureValue& GetWritableTextureParam(BuiltinShaderTextureParam param)
    {
        return m_Textures[param];
    }

    void SetVectorParam(BuiltinShaderVectorParam param, const Vector4f& value) { m_Vectors[param] = value; }
    void SetMatrixParam(BuiltinShaderMatrixParam param, const Matrix4x4f& value)
    {
        m_Matrices[param] = value;
    }

private:
    Vector4f m_Vectors[kShaderVecCount];
    Matrix4x4f m_Matrices[kShaderMatCount];
    BuiltinShaderTextureValue m_Textures[kShaderTexCount];
};

// The per-draw matrix part of a program's parameter description: one slot per per-draw matrix
// index. A slot without a parameter has location -1.
struct BuiltinPerDrawMatrixSlot
{
    int32_t location = -1;
    uint16_t rowCount = 0;
    uint16_t columnCount = 0;
    int32_t constantBufferBinding = 0;
    uint8_t flag = 0;
};

class BuiltinPerDrawMatrixSlots
{
public:
    // Fills the slot of a per-draw matrix name and answers true; any other name changes nothing
    // and answers false, and the caller binds it as an ordinary matrix parameter.
    bool TryAdd(const char* name, int location, int rowCount, int columnCount, int constantBufferBinding,
                uint8_t flag);
    const BuiltinPerDrawMatrixSlot& GetSlot(BuiltinShaderPerDrawMatrixParam param) const
    {
        return m_Slots[param];
    }

private:
    BuiltinPerDrawMatrixSlot m_Slots[kShaderInstanceMatCount];
};
