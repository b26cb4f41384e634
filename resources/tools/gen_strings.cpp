// Build-time generator: reads the string-table definition (resources/strings.txt) and writes a
// C++ source with the sorted table. Any malformed line stops the build with its line number.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "c_literal.h"

namespace {

struct Entry {
  unsigned long id;
  std::string text;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& why) {
  std::cerr << file << ":" << line << ": " << why << "\n";
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_strings DEFINITION OUTPUT\n";
    return 2;
  }
  const std::string path = argv[1];
  std::ifstream in(path);
  if (!in) Fail(path, 0, "cannot open");
  std::vector<Entry> entries;
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    size_t i = line.find_first_not_of(" \t\r");
    if (i == std::string::npos || line[i] == '#') continue;
    size_t end = 0;
    unsigned long id = 0;
    try {
      id = std::stoul(line.substr(i), &end, 0);
    } catch (...) {
      Fail(path, lineNo, "expected a number");
    }
    if (id == 0 || id > 0xFFFF) Fail(path, lineNo, "id out of range 1-65535");
    i = line.find('"', i + end);
    if (i == std::string::npos) Fail(path, lineNo, "expected a quoted text");
    std::string text;
    bool closed = false;
    for (++i; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        text += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        text += line[i];
      }
    }
    if (!closed) Fail(path, lineNo, "text without closing quote");
    entries.push_back({id, text});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.id < b.id; });
  for (size_t k = 1; k < entries.size(); ++k)
    if (entries[k].id == entries[k - 1].id)
      Fail(path, 0, "duplicate id " + std::to_string(entries[k].id));

  std::ofstream out(argv[2]);
  out << "// Generated from " << path << " by gen_strings. Do not edit.\n"
      << "#include \"resources/strings.h\"\n\n#include <algorithm>\n\n"
      << "namespace vq::resources {\n\nconst StringEntry kStringTable[] = {\n";
  for (const Entry& e : entries)
    out << "    {" << e.id << ", " << vq::gen::CLiteral(e.text) << "},\n";
  out << "};\n\nconst size_t kStringTableSize = " << entries.size() << ";\n\n"
      << "const char* FindString(uint16_t id) {\n"
      << "  const StringEntry* end = kStringTable + kStringTableSize;\n"
      << "  const StringEntry* it = std::lower_bound(kStringTable, end, id,\n"
      << "      [](const StringEntry& e, uint16_t key) { return e.id < key; });\n"
      << "  return it != end && it->id == id ? it->text : nullptr;\n}\n\n"
      << "}  // namespace vq::resources\n";
  return out ? 0 : 1;
}
