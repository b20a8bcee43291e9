// Fuzzes the UI script reader: an arbitrary script text. It either parses or is refused with a
// UiScriptError; a script that parses, written back step by step in the text form, parses to
// the same steps.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/windows/ui_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    namespace runtime = warden::runtime;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<runtime::UiScriptStep> steps;
    try {
        steps = runtime::parseUiScript(text);
    } catch (const runtime::UiScriptError&) {
        return 0;
    }
    std::string written;
    for (const runtime::UiScriptStep& step : steps) {
        written += step.toText() + "\n";
    }
    std::vector<runtime::UiScriptStep> again;
    try {
        again = runtime::parseUiScript(written);
    } catch (const runtime::UiScriptError& error) {
        std::fprintf(stderr, "the written form is refused: %s\n%s", error.what(), written.c_str());
        std::abort();
    }
    if (again != steps) {
        std::fprintf(stderr, "the written form reads as other steps:\n%s", written.c_str());
        std::abort();
    }
    return 0;
}
