#pragma once
// The built-in textures, until their creation at graphics start-up lands with the 2D texture
// class: the white texture is whatever the owner installed (null while none is), so drawing
// code that fills with it works before and after. Main thread only.
class Texture;

inline Texture*& BuiltinWhiteTextureSlot()
{
    static Texture* s_White = nullptr;
    return s_White;
}

// The built-in white texture, or null while it does not exist.
inline Texture* GetWhiteTexture()
{
    return BuiltinWhiteTextureSlot();
}
