/*
 * Brings the dialog object in line with the pending modes on each call: it goes when nothing is
 * pending and is made once otherwise.
 */
#include "Runtime/Objects/UserAuthorizationDialog.h"

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"

Component* SyncUserAuthorizationDialog(UserAuthorizationState& state)
{
    // The state holds an id, so a dialog destroyed elsewhere resolves to null and is made anew
    // while the request pends.
    GameObject* dialog = dynamic_cast<GameObject*>(Object::IDToPointer(state.dialog));
    if (state.pendingModes == 0)
    {
        if (dialog != nullptr)
            DestroyObjectChecked(dialog, false);
        state.dialog = 0;
        return nullptr;
    }
    if (dialog == nullptr)
    {
        dialog = CreateGameObject("UserAuthorizationDialog", true, 1, "Transform", nullptr);
        state.dialog = GetInstanceIDSafe(dialog);
        if (dialog == nullptr)
            return nullptr;
    }
    return dialog->QueryComponentByType(*TypeOf<MonoBehaviour>());
}
