/*
 * Draws each picture on a fresh transparent pixmap with a QPainter, from coordinates fixed in the
 * code. The public functions share two helpers: Canvas makes the empty pixmap, and DrawTerminal
 * paints the case that the tray icon, the first tab and the about picture reuse at different
 * sizes. No state is kept between calls. QPixmap needs a running GUI application, so QApplication
 * has to exist before the first call.
 */
#include "app/qt/pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace pictures {
namespace {

// A new QPixmap holds undefined pixels, so it has to be filled before a painter draws on it;
// transparent lets the background show around the shapes.
QPixmap Canvas(int width, int height) {
  QPixmap pixmap(width, height);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A terminal seen from the front: a grey case with a display; `screen` colours the display.
void DrawTerminal(QPainter& p, const QRectF& box, const QColor& screen) {
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
  p.setBrush(QColor(0xB0, 0xB0, 0xB8));
  p.drawRoundedRect(box, box.width() / 8, box.width() / 8);
  // Every part is placed as a fraction of the box, so one drawing serves all sizes: in
  // AboutPicture's 100 × 150 box the display is 70 × 57 and starts 15 from the left.
  const QRectF display(box.left() + box.width() * 0.15, box.top() + box.height() * 0.12,
                       box.width() * 0.7, box.height() * 0.38);
  p.setBrush(screen);
  p.drawRect(display);
  p.setBrush(QColor(0x50, 0x50, 0x58));
  // The key size follows the width alone. With a width of 100 the keys are 14 wide and start at
  // 18, 43 and 68, which leaves 18 free on both sides.
  const qreal key = box.width() * 0.14;
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 3; ++col) {
      p.drawRect(QRectF(box.left() + box.width() * (0.18 + 0.25 * col),
                        box.top() + box.height() * (0.6 + 0.18 * row), key, key * 0.8));
    }
  }
}

}  // namespace

QIcon TrayIcon(int index) {
  QPixmap pixmap = Canvas(16, 16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  DrawTerminal(p, QRectF(1.5, 0.5, 13, 15),
               index == 1 ? QColor(0xFF, 0xB0, 0x00) : QColor(0x40, 0xA0, 0xFF));
  if (index == 1) {
    // Sending: an arrow across the case.
    p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 2));
    p.drawLine(QPointF(3, 12), QPointF(13, 12));
    p.drawLine(QPointF(10, 9), QPointF(13, 12));
    p.drawLine(QPointF(10, 15), QPointF(13, 12));
  }
  // The painter is ended before the icon takes the pixmap, so that no picture still being painted
  // is copied.
  p.end();
  return QIcon(pixmap);
}

QPixmap StateIcon(int state) {
  QPixmap pixmap = Canvas(24, 24);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(14);
  p.setFont(font);
  p.setPen(QPen(Qt::black, 2));
  const QRectF whole(0, 0, 24, 24);
  switch (state) {
    case 0:
      p.drawText(whole, Qt::AlignCenter, QStringLiteral("M"));
      break;
    case 1:
      p.drawText(whole, Qt::AlignCenter, QStringLiteral("S"));
      break;
    case 2:
      p.drawText(whole, Qt::AlignCenter, QStringLiteral("?"));
      break;
    case 3:
      p.setPen(QPen(QColor(0x90, 0x00, 0x00), 3));
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
    // An unknown state gives an empty transparent picture.
    default:
      break;
  }
  p.end();
  return pixmap;
}

QIcon TabIcon(int page) {
  QPixmap pixmap = Canvas(24, 24);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (page) {
    case 0:
      DrawTerminal(p, QRectF(4.5, 1.5, 15, 21), QColor(0x40, 0xA0, 0xFF));
      break;
    case 1: {
      // A sheet with lines: the configuration.
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 2.5, 15, 19));
      // Three lines, at y = 7, 11 and 15; the next, 19, is past the limit.
      for (int y = 7; y <= 17; y += 4) p.drawLine(QPointF(7, y), QPointF(17, y));
      break;
    }
    case 2: {
      // A spanner: the service settings.
      p.setPen(QPen(QColor(0x50, 0x50, 0x60), 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(6, 18), QPointF(15, 9));
      p.setPen(QPen(QColor(0x50, 0x50, 0x60), 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(16.5, 7.5), 4, 4);
      break;
    }
    case 3: {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x20, 0x60, 0xC0));
      p.drawEllipse(QRectF(2, 2, 20, 20));
      p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12, 11), QPointF(12, 17));
      p.drawPoint(QPointF(12, 7));
      break;
    }
    // Page 4 and any number without a picture of its own get the warning triangle.
    default: {
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(QColor(0xFF, 0xD0, 0x00));
      QPainterPath triangle;
      triangle.moveTo(12, 2);
      triangle.lineTo(22, 21);
      triangle.lineTo(2, 21);
      triangle.closeSubpath();
      p.drawPath(triangle);
      p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12, 9), QPointF(12, 15));
      p.drawPoint(QPointF(12, 18.5));
      break;
    }
  }
  p.end();
  return QIcon(pixmap);
}

QPixmap AboutPicture() {
  QPixmap pixmap = Canvas(145, 311);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  DrawTerminal(p, QRectF(22.5, 60.5, 100, 150), QColor(0x40, 0xA0, 0xFF));
  p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
  p.drawLine(QPointF(72, 211), QPointF(72, 260));
  p.drawLine(QPointF(30, 260), QPointF(115, 260));
  p.end();
  return pixmap;
}

}  // namespace pictures
