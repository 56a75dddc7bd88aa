#pragma once
// The transform stacks behind the scripting calls that push and pop the device matrices. A push
// saves the given matrix into the current top entry and a later pop makes that entry the top
// again, so at most fifteen pushes are outstanding. Main thread only.
#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstdint>

class MatrixStack
{
public:
    static constexpr int kMaxDepth = 16;

    MatrixStack();

    // At full depth: logs "Matrix stack full depth reached" and changes nothing.
    void Push(const Matrix4x4f& matrix);
    // At depth 1: logs "Matrix stack empty" and changes nothing.
    void Pop();
    const Matrix4x4f& GetTop() const { return m_Matrices[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kMaxDepth];
    int32_t m_Depth = 1;
};

// The bodies of the scripting calls GL.PushMatrix and GL.PopMatrix: the current device's world,
// view and projection matrices, and, while its single-pass stereo mode is on, each eye's stereo
// view, kind-4 and projection matrices. Popping re-applies them through the device's setters.
// Nothing without a current device.
void GLPushMatrix();
void GLPopMatrix();
