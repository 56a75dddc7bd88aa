#pragma once
// Camera motion vectors: the per-pixel screen-space motion texture of a camera render, filled from
// the camera's own motion and then from the moving objects' motion-vector passes. Main thread.
//
// Only the support query lives here so far; scripts ask it through SystemInfo.supportsMotionVectors.

// True when the graphics settings' motion-vector slot is switched on (non-zero mode), its shader
// resolves and is supported, and the device can render into the two-channel half-float format the
// motion texture uses. False before the graphics settings are loaded.
bool IsMotionVectorRenderingSupported();
