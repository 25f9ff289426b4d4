// The platforms of the build tree: one CZarvPlatform per folder under R\PLATFORM, with its own
// registry and image files imported into it.
#include "ZarvLoadersInternal.h"
#include "quvstore/QuvClass.h"
#include "quvutil/QuvPath.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

namespace {

// "Failed to imprort platform" (and what follows it) in front of the error's message, and "The
// error was:" between them when there is a message.
CQuvError PlatformFailure(CQuvError error, const CString& what) {
  error.PrependMsg(what + QuvErrorMsgOnError(error, " " + QuvErrorWas() + " "));
  return error;
}

}  // namespace

CZarvLoadPlatforms::CZarvLoadPlatforms() = default;

CZarvLoadPlatforms::~CZarvLoadPlatforms() { Join(); }

CString CZarvLoadPlatforms::GetClassNameA() { return g_cCZarvLoadPlatforms; }

CString CZarvLoadPlatforms::GetToolName() { return ZarvLoadToolString(kLoadPlatforms); }

CQuvError CZarvLoadPlatforms::DoToolAction() { return LoadAllPlatforms(); }

CQuvError CZarvLoadPlatforms::LoadAllPlatforms() {
  CStringList platforms;
  if (CQuvError error = ZarvGetListOfPlatforms(platforms); error.IsError()) return error;
  for (CString& name : platforms)
    if (CQuvError error = LoadPlatform(name); error.IsError())
      return PlatformFailure(error, ZarvLoadToolString(kFailedToImportPlatform));
  return CQuvError();
}

CQuvError CZarvLoadPlatforms::LoadPlatform(CString& name) {
  CString root;
  if (CQuvError error = ZarvGetWinceRoot(root); error.IsError()) return error;
  const CString directory = QuvNormalizePath(ZarvPlatformFolder(root, name), false, true);

  // The platform's own project file adds its properties; a platform without one is complete.
  CQuvProperty properties;
  if (CQuvError error = properties.FromXmlFile(directory + "\\" + name + ".zvp", 0); error.IsError()) {
    if (error != QUV_NOT_FOUND) return error;
    properties.Clear();
  }
  properties.AddProperty(CQuvProperty(g_cClassName, g_cCZarvPlatform.str()));
  properties.AddProperty(CQuvProperty(g_cName, name));
  properties.AddProperty(CQuvProperty(g_cPath, directory));
  CQuvObjectReference platform(Database());
  if (CQuvError error = platform.Create(properties, true, false); error.IsError()) return error;
  const CQuvProperty platformKey = platform.GetObjectKey();

  CQuvObjectReference collection(Database());
  if (CQuvError error = collection.Create(g_cCeCePlatformsKey, true, false); error.IsError()) return error;
  if (CQuvError error = collection.AddChild(platformKey, g_cContainsRelationshipKey); error.IsError()) return error;

  // Each file is imported into the platform and its object goes under it.
  auto importInto = [&](CZarvFileImportBase& importer, const CString& path, const std::function<CQuvError()>& process) {
    importer.Create(this);
    importer.m_importInto = platformKey;
    importer.m_fileParent = platformKey;
    ReportInlineToolStart(&importer);
    CQuvError error = process();
    if (error.IsError()) return PlatformFailure(error, ZarvLoadToolString(kFailedToImportPlatform) + ". " + path);
    ReportInlineToolCompletion(&importer);
    return CQuvError();
  };
  CZarvRegFileImport reg;
  const CString regPath = QuvNormalizePath(ZarvPlatformRegPath(root, name), false, true);
  if (CQuvError error = importInto(reg, regPath, [&] { return reg.ProcessFile(regPath); }); error.IsError())
    return error;
  CZarvBibFileImport bib;
  const CString bibPath = QuvNormalizePath(ZarvPlatformBibPath(root, name), false, true);
  return importInto(bib, bibPath, [&] { return bib.ProcessFile(bibPath); });
}
