// A library with a thread-local block, loaded at run time as the GL driver is, so its block is allocated on
// the first access from the checked heap.
thread_local char g_block[24] = {1};

extern "C" __attribute__((visibility("default"))) char* vesk_tls_probe_touch()
{
    return g_block;
}
