/*
 * Sets the console to binary before the command line uses stdout.
 */
#include <cstdio>

#include "gfxpak/cli.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  platform::SetBinaryConsole();
  return gfxpak::Run(argc, argv, stdout);
}
