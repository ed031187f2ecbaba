#pragma once
// Inputs of pathological shape for the markdown parser: each builds a line of roughly n code
// units whose cost once grew faster than its length. The growth benchmark times them at two
// sizes; the parser's tests check that a megabyte of each keeps its text.

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

namespace pathological {

struct Shape {
  const char *name;
  std::function<QString(int)> make;  // input of roughly n code units
  bool keepsLetters = true;          // false where the text is a definition, not content
};

inline const QList<Shape> &parserShapes() {
  static const QList<Shape> list = {
      {"nested stars", [](int n) { return QString("*").repeated(n / 2) + "a" + QString("*").repeated(n / 2); }},
      {"nested brackets", [](int n) { return QString("[").repeated(n / 2) + "a" + QString("]").repeated(n / 2); }},
      {"open brackets", [](int n) { return QString("[").repeated(n) + "a"; }},
      {"open images", [](int n) { return QString("![").repeated(n / 2) + "a"; }},
      {"brackets over runs",
       [](int n) { return QString("[").repeated(n / 6) + QString("*a").repeated(n / 3) + QString("]").repeated(n / 6); }},
      {"star words", [](int n) { return QString("*a ").repeated(n / 3); }},
      {"intra-word runs", [](int n) { return QString("a*b_c~").repeated(n / 6); }},
      {"pairs", [](int n) { return QString("*a* ").repeated(n / 4); }},
      {"one long word", [](int n) { return QString("a").repeated(n); }},
      {"spaces", [](int n) { return QString(" ").repeated(n) + "x"; }},
      {"words", [](int n) { return QString("ab ").repeated(n / 3); }},
      {"open tags", [](int n) { return QString("<a ").repeated(n / 3); }},
      {"open autolinks", [](int n) { return QString("<ab:").repeated(n / 4) + " x>"; }},
      {"open links", [](int n) { return QString("[a](b").repeated(n / 5); }},
      {"open bracketed links", [](int n) { return QString("[a](<b").repeated(n / 6); }},
      {"open titles", [](int n) { return QString("[a](b \"c").repeated(n / 8); }},
      {"backticks", [](int n) { return QString("`").repeated(n); }},
      {"entities", [](int n) { return QString("&a").repeated(n / 2); }},
      {"backslashes", [](int n) { return QString("\\").repeated(n); }},
      {"quotes", [](int n) { return QString("> ").repeated(n / 2) + "x"; }},
      {"bullets", [](int n) { return QString("- ").repeated(n / 2) + "x"; }},
      {"checkboxes", [](int n) { return QString("- [] ").repeated(n / 5) + "x"; }},
      {"ordered", [](int n) { return QString("1. ").repeated(n / 3) + "x"; }},
      {"hashes", [](int n) { return QString("#").repeated(n); }},
      {"heading of hashes", [](int n) { return "# " + QString("#").repeated(n); }},
      {"rule", [](int n) { return QString("- ").repeated(n / 2); }},
      {"reference label", [](int n) { return "[" + QString("a").repeated(n) + "]: /u"; }, false},
      {"reference brackets", [](int n) { return "[" + QString("\\]").repeated(n / 2) + "]: /u 'x'"; }, false},
      {"html block", [](int n) { return "<div " + QString(" ").repeated(n); }},
      {"other tag", [](int n) { return "<a" + QString(" ").repeated(n) + ">x"; }},
  };
  return list;
}

}  // namespace pathological
