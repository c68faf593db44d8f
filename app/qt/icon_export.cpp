// Writes the window's pictures (pictures.cpp) as the files the native Windows window carries in
// its resources: icons with 32-bit colour and alpha, and the About picture as a 32-bit bitmap
// with premultiplied alpha. The Windows build cannot run Qt, so the files are made here and
// kept in app/win32/icons (tools/win32-icons.sh).
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <cstdio>
#include <vector>

#include "app/qt/pictures.h"

namespace {

void Put16(QByteArray& out, int value) {
  out.append(static_cast<char>(value & 0xFF));
  out.append(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(QByteArray& out, int value) {
  Put16(out, value & 0xFFFF);
  Put16(out, (value >> 16) & 0xFFFF);
}

// BITMAPINFOHEADER and the pixels bottom-up, blue-green-red-alpha.
QByteArray DibOf(const QImage& source, bool for_icon, bool premultiplied) {
  const QImage image = source.convertToFormat(premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                            : QImage::Format_ARGB32);
  const int w = image.width();
  const int h = image.height();
  QByteArray out;
  Put32(out, 40);
  Put32(out, w);
  Put32(out, for_icon ? 2 * h : h);  // an icon's height counts its mask too
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);  // BI_RGB
  Put32(out, w * h * 4);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = h - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      out.append(static_cast<char>(qBlue(line[x])));
      out.append(static_cast<char>(qGreen(line[x])));
      out.append(static_cast<char>(qRed(line[x])));
      out.append(static_cast<char>(qAlpha(line[x])));
    }
  }
  if (for_icon) {
    // The AND mask: all zero, the alpha channel decides.
    const int row = ((w + 31) / 32) * 4;
    out.append(QByteArray(row * h, '\0'));
  }
  return out;
}

bool Save(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "icon_export: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

bool SaveIcon(const QString& path, const std::vector<QImage>& sizes) {
  QByteArray directory;
  QByteArray images;
  Put16(directory, 0);
  Put16(directory, 1);  // icon
  Put16(directory, static_cast<int>(sizes.size()));
  int offset = 6 + 16 * static_cast<int>(sizes.size());
  for (const QImage& image : sizes) {
    const QByteArray dib = DibOf(image, true, false);
    directory.append(static_cast<char>(image.width() & 0xFF));
    directory.append(static_cast<char>(image.height() & 0xFF));
    directory.append('\0');  // no palette
    directory.append('\0');
    Put16(directory, 1);
    Put16(directory, 32);
    Put32(directory, static_cast<int>(dib.size()));
    Put32(directory, offset);
    offset += static_cast<int>(dib.size());
    images.append(dib);
  }
  return Save(path, directory + images);
}

bool SaveBitmap(const QString& path, const QImage& image) {
  const QByteArray dib = DibOf(image, false, true);
  QByteArray file;
  file.append("BM");
  Put32(file, 14 + static_cast<int>(dib.size()));
  Put32(file, 0);
  Put32(file, 14 + 40);
  return Save(path, file + dib);
}

QImage At(const QIcon& icon, int size) {
  return icon.pixmap(size, size).toImage();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon_export FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  bool ok = true;
  const QIcon idle = pictures::TrayIcon(0);
  // The program file's icon: the idle tray picture, also in the sizes Explorer shows.
  ok &= SaveIcon(
      folder + QStringLiteral("kalmira.ico"),
      {At(idle, 16), At(idle, 16).scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
       At(idle, 16).scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)});
  for (int index = 0; index < 2; ++index) {
    ok &= SaveIcon(folder + QStringLiteral("tray%1.ico").arg(index),
                   {At(pictures::TrayIcon(index), 16)});
  }
  for (int page = 0; page < 5; ++page) {
    ok &=
        SaveIcon(folder + QStringLiteral("tab%1.ico").arg(page), {At(pictures::TabIcon(page), 24)});
  }
  for (int state = 0; state < 4; ++state) {
    ok &= SaveIcon(folder + QStringLiteral("state%1.ico").arg(state),
                   {pictures::StateIcon(state).toImage()});
  }
  ok &= SaveBitmap(folder + QStringLiteral("about.bmp"), pictures::AboutPicture().toImage());
  return ok ? 0 : 1;
}
