// The real window on a small catalogue in readable Chinese: two major, three middle and four
// minor categories, and five unclassified products whose prices cover the display cases.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <string>
#include <vector>

#include "tests/support/WindowFixture.h"

class QWidget;
class TDBGrid;

namespace wintest {

// The products in barcode order, as the view lists them.
constexpr int kProducts = 5;
// The PD_ITEMID column of the product grid.
constexpr int kCodeColumn = 4;

// The rows of the database (code page 950 where Chinese).
std::string Catalogue();

class MainWindowTest : public testui::WindowTest {
  protected:
    void OpenCatalogue() { OpenWindow(Catalogue()); }
    // A press of the view button with the row limit as it stands.
    void View();
    // The window as painted, and a pixel of it at a point of one of its controls.
    QImage GrabForm() const;
    QColor ColourAt(const QImage& formImage, const QWidget* control, QPoint point) const;
    // The colour just inside the top-left corner of a data cell (clear of text and focus).
    QColor CellColour(const QImage& formImage, const TDBGrid* grid, int dataCol, int row) const;
    // The client area resized as by dragging the frame.
    void ResizeClient(int width, int height);
    // The texts of the error boxes shown (stop icon), UTF-8.
    std::vector<std::string> ErrorTexts() const;
    // The widget that has the keyboard focus, its grid when it is a grid's cell editor.
    QWidget* FocusControl() const;
};

// A colour as "#rrggbb", for readable failures.
std::string Name(const QColor& colour);

}  // namespace wintest
