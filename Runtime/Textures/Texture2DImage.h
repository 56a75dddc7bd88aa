#pragma once
// The CPU image of a 2D texture (image 0, mip 0) for code that holds only a Texture, until the 2D
// texture class lands: it then answers through Texture2D::GetImageReference and this header goes.
// Until then no texture class has CPU pixels of its own, so only a reader a test installs gives an
// image; without one every texture answers false. Main thread only.
class Texture;
class ImageReference;

using Texture2DImageReader = bool (*)(Texture& texture, ImageReference& out);

inline Texture2DImageReader& Texture2DImageReaderSlot()
{
    static Texture2DImageReader s_Reader = nullptr;
    return s_Reader;
}

// False when the texture has no CPU data.
inline bool GetTexture2DImageReference(Texture& texture, ImageReference& out)
{
    const Texture2DImageReader reader = Texture2DImageReaderSlot();
    return reader != nullptr && reader(texture, out);
}
