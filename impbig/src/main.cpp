/*
 * Prepares the console, then returns Run's result as exit code.
 */
#include <cstdio>

#include "impbig/impbig_cli.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  platform::SetBinaryConsole();
  return impbig::Run(argc, argv, stdout);
}
