// A laid-out piece of the PDF output: one node of the text layer (or the
// title) turned into an element that knows its height, where a page may break
// inside it, and paints itself with QPainter. The same element paints the
// preview page (logical pixels) and the PDF page (points): one set of numbers.
#pragma once
#include "pdf_export/pdf_images.h"
#include "pdf_export/pdf_styles.h"

#include <QImage>
#include <QList>
#include <QMutex>
#include <QRectF>
#include <QString>
#include <memory>

class QPainter;
class QTextLayout;

enum class PaintTarget { preview, pdf };

class PdfElement {
public:
  virtual ~PdfElement() = default;
  // The element's width is the content width it was mapped for.
  qreal width() const { return width_; }
  qreal height() const { return height_; }
  // Paints the part between top and bottom (element coordinates; the
  // painter's origin is the element's top-left). May paint a little more.
  virtual void paint(QPainter &p, PaintTarget target, qreal top, qreal bottom) const = 0;
  // Offsets inside the element where a page may end, ascending, inside (0, height).
  virtual QList<qreal> breaks() const { return {}; }
  // "text", "rule", "image", "table", "placeholder", "title": for tests and tools.
  virtual QString kind() const = 0;
  // The placeholder's text, the text of a text element; "" otherwise.
  virtual QString text() const { return {}; }

protected:
  PdfElement(qreal width, qreal height) : width_(width), height_(height) {}
  qreal width_, height_;
};
using PdfElementPtr = std::shared_ptr<const PdfElement>;

// Text laid out in runs of styles, line by line. Underlines and strike lines are
// drawn per run under the run's own glyphs; a run with a link address is a
// link annotation of the PDF (clickable). Emoji that the run's face
// lacks and its emoji fallback has stand in the layout as a 1-em ideographic
// space and are painted as pictures of the emoji font, on the preview and the
// PDF alike (the PDF engine draws no visible colour glyph, and shaping colour
// glyphs costs a picture decode each time).
class StyledTextLayout {
public:
  struct Run {
    int start = 0, length = 0;
    PdfTextStyle preview, pdf;
    QString link;  // the address a link run opens; "" for text
  };
  // Runs must cover the text in order. Lines are `width` wide.
  StyledTextLayout(const QString &text, const QList<Run> &runs, qreal width);
  ~StyledTextLayout();
  StyledTextLayout(const StyledTextLayout &) = delete;
  StyledTextLayout &operator=(const StyledTextLayout &) = delete;

  qreal height() const { return height_; }
  // The widest line's width.
  qreal naturalWidth() const { return naturalWidth_; }
  // The top of every line but the first.
  QList<qreal> lineTops() const;
  int lineCount() const;
  void paint(QPainter &p, QPointF origin, PaintTarget target, qreal top, qreal bottom) const;
  const QString &text() const { return text_; }

private:
  struct Emoji {
    int offset;
    char32_t codePoint;
    int run;
  };
  void paintEmoji(QPainter &p, QPointF origin, int line, int from, int to) const;
  // The run's characters [from, to) of a line drawn as a text item that carries the run's link.
  void paintLink(QPainter &p, QPointF origin, int line, const Run &run, int from, int to) const;

  QString text_;
  QString shaped_;  // the text as laid out (emoji drawn as pictures stand in as spaces)
  QList<Run> runs_;
  QList<Emoji> emoji_;
  std::unique_ptr<QTextLayout> layout_;
  QList<qreal> lineY_, lineH_;
  qreal height_ = 0;
  qreal naturalWidth_ = 0;
};

// A text node: an optional leading mark (checkbox, number, bullet) and its
// text, or a quote or code block holding the text.
class PdfTextElement : public PdfElement {
public:
  enum class Lead { none, checkbox, checked, number, bullet };
  enum class Block { none, quote, code };
  struct Spec {
    Lead lead = Lead::none;
    QString number;  // "3." for Lead::number
    PdfTextStyle numberPreview, numberPdf;
    qreal x = 0;     // left offset of the list item
    Block block = Block::none;
  };
  PdfTextElement(const Spec &spec, std::unique_ptr<StyledTextLayout> layout, qreal width);
  void paint(QPainter &p, PaintTarget target, qreal top, qreal bottom) const override;
  QList<qreal> breaks() const override;
  QString kind() const override { return QStringLiteral("text"); }
  QString text() const override { return layout_->text(); }
  // Where the text box starts, left and top.
  QPointF textOrigin() const { return textOrigin_; }
  const StyledTextLayout &layout() const { return *layout_; }
  const Spec &spec() const { return spec_; }

private:
  Spec spec_;
  std::unique_ptr<StyledTextLayout> layout_;
  QPointF textOrigin_;
};

// A one-line text in a box: the title, the header and page numbers.
class PdfLineElement : public PdfElement {
public:
  PdfLineElement(QString text, PdfTextStyle preview, PdfTextStyle pdf, qreal width, qreal height, Qt::Alignment align);
  void paint(QPainter &p, PaintTarget target, qreal top, qreal bottom) const override;
  QString kind() const override { return QStringLiteral("title"); }
  QString text() const override { return text_; }

private:
  QString text_;
  PdfTextStyle preview_, pdf_;
  Qt::Alignment align_;
};

// The horizontal rule: a grey bottom line, then 10 of space.
class PdfRuleElement : public PdfElement {
public:
  explicit PdfRuleElement(qreal width);
  void paint(QPainter &p, PaintTarget target, qreal top, qreal bottom) const override;
  QString kind() const override { return QStringLiteral("rule"); }
};

// A grey box with a centred text: video, file and unsupported blocks, and
// pictures that cannot be read.
class PdfPlaceholderElement : public PdfLineElement {
public:
  PdfPlaceholderElement(QString text, PdfTextStyle preview, PdfTextStyle pdf, qreal width, qreal height);
  void paint(QPainter &p, PaintTarget target, qreal top, qreal bottom) const override;
  QString kind() const override { return QStringLiteral("placeholder"); }
};

// A picture m wide at its alignment in a box as wide as the content. The
// picture is decoded at its shown size when first painted; the PDF drops it
// again after painting, the preview keeps it.
class PdfImageElement : public PdfElement {
public:
  struct Source {
    QString path;       // a stored file, or
    QByteArray bytes;   // the fetched bytes of a network picture
  };
  PdfImageElement(Source source, QSizeF shown, pdf_images::Align align, qreal width);
  void paint(QPainter &p, PaintTarget target, qreal top, qreal bottom) const override;
  QString kind() const override { return QStringLiteral("image"); }
  QRectF pictureRect() const { return picture_; }

private:
  QImage decode(qreal scale) const;
  Source source_;
  QRectF picture_;
  mutable QMutex lock_;
  mutable QImage previewImage_;
};

// A table: cells 20 high in columns of one width, black lines, 6 of space
// above and below. Pages break between rows.
class PdfTableElement : public PdfElement {
public:
  PdfTableElement(QList<QStringList> rows, QStringList colAlign, qreal columnWidth, PdfTextStyle preview,
                  PdfTextStyle pdf, qreal width);
  void paint(QPainter &p, PaintTarget target, qreal top, qreal bottom) const override;
  QList<qreal> breaks() const override;
  QString kind() const override { return QStringLiteral("table"); }
  qreal columnWidth() const { return columnWidth_; }

  static constexpr qreal kRowHeight = 20;
  static constexpr qreal kSpace = 6;

private:
  QList<QStringList> rows_;
  QStringList colAlign_;
  qreal columnWidth_;
  PdfTextStyle preview_, pdf_;
};

// Paints a text in a style into a rectangle (one line, clipped).
void paintStyledLine(QPainter &p, const QRectF &rect, const QString &text, const PdfTextStyle &style,
                     Qt::Alignment align, PaintTarget target);
