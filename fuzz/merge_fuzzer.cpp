// Fuzzes MERGE: an arbitrary template and up to four arbitrary texts. The result must be no
// longer than the template, carry no trailing blank, and equal the template when it holds no
// marker.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdlib>
#include <string>

#include "intl/messages.h"
#include "runtime/text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    namespace lingo = warden::lingo;
    FuzzedDataProvider input(data, size);
    std::array<std::string, 4> texts;
    for (std::string& text : texts) {
        if (input.ConsumeBool()) {
            text = input.ConsumeRandomLengthString(300);
        }
    }
    const std::string templ = input.ConsumeRemainingBytesAsString();
    const std::string result = lingo::mergeTexts(templ, texts[0], texts[1], texts[2], texts[3]);
    if (result.size() > templ.size() || (!result.empty() && result.back() == ' ')) {
        std::abort();
    }
    const bool hasMarker =
        templ.find("%1") != std::string::npos || templ.find("%2") != std::string::npos ||
        templ.find("%3") != std::string::npos || templ.find("%4") != std::string::npos;
    if (!hasMarker && result != warden::runtime::trimRight(templ)) {
        std::abort();
    }
    return 0;
}
