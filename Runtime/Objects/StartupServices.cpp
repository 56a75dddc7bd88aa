/*
 * Runs the player's one-time start-up steps. Processor features are detected by a static
 * initializer and then served from a file-level copy. The registration pass runs the current
 * registrar table, then the added registrars, then sets up the module registry and fires its
 * internal-call callbacks. The debugger prompt remembers in a flag that it was shown.
 */
#include "Runtime/Objects/StartupServices.h"

#include "Platform/Host/MessageBox.h"
#include "Platform/Host/ProcessorId.h"
#include "Runtime/Core/Utilities/ApplicationInfo.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/Bindings/GameObjectBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Bindings/RectTransformBindings.h"
#include "Runtime/Objects/Bindings/TransformBindings.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace
{
constexpr bool Bit(uint32_t value, int bit)
{
    return ((value >> bit) & 1u) != 0;
}

enum
{
    kEAX = 0,
    kEBX = 1,
    kECX = 2,
    kEDX = 3
};

constinit ProcessorFeatures s_ProcessorFeatures{};

// Filled before the entry point; readers before that see detected == 0.
struct ProcessorFeaturesInitializer
{
    ProcessorFeaturesInitializer()
    {
        s_ProcessorFeatures = DetectProcessorFeatures(GetHardwareProcessorIdSource());
    }
} s_ProcessorFeaturesInitializer;

bool s_DebuggerPromptShown = false;

constexpr InternalCallRegistrar kInternalCallRegistrars[] = {
#define INTERNAL_CALL_REGISTRAR(name) &Register##name##InternalCalls,
#include "Runtime/Objects/InternalCallRegistrars.inc"
#undef INTERNAL_CALL_REGISTRAR
};

// The table the pass walks. It is held by pointer, so an array set through the test seam must
// outlive its use.
const InternalCallRegistrar* s_Registrars = kInternalCallRegistrars;
size_t s_RegistrarCount = std::size(kInternalCallRegistrars);

// A function-local static is built on first use, so adding a registrar also works from another
// file's static initializer.
std::vector<InternalCallRegistrar>& AddedRegistrars()
{
    static std::vector<InternalCallRegistrar> registrars;
    return registrars;
}
} // namespace

void AddInternalCallRegistrar(InternalCallRegistrar registrar)
{
    std::vector<InternalCallRegistrar>& registrars = AddedRegistrars();
    if (registrar != nullptr &&
        std::find(registrars.begin(), registrars.end(), registrar) == registrars.end())
        registrars.push_back(registrar);
}

ProcessorIdSource GetHardwareProcessorIdSource()
{
    return {&ReadCpuid, &ReadXgetbv};
}

ProcessorFeatures DetectProcessorFeatures(const ProcessorIdSource& source)
{
    ProcessorFeatures features{};
    uint32_t regs[4] = {};
    source.cpuid(0, 0, regs);
    const uint32_t maxLeaf = regs[kEAX];

    if (maxLeaf >= 1)
    {
        source.cpuid(1, 0, regs);
        const uint32_t ecx = regs[kECX];
        const uint32_t edx = regs[kEDX];
        features.sse2 = Bit(edx, 26);
        features.sse3 = Bit(ecx, 0);
        features.ssse3 = Bit(ecx, 9);
        features.fma = Bit(ecx, 12);
        features.sse41 = Bit(ecx, 19);
        features.sse42 = Bit(ecx, 20);
        features.f16c = Bit(ecx, 29);
        // XGETBV faults unless the system set OSXSAVE, so it is read only after that bit.
        if (Bit(ecx, 28) && Bit(ecx, 27))
        {
            const uint64_t xcr0 = source.xgetbv(0);
            // Bits 1 and 2 of XCR0 say that the system saves the XMM and YMM registers. Both are
            // needed: 0x2 & 0x6 gives 0x2, so AVX stays off.
            features.avx = (xcr0 & 0x6) == 0x6;
        }
    }

    // Leaf 7 may be read only if the processor's maximum leaf reaches it.
    if (features.avx && maxLeaf > 6)
    {
        source.cpuid(7, 0, regs);
        features.avx2 = Bit(regs[kEBX], 5);
        features.avx512f = Bit(regs[kEBX], 16);
    }

    features.detected = 1;
    return features;
}

const ProcessorFeatures& GetProcessorFeatures()
{
    return s_ProcessorFeatures;
}

void ShowDebuggerAttachPrompt()
{
    // The flag is set only after a box was shown, so a call made while the variable is absent does
    // not use up the one prompt.
    if (s_DebuggerPromptShown)
        return;
    if (std::getenv("NIMBO_GIVE_CHANCE_TO_ATTACH_DEBUGGER") == nullptr)
        return;
    MessageBoxA(nullptr, "You can attach a debugger now if you want", "Debug", MB_OK);
    s_DebuggerPromptShown = true;
}

void ResetDebuggerAttachPromptForTests()
{
    s_DebuggerPromptShown = false;
}

void RegisterAllInternalCalls()
{
    for (size_t i = 0; i < s_RegistrarCount; ++i)
        s_Registrars[i]();
    for (InternalCallRegistrar registrar : AddedRegistrars())
        registrar();

    // This has to come before the callbacks are invoked, because the modules' registration
    // functions are what add them.
    InitializeModuleRegistry();

    GetModuleRegistry().internalCallCallbacks.Invoke();
}

void SetInternalCallRegistrarsForTests(const InternalCallRegistrar* registrars, size_t count)
{
    // Null also clears the added registrars, so a test that added some leaves none behind.
    if (registrars != nullptr)
    {
        s_Registrars = registrars;
        s_RegistrarCount = count;
    }
    else
    {
        s_Registrars = kInternalCallRegistrars;
        s_RegistrarCount = std::size(kInternalCallRegistrars);
        AddedRegistrars().clear();
    }
}
