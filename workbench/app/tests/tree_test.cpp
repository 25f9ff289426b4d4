// The relationship tree on the fake control over a real CE object database: filling, expanding,
// hints, the selection marks, the selection list, drag decisions, the views' configurations and
// the workspace view's pop-up choice.
#include "plat/fs/drives.h"
#include "plat/gui/dragdrop.h"
#include "quvstore/QuvObjectReference.h"
#include "zarv10/ZarvCommandIds.h"
#include "zarv10/ZarvTree.h"
#include "zarv10/testing/ZarvFakeTreeCtrl.h"
#include "zarv10_test_support.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvLoaders.h"

using plat::gui::DROPEFFECT_COPY;
using plat::gui::DROPEFFECT_MOVE;
using plat::gui::DROPEFFECT_NONE;
using plat::gui::TVE_COLLAPSE;
using plat::gui::TVE_EXPAND;
using plat::gui::TVIS_DROPHILITED;
using plat::gui::TVIS_SELECTED;

namespace {

// Answers the drag questions as the test says and writes down the pastes and deletes.
class ScriptedApp : public CZarvApp {
 public:
  // The answers ignore the selection passed in and are read from the fields at each call, so a
  // test can change its mind between two steps on the same view.
  CQuvError CanCopySelection(const CQuvProperty&) override { return copy; }
  CQuvError CanCutSelection(const CQuvProperty&) override { return cut; }
  CQuvError CanDeleteSelection(const CQuvProperty&) override { return deletable; }
  CQuvError CanPasteSelection(const CQuvProperty&, const CQuvProperty&) override { return pasteable; }
  // The call is counted before the scripted result is returned, so a paste that reports an error
  // is counted too. The value of madeNew is set in either case.
  CQuvError PasteSelection(const CQuvProperty&, const CQuvProperty&, bool& madeNew) override {
    ++pastes;
    madeNew = madeNewObject;
    return pasteResult;
  }
  // Only counts: the object stays in the database and in the tree, which lets the drag test use
  // the same source item for all its cases.
  CQuvError DeleteSelection(const CQuvProperty&) override {
    ++deletes;
    return {};
  }
  CQuvError copy = QUV_ANSWER_YES, cut = QUV_ANSWER_YES, deletable = QUV_ANSWER_YES, pasteable = QUV_ANSWER_YES;
  CQuvError pasteResult;
  bool madeNewObject = true;
  int pastes = 0, deletes = 0;
};

// Builds a property list of a class and one attribute. It serves as the properties of a new object
// in Insert and, in the configuration test, as a stand-alone key whose object was never created.
CQuvProperty Key(const CZarvName& className, const CZarvName& attribute, const CString& value) {
  return List({CQuvProperty("Class", className.str()), CQuvProperty(attribute.str(), value)});
}

// Holds a small object graph: the workspace contains the projects alpha and beta, alpha contains a
// modules list, and that list references the module coredll. Beta starts without children, so
// tests can tell an item with something below it from one without.
class TreeTest : public ZarvAppTest {
 protected:
  void SetUp() override {
    ZarvAppTest::SetUp();
    // The database has to exist before Populate can insert into it.
    app.CreateObjectDatabase();
    Populate();
  }
  // Also called by the tests that run InitInstance, once the program has started; the keys in the
  // fixture then name the newly inserted objects.
  void Populate() {
    project = Insert(Key(g_cCZarvProject, g_cProjectName, "alpha"));
    other = Insert(Key(g_cCZarvProject, g_cProjectName, "beta"));
    modules = Insert(Key(g_cCZarvCeModules, g_cProjectName, "alpha"));
    module = Insert(Key(g_cCZarvCeModule, g_cName, "coredll"));
    Relate(g_cWorkspaceKey, g_cContainsRelationshipKey, project);
    Relate(g_cWorkspaceKey, g_cContainsRelationshipKey, other);
    Relate(project, g_cContainsRelationshipKey, modules);
    // The module hangs on the list by References, not Contains, because that is the relationship
    // the workspace view follows below a modules list.
    Relate(modules, g_cReferencesRelationshipKey, module);
  }
  // Returns the key the object reports after its creation, not the properties passed in. The check
  // is an EXPECT because a fatal assertion cannot be used in a function that returns a value.
  CQuvProperty Insert(const CQuvProperty& properties) {
    CQuvObjectReference object;
    EXPECT_FALSE(object.Create(properties, false, false).IsError());
    return object.GetObjectKey();
  }
  // A failed assertion here leaves only this helper; the calling test is marked as failed but runs
  // on.
  void Relate(const CQuvProperty& parent, const CQuvProperty& relationship, const CQuvProperty& child) {
    ASSERT_FALSE(CQuvObjectReference(parent).AddChild(child, relationship).IsError());
  }
  static CString Text(const CQuvProperty& key) { return CQuvObjectReference(key).GetShortUserDescription(); }
  // Makes a workspace view on the fixture's control. SetShow comes before InitialUpdate so that a
  // message from the first filling already lands in the shown list instead of going unnoticed.
  std::unique_ptr<CZarvRelationshipTree> Workspace() {
    auto view = std::make_unique<CZarvRelationshipTree>(tree, app, [](CQuvProperty& c) {
      c = ZarvWorkspaceViewConfiguration();
      return CQuvError();
    });
    view->SetShow([this](const CString& text, UINT) { shown.push_back(text); });
    view->InitialUpdate();
    return view;
  }
  // An object can have several items in a view; this takes the first, or 0 when the view has none,
  // for instance because its parent was never expanded.
  ZarvTreeItem ItemOf(const CZarvRelationshipTree& view, const CQuvProperty& key) {
    auto items = view.ItemsOf(key);
    return items.empty() ? 0 : items.front();
  }

  ScriptedApp app;
  CZarvFakeTreeCtrl tree;
  CQuvProperty project, other, modules, module;
  std::vector<CString> shown;
};

TEST_F(TreeTest, FillsLazilyInSortedOrderWithFoldersWhereTheClassAsks) {
  auto view = Workspace();
  // The streamed text is evaluated only when the assertion fails, so front() is not called on an
  // empty list.
  ASSERT_TRUE(shown.empty()) << shown.front();
  const ZarvTreeItem root = view->RootItem();
  ASSERT_NE(root, 0u);
  EXPECT_EQ(tree.ChildTexts(root), (std::vector<CString>{Text(project), Text(other)}));
  const ZarvTreeItem alpha = ItemOf(*view, project);
  // Not expanded yet: its children are not read, but it shows the button.
  EXPECT_EQ(tree.ChildTexts(alpha).size(), 0u);
  // The button comes from the relationships in the database, not from items: alpha has its modules
  // list related to it, beta has nothing.
  EXPECT_TRUE(tree.ShowsExpandButton(alpha));
  EXPECT_FALSE(tree.ShowsExpandButton(ItemOf(*view, other)));
  tree.Expand(alpha, TVE_EXPAND);
  const ZarvTreeItem list = ItemOf(*view, modules);
  tree.Expand(list, TVE_EXPAND);
  const ZarvTreeItem coredll = ItemOf(*view, module);
  ASSERT_NE(coredll, 0u);
  EXPECT_EQ(tree.GetItemText(coredll), "CE Mod. 'coredll'");
  // A module opens into one folder per relationship, also an empty one, which has no button.
  tree.Expand(coredll, TVE_EXPAND);
  // Coredll has no related objects at all here, so both folders come from the configuration of its
  // class and not from what the database holds.
  EXPECT_EQ(tree.ChildTexts(coredll), (std::vector<CString>{"Contains", "Dependencies"}));
  const ZarvTreeItem folder = tree.GetChildItem(coredll);
  EXPECT_FALSE(tree.ShowsExpandButton(folder));
  // Collapsing keeps the children; expanding again rebuilds them from the database.
  tree.Expand(alpha, TVE_COLLAPSE);
  EXPECT_TRUE(tree.Exists(coredll));
  tree.Expand(alpha, TVE_EXPAND);
  // The old handle is dead, and coredll has no new item either: expanding alpha again makes a
  // fresh, collapsed modules list, and what belongs below that is read only when it is expanded in
  // turn.
  EXPECT_FALSE(tree.Exists(coredll));
  EXPECT_EQ(view->ItemsOf(module).size(), 0u);
}

TEST_F(TreeTest, HintsAppendRemoveAndRenameWhatIsShown) {
  auto view = Workspace();
  const ZarvTreeItem root = view->RootItem();
  const CQuvProperty gamma = Insert(Key(g_cCZarvProject, g_cProjectName, "gamma"));
  // The database is changed first and the hint sent afterwards, as a hint only reports a change
  // that has already been made. OnUpdate returns whether the view was affected.
  Relate(g_cWorkspaceKey, g_cContainsRelationshipKey, gamma);
  RELATIONSHIPCHANGE change{g_cWorkspaceKey, g_cContainsRelationshipKey, gamma};
  EXPECT_TRUE(view->OnUpdate(HINT_OBJECTS_RELATED, &change));
  EXPECT_EQ(tree.ChildTexts(root).back(), Text(gamma));  // appended, not sorted in

  // Below a collapsed item only the button appears.
  const CQuvProperty extra = Insert(Key(g_cCZarvCeModules, g_cProjectName, "beta"));
  Relate(other, g_cContainsRelationshipKey, extra);
  RELATIONSHIPCHANGE below{other, g_cContainsRelationshipKey, extra};
  // Beta was never expanded, so the hint is answered with true for the new button, while the child
  // itself gets no item until someone opens beta.
  EXPECT_TRUE(view->OnUpdate(HINT_OBJECTS_RELATED, &below));
  EXPECT_TRUE(tree.ShowsExpandButton(ItemOf(*view, other)));
  EXPECT_TRUE(view->ItemsOf(extra).empty());

  ASSERT_FALSE(CQuvObjectReference(g_cWorkspaceKey).RemoveChild(gamma, g_cContainsRelationshipKey).IsError());
  // The same change record serves both hints: parent, relationship and child are the same, only
  // the hint says whether the link came or went.
  EXPECT_TRUE(view->OnUpdate(HINT_OBJECTS_UNRELATED, &change));
  EXPECT_TRUE(view->ItemsOf(gamma).empty());

  // An object the view does not show changes nothing and asks for no repaint.
  const CQuvProperty stray = Insert(Key(g_cCZarvCeModule, g_cName, "stray"));
  // The parent is coredll, which has no item because alpha is still collapsed, so there is no
  // place where the new child could appear.
  RELATIONSHIPCHANGE unseen{module, g_cContainsRelationshipKey, stray};
  EXPECT_FALSE(view->OnUpdate(HINT_OBJECTS_RELATED, &unseen));
  const std::size_t count = tree.Count();
  // This hint takes a pointer to the object's key itself, not to a relationship change.
  EXPECT_FALSE(view->OnUpdate(HINT_OBJECT_CHANGED, &stray));
  EXPECT_EQ(tree.Count(), count);
}

TEST_F(TreeTest, AClickSelectsAsShiftCtrlAndPlainClicksSay) {
  auto view = Workspace();
  const ZarvTreeItem root = view->RootItem();
  const ZarvTreeItem a = ItemOf(*view, project), b = ItemOf(*view, other);
  // Writes one character each for the root, alpha and beta, from top to bottom: "x.x" would mean
  // that the root and beta are marked and alpha is not.
  auto marks = [&] {
    std::string m;
    for (ZarvTreeItem i : {root, a, b}) m += tree.GetItemState(i, TVIS_SELECTED) ? 'x' : '.';
    return m;
  };
  // One mouse event with its modifier keys, the item it hits and the marks expected right after
  // it.
  struct Step {
    enum { Down, Up, Right } what;
    unsigned keys;
    ZarvTreeItem item;
    const char* marks;
  };
  const unsigned shift = ZARV_MK_SHIFT, ctrl = ZARV_MK_CONTROL;
  // Each case starts with a plain click that sets the caret, from which a shift click extends.
  // With the caret on the root, shift on beta marks all three, "xxx"; with it on beta, shift on
  // the root gives the same range from below.
  const std::vector<std::vector<Step>> cases = {
      {{Step::Down, 0, a, ".x."}, {Step::Down, shift, a, ".x."}},     // shift on the caret
      {{Step::Down, 0, root, "x.."}, {Step::Down, shift, b, "xxx"}},  // range downward
      {{Step::Down, 0, b, "..x"}, {Step::Down, shift, root, "xxx"}},  // range upward
      {{Step::Down, 0, a, ".x."}, {Step::Down, ctrl, a, "..."}},      // ctrl off the only one
      {{Step::Down, 0, a, ".x."},
       {Step::Down, ctrl, b, ".xx"},
       {Step::Down, 0, a, ".xx"},                                                             // press keeps for a drag
       {Step::Up, 0, a, ".x."}},                                                              // release leaves one
      {{Step::Down, 0, a, ".x."}, {Step::Right, 0, b, "..x"}},                                // right click selects
      {{Step::Down, 0, a, ".x."}, {Step::Right, ctrl, b, ".xx"}},                             // with ctrl adds
      {{Step::Down, 0, a, ".x."}, {Step::Down, ctrl, b, ".xx"}, {Step::Right, 0, a, ".xx"}},  // on a selected one stays
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    // Marks and caret are both cleared, since a caret left by the case before would be the start
    // of the next shift range.
    for (ZarvTreeItem i : {root, a, b}) tree.SetItemState(i, 0, TVIS_SELECTED);
    tree.SelectCaretItem(0);
    for (const Step& step : cases[n]) {
      // False means that the view has dealt with the press itself, so the control must not apply
      // its own single selection on top of the marks.
      if (step.what == Step::Down)
        EXPECT_FALSE(view->OnLButtonDown(step.keys, step.item));
      else if (step.what == Step::Up)
        view->OnLButtonUp(step.keys, step.item);
      else
        view->OnRButtonDown(step.keys, step.item);
      // Checked after every step, not just the last, because the press and the release on a
      // multiple selection differ: ".xx" is kept at the press and becomes ".x." at the release.
      EXPECT_EQ(marks(), step.marks) << "case " << n;
    }
  }
  EXPECT_TRUE(view->OnLButtonDown(0, 0)) << "off the items the control handles the press";
  // Ctrl on the only selected item keeps the caret there.
  view->OnLButtonDown(0, a);
  // The second click takes the mark off alpha, yet the caret stays: caret and mark are separate
  // states, and a later shift click still has a place to start from.
  view->OnLButtonDown(ctrl, a);
  EXPECT_EQ(tree.GetCaretItem(), a);
}

TEST_F(TreeTest, TheSelectionListDescribesEachMarkedItemInVisibleOrder) {
  auto view = Workspace();
  tree.Expand(ItemOf(*view, project), TVE_EXPAND);
  tree.Expand(ItemOf(*view, modules), TVE_EXPAND);
  const ZarvTreeItem coredll = ItemOf(*view, module);
  // The module is clicked before the root, while the list below has the root first: the order is
  // that of the tree, not that of the clicks.
  view->OnLButtonDown(0, coredll);
  view->OnLButtonDown(ZARV_MK_CONTROL, view->RootItem());
  CQuvProperty selection;
  ASSERT_FALSE(view->GetSelection(selection).IsError());
  ASSERT_EQ(selection.GetCount(), 2u);
  const CQuvProperty& root = *selection.GetPropertyPointer(0u);
  // The root hangs below nothing, so its entry has no parent key; the module's entry names both
  // its parent and the relationship that links them.
  EXPECT_FALSE(root.ContainsProperty(g_cParentObjectKey));
  EXPECT_EQ(root.GetInt32(g_cIsReadOnly), 0);
  // Each entry carries the id of the process that made it, here this test's own.
  EXPECT_EQ(root.GetUint32(g_cProcessID), static_cast<unsigned>(getpid()));
  const CQuvProperty& item = *selection.GetPropertyPointer(1u);
  EXPECT_EQ(QuvClassNameFromProperties(*item.GetPropertyPointer(g_cObjectProperties)), g_cCZarvCeModule.str());
  EXPECT_EQ(QuvCompareObjectKeys(*item.GetPropertyPointer(g_cParentObjectKey), modules), QUV_ANSWER_YES);
  EXPECT_EQ(QuvCompareObjectKeys(*item.GetPropertyPointer(g_cRelationshipObjectKey), g_cReferencesRelationshipKey),
            QUV_ANSWER_YES);
  // An object gone from the database drops out of the list; its item is still marked.
  ASSERT_FALSE(CQuvObjectReference(module).DeleteThisObjectOnly().IsError());
  ASSERT_FALSE(view->GetSelection(selection).IsError());
  EXPECT_EQ(selection.GetCount(), 1u);
}

TEST_F(TreeTest, DragOverAndDropDecideTheEffectAndWhetherTheSourceGoes) {
  auto view = Workspace();
  const ZarvTreeItem a = ItemOf(*view, project), b = ItemOf(*view, other);
  view->OnLButtonDown(0, a);
  // BeginDrag decides from the marked items whether a drag starts and returns the text that
  // describes them, along with the effects to offer. Both are offered here because the scripted
  // answers for copy and cut are yes.
  CZarvRelationshipTree::DragStart drag = view->BeginDrag(ZARV_MK_LBUTTON, a);
  ASSERT_TRUE(drag.start);
  EXPECT_EQ(drag.effects, DROPEFFECT_COPY | DROPEFFECT_MOVE);

  // The first fields set the scene: the keys held, the answer on deleting, whose drag it is and
  // how the paste ends. The last two are the effect to show and the number of deletes after the
  // drop.
  struct Case {
    const char* name;
    unsigned keys;
    DWORD deletable;
    bool ownDrag;
    bool madeNew;
    CQuvError pasteResult;
    unsigned effect;
    int deletes;
  };
  // The source is deleted only if the effect is a move, the drag is our own, the paste made
  // something new and it returned no error. The first case meets all four and gives one delete;
  // each of the others breaks one of them and gives none.
  const Case cases[] = {
      {"move of our own drag", 0, QUV_ANSWER_YES, true, true, {}, DROPEFFECT_MOVE, 1},
      {"ctrl makes a copy", ZARV_MK_CONTROL, QUV_ANSWER_YES, true, true, {}, DROPEFFECT_COPY, 0},
      {"not deletable: copy", 0, QUV_SKIPPED, true, true, {}, DROPEFFECT_COPY, 0},
      {"text of another program never deletes", 0, QUV_ANSWER_YES, false, true, {}, DROPEFFECT_MOVE, 0},
      {"nothing new pasted keeps the source", 0, QUV_ANSWER_YES, true, false, {}, DROPEFFECT_MOVE, 0},
      {"similar objects keep the source", 0, QUV_ANSWER_YES, true, true, CQuvError(8), DROPEFFECT_MOVE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter starts at zero in each pass, so the expected number is that of one drop.
    app.deletes = 0;
    app.deletable = c.deletable;
    app.madeNewObject = c.madeNew;
    app.pasteResult = c.pasteResult;
    // A new text each time, so the drop side reads and checks it afresh.
    const CString text = drag.text + "\r\n";
    // The view tells its own drag by this registered text; with nullptr the same text counts as
    // coming from another program.
    app.Selection().SetOutgoingDrag(c.ownDrag ? &text : nullptr);
    const unsigned effect = view->OnDragOver(&text, c.keys, b);
    EXPECT_EQ(effect, c.effect);
    EXPECT_EQ(view->DropHighlightItem(), b);
    // The drop is given the effect that the drag over returned, as the system would pass it on. It
    // reports true in every case, also when the source is kept.
    EXPECT_TRUE(view->OnDrop(&text, effect, b));
    EXPECT_EQ(app.deletes, c.deletes);
    app.Selection().SetOutgoingDrag(nullptr);
    drag.text += " ";
  }
  // Text that is no selection, and a paste that does not apply, give no effect and no highlight.
  const CString junk = "<PropertyList Name=\"\">\r\n";
  // The text begins like a selection but is not a complete one. The highlight left on beta by the
  // last good drag has to go as well.
  EXPECT_EQ(view->OnDragOver(&junk, 0, b), DROPEFFECT_NONE);
  EXPECT_EQ(view->DropHighlightItem(), 0u);
  app.pasteable = QUV_SKIPPED;
  // The text is valid again, so this time it is the answer on pasting that rules the drop out.
  const CString text = drag.text + "x";
  EXPECT_EQ(view->OnDragOver(&text, 0, b), DROPEFFECT_NONE);
  EXPECT_EQ(tree.GetItemState(b, TVIS_DROPHILITED), 0u);
  // Nothing to drag when neither copy nor cut is possible.
  app.copy = QUV_SKIPPED;
  app.cut = QUV_SKIPPED;
  EXPECT_FALSE(view->BeginDrag(ZARV_MK_LBUTTON, a).start);
}

TEST_F(TreeTest, AReadOnlyViewOffersCopyOnlyAndAcceptsNoDrop) {
  CZarvRelationshipTree gallery(tree, app, [](CQuvProperty& c) {
    c = ZarvGalleryViewConfiguration();
    return CQuvError();
  });
  gallery.InitialUpdate();
  EXPECT_TRUE(gallery.IsReadOnly());
  // The text is not even a selection, and need not be: a read-only view refuses every one of these
  // drags.
  const CString text = "anything";
  EXPECT_EQ(gallery.OnDragOver(&text, 0, gallery.RootItem()), DROPEFFECT_NONE);
  CQuvProperty item;
  // Describes one item directly, without any click or mark. The entry carries the read-only state
  // of the view, where the workspace's entry has 0.
  ASSERT_FALSE(gallery.GetSelectionItem(gallery.RootItem(), item).IsError());
  EXPECT_EQ(item.GetInt32(g_cIsReadOnly), 1);
}

TEST_F(TreeTest, ConfigurationsShowWhatEachViewShows) {
  auto view = Workspace();
  struct Case {
    CQuvProperty parent;
    const CQuvProperty& relationship;
    CQuvProperty child;
    bool shown;
  };
  // Each row names a parent, a relationship, a child and whether the view shows that link. The
  // same pair of modules list and module appears twice: shown by References, not shown by
  // Contains.
  const Case cases[] = {
      {project, g_cContainsRelationshipKey, modules, true},
      {modules, g_cReferencesRelationshipKey, module, true},
      {modules, g_cContainsRelationshipKey, module, false},  // the workspace shows the references
      {module, g_cDependenciesRelationshipKey, Key(g_cCZarvDependency, g_cName, "d"), true},
      {module, g_cContainsRelationshipKey, Key(g_cCZarvPlatform, g_cName, "p"), false},  // not a displayed class
  };
  // The dependency "d" and the platform "p" were never inserted: the answer follows from the
  // classes in the keys and the configuration, not from the database.
  for (const Case& c : cases)
    EXPECT_EQ(view->IsRelationshipDisplayed(c.parent, c.relationship, c.child) == QUV_ANSWER_YES, c.shown)
        << Brief(c.parent) << " " << Brief(c.child);
  // Folders are a matter of the parent's class. A module gets one per relationship, while a
  // project's children hang right below it, and a class that the configuration does not know gets
  // its own answer, not found.
  EXPECT_EQ(view->IsDisplayRelationshipsAsFolder(module), QUV_ANSWER_YES);
  EXPECT_EQ(view->IsDisplayRelationshipsAsFolder(project), 0x80000002u);
  EXPECT_EQ(view->IsDisplayRelationshipsAsFolder(Key(g_cCZarvPlatform, g_cName, "p")), QUV_NOT_FOUND);
  CQuvProperty relationships;
  // "none" is an empty list entry: present, with nothing in it.
  EXPECT_EQ(view->GetRelationshipsToDisplay(Key(g_cCZarvBibFileFile, g_cName, "x"), relationships), QUV_ANSWER_YES);
  EXPECT_EQ(relationships.GetType(), QUV_PROPERTY_TYPE_NULL);

  // Two anchors are refused and leave the view empty.
  CZarvFakeTreeCtrl empty;
  // The configuration is spoiled inside the callback: the gallery's key is copied, so that
  // clearing its name leaves the shared constant alone, and added beside the workspace's key.
  CZarvRelationshipTree broken(empty, app, [](CQuvProperty& c) {
    c = ZarvWorkspaceViewConfiguration();
    CQuvProperty second(static_cast<const CQuvProperty&>(g_cGalleryKey));
    second.SetName("");
    c.GetPropertyPointer("Anchor Key")->AddProperty(second);
    return CQuvError();
  });
  std::vector<CString> boxes;
  broken.SetShow([&](const CString& t, UINT) { boxes.push_back(t); });
  broken.InitialUpdate();
  // Exactly one message appears, through the function given to SetShow, and the tree stays without
  // even a root item.
  EXPECT_EQ(boxes, std::vector<CString>{"Internal error."});
  EXPECT_EQ(empty.Count(), 0u);
}

TEST_F(TreeTest, TheGalleryOpensFileEntriesTheWorkspaceDoesNot) {
  // A .BIB file in both trees, its entry depending on a module.
  const CQuvProperty bib = Insert(Key(g_cCZarvBibFile, g_cPath, "W:\\PUBLIC\\COMMON.BIB"));
  // An entry is identified by more than one attribute, so its list is written out here instead of
  // being made by Key. The same goes for the dependency, which holds a nested list.
  const CQuvProperty entry = Insert(
      List({CQuvProperty("Class", g_cCZarvBibFileFile.str()), CQuvProperty(g_cSourcePath.str(), CString("nk.exe")),
            CQuvProperty(g_cSourceFile.str(), CString("W:\\PUBLIC\\COMMON.BIB"))}));
  const CQuvProperty dependency = Insert(
      List({CQuvProperty("Class", g_cCZarvDependency.str()), CQuvProperty(g_cDependencyType.str(), CString("Needs")),
            List({CQuvProperty("Class", g_cCZarvCeModule.str())}, g_cReferenceKey.str())}));
  Relate(project, g_cContainsRelationshipKey, bib);
  // One object with two parents: both views reach the same .BIB file and the same entry, so a
  // difference between them can only come from their configurations.
  Relate(g_cGalleryKey, g_cContainsRelationshipKey, bib);
  Relate(bib, g_cContainsRelationshipKey, entry);
  Relate(entry, g_cDependenciesRelationshipKey, dependency);

  auto workspace = Workspace();
  // Opened from the top down, because an item exists only once its parent has been expanded. The
  // entry does have a dependency, but the workspace displays no relationships for its class, so
  // there is no button.
  tree.Expand(ItemOf(*workspace, project), TVE_EXPAND);
  tree.Expand(ItemOf(*workspace, bib), TVE_EXPAND);
  EXPECT_FALSE(tree.ShowsExpandButton(ItemOf(*workspace, entry)));

  // The gallery gets a control of its own, as the item handles of the two trees must not be mixed.
  CZarvFakeTreeCtrl galleryTree;
  CZarvRelationshipTree gallery(galleryTree, app, [](CQuvProperty& c) {
    c = ZarvGalleryViewConfiguration();
    return CQuvError();
  });
  gallery.InitialUpdate();
  const ZarvTreeItem bibItem = gallery.ItemsOf(bib).at(0);
  galleryTree.Expand(bibItem, TVE_EXPAND);
  const ZarvTreeItem entryItem = gallery.ItemsOf(entry).at(0);
  EXPECT_TRUE(galleryTree.ShowsExpandButton(entryItem));
  galleryTree.Expand(entryItem, TVE_EXPAND);
  // No folders in the gallery below an entry: the dependency hangs right below it.
  EXPECT_EQ(gallery.ItemsOf(dependency).size(), 1u);
  EXPECT_EQ(galleryTree.GetParentItem(gallery.ItemsOf(dependency).at(0)), entryItem);
}

TEST_F(TreeTest, RelatedObjectsOfHiddenClassesGiveAButtonButNoChildren) {
  const CQuvProperty platform = Insert(Key(g_cCZarvPlatform, g_cName, "CEPC"));
  Relate(other, g_cContainsRelationshipKey, platform);  // platforms are not shown in the workspace
  auto view = Workspace();
  const ZarvTreeItem beta = ItemOf(*view, other);
  // The button is given because something is related, without a look at its class. The class is
  // checked when the children are read, so opening beta shows nothing.
  EXPECT_TRUE(tree.ShowsExpandButton(beta));
  tree.Expand(beta, TVE_EXPAND);
  EXPECT_TRUE(tree.ChildTexts(beta).empty());
}

TEST_F(TreeTest, TheWorkspacePopupFollowsTheSelectedClasses) {
  auto view = Workspace();
  tree.Expand(ItemOf(*view, project), TVE_EXPAND);
  const ZarvTreeItem a = ItemOf(*view, project), b = ItemOf(*view, other), list = ItemOf(*view, modules);
  struct Case {
    std::vector<ZarvTreeItem> items;
    unsigned menu;
  };
  // No mark and the root alone give the same menu, as do one project and two. A modules list has
  // its own, and a mix of project and list gets a further one: {a} gives 1207, {list} 1205, {a,
  // list} 1204.
  const Case cases[] = {
      {{}, 1211}, {{view->RootItem()}, 1211}, {{a}, 1207}, {{a, b}, 1207}, {{list}, 1205}, {{a, list}, 1204},
  };
  for (const Case& c : cases) {
    // The marks are set directly instead of by clicks, since the choice depends only on what is
    // marked. Walking the visible items clears what the case before has left.
    for (ZarvTreeItem i = tree.GetRootItem(); i; i = tree.GetNextVisibleItem(i)) tree.SetItemState(i, 0, TVIS_SELECTED);
    for (ZarvTreeItem i : c.items) tree.SetItemState(i, TVIS_SELECTED, TVIS_SELECTED);
    EXPECT_EQ(view->ChooseWorkspacePopup(), c.menu) << c.items.size();
  }
}

TEST_F(TreeTest, UpdateHandlersNeverShowBoxesAndLogAFailureOnce) {
  {
    auto view = Workspace();
    plat::gui::CommandTarget target;
    view->WireCommands(target, true);
    // Not ready: every tree command is disabled without asking anything.
    plat::gui::CmdUI copy(57634);
    // The scripted answer for copy is yes, so only the missing start of the program can disable
    // the command here.
    target.runUpdate(copy);
    EXPECT_FALSE(copy.enabled());
    view->Destroy();
  }
  // Ready, with a query that fails.
  plat::fs::setDrive('W', (pwtest::sourceDir() / "workbench" / "sampletree" / "WINCE").string());
  setenv("_WINCEROOT", "W:\\", 1);
  // Written before InitInstance reads it; otherwise the start would bring up the load options
  // dialog, which this test does not answer.
  app.Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  FakeMainWindow frame;
  ASSERT_TRUE(app.InitInstance({}, [&] { return &frame; }));
  ASSERT_TRUE(app.IsReady());
  // The start comes first and the objects second, so the view below is filled from what this call
  // inserts.
  Populate();
  CZarvFakeTreeCtrl fresh;
  CZarvRelationshipTree view(fresh, app, [](CQuvProperty& c) {
    c = ZarvWorkspaceViewConfiguration();
    return CQuvError();
  });
  view.SetShow([this](const CString& text, UINT) { shown.push_back(text); });
  view.InitialUpdate();
  plat::gui::CommandTarget target;
  view.WireCommands(target, true);
  view.OnLButtonDown(0, view.RootItem());
  app.copy = CQuvError(QUV_FAILURE, "The clipboard is gone.");
  // The update handler runs again and again while the program is idle. Three failing rounds have
  // to leave a single line in the output and the command disabled each time.
  for (int i = 0; i < 3; ++i) {
    plat::gui::CmdUI copy(57634);
    target.runUpdate(copy);
    EXPECT_FALSE(copy.enabled());
  }
  // The line is posted to the main window and not written at once, so the posted work has to run
  // before the output is read.
  frame.RunPosted();
  EXPECT_EQ(
      frame.output,
      "Failed to determine if the selection can be copied to the clipboard. The error was: The clipboard is gone.\n");
  // Messages can reach the user in two ways, through the view's own function and through the
  // program's user interface; both have to stay silent.
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(ui.shown.empty());
  // A yes enables it again.
  app.copy = QUV_ANSWER_YES;
  plat::gui::CmdUI copy(57634);
  target.runUpdate(copy);
  EXPECT_TRUE(copy.enabled());
  unsetenv("_WINCEROOT");
}

}  // namespace

namespace {

// The projects a workspace load could not load stay in the workspace: the tree shows them greyed
// below a greyed folder, the root's last child, in no selection list; Remove from Workspace (or
// Delete) asks, takes the project from the workspace and marks the workspace modified.
TEST_F(TreeTest, ProjectsNotLoadedShowGreyedAndGoWithRemoveFromWorkspace) {
  plat::fs::setDrive('W', (pwtest::sourceDir() / "workbench" / "sampletree" / "WINCE").string());
  setenv("_WINCEROOT", "W:\\", 1);
  app.Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  FakeMainWindow frame;
  ASSERT_TRUE(app.InitInstance({}, [&] { return &frame; }));
  ASSERT_TRUE(app.IsReady());
  Populate();
  CQuvObjectReference workspace(g_cWorkspaceKey);
  // The names are given unsorted, and "alpha" is also the name of a project that Populate has just
  // inserted. Both matter below: the tree sorts the names and leaves that one out.
  ASSERT_FALSE(ZarvMarkProjectsNotLoaded(workspace, {"OLDBOARD", "alpha", "KIOSK"}, true).IsError());
  // Cleared so that the modified flag found at the end can only come from the removal.
  ASSERT_FALSE(workspace.SetModifiedFlag(false).IsError());

  CZarvFakeTreeCtrl fresh;
  CZarvRelationshipTree view(fresh, app, [](CQuvProperty& c) {
    c = ZarvWorkspaceViewConfiguration();
    return CQuvError();
  });
  view.SetShow([this](const CString& text, UINT) { shown.push_back(text); });
  view.InitialUpdate();
  plat::gui::CommandTarget target;
  view.WireCommands(target, true);
  const ZarvTreeItem root = view.RootItem();
  // "alpha" was loaded after all (inserted since): it is not shown as not loaded.
  EXPECT_EQ(fresh.ChildTexts(root), (std::vector<CString>{Text(project), Text(other), "Projects Not Loaded"}));
  const ZarvTreeItem folder = view.ProjectsNotLoadedFolder();
  ASSERT_NE(folder, 0u);
  EXPECT_EQ(fresh.ChildTexts(folder), (std::vector<CString>{"KIOSK", "OLDBOARD"}));
  EXPECT_TRUE(fresh.GetItemState(folder, plat::gui::TVIS_CUT));
  const ZarvTreeItem kiosk = fresh.GetChildItem(folder), oldBoard = fresh.GetNextSiblingItem(kiosk);
  EXPECT_TRUE(fresh.GetItemState(oldBoard, plat::gui::TVIS_CUT));
  EXPECT_FALSE(fresh.ShowsExpandButton(oldBoard));

  // A click on a project not loaded: no selection list holds it; its pop-up and Delete are its
  // Remove from Workspace.
  view.OnLButtonDown(0, kiosk);
  CQuvProperty selection;
  ASSERT_FALSE(view.GetSelection(selection).IsError());
  // The item is marked but has no object behind it, so the selection list is empty without an
  // error. SelectedProjectsNotLoaded is the way to get at such items, by name.
  EXPECT_EQ(selection.GetCount(), 0u);
  EXPECT_EQ(view.ChooseWorkspacePopup(), 1212u);
  EXPECT_EQ(view.SelectedProjectsNotLoaded(), (std::vector<CString>{"KIOSK"}));
  for (unsigned id : {ID_ZARV_REMOVE_FROM_WORKSPACE, ID_ZARV_DELETE}) {
    plat::gui::CmdUI update(id);
    target.runUpdate(update);
    EXPECT_TRUE(update.enabled()) << id;
  }
  // No: nothing changes.
  ui.answers = {IDNO};
  // The command counts as handled even though the question was answered with no.
  ASSERT_TRUE(target.runCommand(ID_ZARV_DELETE));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].first, "Remove \"KIOSK\" from this workspace? (Project will not be deleted from disk)");
  EXPECT_EQ(ui.shown[0].second, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
  EXPECT_EQ(fresh.ChildTexts(view.ProjectsNotLoadedFolder()), (std::vector<CString>{"KIOSK", "OLDBOARD"}));
  // Yes: it goes from the workspace, which is modified; the others stay.
  view.OnLButtonDown(0, fresh.GetChildItem(view.ProjectsNotLoadedFolder()));
  ui.answers = {IDYES};
  ASSERT_TRUE(target.runCommand(ID_ZARV_REMOVE_FROM_WORKSPACE));
  EXPECT_EQ(fresh.ChildTexts(view.ProjectsNotLoadedFolder()), (std::vector<CString>{"OLDBOARD"}));
  CQuvProperty properties;
  ASSERT_FALSE(CQuvObjectReference(g_cWorkspaceKey).GetProperties(properties).IsError());
  // The stored list still has "alpha", which the tree hides: only the selected name was taken out.
  // Upper case sorts before lower case in byte order, so "OLDBOARD" comes first.
  EXPECT_EQ(ZarvProjectsNotLoaded(properties), (std::vector<CString>{"OLDBOARD", "alpha"}));  // byte order
  EXPECT_EQ(properties.GetPropertyPointer(g_cModified)->GetInt32(), 1);
  // The workspace's projects are what they were.
  CQuvProperty children;
  ASSERT_FALSE(CQuvObjectReference(g_cWorkspaceKey).GetChildObjects(g_cContainsRelationshipKey, children).IsError());
  EXPECT_EQ(children.GetCount(), 2u);

  // With a real item selected as well, Delete is that item's.
  view.OnLButtonDown(0, fresh.GetChildItem(view.ProjectsNotLoadedFolder()));
  // With beta marked too, the choice of menu is that of a selected project, and Remove from
  // Workspace is disabled although a project not loaded is still marked.
  view.OnLButtonDown(ZARV_MK_CONTROL, ItemOf(view, other));
  plat::gui::CmdUI remove(ID_ZARV_REMOVE_FROM_WORKSPACE);
  target.runUpdate(remove);
  EXPECT_FALSE(remove.enabled());
  EXPECT_EQ(view.ChooseWorkspacePopup(), 1207u);

  // The last one removed: the folder goes.
  view.OnLButtonDown(0, fresh.GetChildItem(view.ProjectsNotLoadedFolder()));
  view.OnLButtonUp(0, fresh.GetChildItem(view.ProjectsNotLoadedFolder()));
  ui.answers = {IDYES};
  ASSERT_TRUE(target.runCommand(ID_ZARV_REMOVE_FROM_WORKSPACE));
  frame.RunPosted();
  // "alpha" was in the stored list at the last look, but a name that is not shown does not keep
  // the folder. The root has just its two real projects again.
  EXPECT_EQ(view.ProjectsNotLoadedFolder(), 0u);
  EXPECT_EQ(fresh.ChildTexts(root), (std::vector<CString>{Text(project), Text(other)}));
  EXPECT_TRUE(shown.empty()) << shown.front();
  view.Destroy();
  // The variable belongs to the whole process, so it is taken back for the tests that follow.
  unsetenv("_WINCEROOT");
}

}  // namespace
