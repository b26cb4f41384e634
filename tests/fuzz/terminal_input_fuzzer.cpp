// Fuzzes the terminal input decoder: any bytes a terminal (or someone writing to it) can send,
// cut into pieces at arbitrary points and timed arbitrarily, decode into events without a crash,
// a sanitizer report, or bytes held forever.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/terminal/input_decoder.h"

using vq::platform::terminal::InputDecoder;
using vq::platform::terminal::InputEvent;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the keyboard flags and the piece length; the rest is the input.
  InputDecoder decoder;
  decoder.setKeyboardFlags(data[0] & 0x1F);
  const size_t piece = 1 + (data[0] >> 5) * 7;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<InputEvent> events;
  int64_t now = 0;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    decoder.feed(bytes.substr(at, piece), now, events);
    now += 10;
  }
  // Once every timer has run out, nothing but an unfinished paste may still be held.
  for (int i = 0; i < 4 && decoder.deadline(); ++i) decoder.flush(*decoder.deadline(), events);
  if (decoder.deadline()) std::abort();
  return 0;
}
