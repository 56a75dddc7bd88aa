/*
 * Plays a speech recognition service from a script that sets which calls fail and what the
 * asynchronous ones answer, and keeps a log of the calls made. Apart from removing handlers, calls
 * on the session, recognizer and constraints go through Call, which logs the name and looks up a
 * scripted failure. Callbacks are queued by Answer and run one at a time on the engine's own
 * thread. A pointer that is stored or queued carries a reference, released when it is dropped.
 * These objects keep a plain reference to the engine, so it must outlive every use of them.
 */
#include "Platform/Host/ScriptedSpeechEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace host
{
namespace
{
// Names a list by its phrases, so "yes" and "no" become "yes|no"; the same text serves as the
// constraint's name in the log, in failure lookups and in FindConstraint.
std::string JoinPhrases(const std::vector<std::u16string>& phrases)
{
    std::string name;
    for (size_t i = 0; i < phrases.size(); ++i)
        name += (i ? "|" : "") + SpeechTextToUTF8(phrases[i]);
    return name;
}
} // namespace

class ScriptedSpeechConstraint final : public SpeechConstraint
{
public:
    ScriptedSpeechConstraint(ScriptedSpeechEngine& engine, std::string name) : m_Engine(engine), m_Name(std::move(name))
    {
    }
    int32_t SetEnabled(bool enabled) override
    {
        // The base state changes only after the engine accepts the call, so a scripted failure
        // leaves it as it was.
        const int32_t result = m_Engine.Call((enabled ? "enable " : "disable ") + m_Name);
        return result < 0 ? result : SpeechConstraint::SetEnabled(enabled);
    }

private:
    ScriptedSpeechEngine& m_Engine;
    std::string m_Name;
};

class ScriptedSpeechSession final : public SpeechSession
{
public:
    explicit ScriptedSpeechSession(ScriptedSpeechEngine& engine) : m_Engine(engine) {}
    ~ScriptedSpeechSession() override
    {
        for (auto& entry : m_Completed)
            entry.second->Release();
        for (auto& entry : m_Results)
            entry.second->Release();
        for (auto& entry : m_Hypotheses)
            entry.second->Release();
    }

    int32_t StartAsync(SpeechCallbacks* completion) override { return Action("start", completion); }
    int32_t StopAsync(SpeechCallbacks* completion) override { return Action("stop", completion); }
    int32_t PauseAsync(SpeechCallbacks* completion) override { return Action("pause", completion); }
    int32_t Resume() override { return m_Engine.Call("resume"); }
    int32_t AddCompleted(SpeechCallbacks* handler, int64_t* token) override
    {
        return Add("add completed", m_Completed, handler, token);
    }
    int32_t AddResultGenerated(SpeechCallbacks* handler, int64_t* token) override
    {
        return Add("add result", m_Results, handler, token);
    }
    // The recognizer's hypothesis registrations live here, beside the session's, so one lock
    // guards every handler list the engine's thread walks.
    int32_t AddHypothesis(SpeechCallbacks* handler, int64_t* token)
    {
        return Add("add hypothesis", m_Hypotheses, handler, token);
    }
    // Removal bypasses Call: it is neither logged nor open to a scripted failure.
    int32_t RemoveHypothesis(int64_t token) { return Remove(m_Hypotheses, token); }
    int32_t RemoveCompleted(int64_t token) override { return Remove(m_Completed, token); }
    int32_t RemoveResultGenerated(int64_t token) override { return Remove(m_Results, token); }
    int32_t GetAutoStopSilenceTimeout(SpeechTicks* out) override
    {
        const int32_t result = m_Engine.Call("read auto stop silence timeout");
        if (result >= 0)
            *out = m_AutoStopSilence;
        return result;
    }
    int32_t SetAutoStopSilenceTimeout(SpeechTicks value) override
    {
        const int32_t result = m_Engine.Call("write auto stop silence timeout");
        if (result >= 0)
            m_AutoStopSilence = value;
        return result;
    }

    // Called on the engine's thread.
    void RaiseResult(SpeechRecognitionResult* result)
    {
        for (SpeechCallbacks* handler : Snapshot(m_Results))
        {
            handler->OnResultGenerated(result);
            handler->Release();
        }
    }
    void RaiseHypothesis(const std::u16string& text)
    {
        for (SpeechCallbacks* handler : Snapshot(m_Hypotheses))
        {
            handler->OnHypothesisGenerated(text);
            handler->Release();
        }
    }
    void RaiseCompleted(int32_t status, int32_t readResult)
    {
        for (SpeechCallbacks* handler : Snapshot(m_Completed))
        {
            handler->OnSessionCompleted(status, readResult);
            handler->Release();
        }
    }
    size_t GetResultHandlerCount()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Results.size();
    }

private:
    using Handlers = std::vector<std::pair<int64_t, SpeechCallbacks*>>;

    // Shared path of start, stop and pause, with two separate places to fail. A negative code from
    // FailCall for "start" is returned at once and the completion is never called; a code from
    // SetActionAnswer for "start" lets the call succeed and reaches the completion later.
    int32_t Action(const char* name, SpeechCallbacks* completion)
    {
        const int32_t result = m_Engine.Call(name);
        if (result < 0)
            return result;
        // Read now, not when the answer runs, so a later SetActionAnswer does not change an answer
        // already queued.
        const int32_t answer = m_Engine.GetActionAnswer(name);
        // The queued answer may outlast the caller's own reference, so it carries one until the
        // callback returns.
        completion->AddRef();
        m_Engine.Answer([completion, answer] {
            completion->OnActionCompleted(answer);
            completion->Release();
        });
        return kSpeechOk;
    }
    int32_t Add(const char* name, Handlers& handlers, SpeechCallbacks* handler, int64_t* token)
    {
        const int32_t result = m_Engine.Call(name);
        if (result < 0)
            return result;
        std::lock_guard<std::mutex> lock(m_Lock);
        handler->AddRef();
        *token = ++m_NextToken;
        handlers.emplace_back(*token, handler);
        return kSpeechOk;
    }
    int32_t Remove(Handlers& handlers, int64_t token)
    {
        SpeechCallbacks* removed = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            const auto found = std::find_if(handlers.begin(), handlers.end(),
                                            [token](const auto& entry) { return entry.first == token; });
            if (found == handlers.end())
                return kSpeechFail;
            removed = found->second;
            handlers.erase(found);
        }
        // Released after the lock is dropped, since the last release may run the handler's own
        // clean-up, which could call back into this session.
        removed->Release();
        return kSpeechOk;
    }
    // Copies the list with a reference on each handler, then lets the lock go so a callback may
    // add or remove handlers without deadlock. A handler removed while an event is being raised
    // stays alive and still gets that event.
    std::vector<SpeechCallbacks*> Snapshot(const Handlers& handlers)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::vector<SpeechCallbacks*> copy;
        for (const auto& entry : handlers)
        {
            entry.second->AddRef();
            copy.push_back(entry.second);
        }
        return copy;
    }

    ScriptedSpeechEngine& m_Engine;
    // Guards the three handler lists and the token counter.
    std::mutex m_Lock;
    Handlers m_Completed;
    Handlers m_Results;
    Handlers m_Hypotheses;
    // The last token given out. One counter serves all three lists: the first registration gets 1,
    // the next 2 in whichever list, so a token never matches an entry of another list.
    int64_t m_NextToken = 0;
    SpeechTicks m_AutoStopSilence = 0;
};

class ScriptedSpeechRecognizer final : public SpeechRecognizer
{
public:
    // Takes over the caller's reference to session rather than adding one; the destructor gives it
    // back.
    ScriptedSpeechRecognizer(ScriptedSpeechEngine& engine, ScriptedSpeechSession* session)
        : m_Engine(engine), m_Session(session)
    {
    }
    ~ScriptedSpeechRecognizer() override
    {
        m_Session->Release();
        for (SpeechConstraint* constraint : m_Constraints)
            constraint->Release();
    }

    int32_t QueryRecognizer2() override { return m_Engine.Call("recognizer2"); }
    int32_t GetContinuousSession(SpeechSession** out) override
    {
        const int32_t result = m_Engine.Call("session");
        if (result < 0)
            return result;
        // The caller gets its own reference, so the session can outlive the recognizer.
        m_Session->AddRef();
        *out = m_Session;
        return kSpeechOk;
    }
    int32_t ClearConstraints() override
    {
        const int32_t result = m_Engine.Call("clear");
        if (result < 0)
            return result;
        for (SpeechConstraint* constraint : m_Constraints)
            constraint->Release();
        m_Constraints.clear();
        return kSpeechOk;
    }
    int32_t AppendConstraint(SpeechConstraint* constraint) override
    {
        // The name is rebuilt from the constraint's fields, so a list of "yes" and "no" logs
        // "append yes|no".
        const int32_t result = m_Engine.Call("append " + NameOf(constraint));
        if (result < 0)
            return result;
        constraint->AddRef();
        m_Constraints.push_back(constraint);
        return kSpeechOk;
    }
    int32_t CompileConstraintsAsync(SpeechCallbacks* completion) override
    {
        const int32_t result = m_Engine.Call("compile");
        if (result < 0)
            return result;
        int32_t asyncStatus = 0;
        int32_t status = 0;
        m_Engine.GetCompileAnswer(asyncStatus, status);
        completion->AddRef();
        m_Engine.Answer([completion, asyncStatus, status] {
            completion->OnCompileCompleted(asyncStatus, status);
            completion->Release();
        });
        return kSpeechOk;
    }
    int32_t AddHypothesisGenerated(SpeechCallbacks* handler, int64_t* token) override
    {
        return m_Session->AddHypothesis(handler, token);
    }
    int32_t RemoveHypothesisGenerated(int64_t token) override { return m_Session->RemoveHypothesis(token); }
    int32_t GetInitialSilenceTimeout(SpeechTicks* out) override
    {
        const int32_t result = m_Engine.Call("read initial silence timeout");
        if (result >= 0)
            *out = m_InitialSilence;
        return result;
    }
    int32_t SetInitialSilenceTimeout(SpeechTicks value) override
    {
        const int32_t result = m_Engine.Call("write initial silence timeout");
        if (result >= 0)
            m_InitialSilence = value;
        return result;
    }

    // A topic keeps its hint in phrases, so it needs its own case; the default would name it after
    // the hint instead of "topic".
    static std::string NameOf(const SpeechConstraint* constraint)
    {
        switch (constraint->kind)
        {
        case SpeechConstraintKind::kTopic:
            return "topic";
        case SpeechConstraintKind::kGrammarFile:
            return constraint->grammarPath;
        default:
            return JoinPhrases(constraint->phrases);
        }
    }

private:
    ScriptedSpeechEngine& m_Engine;
    ScriptedSpeechSession* m_Session; // one reference
    std::vector<SpeechConstraint*> m_Constraints;
    SpeechTicks m_InitialSilence = 0;
};

// Run may start before the constructor returns, so m_Thread has to be initialized after the
// members Run reads.
ScriptedSpeechEngine::ScriptedSpeechEngine() : m_Thread([this] { Run(); }) {}

// Answers still queued are run, not dropped, since they hold references that only running them
// gives back. m_Hold must be cleared along with setting m_Quit: Run waits while held, so a held
// queue would never drain and join would not return.
ScriptedSpeechEngine::~ScriptedSpeechEngine()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Quit = true;
        m_Hold = false;
    }
    m_Changed.notify_all();
    m_Thread.join();
    for (auto& entry : m_Constraints)
        entry.second->Release();
    if (m_Session != nullptr)
        m_Session->Release();
}

// Under the lock, the loop waits for an answer to arrive, for a hold to end and for the front
// answer's time. Quitting ends it only once the queue is empty.
void ScriptedSpeechEngine::Run()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;)
    {
        if (m_Queue.empty() || m_Hold)
        {
            if (m_Quit && m_Queue.empty())
                return;
            m_Changed.wait(lock);
            continue;
        }
        // Answers leave in the order they were given; each waits for its own time.
        const auto due = m_Queue.front().due;
        // Only the front entry's time counts: if it is due at 100 ms and the next one, queued with
        // a shorter delay, at 10 ms, the second still runs after the first, at about 100 ms.
        // Quitting skips the wait.
        if (!m_Quit && std::chrono::steady_clock::now() < due)
        {
            m_Changed.wait_until(lock, due);
            continue;
        }
        std::function<void()> answer = std::move(m_Queue.front().answer);
        m_Queue.erase(m_Queue.begin());
        // The entry has left the queue but has not finished; m_Busy keeps WaitUntilIdle from
        // seeing an idle engine in between.
        m_Busy = true;
        // The answer runs without the lock, since callbacks may come back into the engine, for
        // instance through Call or Answer, which take it.
        lock.unlock();
        answer();
        lock.lock();
        m_Busy = false;
        m_Changed.notify_all();
    }
}

void ScriptedSpeechEngine::Answer(std::function<void()> answer)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The time is fixed at queueing, so SetDelay affects only later answers.
        m_Queue.push_back({std::chrono::steady_clock::now() + m_Delay, std::move(answer)});
    }
    m_Changed.notify_all();
}

void ScriptedSpeechEngine::SetDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Delay = delay;
}

void ScriptedSpeechEngine::FailCall(const std::string& operation, int32_t code)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Failures[operation] = code;
}

void ScriptedSpeechEngine::ClearFailures()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Failures.clear();
}

void ScriptedSpeechEngine::SetCompileAnswer(int32_t asyncStatus, int32_t compilationStatus)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_CompileAsyncStatus = asyncStatus;
    m_CompilationStatus = compilationStatus;
}

void ScriptedSpeechEngine::GetCompileAnswer(int32_t& asyncStatus, int32_t& compilationStatus) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    asyncStatus = m_CompileAsyncStatus;
    compilationStatus = m_CompilationStatus;
}

void ScriptedSpeechEngine::SetActionAnswer(const std::string& operation, int32_t result)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_ActionAnswers[operation] = result;
}

// The match is on the full name, without the first-word fallback of Call; with nothing scripted
// the action succeeds.
int32_t ScriptedSpeechEngine::GetActionAnswer(const std::string& operation) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto found = m_ActionAnswers.find(operation);
    return found == m_ActionAnswers.end() ? kSpeechOk : found->second;
}

// Stops further answers from starting; one already running finishes. Answers queued meanwhile keep
// their times, so on release those past due run at once, in order.
void ScriptedSpeechEngine::HoldAnswers(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Hold = hold;
    }
    m_Changed.notify_all();
}

void ScriptedSpeechEngine::ReleaseHeldAnswers()
{
    HoldAnswers(false);
}

// Takes over one reference to result, given back on the engine's thread even when there is no
// session to receive it. The session is chosen at this call, so a recognizer activated before the
// answer runs does not get the result.
void ScriptedSpeechEngine::RaiseResult(SpeechRecognitionResult* result)
{
    ScriptedSpeechSession* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        session = m_Session;
        if (session != nullptr)
            session->AddRef();
    }
    Answer([session, result] {
        if (session != nullptr)
        {
            session->RaiseResult(result);
            session->Release();
        }
        result->Release();
    });
}

void ScriptedSpeechEngine::RaiseHypothesis(const std::u16string& text)
{
    ScriptedSpeechSession* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        session = m_Session;
        if (session != nullptr)
            session->AddRef();
    }
    // With no recognizer activated yet the hypothesis is dropped and nothing is queued.
    if (session == nullptr)
        return;
    Answer([session, text] {
        session->RaiseHypothesis(text);
        session->Release();
    });
}

void ScriptedSpeechEngine::RaiseSessionCompleted(int32_t status, int32_t readResult)
{
    ScriptedSpeechSession* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        session = m_Session;
        if (session != nullptr)
            session->AddRef();
    }
    if (session == nullptr)
        return;
    Answer([session, status, readResult] {
        session->RaiseCompleted(status, readResult);
        session->Release();
    });
}

std::vector<std::string> ScriptedSpeechEngine::GetOperations() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Operations;
}

void ScriptedSpeechEngine::ClearOperations()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Operations.clear();
}

// Gives false when the limit passes first. Held answers keep the engine from counting as idle, and
// a call made from inside an answer sees its own m_Busy and times out.
bool ScriptedSpeechEngine::WaitUntilIdle(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Changed.wait_for(lock, limit, [this] { return m_Queue.empty() && !m_Busy; });
}

// Searches newest first: topic constraints all share the name "topic", so the latest one is found.
// The caller must release what it gets; null means no match.
SpeechConstraint* ScriptedSpeechEngine::FindConstraint(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto it = m_Constraints.rbegin(); it != m_Constraints.rend(); ++it)
        if (it->first == name)
        {
            it->second->AddRef();
            return it->second;
        }
    return nullptr;
}

size_t ScriptedSpeechEngine::GetResultHandlerCount() const
{
    ScriptedSpeechSession* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        session = m_Session;
        if (session == nullptr)
            return 0;
        session->AddRef();
    }
    const size_t count = session->GetResultHandlerCount();
    session->Release();
    return count;
}

void ScriptedSpeechEngine::SetCurrentSession(ScriptedSpeechSession* session)
{
    session->AddRef();
    ScriptedSpeechSession* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        previous = m_Session;
        m_Session = session;
    }
    // Done outside the lock, because the last release destroys the session and releases its
    // handlers.
    if (previous != nullptr)
        previous->Release();
}

// Logs first, so a failing call is recorded too. The exact name is tried before its first word:
// with codes for both "enable" and "enable topic", enabling the topic gets the second and other
// constraints the first. A name without a space is simply looked up twice.
int32_t ScriptedSpeechEngine::Call(const std::string& operation)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Operations.push_back(operation);
    auto found = m_Failures.find(operation);
    if (found == m_Failures.end())
        found = m_Failures.find(operation.substr(0, operation.find(' ')));
    return found == m_Failures.end() ? kSpeechOk : found->second;
}

// Adds the engine's reference, kept until its destructor, and returns the pointer with the
// reference the caller already had.
SpeechConstraint* ScriptedSpeechEngine::Remember(SpeechConstraint* constraint, const std::string& name)
{
    constraint->AddRef();
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Constraints.emplace_back(name, constraint);
    return constraint;
}

int32_t ScriptedSpeechEngine::GetActivationFactory(const char* className)
{
    return Call(std::string("factory ") + className);
}

int32_t ScriptedSpeechEngine::ActivateRecognizer(const char*, SpeechRecognizer** out)
{
    const int32_t result = Call("activate");
    if (result < 0)
        return result;
    // The creation reference passes to the recognizer; SetCurrentSession adds the engine's own, so
    // raised events still have a target after the recognizer is gone.
    ScriptedSpeechSession* session = NewSpeechObject<ScriptedSpeechSession>(*this);
    SetCurrentSession(session);
    *out = NewSpeechObject<ScriptedSpeechRecognizer>(*this, session);
    return kSpeechOk;
}

int32_t ScriptedSpeechEngine::CreateTopicConstraint(int32_t scenario, const std::u16string& hint, SpeechConstraint** out)
{
    const int32_t result = Call("topic");
    if (result < 0)
        return result;
    // Fields are filled before Remember, as from then on FindConstraint can hand the object to
    // another thread.
    SpeechConstraint* constraint = NewSpeechObject<ScriptedSpeechConstraint>(*this, "topic");
    constraint->kind = SpeechConstraintKind::kTopic;
    constraint->scenario = scenario;
    constraint->phrases = {hint};
    *out = Remember(constraint, "topic");
    return kSpeechOk;
}

int32_t ScriptedSpeechEngine::CreateListConstraint(const std::vector<std::u16string>& phrases, SpeechConstraint** out)
{
    const std::string name = JoinPhrases(phrases);
    const int32_t result = Call("list " + name);
    if (result < 0)
        return result;
    SpeechConstraint* constraint = NewSpeechObject<ScriptedSpeechConstraint>(*this, name);
    constraint->kind = SpeechConstraintKind::kList;
    constraint->phrases = phrases;
    *out = Remember(constraint, name);
    return kSpeechOk;
}

int32_t ScriptedSpeechEngine::OpenGrammarFile(const std::string& path, SpeechGrammarFile** out)
{
    const int32_t result = Call("open " + path);
    if (result < 0)
        return result;
    // Opening the file the script named is the job; what cannot be opened answers its code.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // errno is read right after the failed open, before another call can change it; causes other
    // than EACCES count as not found.
    if (file == nullptr)
        return errno == EACCES ? kSpeechAccessDenied : kSpeechFileNotFound;
    std::string contents;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        contents.append(buffer, read);
    // fread gives 0 both at the end and on an error; ferror tells them apart, so a partly read
    // file is not handed out.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return kSpeechFileNotFound;
    SpeechGrammarFile* grammar = NewSpeechObject<SpeechGrammarFile>();
    grammar->path = path;
    grammar->contents = std::move(contents);
    *out = grammar;
    return kSpeechOk;
}

int32_t ScriptedSpeechEngine::CreateGrammarFileConstraint(SpeechGrammarFile* file, SpeechConstraint** out)
{
    // Only the path is taken from file; no reference to it is kept.
    const int32_t result = Call("grammar " + file->path);
    if (result < 0)
        return result;
    SpeechConstraint* constraint = NewSpeechObject<ScriptedSpeechConstraint>(*this, file->path);
    constraint->kind = SpeechConstraintKind::kGrammarFile;
    constraint->grammarPath = file->path;
    *out = Remember(constraint, file->path);
    return kSpeechOk;
}
} // namespace host
