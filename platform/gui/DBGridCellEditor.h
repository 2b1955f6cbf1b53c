// The cell editor of a TDBGrid: the line edit over the current cell and the text it holds. It is
// closed, open with its field's text, or open with typed text that the field has not been given
// yet. Committing gives the text to the field, putting the row into edit state first; while the
// editor itself starts that edit or assigns the field, it is busy, and the grid leaves it alone
// when the dataset tells of the change.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include "platform/gui/Graphics.h"

class TDataLink;
class TDataSet;
class TDBGrid;
class TField;
class TInplaceEdit;

class TDBGridCellEditor {
  public:
    enum class State {
        Closed,
        Open,      // shows the field's text
        Modified,  // holds typed text not yet given to the field
    };

    // Whether the dataset's current row is being edited or inserted.
    static bool Editing(const TDataSet* ds);

    TDBGridCellEditor(TDBGrid* grid, TDataLink& link);
    ~TDBGridCellEditor();
    TDBGridCellEditor(const TDBGridCellEditor&) = delete;
    TDBGridCellEditor& operator=(const TDBGridCellEditor&) = delete;

    TInplaceEdit* Widget() const { return edit_; }
    State CurrentState() const { return state_; }
    bool IsOpen() const { return state_ != State::Closed; }
    bool IsModified() const { return state_ == State::Modified; }
    bool Busy() const { return busy_; }
    TField* Field() const { return field_; }  // nullptr while closed
    int Row() const { return row_; }          // the dataset row it was opened on, -1 while closed

    // Shows the field's text over `place` in the grid's font and colour, and takes the focus.
    void Open(TField& field, int row, const QFont& font, TColor color, const QRect& place);
    // Hides the editor, its text unsaved; the grid takes the focus if the editor had it.
    void Close();
    // The field's text again, the typed text dropped.
    void Reload();
    // Gives typed text to the field; throws when the field refuses it (the text stays).
    void Commit();
    // After the user changed the text: the row goes into edit state (or the text goes back).
    void Edited();
    // Starts the row's edit through the data source; true when the row is being edited after.
    bool StartEdit();
    // Typing that goes into the open editor at its cursor.
    void Insert(const QString& text);
    // Typing that opened the editor: the text replaces the field's.
    void Replace(const QString& text);
    void Place(const QRect& rect);
    void SelectAll();

  private:
    TDBGrid* grid_;
    TDataLink& link_;
    TInplaceEdit* edit_;
    State state_ = State::Closed;
    TField* field_ = nullptr;
    int row_ = -1;
    bool busy_ = false;
};
