#pragma once
// The check before an installation writes anything: that the folder is the
// game's, that everything the installation and its refresh script change can
// be written, and that the volumes have room for it. Each of these found only
// part way leaves a game changed by half: the refresh failing file by file in
// a read-only folder, the script run into an empty one, a full backup volume.

#include <cstdint>
#include <string>
#include <vector>

#include "installer/problem.h"
#include "installer/services.h"

namespace installer {

// The archives a game folder holds that the refresh script works on: every
// archive whose header it writes (but the localization files', which a game
// may lack) and every preload archive it rebuilds. Relative to the game folder.
std::vector<std::string> RequiredGameArchives();

// `documents` as DocumentsFolder gives it, `payload` the file names in
// installation order, `backup_folder` the backup's (BackupSet::BackupFolder,
// which need not exist yet), `installer_size` the bytes of the installer's
// own copy that the installation leaves for uninstalling (0 when it runs from
// there). Changes nothing. An empty result: nothing in the way.
//
// What it finds, in this order:
// - the game folder missing (kNoFolder), or some of RequiredGameArchives
//   missing there (one kNotGameFolder naming the first few). Nothing else is
//   checked then: the folder is not the game's.
// - each file or folder to be written that cannot be (kReadOnly, kHeld,
//   kDenied; kNoFolder for a folder that is not there, the documents' NHL09
//   above all): the payload's destinations, the header file of each archive
//   present, the preload archives, and the preload folder, where the rebuilds
//   write their working copies.
// - each file to be backed up that cannot be read (kUnreadable).
// - each volume without room (kNoRoom): the game's for the payload and the
//   largest rebuild's working copies, the documents' for the roster saves,
//   the backup's for a copy of every file that is replaced (counted whole,
//   as for a first installation) and the installer's copy; a volume that
//   holds more than one of them needs their sum. A volume whose free space
//   the system does not tell is taken to have room.
//
// Throws PlatformError for a payload file without its resource, as the
// installation itself would.
std::vector<Problem> CheckBeforeInstall(InstallerServices& services, const std::string& game_folder,
                                        const std::string& documents, const std::vector<std::string>& payload,
                                        const std::string& backup_folder, uint64_t installer_size);

}  // namespace installer
