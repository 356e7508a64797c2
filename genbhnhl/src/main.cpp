/*
 * Runs the generator on stdout, its result the exit code.
 */
#include <cstdio>

#include "genbhnhl/genbhnhl.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  // Comes first, since Run prints immediately.
  platform::SetBinaryConsole();
  return genbhnhl::Run(argc, argv, stdout);
}
