// Built into every test program that drives Qt widgets: LeakSanitizer's suppressions for the
// allocations that fontconfig and Qt keep for the life of the process (the same list as
// tests/sanitizer/lsan.supp), so that the programs pass however the sanitizer options reach
// them.
// Visible, so that the sanitizer runtime finds it in place of its own empty default.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libQt6Gui\n"
           "leak:libQt6Core\n"
           "leak:libQt6Widgets\n"
           "leak:libglib-2.0\n";
}
