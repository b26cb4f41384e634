// MsgPrintf: a message formatted with the printf conversions.
//
// Called from code, the values are the caller's own C values and the platform's vsnprintf does
// the work. Called by name, the interpreter hands every value over as the text it was written as;
// each conversion is then rebuilt with its flags, width and precision and given a value of its own
// type converted from that text: a number for d i u o x X c p (a text that is no number gives 0; a
// text for c gives its first character), a floating-point number for f e g a, the text itself for
// s. A number is never read as an address, and %n writes nothing.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "storage/seams.h"
#include "ui/message_line.h"
#include "velquill/ui.h"

namespace vq::ui {
namespace {

constexpr size_t kMaxText = 257;
// The values a call by name passes (the definition line declares this many after the format).
constexpr int kNamedValues = 8;
constexpr int kMaxWidth = 512;

bool ParseInteger(const char* text, long long& value) {
  if (text == nullptr) return false;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 0);
  if (end == text) {
    // Beyond the signed range: read it unsigned.
    return false;
  }
  if (errno == ERANGE) {
    const unsigned long long u = std::strtoull(text, &end, 0);
    value = static_cast<long long>(u);
    return true;
  }
  value = v;
  return true;
}

long long IntegerOf(const char* text) {
  long long value = 0;
  return ParseInteger(text, value) ? value : 0;
}

}  // namespace

std::string FormatWithTexts(const char* format, const std::vector<const char*>& values) {
  std::string out;
  if (format == nullptr) return out;
  size_t next = 0;
  auto take = [&]() -> const char* {
    const char* v = next < values.size() ? values[next] : nullptr;
    ++next;
    return v ? v : "";
  };
  const char* p = format;
  while (*p && out.size() < kMaxText) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::string spec = "%";
    while (*p && std::strchr("-+ #0'", *p)) spec += *p++;
    auto number = [&](std::string& into) {
      if (*p == '*') {
        ++p;
        long long v = IntegerOf(take());
        if (v > kMaxWidth) v = kMaxWidth;
        if (v < -kMaxWidth) v = -kMaxWidth;
        if (v < 0 && into.back() == '.') {
          into.pop_back();  // a negative precision counts as none
          return;
        }
        into += std::to_string(v);
        return;
      }
      long long v = 0;
      while (*p >= '0' && *p <= '9') {
        if (v <= kMaxWidth) v = v * 10 + (*p - '0');
        ++p;
      }
      if (v > kMaxWidth) v = kMaxWidth;
      if (v > 0 || into.back() == '.') into += std::to_string(v);
    };
    number(spec);
    if (*p == '.') {
      spec += *p++;
      number(spec);
    }
    while (*p && std::strchr("hlLqjzt", *p)) ++p;  // the value's own type decides the length
    const char conversion = *p;
    if (conversion == '\0') {
      out += start;
      break;
    }
    ++p;
    char piece[kMaxWidth * 2 + 64];
    piece[0] = '\0';
    switch (conversion) {
      case 'd':
      case 'i':
        std::snprintf(piece, sizeof piece, (spec + "lld").c_str(), IntegerOf(take()));
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        std::snprintf(piece, sizeof piece, (spec + "ll" + conversion).c_str(),
                      static_cast<unsigned long long>(IntegerOf(take())));
        break;
      case 'p':
        std::snprintf(piece, sizeof piece, (spec + "#llx").c_str(),
                      static_cast<unsigned long long>(IntegerOf(take())));
        break;
      case 'c': {
        const char* text = take();
        long long v = 0;
        const int ch = ParseInteger(text, v) ? static_cast<unsigned char>(v)
                                             : static_cast<unsigned char>(text[0]);
        std::snprintf(piece, sizeof piece, (spec + "c").c_str(), ch);
        break;
      }
      case 's':
        std::snprintf(piece, sizeof piece, (spec + "s").c_str(), take());
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        std::snprintf(piece, sizeof piece, (spec + conversion).c_str(),
                      std::strtod(take(), nullptr));
        break;
      case 'n':
        take();
        break;
      default:
        // Not a conversion: shown as written.
        out.append(start, static_cast<size_t>(p - start));
        continue;
    }
    out += piece;
  }
  if (out.size() > kMaxText) out.resize(kMaxText);
  return out;
}

}  // namespace vq::ui

using namespace vq;
using namespace vq::ui;

void MsgPrintf(int kind, const char* format, ...) {
  // Asked here, in the function's own code: the interpreter tells a call by name apart by it.
  const int given = g_storageSeams.argCount();
  if (kind < 0 || kind > 3 || format == nullptr) return;
  std::string text;
  va_list args;
  va_start(args, format);
  if (given < 0) {
    char buffer[kMaxText + 1];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    text = buffer;
  } else {
    std::vector<const char*> values;
    for (int i = 0; i < kNamedValues; ++i) {
      const char* v = va_arg(args, const char*);
      if (i < given - 2) values.push_back(v);
    }
    text = FormatWithTexts(format, values);
  }
  va_end(args);
  MsgShow(kind == 3 ? kKindError : kind, text.c_str());
}
