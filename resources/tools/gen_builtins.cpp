// Build-time generator: reads the built-in definition (resources/builtins.def) and writes either
// a C++ source with the ConstantTable, BuiltInNameTable and BuiltInParmTable resources in their
// byte layouts (see builtins_def.h), or, with --thunks, the compiled built-in function table in the
// same order as the name table, one call thunk per function, or, with --constants, the header
// velquill/constants.h that gives C and C++ code the named constants. A malformed line stops the
// build with its line number, and so does a count other than the expected one: the constant count
// always, the function count when one is given. With --require-help a func line without a help
// line stops the build as well; without it, such a function gets an empty help entry.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "builtins_def.h"

namespace {

void EmitBytes(std::ostream& out, const char* name, const std::vector<unsigned char>& bytes) {
  out << "alignas(4) const unsigned char " << name << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i)
    out << (i % 16 ? " " : "\n    ") << static_cast<unsigned>(bytes[i]) << ",";
  out << "\n};\nconst size_t " << name << "Size = " << bytes.size() << ";\n\n";
}

// A C++ string literal for TEXT.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The help table: per function in name-table order its name, result, parameters and text.
void EmitHelp(std::ostream& out, const vq::gen::Definition& def) {
  const auto functions = vq::gen::NameOrder(def.functions);
  out << "const BuiltInHelpParam kBuiltInHelpParams[] = {\n";
  size_t count = 0;
  for (const vq::gen::Function& f : functions) {
    for (size_t i = 0; i < f.params.size(); ++i, ++count)
      out << "    {\"" << vq::gen::kTypeNames[f.params[i]] << "\", "
          << Literal(f.hasHelp ? f.paramNames[i] : "") << "},\n";
  }
  if (count == 0) out << "    {nullptr, nullptr},\n";
  out << "};\n\nconst BuiltInHelp kBuiltInHelp[] = {\n";
  count = 0;
  for (const vq::gen::Function& f : functions) {
    out << "    {\"" << f.name << "\", \"" << vq::gen::kTypeNames[f.result]
        << "\", kBuiltInHelpParams + " << count << ", " << f.params.size() << ",\n     "
        << Literal(f.help) << "},\n";
    count += f.params.size();
  }
  if (functions.empty()) out << "    {nullptr, nullptr, nullptr, 0, nullptr},\n";
  out << "};\nconst size_t kBuiltInHelpCount = " << functions.size() << ";\n\n";
}

// The compiled built-in table: VQ_BUILTIN(name, result, parameter codes...) per function, in
// name-table order, so that entry i belongs to name i.
int EmitThunks(const std::string& path, const char* output) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << path << ": cannot open\n";
    return 1;
  }
  try {
    const vq::gen::Definition def = vq::gen::ParseDefinition(in, path);
    std::ofstream out(output);
    out << "// Generated from " << path << " by gen_builtins --thunks. Do not edit.\n"
        << "#include \"command/builtin_decls.h\"\n#include \"command/builtin_table.h\"\n\n"
        << "namespace vq {\n\nconst BuiltInEntry kBuiltInTable[] = {\n";
    const auto functions = vq::gen::NameOrder(def.functions);
    for (const vq::gen::Function& f : functions) {
      out << "    VQ_BUILTIN(" << f.name << ", " << static_cast<unsigned>(f.result);
      for (uint8_t code : f.params) out << ", " << static_cast<unsigned>(code);
      out << "),\n";
    }
    if (functions.empty()) out << "    {nullptr, nullptr},\n";
    out << "};\nconst size_t kBuiltInTableCount = " << functions.size() << ";\n\n"
        << "}  // namespace vq\n";
    return out ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}

// Names left out of the header: generic words that C code commonly defines as macros.
bool LeftOutOfHeader(const std::string& name) {
  return name == "TRUE" || name == "FALSE";
}

// The family of a constant: its name up to the first underscore.
std::string Family(const std::string& name) {
  return name.substr(0, name.find('_'));
}

// velquill/constants.h: every named constant, for C (enumerations, one per run of a family; a
// value above INT_MAX as an unsigned macro) and for C++ (inline constexpr values: int32_t, or
// uint32_t above INT_MAX), so that code and extension libraries never copy a value by hand.
int EmitConstants(const std::string& path, const char* output) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << path << ": cannot open\n";
    return 1;
  }
  try {
    const vq::gen::Definition def = vq::gen::ParseDefinition(in, path);
    std::ofstream out(output);
    auto hex = [](uint32_t v) {
      char text[16];
      std::snprintf(text, sizeof text, "0x%X", v);
      return std::string(text);
    };
    out << "/* Generated from resources/builtins.def by gen_builtins --constants. Do not edit.\n"
        << " * The named constants of the command language, the values the editor's flag words, "
           "event\n"
        << " * numbers, type codes and menu ids take, for C and C++ code alike. */\n"
        << "#ifndef VELQUILL_CONSTANTS_H\n#define VELQUILL_CONSTANTS_H\n\n#include <stdint.h>\n\n"
        << "#ifdef __cplusplus\n\n";
    std::vector<vq::gen::Constant> all = def.constants;
    all.insert(all.end(), def.codeConstants.begin(), def.codeConstants.end());
    for (const vq::gen::Constant& c : all) {
      if (LeftOutOfHeader(c.name)) continue;
      out << "inline constexpr " << (c.value > 0x7FFFFFFFu ? "uint32_t " : "int32_t ") << c.name
          << " = " << (c.value > 0x7FFFFFFFu ? hex(c.value) + "u" : hex(c.value)) << ";\n";
    }
    out << "\n#else\n";
    std::string family;
    bool open = false;
    for (const vq::gen::Constant& c : all) {
      if (LeftOutOfHeader(c.name)) continue;
      if (c.value > 0x7FFFFFFFu) {
        if (open) out << "};\n";
        open = false;
        out << "\n#define " << c.name << " " << hex(c.value) << "u\n";
        continue;
      }
      if (!open || Family(c.name) != family) {
        if (open) out << "};\n";
        out << "\nenum {\n";
        open = true;
        family = Family(c.name);
      }
      out << "  " << c.name << " = " << hex(c.value) << ",\n";
    }
    if (open) out << "};\n";
    out << "\n#endif\n\n#endif\n";
    return out ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool requireHelp = false;
  if (argc > 1 && std::string(argv[1]) == "--require-help") {
    requireHelp = true;
    --argc;
    ++argv;
  }
  if (argc == 4 && std::string(argv[1]) == "--thunks") return EmitThunks(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--constants") return EmitConstants(argv[2], argv[3]);
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: gen_builtins [--require-help] DEFINITION OUTPUT CONSTANT_COUNT "
                 "[FUNCTION_COUNT]\n"
                 "       gen_builtins --thunks DEFINITION OUTPUT\n"
                 "       gen_builtins --constants DEFINITION OUTPUT\n";
    return 2;
  }
  const std::string path = argv[1];
  std::ifstream in(path);
  if (!in) {
    std::cerr << path << ": cannot open\n";
    return 1;
  }
  try {
    const vq::gen::Definition def = vq::gen::ParseDefinition(in, path);
    auto check = [&](const char* what, size_t found, const char* expected) {
      if (found != std::stoul(expected))
        throw std::runtime_error(path + ": expected " + expected + " " + what + ", found " +
                                 std::to_string(found));
    };
    check("constants", def.constants.size(), argv[3]);
    if (argc == 5) check("functions", def.functions.size(), argv[4]);
    if (requireHelp) {
      const auto missing = vq::gen::MissingHelp(def);
      if (!missing.empty())
        throw std::runtime_error(path + ":" + std::to_string(missing.front()->line) + ": func " +
                                 missing.front()->name + " has no help line (" +
                                 std::to_string(missing.size()) + " functions lack one)");
    }

    std::ofstream out(argv[2]);
    out << "// Generated from " << path << " by gen_builtins. Do not edit.\n"
        << "#include \"resources/builtins.h\"\n\nnamespace vq::resources {\n\n";
    EmitBytes(out, "kConstantTable", vq::gen::ConstantTable(def.constants));
    EmitBytes(out, "kBuiltInNameTable", vq::gen::NameTable(def.functions));
    EmitBytes(out, "kBuiltInParmTable", vq::gen::ParmTable(def.functions));
    EmitHelp(out, def);
    out << "const size_t kConstantCount = " << def.constants.size() << ";\n"
        << "const size_t kBuiltInCount = " << def.functions.size() << ";\n\n"
        << "}  // namespace vq::resources\n";
    return out ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
