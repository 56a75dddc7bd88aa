#pragma once
// Static batches for data folders, as a build makes them: the meshes of a description's mesh
// renderers on roots, placed at their roots' positions, combined into one mesh that joins the
// assets; each renderer then draws its own sub-mesh range of it. Main thread.
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

class Mesh;

// Batches every mesh renderer of the description that sits on a root (by the root's position).
// The combined mesh, named name, is stored not readable, as built batches are; the caller deletes
// it once the folder is written. Null when there is nothing to batch or the batch is refused.
Mesh* AddStaticBatch(DataFolderDescription& description, const char* name);
