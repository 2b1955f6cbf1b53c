// TSQLDataSet and TSQLQuery: statements on a TSQLConnection, read forward only.
// A statement whose text has not changed keeps its prepared handle: a repeat costs one
// execute, not a prepare and an execute.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/SQLConnection.h"
#include "platform/dbx/Dbx.h"

// Used by a provider to fill a client dataset.
class TSQLDataSet {
public:
    explicit TSQLDataSet(std::string name);
    ~TSQLDataSet();
    const std::string& Name() const { return name_; }
    TSQLConnection* SQLConnection = nullptr;
    std::string CommandText;          // the statement; a provider may replace it
    std::vector<dbx::Value> Params;   // bound to the statement's "?" in order

    // Opens: prepares (when the text changed), binds, executes. The cursor stays valid until
    // Close(). Raises "<Name>: ..." / driver errors.
    dbx::DbxCursor& Open();
    void Close();
    bool Active() const { return cursor_ != nullptr; }

private:
    std::string name_;
    std::unique_ptr<dbx::DbxCommand> command_;
    std::string preparedText_;
    dbx::DbxCursor* cursor_ = nullptr;
};

// A one-row-at-a-time query with its own result fields (the category lookup).
class TSQLQuery {
public:
    explicit TSQLQuery(std::string name);
    ~TSQLQuery();
    const std::string& Name() const { return name_; }
    TSQLConnection* SQLConnection = nullptr;
    std::string SQL;
    std::vector<dbx::Value> Params;

    void Open();   // executes and fetches the first row
    void Close();
    bool Active() const { return active_; }
    bool Eof() const { return eof_; }
    void Next();

    // Values of the current row; a query without a row reads every column as null.
    int FieldCount() const;
    bool IsNull(std::string_view column) const;   // raises "Field 'x' not found"
    std::string AsString(std::string_view column) const;
    bool IsNull(int index) const;
    std::string AsString(int index) const;

private:
    int ColumnIndex(std::string_view column) const;
    std::string name_;
    std::unique_ptr<dbx::DbxCommand> command_;
    std::string preparedText_;
    dbx::DbxCursor* cursor_ = nullptr;
    bool active_ = false;
    bool eof_ = true;
};
