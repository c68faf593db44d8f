// The two small indicators the window draws itself: a terminal's state lamp (a rounded square
// in the state's colour with the state's icon on it, clickable) and the watcher's LED.
#pragma once

#include <QWidget>

class StateLamp : public QWidget {
  Q_OBJECT
 public:
  // `terminal` 0..3; hidden until the first state is set.
  StateLamp(int terminal, QWidget* parent);

  // TermState: 0 MASTER, 1 SLAVE, 2 no answer, 3 port closed. Shows the lamp.
  void SetState(int state);
  int State() const { return state_; }  // -1 until a state has been set
  int Terminal() const { return terminal_; }

  // The fill colours of the four states: lime, aqua, red, white.
  static QColor StateColour(int state);

 signals:
  void IconClicked(int terminal);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int terminal_;
  int state_ = -1;
};

class LedLamp : public QWidget {
  Q_OBJECT
 public:
  explicit LedLamp(QWidget* parent);
  void SetActive(bool active);
  bool Active() const { return active_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool active_ = true;
};
