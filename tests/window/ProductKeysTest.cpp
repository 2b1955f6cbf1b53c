// The product grid's own keys in the window: nothing before the first view; new rows by Insert,
// by Down on the last row and by Tab past the last code cell, painted red, dropped untouched by
// Escape, a move to another row or the focus leaving; a new row with a typed code that cannot
// be posted; Ctrl+Delete with its question; resizing and moving columns by their titles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "platform/db/Big5Text.h"
#include "platform/gui/DBGridModel.h"
#include "tests/window/MainWindowTest.h"
#include "ui/FrmTavrel.h"

namespace wintest {
namespace {

const QColor kRed(255, 0, 0);

class ProductKeysTest : public MainWindowTest {
  protected:
    void SetUp() override { OpenCatalogue(); }
    TDBGrid* Grid() const { return form->DBGrid4; }
    TClientDataSet* Products() const { return form->CDS_PROD; }
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { Key(Grid(), key, mods); }
    // Every cell of a row painted in one colour.
    void ExpectRowColour(int row, const QColor& colour) {
        const QImage image = GrabForm();
        for (int c = 0; c < Grid()->ColumnCount(); ++c) {
            EXPECT_EQ(Name(CellColour(image, Grid(), c, row)), Name(colour))
                << "row " << row << " column " << c;
        }
    }
    std::string Id() const { return Products()->FieldByName("PROD_ID")->AsString(); }
};

TEST_F(ProductKeysTest, BeforeTheFirstViewItsKeysDoNothing) {
    FocusOn(Grid());
    ASSERT_EQ(FocusControl(), Grid());
    log.Clear();
    for (int key : {Qt::Key_Insert, Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_F2,
                    Qt::Key_Return, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Right}) {
        Press(key);
    }
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    Press(Qt::Key_Delete, Qt::ControlModifier);
    Press(Qt::Key_End, Qt::ControlModifier);
    Type(Grid(), "A0101");
    EXPECT_FALSE(Products()->Active());
    EXPECT_FALSE(Grid()->EditorMode());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(FocusControl(), Grid());  // Tab stays in the grid here too
    EXPECT_EQ(Grid()->ColumnCount(), 6);
}

enum class Start { Insert, DownOnTheLastRow, TabPastTheLastCodeCell };
enum class Drop { Escape, Up, ClickAnotherRow, FocusLeaves };

struct NewRowCase {
    const char* name;
    Start start;
    int from;  // current row before the key
    int at;    // the new row's position
};

class NewRowTest : public ProductKeysTest, public ::testing::WithParamInterface<NewRowCase> {
  protected:
    void StartRow() {
        const NewRowCase& c = GetParam();
        ClickCell(Grid(), c.start == Start::TabPastTheLastCodeCell ? kCodeColumn : 1, c.from);
        switch (c.start) {
            case Start::Insert:
                Press(Qt::Key_Insert);
                break;
            case Start::DownOnTheLastRow:
                Press(Qt::Key_Down);
                break;
            case Start::TabPastTheLastCodeCell:
                Press(Qt::Key_Tab);
                break;
        }
    }
};

TEST_P(NewRowTest, IsPaintedRedAndGoesUntouched) {
    const NewRowCase& c = GetParam();
    View();
    for (Drop drop : {Drop::Escape, Drop::Up, Drop::ClickAnotherRow, Drop::FocusLeaves}) {
        SCOPED_TRACE(static_cast<int>(drop));
        FocusOn(Grid());
        StartRow();
        ASSERT_EQ(Products()->State(), TDataSetState::dsInsert);
        EXPECT_EQ(Products()->RecordCount(), kProducts + 1);
        EXPECT_EQ(Products()->CurrentIndex(), c.at);
        EXPECT_EQ(Id(), "");
        if (c.start == Start::TabPastTheLastCodeCell) {
            EXPECT_EQ(Grid()->SelectedIndex(), kCodeColumn);
        }
        if (c.start == Start::Insert) {  // before the row that was current
            TDBGridModel* model = Grid()->Model();
            EXPECT_EQ(model->data(model->index(c.at + 1, 0)).toString(),
                      QString("P00%1").arg(c.from + 1));
        }
        // Red in every cell, the current one too; its neighbours keep the grid's colour.
        ExpectRowColour(c.at, kRed);
        if (c.at > 0) ExpectRowColour(c.at - 1, ToQColor(clWindow));
        if (c.at < kProducts) ExpectRowColour(c.at + 1, ToQColor(clWindow));

        switch (drop) {
            case Drop::Escape:
                Press(Qt::Key_Escape);
                break;
            case Drop::Up:
                Press(Qt::Key_Up);
                EXPECT_EQ(Products()->CurrentIndex(), std::max(0, c.at - 1));
                break;
            case Drop::ClickAnotherRow:
                ClickCell(Grid(), 0, c.at == 0 ? 1 : 0);
                EXPECT_EQ(Products()->CurrentIndex(), 0);
                break;
            case Drop::FocusLeaves:
                FocusOn(form->Edit1);
                EXPECT_EQ(FocusControl(), form->Edit1);
                break;
        }
        EXPECT_EQ(Products()->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(Products()->RecordCount(), kProducts);
        EXPECT_EQ(Products()->ChangeCount(), 0);
        EXPECT_TRUE(boxes.shown.empty());
        form->Edit1->setFocus();  // no highlighted cell for the colour check
        QApplication::processEvents();
        for (int row = 0; row < kProducts; ++row) ExpectRowColour(row, ToQColor(clWindow));
    }
}

void PrintTo(const NewRowCase& c, std::ostream* os) {
    *os << c.name;
}

const NewRowCase kNewRowCases[] = {
    {"Insert", Start::Insert, 2, 2},
    {"InsertOnTheFirstRow", Start::Insert, 0, 0},
    {"DownOnTheLastRow", Start::DownOnTheLastRow, kProducts - 1, kProducts},
    {"TabPastTheLastCodeCell", Start::TabPastTheLastCodeCell, kProducts - 1, kProducts},
};
INSTANTIATE_TEST_SUITE_P(ProductGrid, NewRowTest, ::testing::ValuesIn(kNewRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProductKeysTest, NewRowWithATypedCodeReportsTheRequiredProductId) {
    View();
    ClickCell(Grid(), kCodeColumn, 1);
    Press(Qt::Key_Insert);
    ASSERT_EQ(Products()->State(), TDataSetState::dsInsert);
    Type(Grid(), "A0101");
    for (int key : {Qt::Key_Up, Qt::Key_Down}) {
        SCOPED_TRACE(key);
        boxes.Clear();
        Press(key);
        const std::vector<std::string> errors = ErrorTexts();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("Field '商品編號' must have a value", 0), 0u) << errors[0];
        // The product id becomes the current column; the row stays new and red.
        EXPECT_EQ(Grid()->SelectedIndex(), 0);
        EXPECT_EQ(Products()->State(), TDataSetState::dsInsert);
        EXPECT_EQ(Products()->CurrentIndex(), 1);
        EXPECT_EQ(Products()->FieldByName("PD_ITEMID")->AsString(), "A0101");
        EXPECT_EQ(big5::ToUtf8(Products()->FieldByName("PD_ITEMNAME")->AsString()), "洋芋片");
        EXPECT_EQ(FocusControl(), Grid());
    }
    ExpectRowColour(1, kRed);
    // Nor does the focus leaving post it: the row stays.
    FocusOn(form->Edit1);
    EXPECT_EQ(Products()->State(), TDataSetState::dsInsert);
    // Escape removes it.
    FocusOn(Grid());
    boxes.Clear();
    Press(Qt::Key_Escape);
    EXPECT_EQ(Products()->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Products()->RecordCount(), kProducts);
    EXPECT_EQ(Products()->ChangeCount(), 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(Id(), "P002");
}

TEST_F(ProductKeysTest, ReloadRemovesANewRowWithATypedCode) {
    View();
    ClickCell(Grid(), kCodeColumn, 0);
    Press(Qt::Key_Insert);
    Type(Grid(), "A0101");
    View();
    EXPECT_EQ(Products()->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Products()->RecordCount(), kProducts);
    EXPECT_EQ(Products()->ChangeCount(), 0);
    EXPECT_EQ(Id(), "P001");
}

TEST_F(ProductKeysTest, CtrlDeleteAsksFirst) {
    View();
    ClickCell(Grid(), 1, 1);
    ASSERT_EQ(Id(), "P002");
    boxes.answers = {TMsgButton::Cancel};
    Press(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const TMessageBoxRequest& box = boxes.shown[0];
    EXPECT_EQ(box.caption, "Confirm");
    EXPECT_EQ(box.text, "Delete record?");
    EXPECT_EQ(box.icon, TMsgIcon::Question);
    EXPECT_EQ(box.buttons, (std::vector<TMsgButton>{TMsgButton::OK, TMsgButton::Cancel}));
    EXPECT_EQ(box.defaultButton, TMsgButton::OK);
    // Cancel: nothing changed.
    EXPECT_EQ(Products()->RecordCount(), kProducts);
    EXPECT_EQ(Products()->ChangeCount(), 0);
    EXPECT_EQ(Id(), "P002");

    // OK: the row leaves the grid as a pending deletion; the database still has it.
    boxes.Clear();
    log.Clear();
    Press(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Products()->RecordCount(), kProducts - 1);
    EXPECT_EQ(Products()->ChangeCount(), 1);
    EXPECT_EQ(Id(), "P003");
    EXPECT_EQ(log.Executions("delete"), 0);
    EXPECT_EQ(Query("select count(*) from PRODUCT where PROD_ID = 'P002'"),
              (std::vector<std::vector<std::string>>{{"1"}}));
    for (int row = 0; row < kProducts - 1; ++row) {
        EXPECT_NE(Grid()->Model()->data(Grid()->Model()->index(row, 0)).toString(), "P002");
    }
    // The discard brings it back.
    Click(form->SpeedButton5);
    EXPECT_EQ(Products()->RecordCount(), kProducts);
    EXPECT_EQ(Products()->ChangeCount(), 0);
}

TEST_F(ProductKeysTest, TitlesResizeAndMoveColumns) {
    View();
    TDBGrid* g = Grid();
    QWidget* vp = g->viewport();
    log.Clear();
    // Dragging the border right of the first title widens the column.
    const QRect title = g->TitleRect(0);
    const QPoint border(title.right() + 1, title.center().y());
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, border);
    QTest::mouseMove(vp, border + QPoint(40, 0));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, border + QPoint(40, 0));
    EXPECT_EQ(g->ColumnWidth(0), 163);
    // Dragging the code column's title onto the first one moves it there.
    const QPoint from = g->TitleRect(kCodeColumn).center();
    const QPoint to = g->TitleRect(0).center();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(vp, to);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(g->Column(0)->FieldName, "PD_ITEMID");
    EXPECT_EQ(g->Column(1)->FieldName, "PROD_ID");
    EXPECT_EQ(g->ColumnWidth(1), 163);
    // Neither changed data or moved the list; the code column is still the only tab stop.
    EXPECT_EQ(Products()->ChangeCount(), 0);
    EXPECT_EQ(Products()->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Products()->RecNo(), 1);
    EXPECT_TRUE(log.events.empty());
    FocusOn(g);
    ClickCell(g, 2, 1);
    Press(Qt::Key_Tab);
    EXPECT_EQ(g->Column(g->SelectedIndex())->FieldName, "PD_ITEMID");
    EXPECT_EQ(Products()->RecNo(), 3);
    // A reload keeps the operator's columns for the rest of the run.
    View();
    EXPECT_EQ(g->Column(0)->FieldName, "PD_ITEMID");
    EXPECT_EQ(g->ColumnWidth(1), 163);
}

}  // namespace
}  // namespace wintest
