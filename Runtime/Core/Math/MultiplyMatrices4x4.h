#pragma once
// The 4x4 matrix product the core's matrix operations call: out = a * b (column j of out is
// a's columns weighted by b's column j). out may alias a or b. Pure, any thread.
class Matrix4x4f;

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
