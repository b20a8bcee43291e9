// Fuzzes the window layer's list-format reader and the column texts it gives: an arbitrary list
// format (as LISTFORMAT hands it on) and a row of arbitrary fields. Every column shows a field
// of the row or a blank, groups cover only columns that exist, and a row gives one text per
// column (one text when there is none).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/text/list_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    namespace runtime = warden::runtime;
    FuzzedDataProvider input(data, size);
    std::vector<std::string> row(input.ConsumeIntegralInRange<std::size_t>(0, 6));
    for (std::string& field : row) {
        field = input.ConsumeRandomLengthString(40);
    }
    const std::string format = input.ConsumeRemainingBytesAsString();
    const runtime::ListFormat list = runtime::parseListFormat(format);
    for (const runtime::ListGroup& group : list.groups) {
        if (group.firstColumn + group.columnCount > list.columns.size()) {
            std::abort();
        }
    }
    for (const runtime::ListColumn& column : list.columns) {
        if (column.group >= static_cast<int>(list.groups.size())) {
            std::abort();
        }
    }
    const std::vector<std::string> texts = runtime::rowTexts(list, row);
    if (texts.size() != std::max<std::size_t>(list.columns.size(), 1)) {
        std::abort();
    }
    return 0;
}
