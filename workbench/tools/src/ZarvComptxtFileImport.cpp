// The component description file importer. A record names modules or components on its
// "Component:" line, describes them on the next and lists what they need on its "Requires:" line:
// lower-case names, "!" before the incompatible ones and "or" between alternatives.
#include "ZarvToolsInternal.h"
#include "quvstore/QuvClass.h"
#include "quvutil/QuvSysDir.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

namespace {

// A line feed must not pass as a separator: the names and requirements states test for separators
// first and would otherwise miss the end of the line.
bool IsSeparator(const CString& token) { return ZarvIsBlank(token) || ZarvIsChar(token, ','); }

bool IsOr(const CString& entry) { return plat::equalsIgnoreCase(entry, "OR"); }

// Builds the class and name pair that identifies a catalogue item, the same two properties the
// CESYSGEN.BAT import creates its items with.
CQuvProperty NamedKey(const CString& className, const CString& name) {
  CQuvProperty key;
  key.AddProperty(CQuvProperty(g_cClassName, className));
  key.AddProperty(CQuvProperty(g_cName, name));
  return key;
}

}  // namespace

// A state machine fed one token at a time by ProcessFile. A record takes it from the names line
// through the description line and the requirements line to the rest of the record, whose end
// writes the dependencies and returns it to the start.
struct CZarvComptxtFileImport::Parser {
  enum State {
    kBetweenRecords = 0,
    kNames = 1,
    kDescription = 2,
    kRequirements = 3,
    kRestOfRequirements = 4,
    kRestOfRecord = 5,
  };

  explicit Parser(CZarvComptxtFileImport& owner) : importer(owner) {}

  CZarvComptxtFileImport& importer;
  int state = kBetweenRecords;
  // Neither list is emptied at the end of a record: the next "Component:" empties the names, the
  // next "Requires:" the requirements.
  CStringList names;
  CStringList requirements;
  CString description;

  CQuvError Dispatch(const CString& token, const CString& previous);
};

CQuvError CZarvComptxtFileImport::Parser::Dispatch(const CString& token, const CString& previous) {
  const bool lf = ZarvIsChar(token, '\n');
  switch (state) {
    case kBetweenRecords:
      // A label is recognised only at its colon, by the token directly before it, so the word
      // "Component" alone does not open a record.
      if (ZarvIsChar(token, ':') && previous == "Component") {
        names.clear();
        state = kNames;
      }
      break;

    case kNames:
      if (IsSeparator(token)) break;
      if (lf)
        state = kDescription;
      else
        names.push_back(token);
      break;

    case kDescription:
      if (ZarvIsChar(token, ':')) {
        // The label itself has been appended by now, so clearing at the colon removes it: "Desc:
        // Some text" leaves " Some text", trimmed at the line's end. Other colons are left out of
        // the text.
        if (previous == "Desc") description.clear();
      } else if (lf) {
        description = ZarvTrim(description);  // read, not kept
        state = kRequirements;
      } else {
        description += token;
      }
      break;

    case kRequirements:
      // "Requires" has to be skipped before the capital letter test below, which would take it for
      // prose and end the list. Parentheses are dropped, so grouping has no effect.
      if (IsSeparator(token) || token == "Requires" || ZarvIsChar(token, '(') || ZarvIsChar(token, ')')) break;
      if (ZarvIsChar(token, ':')) {
        if (previous == "Requires") requirements.clear();
      } else if (lf) {
        state = kRestOfRecord;
      } else if ((token[0] >= 'A' && token[0] <= 'Z') || token[0] == '[') {
        state = kRestOfRequirements;  // a word of prose ends the list
      } else {
        // Exclamation marks and "or" words are stored as entries of their own; CreateDependencies
        // gives them their meaning later, relying on their order.
        requirements.push_back(token);
      }
      break;

    case kRestOfRequirements:
      if (lf) state = kRestOfRecord;
      break;

    case kRestOfRecord:
      // An empty line shows as two line feeds in a row. If the next record follows without one,
      // its "Component" token ends this record, and the colon after it still opens the new one
      // because it arrives as previous.
      if ((lf && ZarvIsChar(previous, '\n')) || token == "Component") {
        // Each name on the "Component:" line gets the full list of requirements.
        for (CString& name : names)
          if (CQuvError error = importer.CreateDependencies(name, requirements); error.IsError()) return error;
        state = kBetweenRecords;
      }
      break;
  }
  return CQuvError();
}

CZarvComptxtFileImport::CZarvComptxtFileImport() = default;

CZarvComptxtFileImport::~CZarvComptxtFileImport() { Join(); }

CString CZarvComptxtFileImport::GetClassNameA() { return g_cCZarvComptxtFileImport; }

CString CZarvComptxtFileImport::GetToolName() { return ZarvLoadToolString(kLoadComptxt); }

void CZarvComptxtFileImport::ResetMachineData() {}

CQuvError CZarvComptxtFileImport::DoToolAction() {
  CQuvError error = ProcessFile(CString());
  if (!error.IsError()) return error;
  error.PrependMsg("Failed to import comp.txt file." + QuvErrorMsgOnError(error, " " + QuvErrorWas() + " "));
  return error;
}

// The path argument is not used: the file is a fixed one in the program's own directory, which is
// why DoToolAction can pass an empty string.
CQuvError CZarvComptxtFileImport::ProcessFile(const CString&) {
  CString path;
  if (CQuvError error = QuvGetExeDirectory(path); error.IsError()) return error;
  path += "ZARVCOMP.TXT";
  ReportPercentComplete(path, 0);
  CQuvFileTokenizer tokenizer;
  if (CQuvError error = tokenizer.Create(path, 0, " \n\r\t:,!()"); error.IsError()) return error;
  ResetMachineData();

  Parser parser(*this);
  CString token, previous;
  for (;;) {
    CQuvError error;
    // Must run before NextToken overwrites token. Carriage returns are passed over, so CR LF CR LF
    // reaches Dispatch as a line feed whose previous token is a line feed, the sign of an empty
    // line.
    if (!ZarvIsChar(token, '\r')) previous = token;
    TokenResult read = NextToken(tokenizer, path, true, token, error);
    if (read == kFailed) return error;
    if (read == kEndOfData) {
      // A record ends with an empty line: the last one must be followed by one.
      if (parser.state != Parser::kBetweenRecords) return ZarvUnexpectedEndOfFile(tokenizer.GetCurrentLine());
      break;
    }
    if (ZarvIsChar(token, '\r')) continue;
    if ((error = parser.Dispatch(token, previous)).IsError()) return error;
  }
  ReportPercentComplete(100);
  return CQuvError();
}

// Failure also means that no item of that name exists; the callers take it as a reason to skip the
// name, not as an error to report.
CQuvError CZarvComptxtFileImport::GetObjectKey(CString& name, CQuvProperty& keyOut) {
  CQuvObjectDatabase* database = Database();
  if (!database) return QUV_FAILURE;
  // A component wins over a module of the same name.
  for (const CZarvName* className : {&g_cCZarvCeComponent, &g_cCZarvCeModule}) {
    CQuvProperty key = NamedKey(*className, name);
    if (database->ObjectExists(key)) return database->CleanObjectKey(key, keyOut);
  }
  return QUV_FAILURE;
}

// Makes one dependency object per known requirement and hangs it under the owner. From the entries
// gwe, !, foo, bar it makes a need for gwe and incompatibilities with foo and bar.
CQuvError CZarvComptxtFileImport::CreateDependencies(CString& name, CStringList& requirements) {
  CQuvProperty owner;
  if (GetObjectKey(name, owner).IsError()) return CQuvError();  // not in the catalogue: nothing to say
  bool incompatible = false;
  for (auto entry = requirements.begin(); entry != requirements.end(); ++entry) {
    if (*entry == "!") {
      incompatible = true;  // for the rest of the list
      continue;
    }
    // Looking one entry ahead keeps the first alternative from being stored as a plain need. In a,
    // b, or, c the a already has its own dependency when b is found to start the alternatives.
    if (auto next = std::next(entry); next != requirements.end() && IsOr(*next))
      return CreateComplexDependencies(owner, requirements, entry);  // takes every remaining entry
    CQuvProperty required;
    if (GetObjectKey(*entry, required).IsError()) continue;
    CQuvProperty properties;
    properties.AddProperty(CQuvProperty(g_cClassName, g_cCZarvDependency.str()));
    properties.AddProperty(CQuvProperty(g_cDependencyType, incompatible ? g_cImcompatibleWith.str() : g_cNeeds.str()));
    // The key is stored under this name because CheckDependents reads the target from it; a
    // dependency without it is passed over there.
    required.SetName(g_cReferenceKey);
    properties.AddProperty(required);
    AddSources(properties);
    CQuvObjectReference dependency(Database());
    if (CQuvError error = dependency.Create(properties, true, false); error.IsError())
      return QuvChainError(error, ZarvLoadToolString(kFailedToCreateObject) + " " + g_cCZarvDependency);
    // The relationship needs an object that exists, so Create comes first. CheckDependents finds
    // dependencies only through this link from the owner.
    if (CQuvError error = dependency.AddParent(owner, g_cDependenciesRelationshipKey); error.IsError())
      return QuvChainError(error, ZarvLoadToolString(kFailedToCreateRelationship));
  }
  return CQuvError();
}

// The entry at position becomes the left side and all known names after it the right side: b, or,
// c, or, d gives left b and right c and d. An unknown left name creates nothing and is no error.
CQuvError CZarvComptxtFileImport::CreateComplexDependencies(CQuvProperty& ownerKey, CStringList& requirements,
                                                            CStringList::iterator position) {
  CQuvProperty leftKey;
  if (GetObjectKey(*position, leftKey).IsError()) return CQuvError();
  CQuvProperty left(g_cLeft, leftKey);
  CQuvProperty right(g_cRight);
  right.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (auto entry = std::next(position); entry != requirements.end(); ++entry) {
    CQuvProperty key;
    if (IsOr(*entry) || GetObjectKey(*entry, key).IsError()) continue;
    right.AddProperty(key);
  }
  // With no known name on the right there is no alternative to record, so the left name does not
  // become a plain need either.
  if (right.GetCount() == 0) return CQuvError();
  CQuvProperty properties;
  properties.AddProperty(CQuvProperty(g_cClassName, g_cCZarvComplexDependency.str()));
  properties.AddProperty(CQuvProperty(g_cDependencyType, g_cNeeds.str()));
  properties.AddProperty(left);
  properties.AddProperty(right);
  AddSources(properties);
  CQuvObjectReference dependency(Database());
  if (CQuvError error = dependency.Create(properties, true, false); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailedToCreateObject) + " " + g_cCZarvComplexDependency);
  if (CQuvError error = dependency.AddParent(ownerKey, g_cDependenciesRelationshipKey); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailedToCreateRelationship));
  return CQuvError();
}
