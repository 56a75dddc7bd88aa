#pragma once
// Services whose subsystem is not built yet answer through small stand-ins; each stand-in names
// itself here, so a test sees the order of the calls (with the arguments that matter) and can
// turn one answer around, to make a call fail or a check come out the other way. Recording is
// off until a test turns it on. Main thread only.
#include <algorithm>
#include <string>
#include <vector>

namespace host
{
struct StandInCalls
{
    bool recording = false;
    std::vector<std::string> calls;
    std::vector<std::string> flipped; // names whose answer is the opposite of the stand-in's own

    void Reset()
    {
        recording = false;
        calls.clear();
        flipped.clear();
    }
};

inline StandInCalls& GetStandInCalls()
{
    static StandInCalls calls;
    return calls;
}

// Records the call as name, or name + " " + detail; returns the stand-in's answer, turned around
// when a test flipped this name.
inline bool StandInAnswer(const char* name, bool answer = true, const std::string& detail = std::string())
{
    StandInCalls& calls = GetStandInCalls();
    if (calls.recording)
        calls.calls.push_back(detail.empty() ? std::string(name) : std::string(name) + " " + detail);
    const bool flip = std::find(calls.flipped.begin(), calls.flipped.end(), name) != calls.flipped.end();
    return flip ? !answer : answer;
}
} // namespace host
