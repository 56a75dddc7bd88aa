#pragma once
// Turns a render texture's requested colour format into the one to create: the two placeholders
// (7, the device's default; 9, its default high-dynamic-range format) become what the calling
// thread's current graphics device answers, and every other value, in range or not, comes back
// unchanged (rejecting it is the caller's task). The device's answer is used as it stands.
//
// The device layer sits above the texture formats, so it installs the query of the current device; with
// none installed, or on a thread without a current device, the placeholder comes back as it is.
// Keeps no state of its own: any thread that has a current device.
#include "Runtime/Textures/Formats/TextureFormat.h"

RenderTextureFormat ResolveRenderTextureFormat(int format);

// The calling thread's current device's answer to a placeholder (7 or 9); false without one.
using CurrentDeviceRTFormatQuery = bool (*)(int placeholder, RenderTextureFormat& answer);
void SetCurrentDeviceRTFormatQuery(CurrentDeviceRTFormatQuery query);
