/*
 * Saves the current device's transforms and puts them back later. GLPushMatrix reads the matrices
 * from the device into a set of stacks shared by the whole process, and GLPopMatrix steps the
 * stacks back and writes their tops to the device. The eye stacks move only while single-pass
 * stereo is on, so that mode has to be the same at a push and at its matching pop for them to stay
 * level with the others.
 */
#include "Runtime/GfxDevice/MatrixStack.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

// Gives GetTop a defined result before the first push.
MatrixStack::MatrixStack()
{
    for (Matrix4x4f& matrix : m_Matrices)
        matrix.SetIdentity();
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kMaxDepth)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    // The matrix goes into the current top before the depth grows, so GetTop returns it after the
    // matching Pop, not right after the push.
    m_Matrices[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

namespace
{
// These select the matrix in the device's stereo getter and setter.
constexpr int kStereoProjection = 0;
constexpr int kStereoView = 1;
constexpr int kStereoKind4 = 4;

struct TransformStacks
{
    MatrixStack world;
    MatrixStack view;
    MatrixStack projection;
    MatrixStack stereoView[2];
    MatrixStack stereoKind4[2];
    MatrixStack stereoProjection[2];
};

// Built on first use and not tied to a device.
TransformStacks& Stacks()
{
    static TransformStacks stacks;
    return stacks;
}
} // namespace

void GLPushMatrix()
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    TransformStacks& stacks = Stacks();
    stacks.world.Push(device->GetWorldMatrix());
    stacks.view.Push(device->GetViewMatrix());
    stacks.projection.Push(device->GetProjectionMatrix());
    if (device->GetSinglePassStereo() == 0)
        return;
    for (int eye = 0; eye < 2; ++eye)
    {
        Matrix4x4f matrix;
        device->GetStereoMatrix(eye, kStereoView, matrix);
        stacks.stereoView[eye].Push(matrix);
        device->GetStereoMatrix(eye, kStereoKind4, matrix);
        stacks.stereoKind4[eye].Push(matrix);
        device->GetStereoMatrix(eye, kStereoProjection, matrix);
        stacks.stereoProjection[eye].Push(matrix);
    }
}

void GLPopMatrix()
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    TransformStacks& stacks = Stacks();
    stacks.world.Pop();
    stacks.view.Pop();
    stacks.projection.Pop();
    // The projection first, so the view's view-projection uses the restored one; setting the
    // view resets the world matrix, so the world goes last.
    device->SetProjectionMatrix(stacks.projection.GetTop());
    device->SetViewMatrix(stacks.view.GetTop());
    device->SetWorldMatrix(stacks.world.GetTop());
    if (device->GetSinglePassStereo() == 0)
        return;
    for (int eye = 0; eye < 2; ++eye)
    {
        stacks.stereoView[eye].Pop();
        stacks.stereoKind4[eye].Pop();
        stacks.stereoProjection[eye].Pop();
        // The eye's view-projection is computed from its projection when the view is set.
        device->SetStereoMatrix(eye, kStereoProjection, stacks.stereoProjection[eye].GetTop());
        device->SetStereoMatrix(eye, kStereoView, stacks.stereoView[eye].GetTop());
        device->SetStereoMatrix(eye, kStereoKind4, stacks.stereoKind4[eye].GetTop());
    }
}
