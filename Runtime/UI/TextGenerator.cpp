/*
 * Runs text through TextLayoutPass for two kinds of user. TextGenerator::Populate lays a string
 * out inside a rectangle, searching for the largest fitting size when best fit is on, and leaves
 * vertices, characters and lines in its own arrays with y pointing up. TextMeshGenerator lays its
 * text out once, copies the result into a Mesh and answers cursor queries from the positions it
 * kept. GetTextMeshGenerator first settles the settings, then looks for an equal generator in the
 * shared cache and makes one only if none matches. The settings must be final before the lookup,
 * because digest, comparison and stored fields all use them.
 */
#include "Runtime/UI/TextGenerator.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A multiple of four, so cutting the vertices here keeps whole quads (16383 of them), and the
// index of each kept vertex fits 16 bits.
constexpr uint32_t kTextMeshMaxVertices = 65532;

// Anchors 0 to 8 run row by row, three columns each, so 5 gives column 2 (right). Anything else
// gives column 0.
int AnchorColumn(int anchor)
{
    return anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;
}

int TextGeneratorFrame()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Keeps the triangles of a list whose three indices lie below the vertex count: a line the
// height limit dropped leaves its entries behind in the lists.
void KeepTrianglesBelow(const dynamic_array<uint16_t>& indices, uint32_t vertexCount, std::vector<uint16_t>& out)
{
    out.clear();
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        if (indices[i] < vertexCount && indices[i + 1] < vertexCount && indices[i + 2] < vertexCount)
            out.insert(out.end(), {indices[i], indices[i + 1], indices[i + 2]});
}

// Swaps bytes 0 and 2 and keeps the other two: 0x80402010 becomes 0x80102040. Applying it twice
// gives the input back.
uint32_t SwapMeshRedBlue(uint32_t rgba)
{
    return (rgba & 0xFF00FF00u) | ((rgba & 0xFFu) << 16) | ((rgba >> 16) & 0xFFu);
}
} // namespace

// ---- TextGenerator

TextGenerator::TextGenerator()
    : vertices(kMemDynamicArray), characters(kMemDynamicArray), lines(kMemDynamicArray)
{
}

void TextGenerator::Populate(const char* utf8, Font* font, const Settings& s, uint32_t* error)
{
    if (error != nullptr)
        *error = 0;
    // Cleared first and set again only at the very end. A call without a font therefore returns
    // error 4 with valid false, while the arrays still hold what an earlier call left.
    valid = false;
    passCount = 0;
    if (font == nullptr)
    {
        if (error != nullptr)
            *error = 4;
        return;
    }
    if (utf8 == nullptr)
        utf8 = "";
    int minSize = s.minSize;
    // Raising the maximum to the minimum keeps the best-fit range from being reversed by the
    // settings.
    int maxSize = std::max(s.maxSize, minSize);
    const int alignment = AnchorColumn(s.anchor);
    const float width = float(s.extents.x * s.scaleFactor) + 0.0001f;
    const float height = float(s.extents.y * s.scaleFactor) + 0.0001f;
    const bool horizontalOverflow = s.horizontalOverflow == 1;
    const bool verticalOverflow = s.verticalOverflow == 1;
    const float widthLimit = horizontalOverflow ? FLT_MAX : width;
    const float heightLimit = verticalOverflow ? FLT_MAX : height;
    // With both overflows on, both limits are FLT_MAX and there is no boundary to fit a size to.
    const bool bestFit = s.bestFit && !(horizontalOverflow && verticalOverflow);

    int fontSize = s.fontSize;
    if (fontSize == 0 && font->IsDynamic())
        fontSize = font->GetFontSize();
    // Script values: sizes outside the int range or negative are refused by the clamps.
    auto scaled = [&](int value) {
        // Rounds down, so size 15 at scale 1.5 gives 22. A NaN fails both comparisons and comes
        // out as -1.0e9, so the conversion to int has a value in range.
        const double v = std::floor(double(value) * double(s.scaleFactor));
        return int(std::max(-1.0e9, std::min(v, double(kFontMaxDynamicSize))));
    };
    int size = scaled(fontSize);
    const int minS = scaled(minSize);
    const int maxS = scaled(maxSize);
    if (bestFit)
    {
        if (size < minS)
            size = minS;
        else if (size > maxS)
            size = maxS;
    }

    const UTF16String text(utf8, kMemUTF16String);
    // UTF-8 takes at least one byte for each UTF-16 unit, so the byte count is an upper bound on
    // the units when the vertex array is sized.
    const size_t byteLength = std::strlen(utf8);
    // The layout keeps this size in each pass, and the size being tried enters only through
    // sizeScale, q divided by ref.
    const int ref = size;
    int q = size, lo = minS, hi = maxS;
    uint32_t lookupFlags = 0;
    // A binary search for the largest size that fits, with one last pass at the size found. With a
    // range of 10 to 40 starting at 14: if 14 fits, 27 is tried next; if that does not fit, the
    // range is 14 to 26 and 20 follows. Without best fit the first pass is also the last.
    for (;;)
    {
        ResizeVertexArray(vertices, int(std::min<size_t>(byteLength, size_t(kTextMaxCharacters) + 1)));
        TextLayoutSettings settings;
        settings.color = s.color;
        settings.size = ref;
        settings.scaleFactor = s.scaleFactor;
        settings.wrapWidth = widthLimit;
        settings.maxHeight = heightLimit;
        settings.richText = s.richText;
        settings.fontStyle = s.fontStyle;
        settings.lineSpacing = s.lineSpacing;
        settings.alignment = alignment;
        settings.tabSize = 4;
        settings.pixelSnap = true;
        settings.pixelScale = 1.0f;
        settings.sizeScale = ref == 0 ? 1.0f : float(q) / float(ref);
        settings.deviceColorOrder = s.deviceColorOrder;
        settings.keepOutOfBounds = s.generateOutOfBounds;
        settings.alignByGeometry = s.alignByGeometry;
        TextLayoutPass pass(text, *font, settings, vertices);
        int flags = 0;
        // Generate is skipped when Prepare fails. That counts as not fitting, and flags stays 0.
        const bool fits = pass.Prepare() && pass.Generate(&flags);
        ++passCount;
        lookupFlags = uint32_t(flags);
        if (!bestFit || hi <= lo)
        {
            fontSizeUsedForBestFit = q;
            const Rectf rect = pass.GetTextRect();
            rectExtents = Vector2f(width, height);
            if (s.updateBounds)
            {
                if (horizontalOverflow)
                    rectExtents.x = FLT_MAX;
                if (verticalOverflow)
                    rectExtents.y = FLT_MAX;
            }
            // The layout's y grows downwards while the results grow upwards, so the offset is
            // added before the sign is changed: y 5 with offset 2 becomes -7. Characters, lines
            // and vertices all get the same treatment and have to stay in step.
            const Vector3f offset = ComputeAnchorOffset(rectExtents, rect, s.anchor, s.pivot, true);
            const dynamic_array<Vector2f>& cursor = pass.GetCursorPositions();
            const dynamic_array<float>& advance = pass.GetAdvances();
            characters.resize_uninitialized(cursor.size());
            for (size_t i = 0; i < cursor.size(); ++i)
                characters[i] = UICharInfo{Vector2f(cursor[i].x + offset.x, -(cursor[i].y + offset.y)), advance[i]};
            const dynamic_array<UILineInfo>& passLines = pass.GetLines();
            lines.resize_uninitialized(passLines.size());
            for (size_t i = 0; i < passLines.size(); ++i)
            {
                lines[i] = passLines[i];
                lines[i].topY = -(passLines[i].topY + offset.y);
            }
            vertexCount = pass.GetVertexCount();
            // The array was sized by the upper bound, so it is cut to what the pass wrote before
            // the vertices are moved.
            vertices.resize_uninitialized(size_t(vertexCount));
            for (UIVertex& v : vertices)
            {
                v.position.x += offset.x;
                v.position.y = -(v.position.y + offset.y);
            }
            break;
        }
        if (fits)
            lo = q;
        else
            hi = q - 1;
        // Rounding up is what ends the search: with lo 20 and hi 21, rounding down would try 20
        // again without end. If the minimum 10 itself fails, hi becomes 9 and q comes out as 10
        // again, so the last pass uses the minimum.
        q = (lo + hi + 1) / 2;
    }
    // Each pass overwrites lookupFlags, so the caller gets the flags of the final pass and not
    // those of sizes tried on the way.
    if (error != nullptr)
        *error |= lookupFlags;
    valid = true;
}

// ---- TextMeshGenerator

namespace
{
// The cache holds generators as void pointers, each with its destroy function. The address of this
// one also serves as the type mark that GetTextMeshGenerator checks before its cast.
void DestroyTextMeshGenerator(void* generator)
{
    NIMBO_DELETE(static_cast<TextMeshGenerator*>(generator), kMemFont);
}

// FNV-1a over the text and the settings a match needs equal (not the anchor and alignment,
// which anchor 9 matches whatever they are); floats by their bits, so equal values agree.
uint32_t TextMeshKeyDigest(const UTF16String& text, int32_t font, const TextMeshGeneratorSettings& s)
{
    uint32_t h = 2166136261u;
    auto mix = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i)
        {
            h ^= (v >> (8 * i)) & 0xFFu;
            h *= 16777619u;
        }
    };
    auto bits = [](float f) {
        if (f == 0.0f)
            return 0u; // -0 and 0 compare equal
        uint32_t u;
        std::memcpy(&u, &f, sizeof(u));
        return u;
    };
    mix(uint32_t(font));
    mix(bits(s.wrapWidth));
    mix(bits(s.tabSize));
    mix(bits(s.lineSpacing));
    mix(uint32_t(s.fontSize));
    mix(bits(s.pixelScale));
    mix(uint32_t(s.fontStyle));
    // The two booleans take separate bits, so swapping their values changes the digest.
    mix(uint32_t(s.richText) | (uint32_t(s.pixelCorrect) << 1));
    mix(s.color);
    const uint16_t* units = text.GetData();
    for (size_t i = 0; i < text.GetLength(); ++i)
    {
        h ^= units[i];
        h *= 16777619u;
    }
    return h;
}

Font* BuiltinTextFont()
{
    // The instance ID is kept instead of the pointer, so a font destroyed in the meantime is
    // fetched again rather than used through a stale pointer.
    static InstanceID s_Builtin = 0;
    if (auto* known = dynamic_cast<Font*>(Object::IDToPointer(s_Builtin)))
        return known;
    auto* font = static_cast<Font*>(GetBuiltinResource(*TypeOf<Font>(), "Arial.ttf"));
    s_Builtin = font != nullptr ? font->GetInstanceID() : 0;
    return font;
}
} // namespace

TextMeshGenerator::~TextMeshGenerator()
{
    // The engine's clean-up destroys every live object, the generators' meshes among them, before
    // the text module lets its generators go.
    if (mesh != nullptr && Object::IDToPointer(meshID) == mesh)
        DeleteObjectImmediate(mesh);
}

void TextMeshGenerator::Generate()
{
    Font* f = dynamic_cast<Font*>(Object::IDToPointer(font));
    // The font is held by ID and may be gone by now. The generator then keeps no mesh and no
    // cursor positions, a case the cursor functions allow for.
    if (f == nullptr)
        return;
    const int length = int(std::min<size_t>(text.GetLength(), size_t(kTextMaxCharacters) + 1));
    // Zeroed: the mesh takes every entry, and the pass writes none for the characters it shows
    // nothing for (spaces, line breaks, the spare quad), which would carry stale heap bytes.
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize(size_t(length) * 4 + 4, true);
    TextLayoutSettings settings;
    settings.color = color;
    settings.size = fontSize;
    settings.scaleFactor = 1.0f;
    settings.wrapWidth = wrapWidth;
    settings.maxHeight = FLT_MAX;
    settings.richText = richText;
    settings.fontStyle = fontStyle;
    settings.lineSpacing = lineSpacing;
    settings.alignment = alignment;
    // The clamp comes before the conversion because turning a float outside the int range into an
    // int is undefined.
    settings.tabSize = int(std::max(-1.0e6f, std::min(tabSize, 1.0e6f)));
    settings.pixelSnap = pixelCorrect;
    settings.pixelScale = pixelScale;
    settings.sizeScale = 1.0f;
    settings.deviceColorOrder = true;
    TextLayoutPass pass(text, *f, settings, vertices);
    pass.Prepare();
    // Material 0's indices go to a buffer the pass does not own: the stack for short texts.
    const size_t indexCount = size_t(pass.GetCharacterLimit()) * 6;
    uint16_t stackIndices[1000];
    dynamic_array<uint16_t> heapIndices(kMemTempAlloc);
    uint16_t* buffer = stackIndices;
    // The stack array holds 1000 indices. 166 characters need 996 and stay on it; 167 need 1002
    // and go to the heap.
    if (indexCount * sizeof(uint16_t) >= sizeof(stackIndices))
    {
        heapIndices.resize_uninitialized(indexCount);
        buffer = heapIndices.data();
    }
    dynamic_array<uint16_t>& list = pass.GetIndices(0);
    list.assign_external(buffer, buffer + indexCount);
    // The list is emptied but keeps the lent buffer as storage, so the pass fills it from the
    // start.
    list.resize_uninitialized(0);
    pass.Generate(nullptr);
    // Has to be set before BuildMesh, which takes the mesh's bounds from it.
    rect = pass.GetTextRect();
    BuildMesh(pass, vertices);
    // The buffers are declared after the pass and so are destroyed before it. The list has to let
    // go of them here, or the pass would be left holding memory that is gone.
    list.clear_dealloc();
}

void TextMeshGenerator::BuildMesh(const TextLayoutPass& pass, const dynamic_array<UIVertex>& vertices)
{
    if (mesh == nullptr)
    {
        mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        if (mesh == nullptr)
            return;
        // The destructor compares the object found under this ID with the pointer, so it does not
        // delete a mesh that was already destroyed elsewhere.
        meshID = mesh->GetInstanceID();
        mesh->Reset();
        mesh->AwakeFromLoad(kDidLoadFromCode);
        mesh->SetHideFlags(61);
    }
    else
        mesh->Clear(true);

    // Vertices past the write position were never written (a line the height limit dropped).
    const uint32_t n = uint32_t(std::min<size_t>(std::min<size_t>(vertices.size(), size_t(pass.GetVertexCount())),
                                                 kTextMeshMaxVertices));
    const uint32_t channels =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    mesh->ResizeVertices(n, channels, 0, kDefaultVertexChannelFormats, mesh->GetStreamsLayout());
    VertexData& data = mesh->GetVertexData();
    std::vector<ColorRGBA32> colors(n);
    const bool bgra = GetGraphicsCaps().vertexColorsBGRA;
    // The vertex data may interleave its channels, so each element is copied at the channel's own
    // stride and not as one block.
    if (uint8_t* p = data.GetChannelDataPtr(kShaderChannelVertex))
    {
        const uint32_t stride = data.GetChannelStride(kShaderChannelVertex);
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(p + size_t(i) * stride, &vertices[i].position, sizeof(Vector3f));
    }
    if (uint8_t* p = data.GetChannelDataPtr(kShaderChannelTexCoord0))
    {
        const uint32_t stride = data.GetChannelStride(kShaderChannelTexCoord0);
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(p + size_t(i) * stride, &vertices[i].uv0, sizeof(Vector2f));
    }
    // The pass wrote device order; the mesh converts (and marks) the colours itself.
    for (uint32_t i = 0; i < n; ++i)
        colors[i] = bgra ? ColorRGBA32::FromUInt32(SwapMeshRedBlue(vertices[i].color.GetUInt32())) : vertices[i].color;
    if (n != 0)
        mesh->SetColors32(colors.data(), n);

    // One submesh for each material. A material without indices is skipped below but keeps its
    // slot, so submesh numbers still equal material numbers.
    mesh->SetSubMeshCount(pass.GetMaterialCount(), false);
    std::vector<uint16_t> triangles;
    for (int i = 0; i < pass.GetMaterialCount(); ++i)
    {
        const dynamic_array<uint16_t>& list = pass.GetIndices(i);
        if (list.empty())
            continue;
        KeepTrianglesBelow(list, n, triangles);
        mesh->SetIndices(triangles.data(), uint32_t(triangles.size()), i, kPrimitiveTriangles, false);
    }
    // An AABB takes a centre and half sizes: x 2 with width 6 gives centre 5 and half size 3,
    // covering 2 to 8. The text is flat, so the depth is 0.
    mesh->SetBounds(AABB(Vector3f((2.0f * rect.x + rect.width) / 2.0f, (2.0f * rect.y + rect.height) / 2.0f, 0.0f),
                         Vector3f(rect.width / 2.0f, rect.height / 2.0f, 0.0f)));
    mesh->SetChannelsDirty(channels, true);
    // Copied because the pass ends with Generate, while the cursor functions are called later.
    cursorPositions.assign(pass.GetCursorPositions().begin(), pass.GetCursorPositions().end());
}

// Gives the shift that places the laid-out text in r. The column picks the left edge, middle or
// right edge of r, and the row also takes the text's height into account: height 20 centred in 100
// starting at 0 gives y 40. An anchor outside 0 to 8 gives no shift.
Vector2f TextMeshGenerator::GetRawTextOffset(const Rectf& r) const
{
    float x, y;
    switch (anchor)
    {
        case 0: case 3: case 6: x = r.x; break;
        case 1: case 4: case 7: x = r.x + r.width / 2.0f; break;
        case 2: case 5: case 8: x = r.x + r.width; break;
        default: return Vector2f(0.0f, 0.0f);
    }
    if (anchor <= 2)
        y = r.y;
    else if (anchor <= 5)
        y = (r.y + r.height + r.y - rect.height) / 2.0f;
    else
        y = r.y + r.height - rect.height;
    if (pixelCorrect)
    {
        // Rounds to the nearest whole number with halves going up, so 2.5 becomes 3 and -2.5
        // becomes -2.
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& r, int index) const
{
    // This also keeps the last-entry clamp below from producing index -1.
    if (cursorPositions.empty())
        return GetRawTextOffset(r);
    int64_t i = std::max<int64_t>(0, std::min<int64_t>(index, int64_t(text.GetLength())));
    // Four vertices a character, counted in 16 bits: index 16382 needs 65532 and passes, 16383
    // would need 65536. The clamp after this one holds the index inside the recorded positions
    // either way.
    if (i * 4 + 4 > 65535)
        i = kTextMaxCharacters;
    i = std::min<int64_t>(i, int64_t(cursorPositions.size()) - 1);
    const Vector2f offset = GetRawTextOffset(r);
    return Vector2f(cursorPositions[size_t(i)].x + offset.x, cursorPositions[size_t(i)].y + offset.y);
}

// A binary search over the cursor positions, which has to find them ordered by line and then from
// left to right. The point is first moved into the text's own space with the offset that
// GetCursorPosition adds.
int TextMeshGenerator::GetCursorIndexAtPosition(const Rectf& r, const Vector2f& p) const
{
    const Vector2f offset = GetRawTextOffset(r);
    const float lx = p.x - offset.x;
    const float ly = p.y - offset.y;
    float lineHeight = 0.0f;
    if (const Font* f = dynamic_cast<Font*>(Object::IDToPointer(font)))
    {
        lineHeight = f->GetLineSpacing();
        // The font's spacing belongs to its own size, so it is scaled by the ratio of the two
        // sizes. A fontSize of 0 means the font's own size, and the spacing is used as it is.
        if (fontSize != 0 && f->GetFontSize() != 0)
            lineHeight = lineHeight * float(std::min(fontSize, kFontMaxDynamicSize)) / float(f->GetFontSize());
    }
    if (pixelCorrect)
        lineHeight = std::floor(lineHeight + 0.5f);
    const int count = int(cursorPositions.size());
    int lo = 0, hi = count - 1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const Vector2f c = cursorPositions[size_t(mid)];
        // A cursor's y is the top of its line. With line height 20 and ly 25, a cursor at 0 is on
        // an earlier line, one at 20 is on the right line and one at 40 is on a later line.
        if (c.y <= ly - lineHeight)
            lo = mid + 1;
        else if (c.y > ly)
            hi = mid - 1;
        else
        {
            const Vector2f next = cursorPositions[size_t(mid + 1 < count ? mid + 1 : mid)];
            // A cursor owns the span between the midpoints to its neighbours: with cursors at 0,
            // 10 and 20, the one at 10 takes x from 5 to 15. At the end of a line the far value
            // 10000 takes the neighbour's place, and -10000 does so at the start, so points beside
            // the line still find its outer cursors.
            const float nx = next.y == c.y ? next.x : 10000.0f;
            if ((c.x + nx) / 2.0f < lx)
            {
                lo = mid + 1;
                continue;
            }
            const Vector2f prev = cursorPositions[size_t(mid > 0 ? mid - 1 : 0)];
            const float px = prev.y == c.y ? prev.x : -10000.0f;
            if ((px + c.x) / 2.0f <= lx)
                return mid;
            hi = mid - 1;
        }
    }
    // Reached when no cursor claimed the point. A point before the first position, or an empty
    // list, gives 0, and one past the last gives the last index.
    return hi < 0 ? 0 : hi;
}

TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, Font* font, const TextMeshGeneratorSettings& in)
{
    if (font == nullptr)
        font = BuiltinTextFont();
    if (font == nullptr)
        return nullptr;
    TextMeshGeneratorSettings s = in;
    bool droppedOverride = false;
    if (!font->IsDynamic())
    {
        // Only a font that is not dynamic drops the overrides. The warning waits until the cache
        // has missed, so asking again for a cached text does not repeat it.
        droppedOverride = s.fontSize != 0 || s.fontStyle != 0;
        s.fontSize = 0;
        s.fontStyle = 0;
    }
    else
        s.fontSize = std::min(s.fontSize, kFontMaxDynamicSize);
    // Alignment 3 follows the anchor: anchor 5 gives alignment 2. Settling it before the lookup
    // lets such a request share a generator with one that asked for 2 directly.
    if (s.alignment == 3 && s.anchor >= 0 && s.anchor <= 8)
        s.alignment = AnchorColumn(s.anchor);

    const int32_t fontID = font->GetInstanceID();
    const uint32_t digest = TextMeshKeyDigest(text, fontID, s);
    const int frame = TextGeneratorFrame();
    dynamic_array<TextGeneratorCacheEntry>& cache = GetTextGeneratorCache();
    for (TextGeneratorCacheEntry& entry : cache)
    {
        // The digest rules out most entries cheaply, but equal digests prove nothing, so each
        // setting and the text are still compared below. The destroy function has to match before
        // the cast, since the cache can hold generators of another type.
        if (entry.keyDigest != digest || entry.destroy != &DestroyTextMeshGenerator)
            continue;
        auto* g = static_cast<TextMeshGenerator*>(entry.generator);
        if (g->font != fontID || g->wrapWidth != s.wrapWidth || g->tabSize != s.tabSize ||
            g->lineSpacing != s.lineSpacing || g->fontSize != s.fontSize || g->pixelScale != s.pixelScale ||
            g->fontStyle != s.fontStyle || g->richText != s.richText || g->pixelCorrect != s.pixelCorrect ||
            g->color != s.color)
            continue;
        // A request with anchor 9 accepts a generator made for any anchor and alignment.
        if (s.anchor != 9 && (g->anchor != s.anchor || g->alignment != s.alignment))
            continue;
        if (g->text.GetLength() != text.GetLength() ||
            (text.GetLength() != 0 &&
             std::memcmp(g->text.GetData(), text.GetData(), text.GetLength() * sizeof(uint16_t)) != 0))
            continue;
        // Both stamps are renewed, the generator's and the cache entry's, so that they stay equal
        // on a hit as they are on creation.
        g->lastUsedFrame = frame;
        entry.lastUsedFrame = frame;
        return g;
    }

    if (droppedOverride)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    auto* g = NIMBO_NEW(TextMeshGenerator, kMemFont);
    g->font = fontID;
    // Anchor 9 is a wildcard for lookups only, so a new generator stores 0 instead.
    g->anchor = s.anchor == 9 ? 0 : s.anchor;
    g->alignment = s.alignment;
    g->wrapWidth = s.wrapWidth;
    g->tabSize = s.tabSize;
    g->lineSpacing = s.lineSpacing;
    g->richText = s.richText;
    g->pixelCorrect = s.pixelCorrect;
    g->color = s.color;
    g->pixelScale = s.pixelScale;
    g->fontSize = s.fontSize;
    g->fontStyle = s.fontStyle;
    g->text = text;
    // Generate reads the fields set above, so they all have to be filled in first.
    g->Generate();
    g->lastUsedFrame = frame;
    // The cache entry carries the destroy function, so whoever removes the entry can release the
    // generator. Callers get a plain pointer and must not delete it.
    cache.push_back(TextGeneratorCacheEntry{g, frame, &DestroyTextMeshGenerator, digest});
    return g;
}
