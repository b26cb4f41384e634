// Strings on the small-object heap. Every empty result is the shared empty string, so that the
// many empty strings of the editor cost nothing; StrFree ignores it and null.
#include "util/str.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/path.h"
#include "store/heap.h"

namespace vq {

// Shared by every empty result, so nothing may ever write into it; a write would show up in every
// empty string at once.
char g_emptyString[1] = {0};

namespace {

// A zero length allocates nothing and returns the shared empty string, so callers must release
// every result through StrFree, which skips it.
char* Allocate(size_t n) {
  if (n == 0) return g_emptyString;
  return static_cast<char*>(MemAlloc(n + 1));  // zero-filled: the terminator is there
}

// With null bytes and n > 0, the result is an allocated block of zeros that reads as empty but is
// not the shared string.
char* Copy(const char* bytes, size_t n) {
  char* out = Allocate(n);
  if (n > 0 && bytes != nullptr) std::memcpy(out, bytes, n);
  return out;
}

}  // namespace
}  // namespace vq

using vq::Allocate;
using vq::Copy;

char* StrNew(const char* s) {
  return s ? Copy(s, std::strlen(s)) : vq::g_emptyString;
}

char* StrNNew(const char* bytes, int n) {
  return Copy(bytes, n > 0 ? static_cast<size_t>(n) : 0);
}

// Takes ownership of s and always frees it, even when nothing is appended. For example, s = "ab",
// tail = "cdef" and n = 2 give "abcd".
char* StrNAppend(char* s, const char* tail, int n) {
  if (s == nullptr) return StrNNew(tail, n);
  if (tail == nullptr || n <= 0) {
    char* copy = StrNew(s);
    StrFree(s);
    return copy;
  }
  const size_t head = std::strlen(s);
  char* out = Allocate(head + static_cast<size_t>(n));
  std::memcpy(out, s, head);
  std::memcpy(out + head, tail, static_cast<size_t>(n));
  StrFree(s);
  return out;
}

char* StrAppend(char* s, const char* tail) {
  return StrNAppend(s, tail, tail ? static_cast<int>(std::strlen(tail)) : 0);
}

char* StrAscii(int c) {
  const char ch = static_cast<char>(c);
  return Copy(&ch, 1);
}

void StrFree(char* s) {
  if (s == nullptr || s == vq::g_emptyString) return;
  vq::MemFree(s);
}

// Only radix 10 writes a minus sign; other radices print the 32-bit pattern, so -1 in radix 16
// gives "ffffffff". Forty bytes hold 32 binary digits plus the sign. For -42 in radix 10, v
// becomes 42, the digits '4' and '2' are written from the back, and '-' goes in front.
char* StrItoA(int value, int radix) {
  if (radix < 0) return StrNew("0");
  if (radix == 0) radix = 10;
  if (radix < 2 || radix > 36) return StrNew("0");
  char digits[40];
  int i = sizeof digits;
  const bool negative = radix == 10 && value < 0;
  uint32_t v = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[--i] = "0123456789abcdefghijklmnopqrstuvwxyz"[v % radix];
    v /= radix;
  } while (v != 0);
  if (negative) digits[--i] = '-';
  return Copy(digits + i, sizeof digits - i);
}

// Returns null for null input, where the other functions return the shared empty string.
char* StrLtrim(const char* s, const char* chars) {
  if (s == nullptr || chars == nullptr) return nullptr;
  const size_t skip = std::strspn(s, chars);
  return StrNew(s + skip);
}

char* StrTrim(const char* s, const char* chars) {
  if (s == nullptr || chars == nullptr) return nullptr;
  // The '\0' test is needed because strchr also finds the terminator of chars.
  size_t n = std::strlen(s);
  while (n > 0 && std::strchr(chars, s[n - 1]) != nullptr && s[n - 1] != '\0') --n;
  return Copy(s, n);
}

// Start is 1-based (0 counts as 1), and a length of 0 takes the rest. For "hello" with start 2 and
// length 3, remaining is 4 and take is 3, giving "ell"; a start of 6 gives the empty string.
char* StrSubStr(const char* s, int start, int length) {
  if (s == nullptr || start < 0 || length < 0) return nullptr;
  if (start == 0) start = 1;
  const size_t size = std::strlen(s);
  if (static_cast<size_t>(start) > size) return vq::g_emptyString;
  const size_t remaining = size - static_cast<size_t>(start - 1);
  const size_t take = length == 0 || static_cast<size_t>(length) > remaining
                          ? remaining
                          : static_cast<size_t>(length);
  return Copy(s + start - 1, take);
}

// Every part is a new string for the caller to StrFree; a part whose out-pointer is null is freed
// at once. For "/home/a/x.tar.gz" the parts are dir "/home/a", name "x.tar" and ext ".gz".
int StrSplitpath(const char* path, char** drive, char** dir, char** name, char** ext) {
  auto set = [](char** out, char* value) {
    if (out) {
      *out = value;
    } else {
      StrFree(value);
    }
  };
  if (path == nullptr) {
    for (char** out : {drive, dir, name, ext})
      if (out) *out = nullptr;
    return 0;
  }
  const std::string normal = vq::NormalizePath(path).value_or(path);
  set(drive, nullptr);  // Linux paths have no drive
  // A slash at index 0 keeps "/" as the directory, so "/etc" gives dir "/" and name "etc".
  const size_t slash = normal.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string()
                                : slash == 0               ? "/"
                                                           : normal.substr(0, slash);
  const std::string last = slash == std::string::npos ? normal : normal.substr(slash + 1);
  set(dir, directory.empty() ? nullptr : StrNew(directory.c_str()));
  const size_t dot = last.rfind('.');
  if (last.empty()) {
    set(name, nullptr);
    set(ext, nullptr);
  } else if (dot == std::string::npos || dot == 0) {  // ".profile" is a name, not an extension
    set(name, StrNew(last.c_str()));
    set(ext, nullptr);
  } else {
    set(name, StrNNew(last.data(), static_cast<int>(dot)));
    set(ext, StrNew(last.c_str() + dot));
  }
  return 1;
}
