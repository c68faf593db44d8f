// The program's pictures, drawn in code so that the window needs no image files: the tray
// icons (idle, sending), the four state icons and the tab pictures.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace pictures {

QIcon TrayIcon(int index);     // 0 idle, 1 a batch is running
QPixmap StateIcon(int state);  // 24 × 24: MASTER, SLAVE, no answer, port closed
QIcon TabIcon(int page);       // 24 × 24, pages 0..4
QPixmap AboutPicture();        // 145 × 311

}  // namespace pictures
