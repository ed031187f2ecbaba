// Pictures shipped in the program's resources, read in the format their file
// name gives. A plain QImage(path) first asks every image format plugin
// whether it reads that format, which loads each plugin's library (GIF, ICO,
// JPEG, SVG and theirs) even for a PNG; these reads load only what the format needs.
#pragma once
#include <QImage>
#include <QString>

// The picture at `path` (":/..."), null when it is missing or unreadable.
QImage shippedPicture(const QString &path);
