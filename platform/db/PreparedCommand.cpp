#include "platform/db/PreparedCommand.h"

#include "platform/db/DBErrors.h"

dbx::DbxCommand& TPreparedCommand::Bind(TSQLConnection& connection, const std::string& sql,
                                        const std::vector<dbx::Value>& params,
                                        const std::string& owner) {
    if (!connection.Connected()) connection.Open();
    if (command_ && !MadeOn(connection)) {
        // Made under a connect that has ended: its driver objects were let go with it (the
        // command keeps the driver's code loaded until it goes).
        command_.reset();
        preparedText_.clear();
    }
    if (!command_) {
        command_ = connection.CreateCommand();
        owner_ = &connection;
        session_ = connection.Session();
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

bool TPreparedCommand::MadeOn(TSQLConnection& connection) const {
    return owner_ == &connection && connection.Connected() && session_ == connection.Session();
}

void TPreparedCommand::CloseCursor(TSQLConnection* connection) noexcept {
    if (!command_ || !connection) return;
    try {
        if (MadeOn(*connection)) command_->CloseCursor();
    } catch (...) {
        // A server that has gone leaves nothing to close.
    }
}

void TPreparedCommand::Reset() {
    command_.reset();
    preparedText_.clear();
    owner_ = nullptr;
    session_ = 0;
}
