// The Qt peer with QSqlQuery: Qt's own SQL module and its Firebird driver (QIBASE), running the
// tool's statements with prepared queries, keeping each fetched value as Qt gives it (QVariant).
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>
#include <string>
#include <vector>

namespace bench {

class QtQueryPeer {
  public:
    QtQueryPeer(std::string database, QString connectionName);
    ~QtQueryPeer();

    static bool Available();  // the QIBASE driver is installed

    void Open();
    void Close();
    long View(long limit);
    void Release() {
        std::vector<QVariant>().swap(values_);
        rows_ = 0;
    }
    long Lookups(const std::string& code, long count);
    // The updates of the adjusted rows (by primary key), in one transaction.
    long Save();
    long StartupLists();

  private:
    std::string database_;
    QString name_;
    std::unique_ptr<QSqlQuery> view_, lookup_;
    QStringList columns_;
    int columnCount_ = 0;
    std::vector<QVariant> values_;  // rows x columns
    long rows_ = 0;
    std::vector<QVariant> newCode_, newName_;
};

}  // namespace bench
