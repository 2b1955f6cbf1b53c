// TPanel: a raised panel with a one-pixel outer bevel and a centred caption; its children are
// aligned inside the bevel, so they start at 1, 1.
#pragma once

#include <QString>

#include "platform/gui/Graphics.h"
#include "platform/gui/WinControl.h"

class TPanel : public TWinControl {
    Q_OBJECT
  public:
    explicit TPanel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    static constexpr int kBevelWidth = 1;
    QRect AlignRect() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString caption_;
    TColor color_ = clBtnFace;
};
