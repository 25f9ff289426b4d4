/*
 * Checks the text side of the line protocol with given input and expected output, without a socket
 * or a thread. SplitTransactionId cuts a request line at its first period and ParseCommand turns
 * the rest into words and arguments; on the way back AssembleReply puts the ID before the reply,
 * escapes CR LF pairs and cuts the line to the result size. ShuttingDownReply and TooLongReply
 * work from the raw request text and find an ID on their own.
 */
#include <gtest/gtest.h>

#include "pw/LineProtocol.h"

using namespace pw;

namespace {

struct ParseCase {
  const char* Line;
  const char* Id;
  const char* CommandText;
  std::vector<std::string> Words;  // Words[2] onwards
  const char* Arguments;
};

TEST(LineProtocol, ParseSplitsTransactionIdWordsAndArguments) {
  // Periods divide words up to the first blank, blanks after it. Words[5] is the last and takes
  // what is left unsplit, as "* from t" shows, while Arguments keeps the blanks between its words.
  // A tab divides nothing.
  const ParseCase cases[] = {
      {"01.db1.q1.fetchnext", "01", "db1.q1.fetchnext", {"db1", "q1", "fetchnext"}, ""},
      {"01.db1.execute select * from t", "01", "db1.execute select * from t",
       {"db1", "execute", "select", "* from t"}, "select * from t"},
      {"01.echo one two three four", "01", "echo one two three four", {"echo", "one", "two", "three four"},
       "one two three four"},
      {" 05 . echo   hi   there ", "05", "echo   hi   there", {"echo", "hi", "there"}, "hi   there"},
      {"01.a.b.c.d.e f", "01", "a.b.c.d.e f", {"a", "b", "c", "d f"}, "f"},
      {"01.a..b c", "01", "a..b c", {"a", "c"}, "c"},
      {"01.a.b.c.d", "01", "a.b.c.d", {"a", "b", "c", "d"}, ""},
      {"01.a.", "01", "a.", {"a"}, ""},
      {"01.NAME", "01", "NAME", {"NAME"}, ""},
      {"01.", "01", "", {}, ""},
      {"hello", "hello", "", {}, ""},
      {"00.x.y.z one   two  three", "00", "x.y.z one   two  three", {"x", "y", "z", "one two  three"},
       "one   two  three"},
      {"01.echo\ta b", "01", "echo\ta b", {"echo\ta", "b"}, "b"},
      {"ab.cd.ef", "ab", "cd.ef", {"cd", "ef"}, ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.Line);
    std::string rest;
    EXPECT_EQ(SplitTransactionId(c.Line, rest), c.Id);
    TParsedCommand cmd;
    // Left-over text from an earlier command: ParseCommand must empty the words that the new one
    // does not fill, which the loop below checks up to kMaxWord.
    cmd.Words[4] = "stale";
    ParseCommand(rest, cmd);
    EXPECT_EQ(cmd.CommandText, c.CommandText);
    EXPECT_EQ(cmd.Arguments, c.Arguments);
    // The empty Words[1] is counted too: db1.q1.fetchnext has three words and a WordCount of 4.
    EXPECT_EQ(cmd.WordCount, 1 + static_cast<int>(c.Words.size()));
    EXPECT_EQ(cmd.Words[1], "");
    for (int i = 2; i <= TParsedCommand::kMaxWord; ++i) {
      std::size_t k = static_cast<std::size_t>(i - 2);
      EXPECT_EQ(cmd.Words[i], k < c.Words.size() ? c.Words[k] : "") << "word " << i;
    }
  }
}

TEST(LineProtocol, ParseMayWorkOnTheCommandsOwnText) {
  TParsedCommand cmd;
  cmd.CommandText = "  echo  a b  ";
  // The input is the very string that ParseCommand overwrites, so words and arguments must not be
  // taken from text already changed.
  ParseCommand(cmd.CommandText, cmd);
  EXPECT_EQ(cmd.CommandText, "echo  a b");
  EXPECT_EQ(cmd.Words[2], "echo");
  EXPECT_EQ(cmd.Words[4], "b");
  EXPECT_EQ(cmd.Arguments, "a b");
}

TEST(LineProtocol, ReplyAssembly) {
  struct Case {
    const char* Name;
    std::string Id, Reply;
    // The line may hold Max - 4 characters. With 2048 that is 2044: 3 for ID and blank, 4 for code
    // and blank, 2037 of text. One more and the line is cut and 000 becomes 110; failure codes
    // stay.
    int Max;
    // CR directly followed by LF becomes [13][10], eight characters for two, before the cut is
    // measured: 7 + 4 + 8 = 19 against 16 leaves "[13][" at the end.
    std::string Line;
  } cases[] = {
      {"plain", "01", "000 hi", 2048, "01 000 hi"},
      {"bare success keeps no blank", "01", "000", 2048, "01 000"},
      {"CR LF escaped", "01", "000 x\r\ny", 2048, "01 000 x[13][10]y"},
      {"lone CR and LF pass", "01", "000 a\rb\nc\n\r", 2048, "01 000 a\rb\nc\n\r"},
      {"CR CR LF LF", "01", "000 \r\r\n\n", 2048, "01 000 \r[13][10]\n"},
      {"2044 characters go whole", "01", "000 " + std::string(2037, 'x'), 2048, "01 000 " + std::string(2037, 'x')},
      {"2045 characters are cut with 110", "01", "000 " + std::string(2038, 'x'), 2048,
       "01 110 " + std::string(2037, 'x')},
      {"a cut failure keeps its code", "01", "140 " + std::string(3000, 'e'), 2048, "01 140 " + std::string(2037, 'e')},
      {"000 in the text of a cut failure stays", "01", "051 000" + std::string(50, 'z'), 20, "01 051 000zzzzzz"},
      {"the escape counts towards the cut", "01", "000 " + std::string(5, '\r') + "\n", 20, "01 110 \r\r\r\r[13]["},
      {"a long transaction ID gets 110 at its code", "12345", "000 " + std::string(30, 'y'), 20,
       "12345 110 yyyyyy"},
      {"digits in a long transaction ID are left alone", "ab0000", "051 " + std::string(30, 'y'), 20,
       "ab0000 051 yyyyy"},
      {"a result size below 4 leaves nothing", "01", "000 x", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(AssembleReply(c.Id, c.Reply, c.Max), c.Line);
  }
}

// A reply handed over becomes the line: the same line as from a copy, escapes and cuts included.
TEST(LineProtocol, ReplyAssemblyOfAReplyHandedOver) {
  struct Case {
    std::string Id, Reply;
    int Max;
  } cases[] = {
      {"01", "000 " + std::string(30000, 'u'), 65536},
      {"01", "000 " + std::string(2038, 'x'), 2048},
      {"07", "140 " + std::string(3000, 'e'), 2048},
      {"01", "000 x\r\ny", 2048},
      {"01\r\n", "000 y", 2048},
      {"01", "000 x", 3},
  };
  for (const Case& c : cases) {
    // The first call may use up the string it is given, so it gets a copy and the second reads the
    // untouched c.Reply.
    std::string copy = c.Reply;
    EXPECT_EQ(AssembleReply(c.Id, std::move(copy), c.Max), AssembleReply(c.Id, std::string_view(c.Reply), c.Max));
  }
}

TEST(LineProtocol, ShuttingDownReplyTakesTheFirstTwoCharacters) {
  EXPECT_EQ(ShuttingDownReply("07.anything", 2048), "07 108 Agent is shutting down");
  // Two characters are taken without looking for the period, so 123 becomes 12.
  EXPECT_EQ(ShuttingDownReply("123.echo x", 2048), "12 108 Agent is shutting down");
  EXPECT_EQ(ShuttingDownReply("\n07.echo x", 2048), "07 108 Agent is shutting down");
  EXPECT_EQ(ShuttingDownReply("x", 2048), "x 108 Agent is shutting down");
  EXPECT_EQ(ShuttingDownReply("07.x", 20), "07 108 Agent is ");
}

TEST(LineProtocol, TooLongReplyEchoesTheTransactionIdWhereItFits) {
  const std::string longId(2045, '7');
  // The ID is echoed if ID, blank and code fit in resultSize - 4. With 20 that is 16: 12 + 1 + 3
  // fits, 13 + 1 + 3 does not and gives 00. An empty ID before a period stays empty.
  const struct {
    std::string start;
    int resultSize;
    std::string reply;
  } cases[] = {
      {"01.echo " + std::string(2000, 'x'), 2048, "01 115 Pelliwen command is too long"},
      {" 05 . echo xxx", 2048, "05 115 Pelliwen command is too long"},
      {"\n123.e", 2048, "123 115 Pelliwen command is too long"},
      {".echo x", 2048, " 115 Pelliwen command is too long"},
      // No period received: the ID is not known yet.
      {std::string(2048, 'x'), 2048, "00 115 Pelliwen command is too long"},
      // An ID that would push the code out of the reply line.
      {longId + ".echo", 2048, "00 115 Pelliwen command is too long"},
      {std::string(12, '1') + ".x", 12 + 1 + 3 + 4, std::string(12, '1') + " 115"},
      {std::string(13, '1') + ".x", 12 + 1 + 3 + 4, "00 115 Pelliwen "},
      // A result size too small for the whole reply cuts it as every reply is cut.
      {"01.x", 20, "01 115 Pelliwen "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start.substr(0, 20));
    EXPECT_EQ(TooLongReply(c.start, c.resultSize), c.reply);
  }
}

TEST(LineProtocol, DebugTextHidesWhatFollowsTheOdbcAlias) {
  // A user name and password can follow the alias, so the text shown must end before them. The
  // command counts in either spelling and any case, but only right after the transaction ID: od
  // behind another word hides nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"01.OpenDatabase Pubs sa secret word", "01.OpenDatabase Pubs"},
      {"01.od   Pubs   sa  pw", "01.od   Pubs"},
      {" 02 . OD Pubs", " 02 . OD Pubs"},
      {"01.od.pubs user pw", "01.od.pubs"},
      {"01.od.pubs.user.pw rest", "01.od.pubs"},
      {"01.od", "01.od"},
      {"01.od..x user pw", "01.od..x user"},
      {"01.odd Pubs user pw", "01.odd Pubs user pw"},
      {"01.Pubs.od x y", "01.Pubs.od x y"},
      {"01.echo od x", "01.echo od x"},
      {"hello", "hello"},
      {"od x y", "od x y"},
  };
  for (const auto& [line, shown] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(DebugRequestText(line), shown);
  }
}

TEST(LineProtocol, ScriptReplies) {
  // These replies begin with their code; the transaction ID is put before them when the line is
  // assembled.
  EXPECT_EQ(ScriptFileReply(""), "056 Couldn't open a script file named ''");
  EXPECT_EQ(ScriptFileReply("missing.vbs"), "056 Couldn't open a script file named 'missing.vbs'");
  EXPECT_EQ(ScriptErrorReply("[Script Error]"), "057 [Script Error]");
}

}  // namespace
