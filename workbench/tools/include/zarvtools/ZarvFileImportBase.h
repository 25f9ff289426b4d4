// The common base of the importers of the build tree's files. The files mark parts of their
// content as conditional: a plain IF names an environment variable, a comment "@CESYSGEN IF"
// names a CE module or component. The base keeps the conditions open at the parser's position and,
// in an import of the build kit itself (an ETK import), turns them into module, component and
// environment-variable objects tied to each other by Needs dependencies and to the content by
// Contains. In an import into a project or platform it creates no condition objects: it reports
// every operand as ignored, and the file object goes under the given parent.
//
// The base has no parser: each importer's parser calls it at IF, at each operand, at "||" and at
// ENDIF, and after it made a content object. The rest of a "@CESYSGEN" comment the base reads
// itself, for the parsers that meet one, by the syntax each of them gives.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "quvstore/QuvObjectReference.h"
#include "quvstore/QuvTool.h"
#include "quvutil/QuvTokenizer.h"

// What one importer accepts in the condition of a "@CESYSGEN" comment. After that word a comment
// holds IF and operands joined by operators, or ENDIF. The .bib, .reg and .def files agree on that
// shape but not on the words around it: each parser gives its own syntax, and so keeps exactly
// what it has always accepted and the messages it has always given.
struct ZarvConditionOperator {
  // A word ("OR") is matched ignoring case, a sign ("||") exactly.
  const char* spelling;
  // An or-operator sets m_orPending; any other operator only joins the operands.
  bool isOr;
};
struct ZarvConditionSyntax {
  // "@CESYSGEN" in any case, or only as written.
  bool introducerIgnoresCase = false;
  // ELSE ends the conditions of the innermost level and leaves the level for its ENDIF.
  bool acceptsElse = false;
  // A comment that ends right after "@CESYSGEN" is a plain comment; otherwise the line end is
  // an unexpected token.
  bool bareIntroducerIsComment = false;
  // Where an operand is due, a line end is taken as the operand; otherwise it is an error
  // ("Expected environment variable").
  bool lineEndIsAnOperand = false;
  // An ENDIF that closes nothing is reported as an unexpected token; otherwise as "Unexpected
  // ENDIF".
  bool unmatchedEndifIsUnexpectedToken = false;
  // An operand that is a switch of the build environment, never a module or component: it opens
  // its level and makes nothing, so what it guards stays with the conditions around it; null when
  // there is none.
  const char* environmentSwitch = nullptr;
  std::vector<ZarvConditionOperator> operators;
  // What the messages say was expected after "@CESYSGEN" and after an operand.
  std::vector<const char*> keywordsNamed;
  std::vector<const char*> operatorsNamed;
};

class CZarvFileImportBase : public CQuvTool {
 public:
  CZarvFileImportBase();
  ~CZarvFileImportBase() override;

  // Forgets every open condition; importers that add parse state of their own extend it and call
  // this first. Called at the start of every file.
  virtual void ResetMachineData();

  // Key of the object the file is imported into; empty for an ETK import.
  CQuvProperty m_importInto;
  // Key of the object that contains the file object when m_importInto is set.
  CQuvProperty m_fileParent;

 protected:
  // Each list holds, for every open level of its kind, a marker (an empty property) followed by
  // the keys of that level's conditions, oldest first.
  using ConditionList = std::vector<CQuvProperty>;
  enum ConditionKind { kModuleLevel = 0, kComponentLevel = 1, kEnvironmentLevel = 2 };

  bool IsEtkImport() const { return m_importInto.IsEmpty(); }

  // A condition line begins; its first operand opens the level.
  void BeginCondition();
  // One operand of a "@CESYSGEN IF" line: "CE_MODULES_" and a module name, or a module name, "_"
  // and a component name. Upper-cased in place.
  CQuvError ProcessConditionOperand(CString& operand);
  // One operand of a plain IF line.
  CQuvError CreateEnvironmentCondition(CString& name);
  CQuvError CreateModuleCondition(CString& name);
  CQuvError CreateComponentCondition(CString& name);
  // The module of the component just opened, containing it.
  CQuvError CreateComponentModule(CString& name);
  // Closes the innermost level; false when an ETK import has none open.
  bool EndCondition();
  // Ends the conditions of the innermost level but keeps the level open for its ENDIF.
  bool EndConditionKeepMarker();

  // Relates the object to every open condition of the list, oldest first (or newest first). Over
  // Dependencies the object is first given its Needs dependency object, which the conditions then
  // hold; over any other relationship the conditions hold the object itself. textId names the
  // relation in a failure: 17 Dependencies, 18 Contains.
  CQuvError RelateToConditions(UINT textId, const CQuvProperty& relationshipKey, ConditionList& conditions,
                               CQuvObjectReference& object, const CString& className);
  CQuvError RelateToConditionsFromNewest(UINT textId, const CQuvProperty& relationshipKey, ConditionList& conditions,
                                         CQuvObjectReference& object, const CString& className);

  void PushConditionMarker(ConditionList& conditions);
  // Drops the keys of the innermost level and keeps its marker; ends an "||" run.
  void TrimConditionLevel(ConditionList& conditions);
  // Drops the innermost level with its marker; ends an "||" run.
  void PopConditionLevel(ConditionList& conditions);

  // ---- the condition of a "@CESYSGEN" comment, read by the syntax the parser gives
  // Where the reading of a condition stands: the keyword after "@CESYSGEN" is due, an operand,
  // or an operator or the line end.
  enum class ConditionStep { kKeyword, kOperand, kAfterOperand };
  enum class ConditionOutcome {
    kGoesOn,        // the condition wants more tokens
    kNoCondition,   // the comment ended after "@CESYSGEN"
    kConditionRead, // an IF line ended with its line end
    kLevelClosed,   // ENDIF (or ELSE) was read; the rest of the line is the parser's
  };

  bool IsConditionIntroducer(const ZarvConditionSyntax& syntax, const CString& token) const;
  // One token after "@CESYSGEN" (the parser leaves out blanks and tabs; lineEnd tells that the
  // token ends the line). step starts at kKeyword for each comment and is kept by the parser
  // while the outcome is kGoesOn.
  CQuvError ReadCondition(const ZarvConditionSyntax& syntax, ConditionStep& step, const CString& token, bool lineEnd,
                          UINT line, ConditionOutcome& outcome);

  // ---- what the importers share

  // Puts a content object (a .bib entry, a .reg key or value, a function) into the open
  // conditions that decide it, newest first: the component conditions when the list holds more
  // than a marker; otherwise, without withEnvironment (.reg and .def entries), the module
  // conditions, which hold a .def file's own module without a level; with withEnvironment (.bib
  // entries), the module conditions when that list holds more than a marker, else the
  // environment-variable conditions.
  CQuvError RelateToContentConditions(CQuvObjectReference& object, const CString& className, bool withEnvironment);
  // "Sources": a list holding the importer's tool name, which every object it makes carries. Made
  // once per importer; AddSources adds that very child, which every object's properties then hold
  // rather than a copy of their own.
  const CQuvProperty& SourcesProperty();
  void AddSources(CQuvProperty& properties);
  // A property that the objects made one after another hold alike, such as their class or the
  // file they come from: their properties share one child rather than each a copy of its text.
  class SharedChild {
   public:
    // Adds {name = value} to properties, as AddProperty would; the child is made anew when it
    // differs from each of the few added last.
    void AddTo(CQuvProperty& properties, const CString& name, const CString& value);

   private:
    // Lists of one child each: a few values that take turns (the types of a key's values, the
    // attributes of a file's entries) each keep a child of their own. The one added last is looked
    // at first, and a new one takes the place of the oldest made.
    std::array<CQuvProperty, 4> m_holders;
    std::size_t m_last = 0;
    std::size_t m_next = 0;
  };
  // The object of the file being read, of the class: "Path" as given, "Represents File" 1 and
  // "Sources", under m_fileParent unless the import is an ETK import. fileKey is set as soon as
  // the object exists.
  CQuvError CreateFileObject(const CString& className, const CString& path, CQuvProperty& fileKey);

  // The job of an importer run as a tool of its own: the user picks files from the open-file
  // dialog (filter as the dialog takes it), each is imported in the dialog's order under the wait
  // cursor, and the first failure ends the job. Cancel is success.
  CQuvError ImportFilesChosenByUser(const CString& filter, const std::function<CQuvError(const CString&)>& importFile);

  // The token loop of a parser: before each token it asks whether the user aborted, after it
  // reports the tokenizer's progress. kEndOfData leaves the tail of the data (possibly "") in
  // token; kFailed sets error to the abort, or to the read failure chained under "Failed to read
  // token from" and the path (quoted when quotePath is set).
  enum TokenResult { kToken, kEndOfData, kFailed };
  TokenResult NextToken(CQuvFileTokenizer& tokenizer, const CString& path, bool quotePath, CString& token,
                        CQuvError& error);

  ConditionList m_environmentConditions;
  ConditionList m_moduleConditions;
  ConditionList m_componentConditions;
  bool m_newCondition = false;
  std::vector<int> m_conditionKinds;
  // Set at "||" between operands; holds until a level is closed or trimmed, or the reset.
  bool m_orPending = false;
  // Module conditions get no Needs from the module conditions already open (the .DEF importer).
  bool m_noModuleNeeds = false;

 private:
  CQuvProperty m_sources;  // a list of the one child "Sources"

  template <class Walk>
  CQuvError RelateAlong(UINT textId, const CQuvProperty& relationshipKey, Walk walk, CQuvObjectReference& object,
                        const CString& className);
  // In an import into a project or platform an operand makes no object: it is reported as
  // ignored, and the answer is true.
  bool ReportIfIgnored(UINT textId, const CString& operand);
  // The first operand of a condition line opens the line's level. Fails when too many conditions
  // are open already.
  CQuvError OpenLevelOnFirstOperand(int kind, ConditionList& conditions);
  // Creates (or merges into) a module, component or environment variable of that name, with more
  // properties, and puts it into its collection of the ETK catalogue; a failed relating names the
  // pair as "<one><-><other>" (made only then: most objects of an import relate without fail).
  CQuvError CreateCatalogueObject(const CString& className, const CString& name, std::initializer_list<CQuvProperty> more,
                                  const CQuvProperty& collection, const CString& one, const CString& other,
                                  CQuvObjectReference& object);
  CQuvError CreateModule(const CString& name, CQuvObjectReference& module);
};
