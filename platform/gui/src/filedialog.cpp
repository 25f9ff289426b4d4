/*
 * Shows an Open or Save dialog that speaks Windows paths while reading the folders of the host
 * file system. enter() is the one place that changes the current folder; it refills the list and
 * the folder box. Whatever the user types or activates ends in accept(), which splits the text
 * into names and passes them one by one to take(). That makes a name absolute, resolves it, and
 * either enters a folder, chooses a file or keeps the dialog open. The chosen paths are stored
 * only once the whole set has passed.
 */
#include "plat/gui/filedialog.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "plat/fs/drives.h"
#include "plat/fs/path.h"
#include "plat/text.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"

namespace plat::gui {

using namespace win;

namespace {

// The first role marks list rows as folder or file; the second holds the full Windows path of a
// "Look in" entry.
constexpr int kIsFolderRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;

bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Only ASCII letters are folded, so the order does not depend on the user's locale.
    return plat::toLowerAscii(x) < plat::toLowerAscii(y);
  });
}

// A typed path with the user's forward slashes turned into the Windows form's separators.
std::string WithBackslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The Windows path of a folder and a name below it.
std::string Join(const std::string& folder, const std::string& name) {
  // A drive root already ends in a backslash: "C:\" and "a" give "C:\a", while "C:\docs" and "a"
  // give "C:\docs\a".
  return folder.empty() || folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// The name has an extension (a period in its last part).
bool HasExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::size_t dot = path.rfind('.');
  // The period must come after the last separator: "v1.2\notes" has no extension, "v1\notes.txt"
  // has one.
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

bool IsFolder(const plat::fs::Resolved& r) {
  if (r.error != plat::fs::kOk) return false;
  // With an error_code the check does not throw; a folder that cannot be examined counts as none.
  std::error_code error;
  return std::filesystem::is_directory(r.posix, error);
}

// The names of a list typed as "a.bib" "b.bib"; one name without quotes as it is.
std::vector<std::string> TypedNames(const std::string& typed) {
  std::vector<std::string> names;
  if (typed.find('"') == std::string::npos) {
    names.push_back(typed);
    return names;
  }
  std::string current;
  bool quoted = false;
  for (char c : typed) {
    if (c == '"') {
      // Runs at the closing quote, so text outside quotes, empty quotes and a name whose quote is
      // never closed are all dropped. The result can therefore be empty.
      if (quoted && !current.empty()) names.push_back(current);
      current.clear();
      quoted = !quoted;
    } else if (quoted) {
      current += c;
    }
  }
  return names;
}

}  // namespace

// Builds the widgets, fills the type box, connects the signals and only then enters the first
// folder, which fills the list.
WindowsFileDialog::WindowsFileDialog(const FileDialogRequest& request) : QDialog(request.owner), request_(request) {
  setObjectName(QStringLiteral("fileDialog"));
  setWindowTitle(toQt(request.title.empty() ? (request.save ? "Save As" : "Open") : request.title));
  auto* grid = new QGridLayout(this);
  auto* lookInLabel = new QLabel(QStringLiteral("Look &in:"), this);
  grid->addWidget(lookInLabel, 0, 0);
  lookIn_ = new QComboBox(this);
  lookInLabel->setBuddy(lookIn_);
  lookIn_->setObjectName(QStringLiteral("lookIn"));
  lookIn_->setMinimumContentsLength(28);
  lookIn_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  upButton_ = new QToolButton(this);
  upButton_->setObjectName(QStringLiteral("upButton"));
  upButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  upButton_->setToolTip(QStringLiteral("Up One Level"));
  auto* top = new QHBoxLayout;
  top->addWidget(lookIn_, 1);
  top->addWidget(upButton_);
  grid->addLayout(top, 0, 1, 1, 2);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("fileList"));
  list_->setViewMode(QListView::ListMode);
  list_->setFlow(QListView::TopToBottom);
  list_->setWrapping(true);
  list_->setResizeMode(QListView::Adjust);
  list_->setUniformItemSizes(false);
  list_->setSelectionMode((request.flags & OFN_ALLOWMULTISELECT) ? QAbstractItemView::ExtendedSelection
                                                                  : QAbstractItemView::SingleSelection);
  list_->setMinimumSize(420, 180);
  grid->addWidget(list_, 1, 0, 1, 3);
  auto* nameLabel = new QLabel(QStringLiteral("File &name:"), this);
  grid->addWidget(nameLabel, 2, 0);
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("fileName"));
  nameLabel->setBuddy(name_);
  grid->addWidget(name_, 2, 1);
  acceptButton_ = new QPushButton(toQt(request.save ? "&Save" : "&Open"), this);
  acceptButton_->setObjectName(QStringLiteral("acceptButton"));
  acceptButton_->setDefault(true);
  grid->addWidget(acceptButton_, 2, 2);
  auto* typeLabel = new QLabel(toQt(request.save ? "Save as &type:" : "Files of &type:"), this);
  grid->addWidget(typeLabel, 3, 0);
  type_ = new QComboBox(this);
  type_->setObjectName(QStringLiteral("fileType"));
  typeLabel->setBuddy(type_);
  grid->addWidget(type_, 3, 1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  grid->addWidget(cancel, 3, 2);
  grid->setColumnStretch(1, 1);

  filters_ = parseFileFilter(request.filter);
  // Keeps at least one filter, so the type box has a current entry.
  if (filters_.empty()) filters_.push_back({"All Files (*.*)", {"*.*"}});
  // Must come before the connections: the first item added changes the current index, and the
  // handler would fill the list while no folder is set.
  for (const auto& [label, patterns] : filters_) type_->addItem(toQt(label));

  QObject::connect(upButton_, &QToolButton::clicked, this, [this] { up(); });
  // activated comes from the user's choice only, so setCurrentIndex() in fillLookIn() does not
  // lead back into enter().
  QObject::connect(lookIn_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    if (!filling_) enter(fromQt(lookIn_->itemData(index, kPathRole).toString()));
  });
  QObject::connect(type_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
    // Choosing a type replaces a pattern typed earlier, which would otherwise keep precedence in
    // matches().
    typedPattern_.clear();
    fill();
  });
  QObject::connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { activated(item); });
  QObject::connect(list_, &QListWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
  QObject::connect(acceptButton_, &QPushButton::clicked, this, [this] { accept(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

  // Where it starts: the folder of the initial file (a path ending in '\' is a folder), else the
  // current folder; the name part goes into the file name.
  std::string start = WithBackslashes(request.initialFile), name;
  const std::size_t slash = start.rfind('\\');
  if (slash != std::string::npos) {
    // "C:\docs\a.bib" splits into the folder "C:\docs\" and the name "a.bib".
    name = start.substr(slash + 1);
    start.erase(slash + 1);
  } else {
    name = start;
    start.clear();
  }
  std::string why;
  const std::string startFolder = start.empty() ? std::string() : absolute(start, why);
  // A starting folder that is malformed or does not exist falls back to the current directory.
  if (startFolder.empty() || !enter(startFolder)) enter(plat::fs::currentDirectory());
  name_->setText(toQt(name));
  name_->setFocus();
  resize(sizeHint().expandedTo(QSize(520, 340)));
}

// Turns typed text into a full path. In "C:\docs", "a.bib" becomes "C:\docs\a.bib", "\x" becomes
// "C:\x" and "D:x" becomes "D:\x". On failure it returns an empty string and sets why.
std::string WindowsFileDialog::absolute(const std::string& typed, std::string& why) const {
  const std::string text = WithBackslashes(typed);
  std::string candidate;
  // folder_ is still empty while the constructor works out the starting folder; a path without a
  // drive letter then falls on Z:.
  const char drive = folder_.empty() ? 'Z' : folder_[0];
  // A drive letter is an ASCII letter whatever the user's locale (the GUI runs in it).
  if (text.size() >= 2 && plat::isAsciiLetter(text[0]) && text[1] == ':') {
    const char letter = plat::toUpperAscii(text[0]);
    // "C:x": below the current folder when that lies on C:, below the root of C: otherwise.
    if (text.size() == 2 || text[2] != '\\')
      candidate = letter == drive ? Join(folder_, text.substr(2)) : std::string(1, letter) + ":\\" + text.substr(2);
    else
      candidate = text;
  } else if (!text.empty() && text[0] == '\\') {
    // Two leading backslashes name a network share, which is refused.
    if (text.size() > 1 && text[1] == '\\') {
      why = "network";
      return {};
    }
    candidate = std::string(1, drive) + ":" + text;
  } else {
    candidate = Join(folder_, text);
  }
  plat::fs::WindowsPath path;
  // Each form built above passes through the same parser, and the caller gets the parser's own
  // spelling of the path.
  if (plat::fs::parse(candidate, path) != plat::fs::kOk) {
    why = "invalid";
    return {};
  }
  return path.text();
}

// Both checks come before any change, so a false result leaves the folder, the typed pattern and
// the list as they were.
bool WindowsFileDialog::enter(const std::string& folder) {
  plat::fs::WindowsPath path;
  if (plat::fs::parse(folder, path) != plat::fs::kOk) return false;
  if (!IsFolder(plat::fs::resolve(path.text()))) return false;
  folder_ = path.text();
  typedPattern_.clear();
  fill();
  return true;
}

void WindowsFileDialog::up() {
  plat::fs::WindowsPath path;
  // A drive root has no names left to take off, so it stays where it is.
  if (plat::fs::parse(folder_, path) != plat::fs::kOk || path.names.empty()) return;
  path.names.pop_back();
  enter(path.text());
}

bool WindowsFileDialog::matches(const std::string& name) const {
  // A typed pattern takes precedence over the patterns of the selected type.
  std::vector<std::string> patterns = typedPattern_;
  if (patterns.empty() && type_->currentIndex() >= 0 && type_->currentIndex() < static_cast<int>(filters_.size()))
    patterns = filters_[static_cast<std::size_t>(type_->currentIndex())].second;
  for (const std::string& p : patterns) {
    // "*.*" is every name on Windows, also a name without a period.
    if (p == "*.*" || p == "*") return true;
    // Case is ignored, as on Windows: "*.BIB" matches "a.bib".
    if (::fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  }
  return false;
}

void WindowsFileDialog::fill() {
  // Clearing the list can change the selection; the flag keeps selectionChanged() from touching
  // the file name meanwhile.
  filling_ = true;
  fillLookIn();
  list_->clear();
  std::vector<std::string> folders, files;
  const plat::fs::Resolved here = plat::fs::resolve(folder_);
  std::error_code error;
  // Errors end the loop instead of throwing, so an unreadable folder shows as an empty list.
  for (std::filesystem::directory_iterator it(here.posix, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Names that begin with a period are hidden files on Unix and are left out.
    if (name.empty() || name[0] == '.') continue;
    std::error_code kind;
    // Symbolic links are followed, so a link to a folder is listed as a folder. Folders skip the
    // pattern test and remain reachable under every filter.
    if (it->is_directory(kind))
      folders.push_back(name);
    else if (matches(name))
      files.push_back(name);
  }
  std::sort(folders.begin(), folders.end(), LessNoCase);
  std::sort(files.begin(), files.end(), LessNoCase);
  for (const std::string& name : folders) {
    auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_DirIcon), toQt(name), list_);
    item->setData(kIsFolderRole, true);
  }
  for (const std::string& name : files) {
    auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_FileIcon), toQt(name), list_);
    item->setData(kIsFolderRole, false);
  }
  // A root such as "C:\" is three characters long and has nothing above it.
  upButton_->setEnabled(folder_.size() > 3);
  filling_ = false;
}

// Lists the drives by letter and, below the current one, the path down to the current folder. For
// "C:\docs\tex" the entries under "C:\" are "C:\docs" and "C:\docs\tex", the last one selected.
void WindowsFileDialog::fillLookIn() {
  lookIn_->clear();
  plat::fs::WindowsPath current;
  plat::fs::parse(folder_, current);
  std::vector<plat::fs::DriveMapping> drives = plat::fs::drives();
  std::sort(drives.begin(), drives.end(),
            [](const plat::fs::DriveMapping& a, const plat::fs::DriveMapping& b) { return a.letter < b.letter; });
  const QIcon driveIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
  const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
  int selected = -1;
  for (const plat::fs::DriveMapping& drive : drives) {
    const std::string root = std::string(1, drive.letter) + ":\\";
    lookIn_->addItem(driveIcon, toQt(root));
    lookIn_->setItemData(lookIn_->count() - 1, toQt(root), kPathRole);
    if (drive.letter != current.drive) continue;
    // At a drive root no folder entries follow, so the drive itself is selected.
    if (current.names.empty()) selected = lookIn_->count() - 1;
    // The folders from the drive down to the current one, each by its whole path.
    plat::fs::WindowsPath step;
    step.drive = current.drive;
    for (const std::string& name : current.names) {
      step.names.push_back(name);
      lookIn_->addItem(folderIcon, toQt(step.text()));
      lookIn_->setItemData(lookIn_->count() - 1, toQt(step.text()), kPathRole);
      selected = lookIn_->count() - 1;
    }
  }
  if (selected < 0) {
    // A folder on a drive the table does not list (cannot be): its path as it is.
    lookIn_->addItem(folderIcon, toQt(folder_));
    lookIn_->setItemData(lookIn_->count() - 1, toQt(folder_), kPathRole);
    selected = lookIn_->count() - 1;
  }
  lookIn_->setCurrentIndex(selected);
  lookIn_->setToolTip(toQt(folder_));
}

void WindowsFileDialog::activated(QListWidgetItem* item) {
  if (!item) return;
  // Copied out first, because entering a folder clears the list and deletes the item.
  const std::string name = fromQt(item->text());
  if (item->data(kIsFolderRole).toBool()) {
    enter(Join(folder_, name));
    return;
  }
  name_->setText(toQt(name));
  // An activated file takes the same route as a typed name, with the same checks and questions.
  accept();
}

void WindowsFileDialog::selectionChanged() {
  if (filling_) return;
  std::vector<std::string> names;
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    if (item->isSelected() && !item->data(kIsFolderRole).toBool()) names.push_back(fromQt(item->text()));
  }
  // With only folders selected, the name already in the field stays.
  if (names.empty()) return;
  if (names.size() == 1) {
    name_->setText(toQt(names.front()));
    return;
  }
  std::string text;
  // Several names are written as "a.bib" "b.bib", the form that TypedNames() reads back.
  for (const std::string& n : names) text += (text.empty() ? "\"" : " \"") + n + "\"";
  name_->setText(toQt(text));
}

namespace {

// The dialog's own boxes: a warning under its title, the text as it stands.
int WarningBox(QWidget* parent, const QString& title, const std::string& text, QMessageBox::StandardButtons buttons,
               QMessageBox::StandardButton byDefault) {
  QMessageBox box(parent);
  box.setObjectName(QStringLiteral("messageBox"));
  box.setWindowTitle(title);
  box.setIcon(QMessageBox::Warning);
  box.setText(toQt(text));
  // Plain text keeps a file name with "<" or "&" in it from being read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setStandardButtons(buttons);
  box.setDefaultButton(byDefault);
  return box.exec();
}

}  // namespace

void WindowsFileDialog::box(const std::string& text) const {
  // The cast is needed because a parent widget must be non-const, while this method is const.
  WarningBox(const_cast<WindowsFileDialog*>(this), windowTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
}

bool WindowsFileDialog::ask(const std::string& text) const {
  // No is the default button, so pressing Enter without thought does not replace a file.
  return WarningBox(const_cast<WindowsFileDialog*>(this), windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No) == QMessageBox::Yes;
}

// Handles one typed name. Chosen appends a path to files, Entered means the dialog moved to a
// folder, and Stays means the user was told or declined.
WindowsFileDialog::Take WindowsFileDialog::take(const std::string& typed, std::vector<std::string>& files) {
  std::string why;
  std::string path = absolute(typed, why);
  if (path.empty()) {
    box(typed + "\nThe file name is not valid.");
    return Take::Stays;
  }
  plat::fs::Resolved found = plat::fs::resolve(path);
  // Tested before the default extension is added; otherwise saving under the name of an existing
  // folder would give a file beside it instead of entering it.
  if (IsFolder(found)) return enter(path) ? Take::Entered : Take::Stays;
  if (!request_.defaultExt.empty() && !HasExtension(path)) {
    // With the default extension "bib", "refs" is saved as "refs.bib"; Open switches to "refs.bib"
    // only if that resolves.
    const std::string withExtension = path + "." + request_.defaultExt;
    const plat::fs::Resolved other = plat::fs::resolve(withExtension);
    // A save names the file with the extension; an open takes it when that file is there.
    if (request_.save || other.error == plat::fs::kOk) {
      path = withExtension;
      found = other;
    }
  }
  switch (found.error) {
    case plat::fs::kOk:
      // Asked again because the path with the extension added may itself be a folder.
      if (IsFolder(found)) return enter(path) ? Take::Entered : Take::Stays;
      if (request_.save && (request_.flags & OFN_OVERWRITEPROMPT) &&
          !ask(path + " already exists.\nDo you want to replace it?"))
        return Take::Stays;
      files.push_back(path);
      return Take::Chosen;
    case plat::fs::kFileNotFound:
      // A save does not need the file to exist yet; an open does.
      if (request_.save) {
        files.push_back(path);
        return Take::Chosen;
      }
      box(path + "\nFile not found.\nPlease verify the correct file name was given.");
      return Take::Stays;
    case plat::fs::kPathNotFound:
      // A missing folder stops a save as well, since the dialog creates none.
      box(path + "\nPath does not exist.\nPlease verify the correct path was given.");
      return Take::Stays;
    default:
      box(typed + "\nThe file name is not valid.");
      return Take::Stays;
  }
}

void WindowsFileDialog::accept() {
  std::string typed = fromQt(name_->text());
  typed.erase(0, typed.find_first_not_of(" \t"));
  // For blanks only, the line above has emptied the string and npos + 1 wraps to 0, so this erase
  // does nothing.
  typed.erase(typed.find_last_not_of(" \t") + 1);
  if (typed.empty()) {
    // Nothing typed: Open on a selected folder enters it.
    QListWidgetItem* item = list_->currentItem();
    if (item && item->isSelected() && item->data(kIsFolderRole).toBool()) enter(Join(folder_, fromQt(item->text())));
    return;
  }
  std::vector<std::string> names = TypedNames(typed);
  if (names.empty()) return;
  // A pattern without a folder filters the list.
  if (names.size() == 1 && names.front().find_first_of("*?") != std::string::npos &&
      names.front().find_first_of("\\/:") == std::string::npos) {
    // The pattern lasts until another folder is entered or another type is chosen; the dialog
    // stays open.
    typedPattern_ = {names.front()};
    fill();
    return;
  }
  // Without multiple selection only the first quoted name counts.
  if (names.size() > 1 && !(request_.flags & OFN_ALLOWMULTISELECT)) names.resize(1);
  std::vector<std::string> files;
  for (const std::string& name : names) {
    const Take taken = take(name, files);
    // One refused name stops the whole set; the paths gathered so far are in a local list and are
    // discarded.
    if (taken == Take::Stays) return;
    if (taken == Take::Entered) {
      // The typed folder name has been used up; left in place, the next accept would look for it
      // inside the new folder.
      name_->clear();
      return;
    }
  }
  // Written just before closing, so a dialog that stays open or is cancelled does not change the
  // result.
  chosen_ = files;
  QDialog::accept();
}

}  // namespace plat::gui
