#pragma once
// The frame's cull and render of one camera with its defaults, as the render manager's pass calls
// them: the camera's cull into results kept here until the frame has rendered that camera (or
// the next camera is culled), then its render from them with the global shader state. Main
// thread only.
class Camera;
struct CullingResults;

void CullCameraWithDefaults(Camera& camera);
// Renders the camera from the results of its cull with the global shader state.
void RenderCameraWithDefaults(Camera& camera, int renderFlags);
// A stereo camera's frame: culled and rendered per eye (or once for both) through the VR device.
void RenderCameraStereoWithDefaults(Camera& camera, int renderFlags);
// Null before the first cull and after ReleaseCameraCullingResults.
CullingResults* GetLastCameraCullingResults();
void ReleaseCameraCullingResults();
