#pragma once
// Stand-in of the dictation recognizer: only what the phrase recognition system asks of it, its
// status (0 Stopped, 1 Running, 2 Failed), so the two never run at once.
#include <cstdint>

class DictationRecognizer
{
public:
    static constexpr int32_t kStatusRunning = 1;

    virtual ~DictationRecognizer() = default;
    int32_t GetStatus() const { return m_Status; }

protected:
    int32_t m_Status = 0;
};
