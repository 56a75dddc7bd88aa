#include "Platform/Host/HostSpeech.h"

namespace host
{
namespace
{
std::atomic<SpeechEngine*> s_Engine{nullptr};
}

void SpeechObject::Release()
{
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
    s_Engine.store(engine, std::memory_order_release);
}

std::string SpeechTextToUTF8(const std::u16string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        if (code < 0x80)
            result.push_back(static_cast<char>(code));
        else if (code < 0x800)
        {
            result.push_back(static_cast<char>(0xC0 | (code >> 6)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else if (code < 0x10000)
        {
            result.push_back(static_cast<char>(0xE0 | (code >> 12)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else
        {
            result.push_back(static_cast<char>(0xF0 | (code >> 18)));
            result.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return result;
}

} // namespace host
