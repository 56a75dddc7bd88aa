/*
 * Turns described LOD groups into components on the root objects already built. Each description
 * names its root and its renderers by index into the two lists passed in; the indices are checked,
 * the levels assembled, and only then is the component added and filled. The first bad description
 * ends the work with a message.
 */
#include "Tools/DataFolderBuilder/LODGroupBuilder.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/LODGroup.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"

// New groups are appended to out in the order described. On failure those made for earlier
// descriptions stay in out and on their roots.
bool AddBuilderLODGroups(const std::vector<DataFolderLODGroup>& described, const std::vector<GameObject*>& roots,
                         const std::vector<Renderer*>& meshRenderers, std::vector<LODGroup*>& out,
                         core::string& error)
{
    for (const DataFolderLODGroup& description : described)
    {
        if (description.root < 0 || size_t(description.root) >= roots.size())
        {
            error = Format("A LOD group of level0 names root %d, which is not there.", description.root);
            return false;
        }
        std::vector<LOD> levels;
        for (const DataFolderLODGroup::Level& level : description.levels)
        {
            LOD stored;
            stored.screenRelativeHeight = level.screenRelativeHeight;
            stored.fadeTransitionWidth = level.fadeTransitionWidth;
            for (size_t index : level.renderers)
            {
                // The index is unsigned, so the upper bound is enough: with 3 mesh renderers,
                // index 3 is refused.
                if (index >= meshRenderers.size())
                {
                    error = Format("A LOD group of level0 names mesh renderer %d, which is not there.", int(index));
                    return false;
                }
                stored.renderers.push_back({PPtr<Renderer>(meshRenderers[index])});
            }
            levels.push_back(stored);
        }
        GameObject& owner = *roots[size_t(description.root)];
        const bool active = owner.IsSelfActive();
        // The root is inactive while the group is added and filled. Both ways out below restore
        // its own flag, so a new early return must do so too.
        owner.SetSelfActiveInternal(false);
        auto* group = static_cast<LODGroup*>(AddComponentUnchecked(owner, LODGroup::kPersistentTypeID));
        if (group == nullptr)
        {
            owner.SetSelfActiveInternal(active);
            error = "Could not make a LOD group of level0.";
            return false;
        }
        // Out of the manager before its levels are set, so the build claims no renderer (the
        // root's activity may be cached as active); the setters then only store.
        group->Deactivate(0);
        group->SetLODs(levels);
        group->SetLocalReferencePoint(description.localReferencePoint);
        group->SetSize(description.size);
        group->SetFadeMode(description.fadeMode);
        group->SetAnimateCrossFading(description.animateCrossFading);
        group->SetEnabled(description.enabled);
        owner.SetSelfActiveInternal(active);
        out.push_back(group);
    }
    return true;
}
