// The decoder never divides by zero; defining the ARM EABI's division-by-zero hooks here keeps
// libgcc's defaults, which raise a signal through libc, out of the library.
#if defined(__ARM_EABI__)
extern "C" {
__attribute__((visibility("hidden"))) int __aeabi_idiv0(int result) { return result; }
__attribute__((visibility("hidden"))) long long __aeabi_ldiv0(long long result) { return result; }
}
#endif
