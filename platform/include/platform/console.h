#pragma once
// Standard output carries exactly the bytes the program writes: a line feed is
// one byte 0x0A on both platforms, and CR LF only where a program writes it.

namespace platform {

// Puts standard output and standard error into binary mode (a no-op on Linux).
void SetBinaryConsole();

}  // namespace platform
