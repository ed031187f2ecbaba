// The root view and the window listener: stores the size on resize and ends
// the process on close. Its content is a placeholder until the home page exists.
#pragma once
#include <QWidget>

class MyApp : public QWidget {
  Q_OBJECT
public:
  explicit MyApp(QWidget *parent = nullptr);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void onWindowResize();
  void onWindowClose();
};
