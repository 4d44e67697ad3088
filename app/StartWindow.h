#pragma once
#include <QMainWindow>

// The empty host window the program shows until the page host lands.
class StartWindow : public QMainWindow {
  Q_OBJECT
public:
  StartWindow();
};
