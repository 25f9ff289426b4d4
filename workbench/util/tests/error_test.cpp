/*
 * Checks the error value CQuvError and the helper functions that look up, build and chain error
 * texts. The value holds a code and a message in a block, and a plain success has no block, so
 * most rules tested here concern when a block appears, changes or goes away. The same class is
 * also a reference-counted COM object, which one test drives through IQuvError. The message tests
 * rely on a string table built at namespace scope and on a small COM stub, whose reference count
 * shows whether the helpers give back what they take.
 */
#include <gtest/gtest.h>

#include "quvutil/QuvError.h"
#include "quvutil/QuvMessages.h"

namespace {

// Copies the text into a CString, so that EXPECT_EQ compares characters and not two pointers.
CString Msg(const CQuvError& e) { return e.GetErrorMsg(); }

}  // namespace

TEST(QuvError, DefaultIsSuccessWithoutMessage) {
  CQuvError e;
  EXPECT_FALSE(e.IsError());
  EXPECT_TRUE(e.IsSuccess());
  EXPECT_FALSE(e.HasErrorMsg());
  EXPECT_EQ(e.GetErrorCode(), QUV_SUCCESS);
  EXPECT_STREQ(e.GetErrorMsg(), "");
  EXPECT_TRUE(e == QUV_SUCCESS);
  // Success is the code QUV_SUCCESS and not 0, so a comparison with 0u must fail here.
  EXPECT_FALSE(e == 0u);
  EXPECT_FALSE(!e);
}

TEST(QuvError, CodeComparisonFolds) {
  struct Case {
    DWORD held;
    DWORD compared;
    bool equal;
  };
  // Codes 1000 apart count as the same error in the pairs from 1000 to 1018: 1006 matches 6 and
  // 1018 matches 18. The pair 1019 and 19 lies past that range and stays different. Values with
  // the top bit set are not reduced to their low part, so 0x80000003 differs from 3.
  const Case cases[] = {
      {6, 1006, true},
      {1006, 6, true},
      {6, 7, false},
      {1009, 9, true},
      {1012, 12, true},
      {1017, 17, true},
      {1018, 18, true},
      {1019, 19, false},
      {999, 999, true},
      {0x80000003, 0x80000003, true},
      {0x80000003, 3, false},
      {0x80000003, 0x80000004, false},
      {0x5FFFFFFF, 0x3FFFFFFF, true},
      {0, 0, true},
      {1000, 0, true},
  };
  for (const Case& c : cases) {
    CQuvError e(c.held);
    EXPECT_EQ(e == c.compared, c.equal) << c.held << " vs " << c.compared;
    EXPECT_EQ(e != c.compared, !c.equal) << c.held << " vs " << c.compared;
    // The code may also stand on the left, which needs an operator outside the class.
    EXPECT_EQ(c.compared == e, c.equal);
  }
  EXPECT_TRUE(CQuvError(6) == CQuvError(1006));
  EXPECT_TRUE(CQuvError(QUV_SUCCESS, "text") == QUV_SUCCESS);  // a block with the success code
}

TEST(QuvError, SettersFollowTheRulesOfTheBlock) {
  CQuvError a;
  // A message given to a success value must create an error, and with no code supplied that error
  // gets QUV_FAILURE.
  a.SetErrorMsg("boom");
  EXPECT_EQ(a.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Msg(a), "boom");

  CQuvError b(5, "message");
  // A new code drops the old message, because "message" described error 5 and not error 12.
  b.SetErrorCode(12);
  EXPECT_EQ(b.GetErrorCode(), 12u);
  EXPECT_FALSE(b.HasErrorMsg());

  CQuvError c;
  c.SetErrorCodeMsg(QUV_SUCCESS, "informational");
  // Both tests are true at once: IsError asks whether there is a block, IsSuccess looks at the
  // code. A success code with a message keeps its block, so callers cannot treat the two as
  // opposites.
  EXPECT_TRUE(c.IsError());
  EXPECT_TRUE(c.IsSuccess());
  EXPECT_EQ(c.GetErrorCode(), QUV_SUCCESS);
  c.SetErrorMsg("");
  EXPECT_FALSE(c.IsError());  // the block is gone: success again
  EXPECT_TRUE(c.IsSuccess());

  CQuvError d(5, "message");
  // Clearing the text of a real error leaves its code in place; the block goes away only together
  // with a success code.
  d.SetErrorMsg("");
  EXPECT_EQ(d.GetErrorCode(), 5u);
  EXPECT_FALSE(d.HasErrorMsg());

  CQuvError e(4, "x");
  e.SetErrorCodeMsg(QUV_SUCCESS, nullptr);
  EXPECT_FALSE(e.IsError());

  CQuvError f(9, "old");
  // Assigning text keeps the code that is held, here 9. After the assignment of QUV_SUCCESS there
  // is no code left to keep, so the next text gets QUV_FAILURE.
  f = "new";
  EXPECT_EQ(f.GetErrorCode(), 9u);
  f = QUV_SUCCESS;
  EXPECT_FALSE(f.IsError());
  EXPECT_FALSE(f.HasErrorMsg());
  f = CString("again");
  EXPECT_EQ(f.GetErrorCode(), QUV_FAILURE);
}

TEST(QuvError, ChainingPutsContextInFront) {
  CQuvError e(3, "M");
  e.PrependMsg("P");
  e.AppendMsg("S");
  EXPECT_EQ(Msg(e), "PMS");
  EXPECT_EQ(e.GetErrorCode(), 3u);

  CQuvError success;
  success.PrependMsg("context");
  EXPECT_EQ(success.GetErrorCode(), QUV_FAILURE);
  EXPECT_EQ(Msg(success), "context");

  CQuvError self(2, "ab");
  // Appending the value to itself turns "ab" into "abab". The pointer one past its start then
  // reads "bab", and putting that in front gives "bababab". Both calls must take their argument
  // before they change or free the buffer it points into.
  self.AppendError(self);
  self.PrependMsg(self.GetErrorMsg() + 1);  // a pointer into the message itself
  EXPECT_EQ(Msg(self), "bababab");

  CQuvError other(8, "other");
  CQuvError target(2, "mine ");
  target.AppendError(other);
  EXPECT_EQ(Msg(target), "mine other");
  EXPECT_EQ(target.GetErrorCode(), 2u);  // the other's code is not taken
  target.PrependError(other);
  EXPECT_EQ(Msg(target), "othermine other");
}

TEST(QuvError, CopiesAreDeep) {
  CQuvError a(4, "first");
  CQuvError b(a);
  b.SetErrorMsg("changed");
  EXPECT_EQ(Msg(a), "first");
  CQuvError c;
  c = a;
  EXPECT_EQ(c.GetErrorCode(), 4u);
  EXPECT_EQ(Msg(c), "first");
  c = c;
  EXPECT_EQ(Msg(c), "first");
  c = CQuvError();
  EXPECT_FALSE(c.IsError());
  c = CQuvError(QUV_SUCCESS, "");  // success code without message: a plain success
  // Assignment drops an empty block with the success code, although the constructor keeps one, as
  // the next test shows.
  EXPECT_FALSE(c.IsError());
  EXPECT_EQ(CString(a), "first");
  EXPECT_STREQ(static_cast<const char*>(a), "first");
}

TEST(QuvError, ConstructorsAndTheComSide) {
  EXPECT_FALSE(CQuvError(QUV_SUCCESS).IsError());
  EXPECT_FALSE(CQuvError(QUV_SUCCESS, nullptr).IsError());
  EXPECT_TRUE(CQuvError(QUV_SUCCESS, "").IsError());  // a block with the success code
  EXPECT_FALSE(CQuvError(7, "").HasErrorMsg());

  // The narrow text is UTF-8: the bytes C3 A4 must become the single character U+00E4 in the BSTR,
  // and the same two bytes again on the way back.
  auto* heap = new CQuvError(1017, "sys \xC3\xA4.");
  void* p = nullptr;
  ASSERT_EQ(heap->QueryInterface(IID_IQuvError, &p), S_OK);
  auto* itf = static_cast<IQuvError*>(p);
  // The variable p still holds the interface from the first query, so finding it null proves that
  // a refused query clears the output. That is why itf was saved before this call.
  EXPECT_EQ(heap->QueryInterface(IID_ISupportErrorInfo, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  BSTR wide = itf->GetErrorBSTRMsg();
  EXPECT_EQ(std::u16string(wide), u"sys \u00E4.");

  CQuvError fromItf(itf);
  EXPECT_EQ(fromItf.GetErrorCode(), 1017u);
  EXPECT_EQ(Msg(fromItf), "sys \xC3\xA4.");
  CQuvError appended(2, "x: ");
  appended.AppendError(itf);
  EXPECT_EQ(Msg(appended), "x: sys \xC3\xA4.");
  // A null BSTR adds nothing and leaves the message as it was.
  appended.AppendBSTRMsg(nullptr);
  EXPECT_EQ(Msg(appended), "x: sys \xC3\xA4.");
  appended.SetErrorCodeBSTRMsg(9, u"wide");
  EXPECT_EQ(Msg(appended), "wide");

  // Reaching 0 with one Release means that the query took the sole reference: neither new nor the
  // two uses of itf above added a lasting one.
  EXPECT_EQ(itf->Release(), 0u);  // the last reference deletes the object

  CQuvError plain;
  EXPECT_EQ(plain.Release(), 0u);  // nothing held: nothing happens
  EXPECT_EQ(plain.AddRef(), 1u);   // a success value gets a block with QUV_FAILURE
  EXPECT_EQ(plain.GetErrorCode(), QUV_FAILURE);
  CQuvSafeComPtr<IQuvError> none;
  EXPECT_TRUE(0 == none);
  EXPECT_TRUE(static_cast<IQuvError*>(nullptr) == none);
}

// ----------------------------------------------------------------- messages

namespace {
const QuvStringResource kTestStrings[] = {{5, "five"}, {6, "%s and %u"}, {7, "Failure to load"}};
// Constructing the table is enough to register it, since the tests find it by name without a
// further call. The count is passed by hand and must follow the array.
const CQuvStringTable kTestTable("QUVTEST.DLL", kTestStrings, 3);
}  // namespace

TEST(QuvMessages, StringsComeFromTheRegisteredTable) {
  CQuvModuleInformation cache;
  EXPECT_EQ(QuvStringFromResourceID("QUVTEST.DLL", cache, 5), "five");
  EXPECT_NE(cache.GetModuleHandle(), nullptr);
  EXPECT_EQ(QuvStringFromResourceID("quvtest.dll", cache, 6), "%s and %u");
  EXPECT_EQ(QuvInstanceFrom("QUVTEST.DLL", cache), cache.GetModuleHandle());
  // An empty name gives no module even though the cache already holds a handle.
  EXPECT_EQ(QuvInstanceFrom("", cache), nullptr);

  struct Case {
    const char* module;
    UINT id;
    const char* text;
  };
  // The failure text depends on what went wrong: a module that was found but lacks the string
  // gives the internal error, as does an empty name, while an unknown module has its own wording.
  const Case cases[] = {
      {"", 5, "-INTERNAL ERROR- Could not load string 5 from module ."},
      {"QUVTEST.DLL", 99, "-INTERNAL ERROR- Could not load string 99 from module QUVTEST.DLL."},
      {"NOSUCH.DLL", 12, "Failure to load string 12 from Module NOSUCH.DLL"},
      {"QUVUTIL.DLL", 4, "The error was"},
      {"QUVUTIL.DLL", 523, "Cound not find the windows directory"},
  };
  for (const Case& c : cases) {
    // A new cache for each case keeps a handle found earlier from answering for the next module.
    CQuvModuleInformation fresh;
    EXPECT_EQ(QuvStringFromResourceID(c.module, fresh, c.id), c.text) << c.module << " " << c.id;
  }
  CQuvModuleInformation missing;
  QuvStringFromResourceID("NOSUCH.DLL", missing, 1);
  EXPECT_EQ(missing.GetModuleHandle(), nullptr);  // tried again next time
  EXPECT_EQ(QuvLoadUtilString(518), "%s\nFILE: %s\nLINE:%d");
}

TEST(QuvMessages, SystemAndShellTexts) {
  CString missing = QuvStringFromWin32Error(2);
  EXPECT_FALSE(missing.empty());
  EXPECT_NE(missing.back(), '.');
  EXPECT_EQ(missing.find('\n'), CString::npos);
  // The low 16 bits of 0x80030002 are 2, and the text must be the one for plain error 2.
  EXPECT_EQ(QuvStringFromWin32Error(0x80030002), missing);
  EXPECT_EQ(QuvStringFromWin32Error(34), "The wrong diskette is in the drive");
  EXPECT_EQ(QuvStringFromWin32Error(193), "The operating system cannot run this executable");
  EXPECT_EQ(QuvStringFromWin32Error(0x12345), "");  // no text for the code

  CQuvError e = QuvErrorFromWin32Error(2, QUV_SYSTEM_ERROR);
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  // The string helper returns the text without a final period, and the error helper adds one.
  EXPECT_EQ(CString(e), missing + ".");
  // A failure must not be reported under the success code, so QUV_SUCCESS is replaced by
  // QUV_FAILURE.
  EXPECT_EQ(QuvErrorFromWin32Error(2, QUV_SUCCESS).GetErrorCode(), QUV_FAILURE);

  auto shell = [](std::intptr_t v) { return QuvStringFromShellExecuteError(reinterpret_cast<HINSTANCE>(v)); };
  EXPECT_EQ(shell(0), "The system is out of memory or resources. Please exit one or more applications");
  EXPECT_EQ(shell(2), "File not found");
  EXPECT_EQ(shell(32), "DLL not found");
  // ShellExecute reports success with values above 32, so 42 gives the text of error 0. Smaller
  // values have a shell text, as 5 does, or fall back to the system text, as 17 does.
  EXPECT_EQ(shell(42), QuvStringFromWin32Error(0));
  EXPECT_EQ(shell(5), "Access denied");
  EXPECT_EQ(shell(17), QuvStringFromWin32Error(17));
}

TEST(QuvMessages, ChainingHelpers) {
  EXPECT_EQ(QuvErrorWas(), "The error was:");
  EXPECT_EQ(QuvChainErrorMessageNormal("A", ""), "A");
  EXPECT_EQ(QuvChainErrorMessageNormal("", "B"), "B");
  // The linking words appear only between two texts; with one side empty the other comes back
  // unchanged.
  EXPECT_EQ(QuvChainErrorMessageNormal("A", "B"), "A The error was: B");

  CQuvError inner(1017, "Inner.");
  CQuvError chained = QuvChainError(inner, "Failed to open: x");
  EXPECT_EQ(chained.GetErrorCode(), 1017u);
  EXPECT_EQ(CString(chained), "Failed to open: x. The error was: Inner.");

  CQuvError bare(6);
  // The deciding point is whether the error has a message: code 6 alone gives an empty result.
  EXPECT_EQ(QuvErrorMsgOnError(bare, "text"), "");
  EXPECT_EQ(QuvErrorMsgOnError(inner, "text"), "text");
  EXPECT_EQ(QuvErrorMsgOnError(static_cast<IQuvError*>(nullptr), "text"), "");
  EXPECT_EQ(CString(QuvChainError(bare, "Outer")), "Outer.");  // nothing after the period
  EXPECT_EQ(QuvChainError(CQuvError(), "Outer").GetErrorCode(), QUV_FAILURE);
}

namespace {
// Stands in for a COM object that supplies error information. It lives on the stack, so Release
// only counts and does not delete, and the count starts at 1 for the test itself.
struct Described : IErrorInfo, ISupportErrorInfo {
  ULONG refs = 1;
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (iid == IID_ISupportErrorInfo) {
      *out = static_cast<ISupportErrorInfo*>(this);
      ++refs;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT InterfaceSupportsErrorInfo(const IID&) override { return S_OK; }
  HRESULT GetDescription(CString& d) override {
    d = "described";
    return S_OK;
  }
};
}  // namespace

TEST(QuvMessages, ComErrorTexts) {
  Described object;
  EXPECT_EQ(QuvStringFromComErrorInterface(nullptr), "An unknown COM error occured");
  // Supporting error information is not enough: until SetErrorInfo has supplied some, the general
  // text is returned.
  EXPECT_EQ(QuvStringFromComErrorInterface(static_cast<IErrorInfo*>(&object)), "An unknown COM error occured");
  SetErrorInfo(0, &object);
  CQuvError e = QuvErrorFromComErrorInterface(static_cast<IErrorInfo*>(&object), 33);
  EXPECT_EQ(e.GetErrorCode(), 33u);
  EXPECT_EQ(CString(e), "described.");
  EXPECT_EQ(object.refs, 1u);  // every reference taken was given back
}
