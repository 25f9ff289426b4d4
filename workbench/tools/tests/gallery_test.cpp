// The remote gallery loader against a gallery served on loopback: the objects it makes, the
// mirror on disk, the login of a protected gallery, hostile names that stay out, its failures,
// the walk without the database, and the Remote Gallery dialog.
#include <atomic>
#include <chrono>

#include "plat/gui/dialog.h"
#include "plat/gui/fakes.h"
#include "pwtest/http_server.h"
#include "quvutil/QuvUserInterface.h"
#include "loaders_test_support.h"
#include "plat/fs/path.h"
#include "zarvtools/ZarvGallery.h"

namespace {

namespace fs = std::filesystem;
using pwtest::HttpRequest;
using pwtest::HttpResponse;

// Serves small listing pages and component files from a local HTTP server, loads them into
// W:\mirror and checks the objects made, the files written and the messages sent. Three ways in
// are tested: LoadRemoteGallery through the fixture's Load, DoToolAction, which adds the dialog
// and its own text in front of failures, and the plain walk, which writes files but makes no
// objects. Component and Page build the served bodies, and the fixture holds the server, the user
// interface and the listener that the tests share. A test that loads the same URL twice opens a
// new database in between, because a loaded gallery refuses its own URL; the files on disk stay.
std::string Component(const std::string& name) {
  std::string text = "<PropertyList>\r\n";
  if (!name.empty()) text += " <String Name = \"Name\" Value = \"" + name + "\"/>\r\n";
  text += " <String Name = \"Vendor\" Value = \"Sample\"/>\r\n <String Name = \"Path\" Value = \"ignored\"/>\r\n</>\r\n";
  return text;
}

// Turns a folder name as the tools give it into one that std::filesystem can look up.
std::string Posix(const CString& windows) {
  std::string posix;
  plat::fs::toPosix(windows, posix);
  return posix;
}

// Writes every link as an upper-case A HREF tag, the form the walk follows. A link in another form
// has to be added to the page by hand, as ServeGallery does.
std::string Page(const std::vector<std::string>& links) {
  std::string page = "<HTML><BODY><H1>Listing</H1>\r\n";
  for (const std::string& link : links) page += "<A HREF=\"" + link + "\">" + link + "</A><BR>\r\n";
  return page + "</BODY></HTML>\r\n";
}

class GalleryTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    // Files loaded into W:\mirror are read back under this folder.
    fs::create_directories(tmp / "mirror");
  }

  // The sample gallery under /g: a component, a file that is no component, a folder with two
  // components (one without a name), a "Doc" folder, a folder whose page is missing, links that
  // lead out of the gallery and a link written in lower case.
  void ServeGallery(const std::string& top = "/g") {
    // Folder links end in a slash, but their pages are served without it, because the walk asks
    // for "/g/sub" when the link says "/g/sub/". Nothing is served for "/g/missing", so that
    // folder answers 404.
    server.onBody(top, Page({top + "/one.zvc", top + "/readme.txt", top + "/sub/", top + "/Doc/", "/", "/elsewhere/",
                             top + "/missing/"}) +
                           "<a href=\"" + top + "/lower.zvc\">lower</a>\r\n");
    server.onBody(top + "/one.zvc", Component("One"));
    // Served although it must not be loaded: if the walk followed the lower-case link, lower.zvc
    // would turn up in the mirror instead of failing unnoticed.
    server.onBody(top + "/lower.zvc", Component("Lower"));
    server.onBody(top + "/readme.txt", "not a component");
    server.onBody(top + "/sub", Page({top + "/sub/two.zvc", top + "/sub/NONAME.ZVC"}));
    server.onBody(top + "/sub/two.zvc", Component("Two"));
    server.onBody(top + "/sub/NONAME.ZVC", Component(""));
    server.onBody(top + "/Doc", Page({top + "/Doc/manual.txt", top + "/Doc/three.zvc"}));
    server.onBody(top + "/Doc/manual.txt", "the manual");
    server.onBody(top + "/Doc/three.zvc", Component("Three"));
  }
  CString Url(const std::string& path) { return server.url(path); }
  CString Mirror() { return "W:\\mirror"; }

  // The tree under the gallery root: one line per object, indented by depth.
  std::vector<std::string> Tree(const CQuvProperty& key, const std::string& indent = "") {
    std::vector<std::string> lines;
    CQuvProperty children = Children(key);
    for (unsigned i = 0; i < children.GetCount(); ++i) {
      const CQuvProperty child = children.GetProperty(i);
      const CQuvProperty p = Properties(child);
      CQuvObjectReference reference(child);
      // The short description stands in for a missing name: NONAME.ZVC shows as "CE Application
      // Component".
      std::string line = indent + p.GetString(g_cClassName) + " " + reference.GetShortUserDescription();
      const CString path = p.GetString(g_cPath), url = p.GetString(g_cURL);
      if (!path.empty()) line += " " + path;
      if (!url.empty()) line += " " + url;
      lines.push_back(line);
      for (const std::string& below : Tree(child, indent + "  ")) lines.push_back(below);
    }
    return lines;
  }
  // The files under the temporary folder, relative, sorted.
  std::vector<std::string> Files() {
    std::vector<std::string> out;
    // Folders get a trailing slash so that they differ from files, and the list is sorted because
    // the order of a directory walk is unspecified.
    for (const auto& entry : fs::recursive_directory_iterator(tmp.path()))
      out.push_back(fs::relative(entry.path(), tmp.path()).string() + (entry.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Calls LoadRemoteGallery directly, so failures come without the text that DoToolAction puts in
  // front. Each call uses a new tool, so a refusal in a second call comes from the database or the
  // disk, not from the tool.
  CQuvError Load(const CString& url) {
    CZarvLoadHttpGallery tool(url, Mirror());
    tool.Create(&listener);
    return tool.LoadRemoteGallery(url, false);
  }

  pwtest::HttpServer server;
  CQuvNoUserInterface ui;
  // Must be declared after ui: members are built in order of declaration and destroyed in reverse,
  // so the interface exists for as long as the scope refers to it.
  UserInterfaceScope scope{ui};
  RecordingToolListener listener;
};

// At the top and in "sub" only component files are fetched, so readme.txt stays out. In "Doc"
// every file is mirrored, but none becomes an object, not even three.zvc. A folder whose page is
// missing still gets its directory and its object, and the load succeeds with a message.
TEST_F(GalleryTest, TheGalleryIsMirroredAndItsComponentsLoaded) {
  ServeGallery();
  const CString url = Url("/g");
  CQuvError error = Load(url);
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(Tree(g_cGalleryKey),
            (std::vector<std::string>{
                "CZarvEtkGallery ETK",
                "  CZarvCePlatforms CE Platforms",
                "  CZarvCeModules CE Modules",
                "  CZarvCeComponents CE Components",
                "  CZarvEnvironmentVars CE Environment Variables",
                "CZarvRemoteGallery Remote Gallery '" + url + "' " + url,
                "  CZarvCeApplicationComponent One W:\\mirror\\one.zvc",
                "  CZarvDirectory Directory W:\\mirror\\sub",
                "    CZarvCeApplicationComponent Two W:\\mirror\\sub\\two.zvc",
                "    CZarvCeApplicationComponent CE Application Component W:\\mirror\\sub\\NONAME.ZVC",
                "  CZarvDirectory Directory W:\\mirror\\Doc",
                "  CZarvDirectory Directory W:\\mirror\\missing",
            }));
  // The file's own attributes stay; "Class" and "Path" are the loader's.
  const CQuvProperty one = Properties(Key(g_cCZarvCeApplicationComponent, g_cPath, "W:\\mirror\\one.zvc"));
  // Component also writes a "Path" of "ignored" into the file; the loader's own path replaces it,
  // while "Vendor" passes through.
  EXPECT_EQ(one.GetString("Vendor"), "Sample");
  EXPECT_EQ(one.GetString(g_cPath), "W:\\mirror\\one.zvc");
  EXPECT_EQ(Files(), (std::vector<std::string>{"mirror/", "mirror/Doc/", "mirror/Doc/manual.txt", "mirror/Doc/three.zvc",
                                               "mirror/missing/", "mirror/one.zvc", "mirror/sub/", "mirror/sub/NONAME.ZVC",
                                               "mirror/sub/two.zvc"}));
  EXPECT_EQ(pwtest::readFile(tmp / "mirror/Doc/manual.txt"), "the manual");

  // The same URL again: the gallery is there already, and the failure says so.
  error = Load(url);
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "A gallery with this URL is already loaded.");
  // The folder whose page is missing is named in the output, with the server's answer.
  const std::vector<std::string> messages = listener.Only("message");
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "CZarvLoadHttpGallery message The folder /g/missing of the gallery was not loaded. The error was: "
                      "Can not open the web page. The error was: The server answered 404 for /g/missing."),
            messages.end())
      << ::testing::PrintToString(messages);
}

// Another gallery into the folder of one that is loaded: refused, naming that gallery, before
// anything is written; in a folder of its own it loads.
TEST_F(GalleryTest, AGalleryIntoTheFolderOfAnotherIsRefusedAndSaysWhose) {
  server.onBody("/a", Page({"/a/one.zvc"}));
  server.onBody("/a/one.zvc", Component("One of a"));
  server.onBody("/b", Page({"/b/one.zvc"}));
  server.onBody("/b/one.zvc", Component("One of b"));
  ASSERT_FALSE(Load(Url("/a")).IsError());
  CQuvError error = Load(Url("/b"));
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "The folder \"W:\\mirror\" already holds the mirror of the gallery \"" + Url("/a") +
                                "\"; give this gallery a folder of its own.");
  // Both galleries hold a one.zvc, so a load that wrote before it was refused would have replaced
  // this content.
  EXPECT_EQ(pwtest::readFile(tmp / "mirror/one.zvc"), Component("One of a"));
  EXPECT_EQ(All(g_cCZarvRemoteGallery).GetCount(), 1u);
  fs::create_directories(tmp / "b");
  CZarvLoadHttpGallery other(Url("/b"), "W:\\b");
  other.Create(&listener);
  error = other.LoadRemoteGallery(Url("/b"), false);
  EXPECT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(All(g_cCZarvRemoteGallery).GetCount(), 2u);
}

TEST_F(GalleryTest, AProtectedGalleryIsLoadedWithTheLoginTheUserGives) {
  for (const char* path : {"/p", "/p/x.zvc"})
    server.onLogin(path, "gallery", "secret", [path](const HttpRequest&) {
      return HttpResponse::text(std::string(path) == "/p" ? Page({"/p/x.zvc"}) : Component("Protected"));
    });
  // Only one login is provided, so the second load below finds none and behaves as if the user had
  // cancelled.
  ui.AddLogin("gallery", "secret");
  CQuvError error = Load(Url("/p"));
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(ui.LoginRequests(), 1);
  EXPECT_EQ(Properties(Key(g_cCZarvCeApplicationComponent, g_cPath, "W:\\mirror\\x.zvc")).GetString(g_cName), "Protected");

  // Cancel in the login dialog: nothing is loaded.
  OpenDatabase();
  error = Load(Url("/p"));
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Can not connect to the host.");
  EXPECT_EQ(All(g_cCZarvRemoteGallery).GetCount(), 0u);
}

TEST_F(GalleryTest, HostileNamesAreRefusedAndNothingIsWrittenOutsideTheMirror) {
  // The control character and "b.zvc" are separate literals because a hex escape takes in every
  // hex digit after it: "\x01b" would be the single character 0x1b.
  server.onBody("/h", Page({"/h/..\\..\\evil.zvc", "/h/../", "/h/C:evil.zvc", std::string("/h/a\x01") + "b.zvc",
                            "/h/.\\", "/h/good.zvc", "/h/sub/"}));
  // Served so that following the link would succeed; its absence from the disk then comes from the
  // refusal and not from a 404.
  server.onBody("/h/..\\..\\evil.zvc", Component("Evil"));
  server.onBody("/h/good.zvc", Component("Good"));
  server.onBody("/h/sub", Page({"/h/sub/..\\escape.zvc", "/h/sub/ok.zvc"}));
  server.onBody("/h/sub/ok.zvc", Component("Ok"));
  CQuvError error = Load(Url("/h"));
  ASSERT_FALSE(error.IsError()) << Message(error);
  // Files lists the whole temporary folder, not just the gallery's part. A link such as
  // "..\escape.zvc" in "sub", if followed, would show up as "mirror/escape.zvc".
  EXPECT_EQ(Files(), (std::vector<std::string>{"mirror/", "mirror/good.zvc", "mirror/sub/", "mirror/sub/ok.zvc"}));
  EXPECT_EQ(All(g_cCZarvCeApplicationComponent).GetCount(), 2u);
  const std::vector<std::string> messages = listener.Only("message");
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[0],
            "CZarvLoadHttpGallery message Refusing the link to a name that is not one plain file or folder name "
            "\"/h/..\\..\\evil.zvc\".");
  // The walk without the database refuses the same names.
  fs::remove_all(tmp / "mirror");
  fs::create_directories(tmp / "mirror");
  EXPECT_EQ(ZarvGetRemoteGallery(Url("/h"), Mirror()), kZarvGalleryDone);
  EXPECT_EQ(Files(), (std::vector<std::string>{"mirror/", "mirror/good.zvc", "mirror/sub/", "mirror/sub/ok.zvc"}));
}

// Unlike a missing subfolder, each of these faults on the top page fails the whole load, and the
// gallery's object must go with it. The second load of the same URL into the same folder proves
// this: an object left behind would have it refused as already loaded.
TEST_F(GalleryTest, AGalleryThatFailsOnItsTopPageIsTakenOutAgain) {
  struct Case {
    const char* what;
    std::string page;
    std::string message;
  };
  const Case cases[] = {
      {"a component that does not parse", Page({"/f/bad.zvc"}), "Fail to parse the .zvc file. The error was: "},
      {"a component that cannot be fetched", Page({"/f/gone.zvc"}), "The server answered 404 for /f/gone.zvc."},
      {"a tag without its end", "<A HREF=\"/f/x.zvc\"", "The page /f holds a link tag without its closing \">\"."},
  };
  server.onBody("/f/bad.zvc", "<PropertyList>\r\n <String Name=\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenDatabase();
    // Replaces the mended page that the previous case left at this path.
    server.onBody("/f", c.page);
    CQuvError error = Load(Url("/f"));
    EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
    // Only the start is compared, since the parse failure goes on with the parser's own text after
    // "The error was: ".
    EXPECT_EQ(Message(error).substr(0, c.message.size()), c.message);
    // An empty expected message would match anything, because substr(0, 0) equals it for every
    // error.
    EXPECT_FALSE(c.message.empty());
    EXPECT_EQ(All(g_cCZarvRemoteGallery).GetCount(), 0u);
    EXPECT_EQ(All(g_cCZarvCeApplicationComponent).GetCount(), 0u);
    EXPECT_FALSE(fs::exists(tmp / "mirror/gone.zvc"));
    // Mended on the server, the same URL loads.
    server.onBody("/f", Page({"/f/good.zvc"}));
    server.onBody("/f/good.zvc", Component("Good"));
    error = Load(Url("/f"));
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(All(g_cCZarvCeApplicationComponent).GetCount(), 1u);
  }
}

TEST_F(GalleryTest, FailuresBeforeTheWalk) {
  server.onBody("/g", Page({}));
  struct Case {
    CString url;
    const char* message;
  };
  // Each of these fails in the connection's check, before a gallery object is made. A 404 reads
  // "Not Found" here, whereas a page missing during the walk reads "The server answered 404". The
  // last URL names a port picked as free, so nothing answers there.
  const Case cases[] = {
      {Url("/none"), "Can not connect to the host. The error was: Not Found"},
      {"http:///g", "Can not find the host name."},
      {"http://127.0.0.1:" + std::to_string(pwtest::freePort()) + "/g",
       "Can not connect to the host. The error was: A connection with the server could not be established."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CQuvError error = Load(c.url);
    EXPECT_TRUE(error.IsError());
    EXPECT_EQ(Message(error), c.message);
  }
  EXPECT_EQ(All(g_cCZarvRemoteGallery).GetCount(), 0u);
}

// The tool's job, with the dialog's texts given: its failures carry the tool's own text.
class GalleryToolTest : public GalleryTest {
 protected:
  // Makes DoToolAction callable from the tests and takes over the constructors, including the one
  // without arguments that leads to the dialog.
  class Tool : public CZarvLoadHttpGallery {
   public:
    using CZarvLoadHttpGallery::CZarvLoadHttpGallery;
    using CZarvLoadHttpGallery::DoToolAction;
  };
};

TEST_F(GalleryToolTest, TheJobAsksForWhatIsMissingAndChainsItsFailures) {
  Tool failing(Url("/none"), Mirror());
  EXPECT_EQ(Message(failing.DoToolAction()),
            "Can not get the remote gallery. The error was: Can not connect to the host. The error was: Not Found");

  // Without a URL the dialog asks, starting with the URL last confirmed and a folder of that
  // gallery's own under the user's cache; Cancel loads nothing.
  ServeGallery();
  // Moves the user's cache into the temporary folder, so that the default mirror folders are
  // neither read from nor made in the real one.
  ScopedEnvironment cache("XDG_CACHE_HOME", (tmp / "cache").string());
  plat::gui::ScriptedDialogs dialogs;
  // These two are globals that outlive a dialog and a test, so both are set here. An empty local
  // path makes the dialog work out the folder from the URL.
  g_galleryUrl = "http://last.example/g";
  g_galleryLocalPath.clear();
  std::string shownUrl, shownPath, followed;
  // Control 1017 holds the URL and 1018 the folder. The script is queued before DoToolAction,
  // which opens the dialog and returns only when it has ended.
  dialogs.next([&](plat::gui::Dialog& dialog) {
    shownUrl = dialog.controls().text(1017);
    shownPath = dialog.controls().text(1018);
    dialog.type(1017, "http://other.example:8080/components/");
    followed = dialog.controls().text(1018);
    dialog.click(2);
  });
  Tool asking;
  EXPECT_FALSE(asking.DoToolAction().IsError());
  EXPECT_EQ(shownUrl, "http://last.example/g");
  EXPECT_EQ(shownPath, plat::fs::toWindows((tmp / "cache/zarv10/galleries/last.example_g").string()));
  EXPECT_EQ(followed, plat::fs::toWindows((tmp / "cache/zarv10/galleries/other.example_8080_components").string()))
      << "the folder follows the URL as it is typed";
  EXPECT_EQ(All(g_cCZarvRemoteGallery).GetCount(), 0u);

  // OK with the URL typed and its own folder: that folder is made, and the next dialog starts with
  // the folder of its own URL again.
  dialogs.next([&](plat::gui::Dialog& dialog) {
    dialog.type(1017, Url("/g"));
    dialog.click(1);
  });
  Tool own;
  CQuvError error = own.DoToolAction();
  // The folder counted is "/g/missing". LoadRemoteGallery only reports it in a message, but the
  // job turns it into a failure that keeps what was loaded.
  EXPECT_EQ(Message(error), "The remote gallery \"" + Url("/g") + "\" was loaded in part: 1 of its folders did not load.");
  EXPECT_EQ(g_galleryUrl, Url("/g"));
  // The folder was the one derived from the URL, so it is not remembered; remembering it would tie
  // the next gallery to this one's folder.
  EXPECT_EQ(g_galleryLocalPath, "");
  EXPECT_TRUE(fs::exists(fs::path(Posix(ZarvDefaultGalleryFolder(Url("/g")))) / "one.zvc"));
  // One, Two and the component without a name; the one in "Doc" is mirrored only.
  EXPECT_EQ(All(g_cCZarvCeApplicationComponent).GetCount(), 3u) << "what loaded stays";

  // A folder the user types is kept for the next dialog.
  OpenDatabase();
  // Only the folder is typed. The URL is the one confirmed in the dialog before, which is why
  // one.zvc arrives in the new folder. The failure is again the missing subfolder.
  dialogs.next([&](plat::gui::Dialog& dialog) {
    dialog.type(1018, "W:\\typed\\mirror");
    dialog.click(1);
  });
  Tool typed;
  error = typed.DoToolAction();
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(g_galleryLocalPath, "W:\\typed\\mirror");
  EXPECT_TRUE(fs::exists(tmp / "typed/mirror/one.zvc"));
  EXPECT_EQ(dialogs.captions(), (std::vector<std::string>{"Remote Gallery", "Remote Gallery", "Remote Gallery"}));
}

// A listing page that comes a byte at a time, slowly enough never to stall and never to end.
HttpResponse Trickling(const std::string& body) {
  // With one byte every 20 ms, the 100000 blanks alone take 2000 seconds, far beyond both the
  // one-second limit set in the tests and the default of 60 seconds. Bytes keep coming, so only a
  // limit on the whole request can end it.
  HttpResponse r = HttpResponse::text(body + std::string(100000, ' '));
  r.byteEveryMs = 20;
  return r;
}

TEST_F(GalleryToolTest, APageThatComesSlowlyEndsAtThePageTimeLimitAndSaysWhy) {
  server.on("/slow", [](const HttpRequest&) { return Trickling(Page({"/slow/one.zvc"})); });
  Tool tool(Url("/slow"), Mirror());
  EXPECT_EQ(tool.m_pageTimeLimit, std::chrono::seconds(60)) << "a limit by default";
  // Shortened so that the test takes about a second instead of a minute. The connection's check
  // passes even on this slow page; it is the walk's read of it that runs into the limit.
  tool.m_pageTimeLimit = std::chrono::milliseconds(1000);
  CQuvError error = tool.DoToolAction();
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error),
            "Can not get the remote gallery. The error was: Can not open the web page. The error was: The request timed "
            "out.");
  EXPECT_EQ(All(g_cCZarvRemoteGallery).GetCount(), 0u);
}

// A component file that comes too slowly ends the load at the limit, and the failure says which
// file and why (not only the box of the HTTP layer).
TEST_F(GalleryToolTest, AComponentThatComesSlowlySaysWhichAndWhy) {
  // The listing comes at full speed and only the component is slow, so the limit is met in the
  // download and the message can name the file.
  server.onBody("/s", Page({"/s/slow.zvc"}));
  server.on("/s/slow.zvc", [](const HttpRequest&) { return Trickling(Component("Slow")); });
  Tool tool(Url("/s"), Mirror());
  tool.m_pageTimeLimit = std::chrono::milliseconds(1000);
  CQuvError error = tool.DoToolAction();
  EXPECT_EQ(Message(error),
            "Can not get the remote gallery. The error was: Can not download /s/slow.zvc. The error was: The request "
            "timed out.");
  // What had arrived before the limit must not stay behind as a partial file.
  EXPECT_FALSE(fs::exists(tmp / "mirror/slow.zvc"));
}

TEST_F(GalleryToolTest, StopEndsTheLoadWhileAPageIsComing) {
  // The default limit, a minute a page: Stop ends the load long before it.
  Tool tool(Url("/slow"), Mirror());
  // Atomic because the server's handler counts while the test's own thread waits for the tool.
  std::atomic<int> asked{0};
  server.on("/slow", [&](const HttpRequest&) {
    // The connection's check, then the walk's read of the page: Stop while that one comes.
    if (++asked == 2) tool.Abort();
    return Trickling(Page({"/slow/one.zvc"}));
  });
  DWORD id = 0;
  // Runs the tool on its own thread, as Stop needs a load in progress. The exit error is read only
  // after Join, when the thread has ended and its result is final.
  ASSERT_FALSE(tool.Create(id, &listener).IsError());
  ASSERT_FALSE(tool.Start().IsError());
  EXPECT_TRUE(listener.WaitForCompletion());
  tool.Join();
  CQuvError error = tool.GetThreadExitError();
  EXPECT_EQ(error.GetErrorCode(), QUV_ABORTED);
  // No further page was asked for after Stop.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(All(g_cCZarvRemoteGallery).GetCount(), 0u);
}

TEST_F(GalleryToolTest, TheDialogStaysOpenUntilBothTextsAreGivenAndTheFolderCanBeMade) {
  // A plain file with this name makes it impossible to create W:\file\mirror, which the second
  // press of OK asks for.
  pwtest::writeFile(tmp / "file", "in the way");
  plat::gui::ScriptedDialogs dialogs;
  // Records after each OK whether the dialog closed: not with an empty URL, not with a folder that
  // can't be made, and at last with W:\made\here.
  std::vector<bool> endedAfter;
  dialogs.next([&](plat::gui::Dialog& dialog) {
    dialog.type(1017, "");
    dialog.type(1018, "W:\\x");
    dialog.click(1);
    endedAfter.push_back(dialog.ended());
    dialog.type(1017, "http://g.example/");
    dialog.type(1018, "W:\\file\\mirror");
    dialog.click(1);
    endedAfter.push_back(dialog.ended());
    dialog.type(1018, "W:\\made\\here");
    dialog.click(1);
    endedAfter.push_back(dialog.ended());
  });
  CZarvRemoteGalleryDialog dialog;
  EXPECT_EQ(dialog.doModal(), IDOK);
  EXPECT_EQ(endedAfter, (std::vector<bool>{false, false, true}));
  const std::vector<CQuvNoUserInterface::Shown> shown = ui.Messages();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Either the URL or the Local path is empty.");
  EXPECT_EQ(shown[1].text, "Can't not create the directory");
  EXPECT_EQ(shown[1].style, MB_OKCANCEL);
  EXPECT_TRUE(fs::is_directory(tmp / "made/here"));
  EXPECT_EQ(dialog.m_url, "http://g.example/");
  // A folder typed by hand is remembered, unlike one derived from the URL.
  EXPECT_EQ(g_galleryLocalPath, "W:\\made\\here");
}

// ----------------------------------------------------------------- the walk without the database

TEST_F(GalleryTest, TheWalkWithoutTheDatabaseMirrorsAndAnswersItsCodes) {
  ServeGallery();
  EXPECT_EQ(ZarvGetRemoteGallery(Url("/g"), Mirror()), kZarvGalleryDone);
  // The same files as the load with the database leaves, including the empty folder for the
  // missing page, which doesn't change the result code either.
  EXPECT_EQ(Files(), (std::vector<std::string>{"mirror/", "mirror/Doc/", "mirror/Doc/manual.txt", "mirror/Doc/three.zvc",
                                               "mirror/missing/", "mirror/one.zvc", "mirror/sub/", "mirror/sub/NONAME.ZVC",
                                               "mirror/sub/two.zvc"}));
  EXPECT_EQ(All(g_cCZarvRemoteGallery).GetCount(), 0u);

  EXPECT_EQ(ZarvGetRemoteGallery("http:///g", Mirror()), kZarvGalleryNoHost);
  EXPECT_EQ(ZarvGetRemoteGallery("http://127.0.0.1:" + std::to_string(pwtest::freePort()) + "/g", Mirror()),
            kZarvGalleryNoConnection);
  // A failed download goes on with the next link.
  server.onBody("/d", Page({"/d/gone.zvc", "/d/there.zvc"}));
  server.onBody("/d/there.zvc", Component("There"));
  fs::create_directories(tmp / "d");
  EXPECT_EQ(ZarvGetRemoteGallery(Url("/d"), "W:\\d"), kZarvGalleryDone);
  EXPECT_TRUE(fs::exists(tmp / "d/there.zvc"));
  EXPECT_FALSE(fs::exists(tmp / "d/gone.zvc"));

  // Opens the connection by hand to call ZarvTraverseDirectory on single pages and see its codes
  // directly. The connection is closed before the session it was opened from.
  HINTERNET session = QuvInternetSession(), connection = nullptr;
  CString user, password;
  ASSERT_FALSE(QuvOpenConnection(session, &connection, server.hostPort(), "/g", user, password).IsError());
  EXPECT_EQ(ZarvTraverseDirectory(connection, "/nothing", Mirror(), false), kZarvGalleryPageNotOpened);
  server.onBody("/t", "<A HREF=\"/t/x.zvc\"");
  EXPECT_EQ(ZarvTraverseDirectory(connection, "/t", Mirror(), false), kZarvGalleryTagWithoutEnd);
  // A file stands where the mirror folder should be, so the folder for "/b/sub/" can't be made
  // inside it.
  pwtest::writeFile(tmp / "blocked", "a file");
  server.onBody("/b", Page({"/b/sub/"}));
  EXPECT_EQ(ZarvTraverseDirectory(connection, "/b", "W:\\blocked", false), kZarvGalleryDirectoryNotCreated);
  QuvInternetCloseHandle(connection);
  QuvInternetCloseHandle(session);
}

TEST(ZarvGalleryNames, ComponentFilesAndLinkParts) {
  struct Name {
    const char* name;
    int component;
  };
  // Only the last extension counts, in any case: "a.b.Zvc" is a component and "a.zvc.txt" is not.
  // The dot is required, but a name before it is not, so ".zvc" passes and "zvc" fails.
  const Name names[] = {{"a.zvc", 1}, {"A.ZVC", 1}, {"a.b.Zvc", 1}, {"a.zvc.txt", 0}, {"zvc", 0}, {".zvc", 1}, {"", 0}};
  // Both sides are reduced to true or false, so any nonzero answer counts as yes.
  for (const Name& n : names) EXPECT_EQ(ZarvIsZwcFile(n.name) != 0, n.component != 0) << n.name;

  struct Link {
    const char *link, *directory, *file;
    int hasFile;
  };
  // A final slash marks a folder, and just its last name is kept: "/g/sub/" gives "sub". Without
  // it the part after the last slash is the file, even without a dot: "/g/sub" gives "/g" and
  // "sub". With no slash at all, a dot decides: "a.zvc" is a file in "/", while "sub" is a folder.
  // Text after a quote is not cut off, as the last case shows.
  const Link links[] = {
      {"sub", "sub", "", 0},          {"a.zvc", "/", "a.zvc", 1},        {"/g/sub/", "sub", "", 0},
      {"sub/", "sub", "", 0},         {"/g/a.zvc", "/g", "a.zvc", 1},    {"/g/sub", "/g", "sub", 1},
      {"/g/a.zvc\" x=", "/g", "a.zvc\" x=", 1},
  };
  for (const Link& l : links) {
    // Both start as "x" so that a result the function fails to set, or to clear, shows up as a
    // difference.
    CString directory = "x", file = "x";
    EXPECT_EQ(ZarvSplitPath(l.link, directory, file) != 0, l.hasFile != 0) << l.link;
    EXPECT_EQ(directory, l.directory) << l.link;
    EXPECT_EQ(file, l.file) << l.link;
  }
}

}  // namespace
