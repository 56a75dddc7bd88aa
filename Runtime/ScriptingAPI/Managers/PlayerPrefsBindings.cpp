/*
 * Carries the scripts' preference calls to PlayerPrefs. Bodies that take a key turn it, and any
 * string value, into UTF-8 and forward it once, keeping no state of their own. The table at the
 * end binds the functions to the managed class by name, so a rename here has to be made there too.
 */
#include "Runtime/ScriptingAPI/Managers/PlayerPrefsBindings.h"

#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include <iterator>

namespace PlayerPrefsBindings
{
// The write's own result is returned for every type: an int or float that never reached the
// store must not read as saved.
bool TrySetInt(ICallString key, int32_t value)
{
    return PlayerPrefs::SetInt(key.ToUTF8(), value);
}
bool TrySetFloat(ICallString key, float value)
{
    return PlayerPrefs::SetFloat(key.ToUTF8(), value);
}
bool TrySetSetString(ICallString key, ICallString value)
{
    return PlayerPrefs::SetString(key.ToUTF8(), value.ToUTF8());
}
int32_t GetInt(ICallString key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(key.ToUTF8(), defaultValue);
}
float GetFloat(ICallString key, float defaultValue)
{
    return PlayerPrefs::GetFloat(key.ToUTF8(), defaultValue);
}
ScriptingStringPtr GetString(ICallString key, ICallString defaultValue)
{
    // The UTF-8 result is a temporary that lives until the managed string has been made from it.
    return ScriptingStringNewUTF8(PlayerPrefs::GetString(key.ToUTF8(), defaultValue.ToUTF8()).c_str());
}
bool HasKey(ICallString key)
{
    return PlayerPrefs::HasKey(key.ToUTF8());
}
void DeleteKey(ICallString key)
{
    PlayerPrefs::DeleteKey(key.ToUTF8());
}
void DeleteAll()
{
    PlayerPrefs::DeleteAll();
}
// Has nothing to flush, because each set has already written to the store; it stays registered so
// that a script's call finds a body.
void Save()
{
}
} // namespace PlayerPrefsBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(PlayerPrefs,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.PlayerPrefs", PlayerPrefsBindings,
                                                             TrySetInt, TrySetFloat, TrySetSetString, GetInt,
                                                             GetFloat, GetString, HasKey, DeleteKey,
                                                             DeleteAll, Save))
