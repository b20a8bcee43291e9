// Regional settings drawn from a fuzzer's input: each entry of section "Intl" that the picture
// builders read is either missing or holds a short text of arbitrary bytes.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include "intl/regional_pictures.h"

namespace warden::fuzz {

lingo::IntlReader fuzzedSettings(FuzzedDataProvider& input);

}  // namespace warden::fuzz
