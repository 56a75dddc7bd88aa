#pragma once
// The shared vertex formats live with the vertex data below the device layer.
#include "Runtime/Meshes/VertexData/VertexFormat.h"
