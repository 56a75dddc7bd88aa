#include "Runtime/Textures/Formats/Blitter.h"

#include "Runtime/Textures/Formats/Image.h"

#include <algorithm>
#include <cstring>

void BlitImageInternal(const ImageReference& source, ImageReference& destination, int mode)
{
    if (destination.GetWidth() == 0 || destination.GetHeight() == 0 || destination.GetImageData() == nullptr ||
        source.GetWidth() == 0 || source.GetHeight() == 0 || source.GetImageData() == nullptr)
        return;
    const bool scaled = source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight();
    const bool filtered = scaled && (mode == kImageBlitPointSample || mode == kImageBlitBilinear);
    if (source.GetFormat() == destination.GetFormat() && !filtered)
    {
        // The overlapping lower-left rectangle, row by row.
        const int32_t rows = std::min(source.GetHeight(), destination.GetHeight());
        const size_t rowSize =
            static_cast<size_t>(std::min(source.GetWidth(), destination.GetWidth())) * source.GetPixelSize();
        for (int32_t y = 0; y < rows; ++y)
            std::memmove(destination.GetRowPtr(y), source.GetRowPtr(y), rowSize);
        return;
    }
    // Conversion between formats and scaling are not built yet: nothing is written.
}
