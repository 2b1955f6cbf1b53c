// TInplaceEdit: the cell editor of a TDBGrid, a frameless line edit over the current cell. The
// keys that move in the grid (rows, tabs, Enter, Escape; Left and Right at the ends of the
// text) go to the grid instead of the editor.
#pragma once

#include <QLineEdit>

class TDBGrid;

class TInplaceEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit TInplaceEdit(TDBGrid* grid, QWidget* parent);

  protected:
    bool event(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    TDBGrid* grid_;
};
