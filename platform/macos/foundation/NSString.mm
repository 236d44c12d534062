// The string operations of the mac:: interface, done by Foundation.
#import <Foundation/Foundation.h>

#import "Bridging.h"

#include <cstdio>
#include <cstdlib>

namespace mac {

std::string NSString::stringWithFormatArguments(std::string_view format,
                                                std::initializer_list<std::string_view> arguments) {
  // Only text conversions exist here, so the arguments are appended in turn
  // rather than passed through a C variadic list.
  NSMutableString* result = [NSMutableString string];
  auto argument = arguments.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      size_t end = format.find('%', i);
      if (end == std::string_view::npos) {
        end = format.size();
      }
      [result appendString:kestro::macos::toNSString(format.substr(i, end - i))];
      i = end - 1;
      continue;
    }
    const char conversion = i + 1 < format.size() ? format[i + 1] : '\0';
    ++i;
    if (conversion == '%') {
      [result appendString:@"%"];
    } else if ((conversion == '@' || conversion == 's') && argument != arguments.end()) {
      [result appendString:kestro::macos::toNSString(*argument++)];
    } else {
      std::fprintf(stderr, "stringWithFormat: unsupported conversion or missing argument in \"%.*s\"\n",
                   static_cast<int>(format.size()), format.data());
      std::abort();
    }
  }
  if (argument != arguments.end()) {
    std::fprintf(stderr, "stringWithFormat: more arguments than conversions in \"%.*s\"\n",
                 static_cast<int>(format.size()), format.data());
    std::abort();
  }
  return kestro::macos::toStdString(result);
}

NSComparisonResult NSString::compare(std::string_view a, std::string_view b, NSStringCompareOptions options) {
  const ::NSComparisonResult order = [kestro::macos::toNSString(a) compare:kestro::macos::toNSString(b)
                                                                   options:static_cast<::NSStringCompareOptions>(options)];
  return static_cast<NSComparisonResult>(order);
}

}  // namespace mac
