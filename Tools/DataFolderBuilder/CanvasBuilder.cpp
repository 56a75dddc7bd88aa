/*
 * Puts the described canvases on game objects that already exist and queues the new components for
 * the level file. For one description the owner and the camera are looked up, the owner's
 * Transform is swapped for a RectTransform, and the Canvas and optional CanvasGroup are added and
 * given their stored values. The level builder and the running id `next` are shared with the
 * caller. The owners' Transforms have to be queued in the level beforehand, because the swap edits
 * their entries in place. The components belong to their owners, so nothing is destroyed here.
 */
#include "Tools/DataFolderBuilder/CanvasBuilder.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

namespace
{
constexpr int32_t kRectTransformID = 224;

// Returns false so that a caller can fail in one statement. With a null error the message is
// dropped and the result alone tells of the failure.
bool CanvasFails(core::string* error, const char* message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

// The owner's Transform swapped for a RectTransform, which takes its entry in the level and, with
// the old one's children and pose merged into it, its place in the owner's component list: a
// list still naming the old Transform loads with a missing component.
RectTransform* EnsureRectTransform(GameObject& owner, SerializedFileBuilder& level)
{
    // A second canvas on the same owner finds the RectTransform made for the first and returns it,
    // so the level's entry is swapped once.
    Component* previous = owner.QueryComponentByType(Transform::s_TypeRecord);
    if (auto* rect = dynamic_cast<RectTransform*>(previous))
        return rect;
    Component* added = AddComponentUnchecked(owner, kRectTransformID);
    auto* rect = dynamic_cast<RectTransform*>(added);
    if (rect != nullptr)
    {
        // The entry is switched while `previous` still names the old Transform, before the merge
        // takes that one off the owner. The local id of the entry stays as it was.
        level.ReplaceObject(previous, *rect);
        owner.EnsureSingleTransform(false, true);
    }
    return rect;
}
} // namespace

bool AddLevelCanvases(const std::vector<DataFolderCanvas>& canvases, const std::vector<GameObject*>& roots,
                      const std::vector<GameObject*>& further, SerializedFileBuilder& level, int64_t& next,
                      core::string* error)
{
    for (const DataFolderCanvas& described : canvases)
    {
        const bool onFurther = described.gameObject >= 0;
        // A gameObject index that is not negative wins over root. The sign of root is tested
        // before the cast, since -1 as size_t would be a huge index.
        if (onFurther ? static_cast<size_t>(described.gameObject) >= further.size()
                      : described.root < 0 || static_cast<size_t>(described.root) >= roots.size())
            return CanvasFails(error, "A canvas of level0 names a game object that is not there.");
        Camera* camera = nullptr;
        if (described.cameraRoot >= 0)
        {
            // An index past the roots leaves camera null, so it ends in the same failure as a root
            // without a Camera.
            if (static_cast<size_t>(described.cameraRoot) < roots.size())
                camera = static_cast<Camera*>(roots[described.cameraRoot]->QueryComponentByType(Camera::s_TypeRecord));
            if (camera == nullptr)
                return CanvasFails(error, "A canvas of level0 names a camera root without a camera.");
        }
        GameObject& owner = onFurther ? *further[described.gameObject] : *roots[described.root];
        const bool ownerActive = owner.IsSelfActive();
        owner.SetSelfActiveInternal(false);
        RectTransform* rect = EnsureRectTransform(owner, level);
        auto* canvas = static_cast<Canvas*>(AddComponentUnchecked(owner, Canvas::kPersistentTypeID));
        CanvasGroup* group =
            described.group ? static_cast<CanvasGroup*>(AddComponentUnchecked(owner, CanvasGroup::kPersistentTypeID))
                            : nullptr;
        if (canvas != nullptr)
            canvas->SetEnabled(described.enabled);
        // Restored before the results are checked, so a failed canvas also leaves its owner as
        // active as it was.
        owner.SetSelfActiveInternal(ownerActive);
        if (rect == nullptr || canvas == nullptr || (described.group && group == nullptr))
            return CanvasFails(error, "Could not make a canvas of level0.");
        CanvasStoredFields fields;
        fields.renderMode = described.renderMode;
        fields.camera = camera != nullptr ? camera->GetInstanceID() : 0;
        fields.planeDistance = described.planeDistance;
        fields.pixelPerfect = described.pixelPerfect;
        fields.receivesEvents = described.receivesEvents;
        fields.overrideSorting = described.overrideSorting;
        fields.overridePixelPerfect = described.overridePixelPerfect;
        fields.sortingBucketNormalizedSize = described.sortingBucketNormalizedSize;
        fields.sortingLayerID = described.sortingLayerID;
        fields.sortingOrder = described.sortingOrder;
        fields.targetDisplay = described.targetDisplay;
        canvas->SetStoredFields(fields);
        // The canvas takes one id and a group the next: from 50 on, a canvas with a group uses 50
        // and 51. The RectTransform uses none.
        level.AddObject(next++, *canvas);
        if (group != nullptr)
        {
            group->SetAlpha(described.groupAlpha);
            group->SetInteractable(described.groupInteractable);
            group->SetBlocksRaycasts(described.groupBlocksRaycasts);
            group->SetIgnoreParentGroups(described.groupIgnoreParentGroups);
            level.AddObject(next++, *group);
        }
    }
    return true;
}
