// The one error of the diagram layer format. Its message names the place in
// the layer and the fault: "components[3].link_style.arrow_size: integer
// literal where a real belongs". Reading and writing a layer throw only this.
#pragma once
#include <QString>
#include <stdexcept>

class DiagramFormatError : public std::runtime_error {
public:
  DiagramFormatError(const QString &path, const QString &fault)
      : std::runtime_error(compose(path, fault).toStdString()), path_(path), fault_(fault) {}

  // Where in the layer ("" for the whole text) and what was wrong there.
  const QString &path() const { return path_; }
  const QString &fault() const { return fault_; }
  QString message() const { return compose(path_, fault_); }

  // The same fault one level further out: "dynamic_data" + "textSize"
  // gives "dynamic_data.textSize"; an index segment "[3]" joins without a dot.
  DiagramFormatError under(const QString &prefix) const {
    return DiagramFormatError(join(prefix, path_), fault_);
  }

  static QString join(const QString &outer, const QString &inner) {
    if (outer.isEmpty()) return inner;
    if (inner.isEmpty()) return outer;
    if (inner.startsWith(u'[')) return outer + inner;
    return outer + u'.' + inner;
  }

private:
  static QString compose(const QString &path, const QString &fault) {
    return (path.isEmpty() ? QStringLiteral("layer") : path) + QStringLiteral(": ") + fault;
  }
  QString path_;
  QString fault_;
};
