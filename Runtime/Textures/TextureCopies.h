#pragma once
// Texture contents copied on the device (whole textures, one element at one mip, or a
// rectangle of one), after argument checks with fixed messages, with the CPU ("readable") copy
// of the pixels kept in step where both textures have one. True when the device copy was
// issued. Main thread, through the current device.
class Texture;

bool CopyTexture(Texture* source, Texture* destination);
bool CopyTextureElement(Texture* source, int sourceElement, int sourceMip, Texture* destination,
                        int destinationElement, int destinationMip);
bool CopyTextureRegion(Texture* source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
                       int height, Texture* destination, int destinationElement, int destinationMip, int destinationX,
                       int destinationY);

bool ValidateCopyTextureElements(Texture* source, Texture* destination, int sourceElement, int sourceMip,
                                 int destinationElement, int destinationMip);
