// Build-time generator: reads the built-in definition (resources/builtins.def) and writes a C++
// source with the ConstantTable, BuiltInNameTable and BuiltInParmTable resources in their byte
// layouts (see builtins_def.h). A malformed line stops the build with its line number, and so does
// a count other than the expected one: the constant count always, the function count when one is
// given.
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: gen_builtins DEFINITION OUTPUT CONSTANT_COUNT [FUNCTION_COUNT]\n";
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

    std::ofstream out(argv[2]);
    out << "// Generated from " << path << " by gen_builtins. Do not edit.\n"
        << "#include \"resources/builtins.h\"\n\nnamespace vq::resources {\n\n";
    EmitBytes(out, "kConstantTable", vq::gen::ConstantTable(def.constants));
    EmitBytes(out, "kBuiltInNameTable", vq::gen::NameTable(def.functions));
    EmitBytes(out, "kBuiltInParmTable", vq::gen::ParmTable(def.functions));
    out << "const size_t kConstantCount = " << def.constants.size() << ";\n"
        << "const size_t kBuiltInCount = " << def.functions.size() << ";\n\n"
        << "}  // namespace vq::resources\n";
    return out ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
