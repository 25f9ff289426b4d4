// A gallery's listing page as any server may send it: the walk mirrors the folders and component
// files the page links to, and nothing a page names may land outside the mirror's folder.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>

#include "fuzz_support.h"
#include "pwtest/http_server.h"
#include "zarvtools/ZarvGallery.h"

namespace fs = std::filesystem;

namespace {

struct Gallery {
  pwtest::HttpServer server;
  std::mutex mutex;
  std::string page;
  fs::path root;  // holds the mirror and nothing beside it

  Gallery() {
    char name[] = "/tmp/fuzz-gallery-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    root = name;
    server.on("/g", [this](const pwtest::HttpRequest&) {
      std::lock_guard<std::mutex> lock(mutex);
      return pwtest::HttpResponse::text(page);
    });
  }
  ~Gallery() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Gallery& TheGallery() {
  static Gallery gallery;
  return gallery;
}

// The path as the workbench writes paths: drive Z: stands for the POSIX root.
std::string WindowsForm(const fs::path& path) {
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Gallery& gallery = TheGallery();
  {
    std::lock_guard<std::mutex> lock(gallery.mutex);
    gallery.page.assign(reinterpret_cast<const char*>(data), size);
  }
  const fs::path mirror = gallery.root / "mirror";
  fs::create_directory(mirror);
  (void)ZarvGetRemoteGallery(gallery.server.url("/g"), WindowsForm(mirror));
  for (const fs::directory_entry& entry : fs::directory_iterator(gallery.root))
    FUZZ_CHECK(entry.path() == mirror);
  fs::remove_all(mirror);
  gallery.server.clearRequests();
  return 0;
}
