// Cell painting, checked on grabs of the widget: the change marking of the product grid (its
// cell-painting handler repaints modified rows yellow and new rows red), the highlighted
// current cell, the title row, the look of a closed list, price display, and that painting
// reads only the rows on screen.
#include <QImage>
#include <QScrollBar>
#include <cstdio>
#include <set>

#include "platform/db/Big5Text.h"
#include "platform/gui/DBGridModel.h"
#include "tests/grid/GridFixture.h"
#include "tests/support/TestDb.h"

namespace gridtest {
namespace {

constexpr int kCodeColumn = 4;

// Saves a grab for a look by eye when TAVREL_GRID_PNG names a folder.
void Save(const QImage& image, const char* name) {
    const QByteArray dir = qgetenv("TAVREL_GRID_PNG");
    if (!dir.isEmpty()) image.save(QString::fromUtf8(dir) + "/" + name + ".png");
}

class PaintTest : public GridTest {
  protected:
    // The handler of the window's product grid: the row status of the painted row decides.
    void InstallChangeMarking() {
        grid_->OnDrawColumnCell = [this](TObject*, const TRect& rect, int dataCol, TColumn* column,
                                         TGridDrawState state) {
            ++cellsPainted_;
            paintedRows_.insert(list_->cds.ActiveRecord());
            switch (grid_->DataSource()->DataSet()->UpdateStatus()) {
                case TUpdateStatus::usModified:
                    grid_->Canvas()->Brush.Color = clYellow;
                    break;
                case TUpdateStatus::usInserted:
                    grid_->Canvas()->Brush.Color = clRed;
                    break;
                case TUpdateStatus::usDeleted:
                    grid_->Canvas()->Brush.Color = clYellow;
                    grid_->Canvas()->Font.Color = clWhite;
                    break;
                case TUpdateStatus::usUnmodified:
                    break;
            }
            grid_->DefaultDrawColumnCell(rect, dataCol, column, state);
        };
    }
    QImage Grab() {
        cellsPainted_ = 0;
        paintedRows_.clear();
        return grid_->grab().toImage();
    }
    // The colour just inside a cell's top-left corner (clear of its text and focus rectangle).
    QColor CellColour(const QImage& image, int dataCol, int row) const {
        const QRect cell = grid_->CellRect(dataCol, row);
        return image.pixelColor(grid_->viewport()->mapTo(grid_, cell.topLeft() + QPoint(1, 1)));
    }
    // Pixels inside a rectangle that pass a test.
    template <class Test>
    int TextPixels(const QImage& image, const QRect& rect, Test test) const {
        int n = 0;
        for (int x = rect.left() + 1; x < rect.right(); ++x)
            for (int y = rect.top() + 1; y < rect.bottom(); ++y) n += test(At(image, {x, y}));
        return n;
    }
    QColor At(const QImage& image, QPoint viewportPoint) const {
        return image.pixelColor(grid_->viewport()->mapTo(grid_, viewportPoint));
    }
    // Every cell of a row in one colour, but the current cell in `current` where given.
    void ExpectRow(const QImage& image, int row, QColor colour, int currentCol = -1,
                   QColor current = {}) const {
        for (int c = 0; c < grid_->ColumnCount(); ++c) {
            const QColor want = c == currentCol ? current : colour;
            EXPECT_EQ(CellColour(image, c, row).name(), want.name())
                << "row " << row << " col " << c;
        }
    }
    int cellsPainted_ = 0;
    std::set<int> paintedRows_;
};

TEST_F(PaintTest, ChangeMarkingColoursWholeRows) {
    MakeProductGrid();
    InstallChangeMarking();
    OpenProducts();
    ShowWindow();
    ClickCell(kCodeColumn, 0);
    Type("A01");
    Key(Qt::Key_Down);  // row 1 posted: modified; row 2 current
    ASSERT_EQ(list_->cds.ChangeCount(), 1);

    QImage image = Grab();
    Save(image, "product-modified");
    const QColor window = ToQColor(clWindow), yellow(255, 255, 0), red(255, 0, 0);
    ExpectRow(image, 0, yellow);
    ExpectRow(image, 1, window, kCodeColumn, ToQColor(clHighlight));
    ExpectRow(image, 2, window);

    // Without the focus the current cell is painted like the others.
    ClickEdit1();
    image = Grab();
    ExpectRow(image, 1, window);
    ExpectRow(image, 0, yellow);

    // A new row is red in every cell, its current cell too.
    grid_->setFocus();
    Key(Qt::Key_End, Qt::ControlModifier);
    Key(Qt::Key_Down);
    ASSERT_EQ(State(), TDataSetState::dsInsert);
    image = Grab();
    Save(image, "product-inserted");
    ExpectRow(image, kProducts, red);
    ExpectRow(image, kProducts - 1, window);
}

TEST_F(PaintTest, ModifiedCurrentCellKeepsTheRowColourWithHighlightText) {
    MakeProductGrid();
    InstallChangeMarking();
    OpenProducts();
    ShowWindow();
    ClickCell(kCodeColumn, 0);
    Type("A01");
    Key(Qt::Key_Down);
    Key(Qt::Key_Up);  // back on the modified row
    const QImage image = Grab();
    ExpectRow(image, 0, QColor(255, 255, 0));
    // The handler leaves the text colour as the grid set it, the highlight text colour: the
    // text's pixels lie between yellow and that colour.
    const QColor text = ToQColor(clHighlightText);
    ASSERT_GT(text.blue(), 128);  // light text, so its pixels add blue to the yellow
    EXPECT_GT(
        TextPixels(image, grid_->CellRect(kCodeColumn, 0),
                   [](QColor c) { return c.blue() > 64 && c.red() > 192 && c.green() > 192; }),
        0);
    EXPECT_EQ(
        TextPixels(image, grid_->CellRect(kCodeColumn, 0), [](QColor c) { return c.red() < 128; }),
        0);
    // Another cell of the row keeps the window text colour: dark pixels.
    EXPECT_GT(TextPixels(image, grid_->CellRect(0, 0), [](QColor c) { return c.red() < 128; }), 0);
}

TEST_F(PaintTest, EditorCoversTheCurrentCell) {
    MakeProductGrid();
    OpenProducts();
    ShowWindow();
    Key(Qt::Key_Down);
    ClickCell(kCodeColumn, 1);
    Type("A0");
    QLineEdit* editor = grid_->InplaceEditor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->parentWidget(), grid_->viewport());
    EXPECT_EQ(editor->geometry(), grid_->CellRect(kCodeColumn, 1));
    Save(Grab(), "product-editing");
}

TEST_F(PaintTest, HandlerSeesThePaintedRowAndOnlyRowsOnScreen) {
    MakeProductGrid();
    std::vector<std::pair<int, std::string>> seen;
    grid_->OnDrawColumnCell = [&](TObject* sender, const TRect&, int dataCol, TColumn* column,
                                  TGridDrawState state) {
        EXPECT_EQ(sender, grid_);
        EXPECT_EQ(column, grid_->Column(dataCol));
        EXPECT_NE(grid_->Canvas(), nullptr);
        if (dataCol == 0) seen.emplace_back(list_->cds.ActiveRecord(), Value("PROD_ID"));
        const bool current = list_->cds.ActiveRecord() == list_->cds.CurrentIndex() &&
                             dataCol == grid_->SelectedIndex();
        EXPECT_EQ((state & gdSelected) != 0, current);
    };
    OpenProducts();
    ShowWindow();
    Key(Qt::Key_End, Qt::ControlModifier);
    seen.clear();
    Grab();
    ASSERT_FALSE(seen.empty());
    EXPECT_LE(seen.size(), static_cast<size_t>(grid_->VisibleRowCount() + 1));
    for (const auto& [row, id] : seen) {
        EXPECT_GE(row, grid_->TopRow());
        char want[16];
        std::snprintf(want, sizeof want, "P%03d", row + 1);
        EXPECT_EQ(id, want);
    }
    EXPECT_EQ(list_->cds.ActiveRecord(), list_->cds.CurrentIndex());  // current row active again
    EXPECT_EQ(grid_->Canvas(), nullptr);
}

TEST_F(PaintTest, CategoryGridHasNoTitleRow) {
    MakeCategoryGrid();
    list_->cds.Open();
    ShowWindow();
    const QImage image = Grab();
    Save(image, "category");
    EXPECT_EQ(grid_->CellRect(0, 0).top(), 0);
    const QColor colour(253, 255, 221);  // 14548989
    EXPECT_EQ(CellColour(image, 1, 0).name(), colour.name());
    EXPECT_EQ(CellColour(image, 0, 0).name(), ToQColor(clHighlight).name());  // focused
    EXPECT_EQ(At(image, {5, 5}).name(), ToQColor(clBtnFace).name());          // indicator
    // Below the five rows: the grid's colour, indicator column included.
    const int below = grid_->CellRect(0, 5).center().y();
    EXPECT_EQ(At(image, {5, below}).name(), colour.name());
}

TEST_F(PaintTest, LinesFollowTheOptions) {
    MakeCategoryGrid();
    list_->cds.Open();
    ShowWindow();
    QImage image = Grab();
    const QRect cell = grid_->CellRect(1, 1);
    const QColor silver(192, 192, 192);
    EXPECT_EQ(At(image, {cell.right() + 1, cell.center().y()}).name(), silver.name());
    EXPECT_EQ(At(image, {cell.center().x(), cell.bottom() + 1}).name(), silver.name());

    grid_->SetOptions({dgIndicator, dgTabs});
    image = Grab();
    const QRect bare = grid_->CellRect(1, 1);
    EXPECT_EQ(bare.top(), grid_->CellRect(0, 0).bottom() + 1);  // no row line
    EXPECT_EQ(grid_->CellRect(1, 0).left(), grid_->CellRect(0, 0).right() + 1);
    EXPECT_EQ(At(image, {bare.right(), bare.center().y()}).name(), QColor(253, 255, 221).name());
}

TEST_F(PaintTest, IndicatorMarksBrowseEditAndInsert) {
    MakeProductGrid();
    OpenProducts();
    ShowWindow();
    const auto indicator = [this] {
        const QRect cell = grid_->CellRect(0, list_->cds.CurrentIndex());
        const QPoint topLeft = grid_->viewport()->mapTo(grid_, QPoint(0, cell.top()));
        return Grab().copy(QRect(topLeft, QSize(cell.left() - 1, cell.height())));
    };
    const QImage browse = indicator();
    ClickCell(kCodeColumn, 0);
    Type("A");
    ASSERT_EQ(State(), TDataSetState::dsEdit);
    const QImage edit = indicator();
    Key(Qt::Key_Escape);
    Key(Qt::Key_Escape);
    Key(Qt::Key_Insert);
    ASSERT_EQ(State(), TDataSetState::dsInsert);
    const QImage insert = indicator();
    EXPECT_NE(browse, edit);
    EXPECT_NE(browse, insert);
    EXPECT_NE(edit, insert);
    // Each mark is drawn in black on the button face.
    for (const QImage* mark : {&browse, &edit, &insert}) {
        bool black = false;
        for (int x = 0; x < mark->width(); ++x)
            for (int y = 0; y < mark->height(); ++y) black |= mark->pixelColor(x, y) == Qt::black;
        EXPECT_TRUE(black);
    }
}

TEST_F(PaintTest, ClosedListShowsTitlesAndOneEmptyRow) {
    MakeProductGrid();
    ShowWindow();
    const QImage image = Grab();
    Save(image, "product-closed");
    const QRect title = grid_->TitleRect(0);
    EXPECT_GT(grid_->CellRect(0, 0).top(), title.bottom());
    EXPECT_EQ(At(image, title.topLeft() + QPoint(2, 2)).name(), ToQColor(clBtnFace).name());
    // The title text is painted in the window text colour: dark pixels in the title cell.
    EXPECT_GT(TextPixels(image, title.adjusted(2, 2, -2, -2),
                         [](QColor c) { return c.lightness() < 100; }),
              0);
    // One empty row with its indicator cell; below it the bare grid colour.
    EXPECT_EQ(CellColour(image, 0, 0).name(), ToQColor(clWindow).name());
    EXPECT_EQ(At(image, {5, grid_->CellRect(0, 0).center().y()}).name(),
              ToQColor(clBtnFace).name());
    EXPECT_EQ(At(image, {5, grid_->CellRect(0, 1).center().y()}).name(), ToQColor(clWindow).name());
}

TEST_F(PaintTest, TitlesComeFromTheFieldsAndPricesAreRightAligned) {
    MakeProductGrid();
    OpenProducts();
    TDBGridModel* model = grid_->Model();
    const char* titles[] = {"商品編號", "商品名稱", "商品條碼", "建議售價", "類別代號", "類別名稱"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titles[c]));
    EXPECT_EQ(model->data(model->index(0, 3)).toString(), "");  // null price
    EXPECT_EQ(model->data(model->index(1, 3)).toString(), "99.9");
    EXPECT_EQ(model->data(model->index(2, 3)).toString(), "1250");
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QString::fromUtf8("商品P001"));
    const auto align =
        model->data(model->index(1, 3), Qt::TextAlignmentRole).value<Qt::Alignment>();
    EXPECT_TRUE(align & Qt::AlignRight);
    EXPECT_EQ(model->rowCount(), kProducts);
}

TEST_F(PaintTest, MalformedBig5IsPaintedWithoutHarm) {
    MakeProductGrid();
    OpenProducts();
    ShowWindow();
    ClickCell(kCodeColumn, 0);
    Key(Qt::Key_Right);  // PD_ITEMNAME takes no typing but code may assign it
    list_->cds.Edit();
    Field("PD_ITEMNAME")->SetAsString(std::string("\xA4", 1) + "\xFF\x80z");
    const QImage image = Grab();
    EXPECT_FALSE(image.isNull());
}

TEST_F(PaintTest, ColumnResizeByDraggingTheTitleBorder) {
    MakeProductGrid();
    OpenProducts();
    ShowWindow();
    const QRect title = grid_->TitleRect(0);
    const QPoint border(title.right() + 1, title.center().y());
    QTest::mousePress(grid_->viewport(), Qt::LeftButton, Qt::NoModifier, border);
    QTest::mouseMove(grid_->viewport(), border + QPoint(30, 0));
    QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, Qt::NoModifier, border + QPoint(30, 0));
    EXPECT_EQ(grid_->ColumnWidth(0), 153);
    EXPECT_EQ(list_->scrolls, 1);  // the open's only
    EXPECT_EQ(State(), TDataSetState::dsBrowse);
}

TEST_F(PaintTest, ColumnMoveByDraggingTheTitle) {
    MakeProductGrid();
    OpenProducts();
    ShowWindow();
    const QPoint from = grid_->TitleRect(0).center();
    const QPoint to = grid_->TitleRect(2).center();
    QTest::mousePress(grid_->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(grid_->viewport(), to);
    QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(grid_->Column(2)->FieldName, "PROD_ID");
    EXPECT_EQ(grid_->Column(0)->FieldName, "PROD_NAME");
    EXPECT_EQ(grid_->SelectedIndex(), 2);  // the current column moved with its title
    EXPECT_EQ(list_->cds.ChangeCount(), 0);
}

// A long list: painting and paging cost the rows on screen, not the rows of the list.
TEST_F(PaintTest, LongListPaintsOnlyTheRowsOnScreen) {
    MakeProductGrid(LongListConnection());
    InstallChangeMarking();
    OpenProducts(kLongList);
    ShowWindow();
    ASSERT_EQ(Count(), kLongList);
    EXPECT_EQ(grid_->verticalScrollBar()->maximum(), kLongList - 1);
    const int visible = grid_->VisibleRowCount();
    const int columns = grid_->ColumnCount();

    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(RecNo(), kLongList);
    Save(Grab(), "product-long-end");
    EXPECT_LE(cellsPainted_, (visible + 1) * columns);
    ASSERT_FALSE(paintedRows_.empty());
    EXPECT_GE(*paintedRows_.begin(), grid_->TopRow());
    EXPECT_EQ(*paintedRows_.rbegin(), kLongList - 1);

    Key(Qt::Key_PageUp);
    EXPECT_EQ(RecNo(), kLongList - visible);
    Grab();
    EXPECT_LE(cellsPainted_, (visible + 1) * columns);
    EXPECT_GE(*paintedRows_.begin(), grid_->TopRow());
    EXPECT_LE(*paintedRows_.rbegin(), grid_->TopRow() + visible);
    EXPECT_LE(grid_->TopRow(), RecNo() - 1);
    EXPECT_GT(grid_->TopRow() + visible, RecNo() - 1);
    EXPECT_EQ(grid_->verticalScrollBar()->value(), RecNo() - 1);
}

}  // namespace
}  // namespace gridtest
