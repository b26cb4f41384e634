// Build-time generator: reads the built-in definitions (resources/builtins.def) and writes a C++
// source holding the ConstantTable resource in its byte layout. Each constant entry is the value's
// high 16 bits, its low 16 bits, the name's length (all little-endian), the name and a NUL; a
// zero length field ends the table. Function entries are parsed and checked here; their tables
// are generated once the command interpreter exists. Any malformed line stops the build with its
// line number, and so does a constant count other than the expected one.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Constant {
  std::string name;
  uint32_t value;
};

struct Function {
  std::string name;
  int result;
  std::vector<int> params;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& why) {
  std::cerr << file << ":" << line << ": " << why << "\n";
  std::exit(1);
}

bool IsName(const std::string& s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// The ID_ type codes by their lower-case names; the index is the code.
const char* const kTypeNames[] = {"void", "dword", "string",  "lstring",  "word",   "lpvoid",
                                  "long", "int",   "short",   "kmap",     "lplong", "win",
                                  "buf",  "bool",  "errcode", "onestring"};

int TypeCode(const std::string& name) {
  for (int i = 0; i < 16; ++i)
    if (name == kTypeNames[i]) return i;
  return -1;
}

bool ParseValue(const std::string& text, uint32_t& value) {
  std::string digits = text;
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
  if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0]))) return false;
  size_t end = 0;
  unsigned long long v;
  try {
    v = std::stoull(digits, &end, base);
  } catch (...) {
    return false;
  }
  if (end != digits.size() || v > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(negative ? 0u - v : v);
  return true;
}

void Put16(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: gen_builtins DEFINITION OUTPUT EXPECTED_CONSTANT_COUNT\n";
    return 2;
  }
  const std::string path = argv[1];
  const size_t expected = std::strtoul(argv[3], nullptr, 10);
  std::ifstream in(path);
  if (!in) Fail(path, 0, "cannot open");

  std::vector<Constant> constants;
  std::vector<Function> functions;
  std::set<std::string> constNames, funcNames;
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    std::istringstream fields(line);
    std::string kind;
    if (!(fields >> kind) || kind[0] == '#') continue;
    std::vector<std::string> rest;
    for (std::string f; fields >> f;) rest.push_back(f);
    if (kind == "const") {
      if (rest.size() != 2) Fail(path, lineNo, "expected: const NAME VALUE");
      if (!IsName(rest[0])) Fail(path, lineNo, "bad name '" + rest[0] + "'");
      if (rest[0].size() > 0xFFFF) Fail(path, lineNo, "name too long");
      if (!constNames.insert(rest[0]).second) Fail(path, lineNo, "duplicate constant " + rest[0]);
      uint32_t value;
      if (!ParseValue(rest[1], value)) Fail(path, lineNo, "bad 32-bit value '" + rest[1] + "'");
      constants.push_back({rest[0], value});
    } else if (kind == "func") {
      if (rest.size() < 2) Fail(path, lineNo, "expected: func NAME RESULT PARAM...");
      if (!IsName(rest[0])) Fail(path, lineNo, "bad name '" + rest[0] + "'");
      std::string lower;
      for (char c : rest[0]) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (!funcNames.insert(lower).second) Fail(path, lineNo, "duplicate function " + rest[0]);
      Function fn{rest[0], TypeCode(rest[1]), {}};
      if (fn.result < 0) Fail(path, lineNo, "unknown result type '" + rest[1] + "'");
      for (size_t i = 2; i < rest.size(); ++i) {
        const int code = TypeCode(rest[i]);
        if (code <= 0) Fail(path, lineNo, "bad parameter type '" + rest[i] + "'");
        fn.params.push_back(code);
      }
      if (fn.params.size() > 255) Fail(path, lineNo, "too many parameters");
      functions.push_back(fn);
    } else {
      Fail(path, lineNo, "unknown entry kind '" + kind + "'");
    }
  }
  if (constants.size() != expected)
    Fail(path, 0,
         "expected " + std::to_string(expected) + " constants, found " +
             std::to_string(constants.size()));

  std::vector<unsigned char> table;
  for (const Constant& c : constants) {
    Put16(table, c.value >> 16);
    Put16(table, c.value & 0xFFFF);
    Put16(table, static_cast<uint32_t>(c.name.size()));
    table.insert(table.end(), c.name.begin(), c.name.end());
    table.push_back(0);
  }
  for (int i = 0; i < 6; ++i) table.push_back(0);

  std::ofstream out(argv[2]);
  out << "// Generated from " << path << " by gen_builtins. Do not edit.\n"
      << "#include \"resources/builtins.h\"\n\nnamespace vq::resources {\n\n"
      << "alignas(4) const unsigned char kConstantTable[] = {";
  for (size_t i = 0; i < table.size(); ++i)
    out << (i % 16 ? " " : "\n    ") << static_cast<unsigned>(table[i]) << ",";
  out << "\n};\n\nconst size_t kConstantTableSize = " << table.size() << ";\n"
      << "const size_t kConstantCount = " << constants.size() << ";\n\n"
      << "}  // namespace vq::resources\n";
  return out ? 0 : 1;
}
