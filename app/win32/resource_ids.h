// The resources of the program file (kalmira.rc), read by the resource compiler and the window
// alike: plain numbers only.
#pragma once

#define KALMIRA_ICON_APP 1
#define KALMIRA_ICON_TRAY0 10   /* idle */
#define KALMIRA_ICON_TRAY1 11   /* a batch is running */
#define KALMIRA_ICON_TAB0 20    /* .. KALMIRA_ICON_TAB4: the tabs' pictures */
#define KALMIRA_ICON_STATE0 30  /* .. KALMIRA_ICON_STATE3: MASTER, SLAVE, no answer, port closed */
#define KALMIRA_BITMAP_ABOUT 40 /* the About tab's picture, 32-bit with premultiplied alpha */
