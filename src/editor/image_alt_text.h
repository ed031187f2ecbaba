// The alt text of an image or video block: caption, shown size and placement
// joined by "::" ("photo::900x675::l"; "l" left, "r" right, "" centred). The
// readers never fail: a size that is not two numbers from 1 to 100,000 reads
// as 400 x 400.
#pragma once
#include <QSizeF>
#include <QString>
#include <optional>

class ImageNode;

namespace block_source {

enum class ImageAlign { centerLeft, center, centerRight };

QString reduceText(const QString &altText);
QSizeF reduceSize(const QString &altText);
ImageAlign reduceAlignment(const QString &altText);

// The alt text with a new size (whole numbers, cut toward zero) and, when
// given, a new caption; the alignment stays.
QString withSize(const QString &altText, QSizeF size, const std::optional<QString> &caption = std::nullopt);
// The alt text with a new alignment; caption and size stay.
QString withAlign(const QString &altText, ImageAlign align);

// The writers of the image block: they set the node's alt text (which notifies
// only when it changed).
void changeImageSize(ImageNode &node, QSizeF size, const std::optional<QString> &caption = std::nullopt);
void changeImageAlign(ImageNode &node, ImageAlign align);

}  // namespace block_source
