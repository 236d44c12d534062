// What strings need to know about their UTF-8 text.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace standin::media {

// Length in UTF-16 code units, as the platform counts string length; nothing
// for text that is not well-formed UTF-8.
std::optional<size_t> utf16Length(std::string_view text);

}  // namespace standin::media
