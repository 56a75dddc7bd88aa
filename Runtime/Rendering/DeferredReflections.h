#pragma once
// Reflections on the deferred shading path: once the G-buffer is written, a reflection buffer
// ("Deferred Reflections", built-in slot 14) gets the default (sky) reflection over the whole
// screen and then every reflection probe as a box around its volume, lower importance first and
// at equal importance larger boxes first, each blended over the earlier ones; the composite then
// adds the buffer into the light buffer. Both draw with the deferred-reflections material of the
// graphics settings (built-in shader kind 1): pass 0 the probes, pass 1 the composite.
//
// Main thread, inside one camera render; the calls draw on the current device.

class Material;
class ReflectionProbe;
class RenderTexture;
struct DeferredRenderLoop;

// What the reflections draw: a 16-bit float buffer for an HDR camera when the device has one,
// else 10:10:10:2 when it has that, else 8-bit RGBA.
int GetDeferredReflectionsFormat(bool hdr);

// The comparator of the probe draw order; a null probe counts as importance 1 and no extents.
bool CompareReflectionProbesForDeferred(const ReflectionProbe* a, const ReflectionProbe* b);

// "nimbo_SpecCube1_ProbePosition".w of a probe: its blend distance, never below 0.001.
float GetDeferredReflectionBlendDistanceValue(float blendDistance);

// Fills the reflection buffer (left in reflectionBuffer; null when it could not be made, which
// is logged) between the camera's command buffers of events 21 and 22.
void RenderDeferredReflections(DeferredRenderLoop& loop, RenderTexture* cameraTarget,
                               RenderTexture*& reflectionBuffer);
// Adds the reflection buffer into the lighting target with pass 1.
void ComposeDeferredReflections(DeferredRenderLoop& loop, RenderTexture* reflectionBuffer,
                                RenderTexture* lightingTarget);

// Makes (or re-targets) the deferred-reflections material; true when the reflections run: the
// slot's mode is not 0 and the material exists.
bool PrepareDeferredReflectionsMaterial();
Material* GetDeferredReflectionsMaterial();
// The material is kept for the process; tests that swap shaders drop it here.
void ReleaseDeferredReflectionsMaterial();
