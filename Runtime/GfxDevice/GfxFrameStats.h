#pragma once
// The frame statistics every device keeps: per-draw counters whose meaning is each device's, the
// dynamic-batching and set-pass counters, the screen record with its memory estimate, and the
// recording times. Written by the thread that uses the device; the worker adds its own time into
// the worker's device.
#include <cstdint>

constexpr int kGfxDrawCounterCount = 8;

struct GfxFrameStats
{
    struct Counters
    {
        int drawCounters[kGfxDrawCounterCount] = {};
        int batches = 0;
        int batchedMeshes = 0;
        int batchedPrimitives = 0;
        int batchedVertices = 0;
        uint64_t batchTicks = 0;
        int setPassCalls = 0;
        int renderTargetChanges = 0;
    };

    struct Screen
    {
        int width = 64;
        int height = 64;
        int bytesPerPixel[3] = {4, 4, 4};
        int antiAliasing = 0;
        int64_t memoryBytes = ComputeMemory(64, 64, 4, 4, 4, 0);

        // Values below 0 keep the stored ones.
        void Set(int newWidth, int newHeight, int bytes0, int bytes1, int bytes2, int newAntiAliasing)
        {
            Keep(width, newWidth);
            Keep(height, newHeight);
            Keep(bytesPerPixel[0], bytes0);
            Keep(bytesPerPixel[1], bytes1);
            Keep(bytesPerPixel[2], bytes2);
            Keep(antiAliasing, newAntiAliasing);
            memoryBytes = ComputeMemory(width, height, bytesPerPixel[0], bytesPerPixel[1], bytesPerPixel[2],
                                        antiAliasing);
        }

        // 64-bit, so that large multisampled screens do not wrap.
        static constexpr int64_t ComputeMemory(int w, int h, int bytes0, int bytes1, int bytes2, int aa)
        {
            const int64_t samples = aa > 1 ? aa : 1;
            return static_cast<int64_t>(w) * h * ((static_cast<int64_t>(bytes1) + bytes2) * samples + bytes0);
        }

    private:
        static void Keep(int& stored, int value)
        {
            if (value >= 0)
                stored = value;
        }
    };

    struct Timing
    {
        double recordStartTime = 0.0; // seconds of the high-resolution clock
        double recordedTime = 0.0;
        double workerTime = 0.0;
        bool recording = false;
    };

    Counters counters;
    Screen screen;
    Timing timing;

    void ResetCounters() { counters = Counters(); }
};
