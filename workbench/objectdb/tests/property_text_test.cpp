/*
 * Tests the text form of property trees in both directions, in memory and through files. The
 * writing tests compare ToXml with exact text, byte for byte; the reading tests pass text through
 * Read and then check the resulting tree, often by writing it back, or the error code and full
 * message. Random trees and lists then tie the two directions together, using fixed seeds so that
 * a failure repeats. Times are converted in local time, so each test runs inside a fixture that
 * sets TZ first and restores it at the end. The file tests reuse the same example tree and add
 * what matters only on disk: overwriting, missing files, and trees that are refused before
 * anything is written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pwtest/locale.h"
#include "pwtest/require.h"
#include "pwtest/support.h"
#include "quvstore/QuvProperty.h"
#include "quvtest/properties.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvXml.h"

namespace {

// Passes the length along with the pointer, so the text's end comes from size() and not from a
// terminator. firstLine is the number given to the first line of the text in error messages.
CQuvError Read(CQuvProperty& p, const CString& text, unsigned long firstLine = 1) {
  return p.FromXml(text.data(), text.size(), firstLine);
}

// Times are written and read as local times: the tests fix the zone.
class ZoneTest : public ::testing::Test {
 protected:
  // UTC0 has no offset and no daylight saving, so local times equal UTC and expected texts can be
  // worked out by hand: CTime(0) is 01/01/70 12:00:00 AM.
  void SetUp() override { SetZone("UTC0"); }
  void TearDown() override {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  // Only the first call stores the caller's TZ. A test may call this again after SetUp, and
  // storing then would save UTC0 and make TearDown restore the wrong zone. tzset is needed after
  // each change so that the C library picks up the new value.
  void SetZone(const char* zone) {
    if (!remembered_) {
      if (const char* tz = std::getenv("TZ")) saved_ = tz;
      remembered_ = true;
    }
    ::setenv("TZ", zone, 1);
    ::tzset();
  }

 private:
  // Kept apart from saved_, because an empty saved_ already has a meaning: TZ was not set at all,
  // and TearDown must unset it instead of setting it to an empty string.
  bool remembered_ = false;
  std::optional<std::string> saved_;
};

using QuvPropertyText = ZoneTest;

// The tree of the format's worked example.
CQuvProperty Example() {
  // Lists are filled through setters that take the name and the elements together, so these two
  // are built first and placed among the children below.
  CQuvProperty offsets;
  offsets.SetInt32List("Offsets", CQuvInt32List{-1, 2});
  CQuvProperty tags;
  tags.SetStringList("Tags", CQuvStringList{"x", "y z"});
  // The children stand in name order, which is also the order in which the writer puts them out.
  // The label has two spaces in a row on purpose: the second must become an entity to survive.
  return List({CQuvProperty("Count", 5u), List({CQuvProperty("Empty")}, "Inner"),
               CQuvProperty("Label", CString("a  b & c")), offsets, CQuvProperty("Ratio", 0.25), tags,
               CQuvProperty("When", CTime(1999, 3, 14, 14, 5, 9))});
}

// The layout every writer test relies on: one space of indent per level, CR LF after each tag,
// spaces around the equals sign, and end tags without a name. List elements carry a Value but no
// Name.
const char* const kExampleText =
    "<PropertyList>\r\n"
    " <Uint32 Name = \"Count\" Value = \"5\"/>\r\n"
    " <PropertyList Name = \"Inner\">\r\n"
    "  <Null Name = \"Empty\"/>\r\n"
    " </>\r\n"
    " <String Name = \"Label\" Value = \"a &nbsp;b &amp; c\"/>\r\n"
    " <Int32List Name = \"Offsets\">\r\n"
    "  <Int32 Value = \"-1\"/>\r\n"
    "  <Int32 Value = \"2\"/>\r\n"
    " </>\r\n"
    " <Double Name = \"Ratio\" Value = \"0.25\"/>\r\n"
    " <StringList Name = \"Tags\">\r\n"
    "  <String Value = \"x\"/>\r\n"
    "  <String Value = \"y z\"/>\r\n"
    " </>\r\n"
    " <Time Name = \"When\" Value = \"03/14/99 02:05:09 PM\"/>\r\n"
    "</>\r\n";

}  // namespace

TEST_F(QuvPropertyText, WorkedExample) {
  EXPECT_EQ(Example().ToXml(0), kExampleText);
  CQuvProperty read;
  CQuvError e = Read(read, kExampleText);
  ASSERT_FALSE(e.IsError()) << CString(e);
  // Comparing trees as well as text catches a value that is written correctly but read into
  // another type. The label is checked once more by itself because its spaces pass through an
  // entity.
  EXPECT_TRUE(read == Example());
  EXPECT_EQ(read.GetPropertyPointer("Label")->GetString(), "a  b & c");
}

TEST_F(QuvPropertyText, WriterLines) {
  CQuvProperty emptyStrings;
  // Setting only the type gives a list with no elements and no name, which must still be written
  // as a start tag and an end tag.
  emptyStrings.SetType(QUV_PROPERTY_TYPE_STRING_LIST);
  CQuvProperty doubles;
  doubles.SetDoubleList("D", CQuvDoubleList{0.1, 1.0 / 3, 1e20, -2.5e-7});
  CQuvProperty uints;
  uints.SetUint32List("U", CQuvUint32List{0, 4294967295u});
  CQuvProperty times;
  times.SetTimeList("T", CQuvTimeList{CTime(0), CTime(2000, 1, 1, 12, 0, 0)});
  struct Case {
    CQuvProperty property;
    unsigned depth;
    const char* text;
  };
  // Depth is the number of leading spaces on the outermost tag. Of a run of spaces the first stays
  // plain and the following ones become entities, so two spaces and x give a space, &nbsp; and x.
  // Tabs, line ends and bytes above 127 go out unchanged. An empty name leaves the Name attribute
  // out. The smallest int is spelled as a subtraction because 2147483648 does not fit an int
  // literal.
  const Case cases[] = {
      {CQuvProperty(), 0, "<Null/>\r\n"},
      {CQuvProperty("n"), 1, " <Null Name = \"n\"/>\r\n"},
      {CQuvProperty("", CString("  x")), 0, "<String Value = \" &nbsp;x\"/>\r\n"},
      {CQuvProperty("<&>\"'", CString("'\"<>&")), 0,
       "<String Name = \"&lt;&amp;&gt;&quot;&apos;\" Value = \"&apos;&quot;&lt;&gt;&amp;\"/>\r\n"},
      {CQuvProperty("tab", CString("a\tb\r\nc \xE9")), 0, "<String Name = \"tab\" Value = \"a\tb\r\nc \xE9\"/>\r\n"},
      {CQuvProperty("u", 4294967295u), 0, "<Uint32 Name = \"u\" Value = \"4294967295\"/>\r\n"},
      {CQuvProperty("i", -2147483647 - 1), 0, "<Int32 Name = \"i\" Value = \"-2147483648\"/>\r\n"},
      {CQuvProperty("d", 0.1), 0, "<Double Name = \"d\" Value = \"0.1\"/>\r\n"},
      {CQuvProperty("d", 1.0 / 3), 0, "<Double Name = \"d\" Value = \"0.333333333333333\"/>\r\n"},
      {CQuvProperty("t", CTime(1999, 12, 31, 0, 30, 0)), 0,
       "<Time Name = \"t\" Value = \"12/31/99 12:30:00 AM\"/>\r\n"},
      {emptyStrings, 0, "<StringList>\r\n</>\r\n"},
      {List({}, "Empty"), 2, "  <PropertyList Name = \"Empty\">\r\n  </>\r\n"},
      {doubles, 0,
       "<DoubleList Name = \"D\">\r\n <Double Value = \"0.1\"/>\r\n <Double Value = \"0.333333333333333\"/>\r\n"
       " <Double Value = \"1e+20\"/>\r\n <Double Value = \"-2.5e-07\"/>\r\n</>\r\n"},
      {uints, 1,
       " <Uint32List Name = \"U\">\r\n  <Uint32 Value = \"0\"/>\r\n  <Uint32 Value = \"4294967295\"/>\r\n </>\r\n"},
      {times, 0,
       "<TimeList Name = \"T\">\r\n <Time Value = \"01/01/70 12:00:00 AM\"/>\r\n"
       " <Time Value = \"01/01/00 12:00:00 PM\"/>\r\n</>\r\n"},
      {List({List({List({}, "c")}, "b")}, "a"), 0,
       "<PropertyList Name = \"a\">\r\n <PropertyList Name = \"b\">\r\n  <PropertyList Name = \"c\">\r\n  </>\r\n"
       " </>\r\n</>\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.property.ToXml(c.depth), c.text);
}

TEST_F(QuvPropertyText, WriterAgreesWithTheUtilityConversions) {
  // The writer escapes and formats in place; its texts must be the utility library's.
  const char* texts[] = {"",     " ",      "  ",     "   a",      "a  ", "x & y", "<tag attr='v'>",
                         "\"\"", "a \t b", "&nbsp;", "\xFF  \xFF"};
  // The texts cover runs of spaces at the start, middle and end, a space beside a tab, and text
  // that already looks like an entity, whose ampersand must be escaped again.
  for (const char* text : texts) {
    CQuvProperty p("", CString(text));
    EXPECT_EQ(p.ToXml(0), "<String Value = \"" + QuvXmlStringFromString(text) + "\"/>\r\n") << text;
  }
  // The seconds sit on edges of the format: 43199 is 11:59:59 AM and 43200 is 12:00:00 PM,
  // 951782400 is 29 February 2000, and 3155759999 is the last second of 2069. The first value is
  // the start of 1850; ToXml writes it without complaint, while ToXmlFile refuses such years.
  for (std::int64_t s : {-3786825600LL, 0LL, 1LL, 43199LL, 43200LL, 86399LL, 951782400LL, 2147483647LL, 3155759999LL}) {
    CQuvProperty p("", CTime(s));
    EXPECT_EQ(p.ToXml(0), "<Time Value = \"" + QuvStringFromTime(CTime(s)) + "\"/>\r\n") << s;
  }
  // Covers both zeros, a number with more than fifteen digits, the smallest subnormal and the
  // largest finite double, where fixed and exponent notation and rounding could differ between the
  // two formatters.
  for (double d : {0.0, -0.0, 1.0, 123456789012345678.0, 1e-300, 5e-324, 1.7976931348623157e308, -0.1}) {
    CQuvProperty p("", d);
    EXPECT_EQ(p.ToXml(0), "<Double Value = \"" + QuvStringFromDouble(d) + "\"/>\r\n") << d;
  }
}

TEST_F(QuvPropertyText, ReaderAccepts) {
  struct Case {
    const char* what;
    CString text;
    CString written;  // the tree read, written back
  };
  // Each input is checked by what the writer makes of the tree, so the expected text also shows
  // normalised order, case and number base. In the entity case &nbsp; decodes to a space, which is
  // written back plain because no other space precedes it. In the sorting case b is replaced by B,
  // and B then comes before a: case counts for order but not for whether two names are the same.
  const Case cases[] = {
      {"type names and scalar attributes ignore case", "<string NAME=\"n\" value=\"v\"/>",
       "<String Name = \"n\" Value = \"v\"/>\r\n"},
      {"an element's tag name does not matter", "<Int32List><Anything Value=\"3\"/></>",
       "<Int32List>\r\n <Int32 Value = \"3\"/>\r\n</>\r\n"},
      {"Int32 reads octal and hexadecimal",
       "<PropertyList><Int32 Name=\"a\" Value=\"010\"/><Int32 Name=\"b\" Value=\"0x10\"/></>",
       "<PropertyList>\r\n <Int32 Name = \"a\" Value = \"8\"/>\r\n <Int32 Name = \"b\" Value = \"16\"/>\r\n</>\r\n"},
      {"Uint32 wraps a minus sign and ignores trailing text",
       "<PropertyList><Uint32 Name=\"a\" Value=\"-1\"/><Uint32 Name=\"b\" Value=\" 12abc\"/></>",
       "<PropertyList>\r\n <Uint32 Name = \"a\" Value = \"4294967295\"/>\r\n <Uint32 Name = \"b\" Value = "
       "\"12\"/>\r\n</>\r\n"},
      {"Double reads exponents", "<Double Value=\"2.5e3x\"/>", "<Double Value = \"2500\"/>\r\n"},
      {"an empty-element list is an empty list", "<PropertyList Name = \"P\"/>",
       "<PropertyList Name = \"P\">\r\n</>\r\n"},
      {"a scalar may be closed by a named end tag", "<String Name=\"s\" Value=\"v\"></String>",
       "<String Name = \"s\" Value = \"v\"/>\r\n"},
      {"a start-tag element of a list is closed too",
       "<StringList><String Value=\"a\"></String><String Value=\"b\"/></>",
       "<StringList>\r\n <String Value = \"a\"/>\r\n <String Value = \"b\"/>\r\n</>\r\n"},
      {"a Null start tag reads no end tag, so the next one ends the list",
       "<PropertyList><Null Name=\"n\"></><Null Name=\"after\"/></>",
       "<PropertyList>\r\n <Null Name = \"n\"/>\r\n</>\r\n"},
      {"the later of two names that differ in case wins",
       "<PropertyList><Int32 Name=\"a\" Value=\"1\"/><Int32 Name=\"A\" Value=\"2\"/></>",
       "<PropertyList>\r\n <Int32 Name = \"A\" Value = \"2\"/>\r\n</>\r\n"},
      {"unnamed children are all kept, in order",
       "<PropertyList><Int32 Value=\"2\"/><Int32 Value=\"1\"/><Int32 Value=\"2\"/></>",
       "<PropertyList>\r\n <Int32 Value = \"2\"/>\r\n <Int32 Value = \"1\"/>\r\n <Int32 Value = \"2\"/>\r\n</>\r\n"},
      {"children are sorted by name", "<PropertyList><Null Name=\"b\"/><Null Name=\"B\"/><Null Name=\"a\"/></>",
       "<PropertyList>\r\n <Null Name = \"B\"/>\r\n <Null Name = \"a\"/>\r\n</>\r\n"},
      {"text after the first property is not read", "<Null/> junk <<< <Unknown/>", "<Null/>\r\n"},
      {"text before and between tags is skipped", "junk\r\n<PropertyList> stray <Null/> words </>",
       "<PropertyList>\r\n <Null/>\r\n</>\r\n"},
      {"other attributes are ignored, the first Name and Value count",
       "<String Other=\"o\" Name=\"first\" Value=\"one\" name=\"second\" VALUE=\"two\"/>",
       "<String Name = \"first\" Value = \"one\"/>\r\n"},
      {"values keep line ends, and entities decode", "<String Value=\"a\r\nb &lt;&AMP;&nbsp;&Quot;\"/>",
       "<String Value = \"a\r\nb &lt;&amp; &quot;\"/>\r\n"},
      {"a Null ignores its Value", "<Null Name=\"n\" Value=\"x\"/>", "<Null Name = \"n\"/>\r\n"},
      {"every simple list type",
       "<PropertyList><Uint32List Name=\"u\"><x Value=\"07\"/></><DoubleList Name=\"d\">"
       "<x Value=\"-0.5\"/></><TimeList Name=\"t\"><x Value=\"3/4/1999 23:00\"/></><StringList Name=\"s\"/></>",
       "<PropertyList>\r\n <DoubleList Name = \"d\">\r\n  <Double Value = \"-0.5\"/>\r\n </>\r\n"
       " <StringList Name = \"s\">\r\n </>\r\n <TimeList Name = \"t\">\r\n  <Time Value = \"03/04/99 11:00:00 "
       "PM\"/>\r\n </>\r\n"
       " <Uint32List Name = \"u\">\r\n  <Uint32 Value = \"7\"/>\r\n </>\r\n</>\r\n"},
  };
  for (const Case& c : cases) {
    // The target starts with a name, a type and a value, so anything the reader fails to replace
    // shows up in the written text. For an unnamed input, a leftover name would appear as an
    // attribute.
    CQuvProperty p("stale", 1);
    CQuvError e = Read(p, c.text);
    EXPECT_FALSE(e.IsError()) << c.what << ": " << CString(e);
    EXPECT_EQ(p.ToXml(0), c.written) << c.what;
  }
}

TEST_F(QuvPropertyText, ReaderRefuses) {
  struct Case {
    CString text;
    DWORD code;
    CString message;
  };
  const Case cases[] = {
      {"</>", 7, "Unexpected end of tag at line 1."},
      {"\r\n<>", 7, "Unexpected end of tag at line 2."},
      {"<Text Value=\"x\"/>", 7, "Unknown property type Text at line 1."},
      {"<String Name=\"s\"/>", 7, "Tag at line 1 is missing \"Value\" attribute "},
      {"<Int32List>\r\n<Int32 value=\"1\"/></>", 7, "Tag at line 2 is missing \"Value\" attribute "},
      {"<PropertyList>\r\n<Uint32 Value=\"abc\"/></>", 7,
       "Failed to convert abc at line 2 to 32 bit unsigned integer."},
      {"<Int32 Value=\"-\"/>", 7, "Failed to convert - at line 1 to 32 bit signed integer."},
      {"<Double Value=\"d\"/>", 7, "Failed to convert d at line 1 to double."},
      {"<Time Value=\"13/01/99 01:00:00 AM\"/>", 7, "Failed to convert 13/01/99 01:00:00 AM at line 1 to time."},
      // Four digits of year outside the hundred years that the writer's two digits give back.
      {"<Time Value=\"01/01/7051 2:00:00 AM\"/>", 7, "Failed to convert 01/01/7051 2:00:00 AM at line 1 to time."},
      {"<TimeList><Time Value=\"12/31/1969 11:59:59 PM\"/></>", 7,
       "Failed to convert 12/31/1969 11:59:59 PM at line 1 to time."},
      {"<DoubleList><Double Value=\"x\"/></>", 7, "Failed to convert x at line 1 to double."},
      {"<String Value=\"v\">\r\n<String Value=\"w\"/>", 7, "Expected end tag at line 2."},
      {"<StringList><String Value=\"v\"><Null/></>", 7, "Expected end tag at line 1."},
      {"<String Value=\"v\"><>", 7, "Expected end tag at line 1."},
      {"", 7, "Unexpected error searching for next tag at line 1. The error was: Unexpected end of data at line 1."},
      {"<String Value=\"&bogus;\"/>", 7,
       "Unexpected error searching for next tag at line 1. The error was: Failed to parse &bogus; at line 1. "
       "The error was: Unrecognized XML string &bogus;."},
      {"<String Value=\"v\">", 7,
       "Unexpected error searching for next tag at line 1. The error was: Unexpected end of data at line 1."},
  };
  for (const Case& c : cases) {
    // A fresh property for each case keeps the outcome independent of the refusals before it.
    CQuvProperty p;
    CQuvError e = Read(p, c.text);
    EXPECT_EQ(e.GetErrorCode(), c.code) << c.text;
    EXPECT_EQ(CString(e), c.message) << c.text;
  }
}

TEST_F(QuvPropertyText, TextEndingInsideAList) {
  CString text = "<PropertyList>\r\n";
  for (int i = 0; i < 10; ++i)
    text += " <Int32 Name = \"n" + std::to_string(i) + "\" Value = \"" + std::to_string(i) + "\"/>\r\n";
  text += " <PropertyList Name = \"open\">";  // line 12, never closed
  CQuvProperty p;
  CQuvError e = Read(p, text);
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(CString(e),
            "Unexpected error searching for next tag at line 12. The error was: Unexpected end of data at line 12.");
  // The children completed so far stay; callers discard them.
  EXPECT_EQ(p.GetCount(), 10u);
  EXPECT_EQ(p.GetInt32("n9"), 9);
}

TEST_F(QuvPropertyText, ListsReadAsIfEachChildWereAdded) {
  // Children in the writer's order, in any other order, with names that meet ignoring case, and
  // lists both short and long enough for a name index: the list read is the list built by
  // adding each child in turn, also when the text breaks off inside it.
  std::mt19937 random(31);
  // Few names with many case variants make collisions frequent: ab, aB and Ab are one name, as are
  // Z0 and z0. The empty name appears twice so that unnamed children, which never replace each
  // other, come up more often.
  static const char* const kNames[] = {"", "", "a", "A", "b", "B", "ab", "aB", "Ab", "z", "Z0", "z0", "0"};
  for (int round = 0; round < 400; ++round) {
    std::vector<CString> names;
    // Such rounds draw from a thousand numbered names, with about one child in eight unnamed, so
    // lists grow long. The other rounds have few different names and mostly test replacement.
    const bool distinct = random() % 2;
    for (int n = static_cast<int>(random() % 40); n > 0; --n) {
      if (distinct)
        names.push_back(random() % 8 ? "n" + std::to_string(random() % 1000) : CString());
      else
        names.push_back(kNames[random() % (sizeof kNames / sizeof kNames[0])]);
    }
    // Sorted input resembles what the writer produces, while unsorted input makes the reader place
    // children between earlier ones. Both must give the same list as adding one by one.
    if (random() % 2) std::sort(names.begin(), names.end());
    const bool broken = random() % 4 == 0;
    CQuvProperty expected;
    expected.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
    CString text = "<PropertyList>\r\n";
    for (size_t i = 0; i < names.size(); ++i) {
      // The child's position is its value, so after a collision the value tells which of the
      // children with that name survived.
      CQuvProperty child(names[i], static_cast<int>(i));
      expected.AddProperty(child);
      text += child.ToXml(1);
    }
    // Leaving out the end tag makes the read fail, yet the comparison below still runs: the
    // children read before the break must match those added. With no names at all, the empty list
    // itself must still be there.
    if (!broken) text += "</>\r\n";
    CQuvProperty read;
    CQuvError e = Read(read, text);
    EXPECT_EQ(e.IsError(), broken) << text;
    ASSERT_EQ(read.ToXml(0), expected.ToXml(0)) << text;
    // Found by name, case ignored, through the list's index when it has one.
    for (const char* name : kNames) {
      // Both lists must agree on whether a name is found at all, including names that were never
      // added, before the values are compared.
      const CQuvProperty* want = expected.GetPropertyPointer(CString(name));
      const CQuvProperty* got = read.GetPropertyPointer(CString(name));
      ASSERT_EQ(got == nullptr, want == nullptr) << name << " in " << text;
      if (got) {
        EXPECT_EQ(got->GetInt32(), want->GetInt32()) << name << " in " << text;
      }
    }
    // The table above holds none of the numbered names, so the names actually used are looked up
    // too. A replaced child is still found, because the later one answers to the same name
    // ignoring case.
    for (const CString& name : names) {
      const CQuvProperty* got = read.GetPropertyPointer(name);
      ASSERT_NE(got, nullptr) << name;
      EXPECT_EQ(got->GetInt32(), expected.GetPropertyPointer(name)->GetInt32()) << name;
    }
  }
}

namespace {
// A tag reader of its own: an Int32 whose value comes from the reader, not from any text.
class MadeUpReader : public CQuvXmlParser {
 public:
  // Fills the outputs the way a parsed tag would: names and values are parallel lists, so Name
  // pairs with made and Value with 42. The tag is an empty element, so the property reader needs
  // no end tag after it.
  CQuvError GetNextTag(DWORD& kind, CString& name, CQuvStringList& names, CQuvStringList& values) override {
    kind = QUV_TAG_EMPTY_ELEMENT;
    name = "Int32";
    names = {"Name", "Value"};
    values = {"made", "42"};
    return CQuvError();
  }
};
}  // namespace

TEST_F(QuvPropertyText, ReadsThroughATagReaderOfItsOwn) {
  // Create is never called, so there is no text behind this reader. The read can succeed only if
  // the property takes its tags through the virtual GetNextTag.
  MadeUpReader reader;
  CQuvProperty p;
  ASSERT_FALSE(p.FromXml(reader, false).IsError());
  EXPECT_EQ(p.GetName(), "made");
  EXPECT_EQ(p.GetInt32(), 42);
}

TEST_F(QuvPropertyText, FirstLineNumberIsTheCallers) {
  CQuvProperty p;
  // The line end before the tag advances the count once, from 40 to 41.
  CQuvError e = Read(p, "\r\n<Bogus/>", 40);
  EXPECT_EQ(CString(e), "Unknown property type Bogus at line 41.");
}

// The largest doubles come out above the largest double once cut to fifteen digits; they read
// back as the largest double, while a number that does not fit a double is an error.
TEST_F(QuvPropertyText, TheLargestDoublesReadBack) {
  // The neighbour just below DBL_MAX also prints as 1.79769313486232e+308 in fifteen digits, so it
  // comes back as DBL_MAX and not as itself. Infinities are in the list to show that they are not
  // pulled down to the largest finite value.
  for (double d : {DBL_MAX, -DBL_MAX, std::nextafter(DBL_MAX, 0.0), HUGE_VAL, -HUGE_VAL}) {
    CQuvProperty p("d", d);
    CQuvProperty back;
    ASSERT_FALSE(Read(back, p.ToXml(0)).IsError()) << p.ToXml(0);
    EXPECT_EQ(back.GetDouble(), std::isinf(d) ? d : std::copysign(DBL_MAX, d)) << p.ToXml(0);
  }
  // The limit lies between 1.79769313486232e308, the rounded form of DBL_MAX, and
  // 1.79769313486233e308, one step higher in the last digit. Trailing text is otherwise ignored,
  // but it does not rescue a number that is too large.
  const struct {
    const char* text;
    std::optional<double> value;  // none: refused
  } cases[] = {
      {"1.79769313486232e+308", DBL_MAX},
      {"-1.79769313486232e308", -DBL_MAX},
      {"1.7976931348623158e308", DBL_MAX},
      {"1.79769313486233e308", std::nullopt},
      {"1.8e308", std::nullopt},
      {"-1e309", std::nullopt},
      {"1e400 trailing", std::nullopt},
      {"inf", HUGE_VAL},
      {"-Infinity", -HUGE_VAL},
  };
  for (const auto& c : cases) {
    CQuvProperty p;
    CQuvError e = Read(p, CString("<DoubleList>\r\n<Double Value=\"") + c.text + "\"/></>");
    if (c.value) {
      ASSERT_FALSE(e.IsError()) << c.text << ": " << CString(e);
      EXPECT_EQ(p.GetDoubleList().front(), *c.value) << c.text;
    } else {
      EXPECT_EQ(CString(e), CString("Failed to convert ") + c.text + " at line 2 to double.");
    }
  }
}

TEST_F(QuvPropertyText, NestingIsBounded) {
  // Puts each opening tag on its own line, so the list at nesting level n opens on line n.
  auto nested = [](unsigned levels) {
    CString text;
    for (unsigned i = 0; i < levels; ++i) text += "<PropertyList Name=\"l\">\r\n";
    text += "<Null/>\r\n";
    for (unsigned i = 0; i < levels; ++i) text += "</>\r\n";
    return text;
  };
  CQuvProperty p;
  CQuvError e = Read(p, nested(QUV_PROPERTY_TEXT_MAX_DEPTH));
  ASSERT_FALSE(e.IsError()) << CString(e);
  // Copies and writes a tree at the full permitted depth, so copying has to cope with that depth
  // as well as reading.
  EXPECT_EQ(p.ToXml(0).size(), CQuvProperty(p).ToXml(0).size());

  e = Read(p, nested(QUV_PROPERTY_TEXT_MAX_DEPTH + 1));
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(CString(e), "Property lists are nested deeper than 256 levels at line " +
                            std::to_string(QUV_PROPERTY_TEXT_MAX_DEPTH + 1) + ".");
  // Far deeper input fails the same way, without exhausting the stack.
  e = Read(p, nested(100000));
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  // An empty-element list at the deepest level is no further nesting.
  CString text;
  // Everything is on one line here because no line number is checked. Inside the 256 open lists, a
  // simple list with an element is accepted too, so only property lists that hold content use up a
  // level.
  for (unsigned i = 0; i < QUV_PROPERTY_TEXT_MAX_DEPTH; ++i) text += "<PropertyList>";
  text += "<PropertyList/><StringList><String Value=\"s\"/></>";
  for (unsigned i = 0; i < QUV_PROPERTY_TEXT_MAX_DEPTH; ++i) text += "</>";
  EXPECT_FALSE(Read(p, text).IsError());
}

TEST_F(QuvPropertyText, ParserForms) {
  // Reading from a caller's tag reader, nested: an end tag answers QUV_END_OF_DATA without a message.
  const CString text = "<Null Name=\"a\"/></><Int32 Value=\"4\"/>";
  CQuvXmlParser parser;
  // The parser must be given its text before the first read. It keeps its place between the
  // FromXml calls below, each of which consumes one property or one end tag.
  ASSERT_FALSE(parser.Create(text.data(), static_cast<DWORD>(text.size()), 1).IsError());
  CQuvProperty p;
  // True means the caller is inside a list, where an end tag is an expected answer. Read at the
  // top level, the same tag is an error, as the refusal cases show.
  ASSERT_FALSE(p.FromXml(parser, true).IsError());
  EXPECT_EQ(p.GetName(), "a");
  CQuvError e = p.FromXml(parser, true);
  EXPECT_EQ(e.GetErrorCode(), QUV_END_OF_DATA);
  EXPECT_FALSE(e.HasErrorMsg());
  // After the end tag the parser is still usable, and the next read continues with the tag that
  // follows it.
  ASSERT_FALSE(p.FromXml(parser, false).IsError());
  EXPECT_EQ(p.GetInt32(), 4);

  // A null pointer is reported differently from empty text: it already fails when the tokenizer is
  // created, and each layer puts its own message in front of the one below.
  e = p.FromXml(nullptr, 0, 1);
  EXPECT_EQ(e.GetErrorCode(), QUV_OUT_OF_MEMORY);
  EXPECT_EQ(CString(e),
            "Failed to create XML parser. The error was: Failed to create tokenizer. The error was: One of the input "
            "parameters was unexpectedly NULL.");
}

TEST_F(QuvPropertyText, RoundTrips) {
  // A tree of every type, with texts that exercise the escapes and values the texts keep exactly.
  std::mt19937 random(20240607);
  // Mixes the characters that need entities with spaces, line ends, a byte above 127 and
  // characters that have a meaning inside tags. The semicolon after the hexadecimal escape also
  // ends it, as a hexadecimal digit there would be taken into it.
  const CString alphabet = "aZ &<>\"'\t\r\n\xE9;=/";
  auto text = [&] {
    CString s;
    for (int n = static_cast<int>(random() % 12); n > 0; --n) s += alphabet[random() % alphabet.size()];
    return s;
  };
  auto time = [&] { return CTime(static_cast<std::int64_t>(random() % 3155760000u)); };  // 1970 to 2069
  // A std::function, because the lambda calls itself for nested lists.
  std::function<CQuvProperty(int)> make = [&](int depth) {
    CQuvProperty list(text());
    list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
    // Twelve additions may leave fewer children, since a name that matches an earlier one ignoring
    // case replaces it.
    for (int n = 0; n < 12; ++n) {
      CString name = random() % 5 ? text() : "";
      // The default branch, which nests another list, is reachable only at depths 0 to 3. Lists at
      // depth 4 choose among the eleven other kinds, so the recursion ends.
      switch (random() % (depth < 4 ? 12 : 11)) {
        case 0:
          list.AddProperty(CQuvProperty(name));
          break;
        case 1:
          list.AddProperty(CQuvProperty(name, text()));
          break;
        case 2:
          list.AddProperty(CQuvProperty(name, static_cast<unsigned>(random())));
          break;
        case 3:
          list.AddProperty(CQuvProperty(name, static_cast<int>(random())));
          break;
        case 4:
          // Multiples of an eighth down to -124999.875 need at most nine significant digits, so
          // fifteen digits hold them exactly and equality can be tested.
          list.AddProperty(CQuvProperty(name, static_cast<double>(random() % 1000000) / -8));
          break;
        case 5:
          list.AddProperty(CQuvProperty(name, time()));
          break;
        case 6: {
          CQuvProperty p;
          // The empty last element checks that a list keeps an element whose Value is empty.
          p.SetStringList(name, CQuvStringList{text(), text(), ""});
          list.AddProperty(p);
          break;
        }
        case 7: {
          CQuvProperty p;
          p.SetUint32List(name, CQuvUint32List{static_cast<unsigned>(random()), 0});
          list.AddProperty(p);
          break;
        }
        case 8: {
          CQuvProperty p;
          p.SetInt32List(name, CQuvInt32List{-static_cast<int>(random() % 1000), 7});
          list.AddProperty(p);
          break;
        }
        case 9: {
          CQuvProperty p;
          // Not all of these are exact in binary, but each has a short decimal form that reads
          // back as the same double.
          p.SetDoubleList(name, CQuvDoubleList{0.5, -0.001, 1e300});
          list.AddProperty(p);
          break;
        }
        case 10: {
          CQuvProperty p;
          p.SetTimeList(name, CQuvTimeList{time()});
          list.AddProperty(p);
          break;
        }
        default: {
          CQuvProperty child = make(depth + 1);
          // The list was made with a random name of its own; this gives it the name drawn for this
          // slot, so nested lists are unnamed as often as other children.
          child.SetName(name);
          list.AddProperty(child);
        }
      }
    }
    return list;
  };
  for (int round = 0; round < 20; ++round) {
    CQuvProperty tree = make(0);
    CString written = tree.ToXml(0);
    CQuvProperty read;
    CQuvError e = Read(read, written);
    ASSERT_FALSE(e.IsError()) << CString(e);
    // Equality alone would not show everything: writing again checks that order and formatting are
    // stable, and equal trees must also have equal hashes.
    EXPECT_TRUE(read == tree) << written;
    EXPECT_EQ(read.ToXml(0), written);
    EXPECT_EQ(read.Hash(), tree.Hash());
  }
  // Doubles keep fifteen significant digits.
  CQuvProperty d("d", 0.1 + 0.2);
  CQuvProperty back;
  ASSERT_FALSE(Read(back, d.ToXml(0)).IsError());
  EXPECT_NEAR(back.GetDouble(), 0.3, 1e-15);
  // The sum is 0.30000000000000004, written as 0.3, so what comes back is the double nearest 0.3
  // and not the original sum.
  EXPECT_EQ(back.GetDouble(), 0.3);
}

TEST_F(QuvPropertyText, TimesAcrossDaylightSaving) {
  // Central European time: one hour ahead of UTC in winter and two in summer, changing on the last
  // Sundays of March and October.
  SetZone("CET-1CEST,M3.5.0,M10.5.0/3");
  // Summer and winter times, and the hour clocks skip in spring, read back as written.
  for (const CTime& t : {CTime(2021, 7, 1, 13, 0, 0), CTime(2021, 1, 1, 0, 0, 1), CTime(2021, 3, 28, 3, 30, 0)}) {
    CQuvProperty p("t", t);
    CQuvProperty back;
    ASSERT_FALSE(Read(back, p.ToXml(0)).IsError());
    EXPECT_EQ(back.GetTime(), t) << p.ToXml(0);
  }
  // Pins the absolute offset, which a round trip cannot: an error made equally in writing and
  // reading would cancel out. The value is 11:00 UTC on 1 July 2021, hence 1 PM in summer time.
  EXPECT_EQ(CQuvProperty("t", CTime(1625137200)).ToXml(0), "<Time Name = \"t\" Value = \"07/01/21 01:00:00 PM\"/>\r\n");
}

// Decimal commas and other numeric customs of the user's locale change nothing.
TEST_F(QuvPropertyText, NumbersIgnoreTheLocale) {
  CString text;
  CQuvProperty p, back;
  CQuvError e;
  {
    // The locale applies only inside this block. Both the writing and the reading happen here; the
    // results are compared after it ends.
    pwtest::UserLocale german(LC_ALL, "de_DE", "UTF-8");
    PWTEST_REQUIRE(german.failure().empty(), german.failure());
    // Makes sure the decimal comma is really in force, since otherwise the test would pass without
    // showing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    p = List({CQuvProperty("d", 1234.5), CQuvProperty("u", 1234567u), CQuvProperty("t", CTime(1999, 3, 14, 14, 5, 9))});
    text = p.ToXml(0);
    e = Read(back,
             "<PropertyList><Double Name=\"d\" Value=\"1234.5\"/><Uint32 Name=\"u\" Value=\"1234567\"/>"
             "<Time Name=\"t\" Value=\"03/14/99 02:05:09 PM\"/></>");
  }
  EXPECT_EQ(text,
            "<PropertyList>\r\n <Double Name = \"d\" Value = \"1234.5\"/>\r\n <Time Name = \"t\" Value = \"03/14/99 "
            "02:05:09 PM\"/>\r\n"
            " <Uint32 Name = \"u\" Value = \"1234567\"/>\r\n</>\r\n");
  ASSERT_FALSE(e.IsError()) << CString(e);
  // The input lists u before t, so this also relies on the reader sorting the children.
  EXPECT_TRUE(back == p);
}

// ----------------------------------------------------------------- files

class QuvPropertyFile : public ZoneTest {
 protected:
  // The property functions take a path with a drive letter, while the test helpers open the same
  // file through the host path. The tests therefore need drive Z to lead to the host's root.
  CString Path(const std::string& name) const { return "Z:" + (dir / name).string(); }
  // GoogleTest builds a new fixture for each test, so every test gets a directory of its own and
  // file names can repeat between tests.
  pwtest::TempDir dir{"quvpropfile"};
};

TEST_F(QuvPropertyFile, WriteAndRead) {
  const CQuvProperty tree = Example();
  // The second argument says whether an existing file may be overwritten. False is enough here
  // because the directory is new.
  ASSERT_FALSE(tree.ToXmlFile(Path("a.zvw"), false).IsError());
  EXPECT_EQ(pwtest::readFile(dir / "a.zvw"), kExampleText);
  CQuvProperty read("stale");
  CQuvError e = read.FromXmlFile(Path("a.zvw"), 0);
  ASSERT_FALSE(e.IsError()) << CString(e);
  EXPECT_TRUE(read == tree);

  // Overwriting replaces the whole file; names are found ignoring case as on Windows.
  ASSERT_FALSE(CQuvProperty("x").ToXmlFile(Path("A.ZVW"), true).IsError());
  // The new text is far shorter than the old one, so any remainder of the earlier content would
  // show. Reading it under the lower case name proves that no second file was created.
  EXPECT_EQ(pwtest::readFile(dir / "a.zvw"), "<Null Name = \"x\"/>\r\n");
}

TEST_F(QuvPropertyFile, Failures) {
  pwtest::writeFile(dir / "old.zvp", "keep");
  CQuvError e = CQuvProperty("x").ToXmlFile(Path("old.zvp"), false);
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rest of the message comes from the system and is not fixed.
  EXPECT_EQ(CString(e).rfind("Failed to open \"" + Path("old.zvp") + "\". The error was: ", 0), 0u) << CString(e);
  EXPECT_EQ(pwtest::readFile(dir / "old.zvp"), "keep");

  // Permission to overwrite does not extend to creating folders that are missing from the path.
  e = CQuvProperty("x").ToXmlFile(Path("missing\\folder.zvp"), true);
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(CString(e).rfind("Failed to open \"" + Path("missing\\folder.zvp") + "\".", 0), 0u) << CString(e);

  // A missing file has its own error code, so callers can tell it from a failed read. The old name
  // and value must be gone afterwards, leaving an unnamed null property.
  CQuvProperty read("stale", 1);
  e = read.FromXmlFile(Path("none.zvw"), 0);
  EXPECT_EQ(e.GetErrorCode(), QUV_NOT_FOUND);
  EXPECT_EQ(read.GetType(), QUV_PROPERTY_TYPE_NULL);
  EXPECT_EQ(read.GetName(), "");

  pwtest::writeFile(dir / "empty.zvw", "");
  // An empty file is reported as a system error, unlike empty text in memory, which gets as far as
  // the tag search.
  EXPECT_EQ(read.FromXmlFile(Path("empty.zvw"), 0).GetErrorCode(), QUV_SYSTEM_ERROR);

  pwtest::writeFile(dir / "bad.zvw", "<PropertyList>\r\n <Bogus/>\r\n</>\r\n");
  e = read.FromXmlFile(Path("bad.zvw"), 0);
  // The message is the same as for text in memory, with lines counted from 1 and no file name
  // added.
  EXPECT_EQ(CString(e), "Unknown property type Bogus at line 2.");
}

// What the writer gives, the reader gives back: a tree it could not is refused before the file is
// touched, with the reader's own words for nesting.
TEST_F(QuvPropertyFile, TreesTheReaderWouldNotGiveBackAreRefused) {
  auto nested = [](unsigned levels) {
    CQuvProperty tree("deepest", 1);
    for (unsigned i = 0; i < levels; ++i) tree = List({tree}, "l");
    return tree;
  };
  pwtest::writeFile(dir / "keep.zvw", "keep");
  // Overwriting is allowed here, so only the check made before opening the file can keep the old
  // content in place.
  CQuvError e = nested(QUV_PROPERTY_TEXT_MAX_DEPTH + 1).ToXmlFile(Path("keep.zvw"), true);
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(CString(e), "Property lists are nested deeper than 256 levels at line 257.");
  EXPECT_EQ(pwtest::readFile(dir / "keep.zvw"), "keep");
  // As deep as the reader goes is written and read back.
  const CQuvProperty deepest = nested(QUV_PROPERTY_TEXT_MAX_DEPTH);
  ASSERT_FALSE(deepest.ToXmlFile(Path("deep.zvw"), false).IsError());
  CQuvProperty read;
  ASSERT_FALSE(read.FromXmlFile(Path("deep.zvw"), 0).IsError());
  EXPECT_TRUE(read == deepest);

  // Two digits of year carry 1970 to 2069 (local time); a time outside would come back a hundred
  // years off. The message names the line the time would stand on (the list's second element).
  const struct {
    CTime time;
    const char* refusal;  // null: written and read back
  } times[] = {
      {CTime(1970, 1, 1, 0, 0, 0), nullptr},
      {CTime(2069, 12, 31, 23, 59, 59), nullptr},
      {CTime(1969, 12, 31, 23, 0, 0),
       "The time at line 4 cannot be written: its year 1969 lies outside 1970 to 2069, the years that two digits "
       "carry."},
      {CTime(2070, 1, 1, 0, 0, 0),
       "The time at line 4 cannot be written: its year 2070 lies outside 1970 to 2069, the years that two digits "
       "carry."},
      {CTime(1850, 6, 1, 12, 0, 0),
       "The time at line 4 cannot be written: its year 1850 lies outside 1970 to 2069, the years that two digits "
       "carry."},
  };
  for (const auto& t : times) {
    CQuvProperty when;
    when.SetTimeList("when", CQuvTimeList{CTime(2000, 1, 1, 0, 0, 0), t.time});
    const CQuvProperty tree = List({when});
    // Each round uses the same file, so overwriting must be allowed.
    e = tree.ToXmlFile(Path("t.zvw"), true);
    if (!t.refusal) {
      ASSERT_FALSE(e.IsError()) << CString(e);
      ASSERT_FALSE(read.FromXmlFile(Path("t.zvw"), 0).IsError());
      EXPECT_TRUE(read == tree) << pwtest::readFile(dir / "t.zvw");
    } else {
      EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
      EXPECT_EQ(CString(e), t.refusal);
    }
  }
  // The range also applies to a single time at the top level, not only to elements of a list.
  EXPECT_EQ(CQuvProperty("t", CTime(2070, 1, 1, 0, 0, 0)).ToXmlFile(Path("t.zvw"), true).GetErrorCode(), QUV_FAILURE);
}
