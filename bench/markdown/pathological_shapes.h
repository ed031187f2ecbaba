#pragma once
// Inputs of pathological shape for the markdown parser: each builds a line (or a note, in the
// store format) of roughly n code units whose cost once grew faster than its length. The growth
// benchmark times them at two sizes; the tests check that a megabyte of each line keeps its
// text and that a small one of each reads as it always did.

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

// The pattern `times` times over, each "#" replaced by the repetition's number.
inline QString numbered(const QString &pattern, int times) {
  QString out;
  for (int i = 0; i < times; ++i) out += QString(pattern).replace(QLatin1String("#"), QString::number(i));
  return out;
}

// Notes of roughly n code units, in the store format.
inline const QList<Shape> &noteShapes() {
  static const QList<Shape> list = {
      {"linked lines in one chunk",
       [](int n) { return numbered("* [item #](http://example.com/#) is **important**\n", n / 50); }},
      {"letter and star", [](int n) { return QString("a*").repeated(n / 2); }},
      {"autolinks", [](int n) { return numbered("<http://example.com/#> ", n / 26); }},
      {"bold words", [](int n) { return QString("**a** ").repeated(n / 6); }},
      {"nested emphasis", [](int n) { return QString("*a ").repeated(n / 6) + QString(" a*").repeated(n / 6); }},
      {"links to one address", [](int n) { return QString("[a](u) ").repeated(n / 7); }},
      {"styles side by side", [](int n) { return QString("**a***b*~c~`d`__e___f_").repeated(n / 22); }},
      {"paragraphs", [](int n) { return QString("word **b** _t_ [l](x)\n\n").repeated(n / 24); }},
      {"list items", [](int n) { return numbered("  * item # **x**\n\n", n / 20); }},
      {"table rows", [](int n) { return QString("| a | b |\n\n").repeated(n / 11); }},
      {"code run", [](int n) { return "```\n\n" + QString("x < y\n\n").repeated(n / 7) + "```\n\n"; }},
      {"fences", [](int n) { return QString("```\n\n").repeated(n / 5); }},
      {"backslashes", [](int n) { return QString("\\*\\\\").repeated(n / 4); }},
      {"angle brackets", [](int n) { return QString("<a ").repeated(n / 3) + QString("<a").repeated(n / 4) + ">"; }},
      {"white space references", [](int n) { return QString("&#32;**&#10;a&#9;** &#x20;").repeated(n / 24); }},
      {"indented code lines", [](int n) { return "```\n\n" + QString("   &#32;x \n\n").repeated(n / 12) + "```\n\n"; }},
  };
  return list;
}

}  // namespace pathological
