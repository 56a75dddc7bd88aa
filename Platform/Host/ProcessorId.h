#pragma once
// The processor identification instruction and the extended-control-register read, for the
// start-up feature detection. Any thread may call. Reading XCR0 faults on processors whose
// operating system has not enabled it: callers read it only after CPUID reports OSXSAVE.
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// regs receives EAX, EBX, ECX, EDX of the given leaf and subleaf.
inline void ReadCpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4])
{
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(leaf, subleaf, regs[0], regs[1], regs[2], regs[3]);
#else
    (void)leaf;
    (void)subleaf;
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#endif
}

inline uint64_t ReadXgetbv(uint32_t xcr)
{
#if defined(__x86_64__) || defined(__i386__)
    uint32_t low = 0;
    uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(xcr));
    return (static_cast<uint64_t>(high) << 32) | low;
#else
    (void)xcr;
    return 0;
#endif
}
