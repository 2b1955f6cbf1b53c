// What the keys, clicks, wheel and scroll bar of a TDBGrid do to its list: moves of the current
// row and column, Tab's move to the next cell that takes typing, a new row, a deleted row (after
// the confirmation box with dgConfirmDelete), Enter and Escape, and leaving the grid. Every move
// of the current row is a move of the dataset, so its scroll events fire exactly as from code;
// typed text is committed first.
#pragma once

#include <QString>

#include "platform/gui/DBGridKeys.h"

class QScrollBar;
class TDBGrid;

class TDBGridActions {
  public:
    explicit TDBGridActions(TDBGrid& grid) : grid_(grid) {}

    // A key's action (TGridKeyAction::None and Swallow do nothing).
    void Perform(TGridKeyAction action);
    // An action of the vertical scroll bar (QAbstractSlider::SliderAction).
    void ScrollBarAction(int action, const QScrollBar& bar);
    void MoveRows(int distance);  // the wheel, the page keys
    void MoveToRow(int row);      // a click on a row
    // The focus leaves the grid: typed text is committed, or with dgCancelOnExit a new row that
    // nothing was typed into goes.
    void ExitGrid();
    // Typing that no key of the grid took: into the open editor, or it opens the editor on the
    // current cell (the row goes into edit state; an empty list gets a new row).
    void Type(const QString& text);

    // Whether the column's cells take typing, and whether rows may be added.
    bool CellTakesTyping(int dataCol) const;
    bool CanModifyRows() const;
    // The current row is new and nothing was typed into it yet.
    bool UntouchedInsert() const;

  private:
    // A row up or down; `thenColumn` (unless -1) becomes the current column once the row or
    // its state changed (Tab past the last column that takes typing).
    void MoveUp(int thenColumn = -1);
    void MoveDown(int thenColumn = -1);
    void MoveToRecNo(int recNo);
    void MoveFirst();
    void MoveLast();
    void TabMove(bool backwards);
    void InsertRow();
    void DeleteRow();
    void Enter();
    void Escape();
    void OpenEditorOnText();  // F2: the editor over the cell's text, all of it selected

    TDBGrid& grid_;
};
