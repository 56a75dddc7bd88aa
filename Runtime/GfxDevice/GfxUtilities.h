#pragma once
// Small rules several devices share: how many MSAA samples a back buffer may have, rectangles
// from a bottom-left to a top-left origin, and the red/blue byte swap of packed colors. Pure
// functions of their arguments and the capability record; any thread.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// Samples to use for a width x height back buffer (0 for no multisampling): halves the
// requested count until the estimate fits the budget of the video memory.
int ClampAntiAliasingToVideoMemory(int width, int height, int colorBytesPerSample, int bytesPerPixel,
                                   int extraBytesPerSample, int samples);

// In place; negative heights come back positive, x and width are unchanged.
void FlipRectToTopLeftOrigin(RectInt& rect, int targetHeight);

// out = (in[2], in[1], in[0], in[3]); out may be in. The shape the vertex-data copy routines take
// as their color callback.
void SwizzleColorRB(uint8_t* out, const uint8_t* in);
