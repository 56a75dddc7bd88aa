#pragma once
// The global shader state: keywords and properties every draw sees, plus the stencil and
// graphics-jobs flags pass application reads. One process-wide record lives from graphics
// start-up to shutdown; render code that needs a private variant copies it. The global record
// is used on the main thread; copies belong to whoever made them.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

class Texture;

struct ShaderStateContext
{
    uint32_t reserved = 0;
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties{kMemShader};
    bool stencilEnabled = true;
    bool graphicsJobs = false;
    // Raised while a light's command buffers are prepared and executed; render jobs' copies
    // start with it lowered.
    bool commandBufferActive = false;

    ShaderStateContext() = default;
    ShaderStateContext(const ShaderStateContext& other) { *this = other; }
    ShaderStateContext& operator=(const ShaderStateContext& other)
    {
        reserved = other.reserved;
        keywords = other.keywords;
        properties.CopyFrom(other.properties);
        stencilEnabled = other.stencilEnabled;
        graphicsJobs = other.graphicsJobs;
        commandBufferActive = other.commandBufferActive;
        return *this;
    }
};

// The player's "graphicsJobs" setting as the layer that owns the settings answers it; false
// until that layer installs its reader.
using GraphicsJobsSettingReader = bool (*)();
void SetGraphicsJobsSettingReader(GraphicsJobsSettingReader reader);

void CreateGlobalShaderState();
void DestroyGlobalShaderState();
// Null outside CreateGlobalShaderState .. DestroyGlobalShaderState.
ShaderStateContext* GetGlobalShaderState();

// Script-facing reads of the global sheet; built-in vector and matrix ids answer the current
// device's values. Stored values come back as stored (no colour conversion).
float GetGlobalFloat(int32_t id);
Vector4f GetGlobalVector(int32_t id);
Matrix4x4f GetGlobalMatrix(int32_t id);
Texture* GetGlobalTexture(int32_t id);

// Script-facing writes of the global sheet (flags 0). Built-in vector and matrix ids write the
// current device's values instead and never touch the sheet; a built-in id past the device's
// table, which a script can pass as a plain integer, writes nothing. Nothing happens while no
// state (or, for built-ins, no device) exists.
void SetGlobalFloat(int32_t id, float value);
void SetGlobalVector(int32_t id, const Vector4f& value);
void SetGlobalMatrix(int32_t id, const Matrix4x4f& value);
void SetGlobalTexture(int32_t id, Texture* texture);

// Global keywords by name; names new to the keyword map are registered.
void EnableGlobalKeyword(const char* name);
void DisableGlobalKeyword(const char* name);
bool IsGlobalKeywordEnabled(const char* name);
