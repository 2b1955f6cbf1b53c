#include "platform/db/PreparedCommand.h"

#include "platform/db/DBErrors.h"

dbx::DbxCommand& TPreparedCommand::Bind(TSQLConnection& connection, const std::string& sql,
                                        const std::vector<dbx::Value>& params,
                                        const std::string& owner) {
    if (!connection.Connected()) connection.Open();
    const dbx::DbxConnection& driver = connection.Driver();
    if (command_ && (owner_ != &connection || driver_ != &driver)) {
        // Made on a connection that has closed or been replaced since, whose driver may be
        // unloaded: let go of it without calling into it.
        (void)command_.release();
        preparedText_.clear();
    }
    if (!command_) {
        command_ = connection.CreateCommand();
        owner_ = &connection;
        driver_ = &driver;
    }
    if (!command_) DatabaseError("Unable to create a command", owner);
    if (preparedText_ != sql) {
        preparedText_.clear();
        command_->Prepare(sql);
        preparedText_ = sql;
    }
    command_->SetParams(params);
    return *command_;
}

void TPreparedCommand::Reset() {
    command_.reset();
    preparedText_.clear();
    owner_ = nullptr;
    driver_ = nullptr;
}
