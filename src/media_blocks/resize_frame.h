// ResizeImageFrame: the frame around a picture or a video of an image block. It
// shows the content at its size and alignment; while the block is selected
// a caption, a toolbar (full screen for pictures, left, centre, right,
// save-as or copy-link, upload) and a resize handle at the bottom-right
// corner, which drags the width (360 up to the block width) while the height
// follows the content's ratio. The frame keeps the dragged size to itself and
// reports it at the end of a drag and with each alignment change. A picture
// decoded at the shown size is painted as it is; during a drag it is scaled
// as it is painted, and at rest a scaled copy is kept.
#pragma once
#include "editor/image_alt_text.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

class QToolButton;

// What the frame reports to its block.
class ResizeFrameClient {
public:
  virtual ~ResizeFrameClient() = default;
  virtual void onSizeChange(QSizeF size) = 0;
  virtual void onAlignChange(block_source::ImageAlign align) = 0;
  virtual void onSave() = 0;
  virtual void onUpload() = 0;
  virtual void onPlay() = 0;
};

struct ResizeFrameInputs {
  QSizeF size{360, 200};
  std::optional<qreal> ratio;  // height / width when the block knows it (a video's frame)
  bool video = false;
  block_source::ImageAlign alignment = block_source::ImageAlign::centerLeft;
  QString text;                // caption
  bool link = false;           // a network source ("Link"), else a stored file
  bool isCloud = false;
  double progress = 0;
  bool hideTools = true;
  bool isPlaying = false;
};

class ResizeImageFrame : public QWidget {
  Q_OBJECT
public:
  static constexpr qreal kMinWidth = 360;
  static int &measureDelayMs();  // 600; tests shorten it

  ResizeImageFrame(const ResizeFrameInputs &inputs, ResizeFrameClient *client, QWidget *parent);
  void setInputs(const ResizeFrameInputs &inputs);
  // The picture shown (scaled to the frame); its first image fixes the ratio.
  void setPicture(const QImage &picture);
  // The width the block gives the frame (the measure after the start).
  void setBlockWidth(qreal width);
  // A video frame's control strip, placed along the content's bottom edge
  // while the tools show.
  void setVideoControls(QWidget *controls);
  bool isDragging() const { return dragging_; }
  // Caption, toolbar and handle show (the block is selected).
  bool toolsShown() const { return !inputs_.hideTools; }

  QSizeF shownSize() const { return {width_, height_}; }
  qreal maxWidth() const { return maxWidth_; }
  block_source::ImageAlign align() const { return align_; }
  qreal ratioInForce() const;  // getPerTrue
  // The content's rectangle in the frame's coordinates.
  QRectF contentRect() const;
  QRect handleRect() const;
  QToolButton *button(const QString &name) const;

  // The handle's drag, in the handle's own horizontal coordinate.
  void panStart(qreal x);
  void panUpdate(qreal x);
  void panEnd();
  void changeImageAlign(block_source::ImageAlign a);
  void openImageView();

signals:
  // The shown size changed (the block relays out).
  void shownSizeChanged(QSizeF size);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void setShown(qreal w, qreal h);
  void placeTools();

  ResizeFrameInputs inputs_;
  ResizeFrameClient *client_;
  QImage picture_;
  QImage scaled_;
  qreal width_ = 360;
  qreal height_ = 200;
  qreal maxWidth_ = 900;
  std::optional<qreal> ratio_;
  qreal lastX_ = 0;
  block_source::ImageAlign align_ = block_source::ImageAlign::centerLeft;
  bool dragging_ = false;
  qreal blockWidth_ = -1;
  bool measured_ = false;
  QWidget *toolbar_;
  QPointer<QWidget> controls_;
  QPointer<QWidget> viewer_;
};
