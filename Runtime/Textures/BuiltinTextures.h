#pragma once
// The textures the engine generates at start-up instead of loading them: neutral defaults for
// unset texture properties of every dimension, the constant-colour textures shaders name, the
// lighting lookups (attenuation, halo, specular), a random-rotation texture and dither masks.
// CreateBuiltinTextures makes them once, after the device exists (the rendering settings' class
// post-initialisation), and binds them to the device's built-in texture properties. A texture
// that needs a device feature the device lacks is not made; its default id and binding are 0.
// The getters answer null or 0 before creation. Main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Textures/Cubemap.h"

#include <cstdint>

void CreateBuiltinTextures();
// Installs CreateBuiltinTextures as the rendering settings' post-initialisation.
void InstallBuiltinTexturesHook();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
TextureID GetDefaultTextureID(int dimension);
const TexturePropertyEntry& GetDefaultTexEnv(int dimension);
// The built-in a shader names as a texture property's default ("white", "bump", ...: the
// device's built-in texture names), by the name's property id; null before creation or for
// another name.
const TexturePropertyEntry* GetBuiltinTexEnvByName(int32_t nameId);
// A built-in by its name ("NimboHalo", ...), null when it was not made.
Texture* FindBuiltinTexture(const char* name);

// The per-pixel functions fill one texel: (texture, output, x, y, width, height).
using BuiltinPixel32 = void (*)(Texture2D* texture, ColorRGBA32* out, int x, int y, int width, int height);
using BuiltinPixel16 = void (*)(Texture2D* texture, uint16_t* out, int x, int y, int width, int height);
using BuiltinPixel8 = void (*)(Texture2D* texture, uint8_t* out, int x, int y, int width, int height);

// A hidden, uploaded 2D texture filled pixel by pixel in data order; name may be null.
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, int32_t format, BuiltinPixel32 pixel,
                                  int colorSpace, bool mipmap);
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, int32_t format, BuiltinPixel16 pixel,
                                  int colorSpace, bool mipmap);
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, int32_t format, BuiltinPixel8 pixel,
                                  int colorSpace, bool mipmap);
// A new registered Texture2D, reset and awoken with the mode.
Texture2D* CreateTexture2DObject(int awakeMode, MemoryLabel label);

// Destroys the built-ins and forgets them, the random generator back at its start: the engine
// clean-up runs it before it destroys the remaining objects (the built-ins' hide flags make them
// not destroyable from there), and a test makes them again on another device.
void DestroyBuiltinTextures();
