#include "app/my_app.h"

#include "app/startup.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

MyApp::MyApp(QWidget *parent) : QWidget(parent) {
  setWindowTitle("Korvane");
  auto *layout = new QVBoxLayout(this);
  auto *placeholder = new QLabel("Korvane", this);
  placeholder->setAlignment(Qt::AlignCenter);
  placeholder->setObjectName("placeholder");
  layout->addWidget(placeholder);
}

void MyApp::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (isVisible()) onWindowResize();
}

void MyApp::onWindowResize() { startup::storeWindowSize(width(), height()); }

void MyApp::closeEvent(QCloseEvent *event) {
  // The close request is held back and ends the process; nothing is saved here.
  event->accept();
  onWindowClose();
}

void MyApp::onWindowClose() { QCoreApplication::exit(0); }
