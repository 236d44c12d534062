#include "Utf8.h"

#include <iconv.h>

#include <array>
#include <cerrno>

namespace standin::media {

std::optional<size_t> utf16Length(std::string_view text) {
  iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return std::nullopt;
  }
  // iconv takes a non-const input pointer but does not write through it.
  auto* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  size_t units = 0;
  bool wellFormed = true;
  std::array<char, 512> chunk;
  while (inLeft > 0) {
    char* out = chunk.data();
    size_t outLeft = chunk.size();
    const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    units += (chunk.size() - outLeft) / 2;
    if (result == static_cast<size_t>(-1) && errno != E2BIG) {
      wellFormed = false;  // EILSEQ or a truncated sequence at the end (EINVAL)
      break;
    }
  }
  iconv_close(converter);
  if (!wellFormed) {
    return std::nullopt;
  }
  return units;
}

}  // namespace standin::media
