// main.cpp - `vrg`: the tool of cli/run.h, with nothing else around it.
//
// On Windows the command line arrives as UTF-16 (wmain) and each argument
// goes to the tool as UTF-8, the form it holds every name and text in, so
// that a name outside the ANSI code page reaches it whole.  An argument
// that is no text (an unpaired surrogate) is a wrong command line.

#include "cli/run.h"

#if defined(_WIN32)
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/wide_text.h"

int wmain(int argc, wchar_t **argv) {
  std::vector<std::string> args(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    if (!base::Utf16ToUtf8(std::wstring_view(argv[i]), args[static_cast<std::size_t>(i)])) {
      std::fprintf(stderr, "vrg: argument %d is not text (an unpaired UTF-16 surrogate)\n", i);
      return 2;
    }
  }
  std::vector<char *> pointers;
  for (std::string &arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return vrgcli::RunVrg(argc, pointers.data());
}
#else
int main(int argc, char **argv) {
  return vrgcli::RunVrg(argc, argv);
}
#endif
