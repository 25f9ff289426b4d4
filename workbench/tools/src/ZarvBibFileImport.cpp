// The .bib importer: section keywords, entry lines of four fields, plain IF blocks on
// environment variables and "@CESYSGEN IF" conditions in comments.
#include "ZarvToolsInternal.h"
#include "quvstore/QuvClass.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

namespace {

enum class State {
  kLineStart,
  kComment,
  kCondition,
  kExpectVariable,
  kAfterVariable,
  kAfterTarget,
  kAfterSourcePath,
  kAfterRegion,
  kConfigSection,
  kMemorySection,
};

bool Is(const CString& token, const char* keyword) { return plat::equalsIgnoreCase(token, keyword); }

bool IsEntrySection(const CString& token) { return Is(token, "MODULES") || Is(token, "FILES"); }

// "@CESYSGEN IF" in any case, operands joined by "||".
const ZarvConditionSyntax& BibConditions() {
  static const ZarvConditionSyntax syntax{
      .introducerIgnoresCase = true,
      .bareIntroducerIsComment = true,
      .operators = {{"||", true}},
      .keywordsNamed = {"IF"},
      .operatorsNamed = {"||"},
  };
  return syntax;
}

}  // namespace

CZarvBibFileImport::CZarvBibFileImport() = default;

CZarvBibFileImport::~CZarvBibFileImport() { Join(); }

CString CZarvBibFileImport::GetClassNameA() { return g_cCZarvBibFileImport; }

CString CZarvBibFileImport::GetToolName() { return ZarvLoadToolString(kLoadBibFile); }

void CZarvBibFileImport::ResetMachineData() {
  CZarvFileImportBase::ResetMachineData();
  m_fileKey.Clear();
  m_filePath.clear();
}

CQuvError CZarvBibFileImport::DoToolAction() {
  return ImportFilesChosenByUser("BIB Files (*.bib)|*.bib|All Files (*.*)|*.*||",
                                 [this](const CString& path) { return ProcessFile(path); });
}

CQuvError CZarvBibFileImport::ProcessFile(const CString& path) {
  ReportPercentComplete(path, 0);
  CQuvFileTokenizer tokenizer;
  if (CQuvError error = tokenizer.Create(path, 0, " \n\r\t;"); error.IsError()) return error;
  ResetMachineData();
  m_filePath = path;
  CQuvError error = CreateCeBibFile(path);
  if (!error.IsError()) error = Parse(tokenizer, path);
  if (!error.IsError()) ReportPercentComplete(100);
  // Relating the entries marked the file modified; as read it is the file on disk.
  if (!m_fileKey.IsEmpty()) (void)CQuvObjectReference(Database(), m_fileKey).SetModifiedFlag(false);
  return error;
}

CQuvError CZarvBibFileImport::Parse(CQuvFileTokenizer& tokenizer, const CString& path) {
  State state = State::kLineStart;
  ConditionStep conditionStep = ConditionStep::kKeyword;
  CString section, target, sourcePath, region, attributes, variable, token;
  CQuvError error;
  for (;;) {
    TokenResult read = NextToken(tokenizer, path, true, token, error);
    if (read == kFailed) return error;
    UINT line = tokenizer.GetCurrentLine();
    if (read == kEndOfData) {
      if (state == State::kLineStart || state == State::kComment || state == State::kConfigSection ||
          state == State::kMemorySection)
        return CQuvError();
      return ZarvUnexpectedEndOfFile(line);
    }
    if (ZarvIsBlank(token)) {
      // The blanks after it would be passed over one by one; where no one hears the share read
      // after each token, they are passed over at once.
      if (!ReportsAreHeard()) tokenizer.SkipBlankTokens();
      continue;
    }
    const bool endOfLine = ZarvIsLineEnd(token);

    switch (state) {
      case State::kLineStart:
        if (endOfLine) break;
        if (IsEntrySection(token)) {
          // An entry's section is its keyword in the case the writer writes it, however the file
          // spells it: saved and read again, the entry is in the same section.
          section = plat::upperAscii(token);
        } else if (Is(token, "CONFIG")) {
          section = token;
          state = State::kConfigSection;
        } else if (Is(token, "MEMORY")) {
          section = token;
          state = State::kMemorySection;
        } else if (Is(token, "IF")) {
          BeginCondition();
          state = State::kExpectVariable;
        } else if (Is(token, "ENDIF")) {
          if (!EndCondition()) return ZarvUnexpectedEndif(line);
        } else if (ZarvIsChar(token, ';')) {
          state = State::kComment;
        } else {
          target = token;
          state = State::kAfterTarget;
        }
        break;

      case State::kComment:
        if (endOfLine)
          state = State::kLineStart;
        else if (IsConditionIntroducer(BibConditions(), token)) {
          conditionStep = ConditionStep::kKeyword;
          state = State::kCondition;
        }
        break;

      case State::kCondition: {
        ConditionOutcome outcome;
        if ((error = ReadCondition(BibConditions(), conditionStep, token, endOfLine, line, outcome)).IsError())
          return error;
        // After ENDIF the rest of the comment reads as a line of its own.
        if (outcome != ConditionOutcome::kGoesOn) state = State::kLineStart;
        break;
      }

      case State::kExpectVariable:
        if (endOfLine) return ZarvExpectedEnvironmentVariable(line);
        variable = token;
        state = State::kAfterVariable;
        break;

      case State::kAfterVariable:
        if (endOfLine || ZarvIsChar(token, '!')) {
          if (ZarvIsChar(token, '!')) variable += "!";
          if ((error = CreateEnvironmentCondition(variable)).IsError()) return error;
          state = State::kLineStart;
        } else {
          return ZarvExpectedOperatorOrEndOfLine(token, line, {"!"});
        }
        break;

      case State::kAfterTarget:
        if (endOfLine) return ZarvUnexpectedEndOfLine(line);
        sourcePath = token;
        state = State::kAfterSourcePath;
        break;

      case State::kAfterSourcePath:
        if (endOfLine) return ZarvUnexpectedEndOfLine(line);
        region = token;
        state = State::kAfterRegion;
        break;

      case State::kAfterRegion:
        // The attributes end the entry; a further word on the line is the next entry's target.
        attributes = endOfLine ? CString() : token;
        if ((error = CreateCeBibFileFile(section, target, sourcePath, region, attributes)).IsError()) return error;
        state = State::kLineStart;
        break;

      case State::kConfigSection:
      case State::kMemorySection:
        // Nothing of these sections is read, but a section keyword anywhere, even in a comment.
        if (IsEntrySection(token)) {
          section = plat::upperAscii(token);
          state = State::kLineStart;
        } else if (state == State::kConfigSection && Is(token, "MEMORY")) {
          section = token;
          state = State::kMemorySection;
        } else if (state == State::kMemorySection && Is(token, "CONFIG")) {
          section = token;
          state = State::kConfigSection;
        }
        break;
    }
  }
}

CQuvError CZarvBibFileImport::CreateCeBibFile(const CString& path) { return CreateFileObject(g_cCZarvBibFile, path, m_fileKey); }

CQuvError CZarvBibFileImport::CreateCeBibFileFile(CString& section, CString& target, CString& sourcePath,
                                                  CString& memoryRegion, CString& targetAttributes) {
  CQuvProperty properties;
  m_entryClass.AddTo(properties, g_cClassName, g_cCZarvBibFileFile.str());
  properties.AddProperty(CQuvProperty(g_cSourcePath, sourcePath));
  m_entrySourceFile.AddTo(properties, g_cSourceFile, m_filePath);
  properties.AddProperty(CQuvProperty(g_cTarget, target));
  AddSources(properties);
  m_entrySection.AddTo(properties, g_cSection, section);
  m_entryMemoryRegion.AddTo(properties, g_cMemoryRegion, memoryRegion);
  m_entryAttributes.AddTo(properties, g_cTargetAttributes, targetAttributes);
  CQuvObjectReference entry(Database());
  if (CQuvError error = entry.Create(std::move(properties), true, false); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailedToCreateObject) + " " + g_cCZarvBibFileFile + " " + section);
  if (CQuvError error = RelateToContentConditions(entry, g_cCZarvBibFileFile, true); error.IsError()) return error;
  return entry.AddParent(m_fileKey, g_cContainsRelationshipKey);
}
