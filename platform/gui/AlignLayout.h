// The alignment of controls within their parent, as the platform does it: top bands stacked from
// the top, bottom bands from the bottom, left and right columns in the height that remains,
// the client control in what is left over; unaligned controls keep their design rectangles.
#pragma once

#include <QPoint>
#include <QRect>
#include <vector>

#include "platform/gui/Classes.h"

class QWidget;

class TAlignLayout {
  public:
    struct Item {
        TAlign Align = TAlign::alNone;
        QRect Bounds;  // design rectangle
    };

    // Each item's rectangle, in the order of items. Aligned items share alignRect: alTop in
    // the order of their design Top, alBottom from the lowest design bottom edge, alLeft in
    // the order of design Left, alRight from the rightmost design right edge, then alClient.
    // Equal keys keep the order of items. A band keeps its height (a column its width) even
    // where the space is smaller, and is cut off there; a width or height that the space
    // cannot give becomes 0. alNone items stand at origin + their design position.
    static std::vector<QRect> Arrange(const std::vector<Item>& items, const QRect& alignRect,
                                      QPoint origin = {});

    // The height the items need before a vertical scroll bar is due: the top bands (or the
    // lowest unaligned item, if lower) plus the bottom bands.
    static int RequiredHeight(const std::vector<Item>& items);

    // The children of parent that take part: widgets with placement properties that were not
    // hidden explicitly, in creation order.
    static std::vector<QWidget*> AlignedChildren(const QWidget* parent);
    static std::vector<Item> Items(const std::vector<QWidget*>& controls);

    // Arrange applied to the parent's children.
    static void AlignControls(QWidget* parent, const QRect& alignRect, QPoint origin = {});
};
