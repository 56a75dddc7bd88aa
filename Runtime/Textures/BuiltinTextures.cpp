/*
 * Makes the engine's built-in textures once and hands them out by role, dimension, property name
 * or object name. The results live in one shared state: CreateBuiltinTextures fills its texture
 * slots through small per-pixel functions, derives the default ids and entries from them, and last
 * binds them to the device's built-in properties. A texture that the device does not support, or
 * that fails to initialise, leaves a null slot, which the lookups report as null or an empty id.
 * DestroyBuiltinTextures deletes the textures and resets the state, after which they can be
 * created again.
 */
#include "Runtime/Textures/BuiltinTextures.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Loading/LevelGameManagers.h"
#include "Runtime/Textures/AttenuationCurve.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureArrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The built-ins in creation order; the names are the objects' names.
#define BUILTIN_TEXTURE_LIST(X)                                                                              \
    X(NormalMap, "NimboNormalMap")                                                                           \
    X(White, "NimboWhite")                                                                                   \
    X(Black, "NimboBlack")                                                                                   \
    X(RandomRotation, "NimboRandomRotation")                                                                 \
    X(Red, "NimboRed")                                                                                       \
    X(Grey, "NimboGrey")                                                                                     \
    X(GrayscaleRamp, "NimboGrayscaleRamp")                                                                   \
    X(Halo, "NimboHalo")                                                                                     \
    X(Attenuation, "NimboAttenuation")                                                                       \
    X(BlackCube, "NimboBlackCube")                                                                           \
    X(Default2D, "NimboDefault2D")                                                                           \
    X(Default3D, "NimboDefault3D")                                                                           \
    X(Default2DArray, "NimboDefault2DArray")                                                                 \
    X(DefaultCubeArray, "NimboDefaultCubeArray")                                                             \
    X(DefaultCube, "NimboDefaultCube")                                                                       \
    X(DitherMask2D, "NimboDitherMask2D")                                                                     \
    X(DitherMask3D, "NimboDitherMask3D")                                                                     \
    X(NHxRoughness, "NimboNHxRoughness")

// The values index both kBuiltinNames and BuiltinState::textures. Enum and names expand from the
// same list, so an entry added there keeps them in step.
enum BuiltinTexture
{
#define BUILTIN_ENUM(id, name) kBuiltin##id,
    BUILTIN_TEXTURE_LIST(BUILTIN_ENUM)
#undef BUILTIN_ENUM
        kBuiltinCount
};

constexpr const char* kBuiltinNames[] = {
#define BUILTIN_NAME(id, name) name,
    BUILTIN_TEXTURE_LIST(BUILTIN_NAME)
#undef BUILTIN_NAME
};
static_assert(sizeof(kBuiltinNames) / sizeof(kBuiltinNames[0]) == kBuiltinCount);

// Which built-in each of the device's 20 built-in texture properties shows.
constexpr BuiltinTexture kPropertyBindings[] = {
    kBuiltinWhite,         kBuiltinBlack,        kBuiltinRed,          kBuiltinGrey,           kBuiltinGrey,
    kBuiltinGrayscaleRamp, kBuiltinGrayscaleRamp, kBuiltinNormalMap,   kBuiltinBlackCube,      kBuiltinBlack,
    kBuiltinBlack,         kBuiltinBlack,        kBuiltinBlack,        kBuiltinBlack,          kBuiltinBlack,
    kBuiltinDitherMask3D,  kBuiltinDitherMask2D, kBuiltinRandomRotation, kBuiltinNHxRoughness, kBuiltinBlackCube,
};
// The binding loops, namedIds and namedEntries use a plain 20, so a change to the table's length
// must be made in those places too.
static_assert(sizeof(kPropertyBindings) / sizeof(kPropertyBindings[0]) == 20);
// BindBuiltinTextureProperties casts indices 0 to 19 to BuiltinShaderTextureParam, which is valid
// only if the device has that many.
static_assert(kShaderTexCount >= 20);

constexpr int kHideAndDontSave = 61;
// The same bits as kHideAndDontSave plus bit 64: 61 + 64 = 125.
constexpr int kBuiltinHideFlags = 125;
// Bounds the tables indexed by texture dimension; the kTexDim values used as indices below must be
// less than this.
constexpr int kDimensionCount = 7;

// Marsaglia's xorshift generator with 128 bits of state. The seeds are fixed, so each new instance
// yields the same sequence and the random texture has the same pixels on every creation.
struct Xorshift128
{
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1900727103u;

    uint32_t Next()
    {
        // On the first call x is 0, so t is 0 and the result is just w ^ (w >> 19). The state may
        // hold some zero words, but all four at zero would yield zeros for ever.
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};

// Everything creation produces. The raw texture pointers are deleted in DestroyBuiltinTextures,
// not by a destructor, so assigning a fresh BuiltinState without deleting them first would leak
// the objects.
struct BuiltinState
{
    Texture* textures[kBuiltinCount] = {};
    TextureID defaultIDs[kDimensionCount];
    TexturePropertyEntry defaultEntries[kDimensionCount];
    // The textures shaders name as property defaults, by the name's property id.
    int32_t namedIds[20] = {};
    // Parallel to namedIds: entry i belongs to the property id at i.
    TexturePropertyEntry namedEntries[20];
    bool created = false;
    // Kept in the state so that a reset also restarts the sequence.
    Xorshift128 random;
};

BuiltinState& State()
{
    // Built on first use, so a caller does not depend on the order in which static objects are
    // initialised.
    static BuiltinState s_State;
    return s_State;
}

// The C functions on single-precision arguments widened to double, rounded back.
float Cos(float value)
{
    return float(std::cos(double(value)));
}
float Sin(float value)
{
    return float(std::sin(double(value)));
}
float Log(float value)
{
    return float(std::log(double(value)));
}
float Pow(float base, float exponent)
{
    return float(std::pow(double(base), double(exponent)));
}

// Expects 0 to 1. The cast truncates, so adding 0.5 rounds to nearest: 0.5 gives 32767.5 + 0.5 =
// 32768, and 1 gives 65535.5, cut to 65535. A value noticeably above 1 would not fit the type.
uint16_t ToR16(float value)
{
    return uint16_t(value * 65535.0f + 0.5f);
}
uint8_t ToAlpha8(float value)
{
    return uint8_t(value * 255.0f + 0.5f);
}

// Stores a random 2D rotation matrix, row by row as cos, -sin, sin, cos, with each term moved from
// -1..1 to 0..1. A quarter turn gives 0.5, 0, 1, 0.5 before the conversion to bytes. Each call
// draws one number from the shared generator, so the picture depends on the order in which the
// pixels are visited.
void RandomRotationPixel(Texture2D*, ColorRGBA32* out, int, int, int, int)
{
    const uint32_t w = State().random.Next();
    // The low 23 bits times 2^-23 fit a float's mantissa exactly and give a value from 0 up to,
    // but not including, 1, so a full turn never repeats angle 0.
    const float r = float(w & 0x7FFFFFu) * (1.0f / 8388608.0f);
    const float angle = r * 6.2831855f;
    const float c = Cos(angle);
    const float s = Sin(angle);
    const uint8_t red = NormalizedToByte(0.5f * c + 0.5f);
    *out = ColorRGBA32(red, NormalizedToByte(0.5f - 0.5f * s), NormalizedToByte(0.5f * s + 0.5f), red);
}

// A round spot that falls off with the squared distance from the centre. Both sides must be at
// least 2, or the halves used as divisors are 0.
void HaloPixel(Texture2D*, uint8_t* out, int x, int y, int width, int height)
{
    const int hw = width / 2;
    const int hh = height / 2;
    // The half-texel offset makes the spot symmetric: at width 64, columns 31 and 32 give
    // -0.015625 and +0.015625.
    const float u = (float(x - hw) + 0.5f) / float(hw);
    const float v = (float(y - hh) + 0.5f) / float(hh);
    // In the corners the squared distance reaches about 1.94; without the limit, 1 - d would be
    // negative and could not be stored in a byte.
    const float d = std::min(u * u + v * v, 1.0f);
    *out = uint8_t(255.0f * (1.0f - d) + 0.5f);
}

// Shared by the 16-bit and 8-bit versions, so both sample the same curve. The argument runs from 0
// to (width - 1) / width and never reaches 1, for example 1023/1024 in the last column.
float AttenuationValue(int x, int width)
{
    return AttenuationCurve(float(x) / float(width));
}
void AttenuationPixel16(Texture2D*, uint16_t* out, int x, int, int width, int)
{
    *out = ToR16(AttenuationValue(x, width));
}
void AttenuationPixel8(Texture2D*, uint8_t* out, int x, int, int width, int)
{
    *out = ToAlpha8(AttenuationValue(x, width));
}

// One texel of a specular lookup: x is the cosine-like input raised to a power, y selects the
// power n, and the result is scaled by (n + 2) / 2pi and gamma encoded. The width must be above 1,
// because width - 1 is a divisor.
float NHxRoughnessValue(int x, int y, int width, int height)
{
    // Subtracting only half a row keeps r below 1: the last of 64 rows gives 63 / 63.5, about
    // 0.992.
    const float r = float(y) / (float(height) - 0.5f);
    // Keeps s between 0.03 and 0.998. The logarithm below is therefore finite and never 0, which
    // the division for k relies on.
    const float s = 0.968f * (1.0f - r) + 0.03f;
    const float k = 10.0f / (Log(s) / 0.6931472f);
    // The power falls steeply from row to row: about 3 million in row 0, where s is 0.998, and
    // about 1.1 in row 63, where s is about 0.038.
    const float n = k * k * 0.25f;
    const float t = float(x) / float(width - 1);
    const float p = Pow(Pow(t, 0.25f), n);
    float v = p * (n + 2.0f) / 6.2831855f;
    // The scale (n + 2) / 2pi is far above 1 for large powers, so the peak is cut to 1 after the
    // division; the stored formats cannot hold more.
    v = std::clamp(v / GammaToLinearSpace(16.0f), 0.0f, 1.0f);
    float value = LinearToGammaSpace(v);
    // In the last column t is 1 and the power has no effect, so the narrowest rows would keep a
    // full peak. This fades them out: with 64 rows it applies to rows 0 to 3, with factors 0,
    // 0.31, 0.63 and 0.94.
    if (x == width - 1 && r <= 0.05f)
        value = value * r / 0.05f;
    return value;
}
void NHxRoughnessPixel16(Texture2D*, uint16_t* out, int x, int y, int width, int height)
{
    *out = ToR16(NHxRoughnessValue(x, y, width, height));
}
void NHxRoughnessPixel8(Texture2D*, uint8_t* out, int x, int y, int width, int height)
{
    *out = ToAlpha8(NHxRoughnessValue(x, y, width, height));
}

// The column number is the value of all four channels, so the ramp is complete and does not wrap
// only at a width of 256.
void GrayscaleRampPixel(Texture2D*, ColorRGBA32* out, int x, int, int, int)
{
    *out = ColorRGBA32(uint8_t(x), uint8_t(x), uint8_t(x), uint8_t(x));
}

// The colour is a template argument, so each colour becomes a separate plain function that fits
// the pixel callback type without carrying data.
template <uint8_t R, uint8_t G, uint8_t B, uint8_t A>
void ConstantPixel(Texture2D*, ColorRGBA32* out, int, int, int, int)
{
    *out = ColorRGBA32(R, G, B, A);
}

// Creates a texture and has the callback write each texel of level 0. Pixel must be as large as
// one texel of the format (4 bytes for RGBA32, 2 for R16, 1 for Alpha8); nothing checks this, and
// a wrong pairing would write outside the rows. Returns null if the texture cannot be initialised.
template <typename Pixel, typename Function>
Texture2D* CreateFilled2D(const char* name, int width, int height, int32_t format, Function pixel, int colorSpace,
                          bool mipmap, bool upload)
{
    Texture2D* texture = CreateTexture2DObject(kDidLoadFromCode, kMemTexture);
    texture->SetHideFlags(kBuiltinHideFlags);
    if (!texture->InitTexture(width, height, format, mipmap ? kTextureCreateMipMaps : 0, 1, -1, 0))
    {
        // The object was already produced and registered, so it has to be deleted here; the caller
        // gets no pointer to it.
        DeleteObjectImmediate(texture);
        return nullptr;
    }
    texture->SetStoredColorSpace(colorSpace);
    if (name != nullptr)
        texture->SetName(name);
    texture->SetAnisoLevel(0);
    texture->MakeDataUnique();
    // Level 0 of image 0, rows packed; the image layer has no view of every format (R16).
    Pixel* texels = reinterpret_cast<Pixel*>(texture->GetTextureData()->GetData());
    // Row by row with x running fastest, the order on which the random texture's contents depend.
    // At width 16, the texel at x 3, y 2 is number 2 * 16 + 3 = 35.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixel(texture, texels + size_t(y) * size_t(width) + size_t(x), x, y, width, height);
    // A caller that still wants to change sampler settings passes false and uploads by itself, as
    // the dither mask does.
    if (upload)
    {
        // The loops wrote level 0 only. Of the built-ins just kBuiltinRed has mips and takes the
        // first branch.
        if (mipmap)
            texture->UpdateImageData();
        else
            texture->UpdateImageDataDontTouchMipmap();
    }
    return texture;
}

// Produces and wakes an object that has no pixels yet. The caller must still give it a size and
// format, and delete it if that fails.
template <typename T>
T* CreateHiddenObject(const char* name)
{
    T* texture = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    texture->AwakeFromLoad(kDidLoadFromCode);
    texture->SetHideFlags(kHideAndDontSave);
    texture->SetName(name);
    return texture;
}

void FillBytes(uint8_t* data, size_t size, const ColorRGBA32& color)
{
    // Writes whole 4-byte pixels only: a size of 10 fills 8 bytes and leaves the last 2 as they
    // were, and a size below 4 writes nothing.
    for (size_t i = 0; i + 4 <= size; i += 4)
        std::memcpy(data + i, &color, 4);
}

// A one-texel cube of a single colour, clamped at its edges. Returns null if initialisation fails.
Cubemap* CreateBuiltinCube(const char* name, const ColorRGBA32& color)
{
    Cubemap* cube = CreateHiddenObject<Cubemap>(name);
    if (!cube->InitTexture(1, 1, kTexFormatRGBA32, 0, 6, -1, 0))
    {
        DeleteObjectImmediate(cube);
        return nullptr;
    }
    cube->SetStoredColorSpaceNoApply(1);
    SharedTextureData& data = *cube->GetTextureData();
    // The six faces lie one after another, GetImageSize() bytes apart, so face 2 starts at twice
    // that size.
    for (int face = 0; face < 6; ++face)
        FillBytes(data.GetData() + size_t(face) * size_t(data.GetImageSize()), size_t(data.GetImageSize()), color);
    cube->UpdateImageDataDontTouchMipmap();
    cube->SetWrapMode(1);
    cube->ApplySettings();
    return cube;
}

// The callback sets size and format and returns false on failure, which deletes the object and
// gives null. Nothing is filled or uploaded here; the caller does both and ends with Apply.
template <typename T, typename Create>
T* CreateBuiltinMultiImage(const char* name, Create create, int colorSpace)
{
    T* texture = CreateHiddenObject<T>(name);
    if (!create(*texture))
    {
        DeleteObjectImmediate(texture);
        return nullptr;
    }
    texture->SetStoredColorSpaceNoApply(colorSpace);
    return texture;
}

// One step above the 127 of kBuiltinGrey. The default 2D texture repeats the value in its template
// arguments, so change both together.
constexpr ColorRGBA32 kDefaultGrey(128, 128, 128, 128);

// The 4 x 4 threshold matrix of the dither levels, row by row.
constexpr uint8_t kDitherMatrix[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};

// Writes 16 patterns of 4 x 4 texels, 256 bytes in all, from unlit at level 0 to fully lit at
// level 15.
void FillDitherLevels(uint8_t* out)
{
    for (int level = 0; level < 16; ++level)
        for (int i = 0; i < 16; ++i)
        {
            const int m = kDitherMatrix[i];
            // The matrix holds 0 to 7 once each and 9 eight times. Levels 0 to 7 light as many
            // texels as their number; from 8 on it is one more, so 8 lights 9 and 15 lights all
            // 16. Levels n and 15 - n are exact opposites: 7 lights m < 7 and 8 lights m >= 7.
            const bool lit = level < 8 ? m < level : m >= 15 - level;
            out[level * 16 + i] = lit ? 255 : 0;
        }
}

// Makes the same 16 patterns in two shapes: stacked in a 4 x 64 picture, where level 5 fills rows
// 20 to 23, and as the 16 slices of a 4 x 4 x 16 volume.
void CreateDitherMaskTextures(BuiltinState& state)
{
    uint8_t levels[256];
    FillDitherLevels(levels);
    // Captures nothing, because the + below can turn only such a lambda into a function pointer.
    // It therefore cannot reach levels and rebuilds the table for each texel.
    const auto copyLevels = [](Texture2D*, uint8_t* out, int x, int y, int, int)
    {
        uint8_t bytes[256];
        FillDitherLevels(bytes);
        *out = bytes[y * 4 + x];
    };
    Texture2D* mask2D =
        CreateFilled2D<uint8_t>(kBuiltinNames[kBuiltinDitherMask2D], 4, 64, kTexFormatAlpha8, +copyLevels, 0, false, false);
    if (mask2D != nullptr)
    {
        // Replaces the wider flags that CreateFilled2D set, so both masks carry the same ones.
        mask2D->SetHideFlags(kHideAndDontSave);
        mask2D->SetFilterMode(0);
        mask2D->SetAnisoLevel(0);
    }
    state.textures[kBuiltinDitherMask2D] = mask2D;
    // Without volume support the slot stays null, and the property that shows this mask gets id 0
    // and dimension 0.
    if (GetGraphicsCaps().supports3DTextures)
    {
        Texture3D* mask3D = CreateBuiltinMultiImage<Texture3D>(
            kBuiltinNames[kBuiltinDitherMask3D],
            [](Texture3D& texture) { return texture.Create(4, 4, 16, kTexFormatAlpha8, false); }, 0);
        if (mask3D != nullptr)
        {
            // The volume's slices are packed in the same order as the table, 4 * 4 * 16 = 256
            // one-byte texels, so a single copy fills it.
            std::memcpy(mask3D->GetImageData(), levels, sizeof(levels));
            mask3D->SetFilterMode(0);
            mask3D->SetAnisoLevel(0);
            mask3D->Apply(false);
        }
        state.textures[kBuiltinDitherMask3D] = mask3D;
    }
    // The upload that CreateFilled2D was told to skip, made once the filter settings are in place.
    if (mask2D != nullptr)
        mask2D->UpdateImageData();
}

TextureID IDOf(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : TextureID();
}

// Points the device's 20 built-in texture properties at the finished textures. Without a device
// nothing is bound, but the textures and lookup tables remain usable.
void BindBuiltinTextureProperties(const BuiltinState& state)
{
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    for (int index = 0; index < 20; ++index)
    {
        const Texture* texture = state.textures[kPropertyBindings[index]];
        BuiltinShaderTextureValue& value = values.GetWritableTextureParam(BuiltinShaderTextureParam(index));
        value.textureID = IDOf(texture).m_ID;
        value.dimension = texture != nullptr ? int32_t(texture->GetDimension()) : 0;
    }
}

// Records each built-in property's name id with its texture, for GetBuiltinTexEnvByName. It must
// run after the last texture is made, since it copies ids rather than pointers.
void BindNamedDefaults(BuiltinState& state)
{
    for (int index = 0; index < 20; ++index)
    {
        const Texture* texture = state.textures[kPropertyBindings[index]];
        FastPropertyName name;
        name.Init(GetBuiltinTextureParamName(index));
        state.namedIds[index] = name.index;
        TexturePropertyEntry& entry = state.namedEntries[index];
        entry.textureId = IDOf(texture).m_ID;
        entry.textureDimension = texture != nullptr ? int32_t(texture->GetDimension()) : 0;
    }
}
} // namespace

// Gives a registered texture without pixels; the caller must initialise it, and delete it if that
// fails.
Texture2D* CreateTexture2DObject(int awakeMode, MemoryLabel label)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, label, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    texture->AwakeFromLoad(AwakeFromLoadMode(awakeMode));
    return texture;
}

// The type of the callback selects among the three overloads and with it the texel size, so the
// format passed must have texels of 4 bytes here, 2 and 1 in the next two.
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, int32_t format, BuiltinPixel32 pixel,
                                  int colorSpace, bool mipmap)
{
    return CreateFilled2D<ColorRGBA32>(name, width, height, format, pixel, colorSpace, mipmap, true);
}

Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, int32_t format, BuiltinPixel16 pixel,
                                  int colorSpace, bool mipmap)
{
    return CreateFilled2D<uint16_t>(name, width, height, format, pixel, colorSpace, mipmap, true);
}

Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, int32_t format, BuiltinPixel8 pixel,
                                  int colorSpace, bool mipmap)
{
    return CreateFilled2D<uint8_t>(name, width, height, format, pixel, colorSpace, mipmap, true);
}

// Does nothing while the built-ins exist. The order matters: the default ids need the default
// textures, and the two binding steps come last because they read the complete set of slots.
void CreateBuiltinTextures()
{
    BuiltinState& state = State();
    if (state.created)
        return;
    state.created = true;
    // Kept outside BuiltinState, which DestroyBuiltinTextures resets, so that creating the
    // textures again does not register the cleanup a second time.
    static bool s_CleanupRegistered = false;
    if (!s_CleanupRegistered)
        GetEngineEventCallbacks().engineCleanup.Register(&DestroyBuiltinTextures);
    s_CleanupRegistered = true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The attenuation and roughness tables use 16 bits where the device can, for 65536 steps
    // instead of 256.
    const bool r16 = caps.supportsTextureFormat[kTexFormatR16];
    Texture** textures = state.textures;
    const auto name = [](BuiltinTexture texture) { return kBuiltinNames[texture]; };

    // Read as a normal, 127 is just under 0 (127 / 255 * 2 - 1 is about -0.004) and 255 is 1, so
    // each texel points straight out of the surface.
    textures[kBuiltinNormalMap] = CreateBuiltinTexture2D(name(kBuiltinNormalMap), 4, 4, kTexFormatRGBA32,
                                                         &ConstantPixel<127, 127, 255, 127>, 0, false);
    textures[kBuiltinWhite] = CreateBuiltinTexture2D(name(kBuiltinWhite), 4, 4, kTexFormatRGBA32,
                                                     &ConstantPixel<255, 255, 255, 255>, 1, false);
    textures[kBuiltinBlack] =
        CreateBuiltinTexture2D(name(kBuiltinBlack), 4, 4, kTexFormatRGBA32, &ConstantPixel<0, 0, 0, 0>, 1, false);
    textures[kBuiltinRandomRotation] = CreateBuiltinTexture2D(name(kBuiltinRandomRotation), 16, 16, kTexFormatRGBA32,
                                                              &RandomRotationPixel, 0, false);
    textures[kBuiltinRed] =
        CreateBuiltinTexture2D(name(kBuiltinRed), 4, 4, kTexFormatRGBA32, &ConstantPixel<255, 0, 0, 0>, 1, true);
    textures[kBuiltinGrey] = CreateBuiltinTexture2D(name(kBuiltinGrey), 4, 4, kTexFormatRGBA32,
                                                    &ConstantPixel<127, 127, 127, 127>, 1, false);
    textures[kBuiltinGrayscaleRamp] = CreateBuiltinTexture2D(name(kBuiltinGrayscaleRamp), 256, 2, kTexFormatRGBA32,
                                                             &GrayscaleRampPixel, 0, false);
    textures[kBuiltinHalo] =
        CreateBuiltinTexture2D(name(kBuiltinHalo), 64, 64, kTexFormatAlpha8, &HaloPixel, 0, false);
    textures[kBuiltinAttenuation] =
        r16 ? CreateBuiltinTexture2D(name(kBuiltinAttenuation), 1024, 1, kTexFormatR16, &AttenuationPixel16, 0, false)
            : CreateBuiltinTexture2D(name(kBuiltinAttenuation), 1024, 1, kTexFormatAlpha8, &AttenuationPixel8, 0, false);
    // These are lookup tables whose two ends differ; with repeat wrapping, filtering at one edge
    // would mix in texels from the other.
    for (BuiltinTexture clamped : {kBuiltinGrayscaleRamp, kBuiltinHalo, kBuiltinAttenuation})
        if (textures[clamped] != nullptr)
        {
            textures[clamped]->SetWrapMode(1);
            textures[clamped]->ApplySettings();
        }
    textures[kBuiltinBlackCube] = CreateBuiltinCube(name(kBuiltinBlackCube), ColorRGBA32(0, 0, 0, 0));
    textures[kBuiltinDefault2D] = CreateBuiltinTexture2D(name(kBuiltinDefault2D), 16, 16, kTexFormatRGBA32,
                                                         &ConstantPixel<128, 128, 128, 128>, 1, false);
    const auto fillAndApply = [](MultiImageTexture* texture)
    {
        if (texture == nullptr)
            return;
        FillBytes(texture->GetImageData(), texture->GetDataSize(), kDefaultGrey);
        texture->Apply(false);
    };
    // Each of the next three kinds is made only where the device supports it; otherwise its slot
    // stays null and its default id empty.
    if (caps.supports3DTextures)
    {
        Texture3D* volume = CreateBuiltinMultiImage<Texture3D>(
            name(kBuiltinDefault3D), [](Texture3D& t) { return t.Create(1, 1, 1, kTexFormatRGBA32, false); }, 1);
        fillAndApply(volume);
        textures[kBuiltinDefault3D] = volume;
    }
    if (caps.supports2DArrayTextures)
    {
        Texture2DArray* array = CreateBuiltinMultiImage<Texture2DArray>(
            name(kBuiltinDefault2DArray), [](Texture2DArray& t) { return t.Create(1, 1, 1, kTexFormatRGBA32, false); },
            1);
        fillAndApply(array);
        textures[kBuiltinDefault2DArray] = array;
    }
    if (caps.supportsCubemapArrayTextures)
    {
        CubemapArray* array = CreateBuiltinMultiImage<CubemapArray>(
            name(kBuiltinDefaultCubeArray), [](CubemapArray& t) { return t.Create(1, 1, kTexFormatRGBA32, false); }, 1);
        fillAndApply(array);
        textures[kBuiltinDefaultCubeArray] = array;
    }
    textures[kBuiltinDefaultCube] = CreateBuiltinCube(name(kBuiltinDefaultCube), kDefaultGrey);

    state.defaultIDs[kTexDim2D] = IDOf(textures[kBuiltinDefault2D]);
    state.defaultIDs[kTexDim3D] = IDOf(textures[kBuiltinDefault3D]);
    state.defaultIDs[kTexDimCube] = IDOf(textures[kBuiltinDefaultCube]);
    state.defaultIDs[kTexDim2DArray] = IDOf(textures[kBuiltinDefault2DArray]);
    state.defaultIDs[kTexDimCubeArray] = IDOf(textures[kBuiltinDefaultCubeArray]);
    // Static: before the name registry exists a binding is queued by its address.
    static FastPropertyName s_EntryName;
    // The static outlives a reset of the state, so the name is set up only once.
    if (!s_EntryName.IsValid())
        s_EntryName.Init("default TexEnvs");
    const FastPropertyName entryName = s_EntryName;
    // A dimension without a texture still gets an entry, with its own dimension number and an
    // empty id.
    for (int dimension = 0; dimension < kDimensionCount; ++dimension)
        state.defaultEntries[dimension].Set(state.defaultIDs[dimension].m_ID, dimension, 0, entryName);

    CreateDitherMaskTextures(state);
    textures[kBuiltinNHxRoughness] =
        r16 ? CreateBuiltinTexture2D(name(kBuiltinNHxRoughness), 256, 64, kTexFormatR16, &NHxRoughnessPixel16, 0, false)
            : CreateBuiltinTexture2D(name(kBuiltinNHxRoughness), 256, 64, kTexFormatAlpha8, &NHxRoughnessPixel8, 0,
                                     false);
    if (textures[kBuiltinNHxRoughness] != nullptr)
    {
        textures[kBuiltinNHxRoughness]->SetWrapMode(1);
        textures[kBuiltinNHxRoughness]->ApplySettings();
    }
    // The any-dimension entry was filled before and keeps id 0.
    state.defaultIDs[kTexDimAny] = state.defaultIDs[kTexDim2D];
    BindBuiltinTextureProperties(state);
    BindNamedDefaults(state);
}

// Creates nothing itself; the textures are made when the render settings run the hook.
void InstallBuiltinTexturesHook()
{
    RenderSettingsPostInitHookSlot() = &CreateBuiltinTextures;
}

// Null before creation, after destruction or if creation failed, like the getters below. The casts
// hold because each slot is filled only with the type its getter returns.
Texture2D* GetWhiteTexture()
{
    return static_cast<Texture2D*>(State().textures[kBuiltinWhite]);
}

Texture2D* GetBlackTexture()
{
    return static_cast<Texture2D*>(State().textures[kBuiltinBlack]);
}

Texture2D* GetAttenuationTexture()
{
    return static_cast<Texture2D*>(State().textures[kBuiltinAttenuation]);
}

Texture2D* GetHaloTexture()
{
    return static_cast<Texture2D*>(State().textures[kBuiltinHalo]);
}

Cubemap* GetBlackCubeTexture()
{
    return static_cast<Cubemap*>(State().textures[kBuiltinBlackCube]);
}

TextureID GetBlackTextureID()
{
    return IDOf(GetBlackTexture());
}

TextureID GetBlackCubeTextureID()
{
    return IDOf(GetBlackCubeTexture());
}

// Out-of-range dimensions give an empty id, as do those without a texture. kTexDimAny gives the 2D
// default.
TextureID GetDefaultTextureID(int dimension)
{
    return dimension >= 0 && dimension < kDimensionCount ? State().defaultIDs[dimension] : TextureID();
}

// Never fails: an out-of-range dimension gives a shared empty entry. Unlike the id lookup above,
// kTexDimAny has id 0 here. The reference points into the state, so its contents change when the
// built-ins are destroyed.
const TexturePropertyEntry& GetDefaultTexEnv(int dimension)
{
    static const TexturePropertyEntry s_None;
    return dimension >= 0 && dimension < kDimensionCount ? State().defaultEntries[dimension] : s_None;
}

// Null for a name that is no built-in property, and also for one whose texture was not made, such
// as the 3D dither mask on a device without volumes.
const TexturePropertyEntry* GetBuiltinTexEnvByName(int32_t nameId)
{
    const BuiltinState& state = State();
    for (int index = 0; index < 20; ++index)
        if (state.namedIds[index] == nameId && state.namedEntries[index].textureId != 0)
            return &state.namedEntries[index];
    return nullptr;
}

// Compares the full name, case included, and name must not be null. A known name whose texture
// does not exist also gives null.
Texture* FindBuiltinTexture(const char* name)
{
    for (int i = 0; i < kBuiltinCount; ++i)
        if (std::strcmp(kBuiltinNames[i], name) == 0)
            return State().textures[i];
    return nullptr;
}

// Registered for engine cleanup on the first creation. Calling it with nothing created is
// harmless, since null slots are skipped.
void DestroyBuiltinTextures()
{
    BuiltinState& state = State();
    for (Texture*& texture : state.textures)
    {
        if (texture != nullptr)
            DeleteObjectImmediate(texture);
        texture = nullptr;
    }
    // Clears the ids, entries and created flag together, so no lookup returns a deleted texture
    // and CreateBuiltinTextures can run again.
    state = BuiltinState();
}
