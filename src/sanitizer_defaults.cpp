// Linked into every program of the sanitizer build (never into a shipped one): the
// AddressSanitizer settings its runs start from. ASAN_OPTIONS in the environment still sets any
// of them, key by key.
//
// Each allocation records the stack that made it, for the report of a later fault on that
// memory. Recording 30 frames (the default) was about half of the processor time of the
// screens' tests; 8 frames still name the allocating function and its callers, and the stack
// of the faulting access itself is always reported whole.
extern "C" const char* __asan_default_options() { return "malloc_context_size=8"; }
