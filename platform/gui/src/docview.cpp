/*
 * Keeps documents, the views that show them and the templates that create both, and handles the
 * application's file commands. New and Open go from DocumentApp to a template, which creates or
 * reuses a document, has it read its file through an Archive and then updates its views. Saving
 * runs the other way: serialize fills an Archive in memory, which is then written to disk.
 * Templates own their documents, while documents and views hold plain pointers to each other that
 * both destructors clear. saveModified guards the steps that would discard changes, so it has to
 * be asked before contents are replaced.
 */
#include "plat/gui/docview.h"

#include <cstring>

#include <QMdiArea>
#include <QMenu>

#include "plat/fs/atomic.h"
#include "plat/fs/file.h"
#include "plat/fs/path.h"
#include "plat/gui/frame.h"
#include "plat/gui/prompts.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"

namespace plat::gui {

using namespace win;

// ---- archive -----------------------------------------------------------------------------------------

Archive::Archive() : storing_(true) {}
Archive::Archive(std::string bytes) : storing_(false), bytes_(std::move(bytes)) {}

void Archive::put(const void* data, std::size_t n) { bytes_.append(static_cast<const char*>(data), n); }

void Archive::get(void* data, std::size_t n) {
  // The remaining length is compared instead of pos_ + n, which could overflow; the second test
  // catches a position past the end, where the subtraction would wrap. Nothing is copied or
  // advanced when it throws.
  if (bytes_.size() - pos_ < n || pos_ > bytes_.size()) throw ArchiveError("Unexpected file format.");
  std::memcpy(data, bytes_.data() + pos_, n);
  pos_ += n;
}

Archive& Archive::writeBytes(std::string_view bytes) {
  put(bytes.data(), bytes.size());
  return *this;
}

// Moves to the end, so a second call returns an empty string.
std::string Archive::readRemaining() {
  std::string rest = pos_ < bytes_.size() ? bytes_.substr(pos_) : std::string();
  pos_ = bytes_.size();
  return rest;
}

// Little-endian, as the files were written.
Archive& Archive::operator<<(std::uint8_t v) {
  put(&v, 1);
  return *this;
}
Archive& Archive::operator<<(std::uint16_t v) {
  // Shifting makes the byte order independent of the machine: 0x1234 is stored as 34 12.
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  put(b, 2);
  return *this;
}
Archive& Archive::operator<<(std::uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  put(b, 4);
  return *this;
}

// The length comes first, in the shortest of three forms: one byte up to 254, FF and two bytes up
// to 65533, else FF FF FF and four bytes. A string of 300 bytes starts with FF 2C 01. 65534 takes
// the long form because the reader rejects FFFE as a two-byte length.
Archive& Archive::operator<<(const std::string& s) {
  const std::size_t n = s.size();
  if (n < 0xFF) {
    *this << static_cast<std::uint8_t>(n);
  } else if (n < 0xFFFE) {
    *this << static_cast<std::uint8_t>(0xFF) << static_cast<std::uint16_t>(n);
  } else {
    *this << static_cast<std::uint8_t>(0xFF) << static_cast<std::uint16_t>(0xFFFF) << static_cast<std::uint32_t>(n);
  }
  put(s.data(), n);
  return *this;
}

Archive& Archive::operator>>(std::uint8_t& v) {
  get(&v, 1);
  return *this;
}
Archive& Archive::operator>>(std::uint16_t& v) {
  unsigned char b[2];
  get(b, 2);
  v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
  return *this;
}
Archive& Archive::operator>>(std::uint32_t& v) {
  unsigned char b[4];
  get(b, 4);
  v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 | static_cast<std::uint32_t>(b[2]) << 16 |
      static_cast<std::uint32_t>(b[3]) << 24;
  return *this;
}

Archive& Archive::operator>>(std::string& s) {
  std::uint8_t b;
  *this >> b;
  // A first byte below 0xFF is the length itself; 0xFF announces a wider one.
  std::size_t n = b;
  if (b == 0xFF) {
    std::uint16_t w;
    *this >> w;
    n = w;
    if (w == 0xFFFE) throw ArchiveError("Unexpected file format.");  // a wide string: not ours
    if (w == 0xFFFF) {
      std::uint32_t d;
      *this >> d;
      n = d;
    }
  }
  // Checked before the assignment, so a damaged length neither allocates memory nor changes s.
  if (bytes_.size() - pos_ < n) throw ArchiveError("Unexpected file format.");
  s.assign(bytes_.data() + pos_, n);
  pos_ += n;
  return *this;
}

// ---- views -------------------------------------------------------------------------------------------

View::View(QWidget* parent) : QWidget(parent) {}

// Together with the Document destructor, which clears document_, this lets either of the two be
// destroyed first.
View::~View() {
  if (document_) document_->removeView(this);
}

// Null when no parent is a ChildFrame, as for a view placed directly in the main window.
ChildFrame* View::frame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<ChildFrame*>(w)) return f;
  return nullptr;
}

// The first update is an ordinary one without sender or hint, so a view that overrides only
// onUpdate is also filled at the start.
void View::onInitialUpdate() { onUpdate(nullptr, 0, nullptr); }
void View::onUpdate(View*, long, void*) { update(); }

// ---- documents ---------------------------------------------------------------------------------------

Document::Document() {
  onCommand(ID_FILE_SAVE, [this] { doFileSave(); });
  // The empty path makes doSave ask for a file name even if the document has one.
  onCommand(ID_FILE_SAVE_AS, [this] { doSave({}); });
}

Document::~Document() {
  for (View* v : views_) v->document_ = nullptr;
}

void Document::setTitle(const std::string& title) {
  title_ = title;
  for (View* v : views_)
    if (ChildFrame* f = v->frame()) f->onUpdateFrameTitle();
  if (template_ && template_->mainFrame()) template_->mainFrame()->onUpdateFrameTitle();
}

void Document::setPathName(const std::string& path, bool addToRecent) {
  path_ = path;
  const std::size_t sep = path.find_last_of("\\/");
  // The title is the part after the last separator of either kind: "docs/a.txt" gives "a.txt", and
  // a bare name is used whole.
  setTitle(sep == std::string::npos ? path : path.substr(sep + 1));
  if (addToRecent && template_ && template_->app()) template_->app()->addToRecentFileList(path);
}

void Document::addView(View* view) {
  // Adding a view again does nothing, so views_ holds no duplicates; a view of another document is
  // taken from it first.
  if (!view || view->document_ == this) return;
  if (view->document_) view->document_->removeView(view);
  views_.push_back(view);
  view->document_ = this;
}

void Document::removeView(View* view) {
  std::erase(views_, view);
  if (view && view->document_ == this) view->document_ = nullptr;
}

// The sender is left out because it is the one that made the change; a null sender updates every
// view.
void Document::updateAllViews(View* sender, long hint, void* hintObject) {
  const std::vector<View*> views = views_;  // a view may close meanwhile
  for (View* v : views)
    if (v != sender) v->onUpdate(sender, hint, hintObject);
}

bool Document::onNewDocument() {
  deleteContents();
  path_.clear();
  setModifiedFlag(false);
  return true;
}

// The path is not recorded here; the caller does that with setPathName after success.
bool Document::onOpenDocument(const std::string& path) {
  std::string bytes;
  const plat::fs::Error e = plat::fs::readWholeFile(path, bytes);
  if (e != plat::fs::kOk) {
    prompts().messageBox({nullptr, path + "\nCannot open this file.", "", MB_ICONEXCLAMATION});
    return false;
  }
  // Only after the file has been read, so a file that cannot be opened leaves the contents as they
  // were. A format error comes too late for that and leaves the document empty.
  deleteContents();
  try {
    Archive archive(std::move(bytes));
    serialize(archive);
  } catch (const ArchiveError& error) {
    deleteContents();
    prompts().messageBox({nullptr, error.what(), "", MB_ICONEXCLAMATION});
    return false;
  }
  setModifiedFlag(false);
  return true;
}

bool Document::onSaveDocument(const std::string& path) {
  Archive archive;
  // The whole document is serialized before the file is touched, so an exception from serialize
  // leaves the disk unchanged.
  serialize(archive);
  plat::fs::AtomicFile file;
  plat::fs::Error e = file.create(path);
  if (e == plat::fs::kOk) e = file.write(archive.bytes().data(), archive.bytes().size());
  // Reached only after a complete write; the first error skips the remaining steps and keeps the
  // modified flag.
  if (e == plat::fs::kOk) e = file.commit();
  if (e != plat::fs::kOk) {
    prompts().messageBox({nullptr, "Failed to save document " + path + ".", "", MB_ICONEXCLAMATION});
    return false;
  }
  setModifiedFlag(false);
  return true;
}

void Document::onCloseDocument() {
  // The frames of the views go; then the document itself when it is the template's to delete.
  const std::vector<View*> views = views_;
  for (View* v : views) {
    // Detached first: the frames are deleted later, when this document may be gone, and the view's
    // destructor must not reach for it. The loop runs over a copy because this call changes
    // views_.
    removeView(v);
    if (ChildFrame* f = v->frame()) f->deleteLater();
  }
  deleteContents();
  // No member may be used after this line.
  if (autoDelete && template_) template_->removeDocument(this);  // deletes this
}

void Document::deleteContents() {}
void Document::serialize(Archive&) {}
void Document::preCloseFrame(ChildFrame*) {}

// True means the caller may go on: nothing was modified, the user answered No, or the save
// succeeded. Cancel, no answer, a failed save and a cancelled file dialog all give false.
bool Document::saveModified() {
  if (!isModified()) return true;
  std::string name = path_.empty() ? title_ : path_;
  const int answer = prompts().messageBox({nullptr, "Save changes to " + name + "?", "", MB_YESNOCANCEL | MB_ICONEXCLAMATION});
  if (answer == IDCANCEL || answer == 0) return false;
  if (answer == IDNO) return true;
  return doFileSave();
}

bool Document::doFileSave() { return doSave(path_); }

// An empty path asks for a name. With replace false the document keeps its own path and title
// although the data went to the target.
bool Document::doSave(const std::string& path, bool replace) {
  std::string target = path;
  if (target.empty()) {
    FileDialogRequest save;
    save.save = true;
    save.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    save.title = "Save As";
    std::string name = title_;
    if (template_) {
      std::string ext = template_->docString(DocString::FilterExt);
      save.filter = template_->fileFilter();
      if (!ext.empty() && ext.front() == '.') ext.erase(ext.begin());
      save.defaultExt = ext;
      // With the extension ".txt" the dot is dropped for defaultExt, and the title "Report" is
      // offered as "Report.txt"; a title that already contains a dot stays as it is.
      if (!ext.empty() && name.find('.') == std::string::npos) name += "." + ext;
    }
    save.initialFile = name;
    auto chosen = prompts().fileDialog(save);
    if (!chosen || chosen->empty()) return false;
    target = chosen->front();
  }
  if (!onSaveDocument(target)) return false;
  if (replace) setPathName(target);
  return true;
}

// ---- templates ---------------------------------------------------------------------------------------

DocTemplate::DocTemplate(std::string resource, DocumentFactory documents, ViewFactory views)
    : views_(std::move(views)), resource_(std::move(resource)), documentFactory_(std::move(documents)) {}

DocTemplate::~DocTemplate() = default;

// The resource string holds fields separated by newlines, and which is the position: field 1 of
// "a\nb\nc" starts at 2, ends at 3 and gives "b". A missing field gives an empty string.
std::string DocTemplate::docString(DocString which) const {
  std::size_t start = 0;
  for (int i = 0; i < static_cast<int>(which); ++i) {
    start = resource_.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  const std::size_t end = resource_.find('\n', start);
  return resource_.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string DocTemplate::fileFilter() const {
  const std::string name = docString(DocString::FilterName), ext = docString(DocString::FilterExt);
  if (name.empty() || ext.empty()) return {};
  // For the name "Text" and the extension ".txt" this gives "Text|*.txt||"; onFileOpen relies on
  // the double bar at the end.
  return name + "|*" + ext + "||";
}

// The list is a copy, but the template still owns the documents: a pointer is good only until
// removeDocument.
std::vector<Document*> DocTemplate::documents() const {
  std::vector<Document*> out;
  for (const auto& d : documents_) out.push_back(d.get());
  return out;
}

MainFrame* DocTemplate::mainFrame() const { return app_ ? &app_->mainFrame() : nullptr; }

Document* DocTemplate::createNewDocument() {
  std::unique_ptr<Document> doc = documentFactory_ ? documentFactory_() : nullptr;
  if (!doc) return nullptr;
  doc->template_ = this;
  documents_.push_back(std::move(doc));
  return documents_.back().get();
}

void DocTemplate::removeDocument(Document* doc) {
  // Erasing the owning pointer destroys the document, so the caller's pointer is dead afterwards.
  std::erase_if(documents_, [doc](const std::unique_ptr<Document>& d) { return d.get() == doc; });
}

ChildFrame* DocTemplate::createFrame(Document* doc, const FrameFactory& frame, const ViewFactory& view) {
  MainFrame* main = mainFrame();
  if (!main || !main->isMdi() || !frame || !view || !doc) return nullptr;
  ChildFrame* f = frame();
  if (!f) return nullptr;
  View* v = view();
  if (!v) {
    // The frame has not been handed to the main window yet, so it is deleted here.
    delete f;
    return nullptr;
  }
  f->setView(v);
  doc->addView(v);
  main->addChild(f);
  return f;
}

void DocTemplate::initialUpdateFrame(ChildFrame* frame, Document* doc, bool makeVisible) {
  if (!frame) return;
  // The view is filled before the frame is shown.
  if (View* v = frame->activeView()) v->onInitialUpdate();
  frame->onUpdateFrameTitle();
  if (makeVisible) {
    frame->show();
    if (frame->mdiArea()) frame->mdiArea()->setActiveSubWindow(frame);
  }
  if (MainFrame* main = mainFrame()) main->onUpdateFrameTitle();
  (void)doc;
}

std::string DocTemplate::untitledTitle(bool numbered) {
  std::string name = docString(DocString::DocName);
  if (name.empty()) name = "Untitled";
  // Counts unnumbered titles too. If untitled_ was 2, a numbered title for "Doc" becomes "Doc3".
  ++untitled_;
  return numbered ? name + std::to_string(untitled_) : name;
}

// One document and its view are created on the first call and reused afterwards; only the contents
// change. Null tells the caller that the requested file was not opened, even though a new document
// may have taken its place.
Document* SingleDocTemplate::openDocumentFile(const std::string& path, bool makeVisible) {
  MainFrame* main = mainFrame();
  Document* doc = documents().empty() ? nullptr : documents().front();
  if (doc && !doc->saveModified()) return nullptr;
  if (!doc) {
    doc = createNewDocument();
    if (!doc) return nullptr;
    view_ = views_ ? views_() : nullptr;
    if (view_) {
      doc->addView(view_);
      if (main) main->setView(view_);
    }
  }
  bool ok;
  if (path.empty()) {
    doc->setTitle(untitledTitle());
    ok = doc->onNewDocument();
  } else {
    ok = doc->onOpenDocument(path);
    if (ok) doc->setPathName(path);
    else {
      // The old document was emptied by the failed read: a new one takes its place.
      doc->setTitle(untitledTitle());
      doc->onNewDocument();
    }
  }
  // After loading, so that the views show the new contents.
  for (View* v : doc->views()) v->onInitialUpdate();
  if (main) {
    main->onUpdateFrameTitle();
    if (makeVisible) main->show();
  }
  return ok ? doc : nullptr;
}

// ---- the application's document commands ------------------------------------------------------------

DocumentApp::DocumentApp(MainFrame& frame, const std::string& appTitle) : frame_(frame) {
  frame_.setApplicationTarget(this);
  frame_.setAppTitle(appTitle);
  frame_.canClose = [this] { return saveAllModified(); };
  onCommand(ID_FILE_NEW, [this] { onFileNew(); });
  onCommand(ID_FILE_OPEN, [this] { onFileOpen(); });
  onCommand(ID_APP_EXIT, [this] { frame_.close(); });
  onCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 15, [this](CommandId id) {
    const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
    if (!recent_ || index >= recent_->count()) return;
    // A copy, because a successful open adds the path to the recent list and may rearrange the
    // entries while the path is still in use.
    const std::string path = recent_->entries()[static_cast<std::size_t>(index)];
    if (!openDocumentFile(path)) recent_->remove(index);
  });
  onUpdateRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 15, [this](CmdUI& ui) {
    const int index = static_cast<int>(ui.id() - ID_FILE_MRU_FILE1);
    ui.enable(recent_ && index < recent_->count());
  });
}

DocumentApp::~DocumentApp() {
  // The callback and the command target refer to this object, and the frame can outlive it.
  if (frame_.canClose) frame_.canClose = nullptr;
  frame_.setApplicationTarget(nullptr);
}

void DocumentApp::addDocTemplate(std::unique_ptr<DocTemplate> t) {
  // Without this link the template has no main frame and its documents cannot reach the recent
  // file list.
  t->app_ = this;
  templates_.push_back(std::move(t));
}

void DocumentApp::setRecentFileList(std::unique_ptr<RecentFileList> list) { recent_ = std::move(list); }

void DocumentApp::addToRecentFileList(const std::string& path) {
  if (recent_) recent_->add(path);
}

void DocumentApp::onFileNew() {
  if (!templates_.empty()) templates_.front()->openDocumentFile({});
}

void DocumentApp::onFileOpen() {
  FileDialogRequest open;
  open.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
  for (const auto& t : templates_) {
    std::string f = t->fileFilter();
    // "Text|*.txt||" becomes "Text|*.txt|", so the next filter can follow directly; the double bar
    // then stands only at the very end. Templates without a filter are passed over.
    if (f.size() >= 2) open.filter += f.substr(0, f.size() - 1);  // drop one '|' of the ending "||"
  }
  open.filter += "All Files (*.*)|*.*||";
  auto chosen = prompts().fileDialog(open);
  if (chosen && !chosen->empty()) openDocumentFile(chosen->front());
}

Document* DocumentApp::openDocumentFile(const std::string& path) {
  if (templates_.empty()) return nullptr;
  auto same = [](const std::string& a, const std::string& b) {
    return plat::fs::equalsIgnoreCase(a, b);
  };
  for (const auto& t : templates_) {
    for (Document* d : t->documents()) {
      // A file that is already open is brought to the front, not read again. Untitled documents
      // have an empty path, so an empty request must not match them.
      if (!path.empty() && same(d->pathName(), path)) {
        if (!d->views().empty())
          if (ChildFrame* f = d->views().front()->frame(); f && f->mdiArea()) f->mdiArea()->setActiveSubWindow(f);
        return d;
      }
    }
  }
  // The first template opens any path not yet open, whatever its extension.
  return templates_.front()->openDocumentFile(path);
}

// The entries are refreshed each time the menu is about to open. The connection ends with the
// menu, but commands is held by reference and has to live as long as it.
void attachRecentFileMenu(Commands& commands, QMenu* menu, std::function<const RecentFileList*()> list,
                          CommandId firstId, int maxEntries, const std::string& emptyText) {
  QAction* first = commands.action(firstId);
  if (!menu->actions().contains(first)) menu->addAction(first);
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, first, firstId, maxEntries, emptyText, &commands, list] {
    const RecentFileList* recent = list ? list() : nullptr;
    const int n = recent ? std::min(recent->count(), maxEntries) : 0;
    const std::string here = plat::fs::currentDirectory();
    QAction* after = first;
    for (int i = 0; i < maxEntries; ++i) {
      QAction* a = commands.action(firstId + static_cast<CommandId>(i));
      if (i > 0 && !menu->actions().contains(a)) {
        const auto actions = menu->actions();
        const qsizetype at = actions.indexOf(after);
        menu->insertAction(at + 1 < actions.size() ? actions[at + 1] : nullptr, a);
      }
      if (i < n) {
        a->setText(toQt(recent->menuText(i, here)));
        a->setVisible(true);
        a->setEnabled(true);
        after = a;
      } else if (i == 0) {
        // With no entries the first action stays visible as a disabled placeholder, and the others
        // are hidden.
        a->setText(toQt(emptyText));
        a->setVisible(true);
        a->setEnabled(false);
      } else {
        a->setVisible(false);
      }
    }
  });
}

void DocumentApp::attachRecentMenu(QMenu* menu, const std::string& emptyText) {
  // The list is fetched at each opening, so one set or replaced later is picked up. 16 matches the
  // command range registered in the constructor.
  attachRecentFileMenu(frame_.commands(), menu, [this] { return recent_.get(); }, ID_FILE_MRU_FILE1, 16, emptyText);
}

bool DocumentApp::saveAllModified() {
  for (const auto& t : templates_)
    for (Document* d : t->documents())
      if (!d->saveModified()) return false;
  return true;
}

}  // namespace plat::gui
