#pragma once
// The CPU image of a 2D texture (image 0, mip 0) for code that holds only a Texture: a 2D texture
// answers through Texture2D::GetImageReference, any other texture has no CPU pixels. A test may
// install a reader that answers instead. Main thread only.
#include "Runtime/Textures/Texture2D.h"

using Texture2DImageReader = bool (*)(Texture& texture, ImageReference& out);

inline Texture2DImageReader& Texture2DImageReaderSlot()
{
    static Texture2DImageReader s_Reader = nullptr;
    return s_Reader;
}

// False when the texture has no CPU data.
inline bool GetTexture2DImageReference(Texture& texture, ImageReference& out)
{
    if (const Texture2DImageReader reader = Texture2DImageReaderSlot())
        return reader(texture, out);
    Texture2D* texture2D = dynamic_cast<Texture2D*>(&texture);
    return texture2D != nullptr && texture2D->GetImageReference(0, 0, out);
}
