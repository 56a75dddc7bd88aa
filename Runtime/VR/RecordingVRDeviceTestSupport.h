#pragma once
// A VR device for tests: active, with the eye matrices, combined culling matrices and single-pass
// capability a test gives it, recording the camera and eye operations it is told in order (the
// test may add its own entries to the same list, to see where they fall).
#include "Runtime/VR/VRDevice.h"

#include <string>
#include <vector>

class RecordingVRDevice : public VRDevice
{
public:
    RecordingVRDevice()
    {
        for (int eye = 0; eye < 2; ++eye)
        {
            eyeView[eye].SetIdentity();
            eyeProjection[eye].SetIdentity();
        }
        cullingView.SetIdentity();
        cullingProjection.SetIdentity();
    }

    bool GetActive() const override { return active; }
    bool GetEyeViewMatrix(const Camera&, int eye, Matrix4x4f& outMatrix) const override
    {
        outMatrix = eyeView[eye != 0 ? 1 : 0];
        return true;
    }
    bool GetEyeProjectionMatrix(const Camera&, int eye, Matrix4x4f& outMatrix) const override
    {
        outMatrix = eyeProjection[eye != 0 ? 1 : 0];
        return true;
    }
    int GetSinglePassStereoCapability() const override { return singlePassCapability; }
    bool SupportsStereoInstancing() const override { return instancing; }

    void BeginCamera(Camera&, bool combinedCulling) override
    {
        calls.push_back(std::string("BeginCamera ") + (combinedCulling ? "combined" : "per eye"));
    }
    void EndCamera(Camera&) override { calls.push_back("EndCamera"); }
    void BeginEye(Camera&, int eye, int singlePassMode) override
    {
        calls.push_back("BeginEye " + std::to_string(eye) + " mode " + std::to_string(singlePassMode));
    }
    void EndEye(Camera&, int eye) override { calls.push_back("EndEye " + std::to_string(eye)); }
    void GetCombinedCullingMatrices(const Camera&, Matrix4x4f& inOutView, Matrix4x4f& inOutProjection) const override
    {
        inOutView = cullingView;
        inOutProjection = cullingProjection;
    }
    void PrepareDepthPass(Camera&) override { calls.push_back("PrepareDepthPass"); }

    bool active = true;
    int singlePassCapability = 0;
    bool instancing = false;
    Matrix4x4f eyeView[2];
    Matrix4x4f eyeProjection[2];
    Matrix4x4f cullingView;
    Matrix4x4f cullingProjection;
    std::vector<std::string> calls;
};
