// TSQLQuery: a one-row-at-a-time query with its own result values (the category lookup).
// Like TSQLDataSet it keeps its prepared handle while the text stays the same.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/PreparedCommand.h"
#include "platform/db/SQLConnection.h"
#include "platform/dbx/Dbx.h"

class TSQLQuery {
  public:
    explicit TSQLQuery(std::string name);
    ~TSQLQuery();
    TSQLQuery(const TSQLQuery&) = delete;
    TSQLQuery& operator=(const TSQLQuery&) = delete;
    const std::string& Name() const { return name_; }
    TSQLConnection* SQLConnection = nullptr;
    std::string SQL;
    std::vector<dbx::Value> Params;

    // Executes and fetches the first row. The server's cursor stays open, rows are fetched
    // as Next() asks for them; reading past the last row or Close() ends it.
    void Open();
    void Close();
    // Closes and lets go of the prepared statement. Call it before the connection closes or
    // goes away while this object lives on; the next open prepares again.
    void UnPrepare();
    bool Active() const { return active_; }
    bool Eof() const { return eof_; }
    // Moves to the next row; on the last row Eof() turns true and the row stays current.
    void Next();

    // Values of the current row; a query without a row reads every column as null.
    // Column names are matched without regard to case.
    int FieldCount() const;
    const std::string& FieldName(int index) const;
    bool IsNull(std::string_view column) const;  // raises "<Name>: Field 'x' not found"
    std::string AsString(std::string_view column) const;
    bool IsNull(int index) const;
    std::string AsString(int index) const;
    const dbx::Value& Value(int index) const;

  private:
    int ColumnIndex(std::string_view column) const;
    void CheckIndex(int index) const;
    void ReadRow();
    void ReleaseCursor() noexcept;
    std::string name_;
    TPreparedCommand statement_;
    dbx::DbxCursor* cursor_ = nullptr;
    bool active_ = false;
    bool eof_ = true;
    std::vector<std::string> names_;  // the result's column names of the latest open
    std::vector<dbx::Value> row_;     // the current row (all null without one), FieldCount() long
    bool hasRow_ = false;             // row_ holds a fetched row
};
