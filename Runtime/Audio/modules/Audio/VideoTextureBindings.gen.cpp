// The movie and webcam texture internal calls: one list (VIDEO_TEXTURE_SCRIPTING_CALLS, webcam
// calls first, then movie calls) gives the null-terminated table of managed names and the parallel
// table of native functions, with each function's parameter count. Each call reads its native
// object through the wrapper it is given (a null or gone one raises System.NullReferenceException);
// the play-state calls are one implementation each, calling the texture's own operation. Arrays a
// script sizes are refused when no texture could fill them. Main thread only.
#include "Runtime/Audio/modules/Audio/VideoTextureBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioScriptingCache.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Audio/WebCamTexture.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace VideoTextureBindings
{
// Resolves the wrapper as the common base class, so one function serves webcams and movies. The
// using declarations in the two namespaces below make the same function reachable under each,
// which the call list needs when it takes its address as namespace::function.
void INTERNAL_CALL_Play(ScriptingObjectPtr self)
{
    ScriptingSelf<BaseVideoTexture>(self).Play();
}
void INTERNAL_CALL_Pause(ScriptingObjectPtr self)
{
    ScriptingSelf<BaseVideoTexture>(self).Pause();
}
void INTERNAL_CALL_Stop(ScriptingObjectPtr self)
{
    ScriptingSelf<BaseVideoTexture>(self).Stop();
}
// Shared by both texture classes in the same way as the three play-state calls above.
bool get_isPlaying(ScriptingObjectPtr self)
{
    return ScriptingSelf<BaseVideoTexture>(self).IsPlaying();
}
} // namespace VideoTextureBindings

namespace MovieTextureBindings
{
using VideoTextureBindings::get_isPlaying;
using VideoTextureBindings::INTERNAL_CALL_Pause;
using VideoTextureBindings::INTERNAL_CALL_Play;
using VideoTextureBindings::INTERNAL_CALL_Stop;

ScriptingObjectPtr get_audioClip(ScriptingObjectPtr self)
{
    // The clip belongs to the movie texture; the script receives the wrapper of that native clip
    // and not a copy made here.
    return ScriptingWrapperFor(ScriptingSelf<MovieTexture>(self).GetMovieAudioClip());
}
bool get_loop(ScriptingObjectPtr self)
{
    return ScriptingSelf<MovieTexture>(self).GetLoop();
}
// Script booleans come as one byte that may hold any value.
void set_loop(ScriptingObjectPtr self, uint8_t loop)
{
    ScriptingSelf<MovieTexture>(self).SetLoop(loop != 0);
}
bool get_isReadyToPlay(ScriptingObjectPtr self)
{
    return ScriptingSelf<MovieTexture>(self).IsReadyToPlay();
}
float get_duration(ScriptingObjectPtr self)
{
    return ScriptingSelf<MovieTexture>(self).GetDuration();
}
} // namespace MovieTextureBindings

namespace WebCamTextureBindings
{
using VideoTextureBindings::get_isPlaying;
using VideoTextureBindings::INTERNAL_CALL_Pause;
using VideoTextureBindings::INTERNAL_CALL_Play;
using VideoTextureBindings::INTERNAL_CALL_Stop;

// A managed Color32[] (bytes) or Color[] of count elements.
ScriptingArrayPtr NewWebCamColorArray(bool bytes, size_t count)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    // A missing class table and a missing class entry both end as a null handle, so the one check
    // below covers both before the allocation.
    ScriptingClassHandle klass = classes == nullptr ? nullptr : bytes ? classes->color32 : classes->color;
    if (klass == nullptr)
        RaiseEngineException("The array class is not available");
    // The element size has to agree with the class chosen above, because the pixel reads write
    // native colour structs straight into the array's storage.
    return ScriptingArrayNew(klass, bytes ? int(sizeof(ColorRGBA32)) : int(sizeof(ColorRGBAf)), count);
}

// Element 0 of a managed array, null for a null or empty one.
void* WebCamArrayData(ScriptingArrayPtr array, size_t elementSize)
{
    // An empty array has no element 0 to take the address of. Callers treat the null as nothing to
    // fill and skip the read.
    return GetScriptingArrayLength(array) == 0 ? nullptr : ScriptingArrayElementAddress(array, 0, elementSize);
}

// Returns a string of its own: the converted UTF-8 text is a temporary that ends with the
// statement, so its pointer could not be handed out.
std::string WebCamText(ScriptingStringPtr text)
{
    return text != nullptr ? std::string(ScriptingStringToUTF8(text).c_str()) : std::string();
}

// Builds the native texture behind a managed object that a script is constructing. The wrapper is
// null-checked and the device name converted before Produce, so a null wrapper leaves no native
// object without an owner. The object is then reset, tied to its wrapper and awakened, and only
// after that given the script's requests, which Reset would otherwise be free to overwrite.
void Internal_CreateWebCamTexture(ScriptingObjectPtr self, ScriptingStringPtr device, int32_t requestedWidth,
                                  int32_t requestedHeight, int32_t requestedFPS)
{
    RaiseNullReferenceIfNull(self);
    const std::string name = WebCamText(device);
    WebCamTexture* texture = static_cast<WebCamTexture*>(
        Object::Produce(TypeOf<WebCamTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    AttachScriptingWrapper(self, texture);
    texture->AwakeFromLoad(kDidLoadFromCode);
    texture->SetRequestedWidth(requestedWidth);
    texture->SetRequestedHeight(requestedHeight);
    // The constructor takes whole frames per second while the property is a float, so 30 is stored
    // as 30.0f.
    texture->SetRequestedFPS(static_cast<float>(requestedFPS));
    // An empty or null name means the texture's own default. The setter still runs in that case,
    // with the name the texture already reports.
    texture->SetDeviceName(name.empty() ? texture->GetDeviceName() : name);
}
ScriptingStringPtr get_deviceName(ScriptingObjectPtr self)
{
    // The native name is copied into a new managed string on each read.
    return ScriptingStringNew(ScriptingSelf<WebCamTexture>(self).GetDeviceName().c_str());
}
void set_deviceName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // A null name reaches the setter as an empty string. Unlike the constructor, this call puts no
    // default in its place.
    ScriptingSelf<WebCamTexture>(self).SetDeviceName(WebCamText(name));
}
float get_requestedFPS(ScriptingObjectPtr self)
{
    return ScriptingSelf<WebCamTexture>(self).GetRequestedFPS();
}
void set_requestedFPS(ScriptingObjectPtr self, float fps)
{
    ScriptingSelf<WebCamTexture>(self).SetRequestedFPS(fps);
}
int32_t get_requestedWidth(ScriptingObjectPtr self)
{
    return ScriptingSelf<WebCamTexture>(self).GetRequestedWidth();
}
void set_requestedWidth(ScriptingObjectPtr self, int32_t width)
{
    ScriptingSelf<WebCamTexture>(self).SetRequestedWidth(width);
}
int32_t get_requestedHeight(ScriptingObjectPtr self)
{
    return ScriptingSelf<WebCamTexture>(self).GetRequestedHeight();
}
void set_requestedHeight(ScriptingObjectPtr self, int32_t height)
{
    ScriptingSelf<WebCamTexture>(self).SetRequestedHeight(height);
}

// One element per device of the refreshed list: its name and flags word written into the value
// type's fields (the boxed form's offsets less the object header).
ScriptingArrayPtr get_devices()
{
    std::vector<WebCamDeviceEntry> list;
    // The true argument asks for a refreshed list, so a device plugged in since the last call can
    // appear.
    EnumerateWebCamDevices(list, true);
    const AudioScriptingCache* cache = GetAudioScriptingCache();
    ScriptingClassHandle klass = cache != nullptr ? cache->webCamDevice : nullptr;
    // Class and fields are settled before the array is allocated, so each failure raises the same
    // exception and no half-filled array is returned.
    if (klass == nullptr)
        RaiseEngineException("The array class is not available");
    // The fields are found by name at run time: renaming m_Name or m_Flags in the managed type
    // breaks this call without any compile error.
    ScriptingFieldPtr nameField = ScriptingClassGetFieldFromName(klass, "m_Name");
    ScriptingFieldPtr flagsField = ScriptingClassGetFieldFromName(klass, "m_Flags");
    if (nameField == nullptr || flagsField == nullptr)
        RaiseEngineException("The array class is not available");
    // Reported field offsets count from the start of a boxed object, but array elements have no
    // header. With a 16-byte header, m_Name at 16 and m_Flags at 24 become 0 and 8 inside the
    // element. The fields then end at byte 12, while a stride padded to pointer alignment is 16,
    // which is why the stride is asked for and not added up.
    const size_t header = GetScriptingObjectLayout().headerSize;
    // The element stride is the runtime's, which pads the fields to the value type's alignment.
    const size_t size = size_t(ScriptingArrayGetElementSize(ScriptingArrayClassGet(klass, 1)));
    const size_t nameOffset = size_t(ScriptingFieldGetOffset(nameField)) - header;
    const size_t flagsOffset = size_t(ScriptingFieldGetOffset(flagsField)) - header;
    // No devices gives an array of length zero; the loop then does nothing.
    ScriptingArrayPtr array = ScriptingArrayNew(klass, static_cast<int>(size), list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        char* element = static_cast<char*>(ScriptingArrayElementAddress(array, i, size));
        ScriptingStringPtr name = ScriptingStringNew(list[i].name.c_str());
        const int32_t flags = list[i].flags;
        // The offsets are known only at run time, so no native struct mirrors the element and each
        // field is copied as bytes to its place. For the name, what is copied is the string
        // reference and not its characters.
        std::memcpy(element + nameOffset, &name, sizeof(name));
        std::memcpy(element + flagsOffset, &flags, sizeof(flags));
    }
    return array;
}

// The pixel is read before the output pointer is tested, so a gone texture raises even when no
// output is wanted.
void INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, ColorRGBAf* color)
{
    const ColorRGBAf value = ScriptingSelf<WebCamTexture>(self).GetPixel(x, y);
    if (color != nullptr)
        *color = value;
}

// Reads a block of float colours into a new array. The checks run from cheap to costly: the area,
// then the block against the image, then the allocation. The area test comes before the wrapper is
// resolved, so an oversized block answers null even for a gone texture. Where the block lies is
// left to the texture's own GetPixels.
ScriptingArrayPtr GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight)
{
    // An element count past 32 bits answers null.
    const int64_t area = int64_t(blockWidth) * int64_t(blockHeight);
    // The product is taken in 64 bits and compared with its 32-bit form. 65536 by 65536 is
    // 4294967296, which narrows to 0 and is refused; 640 by 480 is 307200 and passes unchanged.
    if (area != int64_t(int32_t(area)))
        return nullptr;
    WebCamTexture& texture = ScriptingSelf<WebCamTexture>(self);
    // A block wider or taller than the image could never be read: nothing is allocated for it.
    if (blockWidth > texture.GetDataWidth() || blockHeight > texture.GetDataHeight())
        return nullptr;
    // A negative side makes an empty array; the read refuses it before writing anything.
    ScriptingArrayPtr array = NewWebCamColorArray(false, area > 0 && blockWidth > 0 ? size_t(area) : 0);
    // An empty array gives a null address, so the texture is not asked at all. The width test in
    // the allocation matters when both sides are negative: -2 by -3 has the positive area 6, yet
    // gets length zero.
    if (auto* destination = static_cast<ColorRGBAf*>(WebCamArrayData(array, sizeof(ColorRGBAf))))
        texture.GetPixels(x, y, blockWidth, blockHeight, destination);
    return array;
}

// Fills the caller's array in place and returns that same array, so a script can reuse one buffer
// from frame to frame. Only a null argument allocates a new one.
ScriptingArrayPtr GetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors)
{
    WebCamTexture& texture = ScriptingSelf<WebCamTexture>(self);
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    // The expected length comes from the current image size, so an array kept by a script stops
    // fitting once that size changes.
    const size_t count = size_t(width) * size_t(height);
    if (colors != nullptr)
    {
        const size_t length = ScriptingArrayLength(colors);
        // The length must match exactly, and a longer array is refused too. For a 640 by 480 image
        // only 307200 elements pass; otherwise an error is logged and the script gets null, with
        // its array untouched.
        if (length != count)
        {
            ErrorString(Format("Input color array length needs to match width * height, but %d != %d * %d",
                               static_cast<int>(length), width, height));
            return nullptr;
        }
    }
    else
        colors = NewWebCamColorArray(true, count);
    // The size passed is in bytes: 307200 elements of 4 bytes are 1228800. An image with a zero
    // side has count 0, gives a null address here and returns an empty array without a read.
    if (void* destination = WebCamArrayData(colors, sizeof(ColorRGBA32)))
        texture.GetPixels32(kTexFormatRGBA32, destination, count * sizeof(ColorRGBA32));
    return colors;
}

int32_t get_videoRotationAngle(ScriptingObjectPtr self)
{
    return ScriptingSelf<WebCamTexture>(self).GetVideoRotationAngle();
}
bool get_videoVerticallyMirrored(ScriptingObjectPtr self)
{
    return ScriptingSelf<WebCamTexture>(self).IsVideoVerticallyMirrored();
}
bool get_didUpdateThisFrame(ScriptingObjectPtr self)
{
    return ScriptingSelf<WebCamTexture>(self).DidUpdateThisFrame();
}
} // namespace WebCamTextureBindings

// The one list: managed class, bindings namespace, function (named as the managed method).
#define VIDEO_TEXTURE_SCRIPTING_CALLS(CALL) \
    /* WebCamTexture: 20 */ \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, Internal_CreateWebCamTexture) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, INTERNAL_CALL_Play) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, INTERNAL_CALL_Pause) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, INTERNAL_CALL_Stop) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, get_isPlaying) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, get_deviceName) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, set_deviceName) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, get_requestedFPS) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, set_requestedFPS) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, get_requestedWidth) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, set_requestedWidth) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, get_requestedHeight) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, set_requestedHeight) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, get_devices) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, INTERNAL_CALL_GetPixel) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, GetPixels) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, GetPixels32) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, get_videoRotationAngle) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, get_videoVerticallyMirrored) \
    CALL("NimboEngine.WebCamTexture", WebCamTextureBindings, get_didUpdateThisFrame) \
    /* MovieTexture: 9 */ \
    CALL("NimboEngine.MovieTexture", MovieTextureBindings, INTERNAL_CALL_Play) \
    CALL("NimboEngine.MovieTexture", MovieTextureBindings, INTERNAL_CALL_Stop) \
    CALL("NimboEngine.MovieTexture", MovieTextureBindings, INTERNAL_CALL_Pause) \
    CALL("NimboEngine.MovieTexture", MovieTextureBindings, get_audioClip) \
    CALL("NimboEngine.MovieTexture", MovieTextureBindings, get_loop) \
    CALL("NimboEngine.MovieTexture", MovieTextureBindings, set_loop) \
    CALL("NimboEngine.MovieTexture", MovieTextureBindings, get_isPlaying) \
    CALL("NimboEngine.MovieTexture", MovieTextureBindings, get_isReadyToPlay) \
    CALL("NimboEngine.MovieTexture", MovieTextureBindings, get_duration)

namespace
{
// The three macros turn one list entry into one element of each table, so the tables cannot differ
// in order. The name joins class, two colons and the function's own identifier, as in
// NimboEngine.WebCamTexture::get_devices, so renaming a function here also renames the call that
// managed code must find.
#define VIDEO_CALL_NAME(managedClass, bindings, function) managedClass "::" #function,
// The cast drops the function's type so that different signatures fit in one table. The compiler
// can no longer check them against the managed declarations.
#define VIDEO_CALL_FUNCTION(managedClass, bindings, function) reinterpret_cast<const void*>(&bindings::function),
// The count is deduced from the function's type, so adding a parameter updates it without touching
// the list.
#define VIDEO_CALL_PARAMETERS(managedClass, bindings, function) ScriptingInternalCallParameterCount(&bindings::function),
// Each expansion ends in a comma, so the closing null follows without one. That null is what stops
// a walk over the names.
const char* const kVideoCallNames[] = {VIDEO_TEXTURE_SCRIPTING_CALLS(VIDEO_CALL_NAME) nullptr};
const void* const kVideoCallFunctions[] = {VIDEO_TEXTURE_SCRIPTING_CALLS(VIDEO_CALL_FUNCTION) nullptr};
// The closing 0 only keeps this table as long as the other two; registration stops at the null
// name before reading it.
constexpr int kVideoCallParameterCounts[] = {VIDEO_TEXTURE_SCRIPTING_CALLS(VIDEO_CALL_PARAMETERS) 0};
#undef VIDEO_CALL_NAME
#undef VIDEO_CALL_FUNCTION
#undef VIDEO_CALL_PARAMETERS
// 20 + 9 + 1 makes 30 entries. Adding a call to the list fails here until the matching constant in
// the header is raised as well.
static_assert(std::size(kVideoCallNames) ==
                  kWebCamTextureScriptingCallCount + kMovieTextureScriptingCallCount + 1,
              "20 webcam names, 9 movie names and the null entry");
// Equal sizes are what let one index read all three tables.
static_assert(std::size(kVideoCallFunctions) == std::size(kVideoCallNames), "a function for every name");
static_assert(std::size(kVideoCallParameterCounts) == std::size(kVideoCallNames), "a count for every name");
} // namespace

// Callers may walk this until the null entry; index i here belongs to index i of the function
// table.
const char* const* GetVideoTextureScriptingCallNames()
{
    return kVideoCallNames;
}

const void* const* GetVideoTextureScriptingCallFunctions()
{
    return kVideoCallFunctions;
}

// Walks the names up to the null and registers each with the function and parameter count at the
// same index. List order is therefore registration order.
void RegisterVideoTextureScriptingCalls()
{
    for (size_t i = 0; kVideoCallNames[i] != nullptr; ++i)
        ScriptingRegisterInternalCall(
            ScriptingInternalCall{kVideoCallNames[i], kVideoCallFunctions[i], kVideoCallParameterCounts[i]});
}
