#pragma once
// A counting layer over an ApiGLES's entry points: each wrapped slot forwards to the function it
// held and counts the call, optionally recording the call with its integer arguments. Tests and
// benchmarks use it to see which calls reach the driver. One layer at a time; it puts the
// original pointers back when it goes.
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <cstdint>
#include <string>
#include <vector>

class CountingGLES
{
public:
    struct Call
    {
        std::string name;
        std::vector<int64_t> arguments;
    };

    explicit CountingGLES(ApiGLES& api, bool record = false);
    ~CountingGLES();
    CountingGLES(const CountingGLES&) = delete;
    CountingGLES& operator=(const CountingGLES&) = delete;

    uint64_t Count(const char* name) const;
    uint64_t Total() const;
    void Reset();
    // Recorded calls, in order (only with record).
    const std::vector<Call>& Calls() const;
    // The recorded calls of one function.
    std::vector<Call> CallsOf(const char* name) const;
};
