// The .reg importer: key sections in square brackets, value lines of a quoted name (or "@"), "="
// and data items, "@CESYSGEN IF" conditions in comments; plain IF and ENDIF lines are skipped.
#include "ZarvToolsInternal.h"
#include "quvstore/QuvClass.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

namespace {

// "@CESYSGEN IF" in any case, operands joined by "||" or "&&".
const ZarvConditionSyntax& RegConditions() {
  // Built on the first call and handed out by reference, so the conditions of all files are read
  // with the same rules.
  static const ZarvConditionSyntax syntax{
      .introducerIgnoresCase = true,
      .bareIntroducerIsComment = true,
      .operators = {{"||", true}, {"&&", false}},
      .keywordsNamed = {"IF"},
      .operatorsNamed = {"||"},
  };
  return syntax;
}

bool StartsWithQuote(const CString& text) { return !text.empty() && text[0] == '"'; }

// A text that is a single quote character both starts and ends with a quote, so callers that look
// for a closing quote also check that the text is longer than one character.
bool EndsWithQuote(const CString& text) { return !text.empty() && text.back() == '"'; }

CQuvError ExpectedAfter(const CString& token, UINT line, const CString& what) {
  return ZarvUnexpectedToken(token, line, ZarvLoadToolString(kExpected) + " " + what + ".");
}

}  // namespace

// One file's parse: the state and the item being read; the key path, value name and value data
// live in the importer.
struct CZarvRegFileImport::Parser {
  // A key runs from kKeyText through kRestOfKeyLine to kValueLines. A value goes from there to
  // kFirstItem and kAfterItem, alternates between kNextItem and kAfterItem for each further item,
  // and returns to kValueLines when CreateValue is called. A comment may turn into kCondition, and
  // both lead back to the lines they interrupted.
  enum State {
    kOutsideKey = 0,
    kComment = 1,
    kCondition = 2,
    kKeyText = 5,
    kRestOfKeyLine = 6,
    kValueLines = 7,
    kPlainIfLine = 8,
    kFirstItem = 9,
    kAfterItem = 10,
    kNextItem = 11,
  };

  Parser(CZarvRegFileImport& owner, CQuvFileTokenizer& reader) : importer(owner), tokenizer(reader) {}

  CZarvRegFileImport& importer;
  CQuvFileTokenizer& tokenizer;
  int state = kOutsideKey;
  // Dispatch sees one token at a time, so how far a condition has been read is kept here between
  // calls.
  ConditionStep conditionStep = ConditionStep::kKeyword;
  // The list item being collected. It joins the value data only when it is complete, as a quoted
  // item can arrive in several tokens.
  CString item;
  // Line ends met since the last comma or colon; a second one is an error.
  int lineEnds = 0;

  CQuvError Dispatch(const CString& token);
  CQuvError CreateValue();
};

// Only the name is cleared, so that the next line starts without one; the data is cleared when the
// next value begins. The state changes even if the creation failed, which does no harm because the
// error ends the loop in ProcessFile.
CQuvError CZarvRegFileImport::Parser::CreateValue() {
  CQuvError error = importer.CreateCeRegFileValue(importer.m_keyPath, importer.m_valueName, importer.m_valueData);
  importer.m_valueName.clear();
  state = kValueLines;
  return error;
}

// Takes one token and moves the state on; separators come as tokens of their own. For "A"=dword:1
// the name is "A", the equals sign leads to kFirstItem, dword becomes the data, the colon is
// appended and leads to kNextItem, 1 completes the item, and the line end creates the value with
// the data dword:1. A returned error ends the import of the file.
CQuvError CZarvRegFileImport::Parser::Dispatch(const CString& token) {
  const UINT line = tokenizer.GetCurrentLine();
  const bool lf = ZarvIsChar(token, '\n');
  CString& keyPath = importer.m_keyPath;
  CString& valueName = importer.m_valueName;
  CString& valueData = importer.m_valueData;
  // The state before a comment is not remembered but worked out from the key path: while no key
  // has been opened it is empty, and reading goes on outside a key.
  auto backToLines = [&] { state = keyPath.empty() ? kOutsideKey : kValueLines; };

  switch (state) {
    case kOutsideKey:
      if (ZarvIsChar(token, ';')) {
        state = kComment;
      } else if (ZarvIsChar(token, '[')) {
        // kKeyText appends to the path, so what is left of the key before has to go first.
        keyPath.clear();
        state = kKeyText;
      }
      break;

    case kComment:
      if (lf)
        backToLines();
      else if (importer.IsConditionIntroducer(RegConditions(), token)) {
        // An earlier condition may have left the step further on, so each new one starts again at
        // its keyword.
        conditionStep = ConditionStep::kKeyword;
        state = kCondition;
      }
      break;

    case kCondition: {
      if (ZarvIsBlank(token)) break;
      ConditionOutcome outcome;
      if (CQuvError error = importer.ReadCondition(RegConditions(), conditionStep, token, lf, line, outcome);
          error.IsError())
        return error;
      if (outcome == ConditionOutcome::kConditionRead) {
        // In kValueLines a line end with a name present starts a value, so no name may be left
        // over from before the condition.
        valueName.clear();
        state = kValueLines;
      } else if (outcome != ConditionOutcome::kGoesOn) {
        backToLines();
      }
      break;
    }

    case kKeyText:
      if (lf && keyPath.empty()) return ZarvUnexpectedEndOfLine(line);
      if (ZarvIsChar(token, ']')) {
        // The key object is created at the closing bracket, before any line below it is read,
        // because the values that follow are attached to it. The rest of the line is then dropped.
        if (CQuvError error = importer.CreateCeRegFileKey(keyPath); error.IsError()) return error;
        valueName.clear();
        state = kRestOfKeyLine;
      } else {
        // The separators of the tokenizer can occur inside a path too, so it is joined again from
        // its pieces, with the blanks between them kept.
        keyPath += token;
      }
      break;

    case kRestOfKeyLine:
      if (lf) state = kValueLines;
      break;

    case kValueLines:
      if (lf) {
        if (valueName.empty()) break;
        valueData.clear();  // the line ends right after the name
        state = kFirstItem;
      } else if (ZarvIsChar(token, ';')) {
        state = kComment;
      } else if (plat::equalsIgnoreCase(token, "IF") || plat::equalsIgnoreCase(token, "ENDIF")) {
        // This test has to stand before the branches that collect a name, or the keyword would be
        // taken for the start of a value name.
        state = kPlainIfLine;
      } else if (ZarvIsChar(token, '[')) {
        keyPath.clear();
        state = kKeyText;
      } else if (ZarvIsChar(token, '@')) {
        valueName = "@";
      } else if (ZarvIsChar(token, '=')) {
        if (valueName.empty()) return ExpectedAfter(token, line, ZarvLoadToolString(kKeyName));
        // CreateValue leaves the data of the value before in place, so it is cleared here.
        valueData.clear();
        state = kFirstItem;
      } else if (!valueName.empty()) {
        // Later pieces are appended with their blanks, so a quoted name of several words stays
        // whole. Blanks between the name and the equals sign are collected as well and trimmed off
        // in CreateCeRegFileValue.
        valueName += token;
      } else if (!ZarvIsBlank(token)) {
        valueName = token;
      }
      break;

    case kPlainIfLine:
      if (lf) state = kValueLines;
      break;

    case kFirstItem:
      if (lf) {
        // An unquoted first piece moves on to kAfterItem at once, so data can be present here only
        // while a quoted string is still open. With no data the line ended without a value, which
        // is an error.
        if (valueData.empty()) return ZarvUnexpectedEndOfLine(line);
        return CreateValue();
      }
      if (ZarvIsChar(token, ',') && !(valueData.size() > 1 && StartsWithQuote(valueData)))
        return ExpectedAfter(token, line, ZarvLoadToolString(kKeyValue));
      // Blanks are dropped only before the value starts; within a quoted string they are part of
      // the data.
      if (ZarvIsBlank(token) && valueData.empty()) break;
      valueData += token;
      // A quoted string is complete at its closing quote; an escaped quote does not close it.
      if (!StartsWithQuote(valueData) ||
          (valueData.size() > 1 && EndsWithQuote(token) && !(token.size() > 2 && token[token.size() - 2] == '\\')))
        state = kAfterItem;
      break;

    case kAfterItem:
      if (ZarvIsBlank(token)) break;
      if (lf) return CreateValue();
      if (ZarvIsChar(token, ',') || ZarvIsChar(token, ':')) {
        // The separator stays in the data, so hex:1,2 is passed on as written, with the colon that
        // ends the type and the comma of the list.
        valueData += token;
        item.clear();
        lineEnds = 0;
        state = kNextItem;
        break;
      }
      return ExpectedAfter(token, line, ZarvLoadToolString(kAComma) + " " + ZarvLoadToolString(kOrEndOfLine));

    case kNextItem:
      if (lf) {
        // One line break is allowed between the items of a list.
        if (++lineEnds > 1) return ZarvUnexpectedEndOfLine(line, ZarvLoadToolString(kExpected) + " " +
                                                                     ZarvLoadToolString(kKeyValue) + ".");
        break;
      }
      if (item.empty()) {
        if (ZarvIsChar(token, ',')) return ExpectedAfter(token, line, ZarvLoadToolString(kKeyValue));
        if (ZarvIsBlank(token) || ZarvIsChar(token, '\\')) break;
      }
      item += token;
      // An unquoted item is complete with one token. A quoted one goes on until a token ends in a
      // quote, and the length check keeps a lone opening quote from counting as the closing one.
      if (!StartsWithQuote(item) || (item.size() > 1 && EndsWithQuote(token))) {
        valueData += item;
        state = kAfterItem;
      }
      break;
  }
  return CQuvError();
}

CZarvRegFileImport::CZarvRegFileImport() = default;

// Join is called in this destructor's body, while the members of this class still exist.
CZarvRegFileImport::~CZarvRegFileImport() { Join(); }

CString CZarvRegFileImport::GetClassNameA() { return g_cCZarvRegFileImport; }

CString CZarvRegFileImport::GetToolName() { return ZarvLoadToolString(kLoadRegFile); }

void CZarvRegFileImport::ResetMachineData() {
  CZarvFileImportBase::ResetMachineData();
  m_keyPath.clear();
  m_valueName.clear();
  m_valueData.clear();
  // Emptied so that, when no object is created for the next file, the step at the end of
  // ProcessFile does not act on the object of the file before.
  m_fileKey.Clear();
  m_currentKey.Clear();
  m_sourceFile.clear();
}

CQuvError CZarvRegFileImport::DoToolAction() {
  // The filter is made of pairs of label and pattern separated by bars, with a double bar at its
  // end.
  return ImportFilesChosenByUser("REG Files (*.reg)|*.reg|All Files (*.*)|*.*||",
                                 [this](const CString& path) { return ProcessFile(path); });
}

CQuvError CZarvRegFileImport::ProcessFile(const CString& path) {
  ReportPercentComplete(path, 0);
  CQuvFileTokenizer tokenizer;
  // The states of the parser depend on these separators: the characters that Dispatch compares
  // tokens with, such as brackets, equals sign and comma, have to be in this set to arrive as
  // separate tokens.
  if (CQuvError error = tokenizer.Create(path, 0, " \n\r\t;=[],:"); error.IsError()) return error;
  // Every file starts afresh: a key or condition left open by the file before must not reach
  // into this one.
  ResetMachineData();
  // Has to follow the reset, which clears it; each key and value created from here on records it
  // as its source.
  m_sourceFile = path;
  // The file object comes first because the keys are attached to it. If it fails, the loop is not
  // entered and the error is returned at the end.
  CQuvError error = CreateCeRegFile(path);
  Parser parser(*this, tokenizer);
  CString token, previous;
  bool endOfDataInList = false;
  while (!error.IsError()) {
    previous.swap(token);  // token is read anew below (or the loop ends)
    TokenResult read = NextToken(tokenizer, path, false, token, error);
    if (read == kFailed) break;
    if (read == kEndOfData) {
      // In these states no key, condition or value item is being read, so the file may end here.
      if (parser.state == Parser::kOutsideKey || parser.state == Parser::kComment ||
          parser.state == Parser::kValueLines)
        break;
      if (parser.state == Parser::kFirstItem || parser.state == Parser::kAfterItem) {
        // The data ends in a value: its last piece, then the line end that the file lacks.
        if (!token.empty() && (error = parser.Dispatch(token)).IsError()) break;
        // For a file that ends in hex:1 without a line end, this stands in for the missing one and
        // creates the value; the next read reports the end again, now in kValueLines, and the loop
        // stops. If nothing followed the equals sign, the same line end makes kFirstItem report
        // the error.
        error = parser.Dispatch("\n");
        token = "\n";
        continue;
      }
      if (parser.state == Parser::kNextItem && !endOfDataInList) {
        // The last list item may arrive together with the end of data, so it is dispatched once.
        // If that completes the item, the next round supplies the line end; if not, the flag makes
        // that round report the unexpected end instead of looping forever.
        endOfDataInList = true;
        error = parser.Dispatch(token);
        continue;
      }
      error = ZarvUnexpectedEndOfFile(tokenizer.GetCurrentLine());
      break;
    }
    // Changed in the token itself, which the next round swaps into previous, so that the line feed
    // after a carriage return is recognised as a repeat.
    if (ZarvIsChar(token, '\r')) token = "\n";
    if (ZarvIsChar(token, '\n') && ZarvIsChar(previous, '\n')) continue;  // empty lines and CR LF read as one line end
    error = parser.Dispatch(token);
  }
  if (!error.IsError()) ReportPercentComplete(100);
  // Relating the keys marked the file modified; as read it is the file on disk.
  if (!m_fileKey.IsEmpty()) (void)CQuvObjectReference(Database(), m_fileKey).SetModifiedFlag(false);
  return error;
}

// Leaves the new object's key in m_fileKey, which CreateCeRegFileKey needs as the parent of each
// key.
CQuvError CZarvRegFileImport::CreateCeRegFile(const CString& path) { return CreateFileObject(g_cCZarvRegFile, path, m_fileKey); }

CQuvError CZarvRegFileImport::CreateCeRegFileKey(CString& keyPath) {
  CQuvProperty properties;
  m_keyClass.AddTo(properties, g_cClassName, g_cCZarvRegFileKey.str());
  m_entryPath.AddTo(properties, g_cPath, keyPath);
  m_entrySourceFile.AddTo(properties, g_cSourceFile, m_sourceFile);
  AddSources(properties);
  CQuvObjectReference key(Database());
  if (CQuvError error = key.Create(std::move(properties), true, false); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailedToCreateObject) + " " + g_cCZarvRegFileKey + " " + keyPath);
  if (CQuvError error = RelateToContentConditions(key, g_cCZarvRegFileKey, false); error.IsError()) return error;
  if (CQuvError error = key.AddParent(m_fileKey, g_cContainsRelationshipKey); error.IsError()) return error;
  // Set only after the key has been created, related to its conditions and attached to the file;
  // CreateCeRegFileValue takes it as the parent.
  m_currentKey = key.GetObjectKey();
  return CQuvError();
}

// Relies on CreateCeRegFileKey having run for the current section: the value is attached to
// m_currentKey, while the path passed in is only stored with the value and shown in the error
// text.
CQuvError CZarvRegFileImport::CreateCeRegFileValue(const CString& keyPath, const CString& valueName,
                                                   const CString& valueData) {
  CString name = ZarvTrim(valueName);
  if (name != "@") {
    // A name other than "@" must have both quotes, and the length check rejects a lone quote that
    // would count as both. "Flags" is stored without its quotes, and a pair of quotes with nothing
    // between gives an empty name.
    if (name.size() < 2 || name.front() != '"' || name.back() != '"')
      return CQuvError(QUV_FAILURE, (ZarvLoadToolString(kInvalidValueName) + " " + name + ".").c_str());
    name = name.substr(1, name.size() - 2);
  }
  CString type, data;
  // The type is stored apart from the data; the .reg writer joins the two properties again in
  // ValueLine.
  ZarvSplitValueTypeAndData(valueData, type, data);
  CQuvProperty properties;
  m_valueClass.AddTo(properties, g_cClassName, g_cCZarvRegFileValue.str());
  m_entryPath.AddTo(properties, g_cPath, keyPath);
  m_entrySourceFile.AddTo(properties, g_cSourceFile, m_sourceFile);
  properties.AddProperty(CQuvProperty(g_cValueName, name));
  m_valueType.AddTo(properties, g_cValueType, type);
  properties.AddProperty(CQuvProperty(g_cValueData, std::move(data)));
  AddSources(properties);
  CQuvObjectReference value(Database());
  if (CQuvError error = value.Create(std::move(properties), true, false); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailedToCreateObject) + " " + g_cCZarvRegFileValue + " " + keyPath +
                                    "/" + name);
  if (CQuvError error = RelateToContentConditions(value, g_cCZarvRegFileValue, false); error.IsError()) return error;
  return value.AddParent(m_currentKey, g_cContainsRelationshipKey);
}
