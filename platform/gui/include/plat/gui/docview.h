// Documents, views and document templates, and the application's document commands (New, Open,
// Save, Save As, the recent files, Exit).
//
// How to use
// ----------
//   class SqlDoc : public plat::gui::Document {
//     void serialize(plat::gui::Archive& ar) override { if (ar.isStoring()) ar << text; else ar >> text; }
//   };
//   class SqlView : public plat::gui::View { void onInitialUpdate() override { ... } };
//
//   plat::gui::MainFrame frame(/*mdi=*/false);
//   plat::gui::DocumentApp app(frame, "Palmsift");           // serves ID_FILE_NEW, ID_FILE_OPEN, ...
//   app.addDocTemplate(std::make_unique<plat::gui::SingleDocTemplate>(
//       "Palmsift\nUntitled\nQuery\nSQL Files (*.sql)\n.sql\nPalmsift.Document\nPalmsift Document",
//       [] { return std::make_unique<SqlDoc>(); }, [] { return new SqlView; }));
//   app.onFileNew();
//
// A view is a widget in a frame and belongs to one document; the document tells its views about
// changes with updateAllViews(sender, hint, object). A SingleDocTemplate keeps one document and
// one view in the main frame; a template of several documents makes a child frame with a view in
// the main frame's MDI area for each (createFrame). Files are named in Windows form (the drive
// table of plat/fs) and written atomically. A document whose autoDelete is false outlives
// its last view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

class QMenu;

#include "plat/gui/commands.h"

namespace plat::gui {

class ChildFrame;
class DocTemplate;
class MainFrame;
class Profile;

// The framework's archive: values in the binary form its files keep. A string is its length (a
// byte; 0xFF and a 16-bit length; 0xFF, 0xFFFF and a 32-bit length) followed by its bytes.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Archive {
 public:
  // A storing archive; its bytes() are what a file gets.
  Archive();
  // A loading archive over the bytes of a file.
  explicit Archive(std::string bytes);
  bool isStoring() const { return storing_; }
  const std::string& bytes() const { return bytes_; }
  bool atEnd() const { return pos_ >= bytes_.size(); }

  Archive& operator<<(const std::string& s);
  Archive& operator<<(std::uint32_t v);
  Archive& operator<<(std::uint16_t v);
  Archive& operator<<(std::uint8_t v);
  // Loading past the end raises ArchiveError.
  Archive& operator>>(std::string& s);
  Archive& operator>>(std::uint32_t& v);
  Archive& operator>>(std::uint16_t& v);
  Archive& operator>>(std::uint8_t& v);
  // Bytes as they are, for files that keep their data plain rather than archived: writing adds
  // them, reading takes every byte not read yet.
  Archive& writeBytes(std::string_view bytes);
  std::string readRemaining();

 private:
  void put(const void* data, std::size_t n);
  void get(void* data, std::size_t n);
  bool storing_;
  std::string bytes_;
  std::size_t pos_ = 0;
};

class Document;

class View : public QWidget, public CommandTarget {
 public:
  explicit View(QWidget* parent = nullptr);
  ~View() override;
  Document* document() const { return document_; }
  // The child frame the view sits in (null in a single-document main frame).
  ChildFrame* frame() const;
  // Once, when the view's frame is made: the base calls onUpdate(nullptr, 0, nullptr).
  virtual void onInitialUpdate();
  // The document changed: the base repaints.
  virtual void onUpdate(View* sender, long hint, void* hintObject);

 private:
  friend class Document;
  Document* document_ = nullptr;
};

class Document : public CommandTarget {
 public:
  Document();
  virtual ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const std::string& pathName() const { return path_; }
  // The path and, as title, its file name; with addToRecent the application's recent list gets it.
  void setPathName(const std::string& path, bool addToRecent = true);
  virtual bool isModified() const { return modified_; }
  virtual void setModifiedFlag(bool modified = true) { modified_ = modified; }

  void addView(View* view);
  void removeView(View* view);
  const std::vector<View*>& views() const { return views_; }
  void updateAllViews(View* sender, long hint = 0, void* hintObject = nullptr);

  // The framework's steps, each overridable.
  virtual bool onNewDocument();
  virtual bool onOpenDocument(const std::string& path);
  virtual bool onSaveDocument(const std::string& path);
  virtual void onCloseDocument();
  virtual void deleteContents();
  virtual void serialize(Archive& archive);
  // A frame of this document is about to close.
  virtual void preCloseFrame(ChildFrame* frame);
  // Asks to save a modified document: "Save changes to <title>?" with Yes, No and Cancel; false on
  // Cancel or a failed save.
  virtual bool saveModified();
  // Save (Save As when the document has no path yet) and Save As; false when cancelled or failed.
  bool doFileSave();
  bool doSave(const std::string& path, bool replace = true);

  bool autoDelete = true;

 private:
  friend class DocTemplate;
  std::string title_, path_;
  bool modified_ = false;
  std::vector<View*> views_;
  DocTemplate* template_ = nullptr;
};

// The fields of a template's resource string, in order.
enum class DocString { WindowTitle, DocName, FileNewName, FilterName, FilterExt, RegFileTypeId, RegFileTypeName };

class DocumentApp;

class DocTemplate {
 public:
  using DocumentFactory = std::function<std::unique_ptr<Document>()>;
  using ViewFactory = std::function<View*()>;
  using FrameFactory = std::function<ChildFrame*()>;

  DocTemplate(std::string resource, DocumentFactory documents, ViewFactory views);
  virtual ~DocTemplate();

  std::string docString(DocString which) const;
  // The open-dialog filter of the template: "<filter name>|*<ext>||", "" without one.
  std::string fileFilter() const;
  // A new document (empty path) or the document read from path; null on failure.
  virtual Document* openDocumentFile(const std::string& path, bool makeVisible = true) = 0;
  std::vector<Document*> documents() const;
  DocumentApp* app() const { return app_; }
  MainFrame* mainFrame() const;

  // A new document object of the template, not yet opened.
  Document* createNewDocument();
  void removeDocument(Document* doc);
  // A child frame of the main frame with a view for doc (MDI). Null without an MDI main frame.
  ChildFrame* createFrame(Document* doc, const FrameFactory& frame, const ViewFactory& view);
  // Shows the frame and gives its views their initial update.
  void initialUpdateFrame(ChildFrame* frame, Document* doc, bool makeVisible = true);
  // The title of the next untitled document: the DocName field ("Untitled" when empty), numbered
  // ("Untitled1", "Untitled2", ...) for templates of several documents.
  std::string untitledTitle(bool numbered = false);

 protected:
  ViewFactory views_;

 private:
  friend class DocumentApp;
  std::string resource_;
  DocumentFactory documentFactory_;
  std::vector<std::unique_ptr<Document>> documents_;
  DocumentApp* app_ = nullptr;
  int untitled_ = 0;
};

// One document at a time, its view in the main frame.
class SingleDocTemplate : public DocTemplate {
 public:
  using DocTemplate::DocTemplate;
  Document* openDocumentFile(const std::string& path, bool makeVisible = true) override;

 private:
  View* view_ = nullptr;
};

// Makes the menu show the list's files in place of its firstId entry each time it opens ("&1 name",
// ..., commands firstId, firstId + 1, ...), at most maxEntries of them, or emptyText grayed when
// the list is empty.
void attachRecentFileMenu(Commands& commands, QMenu* menu, std::function<const RecentFileList*()> list,
                          CommandId firstId, int maxEntries, const std::string& emptyText);

// The document side of the application object: its templates, the document commands and the
// recent-file list.
class DocumentApp : public CommandTarget {
 public:
  // appTitle: the application's title in frame captions and boxes.
  DocumentApp(MainFrame& frame, const std::string& appTitle);
  ~DocumentApp() override;

  void addDocTemplate(std::unique_ptr<DocTemplate> t);
  MainFrame& mainFrame() const { return frame_; }

  // A recent-file list (kept by the app; read and written with the profile by the program).
  void setRecentFileList(std::unique_ptr<RecentFileList> list);
  RecentFileList* recentFileList() const { return recent_.get(); }
  void addToRecentFileList(const std::string& path);
  // Makes the menu show the recent files in place of its ID_FILE_MRU_FILE1 entry each time it
  // opens ("&1 name", ...), or emptyText grayed when the list is empty.
  void attachRecentMenu(QMenu* menu, const std::string& emptyText = "Recent File");

  // ID_FILE_NEW, ID_FILE_OPEN (the file dialog), ID_FILE_MRU_FILE1..., ID_APP_EXIT.
  void onFileNew();
  void onFileOpen();
  Document* openDocumentFile(const std::string& path);
  // Asks every modified document; false when one should stay.
  virtual bool saveAllModified();

 private:
  MainFrame& frame_;
  std::vector<std::unique_ptr<DocTemplate>> templates_;
  std::unique_ptr<RecentFileList> recent_;
};

}  // namespace plat::gui
