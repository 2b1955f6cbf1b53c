// TDBGridModel: a Qt table model over a TDBGrid's dataset and shown columns, for the data and
// accessibility side of the grid. Rows are the dataset's rows shown; reading a cell reads that
// row without moving the dataset, as painting does. The grid tells the model about changes; a
// change costs the model nothing per row.
#pragma once

#include <QAbstractTableModel>

class TDBGrid;

class TDBGridModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // A cell's row status (TUpdateStatus as int). Qt::AccessibleDescriptionRole gives the grid's
    // text for it (TDBGrid::RowStatusText).
    static constexpr int RowStatusRole = Qt::UserRole + 1;

    explicit TDBGridModel(TDBGrid* grid);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Editable where the grid's cell takes typing (TDBGridActions::CellTakesTyping).
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Editing a cell moves to its row, starts an edit and assigns the text to the field.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // From the grid.
    void Reset();              // rows or columns changed
    void RowChanged(int row);  // one row's values changed

  private:
    TDBGrid* grid_;
};
