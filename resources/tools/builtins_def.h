// Reading the built-in definition (resources/builtins.def) and laying out the resources made from
// it: the ConstantTable, the BuiltInNameTable and the BuiltInParmTable. Shared by the build-time
// generator and its tests; host code only, with no dependency on the editor.
//
// Layouts (all 16-bit fields little-endian):
//   ConstantTable     per constant: value high 16 bits, value low 16 bits, name length L, the L
//                     name bytes, a NUL; ended by six zero bytes.
//   BuiltInNameTable  count N, string-area size S, N offsets into the string area, then the area:
//                     the lower-case names, NUL-terminated, packed, in ascending byte order.
//   BuiltInParmTable  count N, entry-area size S, N offsets into the entry area (same order as the
//                     names), then the entries: result code, parameter count k, k parameter codes,
//                     and a zero byte when k > 0.
//
// A `help` line directly after a `func` line names the function's parameters and says in a
// sentence or two what it does:  help NAME... | TEXT  (one lower-case name per parameter, none for
// a function without parameters). The help table, the --help-function output and docs/FUNCTIONS.md
// are made from these.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <istream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vq::gen {

struct Constant {
  std::string name;
  uint32_t value;
};

struct Function {
  std::string name;  // as exported, exact case: also the C name of its entry point
  uint8_t result = 0;
  std::vector<uint8_t> params;
  int line = 0;
  std::vector<std::string> paramNames;  // from the help line, one per parameter
  std::string help;                     // the help text; empty when there is no help line
  bool hasHelp = false;
  std::string group;  // the comment heading the run of functions it belongs to
};

struct Definition {
  std::vector<Constant> constants;      // in the order written
  std::vector<Constant> codeConstants;  // "code" lines: for code only, not in the ConstantTable
  std::vector<Function> functions;      // in the order written
};

// The longest built-in name the name table accepts.
inline constexpr size_t kMaxFunctionName = 26;

// The ID_ type codes by their lower-case names; the index is the code.
inline const char* const kTypeNames[] = {"void", "dword", "string",  "lstring",  "word",   "lpvoid",
                                         "long", "int",   "short",   "kmap",     "lplong", "win",
                                         "buf",  "bool",  "errcode", "onestring"};

inline int TypeCode(const std::string& name) {
  for (int i = 0; i < 16; ++i)
    if (name == kTypeNames[i]) return i;
  return -1;
}

inline std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

inline bool IsIdentifier(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// Decimal or 0x hexadecimal, optionally negated, fitting 32 bits; stored as the bit pattern.
inline bool ParseValue(std::string digits, uint32_t& value) {
  bool negative = false;
  if (!digits.empty() && digits[0] == '-') {
    negative = true;
    digits.erase(0, 1);
  }
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.erase(0, 2);
  }
  if (digits.empty()) return false;
  unsigned long long v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
      d = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    } else {
      return false;
    }
    v = v * base + d;
    if (v > 0xFFFFFFFFull) return false;
  }
  value = static_cast<uint32_t>(negative ? 0ull - v : v);
  return true;
}

// The longest help text the help line accepts: a sentence or two on one line.
inline constexpr size_t kMaxHelpText = 500;

// A heading made from a comment line: "# ---- Menus ----" gives "Menus", "# Selections." gives
// "Selections".
inline std::string Heading(std::string comment) {
  comment.erase(0, comment.find_first_not_of("# -"));
  while (!comment.empty() && (comment.back() == '-' || comment.back() == ' ' ||
                              comment.back() == '.' || comment.back() == '\r'))
    comment.pop_back();
  return comment;
}

// Reads the help line "help NAME... | TEXT" into the function before it.
inline void ParseHelp(const std::string& line, Function& fn,
                      const std::function<void(const std::string&)>& fail) {
  if (fn.hasHelp) fail("second help line for " + fn.name);
  const size_t start = line.find("help") + 4;
  const size_t bar = line.find(" | ", start);
  if (bar == std::string::npos) fail("expected: help NAME... | TEXT (the ' | ' is missing)");
  std::istringstream names(line.substr(start, bar - start));
  std::set<std::string> seen;
  for (std::string name; names >> name;) {
    const bool good = !std::isdigit(static_cast<unsigned char>(name[0])) &&
                      std::all_of(name.begin(), name.end(), [](char c) {
                        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                      });
    if (!good) fail("bad parameter name '" + name + "' (lower-case letters, digits, _)");
    if (!seen.insert(name).second) fail("parameter name '" + name + "' given twice");
    fn.paramNames.push_back(name);
  }
  if (fn.paramNames.size() != fn.params.size())
    fail("help line names " + std::to_string(fn.paramNames.size()) + " parameters, " + fn.name +
         " has " + std::to_string(fn.params.size()));
  std::string text = line.substr(bar + 3);
  text.erase(0, text.find_first_not_of(' '));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  if (text.empty()) fail("help line for " + fn.name + " has no text");
  if (text.size() > kMaxHelpText)
    fail("help text for " + fn.name + " is longer than " + std::to_string(kMaxHelpText));
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
    fail("help text for " + fn.name + " has a control character");
  fn.help = std::move(text);
  fn.hasHelp = true;
}

// Reads a definition; throws std::runtime_error "FILE:LINE: why" for the first malformed line.
inline Definition ParseDefinition(std::istream& in, const std::string& file) {
  Definition def;
  std::set<std::string> constNames, funcNames;
  std::string line;
  std::string group, comment;  // the current heading; the comment line just read
  bool afterFunc = false;      // the line before was a func line
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    auto fail = [&](const std::string& why) {
      throw std::runtime_error(file + ":" + std::to_string(lineNo) + ": " + why);
    };
    std::istringstream fields(line);
    std::string kind;
    const bool wasAfterFunc = std::exchange(afterFunc, false);
    const std::string lastComment = std::exchange(comment, std::string());
    if (!(fields >> kind)) continue;
    if (kind[0] == '#') {
      comment = line;
      continue;
    }
    if (kind == "help") {
      if (!wasAfterFunc) fail("help line not directly after a func line");
      ParseHelp(line, def.functions.back(), fail);
      afterFunc = true;  // so that a second help line is named as such
      continue;
    }
    std::vector<std::string> rest;
    for (std::string f; fields >> f;) rest.push_back(f);
    if (kind == "const" || kind == "code") {
      if (rest.size() != 2) fail("expected: " + kind + " NAME VALUE");
      if (!IsIdentifier(rest[0])) fail("bad name '" + rest[0] + "'");
      if (rest[0].size() > 0xFFFF) fail("name too long");
      if (!constNames.insert(rest[0]).second) fail("duplicate constant " + rest[0]);
      uint32_t value;
      if (!ParseValue(rest[1], value)) fail("bad 32-bit value '" + rest[1] + "'");
      (kind == "const" ? def.constants : def.codeConstants).push_back({rest[0], value});
    } else if (kind == "func") {
      if (rest.size() < 2) fail("expected: func NAME RESULT PARAM...");
      const std::string lower = Lower(rest[0]);
      if (lower.empty() || lower.size() > kMaxFunctionName ||
          !std::all_of(lower.begin(), lower.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }) ||
          std::isdigit(static_cast<unsigned char>(lower[0])))
        fail("bad function name '" + rest[0] + "' (letters and digits, at most 26)");
      if (!funcNames.insert(lower).second) fail("duplicate function " + rest[0]);
      const int result = TypeCode(rest[1]);
      if (result < 0) fail("unknown result type '" + rest[1] + "'");
      // A comment line directly before a func line heads the run of functions it starts.
      if (!lastComment.empty()) group = Heading(lastComment);
      Function fn;
      fn.name = rest[0];
      fn.result = static_cast<uint8_t>(result);
      fn.line = lineNo;
      fn.group = group;
      afterFunc = true;
      for (size_t i = 2; i < rest.size(); ++i) {
        const int code = TypeCode(rest[i]);
        if (code <= 0) fail("bad parameter type '" + rest[i] + "'");
        fn.params.push_back(static_cast<uint8_t>(code));
      }
      if (fn.params.size() > 255) fail("too many parameters");
      def.functions.push_back(std::move(fn));
    } else {
      fail("unknown entry kind '" + kind + "'");
    }
  }
  return def;
}

// The functions that have no help line, in the order written.
inline std::vector<const Function*> MissingHelp(const Definition& def) {
  std::vector<const Function*> missing;
  for (const Function& f : def.functions)
    if (!f.hasHelp) missing.push_back(&f);
  return missing;
}

inline void Put16(std::vector<unsigned char>& out, size_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

inline std::vector<unsigned char> ConstantTable(const std::vector<Constant>& constants) {
  std::vector<unsigned char> out;
  for (const Constant& c : constants) {
    Put16(out, c.value >> 16);
    Put16(out, c.value & 0xFFFF);
    Put16(out, c.name.size());
    out.insert(out.end(), c.name.begin(), c.name.end());
    out.push_back(0);
  }
  out.insert(out.end(), 6, 0);
  return out;
}

// The functions in name-table order: ascending byte order of their lower-case names.
inline std::vector<Function> NameOrder(std::vector<Function> functions) {
  std::sort(functions.begin(), functions.end(),
            [](const Function& a, const Function& b) { return Lower(a.name) < Lower(b.name); });
  return functions;
}

// Header, offsets and area of a table of N items; throws when N or the area exceeds 16 bits.
inline std::vector<unsigned char> IndexedTable(const std::vector<std::vector<unsigned char>>& items,
                                               const char* what) {
  size_t area = 0;
  for (const auto& item : items) area += item.size();
  if (items.size() > 0xFFFF || area > 0xFFFF)
    throw std::runtime_error(std::string(what) + " does not fit 16-bit counts and offsets");
  std::vector<unsigned char> out;
  Put16(out, items.size());
  Put16(out, area);
  size_t offset = 0;
  for (const auto& item : items) {
    Put16(out, offset);
    offset += item.size();
  }
  for (const auto& item : items) out.insert(out.end(), item.begin(), item.end());
  return out;
}

inline std::vector<unsigned char> NameTable(const std::vector<Function>& functions) {
  std::vector<std::vector<unsigned char>> names;
  for (const Function& f : NameOrder(functions)) {
    const std::string lower = Lower(f.name);
    names.emplace_back(lower.begin(), lower.end());
    names.back().push_back(0);
  }
  return IndexedTable(names, "BuiltInNameTable");
}

inline std::vector<unsigned char> ParmTable(const std::vector<Function>& functions) {
  std::vector<std::vector<unsigned char>> entries;
  for (const Function& f : NameOrder(functions)) {
    std::vector<unsigned char> e{f.result, static_cast<unsigned char>(f.params.size())};
    e.insert(e.end(), f.params.begin(), f.params.end());
    if (!f.params.empty()) e.push_back(0);
    entries.push_back(std::move(e));
  }
  return IndexedTable(entries, "BuiltInParmTable");
}

}  // namespace vq::gen
