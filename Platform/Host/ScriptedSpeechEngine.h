#pragma once
// A speech engine that follows a script, for tests: no speech engine exists on this system. It
// answers every asynchronous operation on its own thread after the scripted delay (or when the
// test releases held answers), with the scripted completion values; raises session events when
// told; fails any call by name with a scripted code; and records the order of operations.
//
// Operation names, as recorded and as failures are keyed: "activate", "recognizer2", "session",
// "factory <class>", "topic", "list <phrases>", "open <path>", "grammar <path>", "clear",
// "append <constraint>", "compile", "start", "stop", "pause", "resume", "add completed",
// "add result", "add hypothesis", "enable <constraint>", "disable <constraint>". A constraint is
// named by its phrases joined with "|", its grammar path, or "topic". A failure keyed by the
// first word alone ("enable") applies to every constraint.
//
// Settings and the log are guarded by one lock, so a test may read and change them while
// answers run. The engine must outlive every object it made that is still called.
#include "Platform/Host/HostSpeech.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace host
{
class ScriptedSpeechEngine final : public SpeechEngine
{
public:
    ScriptedSpeechEngine();
    ~ScriptedSpeechEngine() override;

    // ---- The script.
    void SetDelay(std::chrono::milliseconds delay);
    // Calls of that name answer code at once (and are still recorded) until cleared.
    void FailCall(const std::string& operation, int32_t code);
    void ClearFailures();
    // What compilations answer: the operation's status and the compilation's status.
    void SetCompileAnswer(int32_t asyncStatus, int32_t compilationStatus);
    // What a start, stop or pause ("start", "stop", "pause") answers.
    void SetActionAnswer(const std::string& operation, int32_t result);
    // While held, answers wait until ReleaseHeldAnswers.
    void HoldAnswers(bool hold);
    void ReleaseHeldAnswers();

    // ---- Events of the current session, raised on the engine's thread.
    // Takes one reference of the result.
    void RaiseResult(SpeechRecognitionResult* result);
    void RaiseSessionCompleted(int32_t status, int32_t readResult = kSpeechOk);
    // A partial text of the current recognizer.
    void RaiseHypothesis(const std::u16string& text);

    // ---- What happened.
    std::vector<std::string> GetOperations() const;
    void ClearOperations();
    // True once nothing is queued or running on the engine's thread (held answers count as
    // queued); false when the time ran out.
    bool WaitUntilIdle(std::chrono::milliseconds limit) const;
    // The last constraint made with that name, with a reference added; null when none.
    SpeechConstraint* FindConstraint(const std::string& name) const;
    // Calls currently registered for session results.
    size_t GetResultHandlerCount() const;

    // ---- SpeechEngine.
    int32_t GetActivationFactory(const char* className) override;
    int32_t ActivateRecognizer(const char* className, SpeechRecognizer** out) override;
    int32_t CreateTopicConstraint(int32_t scenario, const std::u16string& hint, SpeechConstraint** out) override;
    int32_t CreateListConstraint(const std::vector<std::u16string>& phrases, SpeechConstraint** out) override;
    int32_t OpenGrammarFile(const std::string& path, SpeechGrammarFile** out) override;
    int32_t CreateGrammarFileConstraint(SpeechGrammarFile* file, SpeechConstraint** out) override;

    // Used by the engine's own objects: records the operation and answers its scripted failure
    // (kSpeechOk when none).
    int32_t Call(const std::string& operation);
    // Runs the answer on the engine's thread after the delay.
    void Answer(std::function<void()> answer);
    int32_t GetActionAnswer(const std::string& operation) const;
    void GetCompileAnswer(int32_t& asyncStatus, int32_t& compilationStatus) const;
    void SetCurrentSession(class ScriptedSpeechSession* session);

private:
    void Run();
    SpeechConstraint* Remember(SpeechConstraint* constraint, const std::string& name);

    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        std::function<void()> answer;
    };

    mutable std::mutex m_Lock;
    mutable std::condition_variable m_Changed;
    std::vector<Pending> m_Queue;
    bool m_Hold = false;
    bool m_Busy = false;
    bool m_Quit = false;
    std::chrono::milliseconds m_Delay{0};
    std::map<std::string, int32_t> m_Failures;
    std::map<std::string, int32_t> m_ActionAnswers;
    int32_t m_CompileAsyncStatus = kSpeechAsyncCompleted;
    int32_t m_CompilationStatus = 0;
    std::vector<std::string> m_Operations;
    std::vector<std::pair<std::string, SpeechConstraint*>> m_Constraints; // one reference each
    class ScriptedSpeechSession* m_Session = nullptr; // the last activated recognizer's, not held
    std::thread m_Thread;
};
} // namespace host
