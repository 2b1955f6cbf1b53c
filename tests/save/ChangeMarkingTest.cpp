// The change marking of the product grid, painted offscreen: modified rows yellow, new rows red,
// unchanged rows as the grid paints them, every cell of a row alike.
#include <QApplication>

#include "platform/gui/DBGrid.h"
#include "platform/gui/Graphics.h"
#include "tests/save/SaveWindowTest.h"
#include "ui/FrmTavrel.h"

namespace savetest {
namespace {

const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

class ChangeMarkingTest : public SaveWindowTest {
  protected:
    // Every cell of `row` in `colour`, but the cell of column `currentCol` in `current`.
    void ExpectRow(const QImage& image, int row, QColor colour, int currentCol = -1,
                   QColor current = {}) {
        for (int col = 0; col < form->DBGrid4->ColumnCount(); ++col) {
            const QColor want = col == currentCol ? current : colour;
            EXPECT_EQ(CellColour(image, col, row).name(), want.name())
                << "row " << row << " col " << col;
        }
    }
};

TEST_F(ChangeMarkingTest, ModifiedInsertedAndUnchangedRows) {
    OpenProducts();
    View();
    SingleAdjust();  // P1 modified; P2 current
    SelectRow(1);    // the grid takes the focus
    const QColor window = ToQColor(clWindow);
    const QColor highlight = ToQColor(clHighlight);

    QImage image = GrabGrid();
    ExpectRow(image, 0, kYellow);
    ExpectRow(image, 1, window, kIdColumn, highlight);  // unchanged, current cell highlighted
    for (int row = 2; row < 5; ++row) ExpectRow(image, row, window);

    // Down on the last row starts a new row: red in every cell, its current cell too.
    SelectRow(4);
    Key(form->DBGrid4, Qt::Key_Down);
    ASSERT_EQ(form->CDS_PROD->State(), TDataSetState::dsInsert);
    image = GrabGrid();
    ExpectRow(image, 5, kRed);
    ExpectRow(image, 4, window);
    ExpectRow(image, 0, kYellow);

    // Back on the modified row (the untouched new row goes): its current cell keeps the colour.
    SelectRow(0);
    ASSERT_EQ(form->CDS_PROD->RecordCount(), 5);
    image = GrabGrid();
    ExpectRow(image, 0, kYellow);
    ExpectRow(image, 4, window);
}

TEST_F(ChangeMarkingTest, RowInEditIsPaintedByItsStatusUntilPosted) {
    OpenProducts();
    View();
    ClickCell(form->DBGrid4, kCodeColumn, 0);
    Type(form->DBGrid4, kSecondCode);
    Key(form->DBGrid4, Qt::Key_Return);  // committed, not posted
    ASSERT_EQ(form->CDS_PROD->State(), TDataSetState::dsEdit);
    QImage image = GrabGrid();
    ExpectRow(image, 0, ToQColor(clWindow), kCodeColumn, ToQColor(clHighlight));
    Key(form->DBGrid4, Qt::Key_Down);  // posted
    image = GrabGrid();
    ExpectRow(image, 0, kYellow);
}

TEST_F(ChangeMarkingTest, SavedRowsAreNoLongerMarked) {
    OpenProducts(
        {},
        "INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PD_ITEMID) VALUES ('P6', 'B006', 'Z6');\n");
    View();
    SingleAdjust();
    SingleAdjust();
    Save();
    ASSERT_EQ(ListedIds(), (std::vector<std::string>{"P3", "P4", "P5", "P6"}));
    FocusOn(form->Edit1);
    const QImage image = GrabGrid();
    for (int row = 0; row < 4; ++row) ExpectRow(image, row, ToQColor(clWindow));
}

}  // namespace
}  // namespace savetest
