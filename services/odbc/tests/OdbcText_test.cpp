// The agent's texts that need no data source: statement prefixes, the call rewrite, value checks
// of positioned edits, the row's number and timestamp texts, and the capability words.
#include <gtest/gtest.h>

#include "pw/Exception.h"
#include "pw/KvHdbc.h"
#include "pw/OdbcText.h"

using namespace pw;

namespace {

// The prefix words are read in one order only, a concurrency word and then a cursor word, in
// either letter case, and are taken off the text. In "keyset lock select 1" keyset is already the
// cursor word, so lock stays in the statement. 99 is what a type holds when its word is absent,
// and a word further inside the statement does not count.
TEST(ParseTypes, TakesAConcurrencyWordAndThenACursorWord) {
  struct Case {
    const char* sql;
    int32_t concurrency, cursor;
    const char* rest;
  } cases[] = {
      {"  lock keyset select * from t ", 2, 1, "select * from t"},
      {"static select 1", 99, 3, "select 1"},
      {"VALUES select 1", 4, 99, "select 1"},
      {"readonly Forward select 1", 1, 0, "select 1"},
      {"rowver dynamic x", 3, 2, "x"},
      {"keyset lock select 1", 99, 1, "lock select 1"},
      {"select lock from t", 99, 99, "select lock from t"},
      {"lock", 2, 99, ""},
      {"", 99, 99, ""},
  };
  for (const Case& c : cases) {
    // ParseTypes shortens the string it is given, so each case works on a copy.
    std::string sql = c.sql;
    TStatementTypes t = ParseTypes(sql);
    EXPECT_EQ(t.Concurrency, c.concurrency) << c.sql;
    EXPECT_EQ(t.CursorType, c.cursor) << c.sql;
    EXPECT_EQ(sql, c.rest) << c.sql;
  }
}

// Writes each slot as "[kind:value]", with NULL or DEFAULT taken from the state instead of the
// value. An empty string thus prints as "[1:]", apart from a null.
std::string Slots(const std::vector<TParamSlot>& slots) {
  std::string out;
  for (const TParamSlot& s : slots) {
    out += "[" + std::to_string(static_cast<int>(s.Kind)) + ":";
    out += s.State == TParamState::Null ? "NULL" : s.State == TParamState::Default ? "DEFAULT" : s.Value;
    out += "]";
  }
  return out;
}

// Each literal argument of a call becomes a marker, and its value moves to a slot at the same
// position. In the first case 1 becomes "[1:1]", the backslash keeps the comma inside a,b and is
// itself dropped, and ?x keeps its name in a slot of kind 2. A return marker takes a slot of kind
// 0 ahead of the arguments. Doubled quotes inside a value stay doubled. A statement that is not a
// call is only trimmed, and its colons are left alone.
TEST(MassageSQL, RewritesCallsWithLiteralArgumentsIntoMarkers) {
  struct Case {
    const char* sql;
    const char* sent;
    const char* slots;
  } cases[] = {
      {"{call p(1, 'a\\,b', ?x, NULL)}", "{call p(?,?,?,?)}", "[1:1][1:a,b][2:x][1:NULL]"},
      {"{?=call proc2(?)}", "{?=call proc2(?)}", "[0:][2:NULL]"},
      {"{ ? = call f(40)}", "{ ? = call f(?)}", "[0:][1:40]"},
      {"{call proc1(40)}", "{call proc1(?)}", "[1:40]"},
      {"{call p('O''Brien', \"q\", default, '')}", "{call p(?,?,?,?)}", "[1:O''Brien][1:q][1:DEFAULT][1:]"},
      {"{call p()}", "{call p()}", ""},
      {"{call p}", "{call p}", ""},
      {"{?=call p()}", "{?=call p()}", "[0:]"},
      {"{call p('10:20:30', 'a::b')}", "{call p(?,?)}", "[1:10:20:30][1:a::b]"},
      {"  select '10:20:30' from t  ", "select '10:20:30' from t", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string sql = c.sql;
    std::vector<TParamSlot> slots;
    MassageSQL(sql, slots);
    EXPECT_EQ(sql, c.sent) << c.sql;
    EXPECT_EQ(Slots(slots), c.slots) << c.sql;
  }
}

TEST(MassageSQL, KeepsTwentyFiveSlotsAndDropsTheRest) {
  std::string args;
  // The arguments are 1 to 30, so a slot's value tells its position.
  for (int i = 1; i <= 30; ++i) args += (i > 1 ? "," : "") + std::to_string(i);
  for (bool withReturn : {false, true}) {
    std::string sql = std::string(withReturn ? "{?=call p(" : "{call p(") + args + ")}";
    std::vector<TParamSlot> slots;
    MassageSQL(sql, slots);
    ASSERT_EQ(slots.size(), 25u);
    // The return value uses one of the 25 slots, which leaves 24 for arguments: the last value is
    // then "24", otherwise "25". The markers are cut to the same number, since a marker without a
    // slot would have nothing bound to it.
    EXPECT_EQ(slots.back().Value, withReturn ? "24" : "25");
    std::string markers;
    for (int i = 0; i < (withReturn ? 24 : 25); ++i) markers += i ? ",?" : "?";
    EXPECT_EQ(sql, std::string(withReturn ? "{?=call p(" : "{call p(") + markers + ")}");
  }
  // A value is cut to 254 characters.
  std::string sql = "{call p('" + std::string(300, 'v') + "')}";
  std::vector<TParamSlot> slots;
  MassageSQL(sql, slots);
  EXPECT_EQ(slots.at(0).Value, std::string(254, 'v'));
}

// Numbers carry at most 15 significant digits, which is why 0.1f shows its float error and 2/3
// ends in 7. The exponent form has no plus sign or padding and starts at 1E15 for large values;
// among small ones 0.00001 is still plain and 1E-6 is not. Negative zero loses its sign. A
// timestamp drops the trailing zeros of its fraction, and the point with them when nothing is
// left, but keeps those of the seconds, as in 09:05:10.
TEST(RowText, NumbersAndTimestamps) {
  const std::pair<double, const char*> numbers[] = {
      {12.5, "12.5"},
      {3.0, "3"},
      {-0.25, "-0.25"},
      {static_cast<double>(0.1f), "0.100000001490116"},
      {0.0, "0"},
      {-0.0, "0"},
      {1.5e20, "1.5E20"},
      {1e-6, "1E-6"},
      {0.00001, "0.00001"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {-2.5e-7, "-2.5E-7"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {100.0, "100"},
  };
  for (const auto& [v, text] : numbers) EXPECT_EQ(FormatFloat(v), text) << v;
  const std::pair<const char*, const char*> stamps[] = {
      {"1998-05-07 09:05:00.500000000", "1998-05-07 09:05:00.5"},
      {"1998-05-07 09:05:00.000000000", "1998-05-07 09:05:00"},
      {"1998-05-07 09:05:10.000000000", "1998-05-07 09:05:10"},
      {"1998-05-07 09:05:00.123456789", "1998-05-07 09:05:00.123456789"},
  };
  for (const auto& [in, out] : stamps) EXPECT_EQ(FormatTimeStamp(in), out);
}

plat::TColumn ColumnOf(SQLSMALLINT cType) {
  plat::TColumn c;
  c.cType = cType;
  c.name = "c";
  return c;
}

// Text, dates and times must come in single quotes, of which only the outer pair is removed:
// 'O'Brien' gives O'Brien. Numbers may be quoted or bare. Quoted 'NULL' is a null for a character
// column but an error for a number. The integer cases sit at the edges of each type, such as
// 2147483648, one above the signed 32-bit maximum. A date alone gets 00:00:00 before it is
// checked, as the message for 1998-02-30 shows. Binary columns refuse even NULL.
TEST(CheckColumnValue, ChecksEachValueByItsColumnsType) {
  struct Case {
    SQLSMALLINT type;
    const char* value;
    const char* stored;  // "<NULL>" for NULL, "!" + message for a refusal
  } cases[] = {
      {SQL_C_CHAR, "'Smith'", "Smith"},
      {SQL_C_CHAR, "'Smith  '", "Smith"},
      {SQL_C_CHAR, "'O'Brien'", "O'Brien"},
      {SQL_C_CHAR, "''", ""},
      {SQL_C_CHAR, "Smith", "!Requires single quoted data value"},
      {SQL_C_CHAR, "", "!Requires single quoted data value"},
      {SQL_C_CHAR, "'", "!Requires single quoted data value"},
      {SQL_C_CHAR, "null", "<NULL>"},
      {SQL_C_CHAR, "'NULL'", "<NULL>"},
      {SQL_C_DOUBLE, "12.5", "12.5"},
      {SQL_C_DOUBLE, "'12.5'", "12.5"},
      {SQL_C_DOUBLE, "\"-1e3\"", "-1000"},
      {SQL_C_DOUBLE, "12,5", "!Error converting float: 12,5"},
      {SQL_C_DOUBLE, "'NULL'", "!Error converting float: NULL"},
      {SQL_C_DOUBLE, "NULL", "<NULL>"},
      {SQL_C_FLOAT, "1e39", "!Error converting float: 1e39"},
      {SQL_C_SLONG, "'42'", "42"},
      {SQL_C_SLONG, "+7", "7"},
      {SQL_C_SLONG, "4.5", "!Error converting integer: 4.5"},
      {SQL_C_SLONG, "2147483648", "!Error converting integer: 2147483648"},
      {SQL_C_SSHORT, "-32769", "!Error converting integer: -32769"},
      {SQL_C_STINYINT, "-128", "-128"},
      {SQL_C_BIT, "1", "1"},
      {SQL_C_BIT, "2", "!Error converting integer: 2"},
      {SQL_C_ULONG, "'4294967295'", "4294967295"},
      {SQL_C_ULONG, "-1", "!Error converting integer: -1"},
      {SQL_C_USHORT, "abc", "!Error converting integer: abc"},
      {SQL_C_UTINYINT, "256", "!Error converting integer: 256"},
      {SQL_C_TYPE_DATE, "'1998-02-03'", "1998-02-03"},
      {SQL_C_TYPE_DATE, "'1998/02/03'", "1998-02-03"},
      {SQL_C_TYPE_DATE, "'1998-02-30'", "!Error converting date: 1998-02-30"},
      {SQL_C_TYPE_DATE, "1998-02-03", "!Requires single quoted data value"},
      {SQL_C_TYPE_TIME, "'09:05:00'", "09:05:00"},
      {SQL_C_TYPE_TIME, "'24:00:00'", "!Error converting time: 24:00:00"},
      {SQL_C_TYPE_TIMESTAMP, "'1998-02-03'", "1998-02-03 00:00:00"},
      {SQL_C_TYPE_TIMESTAMP, "'1998-02-03 10:20:30'", "1998-02-03 10:20:30"},
      {SQL_C_TYPE_TIMESTAMP, "'1998-02-03 10:20'", "!Error converting timestamp: 1998-02-03 10:20"},
      {SQL_C_TYPE_TIMESTAMP, "'1998-02-30'", "!Error converting timestamp: 1998-02-30 00:00:00"},
      {SQL_C_BINARY, "'x'", "!Binary data types not supported"},
      {SQL_C_BINARY, "NULL", "!Binary data types not supported"},
  };
  for (const Case& c : cases) {
    std::string got;
    try {
      auto v = CheckColumnValue(ColumnOf(c.type), c.value);
      // A null result is kept apart from an empty string, which '' yields.
      got = v ? *v : "<NULL>";
    } catch (const Exception& e) {
      // Only Exception is turned into text; an exception of an unrelated type ends the test as a
      // failure.
      got = "!" + e.Message();
    }
    EXPECT_EQ(got, c.stored) << "type " << c.type << " value " << c.value;
  }
}

// Items end at commas without a backslash, and the first equals sign parts column from value, so
// 'x=y' stays whole. Blanks around both are trimmed, but the quotes are kept, as CheckColumnValue
// requires them for text. An item without an equals sign is all column with an empty value, and
// two commas in a row give an empty item instead of being skipped.
TEST(ParseValueList, SplitsItemsAtUnescapedCommas) {
  auto items = ParseValueList(" 2='a\\,b' , name = 'x=y',3,, 4=NULL ");
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& i : items) got.emplace_back(i.Column, i.Value);
  std::vector<std::pair<std::string, std::string>> want = {
      {"2", "'a,b'"}, {"name", "'x=y'"}, {"3", ""}, {"", ""}, {"4", "NULL"}};
  EXPECT_EQ(got, want);
  // Without the backslash the comma splits the value.
  auto split = ParseValueList("2='a,b'");
  // "2='a,b'" falls into 2='a and b'; the second part has no equals sign, so it lands in Column.
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].Value, "'a");
  EXPECT_EQ(split[1].Column, "b'");
}

// Of the concurrencies offered, the last in the order read only, lock, row version, values is
// chosen. Keyset is preferred to static, and static to forward only. A source that offers only
// dynamic scrolling is reported as ForwardOnly, and one that offers nothing as
// ReadOnly/ForwardOnly.
TEST(CursorCapabilities, TheHighestConcurrencyAndKeysetBeforeStatic) {
  struct Case {
    uint32_t concurrency, scroll;
    const char* text;
  } cases[] = {
      {SQL_SCCO_READ_ONLY | SQL_SCCO_LOCK | SQL_SCCO_OPT_ROWVER | SQL_SCCO_OPT_VALUES,
       SQL_SO_FORWARD_ONLY | SQL_SO_KEYSET_DRIVEN | SQL_SO_STATIC | SQL_SO_DYNAMIC, "Values/KeysetDriven"},
      {SQL_SCCO_READ_ONLY, SQL_SO_FORWARD_ONLY, "ReadOnly/ForwardOnly"},
      {SQL_SCCO_LOCK, SQL_SO_FORWARD_ONLY | SQL_SO_STATIC, "Lock/Static"},
      {SQL_SCCO_READ_ONLY | SQL_SCCO_OPT_ROWVER, SQL_SO_DYNAMIC, "RowVer/ForwardOnly"},
      {0, 0, "ReadOnly/ForwardOnly"},
  };
  for (const Case& c : cases) {
    TCursorCapabilities caps = CursorCapabilitiesFrom(c.concurrency, c.scroll);
    EXPECT_EQ(CapabilitiesText(caps.Concurrency, caps.CursorType), c.text);
  }
  // The text does have a word for a dynamic cursor, though none of the masks above leads to it.
  EXPECT_EQ(CapabilitiesText(ConcurLock, CursorDynamic), "Lock/Dynamic");
}

}  // namespace
