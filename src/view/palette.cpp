// The palette of 16 colours that every colour attribute indexes, the message line's colours, and
// the colour functions of the current window. A palette change repaints everything, since any
// window, the message line and the chrome may use the entry; a window colour change repaints the
// window or, for the colours only colouring extensions read, announces EVENT_COLORS_CHANGED.
#include <cstddef>

#include "storage/buffer.h"
#include "storage/seams.h"
#include "velquill/colours.h"
#include "view/colours.h"

namespace vq {
namespace {

// The colours a fresh process starts with, as 24-bit RGB values; PaletteReset copies them into
// g_palette.
constexpr uint32_t kInitialPalette[16] = {
    0x000000, 0x000080, 0x008080, 0x008000, 0x800000, 0x800080, 0x808000, 0x808080,
    0x404040, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF0000, 0xC0C0C0, 0xFFFF00, 0xFFFFFF,
};

uint32_t g_palette[16];
// Raised on each palette change and on each reset, so a caller that kept an earlier value from
// PaletteGeneration can tell that the palette changed since.
uint32_t g_generation = 0;
MessageColours g_message;

// What a change of a window colour sets off.
enum class After {
  kRepaint,          // the window repaints fully
  kRepaintAndBars,   // full repaint and the scroll bars
  kCommentsChanged,  // EVENT_COLORS_CHANGED 1 when the value differs
  kLinesChanged,     // EVENT_COLORS_CHANGED 2 when the value differs
  kNothing,
};

// Returns the old value; stores the new one when an argument other than -1 was given.
int WindowColour(uint8_t WindowColours::*field, int attribute, bool given, After after) {
  // With no current window nothing is stored and the result is 0, whether or not a value was
  // given.
  WindowColours* colours = g_windowLinks.currentColours();
  if (colours == nullptr) return 0;
  const int old = colours->*field;
  // -1 or a missing argument only queries, so -1 can never be stored as a colour.
  if (!given || attribute == -1) return old;
  // Only the low byte is kept; for example 0x1F3 is stored as 0xF3, which is why the comparisons
  // below use attribute & 0xFF.
  colours->*field = static_cast<uint8_t>(attribute);
  switch (after) {
    case After::kRepaint:
      g_windowLinks.redrawCurrent(0x8);
      break;
    case After::kRepaintAndBars:
      g_windowLinks.redrawCurrent(0x8 | 0x10);
      break;
    case After::kCommentsChanged:
      // The event fires only when the stored byte really changed: old 0x12 with new 0x112 stores
      // 0x12 and announces nothing.
      if (old != (attribute & 0xFF)) TriggerEvent(EVENT_COLORS_CHANGED, 1);
      break;
    case After::kLinesChanged:
      if (old != (attribute & 0xFF)) TriggerEvent(EVENT_COLORS_CHANGED, 2);
      break;
    case After::kNothing:
      break;
  }
  return old;
}

// n is the slot 0-8 that ColorAlternate1 to ColorAlternate9 pass; it is not checked here.
int Alternate(int n, int attribute, bool given) {
  WindowColours* colours = g_windowLinks.currentColours();
  if (colours == nullptr) return 0;
  const int old = colours->alternates[n];
  if (!given || attribute == -1) return old;
  colours->alternates[n] = static_cast<uint8_t>(attribute);
  // Alternate colours are announced with the same event argument 1 as comments and keywords.
  if (old != (attribute & 0xFF)) TriggerEvent(EVENT_COLORS_CHANGED, 1);
  return old;
}

// Message-line colours belong to no window, so there is no null check; messageColoursChanged is
// told on every store, and the line is repainted at once only when repaint is set.
int MessageColour(uint8_t MessageColours::*field, int attribute, bool given, bool repaint) {
  const int old = g_message.*field;
  if (!given || attribute == -1) return old;
  g_message.*field = static_cast<uint8_t>(attribute);
  g_windowLinks.messageColoursChanged();
  if (repaint) g_windowLinks.repaintMessageLine();
  return old;
}

}  // namespace

uint32_t PaletteColour(int index) {
  // The mask wraps any index into 0-15, e.g. 17 gives entry 1 and -1 gives entry 15.
  return g_palette[index & 0x0F];
}

uint32_t PaletteGeneration() {
  return g_generation;
}

int ListingColour(bool added) {
  const WindowColours* colours = g_windowLinks.currentColours();
  // Without a current window the model window defaults supply the diff colours.
  if (colours == nullptr) colours = &ModelWindowDefaults().colours;
  return added ? colours->diffAdd : colours->diffDel;
}

const MessageColours& MessageLineColours() {
  return g_message;
}

void PaletteReset() {
  for (size_t i = 0; i < 16; ++i) g_palette[i] = kInitialPalette[i];
  g_message = MessageColours{};
  ++g_generation;
}

}  // namespace vq

using namespace vq;

int AttrSetPaletteEntry(int index, int rgb) {
  // Returns 0, not the old value, when the second argument is missing or the index lies outside
  // 0-15.
  if (!ArgGiven(1) || index < 0 || index > 15) return 0;
  const int old = static_cast<int>(g_palette[index]);
  if (rgb == -1) return old;
  // Only the low 24 bits are kept; 0x1FF0000 becomes 0xFF0000.
  const uint32_t value = static_cast<uint32_t>(rgb) & 0xFFFFFF;
  // Writing the value an entry already holds neither raises the generation nor repaints.
  if (value != g_palette[index]) {
    g_palette[index] = value;
    ++g_generation;
    g_windowLinks.repaintAll();
    g_windowLinks.repaintMessageLine();
  }
  return old;
}

// Each colour function returns the previous value; stores follow WindowColour's rules.
int ColorText(int a) {
  return WindowColour(&WindowColours::text, a, ArgGiven(0), After::kRepaint);
}
int ColorSelection(int a) {
  return WindowColour(&WindowColours::selection, a, ArgGiven(0), After::kRepaint);
}
int ColorLineNumbers(int a) {
  return WindowColour(&WindowColours::lineNumbers, a, ArgGiven(0), After::kRepaintAndBars);
}
int ColorComments(int a) {
  return WindowColour(&WindowColours::comments, a, ArgGiven(0), After::kCommentsChanged);
}
int ColorKeywords(int a) {
  return WindowColour(&WindowColours::keywords, a, ArgGiven(0), After::kCommentsChanged);
}
int ColorInsertedLines(int a) {
  return WindowColour(&WindowColours::insertedLines, a, ArgGiven(0), After::kLinesChanged);
}
int ColorModifiedLines(int a) {
  return WindowColour(&WindowColours::modifiedLines, a, ArgGiven(0), After::kLinesChanged);
}
// The diff colours repaint nothing; ListingColour reads them when they are needed.
int ColorDiffAdd(int a) {
  return WindowColour(&WindowColours::diffAdd, a, ArgGiven(0), After::kNothing);
}
int ColorDiffDel(int a) {
  return WindowColour(&WindowColours::diffDel, a, ArgGiven(0), After::kNothing);
}
int ColorAlternate1(int a) {
  return Alternate(0, a, ArgGiven(0));
}
int ColorAlternate2(int a) {
  return Alternate(1, a, ArgGiven(0));
}
int ColorAlternate3(int a) {
  return Alternate(2, a, ArgGiven(0));
}
int ColorAlternate4(int a) {
  return Alternate(3, a, ArgGiven(0));
}
int ColorAlternate5(int a) {
  return Alternate(4, a, ArgGiven(0));
}
int ColorAlternate6(int a) {
  return Alternate(5, a, ArgGiven(0));
}
int ColorAlternate7(int a) {
  return Alternate(6, a, ArgGiven(0));
}
int ColorAlternate8(int a) {
  return Alternate(7, a, ArgGiven(0));
}
int ColorAlternate9(int a) {
  return Alternate(8, a, ArgGiven(0));
}
int ColorCommandLine(int a) {
  // Of the message-line colours only the command line repaints the line at once.
  return MessageColour(&MessageColours::commandLine, a, ArgGiven(0), true);
}
int ColorMessage(int a) {
  return MessageColour(&MessageColours::message, a, ArgGiven(0), false);
}
int ColorWarning(int a) {
  return MessageColour(&MessageColours::warning, a, ArgGiven(0), false);
}
int ColorError(int a) {
  return MessageColour(&MessageColours::error, a, ArgGiven(0), false);
}
