// Runtime choice of a faster kernel for a newer processor. The build targets
// plain x86-64 (SSE2); a kernel for AVX2 and FMA is compiled for those
// instructions alone with TESSAL_TARGET_AVX2_FMA and runs only where
// CpuHasAvx2AndFma() says the processor, and the system, support them; one
// that needs only SSSE3's byte shuffle is marked TESSAL_TARGET_SSSE3 and runs
// where CpuHasSsse3() says so. Each kernel must give the bytes of the
// baseline one.
#pragma once

namespace tessal {
namespace common {

#if defined(__x86_64__) || defined(__i386__)
#define TESSAL_HAS_AVX2_DISPATCH 1
#define TESSAL_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
#define TESSAL_TARGET_SSSE3 __attribute__((target("ssse3")))

// Asked once per process: the answer never changes while it runs.
inline bool CpuHasAvx2AndFma() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}
inline bool CpuHasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#else
#define TESSAL_HAS_AVX2_DISPATCH 0
#define TESSAL_TARGET_AVX2_FMA
#define TESSAL_TARGET_SSSE3

inline bool CpuHasAvx2AndFma() { return false; }
inline bool CpuHasSsse3() { return false; }
#endif

} // namespace common
} // namespace tessal
