/*
 * Holds the one process-wide shader state and routes reads and writes by property id. A vector or
 * matrix id carrying the matching built-in bit goes to the current device's built-in values; other
 * ids go to the state's property sheet. Creating the state also installs the property lookups and
 * the graphics-jobs callback that device code uses, and destroying it takes them out again before
 * the memory is freed. With no state, sheet reads answer defaults and sheet writes do nothing.
 * Keyword calls first turn the name into a map index, then touch that bit in the state.
 */
#include "Runtime/Shaders/ShaderStateContext.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/Texture.h"

#include <new>

namespace
{
ShaderStateContext* g_GlobalShaderState = nullptr;
GraphicsJobsSettingReader g_GraphicsJobsReader = nullptr;

bool IsBuiltinOfKind(int32_t id, int32_t kindBit)
{
    // The kind bits must equal the wanted kind exactly, so a vector id such as 0x40000046 is
    // refused where a matrix is asked for. -1 has every bit set and is ruled out first.
    return id != -1 && (static_cast<uint32_t>(id) & kPropertyKindMask) == static_cast<uint32_t>(kindBit);
}

int BuiltinStateIndex(int32_t id)
{
    // 0x40000046 gives 70. The top bit is among those cleared, so the result is never negative and
    // callers need to check just the upper bound before casting.
    return static_cast<int>(static_cast<uint32_t>(id) & ~kPropertyKindMask);
}

int FindInGlobalRange(int type, int32_t id)
{
    const ShaderStateContext* state = g_GlobalShaderState;
    // Answering -1 here lets callers use g_GlobalShaderState without a null check once the index
    // is 0 or more.
    if (state == nullptr)
        return -1;
    FastPropertyName name;
    name.index = id;
    return state->properties.Find(type, name);
}

// The device client decides on parallel render jobs from this copy.
bool ReadGlobalGraphicsJobs()
{
    const ShaderStateContext* state = g_GlobalShaderState;
    return state != nullptr && state->graphicsJobs;
}

int KeywordIndex(const char* name)
{
    if (name == nullptr)
        return -1;
    if (GetShaderKeywordMap() == nullptr)
        RegisterBuiltinKeywords();
    // An unknown name is added to the map, even when the caller merely asks whether it is enabled.
    // Callers treat a negative index as no keyword.
    return GetShaderKeywordMap()->CreateOrReportOverflow(name);
}
} // namespace

void SetGraphicsJobsSettingReader(GraphicsJobsSettingReader reader)
{
    // Consulted once, inside CreateGlobalShaderState; a reader set later leaves an existing
    // state's flag unchanged.
    g_GraphicsJobsReader = reader;
}

void CreateGlobalShaderState()
{
    if (g_GlobalShaderState != nullptr)
        return;
    InstallShaderPropertyLookups();
    void* memory = AllocateWithLabel(sizeof(ShaderStateContext), kMemShader, alignof(ShaderStateContext), __FILE__,
                                     __LINE__);
    g_GlobalShaderState = new (memory) ShaderStateContext();
    g_GlobalShaderState->graphicsJobs = g_GraphicsJobsReader != nullptr && g_GraphicsJobsReader();
    SetGfxGraphicsJobsReader(&ReadGlobalGraphicsJobs);
}

void DestroyGlobalShaderState()
{
    ShaderStateContext* state = g_GlobalShaderState;
    // Cleared before teardown starts, so a getter called meanwhile finds no state instead of a
    // half-destroyed one.
    g_GlobalShaderState = nullptr;
    if (state == nullptr)
        return;
    SetGpuProgramPropertyLookup(nullptr);
    SetGpuProgramEmptyTextureLookup(nullptr);
    SetGfxGraphicsJobsReader(nullptr);
    // Placement new built the object in labelled memory, so the destructor is run by hand and the
    // memory returned under the same label.
    state->~ShaderStateContext();
    FreeWithLabel(state, kMemShader);
}

ShaderStateContext* GetGlobalShaderState()
{
    return g_GlobalShaderState;
}

float GetGlobalFloat(int32_t id)
{
    const int index = FindInGlobalRange(kShaderPropertyFloat, id);
    return index >= 0 ? g_GlobalShaderState->properties.GetStoredFloat(index) : 0.0f;
}

Vector4f GetGlobalVector(int32_t id)
{
    if (IsBuiltinOfKind(id, kBuiltinVectorPropertyBit))
    {
        const GfxDevice* device = GetCurrentGfxDevice();
        const int index = BuiltinStateIndex(id);
        if (device != nullptr && index < kShaderVecCount)
            return device->GetBuiltinParamValues().GetVectorParam(static_cast<BuiltinShaderVectorParam>(index));
        // A built-in id never falls back to the sheet: without a device, or past its table, it
        // reads as zero.
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const int index = FindInGlobalRange(kShaderPropertyVector, id);
    return index >= 0 ? g_GlobalShaderState->properties.GetStoredVector(index) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

Matrix4x4f GetGlobalMatrix(int32_t id)
{
    if (IsBuiltinOfKind(id, kBuiltinMatrixPropertyBit))
    {
        const GfxDevice* device = GetCurrentGfxDevice();
        const int index = BuiltinStateIndex(id);
        if (device != nullptr && index < kShaderMatCount)
            return device->GetBuiltinParamValues().GetMatrixParam(static_cast<BuiltinShaderMatrixParam>(index));
    }
    else
    {
        const int index = FindInGlobalRange(kShaderPropertyMatrix, id);
        if (index >= 0)
            return g_GlobalShaderState->properties.GetMatrix(index);
    }
    // Shared by both branches: an unset name, an index past the table and an absent device all
    // read as identity.
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

namespace
{
ShaderPropertySheet* GlobalSheet()
{
    return g_GlobalShaderState != nullptr ? &g_GlobalShaderState->properties : nullptr;
}

FastPropertyName NameOfShaderStateContext(int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}
} // namespace

void SetGlobalFloat(int32_t id, float value)
{
    if (ShaderPropertySheet* sheet = GlobalSheet())
        sheet->SetFloat(NameOfShaderStateContext(id), value, 0);
}

void SetGlobalVector(int32_t id, const Vector4f& value)
{
    if (IsBuiltinOfKind(id, kBuiltinVectorPropertyBit))
    {
        GfxDevice* device = GetCurrentGfxDevice();
        const int index = BuiltinStateIndex(id);
        if (device != nullptr && index < kShaderVecCount)
            device->GetBuiltinParamValues().SetVectorParam(static_cast<BuiltinShaderVectorParam>(index), value);
        // Returns even when nothing was written, otherwise an out-of-range built-in id would
        // become a sheet property.
        return;
    }
    if (ShaderPropertySheet* sheet = GlobalSheet())
        sheet->SetVector(NameOfShaderStateContext(id), value, 0);
}

void SetGlobalMatrix(int32_t id, const Matrix4x4f& value)
{
    if (IsBuiltinOfKind(id, kBuiltinMatrixPropertyBit))
    {
        GfxDevice* device = GetCurrentGfxDevice();
        const int index = BuiltinStateIndex(id);
        if (device != nullptr && index < kShaderMatCount)
            device->GetBuiltinParamValues().SetMatrixParam(static_cast<BuiltinShaderMatrixParam>(index), value);
        return;
    }
    if (ShaderPropertySheet* sheet = GlobalSheet())
        sheet->SetMatrix(NameOfShaderStateContext(id), value, 0);
}

void SetGlobalTexture(int32_t id, Texture* texture)
{
    if (ShaderPropertySheet* sheet = GlobalSheet())
        SetTexture(*sheet, NameOfShaderStateContext(id), texture);
}

Texture* GetGlobalTexture(int32_t id)
{
    if (g_GlobalShaderState == nullptr)
        return nullptr;
    FastPropertyName name;
    name.index = id;
    const uint32_t textureId = g_GlobalShaderState->properties.GetTextureId(name);
    // Id 0 stands for no texture and is answered without a search.
    if (textureId == 0)
        return nullptr;
    TextureID key;
    key.m_ID = textureId;
    return Texture::FindTextureByID(key);
}

void EnableGlobalKeyword(const char* name)
{
    const int index = KeywordIndex(name);
    if (index >= 0 && g_GlobalShaderState != nullptr)
        g_GlobalShaderState->keywords.Enable(index);
}

void DisableGlobalKeyword(const char* name)
{
    // The name is resolved before the state is checked, so it gets registered even when no state
    // exists.
    const int index = KeywordIndex(name);
    if (index >= 0 && g_GlobalShaderState != nullptr)
        g_GlobalShaderState->keywords.Disable(index);
}

bool IsGlobalKeywordEnabled(const char* name)
{
    const int index = KeywordIndex(name);
    return index >= 0 && g_GlobalShaderState != nullptr && g_GlobalShaderState->keywords.IsEnabled(index);
}
