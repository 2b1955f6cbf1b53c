// The Qt peer a Qt developer would write: a QSqlTableModel on PRODUCT with manual submit, the
// unclassified filter and the barcode order, shown in a QTableView; the category lookup through
// a prepared QSqlQuery; the save by submitAll() in one transaction.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <string>

class QSqlQuery;
class QSqlTableModel;
class QTableView;
class QWidget;

namespace bench {

class QtModelPeer {
  public:
    QtModelPeer(std::string database, QString connectionName);
    ~QtModelPeer();

    void Open();
    void Close();
    // A new model in the view. QIBASE keeps the transaction a statement was prepared in, and
    // the model keeps its update statement prepared: a model whose submitAll ran in one
    // transaction fails in the next, so each save starts from a model of its own.
    void Renew();
    // select(), then fetchMore() until `limit` rows (or the end); returns the rows held.
    long View(long limit);
    void Release() { Renew(); }
    // For each of the first `count` rows: the lookup, then setData() on code and name.
    long BatchAdjust(const std::string& code, long count);
    // submitAll() in a transaction (it selects again afterwards, as Qt does).
    long Save();
    // Page Down in the view and a paint of its page, `pages` times from the middle.
    int PagePaints(int pages);

    // The Qt window of the start-up: the three category lists in QTableViews over
    // QSqlQueryModels, each for the first row of the one above. Returns the window, shown.
    static std::unique_ptr<QWidget> StartupWindow(const std::string& database);

  private:
    std::string database_;
    QString name_;
    std::unique_ptr<QSqlTableModel> model_;
    std::unique_ptr<QTableView> view_;
    std::unique_ptr<QSqlQuery> lookup_;
    int codeColumn_ = -1, nameColumn_ = -1;
    long adjusted_ = 0;
};

}  // namespace bench
