#pragma once
// The command layer: one handler a command family (a source of its own each),
// looked up by Run in one table. Handlers read the operands, call the core and
// leave what it reports to the console reporter; nothing below them prints.

#include <string>
#include <vector>

#include "gfxpak/reporter.h"
#include "gfxpak/run_settings.h"

namespace gfxpak::commands {

struct Invocation {
  std::string word;                   // the command as typed
  std::vector<std::string> operands;  // the words after it, switches taken out
  RunSettings settings;
  int option = 0;                     // the table entry's own value (an extraction's picture format)
};

// How a handler ended: kNotEnough when its operands do not make a command (Run
// then prints the unknown-command text); failures on the way are on the reporter.
enum class Handled { kDone, kNotEnough };

using Handler = Handled (*)(Invocation& invocation, Reporter& report);

// command_pack.cpp: "-l", "-u", the "-e" family, "-p"/"-p1", "-d".
Handled List(Invocation& invocation, Reporter& report);
Handled Unpack(Invocation& invocation, Reporter& report);
Handled Extract(Invocation& invocation, Reporter& report);
Handled Update(Invocation& invocation, Reporter& report);
Handled Delete(Invocation& invocation, Reporter& report);

// command_shpi.cpp: "-r"/"-rp" and the "-c" family.
Handled Replace(Invocation& invocation, Reporter& report);
Handled Create(Invocation& invocation, Reporter& report);

// command_stream.cpp: "-compress", "-decompress".
Handled Compress(Invocation& invocation, Reporter& report);
Handled Decompress(Invocation& invocation, Reporter& report);

// command_patch.cpp: "-makepatch", "-patch".
Handled MakePatchFile(Invocation& invocation, Reporter& report);
Handled ApplyPatchFile(Invocation& invocation, Reporter& report);

// command_face.cpp: "-face".
Handled Faces(Invocation& invocation, Reporter& report);

}  // namespace gfxpak::commands
