// The CESYSGEN makefile importer. It does not read make syntax: it recognises a few line shapes
// of this one file. Double-colon rules name modules (from the first one whose target begins with
// GWE on), the words before a single colon list a module's components, and after the WININET
// component line come the NK rule and, after an empty line, the final list of module names.
#include <thread>
#include <vector>

#include "ZarvToolsInternal.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

struct CZarvCesysgenMakefileImport::Parser {
  enum State {
    kRules = 0,
    kRestOfRuleLine = 1,
    kNkRule = 2,
    kWaitForEmptyLine = 3,
    kModuleList = 4,
  };

  Parser(CZarvCesysgenMakefileImport& owner, CQuvFileTokenizer& reader) : importer(owner), tokenizer(reader) {}

  CZarvCesysgenMakefileImport& importer;
  CQuvFileTokenizer& tokenizer;
  int state = kRules;
  CString module;
  bool moduleRulesBegun = false;
  // Cleared line by line, they keep their room: a word is mostly short enough to need no more.
  std::vector<CString> lineWords;
  std::vector<CString> moduleListWords;
  bool finished = false;

  CQuvError Dispatch(const CString& token, const CString& previous);
  CQuvError ComponentLine();
  CQuvError ModuleListEnd();
  // Makes the catalogue entry of one operand and leaves no condition open behind it, so that no
  // entry needs the one before.
  CQuvError Entry(CString operand);
};

CQuvError CZarvCesysgenMakefileImport::Parser::Entry(CString operand) {
  if (CQuvError error = importer.ProcessConditionOperand(operand); error.IsError()) return error;
  std::this_thread::sleep_for(importer.m_entryPause);
  importer.m_moduleConditions.clear();
  importer.m_componentConditions.clear();
  return CQuvError();
}

CQuvError CZarvCesysgenMakefileImport::Parser::ComponentLine() {
  if (!module.empty()) {
    for (const CString& word : lineWords) {
      CString name = QuvFormat("%s_%s", module.c_str(), word.c_str());
      name = plat::upperAscii(name);
      if (CQuvError error = Entry(name); error.IsError()) return error;
    }
    if (plat::equalsIgnoreCase(module, "WININET")) state = kNkRule;
  }
  lineWords.clear();
  return CQuvError();
}

CQuvError CZarvCesysgenMakefileImport::Parser::ModuleListEnd() {
  for (const CString& word : moduleListWords)
    if (CQuvError error = Entry("CE_MODULES_" + word); error.IsError()) return error;
  moduleListWords.clear();
  finished = true;
  return CQuvError();
}

CQuvError CZarvCesysgenMakefileImport::Parser::Dispatch(const CString& token, const CString& previous) {
  const bool lf = ZarvIsChar(token, '\n');
  switch (state) {
    case kRules:
      if (ZarvIsChar(previous, ':') && !ZarvIsChar(token, ':')) return ComponentLine();  // the token itself is dropped
      if (lf) {
        if (!ZarvIsChar(previous, '\\')) lineWords.clear();
      } else if (ZarvIsChar(token, ':') && ZarvIsChar(previous, ':')) {
        if (lineWords.empty())
          return ZarvParseFailure(ZarvLoadToolString(kUnexpectedRule) + " " +
                                  QuvFormat("%u", tokenizer.GetCurrentLine()) + ".");
        module = lineWords.back();
        module = plat::upperAscii(module);
        if (module.compare(0, 3, "GWE") == 0) {
          module = "GWES";
          moduleRulesBegun = true;
        }
        // Rules before the first GWE rule name no module; their component lines are passed over.
        if (!moduleRulesBegun) module.clear();
        lineWords.clear();
        state = kRestOfRuleLine;
      } else if (!ZarvIsChar(token, ':') && !ZarvIsChar(token, '\\') && token[0] != '$') {
        lineWords.push_back(token);
      }
      break;

    case kRestOfRuleLine:
      if (lf) state = kRules;
      break;

    case kNkRule:
      if (ZarvIsChar(token, ':') && previous == "nk") {
        CString operand = "CE_MODULES_" + previous;
        if (CQuvError error = importer.ProcessConditionOperand(operand); error.IsError()) return error;
        importer.m_moduleConditions.clear();
        state = kWaitForEmptyLine;
      }
      break;

    case kWaitForEmptyLine:
      if (lf && ZarvIsChar(previous, '\n')) state = kModuleList;
      break;

    case kModuleList:
      if (lf && ZarvIsChar(previous, ':')) return ModuleListEnd();
      if (lf || ZarvIsChar(token, ':') || ZarvIsChar(token, '\\')) break;
      moduleListWords.push_back(token);  // a blank right after a colon too
      break;
  }
  return CQuvError();
}

CZarvCesysgenMakefileImport::CZarvCesysgenMakefileImport() = default;

CZarvCesysgenMakefileImport::~CZarvCesysgenMakefileImport() { Join(); }

CString CZarvCesysgenMakefileImport::GetClassNameA() { return g_cCZarvCesysgenMakefileImport; }

CString CZarvCesysgenMakefileImport::GetToolName() { return ZarvLoadToolString(kLoadCesysgenMakefile); }

void CZarvCesysgenMakefileImport::ResetMachineData() { CZarvFileImportBase::ResetMachineData(); }

CQuvError CZarvCesysgenMakefileImport::DoToolAction() {
  CString root;
  if (CQuvError error = ZarvGetWinceRoot(root); error.IsError())
    return QuvChainError(error, ZarvFailedToImportFile(ZarvQuoted(root)));
  CString path = ZarvCommonMakefilePath(root);
  if (CQuvError error = ProcessFile(path); error.IsError())
    return QuvChainError(error, ZarvFailedToImportFile(ZarvQuoted(path)));
  return CQuvError();
}

CQuvError CZarvCesysgenMakefileImport::ProcessFile(const CString& path) {
  ReportPercentComplete(path, 0);
  CQuvFileTokenizer tokenizer;
  if (CQuvError error = tokenizer.Create(path, 0, " \n\r\t:\\"); error.IsError()) return error;
  ResetMachineData();

  Parser parser(*this, tokenizer);
  CString token, previous;
  int pacing = 0;
  CQuvError error;
  while (!parser.finished) {
    if (++pacing == 100) {
      pacing = 0;
      std::this_thread::sleep_for(m_tokenPause);
    }
    // A CR is invisible to every look at the token before.
    if (!ZarvIsChar(token, '\r')) previous = token;
    TokenResult read = NextToken(tokenizer, path, true, token, error);
    if (read == kFailed) return error;
    if (read == kEndOfData) {
      if (parser.state == Parser::kRules || parser.state == Parser::kRestOfRuleLine) break;
      return ZarvUnexpectedEndOfFile(tokenizer.GetCurrentLine());
    }
    if ((ZarvIsBlank(token) && !ZarvIsChar(previous, ':')) || ZarvIsChar(token, '\r')) continue;
    if ((error = parser.Dispatch(token, previous)).IsError()) return error;
  }
  ReportPercentComplete(100);
  return CQuvError();
}
