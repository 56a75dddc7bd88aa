/*
 * Forwards activation calls to one engine pointer held in an atomic, which
 * LoadWindowsRuntimeLibraries sets from the host's registration. Each forwarder loads the pointer
 * once into a local, so its null test and its call see the same engine even when a rebind comes
 * between.
 */
#include "Platform/Windows/WinRTLoader.h"

#include <atomic>
#include <cstring>

namespace
{
std::atomic<host::SpeechEngine*> s_Runtime{nullptr};
constexpr int32_t kSingleThreadedApartment = 0;
} // namespace

void LoadWindowsRuntimeLibraries()
{
    host::SpeechEngine* engine = host::GetRegisteredSpeechEngine();
    // exchange gives back the former pointer: binding one engine twice in a row initializes it
    // once, but unbinding and binding it again initializes it anew.
    const bool changed = s_Runtime.exchange(engine) != engine;
    // The answer is not used and the runtime is never uninitialized.
    if (changed && engine != nullptr)
        RoInitialize(kSingleThreadedApartment);
}

bool IsWindowsRuntimeBound()
{
    return s_Runtime.load() != nullptr;
}

int32_t RoInitialize(int32_t)
{
    host::SpeechEngine* engine = s_Runtime.load();
    return engine != nullptr ? engine->Initialize() : host::kSpeechUnexpected;
}

int32_t RoGetActivationFactory(const char* className, host::SpeechEngine** factory)
{
    host::SpeechEngine* engine = s_Runtime.load();
    if (engine == nullptr)
        return host::kSpeechUnexpected;
    const int32_t result = engine->GetActivationFactory(className);
    // Negative results are failures and leave *factory untouched.
    if (result < 0)
        return result;
    *factory = engine;
    return host::kSpeechOk;
}

int32_t RoActivateInstance(const char* className, host::SpeechRecognizer** instance)
{
    host::SpeechEngine* engine = s_Runtime.load();
    if (engine == nullptr)
        return host::kSpeechUnexpected;
    if (std::strcmp(className, kSpeechRecognizerClassName) != 0)
        return host::kSpeechClassNotRegistered;
    return engine->ActivateRecognizer(className, instance);
}
