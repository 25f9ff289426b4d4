// The class-name constants of the tools, the object-graph lookups, the string getter, the .REG
// value splitter and the parsers' messages.
#include <string_view>

#include "ZarvToolsInternal.h"
#include "quvstore/QuvClass.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvTools.h"

// clang-format off
#define ZARV_TOOL_CLASS_NAME(identifier)                 \
  static const CString& g_c##identifier##Text() {        \
    static const CString value(#identifier);             \
    return value;                                        \
  }                                                      \
  constinit const CZarvName g_c##identifier(&g_c##identifier##Text);
// clang-format on

ZARV_TOOL_CLASS_NAME(CZarvBibFileImport)
ZARV_TOOL_CLASS_NAME(CZarvBuildCleanProject)
ZARV_TOOL_CLASS_NAME(CZarvBuildProject)
ZARV_TOOL_CLASS_NAME(CZarvCesysgenbatFileImport)
ZARV_TOOL_CLASS_NAME(CZarvCesysgenMakefileImport)
ZARV_TOOL_CLASS_NAME(CZarvCheckProjectDependencies)
ZARV_TOOL_CLASS_NAME(CZarvComptxtFileImport)
ZARV_TOOL_CLASS_NAME(CZarvCreateProjectConsole)
ZARV_TOOL_CLASS_NAME(CZarvDefFileImport)
ZARV_TOOL_CLASS_NAME(CZarvEtkImport)
ZARV_TOOL_CLASS_NAME(CZarvLibsToDependencies)
ZARV_TOOL_CLASS_NAME(CZarvLoadHttpGallery)
ZARV_TOOL_CLASS_NAME(CZarvLoadPlatforms)
ZARV_TOOL_CLASS_NAME(CZarvLoadProject)
ZARV_TOOL_CLASS_NAME(CZarvLoadWorkspace)
ZARV_TOOL_CLASS_NAME(CZarvPersistBibFile)
ZARV_TOOL_CLASS_NAME(CZarvPersistCesysgenbatFile)
ZARV_TOOL_CLASS_NAME(CZarvPersistProject)
ZARV_TOOL_CLASS_NAME(CZarvPersistRegFile)
ZARV_TOOL_CLASS_NAME(CZarvPersistWorkspace)
ZARV_TOOL_CLASS_NAME(CZarvRegFileImport)

// ----------------------------------------------------------------- object graph

namespace {

enum class Side { kChildren, kParents };

// Calls found(key) for every related key whose class is exactly className, in list order, until
// it answers false.
template <class Found>
CQuvError ForEachRelated(const CQuvProperty& objectKey, const CQuvProperty& relationshipKey, Side side,
                         const CString& className, Found found) {
  // The related keys are fetched in one list before the first callback, so a failed query returns
  // its error without found having been called.
  CQuvObjectReference object(objectKey);
  CQuvProperty related;
  CQuvError error = side == Side::kChildren ? object.GetChildObjects(relationshipKey, related)
                                            : object.GetParentObjects(relationshipKey, related);
  if (error.IsError()) return error;
  for (unsigned i = 0; i < related.GetCount(); ++i) {
    const CQuvProperty* key = related.GetPropertyPointer(i);
    // The class is read from the key itself, without loading the object. An empty slot, a key
    // without a class or a class that is not a string is passed over and is no error.
    const CQuvProperty* keyClass = key ? key->GetPropertyPointer(g_cClassName) : nullptr;
    if (!keyClass || keyClass->GetType() != QUV_PROPERTY_TYPE_STRING || keyClass->GetString() != className) continue;
    if (!found(*key)) break;
  }
  // Reached as well when nothing matched or found stopped the loop, so success says only that the
  // query worked. FirstRelated keeps its own flag to tell the difference.
  return CQuvError();
}

// Copies the first match and answers false to end the walk. out is written only on a match, so on
// failure it keeps what the caller had in it.
CQuvError FirstRelated(const CQuvProperty& objectKey, const CQuvProperty& relationshipKey, Side side,
                       const CString& className, CQuvProperty& out) {
  bool matched = false;
  CQuvError error = ForEachRelated(objectKey, relationshipKey, side, className, [&](const CQuvProperty& key) {
    out = key;
    matched = true;
    return false;
  });
  if (error.IsError()) return error;
  return matched ? CQuvError() : CQuvError(QUV_FAILURE);
}

}  // namespace

CQuvError ZarvGetChildObject(const CQuvProperty& objectKey, const CQuvProperty& relationshipKey,
                             const CString& className, CQuvProperty& childKey) {
  return FirstRelated(objectKey, relationshipKey, Side::kChildren, className, childKey);
}

CQuvError ZarvGetParentObject(const CQuvProperty& objectKey, const CQuvProperty& relationshipKey,
                              const CString& className, CQuvProperty& parentKey) {
  return FirstRelated(objectKey, relationshipKey, Side::kParents, className, parentKey);
}

// Unlike the two lookups above, finding no child is a success here and leaves keys unchanged; a
// caller that needs at least one has to look at the count.
CQuvError ZarvGetChildObjects(const CQuvProperty& objectKey, const CQuvProperty& relationshipKey,
                              const CString& className, CQuvProperty& keys) {
  return ForEachRelated(objectKey, relationshipKey, Side::kChildren, className, [&](const CQuvProperty& key) {
    keys.AddProperty(key);
    return true;
  });
}

// A missing property and one that holds an empty string look the same to the caller.
CString ZarvGetStringProperty(const CQuvProperty& properties, const CString& name) {
  CQuvProperty value;
  if (!properties.GetProperty(name, value)) return CString();
  return value.GetString();
}

// ----------------------------------------------------------------- .REG value data

namespace {

// The text without the blanks at either end, read in place.
std::string_view Trimmed(std::string_view text) {
  const char* const kBlanks = " \t\r\n";
  std::size_t first = text.find_first_not_of(kBlanks);
  // Text of blanks alone ends here. Past this test a character that is no blank exists, so the
  // search from the end finds one too and the length is at least 1: for " a b " first is 1, the
  // last is 3 and the length 3.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

CString ZarvTrim(const CString& text) { return CString(Trimmed(text)); }

void ZarvSplitValueTypeAndData(const CString& value, CString& type, CString& data) {
  // Both results are emptied before value is read, so a blank value yields two empty strings. For
  // the same reason neither result may be the very string passed as value.
  type.clear();
  data.clear();
  // Cut from the value in place: every value line of a .reg file comes here, and only the two
  // parts need copies.
  const std::string_view trimmed = Trimmed(value);
  if (trimmed.empty()) return;
  std::size_t colon = trimmed.find(':');
  // A leading quote marks string data, whose colons belong to the text: "C:\dir" in quotes goes
  // whole into data, quotes included, and type stays empty. Text without a colon is treated the
  // same way.
  if (trimmed[0] == '"' || colon == std::string_view::npos) {
    data.assign(trimmed);
    return;
  }
  // The first colon splits, and it stays with the type. "dword: 0001" gives the type "dword:" and
  // the data "0001", as the blanks after the colon are trimmed; later colons remain in the data.
  type.assign(trimmed.substr(0, colon + 1));
  data.assign(Trimmed(trimmed.substr(colon + 1)));
}

// ----------------------------------------------------------------- parsing

// ----------------------------------------------------------------- messages

using namespace zarv::tools;

namespace {

CString AtLine(UINT line) { return ZarvLoadToolString(kAtLine) + " " + QuvFormat("%u", line); }

}  // namespace

CQuvError ZarvParseFailure(const CString& text) { return CQuvError(QUV_FAILURE, text.c_str()); }

CQuvError ZarvUnexpectedToken(const CString& token, UINT line, const CString& expected) {
  CString text = ZarvLoadToolString(kUnexpectedToken) + " " + token + " " + AtLine(line);
  return ZarvParseFailure(expected.empty() ? text + "." : text + ". " + expected);
}

CQuvError ZarvUnexpectedEndOfLine(UINT line, const CString& expected) {
  return ZarvParseFailure(ZarvLoadToolString(kUnexpectedEndOfLine) + " " + QuvFormat("%u", line) + ". " + expected);
}

CQuvError ZarvUnexpectedEndOfFile(UINT line) {
  return ZarvParseFailure(ZarvLoadToolString(kUnexpectedEndOfFile) + " " + QuvFormat("%u", line) + ".");
}

CQuvError ZarvUnexpectedEndif(UINT line) {
  return ZarvParseFailure(ZarvLoadToolString(kUnexpectedEndif) + " " + QuvFormat("%u", line) + ".");
}

// The code differs from the QUV_FAILURE of the parse errors, so a caller can tell the user's
// choice from a file that could not be read.
CQuvError ZarvImportAborted() { return CQuvError(QUV_ABORTED, "The user aborted the import."); }

// Each word and each "or" brings its own leading blank, so the text has none at its end. The
// closing period is left to the callers, because one of them still adds "or end of line". An empty
// list would give just "Expected".
CString ZarvExpectedOneOf(const std::vector<const char*>& words) {
  CString text = ZarvLoadToolString(kExpected);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += " " + ZarvLoadToolString(kOr);
    text += CString(" '") + words[i] + "'";
  }
  return text;
}

CQuvError ZarvExpectedKeyword(const CString& token, UINT line, const std::vector<const char*>& keywords) {
  return ZarvUnexpectedToken(token, line, ZarvExpectedOneOf(keywords) + ".");
}

CQuvError ZarvExpectedOperatorOrEndOfLine(const CString& token, UINT line, const std::vector<const char*>& operators) {
  return ZarvUnexpectedToken(token, line, ZarvExpectedOneOf(operators) + " " + ZarvLoadToolString(kOrEndOfLine) + ".");
}

CQuvError ZarvExpectedEnvironmentVariable(UINT line) {
  return ZarvUnexpectedEndOfLine(line, ZarvLoadToolString(kExpected) + " " + ZarvLoadToolString(kEnvironmentVariable) + ".");
}

CString ZarvFailedToImportFile(const CString& path) { return "Failed to import file " + path; }

CQuvError ZarvMarkLoadIncomplete(const CQuvProperty& fileKey, const CString& why) {
  // The key's attributes name the object the update is for.
  CQuvProperty update = fileKey;
  // The mark goes into a copy, so the caller's key is unchanged. An empty reason is written like
  // any other, since it is the value that says the file was read whole.
  update.AddProperty(CQuvProperty(g_cLoadIncomplete, why));
  return CQuvObjectReference(fileKey).Update(update, true);
}
