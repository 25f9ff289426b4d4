// The importers' conditions: which catalogue objects the operands make, which Needs the open
// levels give them, and which conditions contain the content, driven by scripts of the calls a
// parser makes.
#include <sstream>

#include "ZarvToolsInternal.h"
#include "tools_test_support.h"
#include "zarvtools/ZarvFileImportBase.h"

namespace {

// Runs the calls of a parser from a script, one step a word:
//   IF  ENDIF  ELSE  ||     BeginCondition, EndCondition, EndConditionKeepMarker, the or-operator
//   @X                      ProcessConditionOperand(X)
//   $X                      CreateEnvironmentCondition(X)
//   +x                      a function x made and put into the open conditions as a .bib entry is
//   *x                      the same as a .reg or .def entry is: never into environment variables
class ProbeImport : public CZarvFileImportBase {
 public:
  // Called in this destructor because the overrides below still exist here; by the time a base
  // destructor runs, they are gone.
  ~ProbeImport() override { Join(); }
  CString GetClassNameA() override { return "CZarvProbeImport"; }
  // Appears in two places the tests check: as the prefix of messages to the listener and as the
  // entry in the Sources of the objects made.
  CString GetToolName() override { return "Probe"; }

  // Stops at the first step that fails. Open conditions belong to the probe and not to the call,
  // so a later script goes on at the level where the one before ended; several tests rely on that.
  CQuvError Run(const std::string& script) {
    std::istringstream steps(script);
    std::string step;
    while (steps >> step) {
      // The step without its first character, which is the operand or name for the steps with a
      // prefix. The word steps do not use it.
      CString rest = step.substr(1);
      CQuvError error;
      if (step == "IF") {
        BeginCondition();
      } else if (step == "ENDIF") {
        // EndCondition only returns false when there is nothing to close; turning that into an
        // error lets a script show it.
        if (!EndCondition()) return CQuvError(QUV_FAILURE, "no level open");
      } else if (step == "ELSE") {
        if (!EndConditionKeepMarker()) return CQuvError(QUV_FAILURE, "no level open");
      } else if (step == "||") {
        // Only sets the flag. It takes effect at the next operand step, which then counts as an
        // alternative to the one before it.
        m_orPending = true;
      } else if (step[0] == '@') {
        error = ProcessConditionOperand(rest);
      } else if (step[0] == '$') {
        error = CreateEnvironmentCondition(rest);
      } else if (step[0] == '+' || step[0] == '*') {
        CQuvObjectReference function;
        error = function.Create(List({CQuvProperty(g_cClassName, g_cCZarvFunction.str()), CQuvProperty(g_cName, rest),
                                      SourcesProperty()}),
                                true, false);
        // The last argument separates the two kinds of content: true for "+" lets the function
        // into open environment variables, while false for "*" lets it into a module that was
        // opened without a level.
        if (!error.IsError()) error = RelateToContentConditions(function, g_cCZarvFunction, step[0] == '+');
      }
      if (error.IsError()) return error;
    }
    return CQuvError();
  }
  using CZarvFileImportBase::m_noModuleNeeds;
  using CZarvFileImportBase::NextToken;
  using CZarvFileImportBase::TokenResult;
  using CZarvFileImportBase::kToken;
  using CZarvFileImportBase::kEndOfData;
  using CZarvFileImportBase::kFailed;
};

// A tokenizer of a class of its own, whose third read fails.
class FailingTokenizer : public CQuvFileTokenizer {
 public:
  // Overrides the read to show that the loop goes through the virtual function for a derived
  // class. The first two reads are those of the base.
  CQuvError GetNextToken(CString& token) override {
    if (++m_reads == 3) return CQuvError(QUV_FAILURE, "The disk went away.");
    return CQuvFileTokenizer::GetNextToken(token);
  }

 private:
  // Counts reads over the life of the object; opening a file does not reset it.
  int m_reads = 0;
};

// The listener is declared before the probe and is therefore destroyed after it, so the probe's
// pointer to it stays valid to the end.
class ImportBaseTest : public ToolsTest {
 protected:
  RecordingToolListener listener;
  ProbeImport probe;
  void SetUp() override {
    ToolsTest::SetUp();
    // Runs after the base has set up, so the probe starts with the database in place.
    probe.Create(&listener);
  }
};

// The catalogue is the complete expected result in sorted order. An object without any relation
// stands on a line of its own, such as "MODULE A".
struct ConditionCase {
  const char* name;
  const char* script;
  std::vector<std::string> catalogue;
};

// An operand CE_MODULES_ALPHA stands for the module ALPHA, and BETA_GAMMA for the component GAMMA
// inside the module BETA. Content goes into the conditions open when it is met: in "IF
// @CE_MODULES_A IF @CE_MODULES_B +x ENDIF +y ENDIF", x lands in both modules and y only in A,
// because the inner ENDIF has closed B.
TEST_F(ImportBaseTest, OperandsOpenLevelsThatNeedAndContain) {
  // Two rows need care. After "IF @CE_MODULES_A || @BETA_GAMMA ENDIF" the module A is closed but
  // GAMMA is not, so the following level X_Y is needed by GAMMA, and x goes into both components.
  // In the row with ELSE, the module A is dropped while its level stays open, so y reaches only
  // FILE, and the ENDIF still has a level to close.
  const ConditionCase cases[] = {
      {"a module level contains what comes before its ENDIF",
       "IF @CE_MODULES_ALPHA +x ENDIF +y",
       {"MODULE ALPHA contains FUNCTION x"}},
      {"a component operand makes the component and its module, which contains it",
       "IF @BETA_GAMMA +x ENDIF",
       {"COMPONENT GAMMA contains FUNCTION x", "MODULE BETA contains COMPONENT GAMMA"}},
      {"a nested module level is needed by the enclosing one",
       "IF @CE_MODULES_A IF @CE_MODULES_B +x ENDIF +y ENDIF",
       {"MODULE A contains FUNCTION x", "MODULE A contains FUNCTION y", "MODULE A needs MODULE B",
        "MODULE B contains FUNCTION x"}},
      {"alternatives on one line need nothing of each other, nor does a level nested before the ENDIF",
       "IF @CE_MODULES_A || @CE_MODULES_B +x IF @CE_MODULES_C +y ENDIF ENDIF +z",
       {"MODULE A contains FUNCTION x", "MODULE A contains FUNCTION y", "MODULE B contains FUNCTION x",
        "MODULE B contains FUNCTION y", "MODULE C contains FUNCTION y"}},
      {"a component after a module on one line stays open after the ENDIF",
       "IF @CE_MODULES_A || @BETA_GAMMA ENDIF IF @X_Y +x ENDIF",
       {"COMPONENT GAMMA contains FUNCTION x", "COMPONENT GAMMA needs COMPONENT Y", "COMPONENT Y contains FUNCTION x",
        "MODULE A", "MODULE BETA contains COMPONENT GAMMA", "MODULE X contains COMPONENT Y"}},
      {"after ELSE the level's module is no longer open, and its ENDIF closes the level",
       "@CE_MODULES_FILE IF @CE_MODULES_A *x ELSE *y ENDIF *z",
       {"MODULE A contains FUNCTION x", "MODULE FILE contains FUNCTION x", "MODULE FILE contains FUNCTION y",
        "MODULE FILE contains FUNCTION z", "MODULE FILE needs MODULE A"}},
      {"a module level inside a component level is needed by the components and takes their place",
       "IF @B_C IF @CE_MODULES_M +x ENDIF +y ENDIF",
       {"COMPONENT C needs MODULE M", "MODULE B contains COMPONENT C", "MODULE M contains FUNCTION x"}},
      {"a file's own module, opened without a level, holds content only as a .reg or .def entry",
       "@CE_MODULES_FILE +x *y",
       {"MODULE FILE contains FUNCTION y"}},
      {"environment variables nest, contain modules and, failing modules, the content",
       "IF $A IF $B +x IF @CE_MODULES_M +y ENDIF ENDIF ENDIF",
       {"MODULE M contains FUNCTION y", "VAR A contains FUNCTION x", "VAR A contains MODULE M", "VAR A needs VAR B",
        "VAR B contains FUNCTION x", "VAR B contains MODULE M"}},
      {"names are upper-cased and merge into one object",
       "IF @ce_modules_alpha +x ENDIF IF @CE_MODULES_Alpha +y ENDIF",
       {"MODULE ALPHA contains FUNCTION x", "MODULE ALPHA contains FUNCTION y"}},
  };
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenDatabase();
    // A probe of its own for each case, because some scripts leave conditions open, such as the
    // module FILE, and these would take in the content of the next case.
    ProbeImport fresh;
    CQuvError error = fresh.Run(c.script);
    EXPECT_FALSE(error.IsError()) << Message(error);
    // The whole list is compared, so a relation too many fails the case just as a missing one
    // does.
    EXPECT_EQ(Catalogue(), c.catalogue);
  }
}

// Without the flag, FILE would need A, as in the row with ELSE above. The flag removes only that
// dependency: x is still contained in both modules.
TEST_F(ImportBaseTest, TheDefImportsModulesNeedNoOpenModule) {
  probe.m_noModuleNeeds = true;
  ASSERT_FALSE(probe.Run("@CE_MODULES_FILE IF @CE_MODULES_A *x ENDIF").IsError());
  EXPECT_EQ(Catalogue(), (std::vector<std::string>{"MODULE A contains FUNCTION x", "MODULE FILE contains FUNCTION x"}));
}

TEST_F(ImportBaseTest, CatalogueObjectsCarryTheirPropertiesAndCollection) {
  // None of the levels is closed; the objects are made when their operand is met and not at the
  // ENDIF.
  ASSERT_FALSE(probe.Run("IF $flag! IF @CE_MODULES_M IF @B_C").IsError());
  const CQuvProperty variable = Key(g_cCZarvEnvironmentVar, g_cName, "FLAG!");
  CQuvProperty variableKey = variable;
  // The variable is looked up with the project name ETK in its key, whereas the modules in this
  // test are found by class and name alone.
  variableKey.AddProperty(CQuvProperty(g_cProjectName, CString("ETK")));
  const CQuvProperty stored = Properties(variableKey);
  EXPECT_EQ(stored.GetString(g_cName), "FLAG!");
  // The script gives only a name; the value "1" comes from the import.
  EXPECT_EQ(stored.GetString(g_cValue), "1");
  EXPECT_EQ(stored.GetString(g_cProjectName), "ETK");
  CQuvProperty sources;
  ASSERT_TRUE(stored.GetProperty(g_cSources, sources));
  ASSERT_EQ(sources.GetCount(), 1u);
  EXPECT_EQ(sources.GetProperty(0u).GetString(), "Probe");

  // Each object sits in its collection of the ETK catalogue.
  const std::pair<CQuvProperty, std::string> collections[] = {
      {g_cCeEnvironmentVarsKey, "VAR FLAG!"}, {g_cCeCeModulesKey, "MODULE M"}, {g_cCeCeComponentsKey, "COMPONENT C"}};
  for (const auto& [collection, member] : collections) {
    CQuvProperty members = Children(collection);
    std::vector<std::string> described;
    for (unsigned i = 0; i < members.GetCount(); ++i) described.push_back(Describe(members.GetProperty(i)));
    // Looks for the member instead of comparing the whole collection, which may hold other objects
    // as well.
    EXPECT_NE(std::find(described.begin(), described.end(), member), described.end()) << member;
  }
  // Only the component operand B_C mentions B, so the module was made along with its component.
  EXPECT_TRUE(Exists(Key(g_cCZarvCeModule, g_cName, "B")));

  // A condition opened where no other is open needs nothing: it gets no Needs dependency that
  // nothing would hold, and every dependency made has the conditions that need it as parents.
  CQuvProperty dependency = List({CQuvProperty(g_cClassName, g_cCZarvDependency.str())});
  CQuvProperty reference = Key(g_cCZarvCeModule, g_cName, "m");
  // The dependency key refers to the module by holding the module's own key as a nested property
  // under this name.
  reference.SetName(g_cReferenceKey);
  dependency.AddProperty(reference);
  dependency.AddProperty(CQuvProperty(g_cDependencyType, g_cNeeds.str()));
  // M was opened inside the variable FLAG!, and a variable contains a module instead of needing
  // it, so no dependency on M may exist.
  EXPECT_FALSE(Exists(dependency));
  const CQuvProperty dependencies = All(g_cCZarvDependency);
  for (unsigned i = 0; i < dependencies.GetCount(); ++i) {
    CQuvProperty parents;
    // Asks for the parents through the dependencies relationship, which leads from a condition to
    // what it needs.
    ASSERT_FALSE(CQuvObjectReference(dependencies.GetProperty(i)).GetParentObjects(g_cDependenciesRelationshipKey, parents).IsError());
    EXPECT_GT(parents.GetCount(), 0u) << dependencies.GetProperty(i).ToXml(0);
  }
}

TEST_F(ImportBaseTest, AnOperandWithoutUnderscoreAndAnEndifWithoutLevelFail) {
  CQuvError error = probe.Run("IF @DELTA");
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "Expected an underscore in the environment variable.");
  // The same probe has just failed on "IF @DELTA". That IF left no level behind, so this ENDIF
  // finds nothing to close.
  EXPECT_EQ(Message(probe.Run("ENDIF")), "no level open");
  // The first ENDIF closes the level of A; the second has none left.
  EXPECT_EQ(Message(probe.Run("IF @CE_MODULES_A ENDIF ENDIF")), "no level open");
}

// The limit counts entries and not levels: a marker and a module make two per level, so 128 levels
// reach 256 exactly. Closing two levels frees four entries, enough for the one opened at the end.
TEST_F(ImportBaseTest, OpenConditionsAreBounded) {
  std::string nested;
  for (int i = 0; i < 128; ++i) nested += "IF @CE_MODULES_M" + std::to_string(i) + " ";
  ASSERT_FALSE(probe.Run(nested).IsError());  // 256 entries: a marker and a module per level
  CQuvError error = probe.Run("IF @CE_MODULES_DEEPER");
  EXPECT_EQ(error.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Message(error), "More than 256 conditions would be open at once.");
  // The limit is checked before the catalogue is touched, so the refused operand leaves no object
  // behind.
  EXPECT_FALSE(Exists(Key(g_cCZarvCeModule, g_cName, "deeper")));
  // Once levels close, conditions open again.
  ASSERT_FALSE(probe.Run("ENDIF ENDIF IF @CE_MODULES_DEEPER").IsError());
}

TEST_F(ImportBaseTest, ARelationThatCannotBeMadeNamesTheConditionAndTheClass) {
  ASSERT_FALSE(probe.Run("IF @CE_MODULES_GONE").IsError());
  // The module is deleted while the probe still has it open. The next content is then related to
  // an object that no longer exists.
  ASSERT_FALSE(db.DeleteThisObjectOnly(Key(g_cCZarvCeModule, g_cName, "gone")).IsError());
  CQuvError error = probe.Run("+x");
  EXPECT_TRUE(error.IsError());
  // The message quotes the condition as the property text of its key, so only the start of that
  // text is compared here; the class of the content follows as the second item.
  const std::string expected = "Failed to create relationship \"Contains Relationship\" 1:[<PropertyList>\r\n";
  EXPECT_EQ(Message(error).substr(0, expected.size()), expected);
  EXPECT_NE(Message(error).find("] 2:[CZarvFunction]. The error was: "), std::string::npos) << Message(error);
}

TEST_F(ImportBaseTest, AnImportIntoAProjectOnlyReportsTheOperands) {
  // The project is never created, since only its key is used here. Having a target project is what
  // turns off the work on the catalogue.
  probe.m_importInto = probe.m_fileParent = Key(g_cCZarvProject, g_cProjectName, "p");
  // The second ENDIF has no level to close and yet the script succeeds, while the same surplus is
  // an error in an import into the catalogue.
  ASSERT_FALSE(probe.Run("IF @ce_modules_a ENDIF ENDIF IF $flag +x ENDIF").IsError());
  // Both names are reported in upper case, and the order is that of the operands in the script.
  EXPECT_EQ(listener.Only("message"),
            (std::vector<std::string>{"CZarvProbeImport message Probe: Ignoring module or component definition - CE_MODULES_A",
                                      "CZarvProbeImport message Probe: Ignoring environment variable - FLAG"}));
  EXPECT_EQ(All(g_cCZarvCeModule).GetCount(), 0u);
  EXPECT_EQ(All(g_cCZarvEnvironmentVar).GetCount(), 0u);
  EXPECT_EQ(All(g_cCZarvDependency).GetCount(), 0u);
}

TEST_F(ImportBaseTest, TheTokenLoopReadsWhatTheTokenizerHandsOut) {
  const CString path = Write("tokens.txt", "alpha beta\n\ngamma");
  // The importers' own tokenizer: token for token what its GetNextToken hands out, the tail at
  // the end, and the same line count.
  struct Read {
    // One read as the tokenizer answered it. The last entry has more set to false but still
    // carries a token, the tail of the file.
    CString token;
    UINT line;
    bool more;
  };
  std::vector<Read> expected;
  {
    CQuvFileTokenizer reference;
    ASSERT_FALSE(reference.Create(path, 0, " \n").IsError());
    // Records each call before testing whether to go on, so the call that reports the end is kept
    // together with its token.
    for (bool more = true; more;) {
      CString token;
      more = !reference.GetNextToken(token).IsError();
      expected.push_back({token, reference.GetCurrentLine(), more});
    }
  }
  // Separators are handed out as tokens too, so the two line ends in a row count as two.
  ASSERT_EQ(expected.size(), 6u);  // alpha, " ", beta, two line ends, and the tail
  CQuvFileTokenizer tokenizer;
  ASSERT_FALSE(tokenizer.Create(path, 0, " \n").IsError());
  CString got;
  CQuvError error;
  for (const Read& want : expected) {
    // The sixth read returns kEndOfData and not kToken, so a parser has to handle the token of
    // that last call as well, or "gamma" would be lost.
    EXPECT_EQ(probe.NextToken(tokenizer, path, true, got, error), want.more ? ProbeImport::kToken : ProbeImport::kEndOfData);
    EXPECT_EQ(got, want.token);
    EXPECT_EQ(tokenizer.GetCurrentLine(), want.line);
  }
  EXPECT_EQ(got, "gamma");
  // Reaching the end is not a failure: the error stays clear.
  EXPECT_FALSE(error.IsError()) << Message(error);
  ASSERT_FALSE(tokenizer.Close().IsError());

  // A class of its own is read through its GetNextToken: its failure ends the loop, named with
  // the file.
  FailingTokenizer failing;
  ASSERT_FALSE(failing.Create(path, 0, " \n").IsError());
  EXPECT_EQ(probe.NextToken(failing, path, true, got, error), ProbeImport::kToken);
  EXPECT_EQ(got, "alpha");
  EXPECT_EQ(probe.NextToken(failing, path, true, got, error), ProbeImport::kToken);
  // "alpha" and the space were the first two reads; the third, which would give "beta", fails.
  EXPECT_EQ(probe.NextToken(failing, path, true, got, error), ProbeImport::kFailed);
  // The reason given by the tokenizer and the path of the file must both be in the message.
  const std::string message = Message(error);
  EXPECT_NE(message.find("The disk went away."), std::string::npos) << message;
  EXPECT_NE(message.find("Failed to read token from \"" + path + "\""), std::string::npos) << message;

  ASSERT_FALSE(failing.Close().IsError());

  // An abort ends the loop before the next token is read.
  ASSERT_FALSE(tokenizer.Create(path, 0, " \n").IsError());
  // Done last, because the probe is not used for reading again after it.
  probe.Abort();
  // Still holds the failure of the other tokenizer, so it is cleared to make sure that the code
  // checked below is new.
  error = CQuvError();
  EXPECT_EQ(probe.NextToken(tokenizer, path, true, got, error), ProbeImport::kFailed);
  // A failed read and an abort both return kFailed, so the error code is what tells them apart.
  EXPECT_EQ(error.GetErrorCode(), static_cast<DWORD>(QUV_ABORTED));
}

}  // namespace
