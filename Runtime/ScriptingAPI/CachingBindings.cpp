/*
 * Carries script calls to the inline Caching_ helpers, which hold the work, and turns their
 * answers into values a script can take. On the way in, text becomes UTF-8, a null version becomes
 * a default hash and a negative size becomes zero; on the way out, unsigned sizes are clamped to
 * signed ranges. The cache index takes a longer path: native entries are copied first, then
 * written field by field into a managed array. Nothing is kept here between calls, and the table
 * at the end ties the functions to their script names.
 */
#include "Runtime/ScriptingAPI/CachingBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"

#include <cstring>
#include <limits>

namespace
{
// Where a field of a value type lies inside one unboxed element: the runtime reports field
// offsets of a value type as if it were boxed, behind the object header. -1 when missing.
int64_t ValueFieldOffset(ScriptingClassHandle klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name);
    if (field == nullptr)
        return -1;
    // Both sides are made signed before the subtraction. With a 16-byte header, for example, a
    // reported offset of 24 gives 8, and the first field, at 16, gives 0, so 0 is a valid result
    // and callers test for >= 0.
    return static_cast<int64_t>(ScriptingFieldGetOffset(field)) -
           static_cast<int64_t>(GetScriptingObjectLayout().headerSize);
}

// Saturates instead of wrapping: 3000000000 comes back as 2147483647, where a bare cast would give
// a negative number. The comparison is done in 64 bits, before anything is narrowed.
int32_t ClampToInt(uint64_t value)
{
    return value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                               : static_cast<int32_t>(value);
}

// Values of 2^63 and above would turn negative in a signed 64-bit integer, so they stop at its
// maximum.
int64_t ClampToLong(uint64_t value)
{
    return value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                               : static_cast<int64_t>(value);
}

Hash128 VersionOf(const Hash128* version)
{
    return version != nullptr ? *version : Hash128();
}
} // namespace

namespace CachingBindings
{
bool CleanCache()
{
    // False also when there is no active cache to clean.
    return Caching_CleanCache();
}

bool CleanNamedCache(ICallString name)
{
    // The helper asks for the caching manager first, so that it exists before the free function
    // CleanNamedCache runs.
    return Caching_CleanNamedCache(name.ToUTF8());
}

bool DeleteFromCache(ICallString url)
{
    // The helper ignores both arguments and answers false for any url, so the default hash has no
    // effect.
    return Caching_DeleteFromCache(url.ToUTF8(), Hash128());
}

int32_t GetVersionFromCache(ICallString url)
{
    return Caching_GetVersionFromCache(url.ToUTF8());
}

bool INTERNAL_CALL_IsVersionCached(ICallString url, Hash128* version)
{
    return Caching_IsVersionCached(url.ToUTF8(), VersionOf(version));
}

bool INTERNAL_CALL_MarkAsUsed(ICallString url, Hash128* version)
{
    return Caching_MarkAsUsed(url.ToUTF8(), VersionOf(version));
}

ScriptingArrayPtr get_index()
{
    // A copy taken up front: its size sets both the length of the array and the bounds of the
    // loop.
    const std::vector<CacheIndexEntry> entries = Caching_Get_Index();
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    ScriptingClassHandle klass = classes != nullptr ? classes->cacheIndex : nullptr;
    // Without the managed element class no array can be laid out, so the script gets null, not an
    // empty array.
    if (klass == nullptr)
        return nullptr;
    const int32_t elementSize = ScriptingClassGetArrayElementSize(klass);
    // The offsets are the same for each element, so they are looked up once, before the loop.
    const int64_t nameOffset = ValueFieldOffset(klass, "name");
    const int64_t bytesUsedOffset = ValueFieldOffset(klass, "bytesUsed");
    const int64_t expiresOffset = ValueFieldOffset(klass, "expires");
    ScriptingArrayPtr array = ScriptingArrayNew(klass, elementSize, entries.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Elements are value types stored inline in the array, so this is the address of the
        // struct itself, and the unboxed offsets apply to it directly.
        uint8_t* element = static_cast<uint8_t*>(ScriptingArrayElementAddress(array, i, static_cast<size_t>(elementSize)));
        // A field the managed class lacks has offset -1 and is skipped; writing there would land
        // before the element.
        if (nameOffset >= 0)
        {
            ScriptingStringPtr name = ScriptingStringNew(entries[i].name.c_str());
            // Copies the string reference, not its characters: the managed field holds a pointer.
            std::memcpy(element + nameOffset, &name, sizeof(name));
        }
        // The values are written as 32-bit integers, so a cache of 5368709120 bytes reports
        // 2147483647. The memcpy sizes below must match the width of the managed fields.
        const int32_t bytesUsed = ClampToInt(entries[i].bytesUsed);
        const int32_t expires = ClampToInt(entries[i].expirationTime);
        if (bytesUsedOffset >= 0)
            std::memcpy(element + bytesUsedOffset, &bytesUsed, sizeof(bytesUsed));
        if (expiresOffset >= 0)
            std::memcpy(element + expiresOffset, &expires, sizeof(expires));
    }
    return array;
}

int64_t get_spaceFree()
{
    return ClampToLong(Caching_Get_SpaceFree());
}

int64_t get_spaceOccupied()
{
    return ClampToLong(Caching_Get_SpaceOccupied());
}

int64_t get_maximumAvailableDiskSpace()
{
    return ClampToLong(Caching_Get_MaximumAvailableDiskSpace());
}

void set_maximumAvailableDiskSpace(int64_t bytes)
{
    // The sign is tested before the cast, since -1 would otherwise become 18446744073709551615, a
    // practically unlimited size.
    Caching_Set_MaximumAvailableDiskSpace(bytes < 0 ? 0 : static_cast<uint64_t>(bytes));
}

int32_t get_expirationDelay()
{
    return Caching_Get_ExpirationDelay();
}

void set_expirationDelay(int32_t seconds)
{
    Caching_Set_ExpirationDelay(seconds);
}

bool get_enabled()
{
    return Caching_Get_Enabled();
}

void set_enabled(bool enabled)
{
    Caching_Set_Enabled(enabled);
}

bool get_compressionEnabled()
{
    return Caching_Get_CompressionEnabled();
}

void set_compressionEnabled(bool enabled)
{
    Caching_Set_CompressionEnabled(enabled);
}

bool get_ready()
{
    return Caching_Get_Ready();
}
} // namespace CachingBindings

// The named form gives one function two script names, as for the free and the occupied space. A
// new binding needs an entry here besides its declaration.
DEFINE_SCRIPTING_INTERNAL_CALLS(Caching,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, CleanCache),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, CleanNamedCache),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, DeleteFromCache),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, GetVersionFromCache),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, INTERNAL_CALL_IsVersionCached),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, INTERNAL_CALL_MarkAsUsed),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, get_index),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Caching::get_spaceFree", CachingBindings::get_spaceFree),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Caching::get_spaceAvailable", CachingBindings::get_spaceFree),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Caching::get_spaceOccupied", CachingBindings::get_spaceOccupied),
    SCRIPTING_INTERNAL_CALL_NAMED("NimboEngine.Caching::get_spaceUsed", CachingBindings::get_spaceOccupied),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, get_maximumAvailableDiskSpace),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, set_maximumAvailableDiskSpace),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, get_expirationDelay),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, set_expirationDelay),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, get_enabled),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, set_enabled),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, get_compressionEnabled),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, set_compressionEnabled),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Caching", CachingBindings, get_ready))
