/*
 * Feeds short VBScript programs to the script engine and compares what they compute, and the error
 * they report, with expected text. A script sends its results to a host object known as `Out`,
 * which stores them, while the site passed to the engine hands out that object and collects error
 * reports. `runScript` joins the two, runs one script and flattens both results into strings, so
 * the tables below can state expectations as plain literals. One table kind holds single
 * expressions, the other whole scripts with an optional expected error. The tests at the end check
 * nesting and size limits, and scripts cut off at arbitrary points.
 */
#include <gtest/gtest.h>

#include <map>

#include "plat/vbscript.h"
#include "show_variant.h"

using namespace plat;

namespace {

// Out.Put v1, v2, ...: records what the script computed.
class Recorder : public ScriptObject {
 public:
  // These three spellings resolve to id 1 and other names, mixed-case forms such as `pUt`
  // included, give no member. The table entries that call `Out.Nope` rely on that empty result to
  // get error 438.
  std::optional<std::int32_t> memberId(std::string_view name) const override {
    if (name.size() == 3 && (name == "Put" || name == "put" || name == "PUT")) return 1;
    return std::nullopt;
  }
  // Appends one entry per argument in argument order, so `Out.Put 1, 2` leaves the same record as
  // two separate calls, and a call without arguments records nothing. The invoke kind is ignored,
  // and the return value is a default variant.
  ScriptVariant invoke(std::int32_t id, InvokeKind, std::span<ScriptArg> args) override {
    // 1 is the sole id that `memberId` gives out, so a different id did not come from a lookup on
    // this object.
    if (id != 1) throw ScriptException(ScriptException::kNotSupported);
    for (const ScriptArg& a : args) values.push_back(*a.value);
    return {};
  }
  std::vector<ScriptVariant> values;
};

// Stands in for the host: it resolves named items for the engine and keeps the reported errors for
// the test to read after the run.
class TestSite : public ScriptSite {
 public:
  // Converts the requested name to upper case before the lookup, which makes item names
  // case-insensitive, as VBScript names are. A name not in the map yields a null pointer.
  std::shared_ptr<ScriptObject> getItemObject(std::string_view name) override {
    std::string u(name);
    // `std::toupper` is undefined for negative values other than EOF, so the character goes
    // through `unsigned char` first.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = items.find(u);
    return it == items.end() ? nullptr : it->second;
  }
  // Keeps reports in arrival order. `runScript` reads the first, and the truncation test checks
  // that there is no more than one.
  void onScriptError(const ScriptErrorInfo& e) override { errors.push_back(e); }
  void onEnterScript() override { ++enters; }
  void onLeaveScript() override { ++leaves; }

  // Keys must be in upper case, because `getItemObject` searches with an upper-cased name; an item
  // stored as "Out" would not be found.
  std::map<std::string, std::shared_ptr<ScriptObject>> items;
  std::vector<ScriptErrorInfo> errors;
  int enters = 0, leaves = 0;
};

// Both results of one run in a form that compares directly with a string literal. They are
// independent: a script that fails halfway leaves text in both fields.
struct Outcome {
  // A value reads as type and content, such as `Integer:3`, while Null and an absent value show
  // differently: Null gives `Null`, no output gives an empty string. A "|" inside a string value
  // is not escaped, as in `String:a|b||c`, so this text is for comparison and not for splitting
  // back into values.
  std::string out;    // the values put, joined with "|"
  std::string error;  // number|source|description|line|column, empty when none
};

// Runs one script in a fresh engine and returns its output and first error. The site and recorder
// are declared before the engine, so they are destroyed after it; keep that order, since the
// engine is given the site to work with. The result of `parseScriptText` is not used here, because
// success is judged by the errors that reached the site. Callers that leave out `limits` test the
// default limits.
Outcome runScript(const std::string& script, ScriptLimits limits = {}) {
  TestSite site;
  auto rec = std::make_shared<Recorder>();
  // Stored before the engine is told of the name, so the object can be found from the first moment
  // the engine may ask for it. The local `rec` keeps it readable after the run.
  site.items["OUT"] = rec;
  auto engine = ScriptEngine::create(ScriptEngine::kVBScriptClassId, site, limits);
  engine->addNamedItem("Out");
  engine->parseScriptText(script);
  Outcome o;
  // The separator goes in front of each value but the first, so one value has no "|" added and an
  // empty string still shows up as `String:`.
  for (std::size_t i = 0; i < rec->values.size(); ++i) o.out += (i ? "|" : "") + show(rec->values[i]);
  if (!site.errors.empty()) {
    // Later reports would be ignored here; the first one describes what stopped the script.
    const ScriptErrorInfo& e = site.errors.front();
    // Line and column count from zero: `x = 1:   y = 1 / 0` fails at `0|9`, because `y` is the
    // tenth character of the first line.
    o.error = std::to_string(e.number) + "|" + e.source + "|" + e.description + "|" + std::to_string(e.line) + "|" +
              std::to_string(e.column);
  }
  return o;
}

// One row of a script table: the source text, the expected joined output and the expected error
// text.
struct Case {
  const char* script;
  const char* out;
  // Rows that omit this field expect the script to end without an error reaching the site.
  const char* error = "";
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// `Case`. Failure messages then show the script text, where the default would dump the bytes of
// the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.script; }

// --- values and coercions -------------------------------------------------------------------------

struct ExprCase {
  // Must be a single expression, because the test places it between parentheses as one argument.
  const char* expr;
  const char* out;
};
void PrintTo(const ExprCase& c, std::ostream* os) { *os << c.expr; }

// The fixture holds no state; `runScript` creates a new site and engine for each row.
class Values : public ::testing::TestWithParam<ExprCase> {};

// For the row `1 + 2` the script is `Out.Put (1 + 2)`. The parentheses turn the whole text into
// one argument, whatever operators it starts with or contains.
TEST_P(Values, Evaluate) {
  Outcome o = runScript(std::string("Out.Put (") + GetParam().expr + ")\n");
  // Checked first and without stopping the test, so a failing row prints the engine's error as
  // well as the missing value.
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Arithmetic, Values, ::testing::Values(
    ExprCase{"1 + 2", "Integer:3"},
    ExprCase{"32767 + 1", "Long:32768"},
    ExprCase{"2147483647 + 1", "Double:2147483648"},
    ExprCase{"-32768 - 1", "Long:-32769"},
    ExprCase{"200 * 200", "Long:40000"},
    ExprCase{"7 / 2", "Double:3.5"},
    ExprCase{"7 \\ 2", "Integer:3"},
    ExprCase{"-7 \\ 2", "Integer:-3"},
    ExprCase{"7 Mod 3", "Integer:1"},
    ExprCase{"-7 Mod 3", "Integer:-1"},
    ExprCase{"5.5 Mod 2", "Long:0"},
    ExprCase{"2 ^ 10", "Double:1024"},
    ExprCase{"-2 ^ 2", "Double:-4"},
    ExprCase{"2 ^ -1", "Double:0.5"},
    ExprCase{"2 + 3 * 4 - 6 / 2", "Double:11"},
    ExprCase{"\"1\" + 2", "Double:3"},
    ExprCase{"\"1\" + \"2\"", "String:12"},
    ExprCase{"\"5\" - \"2\"", "Double:3"},
    ExprCase{"Null + 1", "Null"},
    ExprCase{"Empty + 1", "Integer:1"},
    ExprCase{"True + True", "Integer:-2"},
    ExprCase{"-True", "Integer:1"},
    ExprCase{"&HFFFF", "Integer:-1"},
    ExprCase{"&H10000", "Long:65536"},
    ExprCase{"&O17", "Integer:15"},
    ExprCase{"1.5E3", "Double:1500"}));

// With `&`, Null acts as empty text unless both sides are Null. Numbers convert with at most 15
// significant digits, which is why `0.1 + 0.2` prints as 0.3. Positions count from 1. `Replace`
// with a start of 3 drops the text before it, so `a-b-c` yields `b+c`, and `Split` with a limit of
// 2 leaves `b,c` unsplit in the last element. `Hex(-1)` has four digits for an Integer and eight
// for a Long.
INSTANTIATE_TEST_SUITE_P(Strings, Values, ::testing::Values(
    ExprCase{"\"a\" & 1 & True", "String:a1True"},
    ExprCase{"Null & \"x\"", "String:x"},
    ExprCase{"Null & Null", "Null"},
    ExprCase{"\"say \"\"hi\"\"\"", "String:say \"hi\""},
    ExprCase{"CStr(1 / 3)", "String:0.333333333333333"},
    ExprCase{"CStr(1E+20)", "String:1E+20"},
    ExprCase{"CStr(0.00001)", "String:1E-05"},
    ExprCase{"CStr(123456789012345)", "String:123456789012345"},
    ExprCase{"CStr(0.1 + 0.2)", "String:0.3"},
    ExprCase{"CStr(-0.5)", "String:-0.5"},
    ExprCase{"Len(\"hello\")", "Long:5"},
    ExprCase{"Len(123)", "Long:3"},
    ExprCase{"Len(Null)", "Null"},
    ExprCase{"Left(\"hello\", 2)", "String:he"},
    ExprCase{"Left(\"hi\", 5)", "String:hi"},
    ExprCase{"Right(\"hello\", 3)", "String:llo"},
    ExprCase{"Mid(\"hello\", 2, 3)", "String:ell"},
    ExprCase{"Mid(\"hello\", 4)", "String:lo"},
    ExprCase{"Mid(\"hello\", 9)", "String:"},
    ExprCase{"InStr(\"hello\", \"l\")", "Long:3"},
    ExprCase{"InStr(4, \"hello\", \"l\")", "Long:4"},
    ExprCase{"InStr(1, \"HELLO\", \"l\", vbTextCompare)", "Long:3"},
    ExprCase{"InStr(\"HELLO\", \"l\")", "Long:0"},
    ExprCase{"InStr(\"abc\", \"\")", "Long:1"},
    ExprCase{"InStr(Null, \"a\")", "Null"},
    ExprCase{"InStrRev(\"hello\", \"l\")", "Long:4"},
    ExprCase{"InStrRev(\"hello\", \"l\", 3)", "Long:3"},
    ExprCase{"Replace(\"a-b-c\", \"-\", \"+\")", "String:a+b+c"},
    ExprCase{"Replace(\"a-b-c\", \"-\", \"+\", 1, 1)", "String:a+b-c"},
    ExprCase{"Replace(\"a-b-c\", \"-\", \"+\", 3)", "String:b+c"},
    ExprCase{"Replace(\"ABC\", \"b\", \"x\", 1, -1, 1)", "String:AxC"},
    ExprCase{"Join(Split(\"a,b,,c\", \",\"), \"|\")", "String:a|b||c"},
    ExprCase{"Join(Split(\"a,b,c\", \",\", 2), \"|\")", "String:a|b,c"},
    ExprCase{"Join(Split(\"aXbxc\", \"x\", -1, 1), \"|\")", "String:a|b|c"},
    ExprCase{"Join(Array(1, \"a\", True))", "String:1 a True"},
    ExprCase{"UBound(Split(\"\"))", "Long:-1"},
    ExprCase{"UBound(Split(\"a b c\"))", "Long:2"},
    ExprCase{"UCase(\"abc1\") & LCase(\"DEF\")", "String:ABC1def"},
    ExprCase{"\"[\" & Trim(\"  x  \") & \"][\" & LTrim(\" x \") & \"][\" & RTrim(\" x \") & \"]\"", "String:[x][x ][ x]"},
    ExprCase{"Space(3) & \"x\"", "String:   x"},
    ExprCase{"String(3, \"ab\") & String(2, 65)", "String:aaaAA"},
    ExprCase{"Chr(65) & Asc(\"a\")", "String:A97"},
    ExprCase{"Asc(\"a\")", "Integer:97"},
    ExprCase{"Hex(255) & \" \" & Hex(-1) & \" \" & Hex(CLng(-1)) & \" \" & Hex(65536)", "String:FF FFFF FFFFFFFF 10000"},
    ExprCase{"vbCrLf = Chr(13) & Chr(10)", "Boolean:True"},
    ExprCase{"Len(vbTab & vbCr & vbLf & vbNullString)", "Long:3"}));

// Comparing with Null gives Null and not False, yet `False And Null` is False because the other
// operand cannot change the result. Logical operators work on bits: `Not 0` is -1, and 100000 And
// 65535 keeps the low 16 bits, 100000 - 65536 = 34464. Comparisons bind before `Not`, and `Not`
// before `And`, so `Not 1 = 2 And 2 < 3` reads as (Not False) And True. String order is binary,
// which puts "a" (97) after "B" (66).
INSTANTIATE_TEST_SUITE_P(Comparisons, Values, ::testing::Values(
    ExprCase{"1 = 1.0", "Boolean:True"},
    ExprCase{"\"abc\" < \"abd\"", "Boolean:True"},
    ExprCase{"\"a\" < \"B\"", "Boolean:False"},
    ExprCase{"\"10\" = 10", "Boolean:True"},
    ExprCase{"Null = Null", "Null"},
    ExprCase{"1 <> Null", "Null"},
    ExprCase{"Empty = 0", "Boolean:True"},
    ExprCase{"Empty = \"\"", "Boolean:True"},
    ExprCase{"True = -1", "Boolean:True"},
    ExprCase{"#1/2/2003# > #1/1/2003#", "Boolean:True"},
    ExprCase{"Not True", "Boolean:False"},
    ExprCase{"Not 0", "Integer:-1"},
    ExprCase{"Not Null", "Null"},
    ExprCase{"5 And 3", "Integer:1"},
    ExprCase{"5 Or 3", "Integer:7"},
    ExprCase{"5 Xor 3", "Integer:6"},
    ExprCase{"100000 And 65535", "Long:34464"},
    ExprCase{"True And Null", "Null"},
    ExprCase{"False And Null", "Boolean:False"},
    ExprCase{"True Or Null", "Boolean:True"},
    ExprCase{"Not 1 = 2 And 2 < 3", "Boolean:True"},
    ExprCase{"Out Is Out", "Boolean:True"},
    ExprCase{"Out Is Nothing", "Boolean:False"}));

// `CInt` and `Round` send exact halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4. `Int`
// rounds down and `Fix` cuts toward zero, so -2.5 becomes -3 and -2. `Round` and `Int` leave an
// Integer argument an Integer, while the text "2.7" is converted to Double first. The 8204 from
// `VarType(Array())` is the array flag 8192 plus 12 for Variant. The last row joins an upper bound
// of 2 and a lower bound of 0 into "20".
INSTANTIATE_TEST_SUITE_P(Conversions, Values, ::testing::Values(
    ExprCase{"CInt(2.5)", "Integer:2"},
    ExprCase{"CInt(3.5)", "Integer:4"},
    ExprCase{"CInt(-2.5)", "Integer:-2"},
    ExprCase{"CInt(\" 12 \")", "Integer:12"},
    ExprCase{"CLng(\"&H10\")", "Long:16"},
    ExprCase{"CLng(True)", "Long:-1"},
    ExprCase{"CDbl(\"1,234.5\")", "Double:1234.5"},
    ExprCase{"CDbl(Empty)", "Double:0"},
    ExprCase{"CBool(\"true\")", "Boolean:True"},
    ExprCase{"CBool(0)", "Boolean:False"},
    ExprCase{"CBool(\"2\")", "Boolean:True"},
    ExprCase{"Round(2.5)", "Double:2"},
    ExprCase{"Round(3.5)", "Double:4"},
    ExprCase{"Round(-2.5)", "Double:-2"},
    ExprCase{"Round(2.675, 2)", "Double:2.68"},
    ExprCase{"Round(1.2345, 3)", "Double:1.234"},
    ExprCase{"Round(7)", "Integer:7"},
    ExprCase{"Int(-2.5)", "Double:-3"},
    ExprCase{"Fix(-2.5)", "Double:-2"},
    ExprCase{"Int(7)", "Integer:7"},
    ExprCase{"Int(\"2.7\")", "Double:2"},
    ExprCase{"Abs(-32768)", "Long:32768"},
    ExprCase{"Abs(-2.5)", "Double:2.5"},
    ExprCase{"IsNumeric(\"12.5\") & IsNumeric(\"abc\") & IsNumeric(Empty) & IsNumeric(Null)", "String:TrueFalseTrueFalse"},
    ExprCase{"IsEmpty(Empty) & IsNull(Null) & IsArray(Array(1)) & IsObject(Nothing) & IsObject(1)", "String:TrueTrueTrueTrueFalse"},
    ExprCase{"TypeName(1) & TypeName(100000) & TypeName(1.5) & TypeName(\"\")", "String:IntegerLongDoubleString"},
    ExprCase{"TypeName(Null) & TypeName(Empty) & TypeName(Nothing) & TypeName(Array())", "String:NullEmptyNothingVariant()"},
    ExprCase{"TypeName(Now) & TypeName(True) & TypeName(Out) & TypeName(Err)", "String:DateBooleanObjectErrObject"},
    ExprCase{"VarType(\"x\") & \" \" & VarType(Array()) & \" \" & VarType(Null) & \" \" & VarType(1.5)", "String:8 8204 1 5"},
    ExprCase{"UBound(Array(1, 2, 3)) & LBound(Array(1))", "String:20"}));

// A date is a day count with the time as its fraction: 37623 is 1/2/2003, and 6 AM adds 0.25. Date
// minus date is a Double, but date plus or minus a number stays a Date. `DateAdd` falls back to
// the last day of a shorter month, so January 31 plus one month is February 28. `DateDiff` mostly
// counts boundaries crossed: 1:59 to 2:00 is one hour, and "ww" counts the Sunday reached from
// Saturday 1/4 to 1/5. "w" counts whole weeks instead, 14 days giving 2.
INSTANTIATE_TEST_SUITE_P(Dates, Values, ::testing::Values(
    ExprCase{"CDate(\"2003-01-02\")", "Date:1/2/2003"},
    ExprCase{"#1/2/2003 3:04:05 PM#", "Date:1/2/2003 3:04:05 PM"},
    ExprCase{"CDate(\"15:30\")", "Date:3:30:00 PM"},
    ExprCase{"CDate(\"January 2, 2003\")", "Date:1/2/2003"},
    ExprCase{"CDate(\"2 Jan 03 12:00 AM\")", "Date:1/2/2003"},
    ExprCase{"CDate(37623)", "Date:1/2/2003"},
    ExprCase{"CDbl(#1/2/2003 6:00:00 AM#)", "Double:37623.25"},
    ExprCase{"#2003-01-02# + 1", "Date:1/3/2003"},
    ExprCase{"#1/3/2003# - #1/1/2003#", "Double:2"},
    ExprCase{"#1/3/2003# - 1", "Date:1/2/2003"},
    ExprCase{"Year(#3/4/2005#) & \"-\" & Month(#3/4/2005#) & \"-\" & Day(#3/4/2005#)", "String:2005-3-4"},
    ExprCase{"Hour(#3:04:05 PM#) & \":\" & Minute(#3:04:05 PM#) & \":\" & Second(#3:04:05 PM#)", "String:15:4:5"},
    ExprCase{"Year(#3/4/2005#)", "Integer:2005"},
    ExprCase{"DateAdd(\"m\", 1, #1/31/2003#)", "Date:2/28/2003"},
    ExprCase{"DateAdd(\"yyyy\", 1, #2/29/2004#)", "Date:2/28/2005"},
    ExprCase{"DateAdd(\"q\", -1, #2/15/2003#)", "Date:11/15/2002"},
    ExprCase{"DateAdd(\"d\", -1, #1/1/2003#)", "Date:12/31/2002"},
    ExprCase{"DateAdd(\"ww\", 2, #1/1/2003#)", "Date:1/15/2003"},
    ExprCase{"DateAdd(\"h\", 25, #1/1/2003#)", "Date:1/2/2003 1:00:00 AM"},
    ExprCase{"DateAdd(\"n\", -1, #1/1/2003#)", "Date:12/31/2002 11:59:00 PM"},
    ExprCase{"DateAdd(\"s\", 90, \"1/1/2003\")", "Date:1/1/2003 12:01:30 AM"},
    ExprCase{"DateDiff(\"d\", #1/1/2003#, #3/1/2003#)", "Long:59"},
    ExprCase{"DateDiff(\"d\", #3/1/2003#, #1/1/2003#)", "Long:-59"},
    ExprCase{"DateDiff(\"m\", #1/31/2003#, #2/1/2003#)", "Long:1"},
    ExprCase{"DateDiff(\"yyyy\", #12/31/2002#, #1/1/2003#)", "Long:1"},
    ExprCase{"DateDiff(\"q\", #3/31/2003#, #4/1/2003#)", "Long:1"},
    ExprCase{"DateDiff(\"h\", #1/1/2003 1:59:00 AM#, #1/1/2003 2:00:00 AM#)", "Long:1"},
    ExprCase{"DateDiff(\"n\", #1/1/2003#, #1/2/2003#)", "Long:1440"},
    ExprCase{"DateDiff(\"s\", #1/1/2003#, #1/1/2003 12:01:00 AM#)", "Long:60"},
    ExprCase{"DateDiff(\"ww\", #1/4/2003#, #1/5/2003#)", "Long:1"},
    ExprCase{"DateDiff(\"w\", #1/1/2003#, #1/15/2003#)", "Long:2"},
    ExprCase{"Date = Int(Now)", "Boolean:True"},
    ExprCase{"Time < 1", "Boolean:True"}));

// --- scripts ----------------------------------------------------------------------------------------

class Scripts : public ::testing::TestWithParam<Case> {};

// Runs the control-flow, procedure, array and error-handling tables as well as both tables of
// expected errors. Output and error are compared together, so a row also fixes how far the script
// got: a division by zero in the second statement still leaves the value put by the first. A
// compilation error leaves no output even when a valid `Out.Put` comes first, because the full
// text is compiled before its first statement runs.
TEST_P(Scripts, Run) {
  Outcome o = runScript(GetParam().script);
  // Run-time errors carry the start of the failing statement, inside the procedure and not at its
  // call. Compilation errors point at the place where parsing stopped: in `x = 1 2` that is the
  // `2`, column 6, and for a block left open at the end of the text it is the empty line after the
  // last newline.
  EXPECT_EQ(o.error, GetParam().error);
  EXPECT_EQ(o.out, GetParam().out);
}

// Several rows fix the counter's value after a loop. It has moved one step past the last pass: 10,
// 7, 4, 1 ends at -2, and a loop up to 32770 that starts as Integer ends as Long 32771. A loop
// whose start is already past its limit runs no pass and leaves the start value. On one line,
// statements after a colon belong to the branch before them, and `Else` pairs with the nearest
// `If`. In the last row a number variable and a string variable compare unequal, though either
// equals a matching literal.
INSTANTIATE_TEST_SUITE_P(ControlFlow, Scripts, ::testing::Values(
    Case{"For Each x In Array(1, 5, 10)\n"
         "  If x < 2 Then\n    Out.Put \"small\"\n  ElseIf x < 6 Then\n    Out.Put \"middle\"\n"
         "  Else\n    Out.Put \"large\"\n  End If\nNext\n",
         "String:small|String:middle|String:large"},
    Case{"x = 3\nIf x = 3 Then Out.Put 1: Out.Put 2 Else Out.Put 3\n"
         "If x = 4 Then Out.Put 4 Else Out.Put 5: Out.Put 6\n"
         "If x = 3 Then If x > 5 Then Out.Put 7 Else Out.Put 8\n",
         "Integer:1|Integer:2|Integer:5|Integer:6|Integer:8"},
    Case{"For Each v In Array(1, 2, \"b\", 7)\n"
         "  Select Case v\n    Case 1, 2\n      Out.Put \"one or two\"\n    Case \"b\"\n      Out.Put \"bee\"\n"
         "    Case Else\n      Out.Put \"other\"\n  End Select\nNext\n",
         "String:one or two|String:one or two|String:bee|String:other"},
    Case{"s = \"\"\nFor i = 10 To 1 Step -3\n  s = s & i & \",\"\nNext\nOut.Put s, i\n", "String:10,7,4,1,|Integer:-2"},
    Case{"n = 0\nFor x = 0 To 1 Step 0.25\n  n = n + 1\nNext\nOut.Put n, x\n", "Integer:5|Double:1.25"},
    Case{"For i = 5 To 1\n  Out.Put i\nNext\nOut.Put i\n", "Integer:5"},
    Case{"For i = 32760 To 32770\nNext\nOut.Put i\n", "Long:32771"},
    Case{"For Each x In Array(1, 2, 3, 4)\n  If x = 3 Then Exit For\n  Out.Put x\nNext\nOut.Put x\n",
         "Integer:1|Integer:2|Integer:3"},
    Case{"i = 0\nDo While i < 3\n  i = i + 1\nLoop\nOut.Put i\n"
         "Do Until i = 0\n  i = i - 1\nLoop\nOut.Put i\n"
         "Do\n  i = i + 2\nLoop While i < 5\nOut.Put i\n"
         "Do\n  i = i - 1\nLoop Until i < 3\nOut.Put i\n",
         "Integer:3|Integer:0|Integer:6|Integer:2"},
    Case{"i = 0\nDo\n  i = i + 1\n  If i = 4 Then Exit Do\nLoop\nOut.Put i\n", "Integer:4"},
    Case{"i = 10\nWhile i > 7\n  i = i - 1\nWend\nOut.Put i\n", "Integer:7"},
    Case{"Do\n  For i = 1 To 10\n    If i = 3 Then Exit Do\n  Next\nLoop\nOut.Put i\n", "Integer:3"},
    Case{"For i = 1 To 3\n  For j = 1 To 3\n    If j = 2 Then Exit For\n    Out.Put i * 10 + j\n  Next\nNext\n",
         "Integer:11|Integer:21|Integer:31"},
    Case{"x = 1 + _\n    2 _\n    + 3 ' comment\nRem another comment\ny = 4: Rem inline\nOut.Put x, y\n",
         "Integer:6|Integer:4"},
    Case{"OPTION EXPLICIT\nDIM X\nx = 2\nOut.PUT X\n", "Integer:2"},
    Case{"Const A = 5, B = \"five\", C = -2\nOut.Put A + C, B\n", "Integer:3|String:five"},
    Case{"s = \"\"\nFor i = 1 To 5\n  s = s & Chr(64 + i) & i\nNext\nOut.Put s, Len(s)\n", "String:A1B2C3D4E5|Long:10"},
    Case{"Dim s: s = \"10\": n = 10\nOut.Put s = 10, n = \"10\", n = s, n < s\n",
         "Boolean:True|Boolean:True|Boolean:False|Boolean:True"}));

// Parameters are by reference unless marked ByVal: `Inc n` and `Call Inc(n)` change `n`, but `Inc
// (n)` passes the value of an expression, so `n` stays 2. Array elements can be changed the same
// way. Inside a function its bare name is the result variable, and its name with arguments is a
// recursive call. An undeclared name in a procedure refers to a global if one exists by then,
// otherwise it is local: the first `S` leaves no global `t`, and the two calls after `t = 10`
// bring it to 12.
INSTANTIATE_TEST_SUITE_P(Procedures, Scripts, ::testing::Values(
    Case{"Sub Inc(x)\n  x = x + 1\nEnd Sub\nn = 1\nInc n\nOut.Put n\nInc (n)\nOut.Put n\nCall Inc(n)\nOut.Put n\n",
         "Integer:2|Integer:2|Integer:3"},
    Case{"Sub Change(ByVal a, ByRef b)\n  a = 10: b = 20\nEnd Sub\nx = 1: y = 2\nChange x, y\nOut.Put x, y\n",
         "Integer:1|Integer:20"},
    Case{"Sub Inc(x)\n  x = x + 1\nEnd Sub\nSub Twice(v)\n  Inc v\n  Inc v\nEnd Sub\nk = 5\nTwice k\nOut.Put k\n",
         "Integer:7"},
    Case{"Function Fact(n)\n  If n <= 1 Then\n    Fact = 1\n  Else\n    Fact = n * Fact(n - 1)\n  End If\nEnd Function\n"
         "Out.Put Fact(10)\n",
         "Long:3628800"},
    Case{"Function Twice(x)\n  Twice = x\n  Twice = Twice * 2\nEnd Function\nOut.Put Twice(21)\n", "Integer:42"},
    Case{"Function Pair()\n  Pair = Array(\"a\", \"b\")\nEnd Function\np = Pair()\nOut.Put UBound(p), p(1)\n",
         "Long:1|String:b"},
    Case{"Sub SetFirst(a)\n  a(0) = 9\nEnd Sub\nDim arr(2)\nSetFirst arr\nOut.Put arr(0)\n", "Integer:9"},
    Case{"Sub Inc(x)\n  x = x + 1\nEnd Sub\nDim a(2)\na(1) = 5\nInc a(1)\nOut.Put a(1)\n", "Integer:6"},
    Case{"Sub S(n)\n  If n > 2 Then Exit Sub\n  Out.Put n\nEnd Sub\nS 1: S 5\n"
         "Function F(n)\n  F = \"early\"\n  If n Then Exit Function\n  F = \"late\"\nEnd Function\nOut.Put F(True), F(False)\n",
         "Integer:1|String:early|String:late"},
    Case{"g = 1\nSub S\n  g = 2\n  l = 3\nEnd Sub\nS\nOut.Put g, IsEmpty(l)\n", "Integer:2|Boolean:True"},
    Case{"Sub S\n  t = t + 1\nEnd Sub\nS\nt = 10\nS\nS\nOut.Put t\n", "Integer:12"},
    Case{"Out.Put Later(2)\nFunction Later(x)\n  Later = x + 1\nEnd Function\n", "Integer:3"},
    Case{"Sub NoArgs()\n  Out.Put \"called\"\nEnd Sub\nNoArgs\nCall NoArgs\nNoArgs()\n",
         "String:called|String:called|String:called"},
    Case{"Function Sum(a, b)\n  Sum = a + b\nEnd Function\nOut.Put Sum(Sum(1, 2), Sum(3, 4))\n", "Integer:10"}));

// Assigning an array or passing it ByVal makes an independent copy, while a by-reference parameter
// works on the caller's array. `ReDim` without Preserve empties the elements. `For Each` over two
// dimensions varies the first index fastest, giving 1 2 3 4 5 and then the unset `m(1, 2)`; that
// element adds no text but still gets its separator, hence the two trailing spaces. An array
// without elements runs the loop body zero times.
INSTANTIATE_TEST_SUITE_P(Arrays, Scripts, ::testing::Values(
    Case{"Dim a()\nReDim a(1)\na(0) = 1: a(1) = 2\nReDim Preserve a(3)\na(3) = 4\n"
         "Out.Put UBound(a), a(0), a(1), IsEmpty(a(2)), a(3)\n",
         "Long:3|Integer:1|Integer:2|Boolean:True|Integer:4"},
    Case{"ReDim a(2)\na(0) = 1\nReDim a(2)\nOut.Put IsEmpty(a(0))\n", "Boolean:True"},
    Case{"Dim m(1, 2)\nm(1, 2) = \"x\"\nm(0, 1) = \"y\"\nOut.Put UBound(m, 1), UBound(m, 2), m(1, 2), m(0, 1)\n",
         "Long:1|Long:2|String:x|String:y"},
    Case{"ReDim m(1, 1)\nm(0, 0) = 1: m(1, 0) = 2: m(0, 1) = 3: m(1, 1) = 4\nReDim Preserve m(1, 2)\nm(0, 2) = 5\n"
         "s = \"\"\nFor Each v In m\n  s = s & v & \" \"\nNext\nOut.Put s\n",
         "String:1 2 3 4 5  "},
    Case{"a = Array(1, 2)\nb = a\nb(0) = 9\nOut.Put a(0), b(0)\n", "Integer:1|Integer:9"},
    Case{"Sub Keep(ByVal v)\n  v(0) = 100\nEnd Sub\na = Array(1)\nKeep a\nOut.Put a(0)\n", "Integer:1"},
    Case{"a = Array(Array(1, 2), Array(3))\nOut.Put a(0)(1), UBound(a(1))\n", "Integer:2|Long:0"},
    Case{"a = Array(1, 2, 3)\nFor Each v In a\n  a(0) = 10\n  Out.Put v\nNext\n", "Integer:1|Integer:2|Integer:3"},
    Case{"Dim e()\nOut.Put IsArray(e)\nFor Each v In Split(\"\")\n  Out.Put v\nNext\n", "Boolean:True"},
    Case{"Set o = Out\nDim objs(1)\nSet objs(0) = o\nobjs(0).Put o Is Out, IsEmpty(objs(1))\n",
         "Boolean:True|Boolean:True"},
    Case{"Set x = Nothing\nOut.Put IsObject(x), x Is Nothing, TypeName(x)\n", "Boolean:True|Boolean:True|String:Nothing"}));

// Under `Resume Next`, execution goes on with the next statement, so a failing `If` condition
// enters its block. A procedure without its own handler is abandoned, and the caller continues
// after the call. `Err` is shared between procedures, which is why 13 is still visible outside
// `Inner`, and `On Error GoTo 0` resets it. Handled errors do not reach the site, so most rows
// expect no error. The custom number is -2147221504 + 1 = -2147221503.
INSTANTIATE_TEST_SUITE_P(ErrorHandling, Scripts, ::testing::Values(
    Case{"On Error Resume Next\nx = 1 / 0\nOut.Put Err.Number, Err.Description, Err.Source\nErr.Clear\nOut.Put Err.Number, Err + 0\n",
         "Long:11|String:Division by zero|String:VBScript runtime error|Long:0|Long:0"},
    Case{"Sub Bad\n  x = 1 / 0\n  Out.Put \"not here\"\nEnd Sub\nOn Error Resume Next\nBad\nOut.Put Err.Number\n",
         "Long:11"},
    Case{"On Error Resume Next\nErr.Raise vbObjectError + 1, \"Mine\", \"Custom\"\n"
         "Out.Put Err.Number, Err.Source, Err.Description\nErr.Raise 5\nOut.Put Err.Description\n",
         "Long:-2147221503|String:Mine|String:Custom|String:Invalid procedure call or argument"},
    Case{"On Error Resume Next\nIf 1 / 0 = 1 Then\n  Out.Put \"in\"\nEnd If\nOut.Put \"after\"\n",
         "String:in|String:after"},
    Case{"On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nOut.Put Err.Number\ny = 1 / 0\nOut.Put \"never\"\n",
         "Long:0", "11|VBScript runtime error|Division by zero|4|0"},
    Case{"Sub Inner\n  On Error Resume Next\n  x = CInt(\"a\")\n  Out.Put Err.Number\nEnd Sub\nInner\nOut.Put Err.Number\n",
         "Long:13|Long:13"},
    Case{"On Error Resume Next\nFor i = 1 To 3\n  x = 10 / (2 - i)\n  Out.Put Err.Number\n  Err.Clear\nNext\n",
         "Long:0|Long:11|Long:0"},
    Case{"On Error Resume Next\nOut.Nope 1\nOut.Put Err.Number\nSet o = CreateObject(\"Sample.Widget\")\n"
         "Out.Put Err.Number, Err.Description\n",
         "Long:438|Long:429|String:ActiveX component can't create object: 'Sample.Widget'"}));

// --- run-time errors ------------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(RuntimeErrors, Scripts, ::testing::Values(
    Case{"x = 1\ny = 2\nz = x / 0\n", "", "11|VBScript runtime error|Division by zero|2|0"},
    Case{"Out.Put 1\nx = 1 / 0\nOut.Put 2\n", "Integer:1", "11|VBScript runtime error|Division by zero|1|0"},
    Case{"x = 1:   y = 1 / 0\n", "", "11|VBScript runtime error|Division by zero|0|9"},
    Case{"Option Explicit\nDim a\na = b\n", "", "500|VBScript runtime error|Variable is undefined: 'b'|2|0"},
    Case{"x = CInt(40000)\n", "", "6|VBScript runtime error|Overflow|0|0"},
    Case{"x = CLng(3000000000)\n", "", "6|VBScript runtime error|Overflow|0|0"},
    Case{"x = 0 / 0\n", "", "6|VBScript runtime error|Overflow|0|0"},
    Case{"x = \"a\" * 2\n", "", "13|VBScript runtime error|Type mismatch|0|0"},
    Case{"Dim a(2)\na(3) = 1\n", "", "9|VBScript runtime error|Subscript out of range|1|0"},
    Case{"Dim a(1)\nReDim a(3)\n", "", "10|VBScript runtime error|This array is fixed or temporarily locked|1|0"},
    Case{"x = Null\ny = CStr(x)\n", "", "94|VBScript runtime error|Invalid use of Null|1|0"},
    Case{"Foo 1\n", "", "13|VBScript runtime error|Type mismatch: 'Foo'|0|0"},
    Case{"Set x = 5\n", "", "424|VBScript runtime error|Object required|0|0"},
    Case{"x = Nothing\n", "", "91|VBScript runtime error|Object variable not set|0|0"},
    Case{"Out.Nope\n", "", "438|VBScript runtime error|Object doesn't support this property or method: 'Nope'|0|0"},
    Case{"Sub S(a)\nEnd Sub\nS 1, 2\n", "",
         "450|VBScript runtime error|Wrong number of arguments or invalid property assignment: 'S'|2|0"},
    Case{"x = Left(\"a\")\n", "",
         "450|VBScript runtime error|Wrong number of arguments or invalid property assignment: 'Left'|0|0"},
    Case{"Set o = CreateObject(\"Sample.Files\")\n", "",
         "429|VBScript runtime error|ActiveX component can't create object: 'Sample.Files'|0|0"},
    Case{"Set o = GetObject(\"c:\\notes.dat\")\n", "",
         "429|VBScript runtime error|ActiveX component can't create object: 'c:\\notes.dat'|0|0"},
    Case{"Sub S\n  x = 1\n  y = 1 / 0\nEnd Sub\nS\n", "", "11|VBScript runtime error|Division by zero|2|2"},
    Case{"Err.Raise 1000, \"Src\", \"Boom\"\n", "", "1000|Src|Boom|0|0"},
    Case{"Const C = 1\nC = 2\n", "", "501|VBScript runtime error|Illegal assignment: 'C'|1|0"},
    Case{"Dim a\nx = UBound(a)\n", "", "13|VBScript runtime error|Type mismatch|1|0"},
    Case{"x = Mid(\"abc\", 0)\n", "", "5|VBScript runtime error|Invalid procedure call or argument|0|0"},
    Case{"x = Chr(256)\n", "", "5|VBScript runtime error|Invalid procedure call or argument|0|0"},
    Case{"For Each x In 5\nNext\n", "", "451|VBScript runtime error|Object not a collection|0|0"},
    Case{"x = \"a\" Is Nothing\n", "", "424|VBScript runtime error|Object required|0|0"},
    Case{"Function F(n)\n  F = F(n + 1)\nEnd Function\nx = F(1)\n", "", "28|VBScript runtime error|Out of stack space|1|2"},
    Case{"Sub S(x)\n  ReDim a(5)\nEnd Sub\nReDim a(1)\nS a(0)\n", "",
         "10|VBScript runtime error|This array is fixed or temporarily locked|1|2"}));

// --- compilation errors -----------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(CompileErrors, Scripts, ::testing::Values(
    Case{"Out.Put 1\nx = (1 + 2\n", "", "1006|VBScript compilation error|Expected ')'|1|10"},
    Case{"If x Then\n  y = 1\n", "", "1014|VBScript compilation error|Expected 'End'|2|0"},
    Case{"If x Then\n  y = 1\nEnd Sub\n", "", "1012|VBScript compilation error|Expected 'If'|2|4"},
    Case{"For i = 1 To\nNext\n", "", "1023|VBScript compilation error|Expected expression|0|12"},
    Case{"x = \"abc\n", "", "1033|VBScript compilation error|Unterminated string constant|0|8"},
    Case{"Dim x\nDim y, x\n", "", "1041|VBScript compilation error|Name redefined|1|7"},
    Case{"Sub S\nEnd Sub\nDim s\n", "", "1041|VBScript compilation error|Name redefined|2|4"},
    Case{"x = 1 2\n", "", "1025|VBScript compilation error|Expected end of statement|0|6"},
    Case{"Foo(1, 2)\n", "", "1044|VBScript compilation error|Cannot use parentheses when calling a Sub|0|3"},
    Case{"Loop\n", "", "1038|VBScript compilation error|'loop' without 'do'|0|0"},
    Case{"x = 1\n  Next\n", "", "1055|VBScript compilation error|Unexpected 'Next'|1|2"},
    Case{"Exit For\n", "", "1039|VBScript compilation error|Invalid 'exit' statement|0|0"},
    Case{"Sub S\n  Exit Function\nEnd Sub\n", "", "1039|VBScript compilation error|Invalid 'exit' statement|1|2"},
    Case{"While 1\n  Exit Do\nWend\n", "", "1039|VBScript compilation error|Invalid 'exit' statement|1|2"},
    Case{"Const X = Y\n", "", "1045|VBScript compilation error|Expected literal constant|0|10"},
    Case{"Dim a(n)\n", "", "1026|VBScript compilation error|Expected integer constant|0|6"},
    Case{"x = 1 +\n", "", "1023|VBScript compilation error|Expected expression|0|7"},
    Case{"x = 5 $\n", "", "1032|VBScript compilation error|Invalid character|0|6"},
    Case{"Select Case x\n  y = 1\nEnd Select\n", "", "1021|VBScript compilation error|Expected 'Case'|1|2"},
    Case{"While x\n  x = 1\n", "", "1018|VBScript compilation error|Expected 'Wend'|2|0"},
    Case{"Do\n  x = 1\n", "", "1019|VBScript compilation error|Expected 'Loop'|2|0"},
    Case{"For Each x Of a\nNext\n", "", "1046|VBScript compilation error|Expected 'In'|0|11"},
    Case{"For i = 1 To 2\n  x = 1\n", "", "1020|VBScript compilation error|Expected 'Next'|2|0"},
    Case{"If x y = 1\n", "", "1017|VBScript compilation error|Expected 'Then'|0|5"},
    Case{"Sub S\n  x = )\nEnd Sub\n", "", "1023|VBScript compilation error|Expected expression|1|6"},
    Case{"Function F\n  x = 1\nEnd Sub\n", "", "1015|VBScript compilation error|Expected 'Function'|2|4"},
    Case{"x = 1\nOption Explicit\n", "", "1002|VBScript compilation error|Syntax error|1|0"},
    Case{"x = #13/13/2003#\n", "", "1002|VBScript compilation error|Syntax error|0|4"},
    Case{"Sub S(a, a)\nEnd Sub\n", "", "1041|VBScript compilation error|Name redefined|0|9"},
    Case{"Set x 5\n", "", "1011|VBScript compilation error|Expected '='|0|6"},
    Case{"x = 1 _ y\n", "", "1032|VBScript compilation error|Invalid character|0|6"}));

}  // namespace

namespace {

// Input that would take the process's stack or memory gets an error instead.
TEST(Limits, NestingAndSizesAreBounded) {
  // The brackets are balanced, so depth is the one reason for this to fail.
  std::string deep = "x = " + std::string(300, '(') + "1" + std::string(300, ')') + "\n";
  // Just the number 28 and its separator are compared, which leaves the source, text and position
  // of the report free. An empty error also compares as unequal, because `substr` from 0 accepts
  // an empty string.
  EXPECT_EQ(runScript(deep).error.substr(0, 3), "28|");
  std::string blocks;
  // Same idea for nested blocks: 300 `If` blocks, each properly closed, so a missing `End If`
  // cannot be the cause.
  for (int i = 0; i < 300; ++i) blocks += "If 1 Then\n";
  for (int i = 0; i < 300; ++i) blocks += "End If\n";
  EXPECT_EQ(runScript(blocks).error.substr(0, 3), "28|");
  // The requested size alone must be refused; the script assigns nothing to the elements.
  EXPECT_EQ(runScript("ReDim a(100000000)\n").error, "7|VBScript runtime error|Out of memory|0|0");
  EXPECT_EQ(runScript("s = String(100000000, \"a\")\n").error, "7|VBScript runtime error|Out of memory|0|0");
  EXPECT_EQ(runScript("s = Space(40000000)\ns = s & s\n").error, "7|VBScript runtime error|Out of memory|1|0");
}

// Every prefix of a few scripts compiles or fails cleanly, and runs within a budget.
TEST(Limits, TruncatedScriptsFailCleanly) {
  // The two texts pack in many constructs, so the cuts fall inside string and date literals,
  // keywords, argument lists and open blocks.
  const char* scripts[] = {
      "Function F(ByVal a, b)\n  Select Case a\n    Case 1, 2: F = b & \"x\"\n    Case Else\n      ReDim Preserve q(3)\n"
      "  End Select\nEnd Function\nOn Error Resume Next\nFor Each v In Array(1, #1/2/2003#, \"s\")\n"
      "  Out.Put F(v, v), Err.Number: Err.Clear\nNext\n",
      "Dim m(2, 2)\nFor i = 0 To 2 Step 1\n  Do While j < 3\n    m(i, j) = i * j: j = j + 1\n  Loop: j = 0\nNext\n"
      "If m(2, 2) = 4 Then Out.Put \"ok\" Else Out.Put \"no\"\nWhile k < 2: k = k + 1: Wend\nCall Out.Put(k)\n",
  };
  ScriptLimits limits;
  // Bounds the run time of a prefix that happens to compile. The complete scripts execute far
  // fewer statements, so the budget does not interfere with them.
  limits.maxStatements = 10000;
  for (const char* script : scripts) {
    std::string full = script;
    // The upper bound is inclusive: the loop covers the empty script as well as the complete one.
    for (std::size_t n = 0; n <= full.size(); ++n) {
      // A new site and engine for each prefix keep variables, procedures and errors of an earlier
      // one from affecting the result.
      TestSite site;
      // No separate pointer is kept, since the values put are not examined here.
      site.items["OUT"] = std::make_shared<Recorder>();
      // Creates the engine by its name, where `runScript` uses the class id, so both ways of
      // selecting it are exercised.
      auto engine = ScriptEngine::create("VBScript", site, limits);
      engine->addNamedItem("Out");
      bool ok = engine->parseScriptText(full.substr(0, n));
      // The return value and the error reports must agree: true with nothing reported, false with
      // a report. On failure, the prefix length `n` is printed to identify the cut.
      EXPECT_EQ(ok, site.errors.empty()) << n;
      // One run may report a single error at most, whether it comes from compiling or from
      // execution.
      EXPECT_LE(site.errors.size(), 1u) << n;
    }
  }
}

}  // namespace
