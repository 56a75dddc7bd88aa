#pragma once
// Readable RGBA32 textures whose alpha holds a simple shape, for the sprite outline tests, fuzz
// seeds and benchmarks: fully opaque inside the shape, fully transparent outside. Main thread.
#include <cstdint>

class Texture2D;

enum class BuilderAlphaShape
{
    kDisc,    // one disc in the middle, its radius 3/8 of the smaller side
    kRing,    // the same disc with a hole of half its radius
    kIslands, // two discs side by side, apart
};

// Whether the pixel (x, y) of a width x height texture lies inside the shape.
bool BuilderAlphaShapeCovers(BuilderAlphaShape shape, int width, int height, int x, int y);
// A live run-time texture; the caller deletes it once the file is written.
Texture2D* MakeBuilderAlphaShapeTexture2D(const char* name, int width, int height, BuilderAlphaShape shape,
                                          bool readable = true);
