// The C++ string literal of a text, for the build-time generators: quotes and backslashes escaped,
// a line feed as \n, other control bytes and every byte from 0x7F on as three-digit octal escapes
// (so a following digit never joins the escape).
#pragma once

#include <cstdio>
#include <string>

namespace vq::gen {

inline std::string CLiteral(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace vq::gen
