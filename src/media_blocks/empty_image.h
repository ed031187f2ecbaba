// EmptyImageComponent: the block widget of an ImageNode without a source, a
// box 120 high offering a picture or video from a local file ("本地") or from
// a network address ("网络"). A picked file is copied into the file folder;
// one that cannot be copied leaves the block empty with a toast.
#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class ImageNode;
class MediaBlocks;
class QTimer;

struct EmptyImageInputs {
  std::shared_ptr<ImageNode> node;
  bool selected = false;
  QColor selectionColor = Qt::transparent;
  QColor caretColor = Qt::black;
  QPointer<MediaBlocks> blocks;
  std::function<void()> documentChanged;
};

class EmptyImageComponent : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 120;
  EmptyImageComponent(const EmptyImageInputs &inputs, QWidget *parent);
  void setInputs(const EmptyImageInputs &inputs);
  const EmptyImageInputs &inputs() const { return inputs_; }

  // The two choices.
  void chooseLocal();
  void chooseNetwork();
  // The steps after the dialogs.
  void useFile(const QString &path);
  void useLink(const QString &text);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  EmptyImageInputs inputs_;
  QTimer *blinkTimer_;
  bool blink_ = false;
};
