#pragma once
// Least form of ProceduralTexture until procedural materials land: only its type record exists,
// registered with the texture classes, so the texture loops (which leave procedural textures to
// their materials) can tell its objects apart. No object of it can be made yet.
#include "Runtime/Textures/Texture.h"

inline constexpr int kProceduralTextureClassID = 186;

class ProceduralTexture : public Texture
{
public:
    using Texture::Texture;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    inline static TypeRecord s_TypeRecord{};
};
