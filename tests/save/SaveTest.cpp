// Saves that succeed: the statements they send, what the database holds afterwards (read
// through a second connection), the transaction they run in, and what the work list shows.
#include <QApplication>
#include <QLineEdit>

#include "platform/gui/DBGrid.h"
#include "tests/save/SaveWindowTest.h"
#include "ui/FrmTavrel.h"

namespace savetest {
namespace {

using Strings = std::vector<std::string>;
using Counts = std::vector<int64_t>;

// The columns of P2 that are null as loaded (P2 holds only PROD_ID, PROD_BARCODE, PD_ITEMID).
const std::set<std::string> kP2Nulls{"PROD_ID2",   "PROD_NAME",  "SALE_PRICE",  "PD_ITEMNAME",
                                     "COST_PRICE", "TAX_RATE",   "STOCK_QTY",   "PACK_QTY",
                                     "SERIAL_NO",  "WEIGHT",     "SUPPLIER_ID", "CREATED_ON",
                                     "OPEN_TIME",  "UPDATED_AT", "IS_ACTIVE"};
// Compared columns: all but MEMO.
constexpr size_t kCompared = 18;
// Position of a compared column among the where clause's parameters of a row without nulls.
constexpr size_t kWherePdItemName = 6;

class SaveTest : public SaveWindowTest {};

// Every row of `after` equals `before` but for the category of the products in `changed`,
// which must hold `code` and `name`.
void ExpectOnlyCategoriesChanged(const std::vector<Strings>& before,
                                 const std::vector<Strings>& after,
                                 const std::set<std::string>& changed, const std::string& code,
                                 const std::string& name) {
    ASSERT_EQ(after.size(), before.size());
    for (size_t r = 0; r < before.size(); ++r) {
        Strings want = before[r];
        if (changed.count(want.at(0))) {
            want.at(5) = code;
            want.at(6) = name;
        }
        EXPECT_EQ(after[r], want) << "product " << want.at(0);
    }
}

TEST_F(SaveTest, ThreeSingleAdjustsAreThreeUpdatesInOneCommit) {
    OpenProducts();
    View();
    ASSERT_EQ(ListedIds(), (Strings{"P1", "P2", "P3", "P4", "P5"}));
    const auto before = Products();
    SingleAdjust();
    SingleAdjust();
    SingleAdjust();
    ASSERT_EQ(form->CDS_PROD->ChangeCount(), 3);
    log.Clear();

    Save();

    EXPECT_TRUE(ErrorTexts().empty());
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 3u);
    // Every compared column of the row is in the where clause, loaded nulls as "is null".
    EXPECT_EQ(writes[0].sql, UpdateSql({}));
    EXPECT_EQ(writes[1].sql, UpdateSql(kP2Nulls));
    EXPECT_EQ(writes[2].sql, UpdateSql({}));
    // Each matched its product: every column type bound back with its own type.
    EXPECT_EQ(WriteCounts(), (Counts{1, 1, 1}));
    for (const auto& w : writes) {
        ASSERT_GE(w.params.size(), 2u);
        EXPECT_EQ(w.params[0].s, kFirstCode);
        EXPECT_EQ(w.params[1].s, kFirstName);
    }
    EXPECT_EQ(writes[0].params.size(), 2 + kCompared);
    EXPECT_EQ(writes[1].params.size(), 2u + 3u);
    ASSERT_EQ(writes[2].params.size(), 2 + kCompared);
    // P3's loaded empty name is compared as an empty text, not as a null.
    EXPECT_FALSE(writes[2].params[2 + kWherePdItemName].isNull);
    EXPECT_EQ(writes[2].params[2 + kWherePdItemName].s, "");

    EXPECT_EQ(Count(TTraceEvent::StartTransaction), 1);
    EXPECT_EQ(Count(TTraceEvent::Commit), 1);
    EXPECT_EQ(Count(TTraceEvent::Rollback), 0);
    // Order: transaction, the updates, commit, then the reload.
    Strings order;
    for (const auto& e : log.events) {
        if (e.kind == TTraceEvent::StartTransaction) order.push_back("start");
        if (e.kind == TTraceEvent::Commit) order.push_back("commit");
        if (e.kind != TTraceEvent::Execute) continue;
        if (e.sql.rfind("update", 0) == 0) order.push_back("update");
        if (e.sql.find("not in") != std::string::npos) order.push_back("reload");
    }
    EXPECT_EQ(order, (Strings{"start", "update", "update", "update", "commit", "reload"}));

    ExpectOnlyCategoriesChanged(before, Products(), {"P1", "P2", "P3"}, kFirstCode, kFirstName);
    EXPECT_EQ(ListedIds(), (Strings{"P4", "P5"}));
    EXPECT_EQ(form->CDS_PROD->ChangeCount(), 0);
}

TEST_F(SaveTest, SaveWithEmptyChangeLogSendsNothingAndReloads) {
    OpenProducts();
    View();
    log.Clear();
    Save();
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Count(TTraceEvent::StartTransaction), 0);
    EXPECT_EQ(Count(TTraceEvent::Commit), 0);
    EXPECT_EQ(Loads(), 1);
    EXPECT_EQ(ListedIds(), (Strings{"P1", "P2", "P3", "P4", "P5"}));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SaveTest, SaveOnClosedListSendsNothingAndLoadsTheList) {
    OpenProducts();
    ASSERT_FALSE(form->CDS_PROD->Active());
    log.Clear();
    Save();
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Count(TTraceEvent::StartTransaction), 0);
    EXPECT_EQ(Loads(), 1);
    EXPECT_TRUE(form->CDS_PROD->Active());
    EXPECT_EQ(ListedIds(), (Strings{"P1", "P2", "P3", "P4", "P5"}));
    EXPECT_TRUE(boxes.shown.empty());
}

// A code typed into the grid and not yet committed (or committed and not posted) is saved:
// the save commits the text, which runs the validation, and posts the row first.
struct TypedCase {
    const char* name;
    bool pressEnter;  // commit the text before saving (the row stays in edit state)
    friend void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }
};

class TypedCodeSaveTest : public SaveWindowTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedCodeSaveTest, ValidTypedCodeIsWritten) {
    OpenProducts();
    View();
    const auto before = Products();
    ClickCell(form->DBGrid4, kCodeColumn, 1);
    Type(form->DBGrid4, kSecondCode);
    if (GetParam().pressEnter) Key(form->DBGrid4, Qt::Key_Return);
    ASSERT_EQ(form->CDS_PROD->State(), TDataSetState::dsEdit);
    ASSERT_EQ(form->CDS_PROD->ChangeCount(), 0);
    log.Clear();

    Save();

    EXPECT_TRUE(boxes.shown.empty());
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].sql, UpdateSql(kP2Nulls));
    ASSERT_GE(writes[0].params.size(), 2u);
    EXPECT_EQ(writes[0].params[0].s, kSecondCode);
    EXPECT_EQ(writes[0].params[1].s, kSecondName);  // the looked-up name
    EXPECT_EQ(WriteCounts(), (Counts{1}));
    EXPECT_EQ(Count(TTraceEvent::Commit), 1);
    ExpectOnlyCategoriesChanged(before, Products(), {"P2"}, kSecondCode, kSecondName);
    EXPECT_EQ(ListedIds(), (Strings{"P1", "P3", "P4", "P5"}));
}

INSTANTIATE_TEST_SUITE_P(Typed, TypedCodeSaveTest,
                         ::testing::Values(TypedCase{"NotCommitted", false},
                                           TypedCase{"CommittedNotPosted", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An invalid code typed and not committed: the save commits it, the validation refuses it with
// its warning, and nothing is applied or reloaded, with or without other changes in the log.
struct InvalidCase {
    const char* name;
    bool otherChange;  // P1 adjusted and posted before
    friend void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }
};

class InvalidTypedCodeTest : public SaveWindowTest,
                             public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(InvalidTypedCodeTest, BringsTheWarningAndNothingElse) {
    const bool other = GetParam().otherChange;
    OpenProducts();
    View();
    if (other) SingleAdjust();  // P1 posted; P2 current
    const auto before = Products();
    ClickCell(form->DBGrid4, kCodeColumn, 1);
    Type(form->DBGrid4, "ZZ9");
    log.Clear();

    Save();

    EXPECT_EQ(WarningTexts(), (Strings{"分類代號錯誤..!"}));
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(log.Executions("from PROD_ITEM where PD_ITEMID = ?"), 1);  // validated once
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Count(TTraceEvent::StartTransaction), 0);
    EXPECT_EQ(Loads(), 0);
    EXPECT_EQ(Products(), before);
    // The list as it was: P2 in edit state with the text still typed.
    EXPECT_EQ(form->CDS_PROD->ChangeCount(), other ? 1 : 0);
    EXPECT_EQ(form->CDS_PROD->State(), TDataSetState::dsEdit);
    EXPECT_EQ(form->CDS_PROD->RecNo(), 2);
    EXPECT_EQ(ListedCodes(), (Strings{other ? kFirstCode : "Z1", "Z2", "Z3", "Z1", "Z9"}));
    ASSERT_TRUE(form->DBGrid4->EditorMode());
    EXPECT_EQ(form->DBGrid4->InplaceEditor()->text(), QString("ZZ9"));

    // Corrected, the next save writes it.
    boxes.Clear();
    form->DBGrid4->InplaceEditor()->selectAll();
    Type(form->DBGrid4, kSecondCode);
    log.Clear();
    Save();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(WriteCounts(), other ? (Counts{1, 1}) : (Counts{1}));
    EXPECT_EQ(Category("P2"), (Strings{kSecondCode, kSecondName}));
    if (other) {
        EXPECT_EQ(Category("P1"), (Strings{kFirstCode, kFirstName}));
    }
}

INSTANTIATE_TEST_SUITE_P(Invalid, InvalidTypedCodeTest,
                         ::testing::Values(InvalidCase{"Alone", false},
                                           InvalidCase{"WithOtherChanges", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fixed-length text read without its trailing blanks still finds its row.
TEST_F(SaveTest, TrimmedCharValueStillMatches) {
    OpenProducts({{"Trim Char", "True"}});
    View();
    SingleAdjust();  // P1, SUPPLIER_ID 'S1' padded to 8 in the table
    log.Clear();
    Save();
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(WriteCounts(), (Counts{1}));
    EXPECT_EQ(Category("P1"), (Strings{kFirstCode, kFirstName}));
}

TEST_F(SaveTest, UntouchedNewRowIsRemovedAndTheRestSaved) {
    OpenProducts();
    View();
    SingleAdjust();  // P1
    SelectRow(4);
    Key(form->DBGrid4, Qt::Key_Down);  // a new row after the last one
    ASSERT_EQ(form->CDS_PROD->State(), TDataSetState::dsInsert);
    ASSERT_EQ(form->CDS_PROD->RecordCount(), 6);
    log.Clear();

    Save();

    EXPECT_TRUE(boxes.shown.empty());  // no required-field error for the new row
    EXPECT_EQ(WriteCounts(), (Counts{1}));
    EXPECT_EQ(Count(TTraceEvent::Commit), 1);
    EXPECT_EQ(Category("P1"), (Strings{kFirstCode, kFirstName}));
    EXPECT_EQ(ListedIds(), (Strings{"P2", "P3", "P4", "P5"}));
    EXPECT_EQ(form->CDS_PROD->State(), TDataSetState::dsBrowse);
}

TEST_F(SaveTest, CtrlDeleteThenSaveDeletesTheProduct) {
    OpenProducts();
    View();
    const auto before = Products();
    SelectRow(0);
    boxes.answers = {TMsgButton::OK};
    Key(form->DBGrid4, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption.toStdString(), "Confirm");
    EXPECT_EQ(boxes.shown[0].text.toStdString(), "Delete record?");
    ASSERT_EQ(ListedIds(), (Strings{"P2", "P3", "P4", "P5"}));
    // A second one: the row with nulls.
    boxes.answers = {TMsgButton::OK};
    Key(form->DBGrid4, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(ListedIds(), (Strings{"P3", "P4", "P5"}));
    ASSERT_EQ(form->CDS_PROD->ChangeCount(), 2);
    boxes.Clear();
    log.Clear();

    Save();

    EXPECT_TRUE(boxes.shown.empty());
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].sql, DeleteSql({}));
    EXPECT_EQ(writes[0].params.size(), kCompared);
    EXPECT_EQ(writes[1].sql, DeleteSql(kP2Nulls));
    EXPECT_EQ(writes[1].params.size(), 3u);
    EXPECT_EQ(WriteCounts(), (Counts{1, 1}));
    EXPECT_EQ(Count(TTraceEvent::Commit), 1);
    auto after = Products();
    auto want = before;
    want.erase(want.begin(), want.begin() + 2);  // P1 and P2
    EXPECT_EQ(after, want);
    EXPECT_EQ(ListedIds(), (Strings{"P3", "P4", "P5"}));
}

TEST_F(SaveTest, NewRowWithTypedCodeStopsTheSaveWithTheRequiredFieldError) {
    OpenProducts();
    View();
    SingleAdjust();  // P1
    SelectRow(4);
    Key(form->DBGrid4, Qt::Key_Down);
    ClickCell(form->DBGrid4, kCodeColumn, 5);
    Type(form->DBGrid4, kSecondCode);
    ASSERT_EQ(form->CDS_PROD->State(), TDataSetState::dsInsert);
    const auto before = Products();
    log.Clear();

    Save();

    EXPECT_EQ(ErrorTexts(), (Strings{"Field '商品編號' must have a value."}));
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Count(TTraceEvent::StartTransaction), 0);
    EXPECT_EQ(Loads(), 0);
    EXPECT_EQ(Products(), before);
    EXPECT_EQ(form->CDS_PROD->State(), TDataSetState::dsInsert);
    EXPECT_EQ(form->CDS_PROD->ChangeCount(), 1);
    EXPECT_EQ(form->DBGrid4->SelectedIndex(), kIdColumn);
}

// A row changed twice is one entry: one update with the last values, found by the values
// loaded; a row changed and then deleted is deleted by its loaded values.
TEST_F(SaveTest, RowChangedTwiceIsOneUpdateFromItsLoadedValues) {
    OpenProducts();
    View();
    SingleAdjust();  // P1 to the first category
    ClickCell(form->DBGrid4, kCodeColumn, 0);
    Type(form->DBGrid4, kSecondCode);
    Key(form->DBGrid4, Qt::Key_Down);  // posted again
    ASSERT_EQ(form->CDS_PROD->ChangeCount(), 1);
    log.Clear();
    Save();
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes[0].params.size(), 2 + kCompared);
    EXPECT_EQ(writes[0].params[0].s, kSecondCode);
    EXPECT_EQ(writes[0].params[1].s, kSecondName);
    EXPECT_EQ(writes[0].params[2 + 5].s, "Z1");       // PD_ITEMID as loaded
    EXPECT_EQ(writes[0].params[2 + 6].s, "old one");  // PD_ITEMNAME as loaded
    EXPECT_EQ(WriteCounts(), (Counts{1}));
    EXPECT_EQ(Category("P1"), (Strings{kSecondCode, kSecondName}));
}

TEST_F(SaveTest, RowChangedThenDeletedIsDeletedByItsLoadedValues) {
    OpenProducts();
    View();
    SingleAdjust();  // P1
    SelectRow(0);
    Key(form->DBGrid4, Qt::Key_Delete, Qt::ControlModifier);  // confirmed with OK
    ASSERT_EQ(ListedIds(), (Strings{"P2", "P3", "P4", "P5"}));
    ASSERT_EQ(form->CDS_PROD->ChangeCount(), 1);
    log.Clear();
    Save();
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].sql, DeleteSql({}));
    ASSERT_EQ(writes[0].params.size(), kCompared);
    EXPECT_EQ(writes[0].params[5].s, "Z1");
    EXPECT_EQ(WriteCounts(), (Counts{1}));
    EXPECT_TRUE(Category("P1").empty());
}

// The changes are written before the reload reads the row limit: a bad limit fails the reload
// only, and leaves the list closed.
TEST_F(SaveTest, BadRowLimitFailsOnlyTheReload) {
    OpenProducts();
    View();
    SingleAdjust();
    SetRowLimit("1x");
    log.Clear();
    Save();
    EXPECT_EQ(WriteCounts(), (Counts{1}));
    EXPECT_EQ(Count(TTraceEvent::Commit), 1);
    EXPECT_EQ(Category("P1"), (Strings{kFirstCode, kFirstName}));
    EXPECT_EQ(ErrorTexts().size(), 1u);
    EXPECT_EQ(Loads(), 0);
    EXPECT_FALSE(form->CDS_PROD->Active());
}

TEST_F(SaveTest, CtrlDeleteAnsweredCancelKeepsTheRow) {
    OpenProducts();
    View();
    SelectRow(1);
    boxes.answers = {TMsgButton::Cancel};
    Key(form->DBGrid4, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(ListedIds(), (Strings{"P1", "P2", "P3", "P4", "P5"}));
    EXPECT_EQ(form->CDS_PROD->ChangeCount(), 0);
}

TEST_F(SaveTest, BatchAdjustSavedWritesEveryListedProduct) {
    OpenProducts();
    View();
    const auto before = Products();
    BatchAdjust();
    log.Clear();
    Save();
    EXPECT_EQ(WriteCounts(), (Counts{1, 1, 1, 1, 1}));
    EXPECT_EQ(Count(TTraceEvent::StartTransaction), 1);
    EXPECT_EQ(Count(TTraceEvent::Commit), 1);
    ExpectOnlyCategoriesChanged(before, Products(), {"P1", "P2", "P3", "P4", "P5"}, kFirstCode,
                                kFirstName);
    EXPECT_TRUE(ListedIds().empty());
    EXPECT_TRUE(form->CDS_PROD->Active());
}

TEST_F(SaveTest, BusyPointerShowsDuringTheSave) {
    OpenProducts();
    View();
    SingleAdjust();
    bool busyDuringUpdate = false;
    onEvent = [&](const TTraceEvent& e) {
        if (e.kind == TTraceEvent::Execute && e.sql.rfind("update", 0) == 0) {
            busyDuringUpdate = QGuiApplication::overrideCursor() != nullptr;
        }
    };
    Save();  // checks that the pointer is back afterwards
    EXPECT_TRUE(busyDuringUpdate);
}

// The save's transaction takes the isolation level and the lock wait of the connection
// definition, as the server sees them (MON$TRANSACTIONS, read during the save).
struct IsolationCase {
    const char* name;
    const char* transIsolation;
    const char* waitOnLocks;
    int isolationMode;  // MON$ISOLATION_MODE: 1 snapshot, 2 read committed record version
    int lockTimeout;    // MON$LOCK_TIMEOUT: -1 wait, 0 no wait
    friend void PrintTo(const IsolationCase& c, std::ostream* os) { *os << c.name; }
};

class SaveTransactionTest : public SaveWindowTest,
                            public ::testing::WithParamInterface<IsolationCase> {};

TEST_P(SaveTransactionTest, UsesTheDefinitionsIsolationAndLockWait) {
    const IsolationCase& c = GetParam();
    OpenProducts({{"Interbase TransIsolation", c.transIsolation}, {"WaitOnLocks", c.waitOnLocks}});
    View();
    SingleAdjust();
    std::vector<Strings> seen;
    onEvent = [&](const TTraceEvent& e) {
        if (e.kind != TTraceEvent::Execute || e.sql.rfind("update", 0) != 0) return;
        seen = Query(
            "select MON$ISOLATION_MODE, MON$LOCK_TIMEOUT, MON$READ_ONLY from MON$TRANSACTIONS "
            "where MON$ATTACHMENT_ID <> CURRENT_CONNECTION order by MON$TRANSACTION_ID desc");
    };
    Save();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0],
              (Strings{std::to_string(c.isolationMode), std::to_string(c.lockTimeout), "0"}));
    EXPECT_EQ(Category("P1"), (Strings{kFirstCode, kFirstName}));
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, SaveTransactionTest,
    ::testing::Values(IsolationCase{"ReadCommitedWait", "ReadCommited", "True", 2, -1},
                      IsolationCase{"RepeatableReadNoWait", "RepeatableRead", "False", 1, 0},
                      IsolationCase{"LowerCaseRepeatableRead", "repeatableread", "TRUE", 1, -1},
                      IsolationCase{"DirtyReadIsReadCommitted", "DirtyRead", "False", 2, 0},
                      IsolationCase{"UnknownIsReadCommitted", "Serializable", "no", 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace savetest
