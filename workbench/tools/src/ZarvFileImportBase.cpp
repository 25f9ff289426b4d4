// The importers' conditions: open levels, the catalogue objects they name and their Needs.
#include "zarvtools/ZarvFileImportBase.h"

#include <algorithm>
#include <typeinfo>

#include "ZarvToolsInternal.h"
#include "quvstore/QuvClass.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvToolsUserInterface.h"

using namespace zarv::tools;

namespace {

const CString kModulePrefix = "CE_MODULES_";

// Each condition opened needs every one open of its kind: the open ones are bounded, so that a
// file of endless nesting cannot make the relations grow without end.
constexpr std::size_t kMaxOpenConditions = 256;

// An empty property in a condition list is no condition but the start of a level. In [marker, A,
// B, marker, C] the outer level holds A and B and the inner one C.
bool IsMarker(const CQuvProperty& entry) { return entry.IsEmpty(); }

bool IsDependencies(const CQuvProperty& relationshipKey) {
  return plat::equalsIgnoreCase(relationshipKey.GetString(g_cRelationshipName), "DEPENDENCIES");
}

// Entries of a list that count as open: a list holding only a marker does not count.
bool HoldsConditions(const std::vector<CQuvProperty>& conditions) { return conditions.size() > 1; }

}  // namespace

CZarvFileImportBase::CZarvFileImportBase() = default;

CZarvFileImportBase::~CZarvFileImportBase() = default;

// Forgets the levels and conditions of the file before. The cached sources property stays, since
// it depends on the tool's name and not on the file.
void CZarvFileImportBase::ResetMachineData() {
  m_environmentConditions.clear();
  m_moduleConditions.clear();
  m_componentConditions.clear();
  m_conditionKinds.clear();
  m_orPending = false;
}

// Built on the first call and reused. It is wrapped in a holder because AddChildOf takes a parent
// and an index: the sources are child 0 of m_sources.
const CQuvProperty& CZarvFileImportBase::SourcesProperty() {
  if (m_sources.GetType() == QUV_PROPERTY_TYPE_NULL) {
    CQuvProperty sources(g_cSources);
    sources.AddProperty(CQuvProperty(CString(), GetToolName()));
    CQuvProperty holder;
    holder.AddProperty(std::move(sources));
    m_sources = std::move(holder);
  }
  return *m_sources.GetChildForReading(0);
}

void CZarvFileImportBase::AddSources(CQuvProperty& properties) {
  // Called for its effect only: m_sources must have been built before its child 0 can be added.
  SourcesProperty();
  properties.AddChildOf(m_sources, 0);
}

// A small cache of name and value pairs, so that the same property is not built anew for each
// object. The slot used last is tried first, then all slots are searched, and only then is one
// refilled. Whichever way is taken, m_last ends on the slot that is added.
void CZarvFileImportBase::SharedChild::AddTo(CQuvProperty& properties, const CString& name, const CString& value) {
  const auto holds = [&](const CQuvProperty& holder) {
    const CQuvProperty* child = holder.GetChildForReading(0);
    // A slot that has not been filled yet may have no child, so the pointer is tested before the
    // name, the type and the text.
    return child && child->GetName() == name && child->GetType() == QUV_PROPERTY_TYPE_STRING &&
           child->GetStringRef() == value;
  };
  if (!holds(m_holders[m_last])) {
    const auto found = std::find_if(m_holders.begin(), m_holders.end(), holds);
    if (found != m_holders.end()) {
      m_last = static_cast<std::size_t>(found - m_holders.begin());
    } else {
      m_last = m_next;
      // Slots are refilled in turn, whatever their use: after the last one the remainder brings
      // m_next back to 0, and the oldest entry is replaced first.
      m_next = (m_next + 1) % m_holders.size();
      CQuvProperty holder;
      holder.AddProperty(CQuvProperty(name, value));
      m_holders[m_last] = std::move(holder);
    }
  }
  properties.AddChildOf(m_holders[m_last], 0);
}

CQuvError CZarvFileImportBase::CreateFileObject(const CString& className, const CString& path, CQuvProperty& fileKey) {
  CQuvProperty properties;
  properties.AddProperty(CQuvProperty(g_cClassName, className));
  properties.AddProperty(CQuvProperty(g_cPath, path));
  properties.AddProperty(CQuvProperty(g_cRepresentsFile, 1));
  AddSources(properties);
  CQuvObjectReference file(Database());
  if (CQuvError error = file.Create(std::move(properties), true, false); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailedToCreateObject) + " " + className + " " + path);
  // The key is handed out before the parent is added, so the caller has it even when that last
  // step fails. When the creation itself fails, fileKey is left as it was.
  fileKey = file.GetObjectKey();
  // In an ETK import the file object gets no parent here; otherwise it is put under m_fileParent.
  if (IsEtkImport()) return CQuvError();
  return file.AddParent(m_fileParent, g_cContainsRelationshipKey);
}

// Conditions take effect only within an ETK import. In any other run this returns true and the
// caller leaves with success, having created nothing; the message is put together only if someone
// listens.
bool CZarvFileImportBase::ReportIfIgnored(UINT textId, const CString& operand) {
  if (IsEtkImport()) return false;
  if (ReportsAreHeard())
    ReportMessage(QuvFormat("%s: %s - %s", GetToolName().c_str(), ZarvLoadToolString(textId).c_str(), operand.c_str()));
  return true;
}

// Opens the level that BeginCondition announced, once its first operand has shown which of the
// three lists it belongs to. Further operands of the same condition find m_newCondition cleared
// and join that level, so "IF CE_MODULES_A || CE_MODULES_B" adds one marker, then A and B.
CQuvError CZarvFileImportBase::OpenLevelOnFirstOperand(int kind, ConditionList& conditions) {
  // The 2 makes room for one marker and one condition. Markers count too: with 254 entries in the
  // three lists the sum is 256 and passes, with 255 it is 257 and the operand is refused before
  // anything is changed.
  if (m_environmentConditions.size() + m_moduleConditions.size() + m_componentConditions.size() + 2 >
      kMaxOpenConditions)
    return CQuvError(QUV_FAILURE, QuvFormat("%s.", ZarvLoadToolString(kTooManyConditions).c_str()).c_str());
  if (!m_newCondition) return CQuvError();
  m_newCondition = false;
  // The kinds form a stack parallel to the markers, from which ENDIF and ELSE learn which list to
  // cut back.
  m_conditionKinds.push_back(kind);
  PushConditionMarker(conditions);
  return CQuvError();
}

// ----------------------------------------------------------------- levels

void CZarvFileImportBase::BeginCondition() { m_newCondition = true; }

// The new entry is a default property, which IsMarker recognises by its being empty.
void CZarvFileImportBase::PushConditionMarker(ConditionList& conditions) {
  if (IsEtkImport()) conditions.emplace_back();
}

// Drops the conditions of the innermost level but leaves its marker, so the level is still open:
// [A, marker, B, C] becomes [A, marker].
void CZarvFileImportBase::TrimConditionLevel(ConditionList& conditions) {
  if (IsEtkImport())
    while (!conditions.empty() && !IsMarker(conditions.back())) conditions.pop_back();
  m_orPending = false;
}

// Drops the innermost level together with its marker: [A, marker, B, C] becomes [A]. A list
// without a marker would be emptied entirely, which is why EndCondition first makes sure that a
// level is open.
void CZarvFileImportBase::PopConditionLevel(ConditionList& conditions) {
  if (IsEtkImport()) {
    while (!conditions.empty()) {
      bool marker = IsMarker(conditions.back());
      conditions.pop_back();
      if (marker) break;
    }
  }
  m_orPending = false;
}

// Closes the innermost level of whatever kind it is. Outside an ETK import no levels are tracked,
// so every ENDIF is accepted there.
bool CZarvFileImportBase::EndCondition() {
  if (!IsEtkImport()) return true;
  // False tells ReadCondition that this ENDIF has no IF. Conditions that were opened without a
  // level, like the module of a .def file, are not touched.
  if (m_conditionKinds.empty()) return false;
  int kind = m_conditionKinds.back();
  m_conditionKinds.pop_back();
  PopConditionLevel(kind == kModuleLevel      ? m_moduleConditions
                    : kind == kComponentLevel ? m_componentConditions
                                              : m_environmentConditions);
  return true;
}

// Serves ELSE: the conditions of the IF no longer hold, but the level goes on. The kind is read
// and not popped, so that the ENDIF still to come finds it. After the ELSE of a single component
// level, the content that follows goes to the open modules.
bool CZarvFileImportBase::EndConditionKeepMarker() {
  if (!IsEtkImport()) return true;
  if (m_conditionKinds.empty()) return false;
  int kind = m_conditionKinds.back();
  TrimConditionLevel(kind == kModuleLevel      ? m_moduleConditions
                     : kind == kComponentLevel ? m_componentConditions
                                               : m_environmentConditions);
  return true;
}

// ----------------------------------------------------------------- operands

bool CZarvFileImportBase::IsConditionIntroducer(const ZarvConditionSyntax& syntax, const CString& token) const {
  // The spelling must match exactly unless the syntax of the file type says otherwise.
  return syntax.introducerIgnoresCase ? plat::equalsIgnoreCase(token, "@CESYSGEN") : token == "@CESYSGEN";
}

// Takes one token per call; the caller keeps the step between calls and looks at the outcome. For
// "IF GWES_MSG && GWES_WND" the step goes from keyword to operand to after-operand, back to
// operand at "&&" and on again, and the line end yields kConditionRead. Until then the outcome is
// kGoesOn.
CQuvError CZarvFileImportBase::ReadCondition(const ZarvConditionSyntax& syntax, ConditionStep& step, const CString& token,
                                             bool lineEnd, UINT line, ConditionOutcome& outcome) {
  outcome = ConditionOutcome::kGoesOn;
  switch (step) {
    case ConditionStep::kKeyword:
      if (lineEnd && syntax.bareIntroducerIsComment) {
        outcome = ConditionOutcome::kNoCondition;
      } else if (plat::equalsIgnoreCase(token, "IF")) {
        // Only announces a level. It cannot be opened yet, because its kind depends on the first
        // operand.
        BeginCondition();
        step = ConditionStep::kOperand;
      } else if (plat::equalsIgnoreCase(token, "ENDIF")) {
        if (!EndCondition())
          return syntax.unmatchedEndifIsUnexpectedToken ? ZarvUnexpectedToken(token, line) : ZarvUnexpectedEndif(line);
        // Given on the keyword itself, so the rest of the line is still unread and left to the
        // caller.
        outcome = ConditionOutcome::kLevelClosed;
      } else if (syntax.acceptsElse && plat::equalsIgnoreCase(token, "ELSE")) {
        (void)EndConditionKeepMarker();
        outcome = ConditionOutcome::kLevelClosed;
      } else {
        return ZarvExpectedKeyword(token, line, syntax.keywordsNamed);
      }
      return CQuvError();

    case ConditionStep::kOperand: {
      // Where the syntax takes a line end as an operand, it is passed on, and
      // ProcessConditionOperand refuses it in an ETK import for want of an underscore.
      if (lineEnd && !syntax.lineEndIsAnOperand) return ZarvExpectedEnvironmentVariable(line);
      // A copy, because the operand is turned to upper case in place.
      CString operand = token;
      // The switch opens a level that holds a marker and no condition. Its ENDIF thus has
      // something to close, while the content inside keeps the containers it had.
      CQuvError error = syntax.environmentSwitch && token == syntax.environmentSwitch
                            ? OpenLevelOnFirstOperand(kEnvironmentLevel, m_environmentConditions)
                            : ProcessConditionOperand(operand);
      if (error.IsError()) return error;
      step = ConditionStep::kAfterOperand;
      return CQuvError();
    }

    case ConditionStep::kAfterOperand:
      if (lineEnd) {
        outcome = ConditionOutcome::kConditionRead;
        return CQuvError();
      }
      for (const ZarvConditionOperator& op : syntax.operators) {
        // Operators that begin with a capital letter are words and match in any case, so "or"
        // passes for "OR"; signs such as "||" must match exactly.
        const bool word = op.spelling[0] >= 'A' && op.spelling[0] <= 'Z';
        if (word ? plat::equalsIgnoreCase(token, op.spelling) : token == op.spelling) {
          // Stays set beyond the next operand, until a level is trimmed or popped or the data is
          // reset.
          if (op.isOr) m_orPending = true;
          step = ConditionStep::kOperand;
          return CQuvError();
        }
      }
      return ZarvExpectedOperatorOrEndOfLine(token, line, syntax.operatorsNamed);
  }
  return CQuvError();
}

// "CE_MODULES_GWES" opens the module GWES. "GWES_MSG_QUEUE" is split at its first underscore only:
// it opens the component MSG_QUEUE and puts it into the module GWES, which does not become an open
// condition itself.
CQuvError CZarvFileImportBase::ProcessConditionOperand(CString& operand) {
  operand = plat::upperAscii(operand);
  // Stands before the checks on the form, so outside an ETK import a malformed operand is reported
  // as ignored and is no error.
  if (ReportIfIgnored(kIgnoringModuleOrComponent, operand)) return CQuvError();
  // This test has to come before the split, which would make a module CE and a component
  // MODULES_GWES out of "CE_MODULES_GWES".
  if (operand.compare(0, kModulePrefix.size(), kModulePrefix) == 0) {
    CString module = operand.substr(kModulePrefix.size());
    return CreateModuleCondition(module);
  }
  std::size_t underscore = operand.find('_');
  if (underscore == CString::npos)
    return CQuvError(QUV_FAILURE, (ZarvLoadToolString(kExpectedUnderscore) + ".").c_str());
  CString component = operand.substr(underscore + 1);
  // The component goes first: CreateComponentModule takes the newest open component as the one to
  // put into the module.
  if (CQuvError error = CreateComponentCondition(component); error.IsError()) return error;
  CString module = operand.substr(0, underscore);
  return CreateComponentModule(module);
}

// Creates an object and puts it into the collection that lists its kind. The names one and other
// serve only the error text. If the second step fails, the object has already been created.
CQuvError CZarvFileImportBase::CreateCatalogueObject(const CString& className, const CString& name,
                                                     std::initializer_list<CQuvProperty> more,
                                                     const CQuvProperty& collection, const CString& one,
                                                     const CString& other, CQuvObjectReference& object) {
  CQuvProperty properties;
  properties.AddProperty(CQuvProperty(g_cClassName, className));
  properties.AddProperty(CQuvProperty(g_cName, name));
  for (const CQuvProperty& property : more) properties.AddProperty(property);
  AddSources(properties);
  if (CQuvError error = object.Create(std::move(properties), true, false); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailedToCreateObject) + " " + className + " " + name);
  if (CQuvError error = object.AddParent(collection, g_cContainsRelationshipKey); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailedToCreateRelationship) + " " + one + "<->" + other);
  return CQuvError();
}

CQuvError CZarvFileImportBase::CreateModule(const CString& name, CQuvObjectReference& module) {
  return CreateCatalogueObject(g_cCZarvCeModule, name, {}, g_cCeCeModulesKey, g_cCZarvCeModules, name, module);
}

CQuvError CZarvFileImportBase::CreateEnvironmentCondition(CString& name) {
  name = plat::upperAscii(name);
  if (ReportIfIgnored(kIgnoringEnvironmentVariable, name)) return CQuvError();
  if (CQuvError error = OpenLevelOnFirstOperand(kEnvironmentLevel, m_environmentConditions); error.IsError()) return error;
  CQuvObjectReference variable(Database());
  CQuvError error = CreateCatalogueObject(
      g_cCZarvEnvironmentVar, name, {CQuvProperty(g_cProjectName, CString("ETK")), CQuvProperty(g_cValue, CString("1"))},
      g_cCeEnvironmentVarsKey, g_cCZarvEnvironmentVar, g_cCZarvEnvironmentVars, variable);
  if (error.IsError()) return error;
  error = RelateToConditions(kDependencyRelationship, g_cDependenciesRelationshipKey, m_environmentConditions, variable,
                             g_cCZarvEnvironmentVar);
  if (error.IsError()) return error;
  // Added only after the relating above, which would otherwise make the variable need itself.
  m_environmentConditions.push_back(variable.GetObjectKey());
  return CQuvError();
}

CQuvError CZarvFileImportBase::CreateModuleCondition(CString& name) {
  name = plat::upperAscii(name);
  if (ReportIfIgnored(kIgnoringModule, name)) return CQuvError();
  // Must be worked out before the level is opened, since that clears m_newCondition and puts
  // kModuleLevel on top of the kinds.
  const bool inComponentLevel =
      m_newCondition && !m_conditionKinds.empty() && m_conditionKinds.back() == kComponentLevel;
  if (CQuvError error = OpenLevelOnFirstOperand(kModuleLevel, m_moduleConditions); error.IsError()) return error;
  CQuvObjectReference module(Database());
  CQuvError error = CreateModule(name, module);
  if (error.IsError()) return error;
  // The conditions already open receive a need for the new module: for "A && B", A needs B.
  // Alternatives joined by an OR do not need each other, so "A || B" makes no such relation.
  if (!m_orPending && !m_noModuleNeeds) {
    error = RelateToConditions(kDependencyRelationship, g_cDependenciesRelationshipKey, m_moduleConditions, module,
                               g_cCZarvCeModule);
    if (error.IsError()) return error;
  }
  // Independent of the needs: each open environment condition contains the module, also after an
  // OR or when m_noModuleNeeds is set.
  error = RelateToConditions(kContainsRelationship, g_cContainsRelationshipKey, m_environmentConditions, module,
                             g_cCZarvCeModule);
  if (error.IsError()) return error;
  if (inComponentLevel) {
    // A module level directly inside a component level: the components need the module, and
    // the module takes their place as the open condition.
    error = RelateToConditionsFromNewest(kDependencyRelationship, g_cDependenciesRelationshipKey,
                                         m_componentConditions, module, g_cCZarvCeModule);
    if (error.IsError()) return error;
    // With the components gone from the list, RelateToContentConditions falls through to the
    // module for the content that follows.
    TrimConditionLevel(m_componentConditions);
  }
  m_moduleConditions.push_back(module.GetObjectKey());
  return CQuvError();
}

CQuvError CZarvFileImportBase::CreateComponentCondition(CString& name) {
  name = plat::upperAscii(name);
  if (ReportIfIgnored(kIgnoringComponent, name)) return CQuvError();
  if (CQuvError error = OpenLevelOnFirstOperand(kComponentLevel, m_componentConditions); error.IsError()) return error;
  CQuvObjectReference component(Database());
  CQuvError error =
      CreateCatalogueObject(g_cCZarvCeComponent, name, {}, g_cCeCeComponentsKey, g_cCZarvCeComponents, name, component);
  if (error.IsError()) return error;
  // As with modules, components joined by an OR are alternatives and get no need for one another.
  if (!m_orPending) {
    error = RelateToConditions(kDependencyRelationship, g_cDependenciesRelationshipKey, m_componentConditions,
                               component, g_cCZarvCeComponent);
    if (error.IsError()) return error;
  }
  m_componentConditions.push_back(component.GetObjectKey());
  return CQuvError();
}

CQuvError CZarvFileImportBase::CreateComponentModule(CString& name) {
  name = plat::upperAscii(name);
  if (ReportIfIgnored(kIgnoringModule, name)) return CQuvError();
  CQuvObjectReference module(Database());
  CQuvError error = CreateModule(name, module);
  if (error.IsError()) return error;
  // The last entry has to be the component that CreateComponentCondition has just added; an empty
  // list or a marker means there is none to put into the module.
  if (m_componentConditions.empty() || IsMarker(m_componentConditions.back())) return QUV_FAILURE;
  error = module.AddChild(m_componentConditions.back(), g_cContainsRelationshipKey);
  if (error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailedToCreateRelationship) + " " + g_cCZarvCeModule + "(" + name +
                                    ")<->" + g_cCZarvCeComponent);
  return CQuvError();
}

// ----------------------------------------------------------------- relating to conditions

template <class Walk>
CQuvError CZarvFileImportBase::RelateAlong(UINT textId, const CQuvProperty& relationshipKey, Walk walk,
                                           CQuvObjectReference& object, const CString& className) {
  // With no condition open there is nothing to relate. In particular no Needs dependency is made
  // that no condition holds: the dependency check reaches dependencies only through the
  // conditions that need them, and one without a parent would stay in the database unreached.
  bool anyCondition = false;
  // A first pass that only looks for a real condition: it goes on over markers and stops at the
  // first entry that is none.
  walk([&](const CQuvProperty& condition) {
    anyCondition = !IsMarker(condition);
    return !anyCondition;
  });
  if (!anyCondition) return CQuvError();
  // Over Dependencies the conditions hold the object's Needs dependency, one object per needed
  // object that every condition needing it shares.
  CQuvObjectReference dependency(Database());
  CQuvObjectReference* child = &object;
  if (IsDependencies(relationshipKey)) {
    CQuvProperty properties;
    properties.AddProperty(CQuvProperty(g_cClassName, g_cCZarvDependency.str()));
    properties.AddProperty(CQuvProperty(g_cDependencyType, g_cNeeds.str()));
    // The key is copied because it is renamed to serve as the dependency's reference.
    CQuvProperty reference = object.GetObjectKey();
    reference.SetName(g_cReferenceKey);
    properties.AddProperty(reference);
    AddSources(properties);
    if (CQuvError error = dependency.Create(std::move(properties), true, false); error.IsError())
      return QuvChainError(error, ZarvLoadToolString(kFailedToCreateObject) + " " + g_cCZarvDependency);
    child = &dependency;
  }
  CQuvError error;
  // The second pass relates the object, or its dependency, to every condition of the list, those
  // of outer levels included. Returning true passes over a marker, and the first failure ends the
  // walk.
  walk([&](const CQuvProperty& condition) {
    if (IsMarker(condition)) return true;
    error = child->AddParent(condition, relationshipKey);
    if (!error.IsError()) return true;
    error = QuvChainError(error, ZarvLoadToolString(kFailedToCreateRelationship) + " " + ZarvLoadToolString(textId) +
                                     " 1:[" + condition.ToXml(0) + "] 2:[" + className + "]");
    return false;
  });
  return error;
}

// Walks from the oldest condition to the newest.
CQuvError CZarvFileImportBase::RelateToConditions(UINT textId, const CQuvProperty& relationshipKey,
                                                  ConditionList& conditions, CQuvObjectReference& object,
                                                  const CString& className) {
  return RelateAlong(
      textId, relationshipKey,
      [&](auto relate) {
        for (const CQuvProperty& condition : conditions)
          if (!relate(condition)) return;
      },
      object, className);
}

// The same relations as RelateToConditions, made from the newest condition to the oldest.
CQuvError CZarvFileImportBase::RelateToConditionsFromNewest(UINT textId, const CQuvProperty& relationshipKey,
                                                            ConditionList& conditions, CQuvObjectReference& object,
                                                            const CString& className) {
  return RelateAlong(
      textId, relationshipKey,
      [&](auto relate) {
        for (auto it = conditions.rbegin(); it != conditions.rend(); ++it)
          if (!relate(*it)) return;
      },
      object, className);
}

// Picks one list as the containers of an object: the components if some are open, else the
// modules, and the environment only if the caller allows it and the modules hold nothing. All
// conditions of that list contain the object, not just the innermost.
CQuvError CZarvFileImportBase::RelateToContentConditions(CQuvObjectReference& object, const CString& className,
                                                         bool withEnvironment) {
  ConditionList* conditions = &m_moduleConditions;
  if (HoldsConditions(m_componentConditions))
    conditions = &m_componentConditions;
  else if (withEnvironment && !HoldsConditions(m_moduleConditions))
    conditions = &m_environmentConditions;
  return RelateToConditionsFromNewest(kContainsRelationship, g_cContainsRelationshipKey, *conditions, object,
                                      className);
}

// ----------------------------------------------------------------- parsing

CQuvError CZarvFileImportBase::ImportFilesChosenByUser(const CString& filter,
                                                       const std::function<CQuvError(const CString&)>& importFile) {
  CStringList paths;
  // Closing the dialog without a choice counts as success.
  if (!ZarvGetToolsUserInterface().GetOpenFileNames(
          filter, OFN_READONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_SHAREAWARE, paths))
    return CQuvError();
  CZarvWaitCursor waitCursor;
  // The first file that fails ends the run; what the files before it brought in stays.
  for (const CString& path : paths)
    if (CQuvError error = importFile(path); error.IsError()) return QuvChainError(error, ZarvFailedToImportFile(path));
  return CQuvError();
}

// The abort is checked before each read, so a long file can be stopped between any two tokens. The
// end of the data is a result of its own and leaves the error unset.
CZarvFileImportBase::TokenResult CZarvFileImportBase::NextToken(CQuvFileTokenizer& tokenizer, const CString& path,
                                                                bool quotePath, CString& token, CQuvError& error) {
  if (Aborted()) {
    error = ZarvImportAborted();
    return kFailed;
  }
  // The importers' own tokenizers are read without the error that GetNextToken makes of the end.
  if (typeid(tokenizer) == typeid(CQuvFileTokenizer)) {
    // At the end the token may still hold a last word, which the .def importer dispatches before
    // it stops.
    if (!tokenizer.ReadToken(token)) return kEndOfData;
  } else if (CQuvError read = tokenizer.GetNextToken(token); read == QUV_END_OF_DATA) {
    return kEndOfData;
  } else if (read.IsError()) {
    error = QuvChainError(read, ZarvLoadToolString(kFailedToReadTokenFrom) + " " + (quotePath ? ZarvQuoted(path) : path));
    return kFailed;
  }
  // Asked after every token: the share read is worked out only for someone to hear it.
  if (ReportsAreHeard()) ReportPercentComplete(tokenizer.GetPercentComplete());
  return kToken;
}
