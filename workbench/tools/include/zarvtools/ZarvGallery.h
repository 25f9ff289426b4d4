// The remote gallery: application components published on a web server as listing pages and
// gallery component files (.zvc). The loader mirrors the pages' tree of folders under a local
// folder and loads every component file it copied into the database, under a CZarvRemoteGallery
// object of the gallery root; a folder named "doc" is mirrored whole and not loaded.
//
// How to use
// ----------
//   CZarvLoadHttpGallery tool("http://gallery.example:8080/components", "C:\\mirror");
//   tool.Create(threadId, &listener); tool.Start();   // without both texts it asks for them
//
// Names taken from a page become local file and folder names only when they are one plain name:
// not empty, not "." or "..", without '\', '/', ':' or control characters; a link with any other
// name is passed over (the tool reports it), so nothing is ever written outside the mirror.
#pragma once

#include <chrono>

#include "plat/gui/dialog.h"
#include "quvstore/QuvObjectReference.h"
#include "quvstore/QuvTool.h"
#include "quvutil/QuvHttp.h"

// The values last confirmed in the Remote Gallery dialog, which the next one starts with. The
// URL has no built-in value (the program sets its own from its settings). The local path is kept
// only when the user gave one: empty, each gallery starts with a folder of its own (below).
// Written by the dialog only.
extern CString g_galleryUrl;
extern CString g_galleryLocalPath;
// A gallery's own mirror folder: under the user's cache (XDG_CACHE_HOME, else ~/.cache), in
// zarv10\galleries, named after the URL; "" for a URL without a name or without a cache.
CString ZarvDefaultGalleryFolder(const CString& url);

// Template 123: the gallery's URL and the local folder of the mirror.
class CZarvRemoteGalleryDialog : public plat::gui::Dialog {
 public:
  CZarvRemoteGalleryDialog();
  ~CZarvRemoteGalleryDialog() override;

  CString m_url;
  CString m_localPath;

 protected:
  bool onInitDialog() override;
  void doDataExchange(plat::gui::DataExchange& dx) override;
  // Both texts must be there and the folder must exist or be made; otherwise the dialog stays
  // open with a message.
  void onOK() override;

 private:
  CString m_followedUrl;  // the URL the local folder was last made to follow
};

class CZarvLoadHttpGallery : public CQuvTool {
 public:
  CZarvLoadHttpGallery();
  CZarvLoadHttpGallery(const CString& url, const CString& localPath);
  ~CZarvLoadHttpGallery() override;

  void SetUrl(const CString& url) { m_url = url; }
  void SetLocalPath(const CString& localPath) { m_localPath = localPath; }
  CString GetClassNameA() override;
  CString GetToolName() override;

  // Connects (the port is 80 unless the URL's host says "host:port"), makes the gallery object
  // and walks the top page. A gallery whose walk fails is taken out of the database again, so
  // that the same URL can be loaded once more; what was mirrored stays on disk. Every failure
  // says why (the server's answer, the link, the folder already holding another gallery).
  CQuvError LoadRemoteGallery(const CString& url, bool unused);
  // One listing page: its component files are copied into localDirectory and loaded under
  // parent, its folders mirrored and walked in turn (a failing folder does not stop the page; it
  // is named in the output, and the tool then ends saying the gallery loaded in part).
  CQuvError TraverseDirectory(HINTERNET connection, const CString& remotePath, const CString& localDirectory,
                              CQuvObjectReference* parent, bool docMode);
  // Loads one copied component file as a CZarvCeApplicationComponent under parent.
  virtual CQuvError ProcessFile(const CString& path, CQuvObjectReference* parent);

  // How deep the walk goes below the top page; a folder deeper down is mirrored but not walked.
  static constexpr int kMaxDepth = 32;

  CString m_url;
  CString m_localPath;
  // The longest one page or file of this walk may take to come whole: kDefaultPageTimeLimit
  // unless the program sets its own (a setting of its profile).
  static constexpr std::chrono::seconds kDefaultPageTimeLimit{60};
  std::chrono::milliseconds m_pageTimeLimit = kDefaultPageTimeLimit;

 protected:
  CQuvError DoToolAction() override;

 private:
  // A failure naming the gallery whose mirror already lies in the folder or below it.
  CQuvError MirrorFolderIsFree(const CString& folder);
  CString m_mirrorRoot;  // the local folder of the walk's top page
  int m_depth = 0;
  unsigned m_failedFolders = 0;  // folders of the walk that did not load
};

// The name has the gallery's extension "zvc" (any case) after its last '.': non-zero.
int ZarvIsZwcFile(const CString& name);
// Splits a link into its folder and its file part; non-zero when there is a file part.
int ZarvSplitPath(const CString& link, CString& directory, CString& file);

// Mirrors a gallery without the database. Results of both:
inline constexpr int kZarvGalleryDone = 1;
inline constexpr int kZarvGalleryNoConnection = 2;
inline constexpr int kZarvGalleryPageNotOpened = 3;
inline constexpr int kZarvGalleryTagWithoutEnd = 4;
inline constexpr int kZarvGalleryDirectoryNotCreated = 5;
inline constexpr int kZarvGalleryNoSession = 6;
inline constexpr int kZarvGalleryNoHost = 7;
int ZarvGetRemoteGallery(const CString& url, const CString& localDirectory);
// The walk of one page; with downloadEverything every file is copied, not only component files.
int ZarvTraverseDirectory(HINTERNET connection, const CString& remotePath, const CString& localDirectory,
                          bool downloadEverything);
