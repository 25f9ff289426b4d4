// The remote gallery loader: the listing pages walked over HTTP, their component files mirrored
// under a local folder and loaded into the database, and the same walk without the database.
#include "zarvtools/ZarvGallery.h"

#include <memory>

#include "ZarvLoadersInternal.h"
#include "ZarvWriterSupport.h"
#include "plat/error.h"
#include "plat/fs/file.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvPath.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

CString g_galleryUrl;
CString g_galleryLocalPath = "d:\\temp";
unsigned g_galleryPageTimeLimitSeconds = 60;

namespace {

constexpr UINT kLoadHttpGallery = 84;
constexpr UINT kCannotGetRemoteGallery = 85;
constexpr UINT kFailToParseZvc = 98;
constexpr UINT kCannotUseNetwork = 100;
constexpr UINT kCannotFindHost = 101;
constexpr UINT kCannotConnect = 102;
constexpr UINT kCannotOpenPage = 103;
constexpr UINT kCannotCreateDirectory = 104;
constexpr UINT kRefusingName = 328;
constexpr UINT kServerAnswered = 343;

CQuvError Failure(UINT textId) { return CQuvError(QUV_FAILURE, (ZarvLoadToolString(textId) + ".").c_str()); }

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
  if (opened.IsError() || !request.h) {
    if (opened.HasErrorMsg()) return opened;
    return CQuvError(QUV_FAILURE, (ZarvLoadToolString(kServerAnswered) + " " + QuvStringFromUINT(opened.GetErrorCode()) + ".").c_str());
  }
  char* block = QuvDownloadFileIntoBuffer(request.h);
  if (!block) {
    CString why = QuvStringFromWin32Error(plat::lastError());
    return why.empty() ? CQuvError(QUV_FAILURE) : CQuvError(QUV_FAILURE, (why + ".").c_str());
  }
  text = block;
  QuvFreeDownloadBuffer(block);
  return CQuvError();
}

// Copies the answer to remotePath into the file at localPath; a failed copy leaves no file.
bool Download(HINTERNET connection, const CString& remotePath, const CString& localPath) {
  plat::fs::File file;
  if (file.open(localPath, plat::fs::Access::Write, plat::fs::Disposition::CreateAlways) != plat::fs::kOk) return false;
  Handle request;
  bool copied = !QuvOpenWebPage(connection, &request.h, remotePath).IsError() && request.h &&
                QuvDownloadFile(request.h, file);
  if (file.close() != plat::fs::kOk) copied = false;
  if (!copied) (void)QuvDeleteFile(localPath);
  return copied;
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

// ----------------------------------------------------------------- the dialog

namespace {

using plat::gui::ControlKind;

// The fields are wide enough for a whole gallery address and a mirror path, which are seldom short.
const plat::gui::DialogTemplate kRemoteGalleryTemplate{
    "Remote Gallery",
    289,
    70,
    {{-1, ControlKind::Static, "URL :", 5, 5, 220, 8},
     {1017, ControlKind::Edit, "", 5, 15, 220, 12, plat::gui::kAutoHScroll},
     {-1, ControlKind::Static, "Local path :", 5, 30, 220, 8},
     {1018, ControlKind::Edit, "", 5, 40, 220, 12, plat::gui::kAutoHScroll},
     {1, ControlKind::PushButton, "OK", 235, 5, 50, 14, plat::gui::kDefault},
     {2, ControlKind::PushButton, "Cancel", 235, 25, 50, 14}},
    "RemoteGalleryDialog"};

}  // namespace

CZarvRemoteGalleryDialog::CZarvRemoteGalleryDialog() : Dialog(kRemoteGalleryTemplate) {}
CZarvRemoteGalleryDialog::~CZarvRemoteGalleryDialog() = default;

void CZarvRemoteGalleryDialog::doDataExchange(plat::gui::DataExchange& dx) {
  dx.text(1017, m_url);
  dx.text(1018, m_localPath);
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
  g_galleryLocalPath = m_localPath;
  endDialog(IDOK);
}

// ----------------------------------------------------------------- the tool

CZarvLoadHttpGallery::CZarvLoadHttpGallery() : m_pageTimeLimit(std::chrono::seconds(g_galleryPageTimeLimitSeconds)) {}
CZarvLoadHttpGallery::CZarvLoadHttpGallery(const CString& url, const CString& localPath)
    : m_url(url), m_localPath(localPath), m_pageTimeLimit(std::chrono::seconds(g_galleryPageTimeLimitSeconds)) {}
CZarvLoadHttpGallery::~CZarvLoadHttpGallery() { Join(); }
CString CZarvLoadHttpGallery::GetClassNameA() { return g_cCZarvLoadHttpGallery; }
CString CZarvLoadHttpGallery::GetToolName() { return ZarvLoadToolString(kLoadHttpGallery); }

CQuvError CZarvLoadHttpGallery::DoToolAction() {
  if (m_url.empty() || m_localPath.empty()) {
    CZarvRemoteGalleryDialog dialog;
    dialog.m_url = g_galleryUrl;
    dialog.m_localPath = g_galleryLocalPath;
    if (dialog.doModal() != IDOK) return CQuvError();
    m_url = dialog.m_url;
    m_localPath = dialog.m_localPath;
  }
  CQuvError error = LoadRemoteGallery(m_url, false);
  if (error.IsError()) return QuvChainError(error, ZarvLoadToolString(kCannotGetRemoteGallery));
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
  if (gallery.Create(ZarvPropertyList({CQuvProperty(g_cClassName, g_cCZarvRemoteGallery.str()), CQuvProperty(g_cURL, url)}),
                     false, false).IsError()) return CQuvError(QUV_FAILURE);
  CQuvError error = gallery.AddParent(g_cGalleryKey, g_cContainsRelationshipKey).IsError() ? CQuvError(QUV_FAILURE)
                                                                                          : CQuvError();
  if (!error.IsError()) {
    m_mirrorRoot = m_localPath;
    m_depth = 0;
    error = TraverseDirectory(connection.h, path, m_localPath, &gallery, false);
  }
  // A gallery that did not load leaves nothing behind in the database, so a retry can make it.
  if (error.IsError()) (void)gallery.DeleteThisObjectAndChildObjects(g_cContainsRelationshipKey);
  return error;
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
      if (!Download(connection, remotePath + "/" + file, local)) return Aborted() ? ZarvUserAbort() : CQuvError(QUV_FAILURE);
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
    if (folder.Create(ZarvPropertyList({CQuvProperty(g_cClassName, g_cCZarvDirectory.str()), CQuvProperty(g_cPath, local)}),
                      false, false)
            .IsError() ||
        folder.AddParent(parent->GetObjectKey(), g_cContainsRelationshipKey).IsError())
      return CQuvError(QUV_FAILURE);
    // A folder that fails ends its own walk only; one too deep is not walked at all.
    if (m_depth >= kMaxDepth) continue;
    ++m_depth;
    CQuvError walked =
        TraverseDirectory(connection, remotePath + "/" + directory, local, &folder, plat::lowerAscii(directory) == "doc");
    --m_depth;
    if (walked == QUV_ABORTED) return walked;
  }
  return complete ? CQuvError() : CQuvError(QUV_FAILURE);
}

CQuvError CZarvLoadHttpGallery::ProcessFile(const CString& path, CQuvObjectReference* parent) {
  CQuvProperty properties;
  if (CQuvError error = properties.FromXmlFile(path, 0); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailToParseZvc));
  properties.SetName(CString());
  properties.AddProperty(CQuvProperty(g_cClassName, g_cCZarvCeApplicationComponent.str()));
  properties.AddProperty(CQuvProperty(g_cPath, path));
  CQuvObjectReference component;
  if (component.Create(properties, false, false).IsError() ||
      component.AddParent(parent->GetObjectKey(), g_cContainsRelationshipKey).IsError())
    return CQuvError(QUV_FAILURE);
  return CQuvError();
}
