// PDF files made by the tests: pages drawn with QPdfWriter (a number on each
// page), and bare page trees written by hand (no pages, thousands of empty
// pages, made in an instant).
#pragma once
#include <QByteArray>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSizeF>
#include <QString>

namespace pdf_files {

// `pages` pages of `size` points, each showing its number in large type.
inline bool write(const QString &path, int pages, QSizeF size = QSizeF(595, 842)) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(size, QPageSize::Point));
  writer.setPageMargins(QMarginsF());
  writer.setResolution(72);
  QPainter p(&writer);
  if (!p.isActive()) return false;
  for (int n = 1; n <= pages; ++n) {
    if (n > 1) writer.newPage();
    QFont f = p.font();
    f.setPixelSize(int(std::max(8.0, size.width() / 6)));
    p.setFont(f);
    p.fillRect(QRectF(20, 20, 60, 60), Qt::black);
    p.drawText(QRectF(0, 0, size.width(), size.height()), Qt::AlignCenter, QString::number(n));
  }
  return p.end();
}

// Empty pages of the given sizes (points), as a PDF the library reads.
inline QByteArray bare(const QList<QSizeF> &sizes) {
  QByteArray out = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  auto object = [&](const QByteArray &body) {
    offsets << out.size();
    out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  QByteArray kids;
  for (int i = 0; i < sizes.size(); ++i) kids += QByteArray::number(3 + i) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(sizes.size()) + " >>");
  for (const QSizeF &s : sizes)
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(s.width()) + " " +
           QByteArray::number(s.height()) + "] >>");
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

inline bool writeBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace pdf_files
