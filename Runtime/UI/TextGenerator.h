#pragma once
// The two owners of the text layout pass. TextGenerator lays text out inside a rectangle for the
// canvas UI (best-fit sizing, overflow modes, a pivot) and keeps the vertices, characters and
// lines scripts read. TextMeshGenerator is the cached mesh of one text and its settings for text
// meshes, GUI text and the immediate-mode GUI; the text module purges the unused ones once a
// frame. Main thread only.
#include "Runtime/Core/Containers/UTF16String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/UI/TextLayoutPass.h"

#include <cstdint>

class Font;
class Mesh;

class TextGenerator
{
public:
    TextGenerator();

    struct Settings
    {
        uint32_t color = 0xFFFFFFFFu;
        int fontSize = 0;
        float scaleFactor = 1.0f;
        float lineSpacing = 1.0f;
        int fontStyle = 0;
        bool richText = false;
        bool bestFit = false;
        int minSize = 0;
        int maxSize = 0;
        int verticalOverflow = 0;   // 0 truncate, 1 overflow
        int horizontalOverflow = 0; // 0 wrap, 1 overflow
        bool updateBounds = false;
        int anchor = 0;
        Vector2f extents{0.0f, 0.0f};
        Vector2f pivot{0.5f, 0.5f};
        bool deviceColorOrder = false;
        bool generateOutOfBounds = false;
        bool alignByGeometry = false;
    };
    // A null font sets error bit 4 and keeps the previous results (the generator is then not valid).
    void Populate(const char* utf8, Font* font, const Settings& settings, uint32_t* error);

    dynamic_array<UIVertex> vertices;
    dynamic_array<UICharInfo> characters;
    dynamic_array<UILineInfo> lines;
    bool valid = false;
    Vector2f rectExtents{0.0f, 0.0f};
    int32_t vertexCount = 0;
    int32_t fontSizeUsedForBestFit = 0;
    // Layout passes the last populate ran, for tests and benchmarks.
    int32_t passCount = 0;
};

struct TextMeshGeneratorSettings
{
    int anchor = 0; // 9 matches any anchor and alignment
    int alignment = 0; // 3: the anchor's column
    float wrapWidth = 0.0f;
    float tabSize = 4.0f;
    float lineSpacing = 1.0f;
    bool richText = false;
    bool pixelCorrect = false;
    uint32_t color = 0xFFFFFFFFu;
    float pixelScale = 1.0f;
    int fontSize = 0;
    int fontStyle = 0;
};

class TextMeshGenerator
{
public:
    ~TextMeshGenerator();

    void Generate();
    void BuildMesh(const TextLayoutPass& pass, const dynamic_array<UIVertex>& vertices);
    Vector2f GetRawTextOffset(const Rectf& screenRect) const;
    Vector2f GetCursorPosition(const Rectf& screenRect, int index) const;
    int GetCursorIndexAtPosition(const Rectf& screenRect, const Vector2f& position) const;

    Mesh* mesh = nullptr;
    int32_t meshID = 0; // the mesh's instance id, to know whether it still lives
    int32_t font = 0; // instance id
    Rectf rect{0.0f, 0.0f, 0.0f, 0.0f};
    int anchor = 0;
    bool pixelCorrect = false;
    float wrapWidth = 0.0f;
    int alignment = 0;
    float lineSpacing = 1.0f;
    float tabSize = 4.0f;
    bool richText = false;
    int fontSize = 0;
    float pixelScale = 1.0f;
    int fontStyle = 0;
    uint32_t color = 0xFFFFFFFFu;
    UTF16String text{kMemUTF16String};
    dynamic_array<Vector2f> cursorPositions{kMemDynamicArray};
    int32_t lastUsedFrame = 0;
};

// The cached generator of the text and settings (built on first request); a null font takes the
// built-in "Arial.ttf". Null when there is no font at all.
TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, Font* font, const TextMeshGeneratorSettings& settings);
