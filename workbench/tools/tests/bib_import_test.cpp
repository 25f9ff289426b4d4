// The .bib importer: entries of the MODULES and FILES sections, the sections it passes over, its
// conditions and its messages.
#include "tools_test_support.h"
#include "zarvtools/ZarvFileImports.h"

namespace {

class BibImportTest : public ToolsTest {
 protected:
  // Imports the text as W:\files\test.bib.
  CQuvError Import(const std::string& text, CZarvBibFileImport& importer) {
    path = Write("files/test.bib", text);
    return importer.ProcessFile(path);
  }
  CQuvError Import(const std::string& text) {
    CZarvBibFileImport importer;
    importer.Create(&listener);
    return Import(text, importer);
  }
  CQuvProperty FileKey() { return Key(g_cCZarvBibFile, g_cPath, path); }
  std::vector<std::string> Entries() { return FileContents(FileKey()); }

  RecordingToolListener listener;
  CString path;
};

struct EntryCase {
  const char* text;
  std::vector<std::string> entries;
};

TEST_F(BibImportTest, EntryLinesOfTheEntrySections) {
  const EntryCase cases[] = {
      // Four fields, three fields (no attributes), tabs and CR LF.
      {"MODULES\r\n  nk.exe\t$(_FLATRELEASEDIR)\\nk.exe\tNK\tSH\r\n  coredll.dll  coredll.dll  NK\r\n",
       {"MODULES|nk.exe|$(_FLATRELEASEDIR)\\nk.exe|NK|SH", "MODULES|coredll.dll|coredll.dll|NK|"}},
      // Section keywords in any case, "Section" the keyword as the writer writes it, so that a
      // saved file reads back the same; entries before any keyword.
      {"early.txt early.txt NK\nmodules\n a.dll a.dll NK\nFiles\n b.txt b.txt NK U\n",
       {"|early.txt|early.txt|NK|", "MODULES|a.dll|a.dll|NK|", "FILES|b.txt|b.txt|NK|U"}},
      // The same source path twice in one file is one entry, merged from both lines.
      {"MODULES\n a.dll shared.dll NK\nFILES\n b.dll shared.dll NK S\n", {"FILES|b.dll|shared.dll|NK|S"}},
      // A ";" after the region is the attributes; the words after it start the next entry.
      {"FILES\n a.txt a.txt NK;b.txt b.txt NK\n", {"FILES|a.txt|a.txt|NK|;", "FILES|b.txt|b.txt|NK|"}},
      // Attributes end the entry: a fifth word starts the next one.
      {"FILES\n a a NK S b b NK\n", {"FILES|a|a|NK|S", "FILES|b|b|NK|"}},
      // CONFIG and MEMORY are passed over whole, IF, ENDIF and comments included.
      {"MEMORY\n NK 80220000 00800000 RAMIMAGE\n IF NOTHING\nCONFIG\n COMPRESSION=ON ; ENDIF\nFILES\n a a NK\n",
       {"FILES|a|a|NK|"}},
      // ... but a section keyword in a comment there still switches the section.
      {"CONFIG\n ; MODULES\n a a NK\n", {"MODULES|a|a|NK|"}},
      // Only comments: a file object without entries.
      {"; nothing here\n;\n", {}},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.text);
    OpenDatabase();
    CQuvError error = Import(c.text);
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(Entries(), c.entries);
  }
}

TEST_F(BibImportTest, MalformedLinesEndTheImportWithTheirLine) {
  const FailureCase cases[] = {
      {"MODULES\n a.dll\n", "Unexpected end of line at line 3. "},
      {"MODULES\n a.dll b.dll\n", "Unexpected end of line at line 3. "},
      {"FILES\n a b c", "Unexpected end of file at line 2."},
      {"FILES\n a b", "Unexpected end of file at line 2."},
      {"IF X", "Unexpected end of file at line 1."},
      {"; @CESYSGEN IF CE_MODULES_A", "Unexpected end of file at line 1."},
      {"ENDIF\n", "Unexpected ENDIF at line 1."},
      {"; @CESYSGEN ENDIF\n", "Unexpected ENDIF at line 1."},
      {"; @CESYSGEN FOO\n", "Unexpected token FOO at line 1. Expected 'IF'."},
      {"; @CESYSGEN IF CE_MODULES_A CE_MODULES_B\n",
       "Unexpected token CE_MODULES_B at line 1. Expected '||' or end of line."},
      {"IF X Y\n", "Unexpected token Y at line 1. Expected '!' or end of line."},
      {"IF\n", "Unexpected end of line at line 2. Expected environment variable."},
      {"; @CESYSGEN IF\n", "Unexpected end of line at line 2. Expected environment variable."},
      {"; @CESYSGEN IF CE_MODULES_A ||\n", "Unexpected end of line at line 2. Expected environment variable."},
      {"; @CESYSGEN IF DELTA\n", "Expected an underscore in the environment variable."},
  };
  ExpectFailures(cases, [&](const std::string& text) { return Import(text); });
}

TEST_F(BibImportTest, AFileThatCannotBeReadFailsInTheTokenizer) {
  CZarvBibFileImport importer;
  EXPECT_EQ(importer.ProcessFile("W:\\missing.bib").GetErrorCode(), QUV_NOT_FOUND);
  EXPECT_EQ(Import("").GetErrorCode(), QUV_SYSTEM_ERROR);  // an empty file cannot be mapped
  EXPECT_FALSE(Exists(FileKey()));
}

TEST_F(BibImportTest, ObjectsCarryTheirSourcesAndTheFileReadsUnmodified) {
  ASSERT_FALSE(Import("FILES\n a.txt b.txt NK\n").IsError());
  const CQuvProperty file = Properties(FileKey());
  EXPECT_EQ(file.GetString(g_cPath), "W:\\files\\test.bib");
  EXPECT_EQ(file.GetInt32(g_cRepresentsFile), 1);
  EXPECT_EQ(Modified(FileKey()), "0");
  CQuvProperty entryKey = Key(g_cCZarvBibFileFile, g_cSourcePath, "b.txt");
  entryKey.AddProperty(CQuvProperty(g_cSourceFile, path));
  const CQuvProperty entry = Properties(entryKey);
  EXPECT_EQ(entry.GetString(g_cSourceFile), "W:\\files\\test.bib");
  for (const CQuvProperty& properties : {file, entry}) {
    CQuvProperty sources;
    ASSERT_TRUE(properties.GetProperty(g_cSources, sources));
    ASSERT_EQ(sources.GetCount(), 1u);
    EXPECT_EQ(sources.GetProperty(0u).GetString(), "Load .BIB file");
  }
  // The file object is no ETK file's child; only its entries hang below it.
  CQuvProperty parents;
  CQuvObjectReference(FileKey()).GetParentObjects(g_cContainsRelationshipKey, parents);
  EXPECT_EQ(parents.GetCount(), 0u);
}

struct ConditionCase {
  const char* text;
  std::vector<std::string> catalogue;
};

TEST_F(BibImportTest, ConditionsOfAnEtkImportContainTheirEntries) {
  const ConditionCase cases[] = {
      {"; @CESYSGEN IF CE_MODULES_ALPHA\nMODULES\n a a.dll NK\n; @CESYSGEN ENDIF\n b b.dll NK\n",
       {"MODULE ALPHA contains ENTRY a.dll"}},
      {"IF FLAG !\nFILES\n a a.txt NK\nENDIF\n b b.txt NK\n", {"VAR FLAG! contains ENTRY a.txt"}},
      {"IF FLAG\n; text @cesysgen if SHELL_EXPLORER || CE_MODULES_GWES\nFILES\n a a.txt NK\n; @CESYSGEN ENDIF\nENDIF\n",
       {"COMPONENT EXPLORER contains ENTRY a.txt", "MODULE SHELL contains COMPONENT EXPLORER",
        "VAR FLAG contains MODULE GWES"}},
      // After "@CESYSGEN ENDIF" the rest of the comment line reads as a line of its own.
      {"; @CESYSGEN IF CE_MODULES_A\n; @CESYSGEN ENDIF x.dll y.dll NK\n", {"MODULE A"}},
  };
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(c.text);
    OpenDatabase();
    CQuvError error = Import(c.text);
    ASSERT_FALSE(error.IsError()) << Message(error);
    EXPECT_EQ(Catalogue(), c.catalogue);
  }
  // Every entry is the file's, conditional or not.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"|x.dll|y.dll|NK|"}));
}

TEST_F(BibImportTest, AnImportIntoAProjectPutsTheFileUnderItAndOnlyReportsConditions) {
  CQuvProperty project = Key(g_cCZarvProject, g_cProjectName, "p");
  CQuvObjectReference projectObject;
  ASSERT_FALSE(projectObject.Create(project, false, false).IsError());
  CZarvBibFileImport importer;
  importer.Create(&listener);
  importer.m_importInto = importer.m_fileParent = projectObject.GetObjectKey();
  CQuvError error = Import("ENDIF\n; @CESYSGEN IF CE_MODULES_A\nIF FLAG\nFILES\n a a NK\nENDIF\nENDIF\n", importer);
  ASSERT_FALSE(error.IsError()) << Message(error);
  EXPECT_EQ(listener.Only("message"),
            (std::vector<std::string>{
                "CZarvBibFileImport message Load .BIB file: Ignoring module or component definition - CE_MODULES_A",
                "CZarvBibFileImport message Load .BIB file: Ignoring environment variable - FLAG"}));
  EXPECT_EQ(Catalogue(), std::vector<std::string>{});
  CQuvProperty files = Children(projectObject.GetObjectKey());
  ASSERT_EQ(files.GetCount(), 1u);
  EXPECT_EQ(Describe(files.GetProperty(0u)), g_cCZarvBibFile.str());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"FILES|a|a|NK|"}));
}

TEST_F(BibImportTest, AFailureKeepsWhatWasMadeAndClearsTheFilesModifiedFlag) {
  CQuvError error = Import("FILES\n a a NK\n b\n");
  EXPECT_TRUE(error.IsError());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"FILES|a|a|NK|"}));
  EXPECT_EQ(Modified(FileKey()), "0");
}

TEST_F(BibImportTest, ProgressRunsFromThePathAtZeroTo100) {
  ASSERT_FALSE(Import("FILES\n" + std::string(400, ';') + "\n a a NK\n").IsError());
  std::vector<std::string> percents = listener.Only("percent");
  ASSERT_GE(percents.size(), 3u);
  EXPECT_EQ(percents.front(), "CZarvBibFileImport percent W:\\files\\test.bib 0");
  EXPECT_EQ(percents.back(), "CZarvBibFileImport percent 100");
}

}  // namespace
