// The remote gallery loader: the listing pages walked over HTTP, their component files mirrored
// under a local folder and loaded into the database, and the same walk without the database.
#include "zarvtools/ZarvGallery.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "ZarvLoadersInternal.h"
#include "ZarvWriterSupport.h"
#include "plat/error.h"
#include "plat/fs/file.h"
#include "plat/fs/path.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvPath.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

CString g_galleryUrl;
CString g_galleryLocalPath;

namespace {

CQuvError Failure(UINT textId) { return CQuvError(QUV_FAILURE, (ZarvLoadToolString(textId) + ".").c_str()); }
CQuvError Failure(const CString& text) { return CQuvError(QUV_FAILURE, text.c_str()); }

// "The server answered 404 for /g/gone.zvc."
CQuvError Answered(DWORD status, const CString& remotePath) {
  return Failure(QuvFormat(ZarvLoadToolString(kServerAnsweredFor).c_str(), static_cast<unsigned>(status),
                           remotePath.c_str()));
}

// The reason the HTTP layer or the system last gave, as a sentence ("" when there is none).
CQuvError LastFailure() {
  const CString why = QuvStringFromWin32Error(plat::lastError());
  return why.empty() ? CQuvError(QUV_FAILURE) : Failure(why + ".");
}

// Closes an internet handle when it goes.
struct Handle {
  HINTERNET h = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  void Close() {
    if (h) QuvInternetCloseHandle(h);
    h = nullptr;
  }
};

// The links of a page in order: what stands between "<A HREF=" and its quotes and the next ">".
// complete is false when the last such tag has no ">".
std::vector<CString> Links(const CString& page, bool& complete) {
  static const CString kTag = "<A HREF=";
  std::vector<CString> links;
  complete = true;
  for (std::size_t at = page.find(kTag); at != CString::npos; at = page.find(kTag, at)) {
    const std::size_t end = page.find('>', at);
    if (end == CString::npos) {
      complete = false;
      break;
    }
    const std::size_t first = at + kTag.size() + 1;  // after the opening quote
    links.push_back(end >= first + 1 ? page.substr(first, end - 1 - first) : CString());
    at = end + 1;
  }
  return links;
}

// A name from a page that may become one local file or folder name.
bool IsPlainName(const CString& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c == '\\' || c == '/' || c == ':' || c < 0x20 || c == 0x7f) return false;
  return true;
}

// The local path of name in folder, when it stays beneath the mirror's folder.
bool LocalPath(const CString& root, const CString& folder, const CString& name, CString& path) {
  if (!IsPlainName(name)) return false;
  path = folder + "\\" + name;
  const CString normalizedRoot = QuvNormalizePath(root, true, true);
  const CString normalized = QuvNormalizePath(path, true, true);
  return normalized.size() > normalizedRoot.size() + 1 && normalized.compare(0, normalizedRoot.size(), normalizedRoot) == 0 &&
         normalized[normalizedRoot.size()] == '\\';
}

// The page's whole text; a failure says why the page cannot be requested, does not answer 200 or
// cannot be read whole.
CQuvError ReadPage(HINTERNET connection, const CString& remotePath, CString& text) {
  Handle request;
  CQuvError opened = QuvOpenWebPage(connection, &request.h, remotePath);
  if (opened.IsError() || !request.h) return opened.HasErrorMsg() ? opened : Answered(opened.GetErrorCode(), remotePath);
  char* block = QuvDownloadFileIntoBuffer(request.h);
  if (!block) return LastFailure();
  text = block;
  QuvFreeDownloadBuffer(block);
  return CQuvError();
}

// Copies the answer to remotePath into the file at localPath; a failed copy leaves no file and
// says why: the server's answer, the reason the copy broke off, or the local file's.
CQuvError Download(HINTERNET connection, const CString& remotePath, const CString& localPath) {
  plat::fs::File file;
  if (plat::fs::Error e = file.open(localPath, plat::fs::Access::Write, plat::fs::Disposition::CreateAlways);
      e != plat::fs::kOk) {
    plat::setLastError(e);
    return QuvChainError(LastFailure(), QuvFormat(ZarvLoadToolString(kCannotCreateFile).c_str(), ZarvQuoted(localPath).c_str()));
  }
  Handle request;
  CQuvError error = QuvOpenWebPage(connection, &request.h, remotePath);
  if (error.IsError() || !request.h) {
    if (!error.HasErrorMsg()) error = Answered(error.GetErrorCode(), remotePath);
  } else if (!QuvDownloadFile(request.h, file)) {
    error = QuvChainError(LastFailure(), QuvFormat(ZarvLoadToolString(kCannotDownload).c_str(), remotePath.c_str()));
  }
  if (file.close() != plat::fs::kOk && !error.IsError()) error = LastFailure();
  if (error.IsError()) (void)QuvDeleteFile(localPath);
  return error;
}

// An object of the walk made and related to its parent; a failure names the object.
CQuvError Made(const CQuvError& created, const CQuvError& related, const CString& className, const CString& name) {
  if (created.IsError())
    return QuvChainError(created, ZarvLoadToolString(kFailedToCreateObject) + " " + className + " " + ZarvQuoted(name));
  if (related.IsError())
    return QuvChainError(related, ZarvLoadToolString(kFailedToCreateRelationship) + " " + className + " " + ZarvQuoted(name));
  return CQuvError();
}

// The path lies in folder or is folder itself (both normalized).
bool IsIn(const CString& path, const CString& folder) {
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '\\');
}

// The walk without the database.
int Mirror(HINTERNET connection, const CString& root, const CString& remotePath, const CString& localDirectory,
           bool everything, int depth) {
  CString page;
  if (ReadPage(connection, remotePath, page).IsError()) return kZarvGalleryPageNotOpened;
  bool complete = true;
  for (const CString& link : Links(page, complete)) {
    CString directory, file, local;
    if (ZarvSplitPath(link, directory, file)) {
      if (!everything && !ZarvIsZwcFile(file)) continue;
      if (!LocalPath(root, localDirectory, file, local)) continue;
      (void)Download(connection, remotePath + "/" + file, local);  // a failed file does not stop the page
      continue;
    }
    if (link.find(remotePath) == CString::npos || !LocalPath(root, localDirectory, directory, local)) continue;
    if (QuvCreateDirectory(local).IsError()) return kZarvGalleryDirectoryNotCreated;
    if (depth < CZarvLoadHttpGallery::kMaxDepth)
      (void)Mirror(connection, root, remotePath + "/" + directory, local, plat::lowerAscii(directory) == "doc", depth + 1);
  }
  return complete ? kZarvGalleryDone : kZarvGalleryTagWithoutEnd;
}

}  // namespace

// ----------------------------------------------------------------- free functions

int ZarvIsZwcFile(const CString& name) {
  const std::size_t dot = name.rfind('.');
  return dot != CString::npos && plat::equalsIgnoreCase(name.substr(dot + 1), "ZVC") ? 1 : 0;
}

int ZarvSplitPath(const CString& link, CString& directory, CString& file) {
  std::size_t slash = link.rfind('/');
  if (slash == CString::npos) {
    if (link.find('.') == CString::npos) {
      directory = link;
      file.clear();
      return 0;
    }
    directory = "/";
    file = link;
    return 1;
  }
  if (slash + 1 == link.size()) {
    const CString rest = link.substr(0, slash);
    const std::size_t last = rest.rfind('/');
    directory = last == CString::npos ? rest : rest.substr(last + 1);
    file.clear();
    return 0;
  }
  directory = link.substr(0, slash);
  file = link.substr(slash + 1);
  return 1;
}

int ZarvGetRemoteGallery(const CString& url, const CString& localDirectory) {
  Handle session;
  session.h = QuvInternetSession();
  // Told apart from a finished walk, so that a caller sees the network was not there.
  if (!session.h) return kZarvGalleryNoSession;
  CString host, path;
  QuvSplitURL(url, host, path);
  if (host.empty()) return kZarvGalleryNoHost;
  Handle connection;
  CString user, password;
  (void)QuvOpenConnection(session.h, &connection.h, host, path, user, password);
  if (!connection.h) return kZarvGalleryNoConnection;
  return ZarvTraverseDirectory(connection.h, path, localDirectory, false);
}

int ZarvTraverseDirectory(HINTERNET connection, const CString& remotePath, const CString& localDirectory,
                          bool downloadEverything) {
  return Mirror(connection, localDirectory, remotePath, localDirectory, downloadEverything, 0);
}

CString ZarvDefaultGalleryFolder(const CString& url) {
  CString name = url;
  for (const char* scheme : {"http://", "https://"})
    if (name.compare(0, std::strlen(scheme), scheme) == 0) name.erase(0, std::strlen(scheme));
  for (char& c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) c = '_';
  while (!name.empty() && (name.back() == '_' || name.back() == '.')) name.pop_back();
  while (!name.empty() && name.front() == '.') name.erase(0, 1);
  if (name.size() > 80) name.resize(80);
  if (name.empty()) return CString();
  std::string cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
    cache = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home == '/')
    cache = std::string(home) + "/.cache";
  else
    return CString();
  return plat::fs::toWindows(cache + "/zarv10/galleries/" + name);
}

// ----------------------------------------------------------------- the dialog

namespace {

using plat::gui::ControlKind;

// The dialog's controls.
constexpr int kUrlField = 1017;
constexpr int kLocalPathField = 1018;
constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;

// The fields are wide enough for a whole gallery address and a mirror path, which are seldom short.
const plat::gui::DialogTemplate kRemoteGalleryTemplate{
    "Remote Gallery",
    289,
    70,
    {{-1, ControlKind::Static, "URL :", 5, 5, 220, 8},
     {kUrlField, ControlKind::Edit, "", 5, 15, 220, 12, plat::gui::kAutoHScroll},
     {-1, ControlKind::Static, "Local path :", 5, 30, 220, 8},
     {kLocalPathField, ControlKind::Edit, "", 5, 40, 220, 12, plat::gui::kAutoHScroll},
     {kOkButton, ControlKind::PushButton, "OK", 235, 5, 50, 14, plat::gui::kDefault},
     {kCancelButton, ControlKind::PushButton, "Cancel", 235, 25, 50, 14}},
    "RemoteGalleryDialog"};

}  // namespace

CZarvRemoteGalleryDialog::CZarvRemoteGalleryDialog() : Dialog(kRemoteGalleryTemplate) {
  // The local folder follows the URL while it is the folder of the URL as it was typed so far.
  onEditChange(kUrlField, [this] {
    const CString url = controls().text(kUrlField);
    if (controls().text(kLocalPathField) == ZarvDefaultGalleryFolder(m_followedUrl))
      controls().setText(kLocalPathField, ZarvDefaultGalleryFolder(url));
    m_followedUrl = url;
  });
}

bool CZarvRemoteGalleryDialog::onInitDialog() {
  m_followedUrl = m_url;
  return Dialog::onInitDialog();
}
CZarvRemoteGalleryDialog::~CZarvRemoteGalleryDialog() = default;

void CZarvRemoteGalleryDialog::doDataExchange(plat::gui::DataExchange& dx) {
  dx.text(kUrlField, m_url);
  dx.text(kLocalPathField, m_localPath);
}

void CZarvRemoteGalleryDialog::onOK() {
  if (!updateData(true)) return;
  if (m_url.empty() || m_localPath.empty()) {
    (void)QuvShowAppError("Either the URL or the Local path is empty.", MB_OKCANCEL, nullptr, 0);
    return;
  }
  // A folder that cannot be made keeps the dialog open, so that the user can give another.
  if (!QuvDoesDirectoryExist(m_localPath, true) && QuvCreateDirectory(m_localPath).IsError()) {
    (void)QuvShowAppError("Can't not create the directory", MB_OKCANCEL, nullptr, 0);
    return;
  }
  g_galleryUrl = m_url;
  // A folder of the gallery's own is not kept: the next gallery gets its own.
  g_galleryLocalPath = m_localPath == ZarvDefaultGalleryFolder(m_url) ? CString() : m_localPath;
  endDialog(IDOK);
}

// ----------------------------------------------------------------- the tool

CZarvLoadHttpGallery::CZarvLoadHttpGallery() = default;
CZarvLoadHttpGallery::CZarvLoadHttpGallery(const CString& url, const CString& localPath)
    : m_url(url), m_localPath(localPath) {}
CZarvLoadHttpGallery::~CZarvLoadHttpGallery() { Join(); }
CString CZarvLoadHttpGallery::GetClassNameA() { return g_cCZarvLoadHttpGallery; }
CString CZarvLoadHttpGallery::GetToolName() { return ZarvLoadToolString(kLoadHttpGallery); }

CQuvError CZarvLoadHttpGallery::DoToolAction() {
  if (m_url.empty() || m_localPath.empty()) {
    CZarvRemoteGalleryDialog dialog;
    dialog.m_url = g_galleryUrl;
    dialog.m_localPath = g_galleryLocalPath.empty() ? ZarvDefaultGalleryFolder(g_galleryUrl) : g_galleryLocalPath;
    if (dialog.doModal() != IDOK) return CQuvError();
    m_url = dialog.m_url;
    m_localPath = dialog.m_localPath;
  }
  m_failedFolders = 0;
  CQuvError error = LoadRemoteGallery(m_url, false);
  if (error.IsError()) return QuvChainError(error, ZarvLoadToolString(kCannotGetRemoteGallery));
  // What loaded stays; the load does not end as if it were whole.
  if (m_failedFolders)
    return Failure(QuvFormat(ZarvLoadToolString(kLoadedInPart).c_str(), m_url.c_str(), m_failedFolders));
  return CQuvError();
}

CQuvError CZarvLoadHttpGallery::LoadRemoteGallery(const CString& url, bool) {
  Handle session;
  session.h = QuvInternetSession();
  if (!session.h) return Failure(kCannotUseNetwork);
  // A server that sends slowly, or not at all, ends a page at the limit, and Stop ends it at once.
  QuvSetInternetTimeLimit(session.h, m_pageTimeLimit);
  QuvSetInternetCancelCheck(session.h, [this] { return Aborted(); });
  CString host, path;
  QuvSplitURL(url, host, path);
  if (host.empty()) return Failure(kCannotFindHost);
  Handle connection;
  CString user, password;
  if (CQuvError error = QuvOpenConnection(session.h, &connection.h, host, path, user, password); error.IsError())
    return Aborted() ? ZarvUserAbort() : QuvChainError(error, ZarvLoadToolString(kCannotConnect));

  CQuvObjectReference gallery;
  CQuvError error =
      gallery.Create(ZarvPropertyList({CQuvProperty(g_cClassName, g_cCZarvRemoteGallery.str()), CQuvProperty(g_cURL, url)}),
                     false, false);
  if (error == QUV_ALREADY_EXISTS) return Failure(ZarvLoadToolString(kGalleryAlreadyLoaded));
  if (error.IsError()) return Made(error, error, g_cCZarvRemoteGallery, url);
  error = Made(error, gallery.AddParent(g_cGalleryKey, g_cContainsRelationshipKey), g_cCZarvRemoteGallery, url);
  // Two galleries in one folder would mix their files, and the second could not load its own.
  if (!error.IsError()) error = MirrorFolderIsFree(m_localPath);
  if (!error.IsError()) {
    m_mirrorRoot = m_localPath;
    m_depth = 0;
    error = TraverseDirectory(connection.h, path, m_localPath, &gallery, false);
  }
  // A gallery that did not load leaves nothing behind in the database, so a retry can make it.
  if (error.IsError()) (void)gallery.DeleteThisObjectAndChildObjects(g_cContainsRelationshipKey);
  return error;
}

CQuvError CZarvLoadHttpGallery::MirrorFolderIsFree(const CString& folder) {
  const CString mine = QuvNormalizePath(folder, true, true);
  CQuvObjectDatabase* database = QuvGetObjectDatabase();
  if (!database) return CQuvError();
  for (const CZarvName* className : {&g_cCZarvDirectory, &g_cCZarvCeApplicationComponent}) {
    CQuvProperty found;
    if (database->SelectObjects(ZarvPropertyList({CQuvProperty(g_cClassName, className->str())}), found, false).IsError())
      continue;
    for (unsigned i = 0; i < found.GetCount(); ++i) {
      CQuvProperty properties;
      if (CQuvObjectReference(found.GetProperty(i)).GetProperties(properties).IsError()) continue;
      if (!IsIn(QuvNormalizePath(properties.GetString(g_cPath), true, true), mine)) continue;
      // The gallery it belongs to, up the folders.
      CQuvProperty level = found.GetProperty(i);
      CString url;
      for (int depth = 0; depth <= kMaxDepth + 1 && url.empty(); ++depth) {
        CQuvProperty parents;
        if (CQuvObjectReference(level).GetParentObjects(g_cContainsRelationshipKey, parents).IsError() ||
            parents.GetCount() == 0)
          break;
        level = parents.GetProperty(0u);
        CQuvProperty above;
        if (!CQuvObjectReference(level).GetProperties(above).IsError() &&
            above.GetString(g_cClassName) == g_cCZarvRemoteGallery.str())
          url = above.GetString(g_cURL);
      }
      return Failure(QuvFormat(ZarvLoadToolString(kFolderHoldsAnotherMirror).c_str(), folder.c_str(), url.c_str()));
    }
  }
  return CQuvError();
}

CQuvError CZarvLoadHttpGallery::TraverseDirectory(HINTERNET connection, const CString& remotePath,
                                                  const CString& localDirectory, CQuvObjectReference* parent,
                                                  bool docMode) {
  if (m_mirrorRoot.empty()) m_mirrorRoot = localDirectory;
  CString page;
  if (CQuvError error = ReadPage(connection, remotePath, page); error.IsError())
    return Aborted() ? ZarvUserAbort() : QuvChainError(error, ZarvLoadToolString(kCannotOpenPage));
  bool complete = true;
  for (const CString& link : Links(page, complete)) {
    if (Aborted()) return ZarvUserAbort();
    CString directory, file, local;
    if (ZarvSplitPath(link, directory, file)) {
      if (!docMode && !ZarvIsZwcFile(file)) continue;
      if (!LocalPath(m_mirrorRoot, localDirectory, file, local)) {
        ReportMessage(ZarvLoadToolString(kRefusingName) + " " + ZarvQuoted(link) + ".");
        continue;
      }
      if (CQuvError error = Download(connection, remotePath + "/" + file, local); error.IsError())
        return Aborted() ? ZarvUserAbort() : error;
      if (!docMode)
        if (CQuvError error = ProcessFile(local, parent); error.IsError()) return error;
      continue;
    }
    // Only folders below the page: parent links and links elsewhere are passed over.
    if (link.find(remotePath) == CString::npos) continue;
    if (!LocalPath(m_mirrorRoot, localDirectory, directory, local)) {
      ReportMessage(ZarvLoadToolString(kRefusingName) + " " + ZarvQuoted(link) + ".");
      continue;
    }
    if (QuvCreateDirectory(local).IsError()) return Failure(kCannotCreateDirectory);
    CQuvObjectReference folder;
    CQuvError created = folder.Create(
        ZarvPropertyList({CQuvProperty(g_cClassName, g_cCZarvDirectory.str()), CQuvProperty(g_cPath, local)}), false, false);
    if (CQuvError error = Made(created, created.IsError() ? created : folder.AddParent(parent->GetObjectKey(), g_cContainsRelationshipKey),
                               g_cCZarvDirectory, local);
        error.IsError())
      return error;
    // A folder that fails ends its own walk only, and is named in the output; one too deep is not
    // walked at all.
    if (m_depth >= kMaxDepth) continue;
    ++m_depth;
    const CString below = remotePath + "/" + directory;
    CQuvError walked = TraverseDirectory(connection, below, local, &folder, plat::lowerAscii(directory) == "doc");
    --m_depth;
    if (walked == QUV_ABORTED) return walked;
    if (walked.IsError()) {
      ++m_failedFolders;
      ReportMessage(QuvChainErrorMessageNormal(
          QuvFormat(ZarvLoadToolString(kFolderNotLoaded).c_str(), below.c_str()) + ".", walked.GetErrorMsg()));
    }
  }
  return complete ? CQuvError() : Failure(QuvFormat(ZarvLoadToolString(kTagWithoutEnd).c_str(), remotePath.c_str()));
}

CQuvError CZarvLoadHttpGallery::ProcessFile(const CString& path, CQuvObjectReference* parent) {
  CQuvProperty properties;
  if (CQuvError error = properties.FromXmlFile(path, 0); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailToParseZvc));
  properties.SetName(CString());
  properties.AddProperty(CQuvProperty(g_cClassName, g_cCZarvCeApplicationComponent.str()));
  properties.AddProperty(CQuvProperty(g_cPath, path));
  CQuvObjectReference component;
  CQuvError created = component.Create(properties, false, false);
  return Made(created, created.IsError() ? created : component.AddParent(parent->GetObjectKey(), g_cContainsRelationshipKey),
              g_cCZarvCeApplicationComponent, path);
}
