// What the program exports to extension libraries: every function the public headers declare
// (a C library that names them all loads), and nothing of the editor's internals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Output(const std::string& command, int* status) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  *status = pclose(pipe);
  return out;
}

TEST(Exports, EveryDeclaredFunctionResolvesInTheProgram) {
  int status = -1;
  const std::string out =
      Output(std::string(VQ_PROGRAM) + " --batch -p -c 'LibPreLoad " + VQ_EXPORTS_LIB +
                 "' -c ExportsDeclared -c ExportsResolved 2>&1",
             &status);
  EXPECT_EQ(status, 0) << out;
  int index = 0, declared = 0, resolved = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d", &index, &declared, &resolved), 3) << out;
  EXPECT_GT(index, 0);
  EXPECT_GT(declared, 300);  // the headers' functions, counted by the generator
  EXPECT_EQ(resolved, declared);
}

TEST(Exports, InternalsStayHidden) {
  int status = -1;
  const std::string symbols =
      Output(std::string("nm -D --defined-only ") + VQ_PROGRAM + " 2>&1", &status);
  ASSERT_EQ(status, 0) << symbols;
  EXPECT_NE(symbols.find(" T BufInsertStr\n"), std::string::npos);
  EXPECT_NE(symbols.find(" T MemAlloc\n"), std::string::npos);
  // No C++ name is exported: neither the editor's insides nor standard library templates.
  const size_t cxx = symbols.find(" _Z");
  EXPECT_EQ(cxx, std::string::npos) << symbols.substr(cxx, 200);
}

}  // namespace
