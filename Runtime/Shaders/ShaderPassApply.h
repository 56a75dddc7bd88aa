#pragma once
// The pieces of applying a pass that live outside the pass: the per-frame built-in time values,
// the texture id a program binding takes, and the writer that gathers every stage's parameter
// values into one buffer for a threadable device.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GpuProgram;
class GpuProgramParams;
class ShaderPropertySheet;
class SubProgram;
struct TexturePropertyEntry;

// Writes "_Time", "_SinTime", "_CosTime", "_PiTime" and "nimbo_DeltaTime" into the current
// device's built-in vectors. A negative or NaN time takes the time manager's. Main thread.
void SetBuiltinShaderTimeValues(float time);

// The entry's texture id, or the built-in default texture of its dimension when it has none
// (0 where the device has no such texture).
TextureID ResolveTextureBinding(const TexturePropertyEntry& entry);

// For each of the six stages with a sub-program: its device program, its parameter description
// and a pointer to its values inside buffer (appended to what buffer holds; values the sheet
// lacks come from extra). Other stages get null. The pointers are taken once every stage was
// written, as the buffer moves while it grows.
void WriteStageParameterBuffers(dynamic_array<uint8_t>& buffer, GpuProgram** programs,
                                const GpuProgramParams** params, const uint8_t** values,
                                SubProgram* const* stages, const ShaderPropertySheet& sheet,
                                const ShaderPropertySheet* extra);
