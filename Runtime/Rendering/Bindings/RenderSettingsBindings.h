/*
 * These functions form the script-callable surface of the render settings and take no self
 * argument, because each finds the active settings itself. Numbers and flags pass by value,
 * colours and the probe through caller-owned pointers, and engine objects as managed references.
 * The declaration on the last line pairs with the registration table in the source file.
 */
#pragma once
// The internal calls of the managed "RenderSettings": static
// calls over the active scene's render settings (manager slot 25). Without active settings the
// getters answer zero or null and the setters do nothing. Main thread, like every script call.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace RenderSettingsBindings
{
bool get_fog();
void set_fog(bool value);
int32_t get_fogMode();
void set_fogMode(int32_t value);
// The colour calls accept a null pointer and then do nothing.
void INTERNAL_get_fogColor(ColorRGBAf* value);
void INTERNAL_set_fogColor(const ColorRGBAf* value);
float get_fogDensity();
void set_fogDensity(float value);
float get_fogStartDistance();
void set_fogStartDistance(float value);
float get_fogEndDistance();
void set_fogEndDistance(float value);
int32_t get_ambientMode();
void set_ambientMode(int32_t value);
void INTERNAL_get_ambientSkyColor(ColorRGBAf* value);
void INTERNAL_set_ambientSkyColor(const ColorRGBAf* value);
void INTERNAL_get_ambientEquatorColor(ColorRGBAf* value);
void INTERNAL_set_ambientEquatorColor(const ColorRGBAf* value);
void INTERNAL_get_ambientGroundColor(ColorRGBAf* value);
void INTERNAL_set_ambientGroundColor(const ColorRGBAf* value);
// Shares its storage with ambientSkyColor: a colour written through either pair is read back
// through both.
void INTERNAL_get_ambientLight(ColorRGBAf* value);
void INTERNAL_set_ambientLight(const ColorRGBAf* value);
float get_ambientIntensity();
void set_ambientIntensity(float value);
// A non-null target is always written, with a zeroed probe when no settings are active.
void INTERNAL_get_ambientProbe(SphericalHarmonicsL2* value);
void INTERNAL_set_ambientProbe(const SphericalHarmonicsL2* value);
float get_reflectionIntensity();
void set_reflectionIntensity(float value);
int32_t get_reflectionBounces();
void set_reflectionBounces(int32_t value);
float get_haloStrength();
void set_haloStrength(float value);
float get_flareStrength();
void set_flareStrength(float value);
float get_flareFadeSpeed();
void set_flareFadeSpeed(float value);
ScriptingObjectPtr get_skybox();
void set_skybox(ScriptingObjectPtr material);
ScriptingObjectPtr get_sun();
void set_sun(ScriptingObjectPtr light);
int32_t get_defaultReflectionMode();
void set_defaultReflectionMode(int32_t value);
int32_t get_defaultReflectionResolution();
void set_defaultReflectionResolution(int32_t value);
ScriptingObjectPtr get_customReflection();
void set_customReflection(ScriptingObjectPtr cubemap);
void Reset();
// Returns the wrapper of the settings object itself. Inside this namespace the name hides the
// global native function, which must be written ::GetRenderSettings.
ScriptingObjectPtr GetRenderSettings();
} // namespace RenderSettingsBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(RenderSettings);
