// Golden screens. The file has three parts:
//   "screen WxH", then one line per row: the row's characters between two '|'.
//   "colours", then one line per row: a letter per cell naming its colour pair.
//   "legend", then one line per letter: "<letter> fg=RRGGBB bg=RRGGBB [attrs=N]".
// Letters are handed out in order of first appearance, so the same screen always gives the same
// file and a change of colour shows as a changed letter in the right place.
#include "platform/golden.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

#include "platform/internal.h"

namespace vq::platform {

std::string GoldenText(const CellGrid& grid) {
  std::ostringstream out;
  out << "screen " << grid.width() << "x" << grid.height() << "\n";
  for (int y = 0; y < grid.height(); ++y) {
    std::u32string row;
    // A double-width character is read as one character over its two cells; a joined mark follows
    // its character.
    for (int x = 0; x < grid.width(); ++x) {
      const Cell& c = grid.at(x, y);
      if (c.ch == 0) continue;
      row.push_back(c.ch);
      if (c.mark != 0) row.push_back(c.mark);
    }
    out << "|" << detail::U32ToUtf8(row) << "|\n";
  }
  static const std::string kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@$%&*+=?";
  std::map<std::tuple<uint32_t, uint32_t, uint8_t>, char> letters;
  std::vector<std::tuple<uint32_t, uint32_t, uint8_t>> order;
  out << "colours\n";
  for (int y = 0; y < grid.height(); ++y) {
    std::string row;
    for (int x = 0; x < grid.width(); ++x) {
      const Cell& c = grid.at(x, y);
      auto key = std::make_tuple(c.fg, c.bg, c.attrs);
      auto it = letters.find(key);
      if (it == letters.end()) {
        const char letter = order.size() < kLetters.size() ? kLetters[order.size()] : '#';
        it = letters.emplace(key, letter).first;
        order.push_back(key);
      }
      row.push_back(it->second);
    }
    out << row << "\n";
  }
  out << "legend\n";
  for (const auto& key : order) {
    char line[64];
    std::snprintf(line, sizeof line, "%c fg=%06X bg=%06X", letters[key],
                  static_cast<unsigned>(std::get<0>(key)), static_cast<unsigned>(std::get<1>(key)));
    out << line;
    if (std::get<2>(key)) out << " attrs=" << static_cast<int>(std::get<2>(key));
    out << "\n";
  }
  return out.str();
}

bool CompareGolden(const CellGrid& grid, const std::string& path, bool update, std::string* diff) {
  const std::string now = GoldenText(grid);
  if (update) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << now;
    return static_cast<bool>(f);
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (diff)
      *diff = "golden file " + path + " is missing; set VQ_UPDATE_GOLDEN=1 to write it\n" + now;
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string want = ss.str();
  if (want == now) return true;
  if (diff) {
    std::istringstream a(want), b(now);
    std::string la, lb;
    std::ostringstream d;
    int line = 1, shown = 0;
    for (;; ++line) {
      const bool ga = static_cast<bool>(std::getline(a, la));
      const bool gb = static_cast<bool>(std::getline(b, lb));
      if (!ga && !gb) break;
      if (la != lb || ga != gb) {
        d << "line " << line << "\n  want: " << (ga ? la : "<none>")
          << "\n  got:  " << (gb ? lb : "<none>") << "\n";
        if (++shown == 8) break;
      }
    }
    *diff = "screen differs from " + path + " (VQ_UPDATE_GOLDEN=1 rewrites it)\n" + d.str() +
            "--- full screen ---\n" + now;
  }
  return false;
}

}  // namespace vq::platform
