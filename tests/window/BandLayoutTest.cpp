// The band layout of the window at other sizes than the design's, as the operator gets them by
// dragging the frame: taller, wider, narrower than the product grid, narrower than the two left
// category columns, lower than the top bands (the vertical scroll bar, scrolled); the strip of
// bare panel right of the product grid; the covered captions "Panel1", "Panel4", "Panel5" and
// "Panel6", which never show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>

#include "tests/window/MainWindowTest.h"
#include "ui/FrmTavrel.h"

namespace wintest {
namespace {

// The classic style's scroll bar width; the rows below are written for it.
constexpr int kBar = 16;

struct Place {
    const char* name;
    QRect rect;  // relative to the parent
};

struct SizeCase {
    const char* what;
    QSize client;
    bool vertBar;
    int scrollTo;  // position of the window's scroll bar before the check
    std::vector<Place> bands;
};

// The aligned controls, every one in every case.
const std::vector<SizeCase> kSizes = {
    {"design size",
     {899, 688},
     false,
     0,
     {{"Panel7", {0, 0, 899, 33}},
      {"Panel1", {0, 33, 899, 312}},
      {"Panel4", {1, 1, 296, 310}},
      {"DBGrid1", {1, 1, 294, 308}},
      {"Panel5", {297, 1, 296, 310}},
      {"DBGrid2", {1, 1, 294, 308}},
      {"Panel6", {593, 1, 305, 310}},
      {"DBGrid3", {1, 1, 303, 308}},
      {"Panel2", {0, 345, 899, 41}},
      {"Panel3", {0, 386, 899, 302}},
      {"DBGrid4", {1, 1, 840, 300}}}},
    {"taller: all the extra height goes to the product band",
     {899, 1000},
     false,
     0,
     {{"Panel7", {0, 0, 899, 33}},
      {"Panel1", {0, 33, 899, 312}},
      {"Panel4", {1, 1, 296, 310}},
      {"DBGrid1", {1, 1, 294, 308}},
      {"Panel5", {297, 1, 296, 310}},
      {"DBGrid2", {1, 1, 294, 308}},
      {"Panel6", {593, 1, 305, 310}},
      {"DBGrid3", {1, 1, 303, 308}},
      {"Panel2", {0, 345, 899, 41}},
      {"Panel3", {0, 386, 899, 614}},
      {"DBGrid4", {1, 1, 840, 612}}}},
    {"wider: the upper bands, the minor list's grid and the strip widen",
     {1300, 688},
     false,
     0,
     {{"Panel7", {0, 0, 1300, 33}},
      {"Panel1", {0, 33, 1300, 312}},
      {"Panel4", {1, 1, 296, 310}},
      {"DBGrid1", {1, 1, 294, 308}},
      {"Panel5", {297, 1, 296, 310}},
      {"DBGrid2", {1, 1, 294, 308}},
      {"Panel6", {593, 1, 706, 310}},
      {"DBGrid3", {1, 1, 704, 308}},
      {"Panel2", {0, 345, 1300, 41}},
      {"Panel3", {0, 386, 1300, 302}},
      {"DBGrid4", {1, 1, 840, 300}}}},
    {"narrower than the product grid: it keeps its 840 pixels and is cut off",
     {700, 688},
     false,
     0,
     {{"Panel7", {0, 0, 700, 33}},
      {"Panel1", {0, 33, 700, 312}},
      {"Panel4", {1, 1, 296, 310}},
      {"DBGrid1", {1, 1, 294, 308}},
      {"Panel5", {297, 1, 296, 310}},
      {"DBGrid2", {1, 1, 294, 308}},
      {"Panel6", {593, 1, 106, 310}},
      {"DBGrid3", {1, 1, 104, 308}},
      {"Panel2", {0, 345, 700, 41}},
      {"Panel3", {0, 386, 700, 302}},
      {"DBGrid4", {1, 1, 840, 300}}}},
    {"narrower than the two left columns: the minor list's panel has no width",
     {450, 688},
     false,
     0,
     {{"Panel7", {0, 0, 450, 33}},
      {"Panel1", {0, 33, 450, 312}},
      {"Panel4", {1, 1, 296, 310}},
      {"DBGrid1", {1, 1, 294, 308}},
      {"Panel5", {297, 1, 296, 310}},
      {"DBGrid2", {1, 1, 294, 308}},
      {"Panel6", {593, 1, 0, 310}},
      {"DBGrid3", {1, 1, 0, 308}},
      {"Panel2", {0, 345, 450, 41}},
      {"Panel3", {0, 386, 450, 302}},
      {"DBGrid4", {1, 1, 840, 300}}}},
    {"exactly as high as the top bands: no scroll bar, no product band",
     {899, 386},
     false,
     0,
     {{"Panel7", {0, 0, 899, 33}},
      {"Panel1", {0, 33, 899, 312}},
      {"Panel4", {1, 1, 296, 310}},
      {"DBGrid1", {1, 1, 294, 308}},
      {"Panel5", {297, 1, 296, 310}},
      {"DBGrid2", {1, 1, 294, 308}},
      {"Panel6", {593, 1, 305, 310}},
      {"DBGrid3", {1, 1, 303, 308}},
      {"Panel2", {0, 345, 899, 41}},
      {"Panel3", {0, 386, 899, 0}},
      {"DBGrid4", {1, 1, 840, 0}}}},
    {"one pixel lower: the vertical scroll bar takes its width from the bands",
     {899, 385},
     true,
     0,
     {{"Panel7", {0, 0, 899 - kBar, 33}},
      {"Panel1", {0, 33, 899 - kBar, 312}},
      {"Panel4", {1, 1, 296, 310}},
      {"DBGrid1", {1, 1, 294, 308}},
      {"Panel5", {297, 1, 296, 310}},
      {"DBGrid2", {1, 1, 294, 308}},
      {"Panel6", {593, 1, 305 - kBar, 310}},
      {"DBGrid3", {1, 1, 303 - kBar, 308}},
      {"Panel2", {0, 345, 899 - kBar, 41}},
      {"Panel3", {0, 386, 899 - kBar, 0}},
      {"DBGrid4", {1, 1, 840, 0}}}},
    {"low and narrow, scrolled to the end",
     {650, 250},
     true,
     136,
     {{"Panel7", {0, -136, 650 - kBar, 33}},
      {"Panel1", {0, -103, 650 - kBar, 312}},
      {"Panel4", {1, 1, 296, 310}},
      {"DBGrid1", {1, 1, 294, 308}},
      {"Panel5", {297, 1, 296, 310}},
      {"DBGrid2", {1, 1, 294, 308}},
      {"Panel6", {593, 1, 650 - kBar - 594, 310}},
      {"DBGrid3", {1, 1, 650 - kBar - 596, 308}},
      {"Panel2", {0, 209, 650 - kBar, 41}},
      {"Panel3", {0, 250, 650 - kBar, 0}},
      {"DBGrid4", {1, 1, 840, 0}}}},
    {"back to the design size",
     {899, 688},
     false,
     0,
     {{"Panel7", {0, 0, 899, 33}},
      {"Panel1", {0, 33, 899, 312}},
      {"Panel4", {1, 1, 296, 310}},
      {"DBGrid1", {1, 1, 294, 308}},
      {"Panel5", {297, 1, 296, 310}},
      {"DBGrid2", {1, 1, 294, 308}},
      {"Panel6", {593, 1, 305, 310}},
      {"DBGrid3", {1, 1, 303, 308}},
      {"Panel2", {0, 345, 899, 41}},
      {"Panel3", {0, 386, 899, 302}},
      {"DBGrid4", {1, 1, 840, 300}}}},
};

// The unaligned controls keep their design positions (labels their place; their size is the
// text's) at every size.
const Place kFixed[] = {
    {"SpeedButton3", {16, 8, 145, 25}}, {"Edit1", {176, 8, 49, 23}},
    {"SpeedButton5", {432, 8, 81, 25}}, {"SpeedButton1", {600, 8, 81, 25}},
    {"SpeedButton4", {688, 8, 81, 25}}, {"SpeedButton2", {776, 8, 97, 25}},
    {"Label1", {24, 8, 0, 0}},          {"Label2", {320, 8, 0, 0}},
    {"Label3", {608, 8, 0, 0}},         {"Label4", {231, 13, 0, 0}},
};

bool HorizontalBarShown(const QWidget* form) {
    for (const QScrollBar* bar : form->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly)) {
        if (bar->orientation() == Qt::Horizontal && bar->isVisible()) return true;
    }
    return false;
}

class BandLayoutTest : public MainWindowTest {
  protected:
    void SetUp() override { OpenCatalogue(); }
    QWidget* Control(const char* name) const {
        return form->findChild<QWidget*>(QString::fromUtf8(name));
    }
    // Where a panel would write its caption: the text's size centred inside the bevel.
    static QRect CaptionRect(const TPanel* panel) {
        const QSize text = QFontMetrics(panel->font()).size(Qt::TextSingleLine, panel->Caption());
        return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, text, panel->AlignRect());
    }
    // The part of a control the window shows: clipped by every parent and the client area.
    QRect VisibleOnForm(const QWidget* w) const {
        QRect r(w->mapTo(form, QPoint(0, 0)), w->size());
        for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget()) {
            r &= QRect(p->mapTo(form, QPoint(0, 0)), p->size());
        }
        return r & form->rect();
    }
    void ExpectCaptionsCovered();
};

TEST_F(BandLayoutTest, BandsFollowTheClientAreaAtEverySize) {
    // One window through all the sizes: each layout comes from the design, not from the last.
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.what);
        ResizeClient(c.client.width(), c.client.height());
        ASSERT_EQ(form->ClientSize(), c.client);
        QScrollBar* bar = form->VertScrollBar();
        EXPECT_EQ(bar->isVisible(), c.vertBar);
        if (c.vertBar) {
            EXPECT_EQ(bar->geometry(), QRect(c.client.width() - kBar, 0, kBar, c.client.height()));
            EXPECT_EQ(bar->maximum(), 386 - c.client.height());
            bar->setValue(c.scrollTo);
            QApplication::processEvents();
        }
        EXPECT_FALSE(HorizontalBarShown(form));
        for (const Place& p : c.bands) EXPECT_EQ(Control(p.name)->geometry(), p.rect) << p.name;
        for (const Place& p : kFixed) {
            EXPECT_EQ(Control(p.name)->pos(), p.rect.topLeft()) << p.name;
            if (!p.rect.isEmpty()) {
                EXPECT_EQ(Control(p.name)->size(), p.rect.size()) << p.name;
            }
        }
    }
}

TEST_F(BandLayoutTest, VerticalScrollBarBelowTheTopBandsNeverAHorizontalOne) {
    struct BarCase {
        QSize client;
        bool bar;
    };
    const BarCase cases[] = {
        {{899, 386}, false}, {{899, 385}, true},    {{200, 100}, true},  {{300, 1000}, false},
        {{2000, 300}, true}, {{2000, 1200}, false}, {{899, 688}, false},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.client.width()) + "x" + std::to_string(c.client.height()));
        ResizeClient(c.client.width(), c.client.height());
        EXPECT_EQ(form->VertScrollBar()->isVisible(), c.bar);
        EXPECT_FALSE(HorizontalBarShown(form));
        if (c.bar) {
            // The range scrolls the whole of the top bands into view and no further.
            form->VertScrollBar()->setValue(form->VertScrollBar()->maximum());
            QApplication::processEvents();
            EXPECT_EQ(form->Panel2->mapTo(form, QPoint(0, 41)).y(), c.client.height());
            form->VertScrollBar()->setValue(0);
            QApplication::processEvents();
            EXPECT_EQ(form->Panel7->y(), 0);
        }
    }
}

TEST_F(BandLayoutTest, StripOfBarePanelRightOfTheProductGrid) {
    View();
    struct StripCase {
        int width;
        int strip;  // bare panel face between the grid and the panel's bevel
    };
    for (const StripCase& s :
         {StripCase{899, 57}, StripCase{1300, 458}, StripCase{842, 0}, StripCase{700, -142}}) {
        SCOPED_TRACE(s.width);
        ResizeClient(s.width, 688);
        const QRect inside = form->Panel3->AlignRect();
        EXPECT_EQ(inside.right() - form->DBGrid4->geometry().right(), s.strip);
        const QImage image = GrabForm();
        const int y = 150;
        if (s.strip > 0) {
            for (int x = form->DBGrid4->geometry().right() + 1; x <= inside.right(); ++x) {
                ASSERT_EQ(Name(ColourAt(image, form->Panel3, {x, y})), Name(ToQColor(clBtnFace)))
                    << "x " << x;
            }
        } else if (s.strip < 0) {
            // Cut off at the right: the grid's rows run to the panel's edge.
            EXPECT_EQ(Name(ColourAt(image, form->Panel3, {inside.right(), y})),
                      Name(ToQColor(clWindow)));
            EXPECT_EQ(VisibleOnForm(form->DBGrid4).right(), form->Panel3->geometry().right());
        }
        // The grid's columns fit in its 840 pixels whatever the window's width.
        EXPECT_FALSE(form->DBGrid4->horizontalScrollBar()->isVisible());
    }
}

void BandLayoutTest::ExpectCaptionsCovered() {
    TPanel* const captioned[] = {form->Panel1, form->Panel4, form->Panel5, form->Panel6};
    for (TPanel* panel : captioned) {
        SCOPED_TRACE(panel->objectName().toStdString());
        EXPECT_EQ(panel->Caption(), panel->objectName());
        // The children fill the whole inside of the panel, the caption's place with it.
        QRegion covered;
        for (const QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            covered += child->geometry();
        }
        const QRect inside = panel->AlignRect().isValid() ? panel->AlignRect() : QRect();
        EXPECT_TRUE((QRegion(inside) - covered).isEmpty());
        EXPECT_TRUE((QRegion(CaptionRect(panel) & inside) - covered).isEmpty());
    }
    // As painted: the window looks the same without the captions.
    const QImage with = GrabForm();
    for (TPanel* panel : captioned) panel->SetCaption(QString());
    const QImage without = GrabForm();
    for (TPanel* panel : captioned) panel->SetCaption(panel->objectName());
    ASSERT_EQ(with.size(), without.size());
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            ASSERT_EQ(with.pixel(x, y), without.pixel(x, y))
                << "caption shows at " << x << "," << y;
        }
    }
}

TEST_F(BandLayoutTest, PanelCaptionsNeverShow) {
    for (QSize size :
         {QSize(899, 688), QSize(1500, 1000), QSize(640, 500), QSize(420, 200), QSize(899, 688)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        ResizeClient(size.width(), size.height());
        ExpectCaptionsCovered();
    }
}

}  // namespace
}  // namespace wintest
