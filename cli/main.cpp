// main.cpp - `vrg`: the tool of cli/run.h, with nothing else around it.

#include "cli/run.h"

int main(int argc, char **argv) {
  return vrgcli::RunVrg(argc, argv);
}
