#pragma once
// Static batches for data folders, as a build makes them: meshes placed at their roots' positions,
// combined into one mesh that joins the assets; each renderer then draws its own sub-mesh range of
// it (its "m_StaticBatchInfo"). Main thread.
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

class Mesh;

// Combines the meshes, each at its position, into one mesh named name, whose sub-mesh i is
// placed[i]'s: a renderer drawing placed[i] names it with {"firstSubMesh": i, "subMeshCount": 1}.
// The combined mesh is stored not readable, as built batches are, and joins the description's
// assets; the caller deletes it once the folder is written. Null when there is nothing to batch or
// the batch is refused.
Mesh* AddStaticBatch(DataFolderDescription& description, const std::vector<std::pair<Mesh*, Vector3f>>& placed,
                     const char* name);
