// TDataSet: the dataset state machine, navigation and events, modelled once for every list.
// A dataset holds its rows in memory; the current row is the one fields read and write.
//
// Event rules (the ones the category cascade relies on):
//   Open:    AfterOpen; then AfterScroll when the list has rows. Bof() is true after an open.
//   First/Last: always AfterScroll, also when that row is already current.
//   MoveBy(n) / Next / Prior: nothing when moving down while Eof() or up while Bof();
//            otherwise move as far as possible, set Eof()/Bof() when the move hit the end,
//            and raise AfterScroll (so a move down from the last row raises it once).
//   Close raises no scroll event.
// Every navigation first ends an edit in progress (CheckBrowseMode: post when modified,
// else cancel).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Field.h"

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

// What a dataset tells its data sources (and through them, data-aware controls).
enum class TDataEvent {
    deFieldChange,      // info: the TField* whose value changed in the active record
    deRecordChange,     // the active record's values changed as a whole (cancel, post)
    deDataSetChange,    // rows came, went or were reordered: repaint everything
    deDataSetScroll,    // the current row moved; info: distance
    deLayoutChange,     // fields or their widths changed
    deUpdateRecord,     // controls put pending edits into the fields now (before a post)
    deUpdateState,      // state changed (browse/edit/insert/inactive)
    deCheckBrowseMode,  // controls finish their editing (before navigation)
    deFocusControl,     // info: the TField* whose control should take the focus
};

class TDataSource;

class TDataSet {
  public:
    explicit TDataSet(std::string name);
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    const std::string& Name() const { return name_; }

    // Persistent fields, in the order declared.
    template <class F, class... Args>
    F* AddField(Args&&... args) {
        auto f = std::make_unique<F>(this, std::forward<Args>(args)...);
        F* raw = f.get();
        AdoptField(std::move(f));
        return raw;
    }
    int FieldCount() const;
    TField* Fields(int index) const;
    TField* FindField(std::string_view fieldName) const;    // nullptr when absent
    TField* FieldByName(std::string_view fieldName) const;  // raises "<name>: Field 'x' not found"

    // Open / close.
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool on);
    void Open();
    void Close();
    TDataSetState State() const { return state_; }

    // Navigation (raises "<name>: Cannot perform this operation on a closed dataset" when
    // closed).
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);  // returns the distance actually moved
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return RecordCount() == 0; }
    // Rows shown (deleted rows not counted; a row being inserted counted).
    virtual int RecordCount() const = 0;
    int RecNo() const;         // 1-based position of the current row; 0 when empty or closed
    void SetRecNo(int recNo);  // a move to that row, with its events

    // Editing.
    bool CanModify() const { return !readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    void Edit();             // browse -> edit; an empty list inserts instead; edit/insert stay
    void Insert();           // a new blank row before the current row
    void Append();           // a new blank row at the end (Eof() true while it is entered)
    void Post();             // UpdateRecord, required-field test, store; raises on failure
    void Cancel();           // back to browse; an inserted row goes
    void Delete();           // the current row leaves the list (pending deletion where logged)
    void CheckBrowseMode();  // UpdateRecord; post if Modified() else cancel
    void UpdateRecord();     // asks the data-aware controls to put pending edits into fields
    bool Modified() const { return modified_; }  // a field was assigned since Edit/Insert
    // The row status of the active record.
    virtual TUpdateStatus UpdateStatus() const = 0;

    // Events.
    std::function<void(TDataSet*DataSet)> BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    std::function<void(TDataSet*DataSet)> BeforeScroll, AfterScroll;
    std::function<void(TDataSet*DataSet)> BeforePost, AfterPost, BeforeCancel, AfterCancel;
    std::function<void(TDataSet*DataSet)> BeforeDelete, AfterDelete, OnNewRecord;
    std::function<void(TDataSet*DataSet)> BeforeEdit, AfterEdit, BeforeInsert, AfterInsert;

    // Reading a row other than the current one without moving (for painting): while a scope
    // lives, fields read row `index` (0-based among the rows shown). No events.
    class ActiveRecordScope {
      public:
        ActiveRecordScope(TDataSet& ds, int index);
        ~ActiveRecordScope();
        ActiveRecordScope(const ActiveRecordScope&) = delete;
        ActiveRecordScope& operator=(const ActiveRecordScope&) = delete;

      private:
        TDataSet& ds_;
        int saved_;
    };
    int ActiveRecord() const { return active_; }   // 0-based row the fields read
    int CurrentIndex() const { return current_; }  // 0-based current row, -1 when none

    // Data sources attached to this dataset (TDataSource registers itself).
    void AttachDataSource(TDataSource* source);
    void DetachDataSource(TDataSource* source);
    void DataEvent(TDataEvent event, intptr_t info = 0);
    // Data events are held back while the count is above 0 and one deDataSetChange is sent
    // when it drops to 0 (long runs such as a batch adjust).
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

  protected:
    bool Editing() const {
        return state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert;
    }
    // What a concrete dataset provides.
    virtual void InternalOpen() = 0;   // load rows, bind fields (raise on failure)
    virtual void InternalClose() = 0;  // drop rows
    virtual dbx::Value GetFieldValue(int row, int column) const = 0;
    virtual bool FieldIsNull(int row, int column) const {
        return GetFieldValue(row, column).isNull;
    }
    virtual void InternalInitRecord() = 0;         // blank edit buffer for an insert
    virtual void InternalEdit() = 0;               // copy the current row into the edit buffer
    virtual void InternalPost() = 0;               // store the edit buffer (insert or edit)
    virtual void InternalCancel() = 0;             // drop the edit buffer / inserted row
    virtual void InternalDelete() = 0;             // remove the current row
    virtual void InternalInsert(bool append) = 0;  // make room for a new row at current_
    // The edit buffer, valid in edit and insert state.
    virtual dbx::Value GetBufferValue(int column) const = 0;
    virtual void SetBufferValue(int column, dbx::Value value) = 0;
    virtual bool BufferIsNull(int column) const { return GetBufferValue(column).isNull; }

    void CheckActive() const;
    [[noreturn]] void Error(const std::string& message) const;  // "<Name>: <message>"
    // A state change, told to the data sources (deUpdateState) when it is one.
    void SetState(TDataSetState state);
    // Makes row `index` current (clamped; -1 on an empty list) as a move with its events:
    // deDataSetScroll and AfterScroll. Bof()/Eof() are cleared.
    void MoveTo(int index);

    // Implementation state shared with subclasses.
    TDataSetState state_ = TDataSetState::dsInactive;
    int current_ = -1;
    int active_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;

  private:
    friend class TField;
    void AdoptField(std::unique_ptr<TField> field);
    bool HasActiveValue(const TField& field) const;  // a bound field on an existing active row
    dbx::Value ActiveValue(const TField& field) const;
    bool ActiveIsNull(const TField& field) const;    // ActiveValue(field).isNull, without the value
    void CheckCanAssign(const TField& field) const;  // edit/insert state, writable field
    void StoreValue(TField& field, dbx::Value value);
    void BeginInsert(bool append);

    std::string name_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<TDataSource*> sources_;
    bool readOnly_ = false;
    int disableCount_ = 0;
    bool pendingChange_ = false;
    // Where the cursor stood before an insert, restored when the insert is cancelled.
    int insertFrom_ = -1;
    bool insertBof_ = true;
    bool insertEof_ = true;
};
