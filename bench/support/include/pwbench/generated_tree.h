// A generated build tree for the benchmarks of the build tools: .bib, .reg and .def files of the
// sizes a kit's files have, carrying the conditions a kit's files carry (module and component
// conditions, "||" between operands, nested levels and plain IF blocks), and the parameters of a
// CE object database as the workbench opens it.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

#include "quvstore/QuvProperty.h"
#include "quvstore/QuvClass.h"
#include "zarvobjects/ZarvObjectDatabase.h"
#include "zarvobjects/ZarvVocabulary.h"

namespace pwbench {

inline CString Module(unsigned i) { return "MOD" + std::to_string(i % 40); }
inline CString Component(unsigned i) { return "COMP" + std::to_string(i % 200); }

// A condition line of the kind the files mix: a module, a component, or two alternatives.
inline std::string Condition(unsigned i) {
  switch (i % 3) {
    case 0:
      return "; @CESYSGEN IF CE_MODULES_" + Module(i);
    case 1:
      return "; @CESYSGEN IF " + Module(i) + "_" + Component(i);
    default:
      return "; @CESYSGEN IF " + Module(i) + "_" + Component(i) + " || CE_MODULES_" + Module(i + 7);
  }
}

// Two sections of entries, a condition around every eight lines, nested now and then, plain IF
// blocks, comments: about 30 KB for 55 blocks.
inline std::string BibFile(int file, int blocks) {
  std::string text = "; Image content, generated.\r\n\r\nMODULES\r\n";
  unsigned n = static_cast<unsigned>(file) * 1000;
  for (int block = 0; block < blocks; ++block, ++n) {
    if (block == blocks / 2) text += "\r\nFILES\r\n";
    bool plainIf = block % 9 == 4;
    text += plainIf ? "IF IMGFLAG" + std::to_string(block % 5) + " !\r\n" : Condition(n) + "\r\n";
    if (block % 6 == 1) text += Condition(n + 3) + "\r\n";
    for (int line = 0; line < 8; ++line) {
      std::string name = "file" + std::to_string(file) + "_" + std::to_string(block) + "_" + std::to_string(line);
      char entry[160];
      std::snprintf(entry, sizeof entry, "   %-20s $(_FLATRELEASEDIR)\\%-24s NK  %s\r\n", (name + ".dll").c_str(),
                    (name + ".dll").c_str(), line % 3 ? "SH" : "");
      text += entry;
    }
    if (block % 6 == 1) text += "; @CESYSGEN ENDIF\r\n";
    text += plainIf ? "ENDIF\r\n" : "; @CESYSGEN ENDIF\r\n";
    text += "\r\n";
  }
  return text;
}

// Keys of eight values of every type under conditions: about 40 KB for 70 keys.
inline std::string RegFile(int file, int keys) {
  std::string text = "; Registry content, generated.\r\n\r\n";
  unsigned n = static_cast<unsigned>(file) * 1000 + 5;
  for (int key = 0; key < keys; ++key, ++n) {
    text += Condition(n) + "\r\n";
    text += "[HKEY_LOCAL_MACHINE\\Drivers\\Generated" + std::to_string(file) + "\\Key " + std::to_string(key) + "]\r\n";
    text += "   \"Dll\"=\"driver" + std::to_string(key) + ".dll\"\r\n";
    text += "   \"Prefix\"=\"DRV\"\r\n";
    text += "   \"Index\"=dword:" + std::to_string(key % 10) + "\r\n";
    text += "   \"Order\"=dword:00000010\r\n";
    text += "   @=\"Generated driver\"\r\n";
    if (key % 4 == 0) text += "IF IMGNOTHING\r\n   \"Skipped\"=dword:1\r\nENDIF\r\n";
    text += "   \"Data\"=hex:01,02,03,04,05,06,07,08,\\\r\n        09,0a,0b,0c\r\n";
    text += "   \"Names\"=multi_sz:\"first\",\"second, with comma\",\"third\"\r\n";
    text += "   \"Title\"=\"A driver of the generated tree, number " + std::to_string(key) + "\"\r\n";
    text += "; @CESYSGEN ENDIF\r\n\r\n";
  }
  return text;
}

// About 15 KB: a header, then exports with ordinals, some under conditions: mostly on components
// of the file's own module, now and then on another module of the kit.
inline std::string DefFile(int file) {
  std::string text = "; Module definition, generated.\r\nLIBRARY GEN" + std::to_string(file) +
                     "\r\nDESCRIPTION \"Generated module\"\r\n\r\nEXPORTS\r\n";
  unsigned n = static_cast<unsigned>(file) * 1000 + 11;
  for (int block = 0; block < 40; ++block, ++n) {
    bool conditional = block % 3 == 0;
    if (conditional)
      text += block % 4 == 0 ? Condition(n) + "\r\n"
                             : "; @CESYSGEN IF GEN" + std::to_string(file) + "_PART" + std::to_string(block % 5) + "\r\n";
    for (int line = 0; line < 12; ++line) {
      int ordinal = block * 12 + line;
      // Some names repeat from file to file, as the kit's libraries export the same functions.
      std::string name = line == 0 ? "SharedFunction" + std::to_string(block)
                                   : "Gen" + std::to_string(file) + "Function" + std::to_string(ordinal);
      text += "    " + name + " @" + std::to_string(ordinal + 1) + (line % 5 == 0 ? " NONAME" : "") + "\r\n";
    }
    if (conditional) text += "; @CESYSGEN ENDIF\r\n";
  }
  return text;
}

inline CQuvProperty Parameters() {
  auto list = [](const CString& name, std::initializer_list<CQuvProperty> children) {
    CQuvProperty p(name);
    p.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
    for (const CQuvProperty& child : children) p.AddProperty(child);
    return p;
  };
  return list("", {list(g_cClassTable, {CQuvProperty(g_cTableSize, 40u)}),
                   list(g_cThreadTable, {CQuvProperty(g_cTableSize, 20u)}),
                   CQuvProperty(g_cThreadPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")),
                   CQuvProperty(g_cThreadPropertySheetClassName, CString("CZarvThreadPropertySheet")),
                   CQuvProperty(g_cRelationshipPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")),
                   CQuvProperty(g_cRelationshipPropertySheetClassName, CString("CZarvRelationshipPropertySheet"))});
}

// The objects of the classes the build-tree importers make.
inline std::size_t ImportedObjects(CQuvObjectDatabase& db) {
  CQuvProperty all;
  for (const CZarvName* name : {&g_cCZarvBibFileFile, &g_cCZarvRegFileKey, &g_cCZarvRegFileValue, &g_cCZarvFunction,
                                &g_cCZarvCeModule, &g_cCZarvCeComponent, &g_cCZarvDependency,
                                &g_cCZarvComplexDependency}) {
    CQuvProperty criteria;
    criteria.AddProperty(CQuvProperty(g_cClassName, name->str()));
    db.SelectObjects(criteria, all, true);
  }
  return all.GetCount();
}

}  // namespace pwbench
