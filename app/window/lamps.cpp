/*
 * Draws the two kinds of lamp: a square one for each terminal's state and a small round LED. The
 * setters store the new state and call update(), which queues a repaint; paintEvent then draws
 * everything from the stored state. A click on a terminal's lamp is passed on as IconClicked with
 * the terminal's index.
 */
#include "app/window/lamps.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/window/pictures.h"

namespace {
constexpr int kLampSize = 32;
// Centres the icon: 4 + 24 + 4 makes the lamp's 32.
constexpr int kIconInset = 4;  // the icon lies on its lamp, 4 pixels in
constexpr int kIconSize = 24;
}  // namespace

StateLamp::StateLamp(int terminal, QWidget* parent) : QWidget(parent), terminal_(terminal) {
  // Terminals count from 0, the names from 1: terminal 0 is StateLamp1.
  setObjectName(QStringLiteral("StateLamp%1").arg(terminal + 1));
  setFixedSize(kLampSize, kLampSize);
  // Stays hidden until the first SetState.
  hide();
}

QColor StateLamp::StateColour(int state) {
  switch (state) {
    case 0:
      return QColor(0x00, 0xFF, 0x00);
    case 1:
      return QColor(0x00, 0xFF, 0xFF);
    case 2:
      return QColor(0xFF, 0x00, 0x00);
    default:
      return QColor(0xFF, 0xFF, 0xFF);
  }
}

void StateLamp::SetState(int state) {
  state_ = state;
  show();
  update();
}

void StateLamp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(StateColour(state_));
  // The half pixel puts the 1-pixel outline on whole pixels, from 0.5 to 31.5, so its straight
  // edges stay sharp.
  painter.drawRoundedRect(QRectF(0.5, 0.5, kLampSize - 1, kLampSize - 1), 6, 6);
  painter.drawPixmap(kIconInset, kIconInset, kIconSize, kIconSize, pictures::StateIcon(state_));
}

void StateLamp::mouseReleaseEvent(QMouseEvent* event) {
  // A press dragged off the lamp before release does not count as a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit IconClicked(terminal_);
}

LedLamp::LedLamp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("JvLED1"));
  setFixedSize(17, 17);
}

void LedLamp::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

void LedLamp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bulb = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  // The bright spot lies 2 pixels up and left of the centre, which makes the bulb look round.
  QRadialGradient glow(bulb.center() - QPointF(2, 2), bulb.width() / 1.5);
  if (active_) {
    glow.setColorAt(0, QColor(0xC0, 0xFF, 0xC0));
    glow.setColorAt(1, QColor(0x00, 0xC0, 0x00));
  } else {
    glow.setColorAt(0, QColor(0x40, 0x60, 0x40));
    glow.setColorAt(1, QColor(0x10, 0x30, 0x10));
  }
  painter.setPen(QPen(Qt::darkGray, 1));
  painter.setBrush(glow);
  painter.drawEllipse(bulb);
}
