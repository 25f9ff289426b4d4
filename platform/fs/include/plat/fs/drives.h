// The drive table: which POSIX folder each Windows drive letter stands for.
//
// Z: is "/" unless configured otherwise. More letters come from the environment variable
// PW_DRIVES, read on first use, as entries "C=/srv/wince" separated by ';', or from setDrive.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plat::fs {

// The POSIX root of a drive letter (either case), nullopt when the letter is not configured.
std::optional<std::string> driveRoot(char letter);

// Maps a letter to a POSIX folder (made absolute, without trailing slash except for "/"); an
// empty root removes the letter. Returns false for a character that is not a letter.
bool setDrive(char letter, const std::string& posixRoot);

// Back to the defaults: Z: is "/" plus what PW_DRIVES says.
void resetDrives();

struct DriveMapping {
  char letter;  // upper case
  std::string root;
};
std::vector<DriveMapping> drives();

}  // namespace plat::fs
