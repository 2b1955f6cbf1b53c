// TColumn and TColumns: the columns of a TDBGrid. A column shows one field of the grid's
// dataset, found by its column name each time it is needed, so a column may be declared before
// the dataset has opened.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TDBGrid;
class TField;
class TColumns;

struct TColumnTitle {
    std::string Caption;  // code page 950; empty: the field's DisplayName()
};

class TColumn {
  public:
    explicit TColumn(TColumns* collection) : collection_(collection) {}
    TColumn(const TColumn&) = delete;
    TColumn& operator=(const TColumn&) = delete;

    std::string FieldName;  // the dataset column shown, "PD_ITEMID"
    int Width = 0;          // pixels; 0 or less: the grid's default for the field's DisplayWidth()
    bool ReadOnly = false;  // takes no typing
    TColumnTitle Title;

    // The field of the grid's dataset named FieldName; nullptr without one.
    TField* Field() const;
    // The title text (code page 950): Title.Caption, else the field's DisplayName(), else
    // FieldName.
    std::string TitleText() const;
    int Index() const;  // position in its collection
    TColumns* Collection() const { return collection_; }

  private:
    TColumns* collection_;
};

class TColumns {
  public:
    explicit TColumns(TDBGrid* grid) : grid_(grid) {}
    TColumns(const TColumns&) = delete;
    TColumns& operator=(const TColumns&) = delete;

    TColumn* Add();
    int Count() const { return static_cast<int>(items_.size()); }
    TColumn* Items(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
    TColumn* operator[](int index) const { return Items(index); }
    void Clear();
    // Moves a column to another position (the others keep their order).
    void Move(int from, int to);
    TDBGrid* Grid() const { return grid_; }

  private:
    friend class TColumn;
    void Changed();
    TDBGrid* grid_;
    std::vector<std::unique_ptr<TColumn>> items_;
};
