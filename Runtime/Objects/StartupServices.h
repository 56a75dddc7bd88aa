#pragma once
// Services that run once while the player starts: the pause for attaching a debugger, the pass
// that registers every managed internal call, and the processor's instruction-set extensions.
// The prompt and the registration pass are main-thread start-up calls; the feature flags are
// filled by a static initializer before the entry point and only read afterwards, from any
// thread.
#include <cstddef>
#include <cstdint>

// Byte flags, each 0 or 1. Until detection has run every flag, detected included, is 0.
struct ProcessorFeatures
{
    uint8_t detected;
    uint8_t sse2;
    uint8_t sse3;
    uint8_t ssse3;
    uint8_t sse41;
    uint8_t sse42;
    uint8_t avx;
    uint8_t avx2;
    uint8_t avx512f;
    uint8_t f16c;
    uint8_t fma;
};

// Where detection reads the processor: the real instructions by default, a table in tests.
struct ProcessorIdSource
{
    // regs receives EAX, EBX, ECX, EDX.
    void (*cpuid)(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
    // Called only when CPUID reports that the system enabled the register (OSXSAVE).
    uint64_t (*xgetbv)(uint32_t xcr);
};

ProcessorIdSource GetHardwareProcessorIdSource();
ProcessorFeatures DetectProcessorFeatures(const ProcessorIdSource& source);

// The flags detected for this process.
const ProcessorFeatures& GetProcessorFeatures();

// Shows "You can attach a debugger now if you want" once per process while
// NIMBO_GIVE_CHANCE_TO_ATTACH_DEBUGGER is set; without it, shows nothing and checks again next
// time.
void ShowDebuggerAttachPrompt();
// Test seam: forgets that the prompt was shown.
void ResetDebuggerAttachPromptForTests();

// The scripting host's root-domain start: every binding file's calls in table order (the object
// model's, then the added libraries'), then the module registry, then the modules' own
// registration entries.
void RegisterAllInternalCalls();

using InternalCallRegistrar = void (*)();
// A library above the object model registers its own binding files with one registrar, added at
// start-up by whatever starts the engine (as its class list is); RegisterAllInternalCalls runs
// the added ones after the object model's binding files, before the module registry. Adding one
// twice keeps the first.
void AddInternalCallRegistrar(InternalCallRegistrar registrar);
// Test seam: RegisterAllInternalCalls calls these count registrars instead of the binding
// files' own; null restores the binding files' and drops the added registrars.
void SetInternalCallRegistrarsForTests(const InternalCallRegistrar* registrars, size_t count);
