// Build-time generator: reads the menu definition (resources/menus.txt) and writes a C++ source
// with the menu bars' text and the menu tables, popup data and help data as little-endian word
// layouts. A malformed line, an id without a help text or a help text without an item stops the
// build with its line number.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "c_literal.h"

namespace {

std::string g_path;

[[noreturn]] void Fail(int line, const std::string& why) {
  std::cerr << g_path << ":" << line << ": " << why << "\n";
  std::exit(1);
}

// Reads "text" starting at i (blanks skipped); false when there is no quoted text.
bool Quoted(const std::string& line, size_t& i, std::string* out) {
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size() || line[i] != '"') return false;
  const size_t end = line.find('"', i + 1);
  if (end == std::string::npos) return false;
  *out = line.substr(i + 1, end - i - 1);
  i = end + 1;
  return true;
}

std::vector<unsigned long> Numbers(const std::string& rest, int lineNo) {
  std::istringstream in(rest);
  std::vector<unsigned long> out;
  std::string w;
  while (in >> w) {
    size_t used = 0;
    unsigned long v = 0;
    try {
      v = std::stoul(w, &used, 0);
    } catch (...) {
      Fail(lineNo, "bad number '" + w + "'");
    }
    if (used != w.size() || v > 0xFFFF) Fail(lineNo, "bad 16-bit number '" + w + "'");
    out.push_back(v);
  }
  return out;
}

void Word(std::vector<unsigned char>& out, unsigned long v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

std::string Bytes(const std::vector<unsigned char>& b) {
  std::string s;
  for (size_t i = 0; i < b.size(); ++i) {
    s += std::to_string(b[i]) + ",";
    if (i % 24 == 23) s += "\n    ";
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_menus DEFINITION OUTPUT\n";
    return 2;
  }
  g_path = argv[1];
  std::ifstream in(g_path);
  if (!in) Fail(0, "cannot open");
  std::vector<std::pair<std::string, std::string>> menus;  // name, text
  std::vector<std::pair<std::string, std::vector<unsigned char>>> data;
  std::map<unsigned long, int> ids;  // menu id -> line
  std::map<unsigned long, std::string> help;
  std::vector<unsigned char> popupData;
  unsigned long popupCount = 0;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    size_t i = line.find_first_not_of(" \t\r");
    if (i == std::string::npos || line[i] == '#') continue;
    size_t j = line.find_first_of(" \t", i);
    if (j == std::string::npos) j = line.size();
    const std::string kw = line.substr(i, j - i);
    if (kw == "MENU") {
      std::string name;
      if (!Quoted(line, j, &name)) Fail(lineNo, "a quoted menu name is expected");
      std::string text;
      int depth = 0;
      const int start = lineNo;
      for (;;) {
        if (!std::getline(in, line)) Fail(start, "MENU without END");
        ++lineNo;
        size_t k = line.find_first_not_of(" \t\r");
        if (k == std::string::npos || line[k] == '#') continue;
        size_t e = line.find_first_of(" \t", k);
        if (e == std::string::npos) e = line.size();
        const std::string w = line.substr(k, e - k);
        if (w == "END" && depth == 0) break;
        if (w == "END") --depth;
        if (w == "POPUP" || w == "ITEM") {
          std::string label;
          if (!Quoted(line, e, &label)) Fail(lineNo, "a quoted label is expected");
          const std::vector<unsigned long> v = Numbers(line.substr(e), lineNo);
          if (v.size() != 1) Fail(lineNo, "one menu id is expected");
          if (!ids.count(v[0])) ids[v[0]] = lineNo;
          if (w == "POPUP") ++depth;
        } else if (w != "END" && w != "SEPARATOR") {
          Fail(lineNo, "unknown keyword '" + w + "'");
        }
        text += line.substr(k) + "\n";
      }
      menus.emplace_back(name, text);
    } else if (kw == "TABLE") {
      std::string name;
      if (!Quoted(line, j, &name)) Fail(lineNo, "a quoted table name is expected");
      const std::vector<unsigned long> v = Numbers(line.substr(j), lineNo);
      std::vector<unsigned char> b;
      Word(b, v.size());
      for (unsigned long x : v) Word(b, x);
      data.emplace_back(name, b);
    } else if (kw == "POPUPDATA") {
      const std::vector<unsigned long> v = Numbers(line.substr(j), lineNo);
      if (v.size() != 3) Fail(lineNo, "parent, position and id are expected");
      for (unsigned long x : v) Word(popupData, x);
      ++popupCount;
    } else if (kw == "HELP") {
      const std::vector<unsigned long> v = Numbers(line.substr(j, line.find('"', j) - j), lineNo);
      size_t q = line.find('"', j);
      std::string text;
      if (v.size() != 1 || q == std::string::npos || !Quoted(line, q, &text))
        Fail(lineNo, "an id and a quoted text are expected");
      if (help.count(v[0])) Fail(lineNo, "a second help text for this id");
      help[v[0]] = text;
    } else {
      Fail(lineNo, "unknown keyword '" + kw + "'");
    }
  }
  for (const auto& [id, at] : ids)
    if (!help.count(id)) Fail(at, "menu id " + std::to_string(id) + " has no help text");
  for (const auto& [id, text] : help)
    if (!ids.count(id)) Fail(0, "help text for an id no menu has: " + std::to_string(id));

  std::vector<unsigned char> pd;
  Word(pd, popupCount);
  pd.insert(pd.end(), popupData.begin(), popupData.end());
  data.emplace_back("MENU_POPUP_DATA", pd);
  std::vector<unsigned char> hd;
  for (const auto& [id, text] : help) {
    Word(hd, id);
    Word(hd, text.size() + 1);
    for (char c : text) hd.push_back(static_cast<unsigned char>(c));
    hd.push_back(0);
  }
  data.emplace_back("MENU_HELP_DATA", hd);

  std::ofstream out(argv[2]);
  out << "// Generated from resources/menus.txt by gen_menus. Do not edit.\n"
         "#include \"menu_data.h\"\n\nnamespace vq::resources {\n\n";
  out << "const MenuText kMenuTexts[] = {\n";
  for (const auto& [name, text] : menus)
    out << "    {" << vq::gen::CLiteral(name) << ", " << vq::gen::CLiteral(text) << "},\n";
  out << "};\nconst size_t kMenuTextCount = " << menus.size() << ";\n\n";
  for (size_t k = 0; k < data.size(); ++k)
    out << "static const unsigned char kData" << k << "[] = {\n    " << Bytes(data[k].second)
        << "};\n";
  out << "const DataResource kMenuData[] = {\n";
  for (size_t k = 0; k < data.size(); ++k)
    out << "    {" << vq::gen::CLiteral(data[k].first) << ", kData" << k << ", "
        << data[k].second.size() << "},\n";
  out << "};\nconst size_t kMenuDataCount = " << data.size()
      << ";\n\n}  // namespace vq::resources\n";
  return out ? 0 : 1;
}
