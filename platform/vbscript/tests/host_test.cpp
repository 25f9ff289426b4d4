// The engine's host interface: named items, dispatch with by-reference arguments, errors reported
// to the site, budgets.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>

#include "plat/vbscript.h"
#include "show_variant.h"

using namespace plat;

namespace {

// Runs small VBScript texts through a real engine and checks what the host sees of them. The
// fixture owns a Site, which hands the engine its one Agent under the name KvAgent and collects
// reported errors and enter/leave events. Scripts call the Agent's members; their results come
// back through SetScriptResult into `reply`, which the tests compare along with the recorded
// errors. Site and Agent are new for each test but shared by all texts run within one, so errors
// accumulate and are picked by index.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// An agent as a script host would expose it: parameters, a reply, and commands whose code and
// data come back in the caller's variables.
class Agent : public ScriptObject {
 public:
  // The values must differ from ScriptObject::kDefaultMember, since invoke lists both in one
  // switch.
  enum { kParameters = 1, kParameterCount, kSetScriptResult, kSubmitCommand, kValue, kFail, kCrash };

  // An unlisted name gives nullopt, which the script sees as error 438 before invoke is reached
  // (see the Missing case below).
  std::optional<std::int32_t> memberId(std::string_view name) const override {
    static const std::pair<const char*, int> members[] = {
        {"Parameters", kParameters}, {"ParameterCount", kParameterCount}, {"SetScriptResult", kSetScriptResult},
        {"SubmitCommand", kSubmitCommand}, {"Value", kValue}, {"Fail", kFail}, {"Crash", kCrash}};
    for (const auto& [n, id] : members)
      if (sameName(name, n)) return id;
    return std::nullopt;
  }

  ScriptVariant invoke(std::int32_t id, InvokeKind kind, std::span<ScriptArg> args) override {
    switch (id) {
      case kParameters: {
        if (args.size() != 1) throw ScriptException(ScriptException::kWrongArgumentCount);
        std::int32_t i = args[0].value->toLong();
        // An index outside the list reads as empty text, not as an error: with two parameters,
        // Parameters(2) gives "".
        if (i < 0 || static_cast<std::size_t>(i) >= parameters.size()) return ScriptVariant::fromString("");
        return ScriptVariant::fromString(parameters[static_cast<std::size_t>(i)]);
      }
      case kParameterCount: return ScriptVariant::fromLong(static_cast<std::int32_t>(parameters.size()));
      case kSetScriptResult:
        reply = args[0].value->toString() + " " + args[1].value->toString();
        return {};
      case kSubmitCommand: {
        if (args.size() != 3) throw ScriptException(ScriptException::kWrongArgumentCount);
        commands.push_back(args[0].value->toString());
        // One letter per output argument: "VR" means that the second argument came by value and
        // the third by reference.
        byRef.push_back(std::string(args[1].byRef ? "R" : "V") + (args[2].byRef ? "R" : "V"));
        *args[1].value = ScriptVariant::fromLong(52);
        *args[2].value = ScriptVariant::fromString("Error processing command: " + commands.back());
        return {};
      }
      case ScriptObject::kDefaultMember:
      case kValue:
        // In a property put the assigned value is the last argument; every other kind of call
        // reads the value.
        if (kind == InvokeKind::PropertyPut) {
          value = *args.back().value;
          return {};
        }
        return value;
      case kFail: throw ScriptException(0x800A0034, "Bad file name or number", "KvAgent");
      // Deliberately not a ScriptException, to show that an ordinary C++ exception from a host
      // also ends as a script error carrying its message.
      case kCrash: throw std::runtime_error("disk on fire");
      default: throw ScriptException(ScriptException::kNotSupported);
    }
  }
  std::string typeName() const override { return "ExposeWorkerThread"; }

  std::vector<std::string> parameters;
  std::string reply;
  std::vector<std::string> commands;
  std::vector<std::string> byRef;
  ScriptVariant value = ScriptVariant::fromString("default");
};

class Site : public ScriptSite {
 public:
  // A null result makes addNamedItem throw, as the "Unknown" case expects.
  std::shared_ptr<ScriptObject> getItemObject(std::string_view name) override {
    if (sameName(name, "KvAgent")) return agent;
    return nullptr;
  }
  void onScriptError(const ScriptErrorInfo& e) override { errors.push_back(e); }
  void onEnterScript() override { events += "enter;"; }
  void onLeaveScript() override { events += "leave;"; }

  std::shared_ptr<Agent> agent = std::make_shared<Agent>();
  std::vector<ScriptErrorInfo> errors;
  std::string events;
};

struct HostTest : ::testing::Test {
  // The caller must let the engine go before the fixture's site; a local variable in the test body
  // does so.
  std::unique_ptr<ScriptEngine> engine(ScriptLimits limits = {}) {
    auto e = ScriptEngine::create(ScriptEngine::kVBScriptClassId, site, limits);
    e->addNamedItem("KvAgent");
    return e;
  }
  // Joins one recorded error as number|source|description|line|column|text. An index past the end
  // gives "(none)", so comparing with that also asserts that nothing was reported.
  std::string error(std::size_t i = 0) const {
    if (i >= site.errors.size()) return "(none)";
    const ScriptErrorInfo& e = site.errors[i];
    return std::to_string(e.number) + "|" + e.source + "|" + e.description + "|" + std::to_string(e.line) + "|" +
           std::to_string(e.column) + "|" + e.lineText;
  }
  Site site;
};

TEST_F(HostTest, ByReferenceArgumentsWriteBackIntoTheCallersVariables) {
  auto e = engine();
  ASSERT_TRUE(e->parseScriptText(
      "Dim c, d\n"
      "KvAgent.SubmitCommand \"Pubs.execute delete from t\", c, d\n"
      "r = c & \"/\" & d\n"
      "Sub Via(code, data)\n"
      "  kvagent.submitcommand \"via\", code, data\n"
      "End Sub\n"
      "Dim e, f\n"
      "Via e, f\n"
      "r = r & \"|\" & e & \"/\" & f\n"
      "Dim a(1)\n"
      "KvAgent.SubmitCommand \"elements\", a(0), a(1)\n"
      "r = r & \"|\" & a(0) & \"/\" & a(1)\n"
      "k = 1: t = \"x\"\n"
      "KvAgent.SubmitCommand \"temporaries\", (k), t & \"\"\n"
      "Call KvAgent.SubmitCommand(\"call\", 5, t)\n"
      "r = r & \"|\" & k & \"/\" & t\n"
      "KvAgent.SetScriptResult TypeName(c), r\n"));
  EXPECT_EQ(error(), "(none)");
  // The leading "Long" proves that c took the type the host wrote, not only its text. k is still 1
  // because (k) passed a temporary, while t was overwritten by the last call.
  EXPECT_EQ(site.agent->reply,
            "Long 52/Error processing command: Pubs.execute delete from t|52/Error processing command: via"
            "|52/Error processing command: elements|1/Error processing command: call");
  // One entry per call in order: plain variables, a Sub's parameters passed through, array
  // elements, two expressions, then the literal 5 with the variable t.
  EXPECT_EQ(site.agent->byRef, (std::vector<std::string>{"RR", "RR", "RR", "VV", "VR"}));
}

TEST_F(HostTest, PropertiesWithArgumentsAndTheDefaultMember) {
  site.agent->parameters = {"a", "b c"};
  auto e = engine();
  ASSERT_TRUE(e->parseScriptText(
      "n = KvAgent.ParameterCount\n"
      "KVAGENT.SetScriptResult n, \"[\" & KvAgent.Parameters(0) & \"][\" & kvAgent.parameters(1) & \"][\" & "
      "KvAgent.Parameters(2) & \"]\" & KvAgent & KvAgent.Value\n"
      "KvAgent.Value = 7\n"
      "KvAgent.Value = KvAgent + 1\n"));
  EXPECT_EQ(error(), "(none)");
  // The bare KvAgent and KvAgent.Value both read "default", since the assignments come only
  // afterwards.
  EXPECT_EQ(site.agent->reply, "2 [a][b c][]defaultdefault");
  // 7 is stored first, then KvAgent + 1 reads it back through the default member and stores 8.
  EXPECT_EQ(show(site.agent->value), "Integer:8");
}

TEST_F(HostTest, HostFailuresAreRunTimeErrors) {
  auto e = engine();
  ASSERT_TRUE(e->parseScriptText(
      "On Error Resume Next\n"
      "KvAgent.Fail\n"
      "KvAgent.SetScriptResult Err.Number, Err.Source & \": \" & Err.Description\n"));
  EXPECT_EQ(site.agent->reply, std::to_string(static_cast<std::int32_t>(0x800A0034)) + " KvAgent: Bad file name or number");

  EXPECT_FALSE(e->parseScriptText("x = 1\n  KvAgent.Fail\n"));
  // The first recorded error is this one, so the failure handled by Resume Next above never
  // reached the site, and that handler did not carry over to this text. Lines and columns count
  // from 0: second line, two spaces in.
  EXPECT_EQ(error(0), "-2146828236|KvAgent|Bad file name or number|1|2|  KvAgent.Fail");
  EXPECT_FALSE(e->parseScriptText("KvAgent.Crash\n"));
  EXPECT_EQ(error(1), "-2147467259|VBScript runtime error|disk on fire|0|0|KvAgent.Crash");
  EXPECT_FALSE(e->parseScriptText("KvAgent.Missing 1\n"));
  EXPECT_EQ(error(2), "438|VBScript runtime error|Object doesn't support this property or method: 'Missing'|0|0|KvAgent.Missing 1");
}

TEST_F(HostTest, ErrorsCarryTheSourceLineAndTheStartLine) {
  auto e = engine();
  EXPECT_FALSE(e->parseScriptText("' first\r\nx = 1\r\ny = x / 0 ' third\r\n", 10));
  // The start line is added to the zero-based line: 10 + 2 = 12. The reported text keeps the
  // script's comment but not the line break.
  EXPECT_EQ(error(0), "11|VBScript runtime error|Division by zero|12|0|y = x / 0 ' third");
  EXPECT_FALSE(e->parseScriptText("If x Then\n"));
  EXPECT_EQ(error(1), "1014|VBScript compilation error|Expected 'End'|1|0|");
  EXPECT_EQ(site.events, "enter;leave;");  // nothing runs after a compilation error
}

TEST_F(HostTest, TextsShareProceduresAndVariables) {
  auto e = engine();
  ASSERT_TRUE(e->parseScriptText("Dim total\ntotal = 1\nFunction AddTo(n)\n  total = total + n\n  AddTo = total\nEnd Function\n"));
  // A text that fails to compile defines nothing.
  EXPECT_FALSE(e->parseScriptText("Sub Later\nEnd Sub\nx = (\n"));
  ASSERT_TRUE(e->parseScriptText("Sub Later\n  KvAgent.SetScriptResult AddTo(2), total\nEnd Sub\nLater\n"));
  // AddTo(2) raises total from 1 to 3 before the second argument is read; evaluated the other way
  // round, the reply would be "3 1".
  EXPECT_EQ(site.agent->reply, "3 3");
}

TEST_F(HostTest, NamedItemsAndEngineCreation) {
  EXPECT_THROW(ScriptEngine::create("{00000000-0000-0000-0000-000000000000}", site), ScriptEngineError);
  EXPECT_NO_THROW(ScriptEngine::create("vbscript", site));
  EXPECT_NO_THROW(ScriptEngine::create("{b54f3741-5b07-11cf-a4b0-00aa004a55e8}", site));
  auto e = ScriptEngine::create(ScriptEngine::kVBScriptName, site);
  EXPECT_THROW(e->addNamedItem("Unknown"), ScriptEngineError);
  EXPECT_THROW(e->addNamedItem("Kv Agent"), ScriptEngineError);
  EXPECT_THROW(e->addNamedItem("Dim"), ScriptEngineError);
  EXPECT_THROW(e->addNamedItem("err"), ScriptEngineError);
  e->addNamedItem("kvagent");
  // Names clash regardless of case.
  EXPECT_THROW(e->addNamedItem("KVAGENT"), ScriptEngineError);
  EXPECT_FALSE(e->parseScriptText("KvAgent = 1\n"));
  // The item itself cannot be assigned, unlike its members. The message spells the name as the
  // script does, not as it was registered.
  EXPECT_EQ(error(), "501|VBScript runtime error|Illegal assignment: 'KvAgent'|0|0|KvAgent = 1");
  e->close();
  // After close, calls throw instead of returning false as a failing script does.
  EXPECT_THROW(e->parseScriptText("x = 1\n"), ScriptEngineError);
  EXPECT_THROW(e->addNamedItem("Other"), ScriptEngineError);
}

TEST_F(HostTest, StatementBudgetEndsARunawayLoop) {
  ScriptLimits limits;
  limits.maxStatements = 1000;
  auto e = engine(limits);
  EXPECT_FALSE(e->parseScriptText("On Error Resume Next\nDo\nLoop\nKvAgent.SetScriptResult 0, \"escaped\"\n"));
  // Resume Next does not catch an exhausted budget; otherwise the script would go on and set
  // "escaped".
  EXPECT_EQ(error(), "-2147467260|VBScript runtime error|The script exceeded its statement budget|2|0|Loop");
  // The statement that breaks the limit is counted too: 1000 + 1. The same engine then runs
  // another text, so the count does not carry over.
  EXPECT_EQ(e->statementCount(), 1001u);
  EXPECT_EQ(site.agent->reply, "");
  // Within the budget a script runs to its end.
  EXPECT_TRUE(e->parseScriptText("For i = 1 To 300\nNext\n"));
}

TEST_F(HostTest, AStopReasonEndsARunOnceItIsGiven) {
  ScriptLimits limits;
  std::atomic<int> asked{0};
  // The first three questions get null and the fourth gets the reason.
  limits.stopReason = [&]() -> const char* { return ++asked > 3 ? "The host is going away" : nullptr; };
  auto e = engine(limits);
  EXPECT_FALSE(e->parseScriptText("On Error Resume Next\nDo\n  n = n + 1\nLoop\nKvAgent.SetScriptResult 0, \"escaped\"\n"));
  EXPECT_EQ(error(), "-2147467260|VBScript runtime error|The host is going away|2|2|  n = n + 1");
  // Once given a reason, the engine does not ask again.
  EXPECT_EQ(asked.load(), 4);
  EXPECT_EQ(site.agent->reply, "");
}

TEST_F(HostTest, TimeBudgetEndsARunawayLoop) {
  ScriptLimits limits;
  limits.maxRunTime = std::chrono::milliseconds(50);
  auto e = engine(limits);
  EXPECT_FALSE(e->parseScriptText("Sub Spin\n  Do While True\n    n = n + 1\n  Loop\nEnd Sub\nSpin\n"));
  // Stops the test here if nothing was recorded, as the next line indexes the list.
  ASSERT_EQ(site.errors.size(), 1u);
  // Only the description is compared, because where the loop stands when the time runs out varies.
  EXPECT_EQ(site.errors[0].description, "The script exceeded its time budget");
  EXPECT_GT(e->statementCount(), 0u);
}

}  // namespace
