#pragma once
// The hidden texture object that stands for the back buffer in the screen manager's blits.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

class Texture;

// A new hidden texture with its own instance id, reset and awake, of the given dimension. Its
// size is the screen's. The caller owns it; destroying it releases its device texture id.
Texture* CreateScreenBlitTexture(TextureDimension dimension, MemoryLabel label);
