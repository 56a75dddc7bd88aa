#pragma once
// Improved gradient noise (Perlin 2002) over the reference permutation, and the scripts' 2D
// form of it. Pure functions, any thread.

// In about [-1, 1]; 0 at every integer lattice point.
double ImprovedNoise(double x, double y, double z);

// The noise at (|x|, |y|, 0) mapped to about [0, 1]: (n + 0.69) / 1.483.
float PerlinNoise2D(float x, float y);
