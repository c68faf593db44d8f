/*
 * Draws the terminals' state lamps and the LED. Setters store the state and ask for a repaint; the
 * paint events then draw from that state alone. Colours come from the form's shared tables, icons
 * from pictures.
 */
#include "app/qt/lamps.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/form/lamp_colours.h"
#include "app/qt/pictures.h"

namespace {
constexpr int kLampSize = 32;
constexpr int kIconInset = 4;  // the icon lies on its lamp, 4 pixels in
// 4 + 24 + 4 fills the 32 pixels of the lamp.
constexpr int kIconSize = 24;
}  // namespace

StateLamp::StateLamp(int terminal, QWidget* parent) : QWidget(parent), terminal_(terminal) {
  setObjectName(QStringLiteral("StateLamp%1").arg(terminal + 1));
  setFixedSize(kLampSize, kLampSize);
  // Stays hidden until the first SetState, so no lamp shows before its state is known.
  hide();
}

namespace {
QColor ToQt(LampColour colour) {
  return QColor(colour.red, colour.green, colour.blue);
}
}  // namespace

QColor StateLamp::StateColour(int state) {
  return ToQt(StateLampColour(state));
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
  // The half-pixel offset centres the one-pixel pen inside the edge pixels, so the outline is not
  // cut.
  painter.drawRoundedRect(QRectF(0.5, 0.5, kLampSize - 1, kLampSize - 1), 6, 6);
  painter.drawPixmap(kIconInset, kIconInset, kIconSize, kIconSize, pictures::StateIcon(state_));
}

void StateLamp::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the lamp cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit IconClicked(terminal_);
}

LedLamp::LedLamp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("JvLED1"));
  setFixedSize(17, 17);
}

void LedLamp::SetActive(bool active) {
  // An unchanged state costs no repaint.
  if (active == active_) return;
  active_ = active;
  update();
}

void LedLamp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bulb = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  // The centre sits 2 pixels up and left, like a highlight.
  QRadialGradient glow(bulb.center() - QPointF(2, 2), bulb.width() / 1.5);
  const LedColours& colours = active_ ? kLedActive : kLedIdle;
  glow.setColorAt(0, ToQt(colours.centre));
  glow.setColorAt(1, ToQt(colours.rim));
  painter.setPen(QPen(Qt::darkGray, 1));
  painter.setBrush(glow);
  painter.drawEllipse(bulb);
}
