/*
 * Implements reference release, the result reads that hand out references, the engine slot and
 * text conversion. A result holds one reference to its constraint and to each alternate, and
 * callers must release the extra ones they receive.
 */
#include "Platform/Host/HostSpeech.h"

#include "Runtime/Core/Logging/WideStringConversion.h"

namespace host
{
namespace
{
std::atomic<SpeechEngine*> s_Engine{nullptr};
}

void SpeechObject::Release()
{
    // fetch_sub answers the count before the call: from 2, the first Release reads 2 and the
    // second reads 1 and frees.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        NIMBO_DELETE(this, kMemSpeech);
}

SpeechRecognitionResult::~SpeechRecognitionResult()
{
    if (constraint != nullptr)
        constraint->Release();
    for (SpeechRecognitionResult* alternate : alternates)
        alternate->Release();
}

int32_t SpeechRecognitionResult::GetConstraint(SpeechConstraint** out) const
{
    if (failures[kConstraint] < 0)
        return failures[kConstraint];
    if (constraint != nullptr)
        constraint->AddRef();
    *out = constraint;
    return kSpeechOk;
}

int32_t SpeechRecognitionResult::GetAlternates(uint32_t maximum, std::vector<SpeechRecognitionResult*>* out) const
{
    if (failures[kAlternates] < 0)
        return failures[kAlternates];
    out->clear();
    for (SpeechRecognitionResult* alternate : alternates)
    {
        // With maximum 2 and three alternates two are returned; maximum 0 gives none.
        if (out->size() == maximum)
            break;
        alternate->AddRef();
        out->push_back(alternate);
    }
    return kSpeechOk;
}

SpeechEngine* GetRegisteredSpeechEngine()
{
    return s_Engine.load(std::memory_order_acquire);
}

void RegisterSpeechEngine(SpeechEngine* engine)
{
    // Pairs with the acquire load above, so a thread that sees the pointer also sees the engine's
    // earlier set-up.
    s_Engine.store(engine, std::memory_order_release);
}

std::string SpeechTextToUTF8(const std::u16string& text)
{
    std::string result;
    AppendWideAsUTF8(text.data(), text.size(), result);
    return result;
}

} // namespace host
