// The text look-up as it was before the fall-back chain of languages: the anchor of the figures
// that show what the chain costs a look-up that has none (see text_bench.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace warden::bench {

// GETTEXT before the chain: lingo::lookUpText's arguments and results, without the chain.
std::string lookUpTextBeforeTheChain(std::string_view key, std::string_view defaultText,
                                     std::string_view section, uint32_t options, int32_t itemNo = 0,
                                     int32_t userCode = 0);

}  // namespace warden::bench
