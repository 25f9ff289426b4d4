// The .def importer: the header statements are passed over, every name of the EXPORTS section
// becomes a function of the file's module, and "@CESYSGEN IF" comments inside the exports put the
// functions that follow into the modules and components they name.
#include "ZarvToolsInternal.h"
#include "quvstore/QuvClass.h"
#include "quvutil/QuvPath.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

namespace {

// The two quote characters count alike and the opening one is not remembered, so either of them
// ends a quoted run.
bool IsQuote(const CString& token) { return ZarvIsChar(token, '"') || ZarvIsChar(token, '\''); }

CString AtLine(UINT line) { return QuvFormat("%u", line); }

// "@CESYSGEN" as written, then IF, ENDIF or ELSE; operands joined by "||", "OR" or "&&". The
// dragon switch is a condition of the build environment: the exports it guards stay the module's,
// and no component of that name is made (a list of components would offer it).
const ZarvConditionSyntax& DefConditions() {
  // Built on the first call and kept for the later ones. The flag beside each operator tells
  // ReadCondition whether it is an OR; an OR sets m_orPending, which keeps alternative components
  // from being made to need each other.
  static const ZarvConditionSyntax syntax{
      .acceptsElse = true,
      .lineEndIsAnOperand = true,
      .unmatchedEndifIsUnexpectedToken = true,
      .environmentSwitch = "!REMOVE_DRAGON",
      .operators = {{"||", true}, {"OR", true}, {"&&", false}},
      .keywordsNamed = {"IF", "ENDIF", "ELSE"},
      .operatorsNamed = {"||", "OR", "&&"},
  };
  return syntax;
}

}  // namespace

// The state machine for one file. ProcessFile feeds it token by token, so whatever must outlast a
// token, such as the step inside a condition or a half-read quoted name, is a field here. The
// importer and the tokenizer are held by reference and must outlive it.
struct CZarvDefFileImport::Parser {
  enum State {
    kHeader = 0,
    kHeaderComment = 1,
    kLibraryName = 2,
    kQuotedLibraryName = 3,
    kDescription = 4,
    kQuotedDescription = 5,
    kExports = 6,
    kQuotedExport = 7,
    kExportsComment = 8,
    kCondition = 9,
    kRestOfLine = 12,
  };

  Parser(CZarvDefFileImport& owner, CQuvFileTokenizer& reader) : importer(owner), tokenizer(reader) {}

  CZarvDefFileImport& importer;
  CQuvFileTokenizer& tokenizer;
  int state = kHeader;
  ConditionStep conditionStep = ConditionStep::kKeyword;
  CString library;
  CString description;
  CString quotedExport;

  CQuvError Dispatch(CString& token);
};

// Delimiters arrive as tokens of their own, so blanks and line ends steer the states just as words
// do. For the export line "Foo @12 NONAME", "Foo" makes a function and moves to kRestOfLine, the
// next two words are dropped, and the line end leads back to kExports.
CQuvError CZarvDefFileImport::Parser::Dispatch(CString& token) {
  const UINT line = tokenizer.GetCurrentLine();
  switch (state) {
    case kHeader:
      if (plat::equalsIgnoreCase(token, "LIBRARY") || plat::equalsIgnoreCase(token, "NAME"))
        state = kLibraryName;
      else if (plat::equalsIgnoreCase(token, "DESCRIPTION"))
        state = kDescription;
      else if (plat::equalsIgnoreCase(token, "EXPORTS"))
        state = kExports;
      else if (ZarvIsChar(token, ';'))
        state = kHeaderComment;
      break;

    case kHeaderComment:
      // Conditions before the exports are plain comments.
      if (ZarvIsLineEnd(token)) state = kHeader;
      break;

    case kLibraryName:
      // The state is kept over blanks and line ends, so the name may stand on a later line than
      // its keyword.
      if (ZarvIsBlank(token) || ZarvIsLineEnd(token)) break;
      if (IsQuote(token)) {
        state = kQuotedLibraryName;
        break;
      }
      if (!library.empty())
        return ZarvParseFailure(ZarvLoadToolString(kSecondLibrary) + " " + AtLine(line) + ".");
      library = token;
      library = plat::upperAscii(library);
      state = kHeader;
      break;

    case kQuotedLibraryName:
      if (IsQuote(token))
        state = kHeader;
      else
        library += token;
      break;

    case kDescription:
      if (ZarvIsBlank(token) || ZarvIsLineEnd(token)) break;
      if (IsQuote(token)) {
        state = kQuotedDescription;
        break;
      }
      if (!description.empty())
        return ZarvParseFailure(ZarvLoadToolString(kSecondDescription) + " " + AtLine(line) + ".");
      description = token;
      state = kHeader;
      break;

    // The tokenizer splits at blanks, so the quoted text is put together again piece by piece:
    // "Core", " " and "API" become "Core API".
    case kQuotedDescription:
      if (IsQuote(token))
        state = kHeader;
      else
        description += token;
      break;

    case kExports:
      if (ZarvIsBlank(token) || ZarvIsLineEnd(token)) break;
      // A condition is read only from a comment that starts its line; a ";" after an export name
      // is met in kRestOfLine and skipped.
      if (ZarvIsChar(token, ';')) {
        state = kExportsComment;
      } else if (IsQuote(token)) {
        state = kQuotedExport;
      } else {
        if (CQuvError error = importer.CreateCeFunction(token); error.IsError()) return error;
        state = kRestOfLine;
      }
      break;

    case kQuotedExport:
      if (!IsQuote(token)) {
        quotedExport += token;
        break;
      }
      if (CQuvError error = importer.CreateCeFunction(quotedExport); error.IsError()) return error;
      // The pieces are appended, so without this the next quoted export would begin with the name
      // of this one.
      quotedExport.clear();
      state = kRestOfLine;
      break;

    case kExportsComment:
      if (ZarvIsLineEnd(token))
        state = kExports;
      else if (importer.IsConditionIntroducer(DefConditions(), token)) {
        // An earlier IF line has left the step at kAfterOperand, where the coming keyword would be
        // taken for an operator.
        conditionStep = ConditionStep::kKeyword;
        state = kCondition;
      }
      break;

    case kCondition: {
      // Only blanks are dropped here. The line end has to reach ReadCondition, because it is what
      // completes an IF.
      if (ZarvIsBlank(token)) break;
      ConditionOutcome outcome;
      if (CQuvError error = importer.ReadCondition(DefConditions(), conditionStep, token, ZarvIsLineEnd(token), line, outcome);
          error.IsError())
        return error;
      // A condition is complete at its line end, so the next token already starts a new line. A
      // level is closed on the word ENDIF or ELSE itself, and the rest of that line must still be
      // skipped or its words would become exports.
      if (outcome == ConditionOutcome::kConditionRead)
        state = kExports;
      else if (outcome == ConditionOutcome::kLevelClosed)
        state = kRestOfLine;
      break;
    }

    case kRestOfLine:
      // Ordinals, NONAME and internal names after "=" say nothing the catalogue keeps.
      if (ZarvIsLineEnd(token)) state = kExports;
      break;
  }
  return CQuvError();
}

// The file's own module stays open under every condition. Without this flag CreateModuleCondition
// would make it need each module that a condition names.
CZarvDefFileImport::CZarvDefFileImport() { m_noModuleNeeds = true; }

CZarvDefFileImport::~CZarvDefFileImport() { Join(); }

CString CZarvDefFileImport::GetClassNameA() { return g_cCZarvDefFileImport; }

CString CZarvDefFileImport::GetToolName() { return ZarvLoadToolString(kLoadDefFile); }

CQuvError CZarvDefFileImport::DoToolAction() {
  return ImportFilesChosenByUser("DEF Files (*.def)|*.def|All Files (*.*)|*.*||",
                                 [this](const CString& path) { return ProcessFile(path); });
}

CQuvError CZarvDefFileImport::ProcessFile(const CString& path) {
  // One importer may take several chosen files in turn, and the module opened for the last one
  // must not receive this one's functions.
  ResetMachineData();
  ReportPercentComplete(path, 0);
  CQuvFileTokenizer tokenizer;
  if (CQuvError error = tokenizer.Create(path, 0, " \n\r\t;=\"'"); error.IsError()) return error;

  // The functions of COREDLL.def belong to the module COREDLL.
  CString name, extension;
  QuvSplitFileName(QuvGetFilenameAndExtensionFromPath(path), name, extension);
  // "coredll.def" gives the operand "CE_MODULES_coredll", which ends as the module COREDLL. No
  // BeginCondition goes before it, so it gets neither a marker nor a kind, and no ENDIF can close
  // it.
  CString module = "CE_MODULES_" + name;
  if (CQuvError error = ProcessConditionOperand(module); error.IsError()) return error;

  Parser parser(*this, tokenizer);
  CString token;
  for (;;) {
    CQuvError error;
    TokenResult read = NextToken(tokenizer, path, false, token, error);
    if (read == kFailed) return error;
    if (read == kEndOfData) {
      // The last word of a file without a final line end still counts.
      if (!token.empty() && (error = parser.Dispatch(token)).IsError()) return error;
      // In the other states something is still half read, for example after a LIBRARY with no name
      // or inside a quoted export.
      if (parser.state != Parser::kHeader && parser.state != Parser::kHeaderComment &&
          parser.state != Parser::kExports && parser.state != Parser::kRestOfLine)
        return ZarvUnexpectedEndOfFile(tokenizer.GetCurrentLine());
      break;
    }
    if ((error = parser.Dispatch(token)).IsError()) return error;
  }
  ReportPercentComplete(100);
  return CQuvError();
}

CQuvError CZarvDefFileImport::CreateCeFunction(CString& name) {
  CQuvProperty properties;
  m_functionClass.AddTo(properties, g_cClassName, g_cCZarvFunction.str());
  properties.AddProperty(CQuvProperty(g_cName, name));
  AddSources(properties);
  CQuvObjectReference function(Database());
  if (CQuvError error = function.Create(std::move(properties), true, false); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailedToCreateObject) + " " + g_cCZarvFunction + " " + name);
  // With false, an open environment condition is never made the container of a function: it goes
  // to the open components or else to the modules.
  return RelateToContentConditions(function, g_cCZarvFunction, false);
}
