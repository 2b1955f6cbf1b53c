// A control that holds other controls and aligns them: the base of the panel and the window.
#pragma once

#include <QRect>
#include <QWidget>

class TWinControl : public QWidget {
    Q_OBJECT
  public:
    explicit TWinControl(QWidget* parent = nullptr);

    // Places the children that carry placement properties (Control.h) by their alignment,
    // then the children of nested containers.
    virtual void Realign();
    // The area the aligned children share: the client area less borders and bevels.
    virtual QRect AlignRect() const { return rect(); }
    // The point the design positions of unaligned children count from.
    virtual QPoint AlignOrigin() const { return {}; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

  private:
    bool aligning_ = false;
};
