// Defaults of the sanitizer build, compiled into each of its executables; ASAN_OPTIONS still overrides them.
//
// intercept_tls_get_addr=0: the leak checker records the thread-local blocks of run-time loaded libraries
// (the GL driver's) and, for a block that starts 16 bytes into a page, takes the 16 bytes before it for the
// block's bounds. Those bytes are the allocator's own chunk header about once in 256 allocations, and the
// check at exit then scans from a near-null address and dies. Our own thread-locals live in the static block,
// which is scanned either way; leak checking stays on.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
