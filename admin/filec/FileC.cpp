/*
 * Adds to the common configuration form what the file agent needs: a home folder, and a list of
 * memory mapped file aliases that can be edited and tested. Names are kept and shown in Windows
 * form and resolved to paths of this system only when the disk is touched. Settings go from the
 * ini file into the controls and the alias list, are checked, and are written back from there. The
 * alias dialog checks a record before it enters the list, and the test maps the selected record
 * for real. The places the service must reach are worked out from the same controls and list.
 */
#include "FileC.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "plat/error.h"
#include "plat/fs/path.h"
#include "plat/gui/prompts.h"
#include "plat/gui/win.h"
#include "plat/text.h"
#include "pw/KvErrors.h"
#include "pw/KvFunc.h"
#include "pw/Strings.h"

using namespace plat::gui;
using namespace cfg;

namespace {

// The largest value the 32-bit FileSize of an alias can hold.
constexpr std::int64_t kMaxSize = 2147483647;

// The POSIX path of an existing entry named in Windows form ("" when there is none).
std::string ExistingPosix(const std::string& Win) {
  plat::fs::Resolved r = plat::fs::resolve(Win);
  return r.error == plat::fs::kOk ? r.posix : std::string();
}

// The POSIX path of an entry named in Windows form that exists or could be created in a folder
// that exists ("" otherwise).
std::string PosixOf(const std::string& Win) {
  plat::fs::Resolved r = plat::fs::resolve(Win);
  // Not found still yields a path, which is what separates this from ExistingPosix: an alias may
  // name a file that is yet to be created.
  return r.error == plat::fs::kOk || r.error == plat::fs::kFileNotFound ? r.posix : std::string();
}

// Shared by the list of service places and by the test, so a file gets the same treatment from
// both. The service needs to write to it unless the alias is read-only.
cfg::TServicePlace AliasPlace(const pw::TMemMapFileAlias& A, const std::string& Posix) {
  return {Posix, "the file of alias " + A.Name, false, !A.ReadOnly, false};
}

// "C:\DATA\X.MEM": a drive, a folder below the drive's root and a file name.
bool FullyQualified(const std::string& Name) {
  // In "C:\DATA\X.MEM" the last separator is at index 7, so it passes. "C:\X.MEM" has it at index
  // 2, the drive's root, and fails. "C:\DATA\" fails because nothing follows the separator.
  // Network names fail at the colon.
  if (Name.size() < 4 || Name[1] != ':' || (Name[2] != '\\' && Name[2] != '/')) return false;
  std::size_t last = Name.find_last_of("\\/");
  return last > 2 && last + 1 < Name.size();
}

// Expects a name that has passed FullyQualified; "C:\DATA\X.MEM" gives "C:\DATA".
std::string FolderOf(const std::string& Name) { return Name.substr(0, Name.find_last_of("\\/")); }

// Looks at the start of the path only: a letter and a colon, or two backslashes with something
// after them. Whether the folder exists is for FolderExists to say.
bool HasDrivePart(const std::string& Path) {
  bool drive = Path.size() >= 2 && Path[1] == ':' && plat::isAsciiLetter(Path[0]);
  bool unc = Path.size() > 2 && Path[0] == '\\' && Path[1] == '\\';
  return drive || unc;
}

// A number pattern of at most Decimals optional decimals; a unit below 1 shows its "0" only when
// the pattern has one.
std::string FormatValue(float Value, int Decimals, bool LeadingZero) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", Decimals, static_cast<double>(Value));
  std::string s = buffer;
  // Zeros are dropped only behind a decimal point, otherwise "100" would shrink to "1". "1.50"
  // becomes "1.5", and "2.00" becomes "2." and then "2".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (!LeadingZero && s.compare(0, 2, "0.") == 0) s.erase(0, 1);
  if (!LeadingZero && s == "0") s.clear();
  return s;
}

std::string Grouped(std::int64_t Value) {
  std::string digits = std::to_string(Value);
  std::string out;
  // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one
  // before the 2 and one before the 5, giving "1,234,567".
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

// False for a name that does not resolve as well as for a plain file. A link to a folder counts as
// a folder, because stat follows links.
bool FolderExists(const std::string& Path) {
  std::string posix = ExistingPosix(Path);
  struct stat st {};
  return !posix.empty() && ::stat(posix.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileSizeText(std::int32_t Size) {
  std::string value;
  if (Size >= 1073741824) value = FormatValue(static_cast<float>(Size) / 1073741824.0f, 2, false) + "GB";
  else if (Size >= 104857600) value = FormatValue(static_cast<float>(Size) / 1048576.0f, 0, false) + "MB";
  else if (Size >= 10485760) value = FormatValue(static_cast<float>(Size) / 1048576.0f, 1, false) + "MB";
  else if (Size >= 1048576) value = FormatValue(static_cast<float>(Size) / 1048576.0f, 2, false) + "MB";
  else if (Size >= 102400) value = FormatValue(static_cast<float>(Size) / 1024.0f, 0, false) + "KB";
  else if (Size >= 10240) value = FormatValue(static_cast<float>(Size) / 1024.0f, 1, false) + "KB";
  else value = FormatValue(static_cast<float>(Size) / 1024.0f, 2, true) + "KB";
  return value + "  (" + Grouped(Size) + " bytes)";
}

// ---- the Memory Mapped File Alias dialog --------------------------------------------------------------

namespace {

// Edits one alias record. ShowAlias fills the controls from it and TakeAlias checks them and
// writes them back; the control for the alias name is handed to the base class by its id.
class TAliasForm : public TAliasDialog<pw::TMemMapFileAlias> {
 public:
  explicit TAliasForm(QWidget* Owner)
      : TAliasDialog(
            DialogTemplate{
                "Memory Mapped File Alias",
                320,
                206,
                {
                    {-1, ControlKind::Static, "&Alias Name:", 8, 10, 60, 8},
                    {idEdtName, ControlKind::Edit, "", 70, 8, 110, 12, kAutoHScroll, {}, "edtName"},
                    {-1, ControlKind::Static, "&File Name:", 8, 28, 60, 8},
                    // Wide enough for a full path of a few folders.
                    {idEdtFileName, ControlKind::Edit, "", 70, 26, 190, 12, kAutoHScroll, {}, "edtFileName"},
                    {idBtnBrowse, ControlKind::PushButton, "&Browse...", 264, 25, 48, 14, 0, {}, "btnBrowse"},
                    {-1, ControlKind::Static, "File &Size:", 8, 46, 60, 8},
                    {idEdtFileSize, ControlKind::Edit, "", 70, 44, 60, 12, kAutoHScroll, {}, "edtFileSize"},
                    {-1, ControlKind::Static, "0 = Use current\nfile size", 136, 43, 90, 16},
                    {idCbReadOnly, ControlKind::CheckBox, "Read only", 8, 64, 220, 10, 0, {}, "cbReadOnly"},
                    {idCbMapAll, ControlKind::CheckBox, "Map entire file into memory at one time", 8, 78, 220, 10,
                     0, {}, "cbMapAll"},
                    {idCbMemoryFile, ControlKind::CheckBox, "Memory only (file exists only in memory, not on disk)", 8,
                     92, 224, 10, 0, {}, "cbMemoryFile"},
                },
                "AliasForm"},
            {idEdtName, idMemo1, 60, 108, 186}, Owner) {
    onClicked(idBtnBrowse, [this] { btnBrowseClick(); });
  }

 private:
  void ShowAlias(const pw::TMemMapFileAlias& a) override {
    Controls& c = controls();
    c.setText(idEdtFileName, a.FileName);
    c.setText(idEdtFileSize, std::to_string(a.FileSize));
    c.setCheck(idCbReadOnly, a.ReadOnly ? 1 : 0);
    c.setCheck(idCbMapAll, a.MapAll ? 1 : 0);
    c.setCheck(idCbMemoryFile, a.MemoryFile ? 1 : 0);
  }

  void btnBrowseClick() {
    FileDialogRequest request;
    request.owner = owner();
    request.initialFile = controls().text(idEdtFileName);
    request.filter = "All files (*.*)|*.*||";
    // The folder must exist but the file need not, since an alias may name a file that is created
    // later.
    request.flags = win::OFN_HIDEREADONLY | win::OFN_PATHMUSTEXIST;
    // A cancelled dialog leaves the name in the field as it was.
    if (auto chosen = prompts().fileDialog(request); chosen && !chosen->empty())
      controls().setText(idEdtFileName, chosen->front());
  }

  // The record is written only after the last check has passed, so a refused OK leaves it
  // untouched. Each refusal names the control at fault.
  bool TakeAlias(pw::TMemMapFileAlias& a) override {
    Controls& c = controls();
    const bool memory = c.check(idCbMemoryFile) != 0;
    const std::string name = pw::Trim(c.text(idEdtFileName));
    // Zero means the size of the file on disk; a memory file has none to take it from, so it needs
    // at least one byte.
    const int smallest = memory ? 1 : 0;
    if (memory) {
      if (!name.empty()) return Fail(idEdtFileName, "Memory only files don't use a file name");
    } else {
      if (!FullyQualified(name)) return Fail(idEdtFileName, "A fully qualified file name is required.");
      // Only the folder has to exist at this point. A missing file is allowed as long as a size is
      // given, which is checked further down.
      if (!FolderExists(FolderOf(name))) return Fail(idEdtFileName, "The file name directory is not valid.");
    }
    // Stands for text that is not a usable number. It lies below both lower limits, so the range
    // check reports it with the same message.
    std::int64_t size = -1;
    try {
      std::string text = pw::Trim(c.text(idEdtFileSize));
      // Digits only, so signs and inner blanks are refused. Ten characters is the length of the
      // largest size allowed: "9999999999" is still converted and then fails the range check,
      // while longer text is never converted.
      if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() <= 10)
        size = std::stoll(text);
    } catch (const std::exception&) {
      size = -1;
    }
    if (size < smallest || size > kMaxSize)
      return Fail(idEdtFileSize, "File size should be between " + std::to_string(smallest) + " and 2147483647 bytes.");
    // Only a file on disk gets here with zero, as a memory file was stopped by its lower limit of
    // one.
    if (size == 0 && ExistingPosix(name).empty())
      return Fail(idEdtFileSize, "To use a file size of zero the file must exist.");
    // A read-only alias cannot grow a file, so it takes the size as it finds it. Since a memory
    // file needs a size above zero, this also refuses a memory file that is read-only.
    if (size > 0 && c.check(idCbReadOnly) != 0) return Fail(idEdtFileSize, "Set file size to zero for read only files");
    a.FileName = name;
    // The range check above makes sure the value fits.
    a.FileSize = static_cast<std::int32_t>(size);
    a.ReadOnly = c.check(idCbReadOnly) != 0;
    a.MapAll = c.check(idCbMapAll) != 0;
    a.MemoryFile = memory;
    return true;
  }
};

}  // namespace

// ---- the form ----------------------------------------------------------------------------------------

TConfigPage& TConfigFileForm::AddOwnPages() {
  AddPage(std::make_unique<TConfigPage>(
      "TabDirectories",
      DialogTemplate{"Folders",
                     276,
                     176,
                     {
                         {lblHomeDir, ControlKind::Static, "", 10, 10, 256, 40, 0, {}, "lblHomeDir"},
                         {-1, ControlKind::Static, "Home Folder:", 10, 60, 60, 8},
                         {edtHomeDir, ControlKind::Edit, "", 70, 58, 196, 12, kAutoHScroll, {}, "edtHomeDir"},
                     },
                     "TabDirectories"}));
  // The alias page is the one returned, because the constructor binds the alias list to it.
  return AddPage(std::make_unique<TConfigPage>(
      "tabAliases",
      AliasPageTemplate({"Aliases", "tabAliases", "Alias", "&Memory Mapped File Aliases:", "Test", false})));
}

// The base form is built first, so AddOwnPages can add to it while FAliases is being set up.
// FAliases needs the page that call returns, so the pages cannot be added later in the body.
TConfigFileForm::TConfigFileForm()
    : TConfigFormOf("FileAgent", "FileAgent"), FAliases(AddOwnPages(), kAliasPageIds) {
  // A new alias starts with every flag off.
  FAliases.Hook<TAliasForm>(
      *this,
      [] {
        pw::TMemMapFileAlias record;
        record.ReadOnly = false;
        return record;
      },
      [this] { TestAlias(); });
}

void TConfigFileForm::LoadOwnSettings(pw::TPelliwenFileIniFile& Ini) {
  // The agent resolves every name a client sends beneath the home folder.
  Folders().SetText(lblHomeDir, "All file and folder names used in the " + pw::ProductDisplayName +
                                    " FileAgent commands are relative to the Home Folder setting. Fully qualified "
                                    "names, and names that lead out of the Home Folder, are refused.");
  // The default folder beside the program is a path of this system; the agent reads it in
  // Windows form, with the drive whose root holds it.
  std::string home = Ini.GetHomeDir();
  // Reading the key with an empty default tells a folder that was set from one that GetHomeDir
  // filled in. Only the latter is converted; a configured folder is shown as it stands.
  if (Ini.ReadString(pw::kGeneralSection, "HomeDir", "").empty()) home = plat::fs::toWindows(home);
  Folders().SetText(edtHomeDir, home);
  FAliases.Load(Ini.ReadMemMapFileAliases());
  Aliases().SetText(idAliasTab, "A memory mapped file alias assigns a name that your programs will use to open a "
                                "memory mapped file with the mmOpen command.  An alias is not required when using the "
                                "Open command.");
}

// Goes by what the controls and the list hold now, not by what was last saved. A name that does
// not resolve, such as one in a folder that does not exist, is left out.
std::vector<TServicePlace> TConfigFileForm::ServicePlaces() {
  std::vector<TServicePlace> out;
  if (std::string home = PosixOf(pw::Trim(Folders().Text(edtHomeDir))); !home.empty())
    out.push_back({home, "its home folder", true, true, false});
  for (const auto& a : FAliases.Records()) {
    // A memory file has no path on disk to prepare.
    if (a.MemoryFile) continue;
    if (std::string file = PosixOf(a.FileName); !file.empty()) out.push_back(AliasPlace(a, file));
  }
  return out;
}

bool TConfigFileForm::ValidateSettings() {
  WaitCursor cursor;
  // The common pages are checked first, and their failure ends the check before the home folder is
  // looked at.
  if (!TConfigForm::ValidateSettings()) return false;
  const std::string home = Folders().Text(edtHomeDir);
  if (!HasDrivePart(pw::Trim(home))) return Fail(Folders(), edtHomeDir, "The home folder needs a drive designator.");
  if (!FolderExists(home)) return Fail(Folders(), edtHomeDir, "The home folder is not valid.");
  return true;
}

// Writes back the same two settings that LoadOwnSettings reads.
void TConfigFileForm::SaveOwnSettings(pw::TPelliwenFileIniFile& Ini) {
  Ini.SetHomeDir(Folders().Text(edtHomeDir));
  Ini.WriteMemMapFileAliases(FAliases.Records());
}

// Opens and maps the alias's file as the file agent would. The file is never made smaller: a
// size below the file's maps part of it, a larger one grows the file first; a read-only alias
// opens an existing file only.
void TConfigFileForm::TestAlias() {
  pw::TMemMapFileAlias* selected = FAliases.Selected();
  if (!selected) return;
  // A copy, so the test works with one fixed record throughout, even while its message boxes wait
  // for the user.
  const pw::TMemMapFileAlias a = *selected;
  const std::string sizeLine = "File size:    " + FileSizeText(a.FileSize);
  // Returns true only for a Yes. Otherwise it has already told the user that the test was
  // canceled, so callers simply return.
  auto confirm = [&](const std::string& what) {
    std::string text = "You are about to " + what + " file.\r\n\r\nFile name:  " + a.FileName + "\r\n\r\n" + sizeLine +
                       "\r\n\r\nDo you wish to proceed?";
    if (prompts().messageBox({Owner, text, "", win::MB_YESNO | win::MB_ICONQUESTION}) == win::IDYES) return true;
    ShowBox(Owner, TBox::Information, "The test has been canceled.");
    return false;
  };
  // Shows the text of the last error, so every path has to set that error before calling this.
  auto failed = [&] { ShowBox(Owner, TBox::Warning, "Test failed on the selected alias.\r\n\r\n" + pw::LastErrorText()); };

  std::string posix;
  std::uint64_t current = 0;
  bool exists = false;
  if (!a.MemoryFile) {
    plat::fs::Resolved r = plat::fs::resolve(a.FileName);
    exists = r.error == plat::fs::kOk;
    // A missing file is no error yet: its path is known and it may be created below. Any other
    // failure to resolve the name ends the test.
    if (r.error != plat::fs::kOk && r.error != plat::fs::kFileNotFound) {
      plat::setLastError(r.error);
      return failed();
    }
    posix = r.posix;
    if (exists) {
      struct stat st {};
      if (::stat(posix.c_str(), &st) != 0) {
        plat::setLastErrorFromErrno(errno);
        ShowBox(Owner, TBox::Error, pw::LastErrorText());
        return;
      }
      current = static_cast<std::uint64_t>(st.st_size);
      // With a file of 1000 bytes and an alias of 4096 the user is asked before it grows. An alias
      // size of zero never asks, as no file is smaller than that.
      if (current < static_cast<std::uint64_t>(a.FileSize) && !confirm("increase the size of an existing")) return;
      // Zero is left out because it maps the whole file.
      if (a.FileSize > 0 && static_cast<std::uint64_t>(a.FileSize) < current)
        ShowBox(Owner, TBox::Warning,
                "You are using a file size smaller than the actual file\r\nsize.  You will not have access to the "
                "entire file.");
    } else if (a.ReadOnly) {
      // Nothing to read: a read-only alias never creates its file.
      plat::setLastError(plat::fs::kFileNotFound);
      return failed();
    } else if (!confirm("create a new")) {
      return;
    }
  }

  WaitCursor cursor;
  // The starting values of fd and view mark them as not acquired, so release can be called from
  // any exit and frees only what is there.
  int fd = -1;
  void* view = MAP_FAILED;
  std::size_t viewSize = 0;
  auto release = [&] {
    if (view != MAP_FAILED) ::munmap(view, viewSize);
    if (fd >= 0) ::close(fd);
  };
  const int protection = a.ReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
  std::uint64_t size = static_cast<std::uint64_t>(a.FileSize);
  if (!a.MemoryFile) {
    // Only a writable alias may create its file, with the process's umask applied to the mode.
    fd = a.ReadOnly ? ::open(posix.c_str(), O_RDONLY | O_CLOEXEC) : ::open(posix.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      // The error is saved before release, because munmap and close may change errno.
      plat::setLastErrorFromErrno(errno);
      release();
      return failed();
    }
    // Zero takes the size found on disk, so an empty file still leaves zero here and is refused
    // below.
    if (size == 0) size = current;
    // Grows the file only. Without the comparison, ftruncate would cut a file that is larger than
    // the alias's size.
    if (!a.ReadOnly && size > current && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      plat::setLastErrorFromErrno(errno);
      release();
      return failed();
    }
  }
  // Unless the alias maps the whole file at once, mapping a single byte is enough to show that it
  // can be mapped.
  viewSize = a.MapAll ? static_cast<std::size_t>(size) : 1;
  // Caught here because mmap refuses a length of zero, and because without MapAll the length would
  // be one and hide that there is nothing to map.
  if (size == 0) {
    plat::setLastError(plat::fs::kInvalidParameter);
    release();
    return failed();
  }
  // A memory file is an anonymous mapping with no descriptor behind it; the others map the file
  // just opened.
  view = a.MemoryFile ? ::mmap(nullptr, viewSize, protection, MAP_SHARED | MAP_ANONYMOUS, -1, 0)
                      : ::mmap(nullptr, viewSize, protection, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    plat::setLastErrorFromErrno(errno);
    release();
    return failed();
  }
  // Released before the box appears, so nothing stays open or mapped while it waits for the user.
  release();
  ShowBox(Owner, TBox::Information,
          "You have successfully opened the memory mapped\r\nfile specified in the selected alias.");
  // A file the test made is the installed service's to use, as the install would have made it.
  if (!a.MemoryFile && !exists) {
    // The exists flag was set before the file was opened, so only a file created by this test is
    // prepared. With no service installed there is no account to prepare it for.
    if (auto account = InstalledServiceAccount()) {
      // An empty answer means the place is ready; any other text says what went wrong and is shown
      // as a warning, since the mapping itself succeeded.
      if (std::string w = PreparePlace(AliasPlace(a, posix), *account); !w.empty())
        ShowBox(Owner, TBox::Warning, "Warning: " + w);
    }
  }
}
