#pragma once
// The frame's cull of one camera until camera rendering owns it: parameters from the camera
// (its culling matrix's six planes, culling mask, LOD inputs and per-layer distances), the
// renderer scene culled on jobs, and the culling callbacks. The results stay until the frame has
// rendered that camera (or the next camera is culled), so its render can read them. Main thread
// only.
class Camera;
struct CullingResults;

void CullCameraWithDefaults(Camera& camera);
// Renders the camera from the results of its cull with the global shader state.
void RenderCameraWithDefaults(Camera& camera, int renderFlags);
// Null before the first cull and after ReleaseCameraCullingResults.
CullingResults* GetLastCameraCullingResults();
void ReleaseCameraCullingResults();
