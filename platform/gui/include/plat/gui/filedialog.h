// The file dialog in the Windows form: folders and files are named as the program names them
// everywhere, with the drive letters of the drive table (plat/fs/drives.h) both ways. "Look in"
// lists the drives and the folders from the current one's drive down to it, by their whole paths
// ("W:\WINCE"); the file name takes a
// bare name, a relative path, a path rooted on the current drive ("\x") or a whole drive-letter
// path, with '\' or '/'; a folder typed or double-clicked is entered, a pattern ("*.bib") filters
// the list. An open dialog takes only files that exist; a save dialog adds the default extension
// to a name without one and asks before it replaces a file (OFN_OVERWRITEPROMPT).
//
// How to use
// ----------
//   plat::gui::FileDialogRequest open;
//   open.filter = "Workspace (*.zvw)|*.zvw|All Files (*.*)|*.*||";
//   open.initialFile = "W:\\WINCE\\";           // the folder where it starts
//   open.windowsForm = true;                    // prompts().fileDialog shows this dialog
//   if (auto chosen = plat::gui::prompts().fileDialog(open)) use((*chosen)[0]);  // "W:\WINCE\A.zvw"
//
// The widgets carry object names for tests: "lookIn", "upButton", "fileList", "fileName",
// "fileType", "acceptButton", "cancelButton".
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "plat/gui/prompts.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace plat::gui {

class WindowsFileDialog : public QDialog {
 public:
  explicit WindowsFileDialog(const FileDialogRequest& request);
  // The folder shown, in Windows form ("W:\WINCE").
  const std::string& folder() const { return folder_; }
  // After Accepted: the chosen files in Windows form.
  const std::vector<std::string>& chosen() const { return chosen_; }
  // Shows the folder (Windows form); false when it is no folder.
  bool enter(const std::string& folder);

  void accept() override;

 private:
  void fill();
  void fillLookIn();
  void up();
  void activated(QListWidgetItem* item);
  void selectionChanged();
  // The absolute Windows form of what was typed, taken against the current folder; "" with the
  // reason when it names no path.
  std::string absolute(const std::string& typed, std::string& why) const;
  // Takes one typed name: enters a folder, or adds the file to the choice; false when it stays.
  enum class Take { Chosen, Entered, Stays };
  Take take(const std::string& typed, std::vector<std::string>& files);
  void box(const std::string& text) const;
  bool ask(const std::string& text) const;
  bool matches(const std::string& name) const;

  FileDialogRequest request_;
  std::string folder_;
  std::vector<std::string> chosen_;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters_;
  std::vector<std::string> typedPattern_;
  QComboBox* lookIn_;
  QToolButton* upButton_;
  QListWidget* list_;
  QLineEdit* name_;
  QComboBox* type_;
  QPushButton* acceptButton_;
  bool filling_ = false;
};

}  // namespace plat::gui
