#pragma once
// 16 bytes from the system's random source, marked as a version-4 GUID as the system generator
// makes them. Returns 0 (S_OK) on success, a negative HRESULT when no randomness was available
// (the bytes are then zero). The core's CreateGUID and the platform's device identifier both
// draw from it. Any thread may call.
#include <cstdint>

int32_t CreateSystemGUID(uint8_t out[16]);
