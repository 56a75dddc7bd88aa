#pragma once
// Checked destruction of objects and the teardown of game-object hierarchies, plus three small
// services that live beside them: resetting an object to its defaults, resolving tag names for
// scripts, and broadcasting a message to every active game object.
//
// A refused destroy is logged as an error and changes nothing; nothing here throws except
// TagNameToTag, which raises a managed exception. Main thread only. The objects of a destroyed
// hierarchy are handed to the deletion list below, which frees them later (on the deletion
// thread once one is installed); between the announce pass and that point they still exist and
// are marked as being destroyed.
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Objects/MessageIdentifier.h"

#include <cstdint>

class Object;
class GameObject;

// Persistent id of the class whose objects may only be unloaded through their own API.
inline constexpr int32_t kAssetBundleClassID = 142;

// Destroys the object now, or logs why not. Scripting and delayed destruction pass false; the
// physics code passes true when it removes its own components.
void DestroyObjectChecked(Object* object, bool skipDependencyCheck);
// Deactivates, announces, detaches and deletes a whole hierarchy: components before their game
// object, children before parents. DestroyObjectChecked calls it after its checks.
void DestroyGameObjectHierarchy(GameObject& root);
// False, with the reason logged, for an object flagged as not destroyable at this time.
bool CheckDestroyAllowed(Object& object);

// Reset, PostReset, then AwakeFromLoad with the default mode.
void ResetObjectToDefaults(Object& object);

// The tag id of a tag name. A null name raises the managed null-reference exception, an unknown
// name the engine exception; neither returns.
int32_t TagNameToTag(ICallString name);

// Delivers the message to every game object active in hierarchy, over a snapshot of the ids
// taken first: objects made during the broadcast are not visited, objects destroyed are skipped.
void BroadcastMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data);

// ---- The deletion list of a hierarchy teardown.
//
// A list of object slots that the teardown fills in order and then flushes. The built-in
// functions take the slots as a batch of the deletion thread (BatchDeleteObjects.h): on flush the
// objects are prepared on the main thread and handed to that thread, or destroyed at once when it
// is not running. Tests may install their own.
struct DeletionList
{
    int32_t capacity = 0;
    int32_t filled = 0;
    Object** slots = nullptr;
    void* owner = nullptr; // whatever the installed functions keep for themselves
};

// The largest list one open gives.
inline constexpr int32_t kMaxDeletionListCapacity = 256;

struct DeletionListFunctions
{
    // Opens a list of min(requested, 256) slots, filled 0.
    void (*open)(DeletionList& list, int32_t requested);
    // Prepares every non-null object of the first `filled` slots under the ObjectLock (events, id
    // map, wrapper), hands them over for destruction and closes the list.
    void (*flush)(DeletionList& list);
};

// The installed functions (the built-in ones when none were installed).
const DeletionListFunctions& GetDeletionListFunctions();
// Installs functions (both null restores the built-in ones); answers the previous ones. Main
// thread, while no teardown runs.
DeletionListFunctions SetDeletionListFunctions(const DeletionListFunctions& functions);
