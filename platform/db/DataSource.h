// TDataSource links a dataset to data-aware controls; TDataLink is a control's end of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"

class TDataLink;

class TDataSource {
  public:
    explicit TDataSource(std::string name);
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    const std::string& Name() const { return name_; }
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    // Automatic edit: a change started in a control puts the current row into edit state.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool on) { autoEdit_ = on; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    TDataSetState State() const;  // dsInactive without an active dataset (or when disabled)
    // Called by a control that starts a change: Edit() when AutoEdit and in browse state.
    void Edit();

    // Called by the dataset.
    void DataEvent(TDataEvent event, intptr_t info);

  private:
    friend class TDataLink;
    void NotifyLinks(TDataEvent event, intptr_t info);
    std::string name_;
    TDataSet* dataSet_ = nullptr;
    bool autoEdit_ = true;
    bool enabled_ = true;
    std::vector<TDataLink*> links_;
};

// A control's link to a data source. Override the notifications that the control needs.
class TDataLink {
  public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;  // nullptr without a source
    bool Active() const;        // the dataset exists and is open
    // Starts an edit through the data source (honours AutoEdit); true when in edit/insert after.
    bool Edit();

  protected:
    friend class TDataSource;
    // Every event, in the order the dataset raises them. The default dispatches below.
    virtual void DataEvent(TDataEvent event, intptr_t info);
    virtual void ActiveChanged() {}   // opened or closed
    virtual void DataSetChanged() {}  // rows changed: repaint all
    virtual void DataSetScrolled(int /*distance*/) {}
    virtual void RecordChanged(TField* /*field or nullptr*/) {}
    virtual void LayoutChanged() {}
    virtual void EditingChanged() {}   // entered or left edit/insert state
    virtual void UpdateData() {}       // put pending editor text into the field now
    virtual void CheckBrowseMode() {}  // finish editing before navigation
    virtual void FocusControl(TField* /*field*/) {}

  private:
    // Tells ActiveChanged / EditingChanged when the dataset's state differs from the last seen.
    void UpdateState();
    TDataSource* source_ = nullptr;
    bool wasActive_ = false;
    bool wasEditing_ = false;
};
