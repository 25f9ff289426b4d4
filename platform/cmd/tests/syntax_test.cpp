// The interpreter's core without processes: splitting, expansion and the command grammar.
#include <gtest/gtest.h>

#include "plat/cmd/args.h"
#include "plat/cmd/expand.h"
#include "plat/cmd/parse.h"

namespace plat::cmd {
namespace {

using Words = std::vector<std::string>;

// The rules are those of the Windows C runtime. An empty line gives no words, but a pair of quotes
// gives one empty word. Quotes may open in the middle of a word, and a doubled quote inside quotes
// stands for one. Backslashes are special only before a quote: the two in a\\b both stay, while
// the two before the closing quote of "tail\\" become one and the quote still closes the word.
TEST(CmdArguments, CommandLinesSplitAsTheRuntimeDoes) {
  struct Case {
    const char* line;
    Words words;
  } cases[] = {
      {"", {}},
      {"  build   -c\tx ", {"build", "-c", "x"}},
      {"\"Z:\\Program Files\\x.exe\" a", {"Z:\\Program Files\\x.exe", "a"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a\\\\b \\\"q\\\"", {"a\\\\b", "\"q\""}},
      {"\"tail\\\\\" next", {"tail\\", "next"}},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed line tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.words) << c.line;
}

// Blank, comma, semicolon and equals sign all separate here, unlike in splitCommandLine, and the
// quotes stay in the words. That keeps "" as an argument of its own, and c"d e" as one word
// because the blank is quoted.
TEST(CmdArguments, BatchArgumentsKeepTheirQuotes) {
  EXPECT_EQ(splitBatchArguments(" x86 i486,CE;P=Q  "), (Words{"x86", "i486", "CE", "P", "Q"}));
  EXPECT_EQ(splitBatchArguments("\"a b\" \"\" c\"d e\""), (Words{"\"a b\"", "\"\"", "c\"d e\""}));
}

// Quotes go only when the first character after leading blanks is one. Its partner is the last
// quote of the text, not the next one: "a &"x.bat" " keeps the inner pair, and "a" tail becomes a
// tail although text follows. A lone opening quote is dropped by itself.
TEST(CmdArguments, OuterQuotesOfSlashC) {
  struct Case {
    const char* text;
    const char* stripped;
  } cases[] = {
      {"\"a &b \"", "a &b "},
      {"\"a &\"x.bat\" \"", "a &\"x.bat\" "},
      {"  \"only one", "only one"},
      {"echo \"kept\"", "echo \"kept\""},
      {"\"a\" tail", "a tail"},
  };
  for (const Case& c : cases) EXPECT_EQ(stripOuterQuotes(c.text), c.stripped) << c.text;
}

// After /c or /K the rest of the line is one raw word, with its quotes and trailing blank, so
// splitting must not touch it. The program name matches in any case, quoted or not, with or
// without .exe, but needs a blank after it: cmd/c is refused.
TEST(CmdArguments, InterpreterCommandLines) {
  struct Case {
    const char* line;
    // nullopt means the line does not start the interpreter at all; an empty list means it does,
    // without arguments.
    std::optional<Words> args;
  } cases[] = {
      {"CMD.EXE /c \"a & b\"", Words{"/c", "\"a & b\""}},
      {"cmd /K \"x ", Words{"/K", "\"x "}},
      {"  \"Cmd.Exe\"  /c   echo hi", Words{"/c", "echo hi"}},
      {"cmd/c echo", std::nullopt},
      {"cmd", Words{}},
      {"cmd /q", Words{"/q"}},
      {"cmdx /c echo", std::nullopt},
      {"sh -c \"cmd /c x\"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(interpreterArguments(c.line), c.args) << c.line;
}

TEST(CmdExpansion, PercentOnTheCommandLineAndInBatchFiles) {
  // Both spellings are known here, so the first row holds whichever of the two the name is looked
  // up by.
  VariableLookup lookup = [](std::string_view name) -> std::optional<std::string> {
    if (name == "OS" || name == "os") return "Zed";
    if (name == "EMPTYISH") return "";
    return std::nullopt;
  };
  BatchArguments batch{{"run.bat", "one", "\"two 2\""}, "one \"two 2\"", 0};
  BatchArguments shifted = batch;
  // After one shift %0 reads one and %1 reads "two 2", while %* still gives the whole tail as it
  // was first passed.
  shifted.shift = 1;
  struct Case {
    const char* line;
    // Null selects the command line rules, where an undefined %NOPE% and a double percent stay as
    // typed. With batch arguments the undefined name and a missing %3 become empty, %% becomes %,
    // and the stray percent in 50% off disappears.
    const BatchArguments* batch;
    const char* expanded;
  } cases[] = {
      {"echo %OS% %os%", nullptr, "echo Zed Zed"},
      {"echo %NOPE%%OS%", nullptr, "echo %NOPE%Zed"},
      {"echo 100% %% %1", nullptr, "echo 100% %% %1"},
      {"for %i in (*.lib) do x %i > %i.t", nullptr, "for %i in (*.lib) do x %i > %i.t"},
      {"echo [%NOPE%] 100%% %0 %1 %2 %3", &batch, "echo [] 100% run.bat one \"two 2\" "},
      {"echo %* %9", &batch, "echo one \"two 2\" "},
      {"echo %0 %1 %*", &shifted, "echo one \"two 2\" one \"two 2\""},
      {"echo 50% off", &batch, "echo 50 off"},
      {"for %%i in (a) do echo %%i", &batch, "for %i in (a) do echo %i"},
  };
  for (const Case& c : cases) EXPECT_EQ(expandPercent(c.line, lookup, c.batch), c.expanded) << c.line;
}

TEST(CmdExpansion, ForVariablesAreCaseSensitiveAndNotRescanned) {
  std::map<char, std::string> vars{{'i', "Z:\\a\\%j.lib"}, {'j', "J"}};
  EXPECT_EQ(substituteForVariables("x %i %I %j %% %", vars), "x Z:\\a\\%j.lib %I J %% %");
}

// The shape of a parsed statement, written back as text: [&], [&&], [||] for operators, (...) for
// blocks, redirections as <fd>kind'target', IF and FOR with their parts.
std::string shape(const Node& n) {
  // Built ahead of the switch, but only simple commands and blocks write it out.
  std::string r;
  for (const Redirection& d : n.redirections) {
    const char* k = d.kind == Redirection::Kind::Write    ? ">"
                    : d.kind == Redirection::Kind::Append ? ">>"
                    : d.kind == Redirection::Kind::Read   ? "<"
                                                          : ">&";
    // A duplicate names a descriptor instead of a target, so 2>&1 prints as 2>&1 and >f.txt as
    // 1>'f.txt'.
    r += " " + std::to_string(d.fd) + k + (d.kind == Redirection::Kind::Duplicate ? std::to_string(d.sourceFd) : "'" + d.target + "'");
  }
  std::string q = n.quiet ? "@" : "";
  switch (n.kind) {
    case Node::Kind::Empty: return q + "{}";
    case Node::Kind::Simple: return q + "{" + n.text + "}" + r;
    case Node::Kind::Block: {
      std::string s = q + "(";
      for (const NodePtr& c : n.children) s += shape(*c) + ";";
      return s + ")" + r;
    }
    case Node::Kind::Sequence: return shape(*n.children[0]) + " [&] " + shape(*n.children[1]);
    // The angle brackets show how operators group: a && b || c & d gives the && pair inside the ||
    // pair, with & outside both.
    case Node::Kind::And: return "<" + shape(*n.children[0]) + " [&&] " + shape(*n.children[1]) + ">";
    case Node::Kind::Or: return "<" + shape(*n.children[0]) + " [||] " + shape(*n.children[1]) + ">";
    case Node::Kind::If: {
      const char* t = n.test == Node::Test::Compare ? "cmp" : n.test == Node::Test::Exist ? "exist" : n.test == Node::Test::Defined ? "defined" : "errorlevel";
      std::string s = q + "IF" + (n.ignoreCase ? "/I" : "") + (n.negate ? " NOT" : "") + " " + t + " '" + n.left + "'";
      // The other tests have a single operand, kept in left.
      if (n.test == Node::Test::Compare) s += " '" + n.right + "'";
      s += " THEN " + shape(*n.then);
      if (n.otherwise) s += " ELSE " + shape(*n.otherwise);
      return s;
    }
    case Node::Kind::For: {
      std::string s = q + "FOR %" + std::string(1, n.variable) + " IN";
      for (const std::string& item : n.set) s += " '" + item + "'";
      return s + " DO " + shape(*n.body);
    }
  }
  // A kind without a case above gives a text that no row expects.
  return "?";
}

// Redirections are cut out of the command text but the blanks around them stay, hence the two
// blanks after echo a. A digit counts as a descriptor only when it stands apart: echo a2>f prints
// a2 to descriptor 1. A closing parenthesis is plain text outside a block. The body of an IF ends
// at &, and ELSE is recognised after a block, not after a plain command, whose text swallows it.
TEST(CmdGrammar, StatementsTakeTheShapesCmdGivesThem) {
  struct Case {
    const char* text;
    const char* shape;
  } cases[] = {
      {"echo a&echo b", "{echo a} [&] {echo b}"},
      {"a && b || c & d", "<<{a } [&&] {b }> [||] {c }> [&] {d}"},
      {"echo \"a & b\" ^& c^^", "{echo \"a & b\" & c^}"},
      {"echo a >f.txt 2>&1", "{echo a  } 1>'f.txt' 2>&1"},
      {">>\"o t.log\" echo x 1>&2", "{ echo x } 1>>'\"o t.log\"' 1>&2"},
      {"sort < in.txt > nul", "{sort  } 0<'in.txt' 1>'nul'"},
      {"echo a2>f", "{echo a2} 1>'f'"},
      {"@echo off", "@{echo off}"},
      {"(echo a & echo b) > f", "({echo a } [&] {echo b};) 1>'f'"},
      {"(\necho a\n\necho b\n)", "({echo a};{echo b};)"},
      {"echo )", "{echo )}"},
      {"(echo a) & echo )", "({echo a};) [&] {echo )}"},
      {"rem a & b > c", "{}"},
      {":: x & y", "{}"},
      {"if /i \"%a\"==\"B\" echo yes & echo also", "IF/I cmp '\"%a\"' '\"B\"' THEN {echo yes } [&] {echo also}"},
      {"if not exist \"a b\\x.bat\" (call x) else (echo no)", "IF NOT exist '\"a b\\x.bat\"' THEN ({call x};) ELSE ({echo no};)"},
      {"if defined X (\n echo 1\n) else (\n echo 2\n)", "IF defined 'X' THEN ({echo 1};) ELSE ({echo 2};)"},
      {"if errorlevel 2 goto bad", "IF errorlevel '2' THEN {goto bad}"},
      {"if a == b echo x else echo y", "IF cmp 'a' 'b' THEN {echo x else echo y}"},
      {"for %i in (Z:\\l\\*.lib) do @x -imports %i > %i.imp.txt",
       "FOR %i IN 'Z:\\l\\*.lib' DO @{x -imports %i } 1>'%i.imp.txt'"},
      {"for %f in (a,\"b c\";d) do (echo %f)", "FOR %f IN 'a' '\"b c\"' 'd' DO ({echo %f};)"},
  };
  for (const Case& c : cases) {
    ParseResult r = parseStatement(c.text);
    // ASSERT, because the next line dereferences the node; a row that fails to parse ends the
    // whole test.
    ASSERT_EQ(r.status, ParseResult::Status::Ok) << c.text << ": " << r.error;
    EXPECT_EQ(shape(*r.node), c.shape) << c.text;
  }
}

// Incomplete means an open parenthesis may still be closed by further lines, and carries no error
// text. A double percent before the FOR variable is an error because the parser expects text in
// which expandPercent has already turned %% into %.
TEST(CmdGrammar, ErrorsAndOpenBlocks) {
  struct Case {
    const char* text;
    ParseResult::Status status;
    const char* error;
  } cases[] = {
      {"if x==y (", ParseResult::Status::Incomplete, ""},
      {"(echo a", ParseResult::Status::Incomplete, ""},
      {"for %i in (a b", ParseResult::Status::Incomplete, ""},
      {"&& echo", ParseResult::Status::Error, "&& was unexpected at this time."},
      {"echo a || ", ParseResult::Status::Error, "The syntax of the command is incorrect."},
      {"echo a > ", ParseResult::Status::Error, "The syntax of the command is incorrect."},
      {"for %%i in (a) do echo", ParseResult::Status::Error, "%%i was unexpected at this time."},
      {"for %i (a) do echo", ParseResult::Status::Error, "The syntax of the command is incorrect."},
      {"if a echo b", ParseResult::Status::Error, "a was unexpected at this time."},
      {"if exist", ParseResult::Status::Error, "The syntax of the command is incorrect."},
      {"echo a | sort", ParseResult::Status::Error, "Pipes are not supported."},
      {"(echo a) b", ParseResult::Status::Error, "b was unexpected at this time."},
  };
  for (const Case& c : cases) {
    ParseResult r = parseStatement(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
  }
  // Nesting is bounded, not limited by the stack.
  std::string deep = std::string(100000, '(') + "echo" + std::string(100000, ')');
  ParseResult r = parseStatement(deep);
  // The parentheses balance, so only their depth can be the reason for the error.
  EXPECT_EQ(r.status, ParseResult::Status::Error);
  EXPECT_EQ(r.error, "The syntax of the command is incorrect.");
  std::string nested;
  for (int i = 0; i < 150; ++i) nested += "(";
  nested += "echo deep";
  for (int i = 0; i < 150; ++i) nested += ")";
  // Together with the case above this places the limit somewhere from 150 to below 200000
  // characters of nesting, so ordinary scripts still parse.
  EXPECT_EQ(parseStatement(nested).status, ParseResult::Status::Ok);
}

}  // namespace
}  // namespace plat::cmd
