// Built into every sanitized test program: LeakSanitizer asks for these before any suppressions
// file, so they hold however the test runner passes (or loses) the environment. See lsan.supp.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
