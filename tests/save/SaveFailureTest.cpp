// Saves with a failed entry: the whole save is rolled back, the failure is shown in the error
// box, the failed entry's row becomes current, and the work list keeps its rows and its change
// log for a discard, another save or a new view.
#include <QApplication>

#include "tests/save/SaveWindowTest.h"
#include "ui/FrmTavrel.h"

namespace savetest {
namespace {

using Strings = std::vector<std::string>;
using Counts = std::vector<int64_t>;

constexpr const char* kNotFound = "Record not found or changed by another user.";

class SaveFailureTest : public SaveWindowTest {
  protected:
    // The first three products adjusted to the first category: three entries in the log.
    void AdjustFirstThree() {
        View();
        SingleAdjust();
        SingleAdjust();
        SingleAdjust();
        ASSERT_EQ(form->CDS_PROD->ChangeCount(), 3);
    }
    // The work list still as before the save: codes, log, no reload.
    void ExpectChangesKept() {
        EXPECT_EQ(Loads(), 0) << "the list was reloaded";
        EXPECT_EQ(form->CDS_PROD->ChangeCount(), 3);
        EXPECT_EQ(ListedIds(), (Strings{"P1", "P2", "P3", "P4", "P5"}));
        EXPECT_EQ(ListedCodes(), (Strings{kFirstCode, kFirstCode, kFirstCode, "Z1", "Z9"}));
        const QImage image = GrabGrid();
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(CellColour(image, 1, row).name(), QColor(255, 255, 0).name())
                << "row " << row << " should still be marked";
        }
    }
};

// Another user's change to P2 between the load and the save. A change to a compared column
// makes P2 not found; a change to the memo alone (not compared) does not.
struct MeanwhileCase {
    const char* name;
    const char* statement;
    bool fails;
    friend void PrintTo(const MeanwhileCase& c, std::ostream* os) { *os << c.name; }
};

class ChangedMeanwhileTest : public SaveFailureTest,
                             public ::testing::WithParamInterface<MeanwhileCase> {};

TEST_P(ChangedMeanwhileTest, WholeSaveRolledBackOrWritten) {
    const MeanwhileCase& c = GetParam();
    OpenProducts();
    AdjustFirstThree();
    Execute(c.statement);  // committed by the other connection
    const auto before = Products();
    log.Clear();

    Save();

    if (!c.fails) {
        EXPECT_TRUE(ErrorTexts().empty());
        EXPECT_EQ(WriteCounts(), (Counts{1, 1, 1}));
        EXPECT_EQ(Category("P2"), (Strings{kFirstCode, kFirstName}));
        EXPECT_EQ(ListedIds(), (Strings{"P4", "P5"}));
        return;
    }
    EXPECT_EQ(ErrorTexts(), (Strings{kNotFound}));
    // The entries go in the order they were logged; the save stops at P2.
    EXPECT_EQ(WriteCounts(), (Counts{1, 0}));
    EXPECT_EQ(Count(TTraceEvent::Rollback), 1);
    EXPECT_EQ(Count(TTraceEvent::Commit), 0);
    EXPECT_EQ(Products(), before) << "P1's update must not stay";
    ExpectChangesKept();
    EXPECT_EQ(form->CDS_PROD->RecNo(), 2) << "the failed entry's row becomes current";

    // The operator views again: the list as the database holds it.
    log.Clear();
    View();
    EXPECT_EQ(Loads(), 1);
    EXPECT_EQ(form->CDS_PROD->ChangeCount(), 0);
    for (const std::string& code : ListedCodes()) EXPECT_NE(code, kFirstCode);
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, ChangedMeanwhileTest,
    ::testing::Values(
        MeanwhileCase{"NumberChanged", "update PRODUCT set STOCK_QTY = 7 where PROD_ID = 'P2'",
                      true},
        MeanwhileCase{"NullFilled", "update PRODUCT set WEIGHT = 2.5 where PROD_ID = 'P2'", true},
        MeanwhileCase{"Deleted", "delete from PRODUCT where PROD_ID = 'P2'", true},
        MeanwhileCase{"MemoOnly", "update PRODUCT set MEMO = 'note' where PROD_ID = 'P2'", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveFailureTest, DiscardAfterAFailedSaveRestoresTheLoadedRows) {
    OpenProducts();
    AdjustFirstThree();
    Execute("update PRODUCT set PROD_NAME = 'renamed' where PROD_ID = 'P3'");
    Save();
    ASSERT_EQ(ErrorTexts(), (Strings{kNotFound}));
    EXPECT_EQ(form->CDS_PROD->RecNo(), 3);
    log.Clear();
    Discard();
    EXPECT_EQ(form->CDS_PROD->ChangeCount(), 0);
    EXPECT_EQ(ListedCodes(), (Strings{"Z1", "Z2", "Z3", "Z1", "Z9"}));
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Loads(), 0);
}

TEST_F(SaveFailureTest, FailedDeletedRowIsNotShownAndStaysPending) {
    OpenProducts();
    View();
    SelectRow(1);
    Key(form->DBGrid4, Qt::Key_Delete, Qt::ControlModifier);  // answered OK
    ASSERT_EQ(ListedIds(), (Strings{"P1", "P3", "P4", "P5"}));
    Execute("update PRODUCT set PACK_QTY = 3 where PROD_ID = 'P2'");
    boxes.Clear();
    log.Clear();

    Save();

    EXPECT_EQ(ErrorTexts(), (Strings{kNotFound}));
    EXPECT_EQ(WriteCounts(), (Counts{0}));
    EXPECT_EQ(Category("P2"), (Strings{"Z2", "<null>"}));
    EXPECT_EQ(ListedIds(), (Strings{"P1", "P3", "P4", "P5"}));
    EXPECT_EQ(form->CDS_PROD->ChangeCount(), 1);
    Discard();
    EXPECT_EQ(ListedIds(), (Strings{"P1", "P2", "P3", "P4", "P5"}));
}

TEST_F(SaveFailureTest, TwoIdenticalProductsAreRolledBackAndReported) {
    // Without a primary key two products can be equal in every compared column; only their
    // memo (not compared) differs.
    OpenProductsOnSchema(SchemaWithoutProductKey(), {},
                         "INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_NAME, PD_ITEMID, "
                         "PD_ITEMNAME, MEMO) VALUES ('P4', 'B004', 'four', 'Z1', 'zed', 'twin');");
    View();
    ASSERT_EQ(ListedIds(), (Strings{"P1", "P2", "P3", "P4", "P4", "P5"}));
    const auto before = Products();
    SelectRow(3);
    SingleAdjust();  // the first P4; the second becomes current
    log.Clear();

    Save();

    EXPECT_EQ(ErrorTexts(), (Strings{"Update affected more than 1 record."}));
    EXPECT_EQ(WriteCounts(), (Counts{2}));
    EXPECT_EQ(Count(TTraceEvent::Rollback), 1);
    EXPECT_EQ(Count(TTraceEvent::Commit), 0);
    EXPECT_EQ(Products(), before);
    EXPECT_EQ(Loads(), 0);
    EXPECT_EQ(form->CDS_PROD->ChangeCount(), 1);
    EXPECT_EQ(form->CDS_PROD->RecNo(), 4) << "the failed entry's row becomes current";
    EXPECT_EQ(ListedCodes(), (Strings{"Z1", "Z2", "Z3", kFirstCode, "Z1", "Z9"}));

    // The rollback in the middle of the save leaves the connection fit for the next one.
    Discard();
    SelectRow(0);
    SingleAdjust();
    boxes.Clear();
    log.Clear();
    Save();
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(WriteCounts(), (Counts{1}));
    EXPECT_EQ(Count(TTraceEvent::Commit), 1);
    EXPECT_EQ(Category("P1"), (Strings{kFirstCode, kFirstName}));
}

TEST_F(SaveFailureTest, LockConflictWithoutWaitingFailsAndCanBeSavedLater) {
    OpenProducts({{"WaitOnLocks", "False"}});
    AdjustFirstThree();
    // Another user holds P2 in an open transaction (a change to its memo, so that the row's
    // committed values still match).
    OtherBegin();
    OtherExecute("update PRODUCT set MEMO = 'busy' where PROD_ID = 'P2'");
    const auto before = Products();
    log.Clear();

    Save();

    const auto errors = ErrorTexts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("update conflicts with concurrent update"), std::string::npos)
        << errors[0];
    EXPECT_EQ(Count(TTraceEvent::Rollback), 1);
    EXPECT_EQ(Count(TTraceEvent::Commit), 0);
    EXPECT_EQ(Products(), before);
    ExpectChangesKept();
    EXPECT_EQ(form->CDS_PROD->RecNo(), 2);

    // Once the other user is done, the same changes save.
    OtherRollback();
    boxes.Clear();
    log.Clear();
    Save();
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(WriteCounts(), (Counts{1, 1, 1}));
    EXPECT_EQ(Count(TTraceEvent::Commit), 1);
    EXPECT_EQ(Category("P2"), (Strings{kFirstCode, kFirstName}));
    EXPECT_EQ(ListedIds(), (Strings{"P4", "P5"}));
}

TEST_F(SaveFailureTest, ServerErrorOfAnEntryIsShownAndRolledBack) {
    // A check that the second entry breaks: the server's own message is shown.
    OpenProducts({},
                 "ALTER TABLE PRODUCT ADD CONSTRAINT P2_STAYS CHECK (PROD_ID <> 'P2' OR "
                 "PD_ITEMID = 'Z2');\n");
    AdjustFirstThree();
    const auto before = Products();
    log.Clear();

    Save();

    const auto errors = ErrorTexts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("P2_STAYS"), std::string::npos) << errors[0];
    EXPECT_EQ(Count(TTraceEvent::Rollback), 1);
    EXPECT_EQ(Count(TTraceEvent::Commit), 0);
    EXPECT_EQ(Products(), before);
    ExpectChangesKept();
    EXPECT_EQ(form->CDS_PROD->RecNo(), 2);
}

}  // namespace
}  // namespace savetest
