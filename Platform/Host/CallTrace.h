#pragma once
// The record of calls a test listens to. A real call names itself with TraceCall, so the start-up
// and window-procedure tests see the order of the calls (with the arguments that matter); a trace
// builds nothing while no test listens and never changes what the call answers. A real call whose
// failure path a test must reach passes its answer through InjectableAnswer, the one place a test
// can turn an answer around. Calls with nothing behind them yet are the stand-ins of StandIns.h.
// Recording is off until a test turns it on. Main thread only.
#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace host
{
struct StandInCalls
{
    bool recording = false;
    std::vector<std::string> calls;
    std::vector<std::string> flipped; // names whose answer is turned around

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

// Whether a test listens: callers whose detail takes work to build ask first.
inline bool IsTracing()
{
    return GetStandInCalls().recording;
}

namespace calltrace_detail
{
inline void Append(std::string& out, const char* text)
{
    out += text;
}
inline void Append(std::string& out, const std::string& text)
{
    out += text;
}
template <class Integer,
          std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>, int> = 0>
inline void Append(std::string& out, Integer value)
{
    out += std::to_string(value);
}
} // namespace calltrace_detail

// Records name, or name + " " + the detail parts joined (texts as they are, integers in decimal),
// only while a test listens.
template <class... Parts>
inline void TraceCall(const char* name, const Parts&... detail)
{
    StandInCalls& calls = GetStandInCalls();
    if (!calls.recording)
        return;
    std::string entry(name);
    if constexpr (sizeof...(Parts) > 0)
    {
        std::string text;
        (calltrace_detail::Append(text, detail), ...);
        if (!text.empty())
            entry += ' ' + text;
    }
    calls.calls.push_back(std::move(entry));
}

// The answer of a real call, turned around when a test listed its name: how a test reaches the
// call's failure path (or makes its check come out the other way) without a failing host.
inline bool InjectableAnswer(const char* name, bool answer)
{
    const std::vector<std::string>& flipped = GetStandInCalls().flipped;
    const bool flip = !flipped.empty() && std::find(flipped.begin(), flipped.end(), name) != flipped.end();
    return flip ? !answer : answer;
}
} // namespace host
