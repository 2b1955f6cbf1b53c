#include "platform/db/SQLDataSet.h"

#include "platform/db/DBErrors.h"

TSQLDataSet::TSQLDataSet(std::string name) : name_(std::move(name)) {}

TSQLDataSet::~TSQLDataSet() {
    try {
        Close();
    } catch (...) {
        // Nothing to report to at destruction; the command goes with this object anyway.
    }
}

dbx::DbxCursor& TSQLDataSet::Open() {
    if (!SQLConnection) DatabaseError("Missing SQLConnection property", name_);
    if (CommandText.empty()) DatabaseError("No SQL statement available", name_);
    if (cursor_) Close();
    if (!SQLConnection->Connected()) SQLConnection->Open();
    try {
        const dbx::DbxConnection& driver = SQLConnection->Driver();
        if (command_ && (commandOwner_ != SQLConnection || commandDriver_ != &driver)) {
            // Made on a connection that has closed or been replaced since, whose driver may be
            // unloaded: let go of it without calling into it.
            (void)command_.release();
            preparedText_.clear();
        }
        if (!command_) {
            command_ = SQLConnection->CreateCommand();
            commandOwner_ = SQLConnection;
            commandDriver_ = &driver;
        }
        if (!command_) DatabaseError("Unable to create a command", name_);
        if (preparedText_ != CommandText) {
            preparedText_.clear();
            command_->Prepare(CommandText);
            preparedText_ = CommandText;
        }
        command_->SetParams(Params);
        dbx::DbxCursor* cursor = command_->Execute();
        if (!cursor) DatabaseError("Cursor not returned from Query", name_);
        cursor_ = cursor;
    } catch (const dbx::DbxError& e) {
        throw ESQLError(e.what());
    }
    return *cursor_;
}

void TSQLDataSet::UnPrepare() {
    Close();
    command_.reset();
    preparedText_.clear();
    commandOwner_ = nullptr;
    commandDriver_ = nullptr;
}

void TSQLDataSet::Close() {
    if (!cursor_) return;
    cursor_ = nullptr;
    try {
        command_->CloseCursor();
    } catch (const dbx::DbxError& e) {
        throw ESQLError(e.what());
    }
}
