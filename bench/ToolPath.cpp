#include "bench/ToolPath.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/db/ClientDataSet.h"
#include "platform/gui/DBGrid.h"
#include "platform/gui/Edit.h"
#include "platform/gui/SpeedButton.h"
#include "ui/FrmTavrel.h"

namespace bench {

namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

TMsgButton SilentBoxes::Show(const TMessageBoxRequest& request) {
    if (text_.empty()) text_ = request.text.toStdString();
    return TMsgButton::OK;
}

void SilentBoxes::Check(const char* what) {
    if (text_.empty()) return;
    std::string text = std::move(text_);
    text_.clear();
    throw std::runtime_error(std::string(what) + ": the window showed a message: " + text);
}

void ToolPath::Configure(const std::string& workDir, const std::string& database,
                         const std::string& driverLibrary) {
    namespace fs = std::filesystem;
    const std::string config = workDir + "/config";
    fs::create_directories(config + "/tavrel");
    const std::string connections = workDir + "/dbxconnections.ini";
    const std::string drivers = workDir + "/dbxdrivers.ini";
    WriteText(connections,
              "[Quelta]\nDriverName=Interbase\nDatabase=" + database +
                  "\nRoleName=\nUser_Name=SYSDBA\nPassword=\nServerCharSet=\nSQLDialect=3\n"
                  "BlobSize=-1\nCommitRetain=False\nWaitOnLocks=True\nErrorResourceFile=\n"
                  "LocaleCode=0000\nInterbase TransIsolation=ReadCommited\nTrim Char=False\n");
    WriteText(drivers, "[Interbase]\nLibraryName=" + driverLibrary +
                           "\nGetDriverFunc=getSQLDriverINTERBASE\nVendorLib=libfbclient.so.2\n");
    WriteText(config + "/tavrel/dbexpress.ini",
              "[dbExpress]\nConnection Registry File=" + connections +
                  "\nDriver Registry File=" + drivers + "\n");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

ToolPath::ToolPath() = default;

ToolPath::~ToolPath() {
    Close();
}

void ToolPath::Settle() {
    // Posted paints and deferred deletions, until nothing is left.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void ToolPath::Open() {
    SetMessageBoxes(&boxes_);
    form_ = std::make_unique<TFormTavrel>();
    form_->show();
    QApplication::setActiveWindow(form_.get());
    Settle();
    boxes_.Check("start-up");
}

void ToolPath::Close() {
    if (!form_) return;
    form_.reset();
    Settle();
    SetMessageBoxes(nullptr);
}

long ToolPath::View(long limit) {
    form_->Edit1->SetText(std::to_string(limit));
    form_->SpeedButton3->Click();
    Settle();
    boxes_.Check("view");
    return form_->CDS_PROD->RecordCount();
}

void ToolPath::Release() {
    form_->CDS_PROD->Close();
    Settle();
}

long ToolPath::BatchAdjust() {
    form_->SpeedButton4->Click();
    Settle();
    boxes_.Check("batch adjust");
    return form_->CDS_PROD->ChangeCount();
}

long ToolPath::Apply() {
    const long changes = form_->CDS_PROD->ChangeCount();
    if (form_->CDS_PROD->ApplyUpdates(0) != 0) {
        throw std::runtime_error("save: " + form_->CDS_PROD->LastApplyError());
    }
    Settle();
    boxes_.Check("save");
    return changes;
}

long ToolPath::Reload() {
    form_->SpeedButton3->Click();
    Settle();
    boxes_.Check("reload");
    return form_->CDS_PROD->RecordCount();
}

int ToolPath::PagePaints(int pages) {
    TDBGrid* grid = form_->DBGrid4;
    TClientDataSet* list = form_->CDS_PROD;
    const int visible = grid->VisibleRowCount();
    const int n = list->RecordCount();
    int start = n / 2;
    if (start + (pages + 1) * visible > n) start = std::max(0, n - (pages + 1) * visible);
    list->SetRecNo(start + 1);
    Settle();
    int painted = 0;
    for (int i = 0; i < pages; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(grid, &down);
        grid->viewport()->repaint();
        ++painted;
    }
    boxes_.Check("scrolling");
    return painted;
}

std::string ToolPath::CurrentMinorCode() const {
    return form_->CDS_PDITEM->Fields(0)->AsString();
}

}  // namespace bench
