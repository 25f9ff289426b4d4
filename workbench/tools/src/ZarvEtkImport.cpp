// The full load of the build kit: six importers and the platforms loader run inline, one after
// the other, on the ETK import's own thread.
#include "ZarvLoadersInternal.h"
#include "plat/fs/dir.h"
#include "quvutil/QuvFile.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

CZarvEtkImport::CZarvEtkImport() = default;

CZarvEtkImport::~CZarvEtkImport() { Join(); }

CString CZarvEtkImport::GetClassNameA() { return g_cCZarvEtkImport; }

CString CZarvEtkImport::GetToolName() { return ZarvLoadToolString(kLoadEtk); }

CQuvError CZarvEtkImport::DoToolAction() {
  CQuvError error = ImportEtk();
  if (!error.IsError()) return error;
  return QuvChainError(error, ZarvLoadToolString(kFailedToImportEtk));
}

CQuvError CZarvEtkImport::ImportEtk() {
  CString root;
  if (CQuvError error = ZarvGetWinceRoot(root); error.IsError()) return error;

  // A step: its tool made inline, its start reported, its operation run, and its completion
  // reported when it succeeded.
  auto run = [this](CQuvTool& step, const std::function<CQuvError()>& operation) {
    step.Create(this);
    ReportInlineToolStart(&step);
    CQuvError error = operation();
    if (!error.IsError()) ReportInlineToolCompletion(&step);
    return error;
  };
  // The three files of the kit itself; a failure names the file.
  auto importFile = [&](auto& importer, const CString& path) {
    CQuvError error = run(importer, [&] { return importer.ProcessFile(path); });
    if (!error.IsError()) return error;
    return QuvChainError(error, ZarvLoadToolString(kFailedToLoad) + ": " + ZarvQuoted(path));
  };

  if (m_includeMakefile) {
    CZarvCesysgenMakefileImport makefile;
    makefile.SetPauses(m_tokenPause, m_entryPause);
    if (CQuvError error = importFile(makefile, ZarvCommonMakefilePath(root)); error.IsError())
      return error;
  }
  {
    CZarvBibFileImport bib;
    if (CQuvError error = importFile(bib, ZarvCommonBibPath(root)); error.IsError())
      return error;
  }
  {
    CZarvRegFileImport reg;
    if (CQuvError error = importFile(reg, ZarvCommonRegPath(root)); error.IsError())
      return error;
  }

  // The .def files of the first processor of the first processor type.
  CString cpu;
  if (CQuvError error = ZarvFirstCpuDirectory(root, cpu); error.IsError()) return error;
  const CString defDirectory = cpu + "\\CE\\DEBUG\\";
  std::vector<plat::fs::DirEntry> found;
  (void)plat::fs::findFiles(defDirectory + "*.def", found);
  std::vector<CString> defFiles;
  for (const plat::fs::DirEntry& entry : found)
    if (!entry.directory) defFiles.push_back(entry.name);
  if (defFiles.empty())
    return CQuvError(QUV_FAILURE,
                     (ZarvLoadToolString(kLibDirectoryIsEmpty) + " " + defDirectory + "*.def.").c_str());
  for (const CString& name : defFiles) {
    // Best effort: a .def file that fails, aborted ones included, neither stops the chain nor
    // becomes its result, and its completion is reported all the same.
    CZarvDefFileImport def;
    def.Create(this);
    ReportInlineToolStart(&def);
    (void)def.ProcessFile(defDirectory + name);
    ReportInlineToolCompletion(&def);
  }

  {
    CZarvComptxtFileImport comptxt;
    if (CQuvError error = run(comptxt, [&] { return comptxt.ProcessFile(CString()); }); error.IsError()) return error;
  }
  CZarvLoadPlatforms platforms;
  return run(platforms, [&] { return platforms.LoadAllPlatforms(); });
}
