/*
 * Builds the program's main window, a fixed 600 by 400 frame with five tabs, a status bar and a
 * tray icon, and passes the operator's clicks and edits on to form_, which holds a reference to
 * this window. The constructor creates the controls, and Attach later ties form_ to the core and
 * connects the settings controls. Settings travel both ways through the SettingFields() table,
 * whose entries find their controls by object name, so those names are part of the contract.
 * Station strings are CP1250 bytes and Qt works in Unicode, so text is converted wherever it
 * crosses between them.
 */
#include "app/qt/tform1.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/qt/lamps.h"
#include "app/qt/pictures.h"
#include "platform/cp1250.h"
#include "station/settings_store.h"

namespace {

// Goes through UTF-8 because QString::fromStdString reads its input as UTF-8; raw CP1250 bytes
// given to it directly would spoil the accented Czech letters.
QString Text(const std::string& cp1250) {
  return QString::fromStdString(platform::Cp1250ToUtf8(cp1250));
}
// The way back for text the operator typed: toStdString yields UTF-8, which is then turned into
// the single-byte form that form_ receives.
std::string Cp1250(const QString& text) {
  return platform::Utf8ToCp1250(text.toStdString());
}

// The parent owns the frame, so callers keep the returned pointer only while they place it and
// fill it.
QFrame* Panel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Raised);
  return panel;
}

// The name is optional: a label that is never looked up stays unnamed, and the null test keeps a
// null pointer away from the name conversion.
QLabel* Label(const QString& text, QWidget* parent, const char* name = nullptr) {
  auto* label = new QLabel(text, parent);
  if (name != nullptr) label->setObjectName(QString::fromLatin1(name));
  return label;
}

// "A button with a picture and a bold caption", 150 × 38 unless placed by a layout.
QPushButton* BitBtn(const QString& caption, QWidget* parent, const char* name) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  QFont font = button->font();
  font.setBold(true);
  button->setFont(font);
  button->setMinimumSize(150, 38);
  // With auto-default on, Enter would press whichever of these buttons has the focus. Default
  // status is given explicitly instead, see MakeSendTheDefaultButton.
  button->setAutoDefault(false);
  return button;
}

// A width of 0 means no fixed width: the layout then stretches the field, as it does for the file
// names and the path on the service tab. The name matters to SettingControl, which looks fields up
// by it.
QLineEdit* Edit(QWidget* parent, const QString& name, int width) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  if (width > 0) edit->setFixedWidth(width);
  return edit;
}

// The checked state is set before anything is connected to the box, so the starting value never
// arrives anywhere as an edit.
QCheckBox* Check(const QString& caption, QWidget* parent, const QString& name, bool checked) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setChecked(checked);
  return box;
}

QComboBox* List(QWidget* parent, const QString& name, int width) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  if (width > 0) list->setFixedWidth(width);
  return list;
}

// Replaces the whole list. Clearing drops the selection, and the first entry added to an empty
// combo box becomes current by itself, so a caller has to set the wanted index after this call and
// not before it.
void Fill(QComboBox* list, const std::vector<std::string>& entries) {
  list->clear();
  for (const std::string& entry : entries) list->addItem(Text(entry));
}

// An index the list cannot select leaves it without a selection.
void SelectIndex(QComboBox* list, int index) {
  // With four entries, index 3 is selected as it stands, while 4 or -2 turns into -1, Qt's value
  // for no selection. An empty list gives -1 for any index.
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

}  // namespace

// form_ is handed *this before a single control exists, so its constructor may keep the reference
// but must not call back into the window. The controls are built here, while the settings are not
// connected until Attach.
TForm1::TForm1(Asker& asker, QWidget* parent) : QMainWindow(parent), form_(asker, *this) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Kalmira - komunikační program pro terminál ORVANE"));
  // A fixed dialog frame: no resizing and no maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
  setFixedSize(600, 400);
  // The window was laid out for an 8-point font; larger system fonts would not fit the tabs.
  QFont small = font();
  small.setPointSize(8);
  // Child widgets take over their parent's font, so the controls built below get the 8-point size
  // without setting it themselves.
  setFont(small);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setIconSize(QSize(24, 24));
  // Four tabs (five with the error view) share the 600 pixels: tight padding, no scrolling.
  PageControl1->setUsesScrollButtons(false);
  // With the scroll buttons off, a title that does not fit is cut at its right end with an
  // ellipsis.
  PageControl1->setElideMode(Qt::ElideRight);
  PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 4px; }"));
  setCentralWidget(PageControl1);
  static const char* const kCaptions[5] = {"Ovládání terminálu", "Konfigurace terminálů",
                                           "Servisní nastavení", "O programu", "Chybová hlášení"};
  // The page number indexes the sheets, the captions and the tab icons alike, so a new or moved
  // tab has to be changed in all of them, and in SetErrorViewVisible, which addresses the error
  // tab as 4.
  for (int page = 0; page < 5; ++page) {
    // Created without a parent; addTab takes the sheet over, so the tab widget deletes it.
    TabSheets[page] = new QWidget;
    TabSheets[page]->setObjectName(QStringLiteral("TabSheet%1").arg(page + 1));
    PageControl1->addTab(TabSheets[page], pictures::TabIcon(page),
                         QString::fromUtf8(kCaptions[page]));
  }
  // This must come before BuildErrorTab, which copies the font of Memo1, a control created here.
  BuildControlTab(TabSheets[0]);
  BuildTerminalConfigTab(TabSheets[1]);
  BuildServiceTab(TabSheets[2]);
  BuildAboutTab(TabSheets[3]);
  BuildErrorTab(TabSheets[4]);
  SetErrorViewVisible(false);  // the error view shows only when opened
  PageControl1->setCurrentIndex(0);
  BuildStatusBar();
  BuildTray();

  // The tray menu is also the context menu of the two settings tabs.
  for (int page : {1, 2}) {
    QWidget* sheet = TabSheets[page];
    // The custom policy makes a right click emit a signal instead of opening a built-in menu. The
    // signal carries a position within the sheet, while popup wants screen coordinates, hence the
    // mapping.
    sheet->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sheet, &QWidget::customContextMenuRequested, this,
            [this, sheet](const QPoint& at) { PopupMenu1->popup(sheet->mapToGlobal(at)); });
  }

  // Without a primary screen the window is left where the system puts it. The available area
  // leaves out taskbars: for 1920 by 1040 at the origin the centre is (959, 519), and taking off
  // half the window puts its corner at (659, 319).
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

// No control is deleted by hand: they all hang below the window in Qt's parent tree and go with
// it.
TForm1::~TForm1() = default;

// Places its controls by absolute geometry, apart from the row of radio buttons. A change to one
// size therefore moves nothing else, and overlaps have to be checked by hand.
void TForm1::BuildControlTab(QWidget* page) {
  // The first tab keeps the pixel places of the original: it is dense and every control has
  // its given spot.
  QFrame* terminals = Panel(page, "Terminaly1");
  terminals->setGeometry(1, 3, 218, 103);
  auto* selekt_box = new QGroupBox(QStringLiteral("Terminál"), terminals);
  selekt_box->setObjectName(QStringLiteral("Selekt"));
  QFont bold = selekt_box->font();
  bold.setBold(true);
  selekt_box->setFont(bold);
  selekt_box->setGeometry(2, 0, 214, 40);
  auto* selekt_row = new QHBoxLayout(selekt_box);
  selekt_row->setContentsMargins(6, 0, 6, 0);
  Selekt = new QButtonGroup(this);
  for (int k = 0; k < 4; ++k) {
    SelektItems[k] = new QRadioButton(QStringLiteral("T%1").arg(k + 1), selekt_box);
    SelektItems[k]->setObjectName(QStringLiteral("SelektT%1").arg(k + 1));
    // The id given to the group counts from 0 while the caption counts from 1, so the checked id 2
    // stands for the button T3.
    Selekt->addButton(SelektItems[k], k);
    selekt_row->addWidget(SelektItems[k]);
  }
  // An exclusive group lets the operator switch between buttons but not clear the last one, so
  // with T1 checked here there is a selection from the start.
  SelektItems[0]->setChecked(true);
  for (int k = 0; k < 4; ++k) {
    StateLamps[k] = new StateLamp(k, terminals);
    // The lamps stand 55 pixels apart, at x = 10, 65, 120 and 175, inside a panel 218 pixels wide.
    StateLamps[k]->move(10 + 55 * k, 40);
    connect(StateLamps[k], &StateLamp::IconClicked, this,
            [this](int terminal) { form_.TerminalIconClick(terminal); });
  }

  QFrame* panel6 = Panel(page, "Panel6");
  // The left edge at 225 plus the width of 368 ends at 593, just within the 600 pixels of the
  // window.
  panel6->setGeometry(225, 3, 368, 139);
  QLabel* label29 = Label(QStringLiteral("Příkazový řádek:"), panel6, "Label29");
  label29->setFont(bold);
  label29->move(10, 15);
  Edit1 = Edit(panel6, QStringLiteral("Edit1"), 183);
  Edit1->setGeometry(10, 34, 183, 21);
  connect(Edit1, &QLineEdit::textChanged, this, [this] { form_.Edit1Change(); });
  // Enter in the command line sends only while form_ allows it. It goes through the button's
  // click() and not straight to the handler, so a disabled button also stops Enter, and both ways
  // share one path.
  connect(Edit1, &QLineEdit::returnPressed, this, [this] {
    if (form_.EnterSends()) BitBtn4->click();
  });
  BitBtn4 = BitBtn(QStringLiteral("    Odeslat příkaz"), panel6, "BitBtn4");
  BitBtn4->setGeometry(10, 61, 150, 38);
  // The text is read at the moment of the click, so the handler gets what the line holds then.
  connect(BitBtn4, &QPushButton::clicked, this,
          [this] { form_.Button1Click(Cp1250(Edit1->text())); });
  QPushButton* from_file = BitBtn(QStringLiteral("Příkazy ze souboru"), panel6, "BitBtn1");
  from_file->setGeometry(199, 13, 150, 38);
  connect(from_file, &QPushButton::clicked, this, [this] { form_.Button33Click(); });
  QPushButton* hide_button = BitBtn(QStringLiteral("Schovat program"), panel6, "BitBtn2");
  hide_button->setGeometry(199, 57, 150, 38);
  connect(hide_button, &QPushButton::clicked, this, [this] { form_.Hide_windowClick(); });
  QPushButton* end_button = BitBtn(QStringLiteral("Ukončení programu"), panel6, "BitBtn3");
  end_button->setGeometry(200, 97, 150, 38);
  connect(end_button, &QPushButton::clicked, this, [this] { form_.BitBtn3Click(); });

  static const char* const kQuick[4][2] = {
      {"00", "příkaz O00"}, {"11", "Příkaz O11"}, {"S", "Příkaz S"}, {"Y", "Příkaz Y"}};
  static const int kQuickLeft[4] = {10, 49, 86, 123};
  for (int b = 0; b < 4; ++b) {
    auto* quick = new QToolButton(panel6);
    quick->setObjectName(QStringLiteral("SpeedButton%1").arg(b + 1));
    quick->setText(QString::fromUtf8(kQuick[b][0]));
    quick->setToolTip(QString::fromUtf8(kQuick[b][1]));
    quick->setFont(bold);
    quick->setStyleSheet(QStringLiteral("color: blue;"));
    quick->setGeometry(kQuickLeft[b], 104, 23, 22);
    // b is captured by value because the loop variable is gone by the time of a click. The handler
    // gets 1 to 4, matching the object names: the button marked S is the third and passes 3.
    connect(quick, &QToolButton::clicked, this, [this, b] { form_.SpeedButtonClick(b + 1); });
  }
  ProgressBar1 = new QProgressBar(panel6);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setOrientation(Qt::Vertical);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setToolTip(QStringLiteral("WDT thread"));
  ProgressBar1->setGeometry(164, 61, 17, 49);
  JvLED1 = new LedLamp(panel6);
  JvLED1->setToolTip(QStringLiteral("Pracuji!!!"));
  JvLED1->move(164, 113);

  QLabel* label17 =
      Label(QStringLiteral("Výsledek operace s navoleným terminálem:"), page, "Label17");
  label17->move(2, 129);
  Memo1 = new QListWidget(page);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  QFont fixed(QStringLiteral("Courier New"));
  fixed.setStyleHint(QFont::Monospace);
  fixed.setFixedPitch(true);
  fixed.setPointSize(8);
  // QFontInfo describes the font really found, not the one asked for. If Courier New is replaced
  // by a proportional font, columns would no longer line up, so the system's fixed-width font is
  // taken, with its own size.
  if (!QFontInfo(fixed).fixedPitch()) fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Memo1->setFont(fixed);
  // The view measures one row and uses that height for the rest, which keeps long lists quick. It
  // holds only while the rows share a font and a line count.
  Memo1->setUniformItemSizes(true);
  Memo1->setGeometry(0, 145, 592, 188);
}

// Builds four like rows of address, port and connection box, and below them one panel of values
// that are not split by terminal. Controls are numbered from 1 in their names, so Adr[0] is found
// as Adr1.
void TForm1::BuildTerminalConfigTab(QWidget* page) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(4, 4, 4, 4);
  QFrame* panel8 = Panel(page, "Panel8");
  auto* groups = new QVBoxLayout(panel8);
  groups->setContentsMargins(4, 2, 4, 2);
  groups->setSpacing(2);
  for (int k = 0; k < 4; ++k) {
    auto* group = new QGroupBox(QStringLiteral("Terminál %1").arg(k + 1), panel8);
    group->setObjectName(QStringLiteral("GroupBox%1").arg(k + 1));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(6, 0, 6, 2);
    row->addWidget(Label(QStringLiteral("Adresa"), group));
    Adr[k] = Edit(group, QStringLiteral("Adr%1").arg(k + 1), 33);
    row->addWidget(Adr[k]);
    row->addSpacing(20);
    row->addWidget(Label(QStringLiteral("Port"), group));
    Port[k] = List(group, QStringLiteral("Port%1").arg(k + 1), 75);
    row->addWidget(Port[k]);
    row->addSpacing(20);
    Pripojen[k] =
        Check(QStringLiteral("Připojen"), group, QStringLiteral("Pripojen%1").arg(k + 1), false);
    row->addWidget(Pripojen[k]);
    row->addStretch();
    groups->addWidget(group);
  }
  Adr[0]->setToolTip(QStringLiteral("Fyzická adresa terminálu (např. 1,2,15...)"));
  Port[0]->setToolTip(QStringLiteral("Komunikační port RS232 na počítači (COM1, COM2...)"));
  Pripojen[0]->setToolTip(QStringLiteral(
      "Povolení komunikace s tímto terminálem, pokud není zatržen, tak nebude komunikovat."));
  column->addWidget(panel8);

  QFrame* panel1 = Panel(page, "Panel1");
  auto* grid = new QGridLayout(panel1);
  grid->setContentsMargins(8, 4, 8, 4);
  grid->addWidget(Label(QStringLiteral("Rychlost BAUD"), panel1), 0, 0);
  K_Baud1 = List(panel1, QStringLiteral("K_Baud1"), 75);
  K_Baud1->setToolTip(QStringLiteral("Rychlost komunikace"));
  grid->addWidget(K_Baud1, 0, 1);
  grid->addWidget(Label(QStringLiteral("Kapacita"), panel1), 1, 0);
  Radku1 = Edit(panel1, QStringLiteral("Radku1"), 75);
  Radku1->setToolTip(QStringLiteral("Maximální počet lidí pro tento terminál"));
  grid->addWidget(Radku1, 1, 1);
  grid->addWidget(Label(QStringLiteral("Max. p. snidaní"), panel1), 2, 0);
  MxSn1 = Edit(panel1, QStringLiteral("MxSn1"), 75);
  grid->addWidget(MxSn1, 2, 1);
  grid->addWidget(Label(QStringLiteral("Max. p. večeří"), panel1), 3, 0);
  MxVec1 = Edit(panel1, QStringLiteral("MxVec1"), 75);
  grid->addWidget(MxVec1, 3, 1);
  Mark1 = Check(QStringLiteral("Parita MARK"), panel1, QStringLiteral("Mark1"), false);
  CCode1 = Check(QStringLiteral("Kódování"), panel1, QStringLiteral("CCode1"), false);
  DT_use1 = Check(QStringLiteral("Používat DT"), panel1, QStringLiteral("DT_use1"), false);
  Kredit1 = Check(QStringLiteral("Kredit"), panel1, QStringLiteral("Kredit1"), false);
  grid->addWidget(Mark1, 0, 3);
  grid->addWidget(CCode1, 1, 3);
  grid->addWidget(DT_use1, 2, 3);
  grid->addWidget(Kredit1, 3, 3);
  // Column 2 holds no control and is only the gap between fields and check boxes. Column 4 is
  // empty as well and takes the spare width, which pushes the save button in column 5 to the right
  // edge.
  grid->setColumnMinimumWidth(2, 30);
  grid->setColumnStretch(4, 1);
  QPushButton* save = BitBtn(QStringLiteral("Uložit CFG"), panel1, "BitBtn5");
  // The save button of the service tab calls this same handler, so either one starts the same
  // action. Handler names do not follow the buttons' object names: this button is BitBtn5.
  connect(save, &QPushButton::clicked, this, [this] { form_.BitBtn1Click(); });
  grid->addWidget(save, 0, 5, 2, 1, Qt::AlignTop);
  column->addWidget(panel1);
  column->addStretch();
}

// Stacks its panels in one grid, each spanning both columns, with the row of action buttons at the
// bottom.
void TForm1::BuildServiceTab(QWidget* page) {
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(4, 4, 4, 4);

  // Two rows: the label and the check box side by side do not fit the fixed 600 pixels.
  QFrame* panel3 = Panel(page, "Panel3");
  auto* p3 = new QGridLayout(panel3);
  p3->addWidget(Label(QStringLiteral("Max. počet pokusů pro zápis dat do terminálu:"), panel3), 0,
                0);
  Rep_write = List(panel3, QStringLiteral("Rep_write"), 45);
  p3->addWidget(Rep_write, 0, 1);
  p3->setColumnStretch(2, 1);
  Write_error_repeat = Check(QStringLiteral("Při neúspěšném opakování ukončit úlohu"), panel3,
                             QStringLiteral("Write_error_repeat"), true);
  p3->addWidget(Write_error_repeat, 1, 0, 1, 3);
  grid->addWidget(panel3, 0, 0, 1, 2);

  QFrame* panel5 = Panel(page, "Panel5");
  auto* p5 = new QHBoxLayout(panel5);
  p5->addWidget(Label(QStringLiteral("Prodloužení testu MASTER o (ms)"), panel5));
  Delay_add = List(panel5, QStringLiteral("Delay_add"), 55);
  p5->addWidget(Delay_add);
  p5->addStretch();
  Priority_set = Check(QStringLiteral("Priorita komunikace HIGH_PRIORITY"), panel5,
                       QStringLiteral("Priority_set"), true);
  p5->addWidget(Priority_set);
  grid->addWidget(panel5, 1, 0, 1, 2);

  QFrame* panel2 = Panel(page, "Panel2");
  auto* p2 = new QGridLayout(panel2);
  p2->addWidget(Label(QStringLiteral("Jméno souboru požadavků na terminál:"), panel2), 0, 0);
  InSoubor = Edit(panel2, QStringLiteral("InSoubor"), 0);
  p2->addWidget(InSoubor, 0, 1);
  p2->addWidget(Label(QStringLiteral("Jméno souboru výstupu z terminálu:"), panel2), 1, 0);
  OutSoubor = Edit(panel2, QStringLiteral("OutSoubor"), 0);
  p2->addWidget(OutSoubor, 1, 1);
  p2->addWidget(Label(QStringLiteral("Cesta (PATH) pro souborové operace:"), panel2), 2, 0);
  Path_data = Edit(panel2, QStringLiteral("Path_data"), 0);
  // QLineEdit has no signal for a double click, so the window watches the field's events itself in
  // eventFilter.
  Path_data->installEventFilter(this);  // the double click opens the directory picker
  p2->addWidget(Path_data, 2, 1);
  Write_bin_output = Check(QStringLiteral("Vytvářet výstupní soubor binarni.bin"), panel2,
                           QStringLiteral("Write_bin_output"), true);
  p2->addWidget(Write_bin_output, 3, 0, 1, 2);
  grid->addWidget(panel2, 2, 0, 1, 2);

  QFrame* panel7 = Panel(page, "Panel7");
  auto* p7 = new QHBoxLayout(panel7);
  p7->addWidget(Label(QStringLiteral("Konstanty pro vysílání a příjem"), panel7));
  Edit2 = Edit(panel7, QStringLiteral("Edit2"), 60);
  Edit2->setText(QStringLiteral("50"));
  Edit3 = Edit(panel7, QStringLiteral("Edit3"), 60);
  Edit3->setText(QStringLiteral("6700"));
  p7->addWidget(Edit2);
  p7->addWidget(Edit3);
  p7->addStretch();
  grid->addWidget(panel7, 3, 0, 1, 2);

  auto* buttons = new QHBoxLayout;
  QPushButton* set_time = BitBtn(QStringLiteral("Nastavit čas"), page, "BitBtn6");
  connect(set_time, &QPushButton::clicked, this, [this] { form_.Button4Click(); });
  QPushButton* error_log = BitBtn(QStringLiteral("Výpis error-log"), page, "BitBtn7");
  connect(error_log, &QPushButton::clicked, this, [this] { form_.Button2Click(); });
  QPushButton* save = BitBtn(QStringLiteral("Uložit CFG"), page, "BitBtn8");
  connect(save, &QPushButton::clicked, this, [this] { form_.BitBtn1Click(); });
  buttons->addWidget(set_time);
  buttons->addWidget(error_log);
  buttons->addWidget(save);
  grid->addLayout(buttons, 4, 0, 1, 2);
  // The empty row 5 takes up spare height, so the panels keep together at the top instead of
  // spreading out.
  grid->setRowStretch(5, 1);
}

void TForm1::BuildAboutTab(QWidget* page) {
  QLabel* label30 = Label(QStringLiteral("Program KALMIRA 2015\n"
                                         "\n"
                                         "Program Kalmira je určen pro počítače s operačním "
                                         "systémem\n"
                                         "®Windows XP,\n"
                                         "®Windows 7,\n"
                                         "®Windows 8,\n"
                                         "®Windows 10"),
                          page, "Label30");
  label30->move(21, 30);
  // Stays blank until ShowBuildDate fills it.
  Label26 = Label(QString(), page, "Label26");
  Label26->setAlignment(Qt::AlignCenter);
  Label26->setStyleSheet(QStringLiteral("color: grey;"));
  Label26->setGeometry(15, 295, 400, 16);
  QLabel* image2 = Label(QString(), page, "Image2");
  image2->setPixmap(pictures::AboutPicture());
  image2->setGeometry(430, 12, 145, 311);
}

// Needs Memo1 to exist already, since the log view uses the same font as the result list. The tab
// is built with the others and only hidden, so Memo2 can be filled while it is out of sight.
void TForm1::BuildErrorTab(QWidget* page) {
  auto* column = new QVBoxLayout(page);
  Memo2 = new QPlainTextEdit(page);
  Memo2->setObjectName(QStringLiteral("Memo2"));
  Memo2->setFont(Memo1->font());
  Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Without wrapping, one log entry stays one row on screen, and long entries are read by
  // scrolling sideways.
  Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
  column->addWidget(Memo2);
  auto* row = new QHBoxLayout;
  auto* back = new QPushButton(QStringLiteral("Zpět"), page);
  back->setObjectName(QStringLiteral("Navrat_error1"));
  connect(back, &QPushButton::clicked, this, [this] { form_.Navrat_error1Click(); });
  // Captioned for the operator by what it does (the control's own name said nothing to them).
  auto* empty = new QPushButton(QStringLiteral("Vymazat error-log"), page);
  empty->setObjectName(QStringLiteral("Delete_obsah1"));
  connect(empty, &QPushButton::clicked, this, [this] { form_.Delete_obsah1Click(); });
  row->addWidget(back);
  row->addWidget(empty);
  row->addStretch();
  column->addLayout(row);
}

// Lays out captions and value fields alternately from one table: text marks a caption, a null
// pointer marks a sunken field whose content is set later. The position in the table is the
// panel's index in StatusPanels.
void TForm1::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar1"));
  // The window cannot be resized, so a grip would have nothing to do.
  bar->setSizeGripEnabled(false);
  static const char* const kLabels[kStatusPanels] = {
      "Status:", nullptr,   "Načteno:", nullptr, "Opakování Tx:", nullptr, "Opakování Rx:",
      nullptr,   "Příkazy", nullptr,    ""};
  for (int panel = 0; panel < kStatusPanels; ++panel) {
    auto* label = new QLabel(bar);
    label->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
    if (kLabels[panel] != nullptr) {
      label->setText(QString::fromUtf8(kLabels[panel]));
      label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    } else {
      label->setMinimumWidth(44);
      label->setFrameShape(QFrame::Panel);
      label->setFrameShadow(QFrame::Sunken);
    }
    StatusPanels[panel] = label;
    // The last panel has stretch 1 and soaks up the leftover width, so the panels before it stay
    // packed to the left.
    bar->addWidget(label, panel == kStatusPanels - 1 ? 1 : 0);
  }
  // Panel 9 is the value field after the caption at index 8. Inserting an entry earlier in the
  // table would shift this number.
  StatusPanels[9]->setText(QStringLiteral("0/0"));
}

// Creates the menu and the icon but does not show the icon; that waits for ShowTrayIcon. The menu
// belongs to the window and also serves the two settings tabs.
void TForm1::BuildTray() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  QAction* show_action = PopupMenu1->addAction(QStringLiteral("Zobrazit program"));
  show_action->setObjectName(QStringLiteral("Show_window"));
  QFont bold = show_action->font();
  bold.setBold(true);
  show_action->setFont(bold);
  // This only marks the entry as the menu's default. The double click on the icon is handled
  // separately, through the activated signal below.
  PopupMenu1->setDefaultAction(show_action);
  connect(show_action, &QAction::triggered, this, [this] { form_.Show_windowClick(); });
  QAction* hide_action = PopupMenu1->addAction(QStringLiteral("Schovat program"));
  hide_action->setObjectName(QStringLiteral("Hide_window"));
  connect(hide_action, &QAction::triggered, this, [this] { form_.Hide_windowClick(); });
  PopupMenu1->addSeparator();
  QAction* end_action = PopupMenu1->addAction(QStringLiteral("Konec"));
  end_action->setObjectName(QStringLiteral("Konec"));
  connect(end_action, &QAction::triggered, this, [this] { form_.KonecClick(); });

  StatusIcon1 = new QSystemTrayIcon(pictures::TrayIcon(0), this);
  StatusIcon1->setObjectName(QStringLiteral("StatusIcon1"));
  StatusIcon1->setToolTip(QStringLiteral("Kalmira 2015"));
  StatusIcon1->setContextMenu(PopupMenu1);
  connect(StatusIcon1, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // Other kinds of activation, such as a single click, are passed over here; the context
            // menu is opened by the icon itself.
            if (reason == QSystemTrayIcon::DoubleClick) form_.Show_windowClick();
          });
}

void TForm1::ShowTrayIcon() {
  StatusIcon1->show();
}

// The order matters: whatever form_ puts into the settings controls during its own Attach is not
// reported back as an edit, because the connections are made only afterwards. Call it once, since
// a second call would connect the controls again and report every edit twice.
void TForm1::Attach(KalmiraCore& core) {
  form_.Attach(core);
  BindControlsToForm();
}

// Searches all descendants for a control of the given type and object name. The name's length is
// passed along, so it need not end in a zero byte. A missing name or a wrong type yields null, and
// callers use the result at once, so a table entry must match a control built above in both name
// and kind.
template <typename Control>
Control* TForm1::SettingControl(const SettingField& field) const {
  return findChild<Control*>(
      QString::fromLatin1(field.control.data(), static_cast<qsizetype>(field.control.size())));
}

// Walks the settings table and copies each field's value from the form into its control. A new
// setting of an existing kind needs a table entry and a control, but no change here.
void TForm1::ShowSettings(const SettingsForm& form, const SettingsLists& lists) {
  for (const SettingField& field : SettingFields()) {
    switch (field.kind) {
      case SettingKind::Edit:
        SettingControl<QLineEdit>(field)->setText(Text(field.text.In(form)));
        break;
      case SettingKind::CheckBox:
        SettingControl<QCheckBox>(field)->setChecked(field.check.In(form));
        break;
      case SettingKind::List: {
        QComboBox* list = SettingControl<QComboBox>(field);
        // The entries come through a pointer to a member of the lists structure. They must be in
        // place before the index is set, or there would be nothing to select.
        Fill(list, lists.*field.entries);
        SelectIndex(list, field.selection.In(form));
        break;
      }
    }
  }
}

void TForm1::ShowPathData(const std::string& text) {
  Path_data->setText(Text(text));
}

void TForm1::ShowBuildDate(const std::string& text) {
  Label26->setText(Text(text));
}

// The counterpart of ShowSettings: it walks the same table and reports changes with the field they
// belong to, as text, as on or off, or as an index.
void TForm1::BindControlsToForm() {
  for (const SettingField& field : SettingFields()) {
    // The handlers keep this pointer long after the loop ends, so the entries of SettingFields()
    // have to outlive the connections. A table returned by value would leave them pointing at
    // freed memory.
    const SettingField* edited = &field;
    switch (field.kind) {
      case SettingKind::Edit:
        // textChanged also fires when the program sets the text, unlike textEdited, so once
        // connected, a value put in by code reaches SettingEdited just as typing does.
        connect(
            SettingControl<QLineEdit>(field), &QLineEdit::textChanged, this,
            [this, edited](const QString& text) { form_.SettingEdited(*edited, Cp1250(text)); });
        break;
      case SettingKind::CheckBox:
        connect(SettingControl<QCheckBox>(field), &QCheckBox::toggled, this,
                [this, edited](bool on) { form_.SettingEdited(*edited, on); });
        break;
      case SettingKind::List:
        // The index may be -1, which Qt reports when the list is cleared or left without a
        // selection.
        connect(SettingControl<QComboBox>(field), &QComboBox::currentIndexChanged, this,
                [this, edited](int index) { form_.SettingEdited(*edited, index); });
        break;
    }
  }
}

// Closing goes through only when form_ has already confirmed it. Otherwise the event is refused,
// which keeps the window from closing, and FormClose decides what follows.
void TForm1::closeEvent(QCloseEvent* event) {
  if (form_.CloseConfirmed()) {
    event->accept();
    return;
  }
  event->ignore();
  form_.FormClose();
}

// Qt sends ActivationChange for gaining and losing activation alike, so isActiveWindow tells the
// two apart. The base class still gets the event, as well as the other kinds that are not handled
// here.
void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      form_.FormActivate();
    } else {
      form_.FormDeactivate();
    }
  }
  QMainWindow::changeEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Path_data && event->type() == QEvent::MouseButtonDblClick) {
    form_.Path_dataDblClick();
    // Returning true ends the event here, so the line edit does not also select the word under the
    // pointer.
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Brings the window back from hidden or minimised. A plain show() would leave a minimised window
// minimised, so that case needs showNormal(). Raising changes only the stacking order, and
// activateWindow then asks for the keyboard focus.
void TForm1::ShowWindowNow() {
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
}

// Asked anew on each call, because a tray can appear or vanish while the program runs.
bool TForm1::TrayAvailable() const {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TForm1::MinimiseWindow() {
  showMinimized();
}

void TForm1::MakeSendTheDefaultButton() {
  BitBtn4->setDefault(true);
}

// Replaces the whole view. Line breaks go only between entries, so three entries make three blocks
// and the last block is the newest entry, not an empty row. With no entries the document still has
// one empty block, so the cursor has a place to go.
void TForm1::ShowErrorLog(const std::vector<std::string>& lines) {
  QStringList shown;
  for (const std::string& line : lines) shown.append(Text(line));
  Memo2->setPlainText(shown.join(QLatin1Char('\n')));
  // The log grows for months: the view opens at its newest line.
  Memo2->setTextCursor(QTextCursor(Memo2->document()->lastBlock()));
  Memo2->ensureCursorVisible();
}

// Five titles beside their icons do not fit the fixed 600 pixels (they would be cut to
// "Ovládání term..."), so with the error view open the tabs carry their titles alone.
void TForm1::SetErrorViewVisible(bool visible) {
  // A hidden tab keeps its index, so the other page numbers stay valid. If the error tab is
  // current when it is hidden, Qt switches to another visible tab.
  PageControl1->setTabVisible(4, visible);
  for (int page = 0; page < 5; ++page) {
    // An empty QIcon takes the picture off the tab; on closing the error view, the pictures are
    // fetched again by page number.
    PageControl1->setTabIcon(page, visible ? QIcon() : pictures::TabIcon(page));
  }
}
