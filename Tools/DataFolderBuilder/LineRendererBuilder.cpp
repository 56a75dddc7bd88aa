/*
 * Puts line and trail renderers on existing root objects and hands each to the level's file
 * builder, lines first and trails after, with ids drawn from one running counter. Every entry goes
 * through the same steps: its indices are checked, the component is added, its values are set, and
 * then it takes an id. The first bad entry ends the run, and the entries before it stay added.
 */
#include "Tools/DataFolderBuilder/LineRendererBuilder.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <algorithm>

namespace
{
template <typename T>
T* AddRenderer(GameObject& owner)
{
    // The root is switched back on whether or not the add succeeded, and whatever its state was
    // before, so it ends active.
    owner.SetSelfActiveInternal(false);
    auto* renderer = static_cast<T*>(AddComponentUnchecked(owner, T::kPersistentTypeID));
    owner.SetSelfActiveInternal(true);
    return renderer;
}

// Must pass before the indices are used, since the later lookups do no checking of their own. With
// two roots, 0 and 1 pass while -1 and 2 are refused; an empty material list has nothing to miss.
bool NamesMissing(int32_t root, const std::vector<size_t>& used, const std::vector<GameObject*>& roots,
                  const std::vector<Material*>& materials)
{
    return root < 0 || static_cast<size_t>(root) >= roots.size() ||
           std::any_of(used.begin(), used.end(), [&](size_t m) { return m >= materials.size(); });
}

// Slot order follows the description, not the material table: used {2, 0} puts material 2 in slot
// 0 and material 0 in slot 1. An index may repeat, and an empty list sets the count to zero.
void SetMaterials(Renderer& renderer, const std::vector<size_t>& used,
                  const std::vector<Material*>& materials)
{
    renderer.SetMaterialCount(static_cast<int>(used.size()));
    for (size_t m = 0; m < used.size(); ++m)
        renderer.SetMaterial(PPtr<Material>(materials[used[m]]), static_cast<int>(m));
}
} // namespace

bool AddLevelLineRenderers(const std::vector<DataFolderLineRenderer>& lines,
                           const std::vector<DataFolderTrailRenderer>& trails,
                           const std::vector<GameObject*>& roots, const std::vector<Material*>& materials,
                           SerializedFileBuilder& level, int64_t& next, core::string& error)
{
    for (const DataFolderLineRenderer& described : lines)
    {
        if (NamesMissing(described.root, described.materials, roots, materials))
        {
            error = "A line renderer of level0 names a root or material that is not there.";
            return false;
        }
        auto* line = AddRenderer<LineRenderer>(*roots[size_t(described.root)]);
        if (line == nullptr)
        {
            error = "Could not make a line renderer of level0.";
            return false;
        }
        // Count and positions come from the same vector, so they agree; the count is set before
        // the points are filled in.
        line->SetVertexCount(static_cast<int>(described.positions.size()));
        line->SetPositions(described.positions.data(), static_cast<int>(described.positions.size()));
        line->SetUseWorldSpace(described.useWorldSpace);
        LineParameters& parameters = line->GetParametersWritable();
        SetLineStartWidth(parameters, described.startWidth);
        SetLineEndWidth(parameters, described.endWidth);
        SetLineStartColor(parameters, described.startColor);
        SetLineEndColor(parameters, described.endColor);
        SetMaterials(*line, described.materials, materials);
        level.AddObject(next++, *line);
    }
    // Ids carry on from the lines: starting at 10, two lines take 10 and 11, the first trail takes
    // 12, and next ends at 13.
    for (const DataFolderTrailRenderer& described : trails)
    {
        if (NamesMissing(described.root, described.materials, roots, materials))
        {
            error = "A trail renderer of level0 names a root or material that is not there.";
            return false;
        }
        auto* trail = AddRenderer<TrailRenderer>(*roots[size_t(described.root)]);
        if (trail == nullptr)
        {
            error = "Could not make a trail renderer of level0.";
            return false;
        }
        trail->SetTime(described.time);
        trail->SetMinVertexDistance(described.minVertexDistance);
        trail->SetAutodestruct(described.autodestruct);
        // A trail description carries no colours, so unlike for lines only the widths are written
        // here and the colours stay as the new component has them.
        LineParameters& parameters = trail->GetParametersWritable();
        SetLineStartWidth(parameters, described.startWidth);
        SetLineEndWidth(parameters, described.endWidth);
        SetMaterials(*trail, described.materials, materials);
        level.AddObject(next++, *trail);
    }
    return true;
}
