#pragma once
// The internal calls of the managed "Mesh": making a mesh for a script, its channel arrays,
// triangles and indices per sub-mesh, the sub-mesh count, bounds, skin data, clearing and
// recalculation, the list helpers of the non-allocating readers, and blend-shape frames. A null or destroyed mesh
// raises System.NullReferenceException. Main thread, like every script call.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

namespace MeshBindings
{
void Internal_Create(ScriptingObjectPtr mono);
void Clear(ScriptingObjectPtr self, bool keepVertexLayout);
bool get_isReadable(ScriptingObjectPtr self);
int32_t get_vertexCount(ScriptingObjectPtr self);
int32_t get_subMeshCount(ScriptingObjectPtr self);
void set_subMeshCount(ScriptingObjectPtr self, int32_t count);
bool HasChannel(ScriptingObjectPtr self, int32_t channel);
void SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension,
                            ScriptingArrayPtr values, int32_t count);
ScriptingArrayPtr GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format,
                                               int32_t dimension);
ScriptingArrayPtr GetTrianglesImpl(ScriptingObjectPtr self, int32_t subMesh);
ScriptingArrayPtr GetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh);
void SetTrianglesImpl(ScriptingObjectPtr self, int32_t subMesh, ScriptingArrayPtr triangles, int32_t count,
                      bool calculateBounds);
void SetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t topology, ScriptingArrayPtr indices,
                    int32_t count, bool calculateBounds);
void RecalculateBounds(ScriptingObjectPtr self);
void RecalculateNormals(ScriptingObjectPtr self);
void UploadMeshData(ScriptingObjectPtr self, bool markNoLongerReadable);
void GetArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension,
                             ScriptingArrayPtr values);
void ResizeList(ScriptingObjectPtr list, int32_t size);
ScriptingArrayPtr ExtractArrayFromList(ScriptingObjectPtr list);
void INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value);
void INTERNAL_set_bounds(ScriptingObjectPtr self, const AABB* value);
ScriptingArrayPtr get_bindposes(ScriptingObjectPtr self);
void set_bindposes(ScriptingObjectPtr self, ScriptingArrayPtr poses);
ScriptingArrayPtr get_boneWeights(ScriptingObjectPtr self);
void set_boneWeights(ScriptingObjectPtr self, ScriptingArrayPtr weights);
int32_t get_blendShapeCount(ScriptingObjectPtr self);
ScriptingStringPtr GetBlendShapeName(ScriptingObjectPtr self, int32_t shapeIndex);
int32_t GetBlendShapeIndex(ScriptingObjectPtr self, ICallString blendShapeName);
int32_t GetBlendShapeFrameCount(ScriptingObjectPtr self, int32_t shapeIndex);
float GetBlendShapeFrameWeight(ScriptingObjectPtr self, int32_t shapeIndex, int32_t frameIndex);
void GetBlendShapeFrameVertices(ScriptingObjectPtr self, int32_t shapeIndex, int32_t frameIndex,
                                ScriptingArrayPtr deltaVertices, ScriptingArrayPtr deltaNormals,
                                ScriptingArrayPtr deltaTangents);
void AddBlendShapeFrame(ScriptingObjectPtr self, ICallString shapeName, float frameWeight,
                        ScriptingArrayPtr deltaVertices, ScriptingArrayPtr deltaNormals, ScriptingArrayPtr deltaTangents);
void ClearBlendShapes(ScriptingObjectPtr self);
// Access checks and the messages the managed side prints when it refuses an access itself.
bool get_canAccess(ScriptingObjectPtr self);
void PrintErrorCantAccessMesh(ScriptingObjectPtr self, int32_t channel);
void PrintErrorCantAccessMeshForIndices(ScriptingObjectPtr self);
void PrintErrorBadSubmeshIndexTriangles(ScriptingObjectPtr self);
void PrintErrorBadSubmeshIndexIndices(ScriptingObjectPtr self);
int32_t GetTopology(ScriptingObjectPtr self, int32_t subMesh);
void Optimize(ScriptingObjectPtr self);
void MarkDynamic(ScriptingObjectPtr self);
// The device buffers, for native plug-ins. A null mesh raises System.NullReferenceException
// "(null)"; a bad vertex buffer index raises NimboException.
int32_t get_vertexBufferCount(ScriptingObjectPtr self);
// Mesh.CombineMeshes: one record per element of the managed CombineInstance array, its mesh
// resolved by instance id (loaded on demand); a null target raises System.NullReferenceException.
void CombineMeshes(ScriptingObjectPtr self, ScriptingArrayPtr combine, bool mergeSubMeshes, bool useMatrices);
// The mesh of a CombineInstance's instance id, loaded on demand; null when there is none.
ScriptingObjectPtr InternalGetMesh(int32_t instanceID);
void INTERNAL_CALL_GetNativeVertexBufferPtr(ScriptingObjectPtr self, int32_t bufferIndex, intptr_t* value);
void INTERNAL_CALL_GetNativeIndexBufferPtr(ScriptingObjectPtr self, intptr_t* value);
} // namespace MeshBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Mesh);
