// Build-time generator: reads the built-in definition (resources/builtins.def) and writes either
// a C++ source with the ConstantTable, BuiltInNameTable and BuiltInParmTable resources in their
// byte layouts (see builtins_def.h), or, with --thunks, the compiled built-in function table in the
// same order as the name table, one call thunk per function, or, with --constants, the header
// velquill/constants.h that gives C and C++ code the named constants, or, with --docs, the
// reference of the built-in functions in Markdown (docs/FUNCTIONS.md), grouped by the comments that
// head their runs in the definition. A malformed line stops the build with its line number, and so
// does a count other than the expected one: the constant count always, the function count when one
// is given. With --require-help a func line without a help line stops the build as well; without
// it, such a function gets an empty help entry.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>

#include "builtins_def.h"
#include "c_literal.h"

namespace {

void EmitBytes(std::ostream& out, const char* name, const std::vector<unsigned char>& bytes) {
  out << "alignas(4) const unsigned char " << name << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i)
    out << (i % 16 ? " " : "\n    ") << static_cast<unsigned>(bytes[i]) << ",";
  out << "\n};\nconst size_t " << name << "Size = " << bytes.size() << ";\n\n";
}

// The help table: per function in name-table order its name, result, parameters and text.
void EmitHelp(std::ostream& out, const vq::gen::Definition& def) {
  const auto functions = vq::gen::NameOrder(def.functions);
  out << "const BuiltInHelpParam kBuiltInHelpParams[] = {\n";
  size_t count = 0;
  for (const vq::gen::Function& f : functions) {
    for (size_t i = 0; i < f.params.size(); ++i, ++count)
      out << "    {\"" << vq::gen::kTypeNames[f.params[i]] << "\", "
          << vq::gen::CLiteral(f.hasHelp ? f.paramNames[i] : "") << "},\n";
  }
  if (count == 0) out << "    {nullptr, nullptr},\n";
  out << "};\n\nconst BuiltInHelp kBuiltInHelp[] = {\n";
  count = 0;
  for (const vq::gen::Function& f : functions) {
    out << "    {\"" << f.name << "\", \"" << vq::gen::kTypeNames[f.result]
        << "\", kBuiltInHelpParams + " << count << ", " << f.params.size() << ",\n     "
        << vq::gen::CLiteral(f.help) << "},\n";
    count += f.params.size();
  }
  if (functions.empty()) out << "    {nullptr, nullptr, nullptr, 0, nullptr},\n";
  out << "};\nconst size_t kBuiltInHelpCount = " << functions.size() << ";\n\n";
}

// Reads the definition at `path` and hands it to `emit`, whose result is the exit code; a file that
// cannot be read, a bad definition or an output error is reported on standard error (exit 1).
template <class Emit>
int WithDefinition(const std::string& path, Emit&& emit) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << path << ": cannot open\n";
    return 1;
  }
  try {
    return emit(vq::gen::ParseDefinition(in, path));
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}

// The compiled built-in table: VQ_BUILTIN(name, result, parameter codes...) per function, in
// name-table order, so that entry i belongs to name i.
int EmitThunks(const vq::gen::Definition& def, const std::string& path, const char* output) {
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
int EmitConstants(const vq::gen::Definition& def, const std::string&, const char* output) {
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
}

// Text for Markdown: every character that could start markup is escaped, so that key names such as
// <Ctrl-Up> and names such as AUTO_INDENT_SEEK show as written.
std::string MarkdownText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr("\\`*_<>[]#|", c) != nullptr) out += '\\';
    out += c;
  }
  return out;
}

// The anchor a Markdown renderer gives a heading: lower case, blanks to '-', punctuation dropped,
// and "-1", "-2", ... for a heading seen before.
std::string Anchor(const std::string& heading, std::map<std::string, int>& seen) {
  std::string anchor;
  for (char c : heading) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(u));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  const int n = seen[anchor]++;
  return n == 0 ? anchor : anchor + "-" + std::to_string(n);
}

// docs/FUNCTIONS.md: a section per group in the order written, each function with its signature
// and help text.
int EmitDocs(const vq::gen::Definition& def, const std::string&, const char* output) {
  std::vector<std::pair<std::string, std::vector<const vq::gen::Function*>>> groups;
  for (const vq::gen::Function& f : def.functions) {
    if (groups.empty() || groups.back().first != f.group) groups.push_back({f.group, {}});
    groups.back().second.push_back(&f);
  }
  std::ofstream out(output);
  out << "# The built-in functions\n\n"
      << "Every function a command string, a key binding, a menu item or an extension library "
         "can\n"
      << "call by name, with its parameters, its result and what it does, in " << groups.size()
      << " groups\n(" << def.functions.size()
      << " functions). `velquill --help-function NAME` shows one of them, and F1 in the\n"
      << "editor lists them all.\n\n"
      << "This file is generated from resources/builtins.def: edit the `help` lines there and "
         "run\n"
      << "`make docs` to refresh it.\n\n## Contents\n\n";
  std::map<std::string, int> seen;
  std::vector<std::string> anchors;
  for (const auto& [group, functions] : groups) {
    const std::string title = group.empty() ? "Functions" : group;
    anchors.push_back(Anchor(title, seen));
    out << "- [" << MarkdownText(title) << "](#" << anchors.back() << ")\n";
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    const std::string& group = groups[g].first;
    out << "\n## " << MarkdownText(group.empty() ? "Functions" : group) << "\n";
    for (const vq::gen::Function* f : groups[g].second) {
      out << "\n### " << f->name << "\n\n`" << f->name << "(";
      for (size_t i = 0; i < f->params.size(); ++i) {
        out << (i ? ", " : "") << vq::gen::kTypeNames[f->params[i]];
        if (f->hasHelp) out << " " << f->paramNames[i];
      }
      out << ") -> " << vq::gen::kTypeNames[f->result] << "`\n\n"
          << (f->hasHelp ? MarkdownText(f->help) : std::string("No description yet.")) << "\n";
    }
  }
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool requireHelp = false;
  if (argc > 1 && std::string(argv[1]) == "--require-help") {
    requireHelp = true;
    --argc;
    ++argv;
  }
  if (argc == 4) {
    const std::string mode = argv[1];
    const std::string definition = argv[2];
    const char* output = argv[3];
    auto emit = [&](auto&& emitter) {
      return WithDefinition(definition, [&](const vq::gen::Definition& def) {
        return emitter(def, definition, output);
      });
    };
    if (mode == "--thunks") return emit(EmitThunks);
    if (mode == "--constants") return emit(EmitConstants);
    if (mode == "--docs") return emit(EmitDocs);
  }
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: gen_builtins [--require-help] DEFINITION OUTPUT CONSTANT_COUNT "
                 "[FUNCTION_COUNT]\n"
                 "       gen_builtins --thunks DEFINITION OUTPUT\n"
                 "       gen_builtins --constants DEFINITION OUTPUT\n"
                 "       gen_builtins --docs DEFINITION OUTPUT\n";
    return 2;
  }
  const std::string path = argv[1];
  return WithDefinition(path, [&](const vq::gen::Definition& def) {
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
  });
}
