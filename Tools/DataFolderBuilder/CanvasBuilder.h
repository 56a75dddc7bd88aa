#pragma once
// The canvases a data folder's "level0" holds: each on a root or further game object, whose
// Transform becomes a RectTransform, with every stored field of the Canvas, the camera of a
// camera-space canvas by root index, and an optional CanvasGroup, written through the
// components' own Transfer.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

class GameObject;
class SerializedFileBuilder;

struct DataFolderCanvas
{
    int32_t root = 0;
    // Not negative: the further game object (of the description's gameObjects) instead.
    int32_t gameObject = -1;
    bool enabled = true;
    // The Canvas's stored fields; the defaults are a new canvas's.
    int32_t renderMode = 2;
    // The root whose Camera is the canvas's camera (-1: none).
    int32_t cameraRoot = -1;
    float planeDistance = 100.0f;
    bool pixelPerfect = false;
    bool receivesEvents = true;
    bool overrideSorting = false;
    bool overridePixelPerfect = false;
    float sortingBucketNormalizedSize = 0.0f;
    int32_t sortingLayerID = 0;
    int16_t sortingOrder = 0;
    int8_t targetDisplay = 0;
    // A CanvasGroup beside the canvas, with its stored fields.
    bool group = false;
    float groupAlpha = 1.0f;
    bool groupInteractable = true;
    bool groupBlocksRaycasts = true;
    bool groupIgnoreParentGroups = false;
};

// Adds the components (each owner inactive while it gets them, so building wakes nothing) and
// writes them into the level from local id `next` on; the RectTransform takes the Transform's
// entry. False, with the message in error, when one names an owner or camera that is not there.
bool AddLevelCanvases(const std::vector<DataFolderCanvas>& canvases, const std::vector<GameObject*>& roots,
                      const std::vector<GameObject*>& further, SerializedFileBuilder& level, int64_t& next,
                      core::string* error);
